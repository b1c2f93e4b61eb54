// AppendToFile: adds text to the end of a log file that several runs share (the batch
// log), so that a failure is known: the bytes go out in one write to the end of the file,
// are flushed to the disk and the file is closed, and every step is checked. When the
// disk is full (or any step fails) the file keeps its old content as far as no other
// writer appended meanwhile (the part written is cut off again; a file that the call
// created and that stayed empty is removed), and the cause is given. A path that is a
// symbolic link is written through (ResolveSaveTarget); one that is not a regular file is
// refused.
//
// Any thread; no state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// True when every byte of `text` reached the file and it was flushed and closed; false
// with the cause (the system's text of the error) in *pError otherwise. The file is
// created (mode 0666 less the process's mask) when missing.
bool AppendToFile(const std::filesystem::path& path, std::string_view text, std::string* pError = nullptr);

} // namespace platform
