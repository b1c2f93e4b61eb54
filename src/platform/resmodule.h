// Resource modules: the program file and the loaded resource libraries seen as sources
// of named resources. A resource is addressed by a number or by a name; a bitmap
// resource is a packed DIB (information header, colour table and pixel rows, no file
// header).
//
// Any thread reads; the program module is set once at start-up (an atomic pointer) and
// is borrowed: the installer keeps it alive for the process (a static table of the
// program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The name of a resource: a number (the usual case) or a text, compared without case.
class CResName
{
public:
    CResName(unsigned nId) : m_nId(nId), m_bId(true) {}
    CResName(const char* pszName) : m_strName(pszName ? pszName : "") {}
    CResName(std::string strName) : m_strName(std::move(strName)) {}

    bool IsId() const { return m_bId; }
    unsigned GetId() const { return m_nId; }
    const std::string& GetName() const { return m_strName; }
    // True when this name addresses the same resource as the other.
    bool Matches(const CResName& other) const;

private:
    unsigned m_nId = 0;
    std::string m_strName;
    bool m_bId = false;
};

// A source of resources. The bytes handed out stay valid as long as the module lives.
class CResModule
{
public:
    virtual ~CResModule() = default;
    // The bitmap resource's bytes; empty when the module has none of that name.
    virtual std::span<const uint8_t> FindBitmap(const CResName& name) const = 0;
};

// One bitmap of a built-in table.
struct SResBitmap
{
    unsigned nId;          // used when pszName is null
    const char* pszName;   // null for a numbered resource
    const uint8_t* pBytes; // packed DIB
    size_t nSize;
};

// A module over a fixed table of bitmaps compiled into a binary (the program's own
// resources, a resource library's table, test fixtures).
class CResTable : public CResModule
{
public:
    explicit CResTable(std::span<const SResBitmap> bitmaps) : m_bitmaps(bitmaps) {}
    std::span<const uint8_t> FindBitmap(const CResName& name) const override;

private:
    std::span<const SResBitmap> m_bitmaps;
};

// The program file's own resources; a module without resources until the program
// installs its table at start-up.
const CResModule& GetProgramModule();
void SetProgramModule(const CResModule* pModule);
