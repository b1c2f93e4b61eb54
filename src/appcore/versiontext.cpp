// Reading the version marker of a file and forming its version text.
#include "appcore/versiontext.h"

#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The magic, each byte exclusive-or'ed with a key read at run time.
constexpr unsigned char kMagicMasked[16] = {0x7F ^ 0x5A, 'V' ^ 0x5A, 'S' ^ 0x5A, 'K' ^ 0x5A, '-' ^ 0x5A, 'V' ^ 0x5A,
                                            'E' ^ 0x5A,  'R' ^ 0x5A, 'S' ^ 0x5A, 'I' ^ 0x5A, 'O' ^ 0x5A, 'N' ^ 0x5A,
                                            '-' ^ 0x5A,  'M' ^ 0x5A, 'K' ^ 0x5A, 0x01 ^ 0x5A};
volatile unsigned char g_magicKey = 0x5A;

uint16_t Word(const char* p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

unsigned Clamp255(uint16_t v)
{
    return v > 255 ? 255u : v;
}

// The service-release file: the file's name with its extension (from the last
// point of the name) replaced by ".dat", or ".dat" appended when it has none.
std::filesystem::path ServiceReleaseFile(const std::filesystem::path& file)
{
    std::filesystem::path dat = file;
    dat.replace_extension(".dat");
    return dat;
}

uint64_t Read64(const char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

uint32_t Read32(const char* p)
{
    return static_cast<uint32_t>(Word(p)) | static_cast<uint32_t>(Word(p + 2)) << 16;
}

bool ReadAt(std::ifstream& in, uint64_t offset, char* data, size_t size)
{
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(data, static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

// The marker section our build gives every program and library (cmake/VersionMarker.cmake).
constexpr std::string_view kMarkerSection = ".vsk_version";

// The marker from the marker section of a 64-bit little-endian ELF file: the header, the
// section table and the section names are read, never the whole file. nullopt when the
// file is no such ELF file, its tables do not fit the file, or the section is missing
// or holds no marker: the caller then scans the file.
std::optional<CFileVersion> ReadFromElfSection(std::ifstream& in, const std::string& magic, uint64_t fileSize)
{
    constexpr size_t kHeaderSize = 64, kSectionHeaderSize = 64;
    constexpr uint64_t kMaxNames = 1 << 20;
    char header[kHeaderSize];
    constexpr char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
    if (fileSize < kHeaderSize || !ReadAt(in, 0, header, kHeaderSize) || std::memcmp(header, kElfMagic, 4) != 0 ||
        header[4] != 2 /* 64-bit */ || header[5] != 1 /* little-endian */)
        return std::nullopt;
    const uint64_t tableOffset = Read64(header + 0x28);
    const uint16_t entrySize = Word(header + 0x3A), count = Word(header + 0x3C), namesIndex = Word(header + 0x3E);
    if (entrySize != kSectionHeaderSize || count == 0 || namesIndex >= count || tableOffset > fileSize ||
        (fileSize - tableOffset) / kSectionHeaderSize < count)
        return std::nullopt;
    std::vector<char> table(size_t(count) * kSectionHeaderSize);
    if (!ReadAt(in, tableOffset, table.data(), table.size()))
        return std::nullopt;
    const char* names = table.data() + size_t(namesIndex) * kSectionHeaderSize;
    const uint64_t namesOffset = Read64(names + 0x18), namesSize = Read64(names + 0x20);
    if (namesSize == 0 || namesSize > kMaxNames || namesOffset > fileSize || fileSize - namesOffset < namesSize)
        return std::nullopt;
    std::vector<char> nameText(namesSize + 1, '\0');
    if (!ReadAt(in, namesOffset, nameText.data(), namesSize))
        return std::nullopt;
    const size_t markerSize = magic.size() + 8;
    for (uint16_t i = 0; i < count; ++i) {
        const char* section = table.data() + size_t(i) * kSectionHeaderSize;
        const uint32_t name = Read32(section);
        constexpr uint32_t kNoBits = 8;
        if (name >= namesSize || Read32(section + 4) == kNoBits ||
            std::string_view(nameText.data() + name) != kMarkerSection)
            continue;
        const uint64_t offset = Read64(section + 0x18), size = Read64(section + 0x20);
        if (size < markerSize || offset > fileSize || fileSize - offset < markerSize)
            return std::nullopt;
        std::vector<char> marker(markerSize);
        if (!ReadAt(in, offset, marker.data(), markerSize) ||
            std::memcmp(marker.data(), magic.data(), magic.size()) != 0)
            return std::nullopt;
        const char* p = marker.data() + magic.size();
        return CFileVersion{Word(p), Word(p + 2), Word(p + 4), Word(p + 6)};
    }
    return std::nullopt;
}

} // namespace

std::string VersionMarkerMagic()
{
    std::string magic(sizeof kMagicMasked, '\0');
    const unsigned char key = g_magicKey;
    for (size_t i = 0; i < sizeof kMagicMasked; ++i)
        magic[i] = static_cast<char>(kMagicMasked[i] ^ key);
    return magic;
}

std::optional<CFileVersion> ReadFileVersion(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string magic = VersionMarkerMagic();
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(file, ec);
    if (!ec) {
        if (auto fromSection = ReadFromElfSection(in, magic, fileSize))
            return fromSection;
    }
    // Any other file: scan it from the start.
    in.clear();
    in.seekg(0);
    const size_t markerSize = magic.size() + 8;
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> buffer;
    buffer.reserve(kChunk + markerSize);
    for (;;) {
        const size_t kept = buffer.size();
        buffer.resize(kept + kChunk);
        in.read(buffer.data() + kept, static_cast<std::streamsize>(kChunk));
        const size_t got = static_cast<size_t>(in.gcount());
        buffer.resize(kept + got);
        const auto it = std::search(buffer.begin(), buffer.end(), magic.begin(), magic.end());
        if (it != buffer.end()) {
            const size_t pos = static_cast<size_t>(it - buffer.begin());
            if (pos + markerSize <= buffer.size()) {
                const char* p = buffer.data() + pos + magic.size();
                return CFileVersion{Word(p), Word(p + 2), Word(p + 4), Word(p + 6)};
            }
            if (got == 0)
                return std::nullopt; // a magic cut off at the end of the file
            // The numbers lie in the next chunk: keep from the magic on.
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(pos));
            continue;
        }
        if (got == 0 || !in)
            return std::nullopt;
        // Keep the tail that may hold the start of a magic.
        const size_t keep = std::min(buffer.size(), magic.size() - 1);
        buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(keep));
    }
}

uint32_t GetFileVersionText(const std::filesystem::path& file, std::string* text, bool threePart)
{
    const auto version = ReadFileVersion(file);
    if (!version) {
        if (text)
            text->clear();
        return 0;
    }
    const CFileVersion& v = *version;
    const uint32_t packed =
        Clamp255(v.major) << 24 | Clamp255(v.minor) << 16 | Clamp255(v.build) << 8 | Clamp255(v.revision);
    if (!text)
        return packed;
    std::string release = platform::GetPrivateProfileString("Version", "ServiceRelease", "", ServiceReleaseFile(file));
    if (release.size() > 255)
        release.resize(255);
    if (release.empty())
        release = "SR" + std::to_string(v.revision);
    char buf[64];
    if (v.revision == 0)
        std::snprintf(buf, sizeof buf, "%u.%u.%u Beta", v.major, v.minor, v.build);
    else if (threePart)
        std::snprintf(buf, sizeof buf, "%u.%u.%u", v.major, v.minor, v.build);
    else
        std::snprintf(buf, sizeof buf, "%u.%u ", v.major, v.minor);
    *text = buf;
    if (v.revision != 0 && !threePart)
        *text += release;
    return packed;
}

uint32_t GetModuleVersionText(const CUiLibrary* module, std::string* text, bool threePart)
{
    const std::filesystem::path file = module ? module->GetFile() : platform::ProgramFile();
    if (file.empty())
        return 0;
    return GetFileVersionText(file, text, threePart);
}
