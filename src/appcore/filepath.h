// CFilePath and the path functions: one part of a path or of a special place, the
// module folder, existence and case resolution of paths, folder chains. Paths here
// use "/" (a "\" is read as a separator too, so paths from old files split right);
// a drive ("C:") only exists in such foreign paths.
//
// Values and functions over the file system; any thread. The module folder is read from
// the program file once per call.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

class CUiLibrary;

// Path parts.
enum EPathPart : int {
    PP_DRIVE = 0,
    PP_FOLDER = 1,
    PP_NAME = 2, // file name without extension
    PP_EXT = 3,  // extension with its point
    PP_DRIVE_FOLDER = 4,
    PP_NO_EXT = 5,   // drive, folder and file name
    PP_NAME_EXT = 6, // file name with extension
    PP_WHOLE = -1,   // any other value: the whole path
};

// Special places (folders end with "/"):
//  0 the program file            1 the program folder         2 the current folder
//  3 the Windows folder: the user's configuration home ($XDG_CONFIG_HOME)
//  4 the system folder: /usr/lib/                             5 the temporary folder
//  6 a new, empty, unique temporary file
//  7 the programs folder: /opt/
//  8 application data ($XDG_DATA_HOME)   9 the desktop   10 the documents folder
//    (the user's XDG folders, falling back to ~/Desktop and ~/Documents)
enum ESpecialPlace : int {
    SP_PROGRAM_FILE = 0,
    SP_PROGRAM_DIR,
    SP_CURRENT_DIR,
    SP_WINDOWS_DIR,
    SP_SYSTEM_DIR,
    SP_TEMP_DIR,
    SP_TEMP_FILE,
    SP_PROGRAM_FILES,
    SP_APP_DATA,
    SP_DESKTOP,
    SP_PERSONAL,
};

class CFilePath
{
public:
    CFilePath() = default;
    CFilePath(std::string_view path, int part) { SetPart(path, part); }
    // A special place (kind above); an unknown kind gives an empty path.
    CFilePath(int kind, int part);
    virtual ~CFilePath() = default;

    void SetPart(std::string_view path, int part);
    // Appends "/" unless the path is shorter than two characters or already ends
    // with a separator.
    void AddBackslash();

    const std::string& Get() const { return m_strPath; }
    operator const std::string&() const { return m_strPath; }

private:
    std::string m_strPath;
};

// One part of a path (see EPathPart).
std::string GetPathPart(std::string_view path, int part);

// The folder of the module's file (the program folder for null), ending with "/";
// false when the file name has no separator.
bool GetModuleDir(const CUiLibrary* module, std::string* folder);
// The path when every component of it exists (there are no short names here):
// returns its length; 0 and an empty text when a component is missing.
size_t ExpandLongPath(std::string_view path, std::string* out);
// Rewrites the path with each component as the file system spells it (looked up
// ignoring case); false when a component is missing or empty.
bool ResolvePathCase(std::string& path);
// Creates every missing folder of the path, the last component included.
bool CreateDirectoryChain(std::string_view folder);
// The file's creation time (its change time where the file system keeps none);
// 0 when it does not exist.
std::time_t GetFileCreationTime(std::string_view path);
// True when the program runs from a build folder of the source tree (the program
// folder lies in a CMake build tree: CMakeCache.txt beside it or one level up).
bool IsSourceTreeBuild();
