// libVaskoraPrint.so: the printing that needs Qt's print support (printsupport.h). It
// links Qt only: the program's libraries, whose globals it would copy, stay out; what it
// shows comes in through the parameters.
#include "ui/printsupport.h"

#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace {

// Puts Qt's printer class and its dialogs behind the IPrintSupport interface. NewPrinter makes a
// QPrinter and hands it out as a plain paged device; the methods that take a device turn it back
// with Printer() and answer empty, false or nothing when it is no QPrinter. The output format
// decides which calls have an answer: a name belongs to native output, a file to PDF output. The
// object holds no state, since what a dialog or setter changes is kept in the QPrinter. The
// exported function at the end gives out its single instance.
class CPrintSupport final : public IPrintSupport
{
public:
    bool HasSystemPrinter() override { return !QPrinterInfo::availablePrinters().isEmpty(); }

    QPagedPaintDevice* NewPrinter(bool bPdf) override
    {
        auto* pPrinter = new QPrinter(QPrinter::HighResolution);
        if (bPdf)
            pPrinter->setOutputFormat(QPrinter::PdfFormat);
        return pPrinter;
    }

    QString PrinterName(QPagedPaintDevice* pDevice) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        // The format test keeps the two kinds apart: a name that is not empty means a printer with
        // native output.
        return pPrinter && pPrinter->outputFormat() == QPrinter::NativeFormat ? pPrinter->printerName() : QString();
    }

    void SetPrinterName(QPagedPaintDevice* pDevice, const QString& name) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        // An empty name must not get through: Qt's setPrinterName takes it as a switch to PDF
        // output.
        if (pPrinter && pPrinter->outputFormat() == QPrinter::NativeFormat && !name.isEmpty())
            pPrinter->setPrinterName(name);
    }

    QString PdfFileName(QPagedPaintDevice* pDevice) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        return pPrinter && pPrinter->outputFormat() == QPrinter::PdfFormat ? pPrinter->outputFileName() : QString();
    }

    void SetPdfFileName(QPagedPaintDevice* pDevice, const QString& file) override
    {
        // There is no format test here: a file name ending in .pdf makes Qt switch a system
        // printer to PDF output as well.
        if (QPrinter* pPrinter = Printer(pDevice))
            pPrinter->setOutputFileName(file);
    }

    bool HasFailed(QPagedPaintDevice* pDevice) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        return pPrinter && pPrinter->printerState() == QPrinter::Error;
    }

    bool GetPageRange(QPagedPaintDevice* pDevice, int* pFrom, int* pTo) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        // A first page of 0 is Qt's mark for a range not set, so it counts as printing all pages.
        // On false, *pFrom and *pTo stay untouched; a choice of pages 3 to 5 gives 3, 5 and true.
        if (!pPrinter || pPrinter->printRange() != QPrinter::PageRange || pPrinter->fromPage() <= 0)
            return false;
        if (pFrom)
            *pFrom = pPrinter->fromPage();
        if (pTo)
            *pTo = pPrinter->toPage();
        return true;
    }

    bool RunPrintDialog(QPagedPaintDevice* pDevice, QWidget* pParent, int nMinPage, int nMaxPage) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        if (!pPrinter)
            return false;
        QPrintDialog dialog(pPrinter, pParent);
        // In Qt this also turns on the page range option of the dialog, so it has to come before
        // exec.
        dialog.setMinMax(nMinPage, nMaxPage);
        return dialog.exec() == QDialog::Accepted;
    }

    void RunPreview(QPagedPaintDevice* pDevice, QWidget* pParent, const QString& objectName,
                    const std::function<void(QPagedPaintDevice*)>& paint) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        if (!pPrinter)
            return;
        QPrintPreviewDialog dialog(pPrinter, pParent);
        dialog.setObjectName(objectName);
        // paint is captured by reference, which holds only because exec blocks until the dialog is
        // closed. Qt emits the signal again whenever the preview has to be redrawn, so paint must
        // be able to run more than once.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* pPainted) {
            if (paint)
                paint(pPainted);
        });
        dialog.exec();
    }

    bool RunPageSetup(QPagedPaintDevice* pDevice, QWidget* pParent, const QString& objectName,
                      const QString& caption, const QString& ok, const QString& cancel) override
    {
        QPrinter* pPrinter = Printer(pDevice);
        if (!pPrinter)
            return false;
        // Qt warns on stderr that its page set-up "cannot be used on non-native printers"
        // whenever the printer writes PDF, although the page it sets up serves a PDF
        // printer as well: the construction runs with the warnings of Qt's default
        // category off.
        QLoggingCategory* pQtDefault = QLoggingCategory::defaultCategory();
        // The earlier state is saved and put back instead of simply switching warnings on, so a
        // logging filter that had them off stays in force.
        const bool bWarnings = pQtDefault && pQtDefault->isWarningEnabled();
        if (pQtDefault)
            pQtDefault->setEnabled(QtWarningMsg, false);
        QPageSetupDialog dialog(pPrinter, pParent);
        if (pQtDefault)
            pQtDefault->setEnabled(QtWarningMsg, bWarnings);
        dialog.setObjectName(objectName);
        if (!caption.isEmpty())
            dialog.setWindowTitle(caption);
        // The buttons are looked up by their standard role, not their text, so this works in
        // whatever language Qt shows. A missing box or button leaves the dialog as Qt built it.
        if (auto* pButtons = dialog.findChild<QDialogButtonBox*>()) {
            if (QPushButton* pOk = pButtons->button(QDialogButtonBox::Ok); pOk && !ok.isEmpty())
                pOk->setText(ok);
            if (QPushButton* pCancel = pButtons->button(QDialogButtonBox::Cancel); pCancel && !cancel.isEmpty())
                pCancel->setText(cancel);
        }
        return dialog.exec() == QDialog::Accepted;
    }

private:
    // The cast gives null for a null device and for another paged device such as a QPdfWriter; the
    // null checks in the methods above rest on that.
    static QPrinter* Printer(QPagedPaintDevice* pDevice) { return dynamic_cast<QPrinter*>(pDevice); }
};

} // namespace

// C linkage keeps the name unmangled, so the lookup by the text in kPrintSupportFactory finds it;
// the visibility attribute exports it even in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) IPrintSupport* VaskoraPrintSupport()
{
    // Built on the first call and the same for later ones. Callers cannot delete it through the
    // interface, whose destructor is protected.
    static CPrintSupport s_support;
    return &s_support;
}
