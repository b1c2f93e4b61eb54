// Selvitra: the trend viewer that the trend interface starts. "/hTrend=<name>" shows the
// user's live trend block of that name (graph and value panel) until the window is
// closed or the block's creator closes it; "/hConfig=<handle>" runs the trend settings
// on a block and writes them back on OK; no argument shows an empty window. While it
// shows a block, the viewer's notification endpoint stands in the block's
// display-window field, so that the block's creator reaches it.
#include "appcore/uilibrary.h"
#include "online/trenddisplay.h"
#include "online/trendgrafview.h"
#include "online/trendrecorder.h"
#include "online/trendsettingsdlg.h"
#include "online/trendtextview.h"
#include "online/vytrend.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "ui/systemclipboard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QSplitter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>

namespace {

// Every header value the viewer uses, checked against the block's size (which the
// trend library has checked against the mapping).
bool HeaderFits(const VyTrendBlock* b)
{
    if (!b || b->magic != VYTREND_MAGIC || b->nAnalog > VYTREND_MAX_ANALOG || b->nDigital > VYTREND_MAX_DIGITAL ||
        b->samples < VYTREND_MIN_SAMPLES)
        return false;
    const uint64_t need =
        static_cast<uint64_t>(b->samples) * (b->nDigital + 4u * b->nAnalog + 1u) + VYTREND_HEADER_SIZE;
    return need <= b->size && b->ringIndex < b->samples && b->stored <= b->samples && b->fill <= b->samples &&
           b->language < 3;
}

// Reads a handle in decimal; nothing else.
std::optional<VYTREND_HANDLE> ParseHandle(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v == 0 || v > 0xFFFFFFFFull || *text == '-' || *text == '+')
        return std::nullopt;
    return static_cast<VYTREND_HANDLE>(v);
}

// The user's live block of that name; 0 when there is none.
VYTREND_HANDLE FindBlock(const std::string& name)
{
    if (name.empty() || name.size() >= 256)
        return 0;
    for (const std::string& object : platform::IpcListObjects("VyTrend.")) {
        const size_t dot = object.rfind('.');
        const auto h = ParseHandle(object.c_str() + dot + 1);
        if (!h)
            continue;
        auto* b = static_cast<VyTrendBlock*>(VyTrendLock(*h));
        if (!b)
            continue;
        const bool match = HeaderFits(b) && strnlen(b->name, sizeof b->name) == name.size() &&
                           std::memcmp(b->name, name.data(), name.size()) == 0;
        VyTrendUnlock(*h);
        if (match)
            return *h;
    }
    return 0;
}

void LoadLanguage(int language)
{
    const char letter = language == 0 ? 'G' : 'E';
    auto library = CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + letter + ".so"));
    if (!library)
        library = CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so");
    SetResourceModule(library);
}

// A recorder over a block of another program: it reads and shows the block, never
// creates, feeds or destroys it.
class CForeignRecorder : public CTrendRecorder
{
public:
    explicit CForeignRecorder(VYTREND_HANDLE h)
    {
        m_hTrend = h;
        BindBuffers();
    }
    ~CForeignRecorder() override { m_hTrend = 0; }
};

class CViewerWindow : public QMainWindow
{
public:
    explicit CViewerWindow(VYTREND_HANDLE h) : m_h(h)
    {
        auto* pSplitter = new QSplitter(this);
        setCentralWidget(pSplitter);
        if (!h) {
            auto* pEmpty = new QLabel(this);
            pEmpty->setAutoFillBackground(true);
            pSplitter->addWidget(pEmpty);
            setWindowTitle("Selvitra");
            resize(450, 350);
            return;
        }
        m_pRecorder = std::make_unique<CForeignRecorder>(h);
        m_pText = new CTrendTextView;
        m_pGraf = new CTrendGrafView;
        pSplitter->addWidget(m_pText);
        pSplitter->addWidget(m_pGraf);
        pSplitter->setSizes({150, 450});
        m_pText->m_pRecorder = m_pRecorder.get();
        m_pText->m_pGrafView = m_pGraf;
        m_pGraf->m_pRecorder = m_pRecorder.get();
        m_pGraf->m_pTextView = m_pText;
        int width = 600, height = 350;
        if (const VyTrendBlock* b = m_pRecorder->Lock()) {
            setWindowTitle(QString::fromLatin1(b->title, static_cast<qsizetype>(strnlen(b->title, sizeof b->title))));
            if (b->windowWidth != static_cast<int32_t>(0x80000000u) && b->windowWidth >= 200 && b->windowWidth < 8000)
                width = b->windowWidth;
            if (b->windowHeight != static_cast<int32_t>(0x80000000u) && b->windowHeight >= 150 &&
                b->windowHeight < 8000)
                height = b->windowHeight;
        }
        m_pRecorder->Unlock();
        resize(width, height);
        // The endpoint goes into the block: from now on its creator notifies us.
        if (m_endpoint.Open()) {
            if (auto* b = static_cast<VyTrendBlock*>(VyTrendLock(h))) {
                b->displayWindow = m_endpoint.Token();
                VyTrendUnlock(h);
            }
            m_pNotifier = new QSocketNotifier(m_endpoint.Fd(), QSocketNotifier::Read, this);
            QObject::connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { TakeNotifications(); });
        }
    }
    ~CViewerWindow() override { Unregister(); }

    // Clears the display-window field when it still names this viewer.
    void Unregister()
    {
        if (!m_h || !m_endpoint.Token())
            return;
        if (auto* b = static_cast<VyTrendBlock*>(VyTrendLock(m_h))) {
            if (b->displayWindow == m_endpoint.Token())
                b->displayWindow = 0;
            VyTrendUnlock(m_h);
        }
        delete m_pNotifier;
        m_pNotifier = nullptr;
        m_endpoint.Close();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        Unregister();
        QMainWindow::closeEvent(event);
    }

private:
    // The header may have been changed since the last look.
    bool BlockUsable()
    {
        auto* b = static_cast<VyTrendBlock*>(VyTrendLock(m_h));
        const bool ok = HeaderFits(b);
        if (b)
            VyTrendUnlock(m_h);
        m_pGraf->SetBlank(!ok);
        return ok;
    }
    void TakeNotifications()
    {
        trenddisplay::SNotification n;
        while (m_endpoint.Receive(n, 0)) {
            switch (n.msg) {
            case VYTREND_MSG_SAMPLE:
                if (BlockUsable())
                    m_pGraf->SendMessage(platform::WM_TREND_SAMPLE);
                break;
            case VYTREND_MSG_RESET:
                if (BlockUsable())
                    m_pGraf->SendMessage(platform::WM_TREND_RESET);
                break;
            case VYTREND_MSG_LANGUAGE:
            case VYTREND_MSG_REPAINT:
                if (BlockUsable()) {
                    m_pGraf->m_bFirstUse = true;
                    m_pGraf->Rebuild();
                    m_pText->update();
                }
                break;
            case VYTREND_MSG_CLOSE:
                close();
                return;
            default:
                break;
            }
        }
    }

    VYTREND_HANDLE m_h;
    std::unique_ptr<CForeignRecorder> m_pRecorder;
    CTrendTextView* m_pText = nullptr;
    CTrendGrafView* m_pGraf = nullptr;
    trenddisplay::CEndpoint m_endpoint;
    QSocketNotifier* m_pNotifier = nullptr;
};

// The settings of a block; on OK written back and marked changed. 0, or 1 when the
// block is no usable block or the settings were cancelled.
int RunConfig(VYTREND_HANDLE h)
{
    VyTrendChannelConfig config{};
    config.size = VYTREND_CHANNEL_CONFIG_SIZE;
    VyTrendConfigEx ex{};
    ex.size = VYTREND_CONFIG_EX_SIZE;
    CTrendSettingsDlg dlg;
    {
        auto* b = static_cast<VyTrendBlock*>(VyTrendLock(h));
        if (!HeaderFits(b)) {
            if (b)
                VyTrendUnlock(h);
            std::fprintf(stderr, "Selvitra: %u is no usable trend block\n", h);
            return 1;
        }
        LoadLanguage(b->language);
        dlg.m_nAnalog = b->nAnalog;
        dlg.m_nDigital = b->nDigital;
        dlg.m_nSamples = b->samples;
        dlg.m_nCycle = static_cast<int>(std::min<uint32_t>(b->cycle, 100000000u));
        dlg.m_strCycleList = std::to_string(dlg.m_nCycle);
        dlg.m_bInfinite = b->ring ? 1 : 0;
        VyTrendUnlock(h);
    }
    if (VyTrendGetChannelConfig(h, &config, &ex) != 0)
        return 1;
    dlg.m_config = config;
    dlg.m_nScaleLeft = config.ScaleLeft;
    dlg.m_nScaleRight = config.ScaleRight;
    dlg.m_nAbsTime = config.AbsTime;
    dlg.m_nChangeTime = config.bChangeTime;
    dlg.m_bLiveSettings = false; // cycle and ring belong to the block's creator
    if (dlg.DoModal() != IDOK)
        return 1;
    dlg.m_config.size = VYTREND_CHANNEL_CONFIG_SIZE;
    dlg.m_config.bChangeTime = config.bChangeTime;
    if (VyTrendSetChannelConfig(h, &dlg.m_config, &ex) != 0)
        return 1;
    if (auto* b = static_cast<VyTrendBlock*>(VyTrendLock(h))) {
        b->changed = 1;
        VyTrendUnlock(h);
    }
    return 0;
}

const char* SwitchValue(const char* arg, const char* name)
{
    const size_t n = std::strlen(name);
    return strncasecmp(arg, name, n) == 0 ? arg + n : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The graph's Copy goes to the desktop's clipboard.
    CSystemClipboard::SInstallation systemClipboard;
    const char* trend = nullptr;
    const char* config = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (const char* v = SwitchValue(argv[i], "/hTrend="))
            trend = v;
        else if (const char* w = SwitchValue(argv[i], "/hConfig="))
            config = w;
    }
    if (config) {
        const auto h = ParseHandle(config);
        if (!h) {
            std::fprintf(stderr, "Selvitra: bad handle \"%s\"\n", config);
            return 2;
        }
        return RunConfig(*h);
    }
    VYTREND_HANDLE h = 0;
    if (trend) {
        h = FindBlock(trend);
        if (!h) {
            std::fprintf(stderr, "Selvitra: no trend \"%s\"\n", trend);
            return 1;
        }
        auto* b = static_cast<VyTrendBlock*>(VyTrendLock(h));
        LoadLanguage(b ? b->language : 1);
        if (b)
            VyTrendUnlock(h);
    } else {
        LoadLanguage(1);
    }
    CViewerWindow window(h);
    window.show();
    return QApplication::exec();
}
