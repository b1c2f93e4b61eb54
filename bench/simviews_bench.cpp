// The simulation views against their floors, the two in turns in every iteration:
// BM_Q90SViewTick runs one tick of the compact controllers' view on a Q90S simulation
// whose images do not change (lock, panel comparison, the family's inputs, readouts,
// indicators and front panel); BM_Q90SViewTickFloor locks the same simulation, compares
// the 9216-byte panel image with the shown one and copies the words that family moves
// (entry records, digital inputs, keys into the input image; outputs, readouts, LEDs and
// display fields out of the images). BM_MrxGridRebuild rebuilds the module grid of a
// modular system with 21 modules from its panel image; BM_MrxGridFloor fills the same
// cells (texts, colours, types, data, hidden columns) into a bare CVSFlexGridX.
// BM_Q90SStatusText is the status-bar text alone, which the base view asks for each tick.
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "benchtemp.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/simprotocol.h"
#include "inturns.h"
#include "platform/paths.h"
#include "sim/simiodlgmrx.h"
#include "sim/simulation.h"
#include "sim/simulationviews.h"
#include "ui/vsflexgridx.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

namespace sp = simproto;

// The application, made at the first bench that needs it and deleted at the end of main,
// after every view (a widget destroyed after its application crashes).
std::unique_ptr<QApplication> g_pApp;

void EnsureApp()
{
    if (g_pApp)
        return;
    static int argc = 1;
    static char name[] = "bench_simviews";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    benchtemp::UseRuntimeFolder();
    g_pApp = std::make_unique<QApplication>(argc, argv);
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
}

// A simulation bound to a device without a server: the images are the view's alone.
class CBenchSimulation : public CSimulation
{
public:
    explicit CBenchSimulation(const CDeviceType* pDevice) { m_pDevice = pDevice; }
};

CDeviceType MakeDevice(int type)
{
    CDeviceType device;
    device.m_nType = type;
    device.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
    device.UpdateFamilyFlags();
    device.ResolveSupportFiles();
    return device;
}

struct CQ90SView
{
    CDeviceType device = (EnsureApp(), MakeDevice(TYPE_QV90));
    CBenchSimulation sim{&device};
    QWidget window;
    CSimulationViewQvx1* view = nullptr;

    CQ90SView()
    {
        view = new CSimulationViewQvx1(&window);
        window.resize(900, 600);
        view->resize(900, 600);
        view->CreatePanels(&sim);
        for (size_t k = 0; k < 3; ++k)
            std::memset(sim.m_abyPanelImage + 2 * k, 1, 1);
        window.show();
        view->OnTick(); // the first tick shows the panel image
        QApplication::processEvents();
    }
};

// The one Q90S view of the run, shared by its benches and destroyed in main before the
// application.
std::unique_ptr<CQ90SView> g_pQ90S;

CQ90SView& Q90S()
{
    if (!g_pQ90S)
        g_pQ90S = std::make_unique<CQ90SView>();
    return *g_pQ90S;
}

using benchturns::PerCall;

// The floor of a tick with nothing changed: the lock, the comparison of the panel image
// with the one shown and the copies of the words the family moves.
void TickFloor(CSimulation& sim, std::array<uint8_t, 1024>& scratch)
{
    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
    const bool bChanged = std::memcmp(sim.m_abyPanelImage, sim.m_abyPanelShown, sizeof sim.m_abyPanelShown) != 0;
    benchmark::DoNotOptimize(bChanged);
    // In: three entry records, four digital inputs, ten key words.
    std::memcpy(sim.m_abyInputImage, scratch.data(), 3 * sp::kInputRecordSize);
    std::memcpy(sim.m_abyInputImage + sp::kInputDigital, scratch.data() + 32, 8);
    std::memcpy(sim.m_abyInputImage + sp::kInputKeys, scratch.data() + 40, 2 * sp::kFrontKeys);
    // Out: four analog and six digital outputs, the LEDs, the display fields, two readouts.
    std::memcpy(scratch.data() + 64, sim.m_abyStatusImage, 16);
    std::memcpy(scratch.data() + 80, sim.m_abyStatusImage + sp::kStatusDigitalOut, 12);
    std::memcpy(scratch.data() + 96, sim.m_abyStatusImage + sp::kStatusLed, 128);
    std::memcpy(scratch.data() + 224, sim.m_abyStatusImage + sp::kStatusDisplay1, 128);
    std::memcpy(scratch.data() + 352, sim.m_abyInputImage + sp::kInputPlantValue, 8);
    benchmark::DoNotOptimize(scratch.data());
}

// Counter "ratio": a tick of the view over its floor, 1000 of each in turns in every
// iteration (a tick takes a few hundred nanoseconds).
void BM_Q90SViewTick(benchmark::State& state)
{
    constexpr int kBatch = 1000;
    CQ90SView& q = Q90S();
    std::array<uint8_t, 1024> scratch{};
    auto tick = [&] { return PerCall(kBatch, [&] { q.view->OnTick(); }); };
    auto floor = [&] { return PerCall(kBatch, [&] { TickFloor(q.sim, scratch); }); };
    benchturns::InTurns(state, tick, floor);
}
BENCHMARK(BM_Q90SViewTick)->UseManualTime()->Iterations(400);

// The share of the tick that is the status-bar text the base view asks for every tick.
void BM_Q90SStatusText(benchmark::State& state)
{
    CQ90SView& q = Q90S();
    std::string text;
    for (auto _ : state)
        benchmark::DoNotOptimize(q.sim.GetStatusText(text));
}
BENCHMARK(BM_Q90SStatusText);

// A panel image of 21 modules, each with 8 analog and 8 digital inputs and outputs, and
// the four signal tables full.
std::array<uint8_t, sp::kPanelImageSize> ModularPanel()
{
    std::array<uint8_t, sp::kPanelImageSize> p{};
    auto word = [&p](size_t at, int v) { p[at] = static_cast<uint8_t>(v); };
    for (int a = 0; a < CSimIoDlgMrx::kModules; ++a)
        for (size_t base : {sp::kPanelAnalogIn, sp::kPanelDigitalIn, sp::kPanelAnalogOut, sp::kPanelDigitalOut})
            word(base + 2 * static_cast<size_t>(a), 8);
    for (int e = 0; e < CSimIoDlgMrx::kTableEntries; ++e)
        for (size_t table : {CSimIoDlgMrx::kAnalogInTable, CSimIoDlgMrx::kDigitalInTable, CSimIoDlgMrx::kAnalogOutTable,
                             CSimIoDlgMrx::kDigitalOutTable}) {
            p[table + 2 * static_cast<size_t>(e)] = static_cast<uint8_t>(1 + e % 20);
            p[table + 2 * static_cast<size_t>(e) + 1] =
                static_cast<uint8_t>(1 + e / 20 + (table == CSimIoDlgMrx::kDigitalInTable ? 4 : 0));
        }
    return p;
}

// The floor of a rebuild: the same cells (texts, colours, types, data, hidden columns)
// filled into a bare CVSFlexGridX.
struct CMrxGridFloor
{
    CVSFlexGridX grid;
    std::string base = LoadResString(CSimIoDlgMrx::IDS_BASE_MODULE);

    CMrxGridFloor()
    {
        grid.SetRows(18);
        grid.SetCols(43);
        grid.SetFixedRows(2);
        grid.SetFixedCols(1);
    }

    void Fill()
    {
        grid.SetRedraw(false);
        grid.SetColWidth(0, 300);
        for (int r = 0; r < 16; ++r)
            grid.SetTextMatrix(2 + r, 0, std::to_string(r + 1));
        for (int a = 0; a < CSimIoDlgMrx::kModules; ++a) {
            for (int col : {2 * a + 1, 2 * a + 2}) {
                grid.SetColWidth(col, 600);
                grid.SetTextMatrix(0, col, a == 0 ? base : std::to_string(a));
                grid.SetCellAlignment(0, col, CVSFlexGridX::flexAlignCenterCenter);
                grid.SetTextMatrix(1, col, col % 2 ? "Inp" : "Out");
                grid.SetCellAlignment(1, col, CVSFlexGridX::flexAlignCenterCenter);
                grid.SetColHidden(col, false);
                for (int ch = 1; ch <= 16; ++ch) {
                    grid.SetCellBackColor(ch + 1, col, ch <= 8 ? RGBColor(224, 224, 224) : RGBColor(192, 192, 192));
                    grid.SetCellEditable(ch + 1, col, false);
                    grid.SetCellType(ch + 1, col, ch <= 8 ? GCT_CHECK : GCT_TEXT);
                    if (col % 2)
                        grid.SetCellData(ch + 1, col, 0);
                }
            }
        }
        for (int e = 0; e < CSimIoDlgMrx::kTableEntries; ++e) {
            const int m = 1 + e % 20, c = 1 + e / 20;
            grid.SetCellBackColor(c + 1, 2 * m - 1, RGBColor(255, 255, 255));
            grid.SetCellEditable(c + 1, 2 * m - 1, false);
            grid.SetCellData(c + 1, 2 * m - 1, static_cast<uintptr_t>(-1));
            grid.SetCellBackColor(c + 5, 2 * m - 1, RGBColor(255, 255, 192));
            grid.SetCellEditable(c + 5, 2 * m - 1, true);
            grid.SetCellBackColor(c + 1, 2 * m, RGBColor(255, 255, 255));
            grid.SetCellBackColor(c + 1, 2 * m, RGBColor(255, 255, 255));
        }
        grid.SetRedraw(true);
    }
};

// Counter "ratio": the module grid rebuilt for 21 modules from the panel image over the
// same cells filled into a bare grid, in turns.
void BM_MrxGridRebuild(benchmark::State& state)
{
    EnsureApp();
    static const auto panel = ModularPanel();
    CSimIoDlgMrx dlg(nullptr);
    dlg.CreateChild(nullptr);
    CMrxGridFloor floor;
    auto rebuild = [&] { return PerCall(4, [&] { dlg.ShowPanel(panel.data()); }); };
    auto bare = [&] { return PerCall(4, [&] { floor.Fill(); }); };
    benchturns::InTurns(state, rebuild, bare);
}
BENCHMARK(BM_MrxGridRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    const std::string format = benchmain::FormatOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int status = benchmain::RunSpecified(format);
    benchmark::Shutdown();
    // The views before the application they live in.
    g_pQ90S.reset();
    SetResourceModule(nullptr);
    g_pApp.reset();
    return status;
}
