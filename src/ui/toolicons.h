// Toolbar icons by the names the toolbar templates use, and the tool-tip and
// status-prompt parts of a command's resource string ("prompt\ntip").
#pragma once

#include <QIcon>
#include <QString>

#include <string_view>

// The icon of a toolbar template name; an unknown name gives a lettered icon. Each has
// its own disabled look (grey, light, low contrast).
QIcon LoadToolIcon(std::string_view name);
// The tool tip of a command: the part of its resource string after the first newline
// of its first 79 characters (all of them when there is none); empty when missing.
QString LoadToolTipText(unsigned nId);
// The status prompt of a command: the part before the first newline.
QString LoadPromptText(unsigned nId);
