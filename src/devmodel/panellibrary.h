// CPanelLibrary: an opened front-panel library ("RS<stem>H.vkr" or "...L.vkr") seen as
// a resource module, so that LoadDibResource takes its pictures by name. The library
// is an archive of named BMP files in its section "Pictures"; a picture larger than
// one archive value continues in the values "<name>.1", "<name>.2", ... in order.
// Open reads and checks the whole file once; afterwards the module is read-only (any
// thread). The spans FindBitmap hands out live as long as the library.
#pragma once

#include "platform/resmodule.h"

#include <map>
#include <string>
#include <vector>

class CPanelLibrary : public CResModule
{
public:
    // The largest piece of a picture one archive value holds.
    static constexpr size_t kChunk = 0x3F000;

    // False when the file cannot be read or is no panel library; the library is then empty.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_bOpen; }
    // The packed DIB of the picture (the BMP file without its 14-byte file header);
    // empty when the library has no such picture or its file is cut short.
    std::span<const uint8_t> FindBitmap(const CResName& name) const override;
    std::vector<std::string> GetNames() const;

private:
    bool m_bOpen = false;
    std::map<std::string, std::vector<uint8_t>> m_pictures; // upper-case name -> BMP file
};

// The file name type of a panel library: "H.vkr" for high colour, "L.vkr" for 16 colours.
inline const char* PanelLibrarySuffix(bool bHighColour)
{
    return bHighColour ? "H.vkr" : "L.vkr";
}
