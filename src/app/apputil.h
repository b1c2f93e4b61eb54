// Small helpers of the application: whether a window still exists, the program's fonts,
// and the document the user works on.
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

class CDocument;
class QFont;

// A window kept through a QPointer exists while the pointer is set: the pointer is
// cleared when the window is deleted, so nothing is probed.
template <class T> bool IsWindowAlive(const QPointer<T>& pWindow)
{
    return !pWindow.isNull();
}

// Makes `font` the face with the cell height in pixels, normal or bold, italic or not.
// "Arial" of the layouts and templates is Liberation Sans here (the same metrics).
void CreateAppFont(QFont& font, const std::string& face, int nHeightPx, bool bBold, bool bItalic);

// The document of the active view of the main window's active frame; null when none.
CDocument* GetActiveDoc();
