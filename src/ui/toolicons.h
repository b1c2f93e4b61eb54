// Toolbar pictures from the language library (one bitmap per toolbar, one picture per
// button), drawn icons of the windows, and the tool-tip and status-prompt parts of a
// command's resource string ("prompt\ntip").
// GUI thread only.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <string_view>

// The picture of the button with the index nImage (the toolbar's buttons counted in order,
// separators left out) from the resource module's bitmap of the toolbar's id: 16 x 16
// pixels with their opacity. A null image when the module has no such bitmap or picture.
QImage LoadToolbarPicture(unsigned nToolbar, int nImage);
// The icon of that button, with its own disabled look (grey, light, low contrast); the
// lettered icon of the template name when the library has no picture for it.
QIcon LoadToolbarIcon(unsigned nToolbar, int nImage, std::string_view name);
// A drawn icon: "page" (a sheet of paper, the child windows); any other name gives its
// first letter on a rounded plate.
QIcon LoadToolIcon(std::string_view name);
// The tool tip of a command: the part of its resource string after the first newline
// of its first 79 characters (all of them when there is none); empty when missing.
QString LoadToolTipText(unsigned nId);
// The status prompt of a command: the part before the first newline.
QString LoadPromptText(unsigned nId);
