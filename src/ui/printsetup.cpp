// CPrintSetup: the session's printer set-up and its dialog.
#include "ui/printsetup.h"

#include "appcore/uilibrary.h"
#include "ui/printsupport.h"

#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QTranslator>

#include <cstring>
#include <memory>
#include <string>

namespace {

enum : unsigned {
    IDS_PRINT_SETUP = 57606, // its prompt, a line feed and the short name: the caption
    IDS_SETUP_OK = 63335,
    IDS_SETUP_CANCEL = 63336,
};

// The page set-up dialog of Qt speaks the program's language: the program ships no Qt
// translations, so its texts come from the language library like every other text.
// Asked for the page set-up's own texts only.
class CPageSetupTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        struct SText
        {
            const char* source;
            unsigned id;
        };
        static constexpr SText kTexts[] = {
            {"Paper", 63313},
            {"Page size:", 63314},
            {"Width:", 63315},
            {"Height:", 63316},
            {"Paper source:", 63317},
            {"Orientation", 63318},
            {"Portrait", 63319},
            {"Landscape", 63320},
            {"Reverse landscape", 63321},
            {"Reverse portrait", 63322},
            {"Margins", 63323},
            {"top margin", 63324},
            {"left margin", 63325},
            {"right margin", 63326},
            {"bottom margin", 63327},
            {"Page Layout", 63328},
            {"Page order:", 63329},
            {"Pages per sheet:", 63330},
            {"Millimeters (mm)", 63331},
            {"Inches (in)", 63332},
            {"Points (pt)", 63333},
            {"Custom", 63334},
            {"Left to Right, Top to Bottom", 63337},
            {"Left to Right, Bottom to Top", 63338},
            {"Right to Left, Bottom to Top", 63339},
            {"Right to Left, Top to Bottom", 63340},
            {"Bottom to Top, Left to Right", 63341},
            {"Bottom to Top, Right to Left", 63342},
            {"Top to Bottom, Left to Right", 63343},
            {"Top to Bottom, Right to Left", 63344},
        };
        if (!context || !source ||
            (std::strcmp(context, "QPageSetupWidget") != 0 && std::strcmp(context, "QPrintDialog") != 0))
            return {};
        for (const SText& text : kTexts)
            if (std::strcmp(source, text.source) == 0) {
                const std::string found = LoadResString(text.id);
                return found.empty() ? QString() : QString::fromStdString(found);
            }
        return {};
    }
};

void InstallPageSetupTexts()
{
    static QPointer<CPageSetupTexts> s_pTexts;
    if (s_pTexts || !qApp)
        return;
    s_pTexts = new CPageSetupTexts(qApp);
    QCoreApplication::installTranslator(s_pTexts);
}

QString Text(unsigned id)
{
    return QString::fromStdString(LoadResString(id));
}

// The command's short name: the text after the prompt's line feed.
QString Caption()
{
    const std::string text = LoadResString(IDS_PRINT_SETUP);
    const size_t feed = text.rfind('\n');
    return QString::fromStdString(feed == std::string::npos ? text : text.substr(feed + 1));
}

} // namespace

CPrintSetup& CPrintSetup::Instance()
{
    static CPrintSetup s_setup;
    return s_setup;
}

void CPrintSetup::Reset()
{
    m_layout.reset();
    m_strPrinterName.clear();
}

void CPrintSetup::ApplyTo(QPagedPaintDevice& printer) const
{
    if (!m_layout)
        return;
    // A printer was chosen only in the dialog, which loaded the print support.
    if (!m_strPrinterName.isEmpty())
        if (IPrintSupport* pSupport = LoadedPrintSupport())
            pSupport->SetPrinterName(&printer, m_strPrinterName);
    printer.setPageLayout(*m_layout);
}

bool CPrintSetup::DoModal(QWidget* pParent)
{
    IPrintSupport* pSupport = PrintSupportOrSay();
    if (!pSupport)
        return false;
    InstallPageSetupTexts();
    // Without a printer of the system the printouts are PDF files: the page is what there
    // is to set up.
    const std::unique_ptr<QPagedPaintDevice> printer(pSupport->NewPrinter(!pSupport->HasSystemPrinter()));
    if (m_layout)
        ApplyTo(*printer);
    else
        printer->setPageSize(QPageSize(QPageSize::A4));
    if (!pSupport->RunPageSetup(printer.get(), pParent, QStringLiteral("PrintSetup"), Caption(), Text(IDS_SETUP_OK),
                                Text(IDS_SETUP_CANCEL)))
        return false;
    m_layout = printer->pageLayout();
    m_strPrinterName = pSupport->PrinterName(printer.get());
    return true;
}
