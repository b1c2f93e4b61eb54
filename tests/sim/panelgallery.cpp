// A developer's look at the front panels: every faceplate kind side by side in one
// window, from the shipped libraries, with sample values in its displays and LEDs.
//   panelgallery [H|L] [neutral]
// H (default) shows the high-colour libraries, L the 16-colour ones; "neutral" turns
// neutral branding on. Not a test; for screenshots on a display.
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "sim/faceplatekey.h"
#include "sim/familyfaceplate.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstring>
#include <memory>
#include <vector>

// Builds one cell for each device type in a grid: a device gets its type, flags and support files,
// a faceplate is created for it, fed with a made-up status block and shown with its OK key
// pressed. The depth override and the options are set before the first device or faceplate exists.
// A type whose faceplate can't be created gets a "no library" label instead, so one failure
// doesn't stop the rest.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The depth letter counts only as the first argument, while "neutral" is found at any
    // position: "neutral L" therefore shows the high-colour set.
    const bool bLow = argc > 1 && std::strcmp(argv[1], "L") == 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "neutral") == 0)
            g_options.m_bNeutralBranding = true;
    CFaceplateWnd::SetDisplayDepthOverride(bLow ? 4 : 24);
    g_options.m_devSwitches.fill(true);
    CDeviceType::DetectDeviceSupport();

    const int types[] = {TYPE_QV90, TYPE_QV90D, TYPE_FY35,  TYPE_FY35X, TYPE_HLM4,   TYPE_IRV1,
                         TYPE_IRV3, TYPE_MRX,   TYPE_QV800, TYPE_QV108, TYPE_SN40_C2, TYPE_QV40,
                         TYPE_QV41, TYPE_QV42,  TYPE_WD40,  TYPE_N280,  TYPE_QV50,    TYPE_QV92,
                         TYPE_QV97, TYPE_QV45,  TYPE_TX38};
    // Declared before the window, so it is destroyed after it: the faceplates were given raw
    // pointers to these devices.
    std::vector<std::unique_ptr<CDeviceType>> devices;
    QWidget window;
    window.setWindowTitle(QString("Front panels (%1)").arg(bLow ? "16 colours" : "24 bits"));
    auto* grid = new QGridLayout(&window);
    int column = 0, row = 0;
    for (const int type : types) {
        auto d = std::make_unique<CDeviceType>();
        d->m_nType = type;
        d->m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
        d->UpdateFamilyFlags();
        d->ResolveSupportFiles();
        auto* cell = new QWidget;
        auto* box = new QVBoxLayout(cell);
        box->addWidget(new QLabel(QString("type %1").arg(type)));
        auto* holder = new QWidget;
        box->addWidget(holder);
        std::unique_ptr<CFamilyFaceplate> f = CreateFamilyFaceplate(type);
        f->SetDevice(d.get());
        if (f->Create(holder)) {
            // Released so that the panel outlives this iteration; in the other branch the
            // unique_ptr deletes it.
            CFamilyFaceplate* p = f.release();
            holder->setFixedSize(p->size());
            std::vector<uint8_t> status(2560, 0);
            // The lengths include the terminating zero: "12.5" is four characters plus one.
            std::memcpy(&status[512], "12.5", 5);
            std::memcpy(&status[544], type == TYPE_FY35 || type == TYPE_FY35X ? "SP.1" : "AbC.", 5);
            std::memcpy(&status[576], "Auto 20.0", 10);
            for (int i = 384; i < 448; i += 4)
                status[static_cast<size_t>(i)] = 1;
            // These two types get stripes of 20 bytes, 0x0F and 0xF0 in turn, over the sample
            // texts. Only TYPE_HLM4 keeps the one at 512, and its last byte, 2143, is still inside
            // the block.
            if (type == TYPE_HLM4 || type == TYPE_IRV3)
                for (size_t i = 0; i < 1600; ++i)
                    status[(type == TYPE_HLM4 ? 544 : 512) + i] = static_cast<uint8_t>((i / 20) % 2 ? 0xF0 : 0x0F);
            p->ShowStatus(status.data(), status.size());
            if (CFaceplateKey* key = p->GetKey(IDK_OK))
                key->SetPressed(true);
        } else {
            box->addWidget(new QLabel("no library"));
        }
        grid->addWidget(cell, row, column, Qt::AlignTop | Qt::AlignLeft);
        if (++column == 7)
            column = 0, ++row;
        devices.push_back(std::move(d));
    }
    window.show();
    return app.exec();
}
