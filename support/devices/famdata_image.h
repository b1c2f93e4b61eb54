// The family image: a checked, parsed family written by the build in a flat binary form
// that the device servers load without parsing the family source again.
#pragma once

#include "famdata.h"

#include <string>
#include <string_view>

namespace famdata {

// The image of one family as parsed for one stem.
std::string SaveImage(const Family& family);
// Loads an image SaveImage wrote; false (with a reason) when it is cut off or malformed.
bool LoadImage(std::string_view image, Family& family, std::string& error);

} // namespace famdata
