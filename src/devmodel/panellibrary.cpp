// The front-panel library as a resource module.
#include "devmodel/panellibrary.h"

#include "devmodel/vyarchive.h"
#include "devmodel/vyarcsection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Little-endian: the bytes 36 10 00 00 (hex) give 0x1036 = 4150. The caller ensures that at + 3
// lies inside v. The last byte is cast first because 0x80 or more, shifted by 24, does not fit a
// signed int.
uint32_t U32(const std::vector<uint8_t>& v, size_t at)
{
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

} // namespace

// Emptying the map first leaves a failed Open without pictures; it also ends the spans handed out
// before.
bool CPanelLibrary::Open(const std::string& path)
{
    m_pictures.clear();
    m_bOpen = false;
    CVyArchive a;
    if (!a.Read(path.c_str()) || a.m_strFileType != "Vaskora PanelLibrary" || !a.EnterSection("Pictures"))
        return false;
    const CVyArcSection* s = a.GetCurrentSection();
    if (!s)
        return false;
    // First the pieces by name, then each picture put together from its pieces.
    std::map<std::string, const std::vector<uint8_t>*> pieces;
    for (size_t i = 0; i < s->GetCount(); ++i) {
        const std::string name(s->GetName(i));
        if (const std::vector<uint8_t>* bytes = s->GetBinary(name))
            pieces[Upper(name)] = bytes;
    }
    for (const auto& [name, first] : pieces) {
        // A dot marks a continuation piece, so only names without one start a picture.
        if (name.find('.') != std::string::npos || first->size() < 14 + 40 || (*first)[0] != 'B' || (*first)[1] != 'M')
            continue;
        const size_t total = U32(*first, 2);
        std::vector<uint8_t> bmp(*first);
        // With a total of 600000 bytes and pieces of 258048, ".1" brings the size to 516096 and
        // ".2" adds the last 83904. A gap in the numbering ends the loop.
        for (int part = 1; bmp.size() < total; ++part) {
            const auto it = pieces.find(name + "." + std::to_string(part));
            if (it == pieces.end())
                break;
            bmp.insert(bmp.end(), it->second->begin(), it->second->end());
        }
        if (bmp.size() != total)
            continue; // cut short: the picture counts as missing
        m_pictures[name] = std::move(bmp);
    }
    m_bOpen = true;
    return true;
}

std::span<const uint8_t> CPanelLibrary::FindBitmap(const CResName& name) const
{
    if (name.IsId())
        return {};
    const auto it = m_pictures.find(Upper(name.GetName()));
    if (it == m_pictures.end())
        return {};
    // Open keeps no picture under 54 bytes, so this cut stays inside the data.
    return std::span<const uint8_t>(it->second).subspan(14);
}

std::vector<std::string> CPanelLibrary::GetNames() const
{
    std::vector<std::string> names;
    for (const auto& p : m_pictures)
        names.push_back(p.first);
    return names;
}
