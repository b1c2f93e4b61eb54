// Applying show commands to frames.
#include "ui/showcommand.h"

#include "ui/windowplacement.h"

#include <QWidget>

// Maps a show command to the matching QWidget call. The two minimizing commands share a branch, as
// do normal and restore, and a command not listed just shows the window.
void ApplyShowCommand(QWidget& window, int nCmdShow)
{
    switch (nCmdShow) {
    case SW_HIDE:
        window.hide();
        break;
    case SW_SHOWMAXIMIZED:
        window.showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        window.showMinimized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        window.showNormal();
        break;
    default:
        window.show();
        break;
    }
}
