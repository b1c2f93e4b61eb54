// The archive's text edge between UTF-8 and escaped code page 1252.
#include "devmodel/arctext.h"

#include "appcore/locstring.h"
#include "platform/codepage.h"

namespace {

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string ArcToFile(std::string_view utf8)
{
    return IsAscii(utf8) ? std::string(utf8) : platform::Utf8ToCp1252(utf8);
}

std::string ArcFromFile(std::string_view cp1252)
{
    return IsAscii(cp1252) ? std::string(cp1252) : platform::Cp1252ToUtf8(cp1252);
}

std::string_view ArcFromFileView(std::string_view cp1252, std::string& buffer)
{
    if (IsAscii(cp1252))
        return cp1252;
    buffer = platform::Cp1252ToUtf8(cp1252);
    return buffer;
}

std::string ArcEscapeText(std::string_view utf8)
{
    CLocString s(ArcToFile(utf8));
    s.Escape();
    return std::move(static_cast<std::string&>(s));
}

std::string ArcUnescapeText(std::string_view utf8)
{
    CLocString s(ArcToFile(utf8));
    s.Unescape();
    return ArcFromFile(s);
}
