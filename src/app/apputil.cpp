// Small helpers of the application.
#include "app/apputil.h"

#include "platform/paths.h"
#include "ui/mdichildwnd.h"
#include "ui/mdiframewnd.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <QFont>

#include <cstdlib>

// Holds two independent helpers: one overwrites the caller's font, and the other walks from main
// window to frame, view and document, giving null at the first missing link.
void CreateAppFont(QFont& font, const std::string& face, int nHeightPx, bool bBold, bool bItalic)
{
    const bool bArial = platform::EqualsNoCase(face, "Arial");
    font = QFont(bArial ? QStringLiteral("Liberation Sans") : QString::fromStdString(face));
    if (bArial)
        font.setStyleHint(QFont::SansSerif);
    // Qt rejects pixel sizes below 1, so -12 becomes 12 and 0 becomes 1.
    font.setPixelSize(std::max(1, std::abs(nHeightPx)));
    font.setWeight(bBold ? QFont::Bold : QFont::Normal);
    font.setItalic(bItalic);
}

CDocument* GetActiveDoc()
{
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    CMDIChildWnd* pChild = pMain ? pMain->MDIGetActive() : nullptr;
    CView* pView = pChild ? pChild->GetActiveView() : nullptr;
    return pView ? pView->GetDocument() : nullptr;
}
