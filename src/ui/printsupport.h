// Printing that needs Qt's print support: the system's printers, the print, preview and
// page set-up dialogs. It lives in a module of its own in the program folder
// (libVaskoraPrint.so), loaded on the first print, preview or page set-up, so that the
// program's start does not map Qt's print support library. Everything else of printing
// works on QPagedPaintDevice (Qt Gui): the printers the module makes are such devices, and
// so is the PDF file a printout writes without a dialog (QPdfWriter).
//
// GUI thread only. The module stays loaded once loaded; its interface object lives as
// long. The printers it makes belong to the caller (deleted through QPagedPaintDevice).
#pragma once

#include <QString>

#include <functional>
#include <string>

class QPagedPaintDevice;
class QWidget;

class IPrintSupport
{
public:
    // Whether the system has a printer set up.
    virtual bool HasSystemPrinter() = 0;
    // A printer at high resolution: the system's default one, or with bPdf one writing PDF.
    // The caller owns it.
    virtual QPagedPaintDevice* NewPrinter(bool bPdf) = 0;

    // The functions below take a device this module made; on any other device they do
    // nothing and answer empty, false.

    // The system printer it prints on; empty when it writes PDF.
    virtual QString PrinterName(QPagedPaintDevice* pPrinter) = 0;
    // Puts a printer of the system onto the named one (a printer writing PDF stays as it is).
    virtual void SetPrinterName(QPagedPaintDevice* pPrinter, const QString& name) = 0;
    // The file a printer writing PDF writes; empty when it prints on a printer.
    virtual QString PdfFileName(QPagedPaintDevice* pPrinter) = 0;
    virtual void SetPdfFileName(QPagedPaintDevice* pPrinter, const QString& file) = 0;
    // Whether the printer reports its job as failed.
    virtual bool HasFailed(QPagedPaintDevice* pPrinter) = 0;
    // The pages chosen in the print dialog; false when it prints all of them.
    virtual bool GetPageRange(QPagedPaintDevice* pPrinter, int* pFrom, int* pTo) = 0;

    // The system's print dialog on the printer, its page range limited to min..max; true
    // on OK.
    virtual bool RunPrintDialog(QPagedPaintDevice* pPrinter, QWidget* pParent, int nMinPage, int nMaxPage) = 0;
    // The print preview of the printer (a dialog of that object name): paint draws the
    // pages onto the printer it is given, for the preview and for a print from it.
    virtual void RunPreview(QPagedPaintDevice* pPrinter, QWidget* pParent, const QString& objectName,
                            const std::function<void(QPagedPaintDevice*)>& paint) = 0;
    // The page set-up dialog on the printer (object name, caption and the texts of its OK
    // and Cancel buttons; an empty text keeps Qt's); OK keeps what it shows on the
    // printer. True on OK.
    virtual bool RunPageSetup(QPagedPaintDevice* pPrinter, QWidget* pParent, const QString& objectName,
                              const QString& caption, const QString& ok, const QString& cancel) = 0;

protected:
    ~IPrintSupport() = default;
};

// The module's file in the program folder, and its one export: the module's interface.
inline constexpr char kPrintSupportModule[] = "libVaskoraPrint.so";
inline constexpr char kPrintSupportFactory[] = "VaskoraPrintSupport";
using PrintSupportFactory = IPrintSupport* (*)();

// The module, loaded from the program folder on the first call; null when it cannot be
// loaded, with the loader's reason in *pProblem. A failed load is tried again next time.
IPrintSupport* LoadPrintSupport(std::string* pProblem = nullptr);
// The same, where a module that cannot be loaded is said in a message box ("Printing is
// not possible ...", with the reason): what the print commands call.
IPrintSupport* PrintSupportOrSay();
// The module when it is loaded already; null otherwise (it is not loaded for this).
IPrintSupport* LoadedPrintSupport();
