// CPrintSetup: the printer set-up of the session (File > Print Setup): the printer and the
// page (paper size, orientation, margins) the user chose in the page set-up dialog, kept
// for every later print and print preview of every printout until the program ends. Until
// a choice is made each printout keeps its own page (A4 in its orientation).
//
// GUI thread only.
#pragma once

#include <QPageLayout>
#include <QString>

#include <optional>

class QPagedPaintDevice;
class QWidget;

class CPrintSetup
{
public:
    static CPrintSetup& Instance();

    // Runs the page set-up dialog on the current choice, in the program's language; OK keeps
    // what the dialog shows. True on OK; false on Cancel and where the dialog cannot be
    // shown (the print support module cannot be loaded: a message box says so).
    bool DoModal(QWidget* pParent);
    // The choice onto a job's printer or PDF file (nothing before a choice): its page
    // layout, and for a job on a printer of the system the chosen printer too. A PDF job
    // keeps its file.
    void ApplyTo(QPagedPaintDevice& printer) const;

    bool HasChoice() const { return m_layout.has_value(); }
    std::optional<QPageLayout> GetPageLayout() const { return m_layout; }
    void SetPageLayout(const QPageLayout& layout) { m_layout = layout; }
    // Back to no choice (a new session, tests).
    void Reset();

private:
    std::optional<QPageLayout> m_layout;
    QString m_strPrinterName;
};
