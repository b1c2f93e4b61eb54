// Applies a show command (SW_...) to a Qt window the way the system's ShowWindow does.
// GUI thread only.
#pragma once

class QWidget;

void ApplyShowCommand(QWidget& window, int nCmdShow);
