// The family image: a checked, parsed family written by the build in a flat binary form
// that the device servers load without parsing the family source again.
#pragma once

#include "famdata.h"

#include <string>
#include <string_view>

namespace famdata {

// The image of one family as parsed for one stem.
std::string SaveImage(const Family& family);
enum class ImageParts { All, WithoutTree };
// Loads an image SaveImage wrote; false (with a reason) when it is cut off or malformed.
// WithoutTree steps over the description tree (only its length is checked: it must end
// the image) and leaves `family.tree` empty.
bool LoadImage(std::string_view image, Family& family, std::string& error, ImageParts parts = ImageParts::All);

} // namespace famdata
