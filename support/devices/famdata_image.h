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
// Whether the image's bytes stay until the process ends (a table built into the program):
// then the family's entry texts point into them; else the family keeps a copy of them.
enum class ImageLife { Temporary, Permanent };
// Loads an image SaveImage wrote; false (with a reason) when it is cut off or malformed.
// WithoutTree steps over the description tree (only its length is checked: it must end
// the image) and leaves `family.tree` empty.
bool LoadImage(std::string_view image, Family& family, std::string& error, ImageParts parts = ImageParts::All,
               ImageLife life = ImageLife::Temporary);

} // namespace famdata
