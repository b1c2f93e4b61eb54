// CE80Import: reads the engineering file of the older Qv800 tool (".e80") into a list of
// expected parameter records, derives the device descriptor (type 13 for eight, 14 for
// sixteen channels) and writes the records' values into a new device's parameter set.
//
// One global object (g_e80Import) on the GUI thread. Import reads the whole file before
// it changes anything: a file that cannot be read leaves the importer as it was.
#pragma once

#include "devmodel/devicetype.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CParamSet;

// A bounded reader over the bytes of an ".e80" file, in the framework archive's layout
// (little-endian numbers, length-prefixed texts). Every read fails, and the reader stays
// failed, when the bytes run out; a text's length is checked against the bytes left.
class CE80Archive
{
public:
    CE80Archive(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool Skip(size_t nBytes);
    // A text: 8-bit characters (code page 1252) or, after the 16-bit marker 65534,
    // 16-bit characters; given back as UTF-8. With bSwapNibbles the two 4-bit halves of
    // every byte are exchanged first (the header texts are stored so).
    bool ReadText(std::string& text, bool bSwapNibbles = false);
    bool IsFailed() const { return m_bFailed; }
    size_t Left() const { return m_nSize - m_nPos; }

private:
    bool ReadLength(uint32_t& length);
    bool Fail()
    {
        m_bFailed = true;
        return false;
    }

    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bFailed = false;
};

// One expected value of an ".e80" file.
class CE80ParamRecord
{
public:
    CE80ParamRecord() = default;
    CE80ParamRecord(std::string name, int channel, int kind, int minVersion, int group)
        : m_strName(std::move(name)), m_nChannel(channel), m_nKind(kind), m_nMinVersion(minVersion), m_nGroup(group)
    {
    }

    // Reads the record in the stored form of its kind (kinds 1 to 12; kind 0 stores
    // nothing). False when the bytes ran out.
    bool Serialize(CE80Archive& ar);

    std::string m_strName; // lower case; channel records: base name "." channel
    int m_nChannel = 0;    // 0 for device-wide records
    int m_nKind = 0;       // 0..12
    int m_nMinVersion = 0; // present only in files of at least this version (when 3 or more)
    int m_nGroup = 0;      // 17 and 18: present by the file's variant
    bool m_bPresent = false; // read from the file (the others keep their zero values)
    uint16_t m_nValue16 = 0;
    uint32_t m_nValue32 = 0; // the bits of a float
    uint16_t m_nWord2 = 0;   // the entry's undefined flag
    std::string m_strText;
};

class CE80Import
{
public:
    static constexpr int kHeaderTexts = 100;
    static constexpr int kMaxChannels = 16;
    // Files larger than this are no ".e80" file (the largest real one is a few kB).
    static constexpr size_t kMaxFileSize = 16u << 20;
    // Text 1 of a file whose records are all present, whatever its variant.
    static constexpr const char* kAllGroupsVersion = "3.3.100 Beta";

    // 1 when the file was read, 0 when it cannot be opened or is cut short or malformed
    // (then nothing of the importer has changed).
    int Import(const std::string& path);
    // The same from the bytes of a file.
    int ImportBytes(const uint8_t* pData, size_t nSize);
    // Writes the imported values into the parameter set of a new device. A record the file
    // holds that has no entry in the set is not taken: each is named in the progress log
    // (the first kMaxNamedRecords by name, then one line with how many more). Gives the
    // number of such records.
    int TransferTo(CParamSet& set) const;
    static constexpr int kMaxNamedRecords = 20;
    // The log texts: a record without an entry (%s its name), the records beyond those
    // named (%d further, %d in all).
    static constexpr unsigned kRecordWithoutEntryText = 63350;
    static constexpr unsigned kMoreRecordsWithoutEntryText = 63351;

    // The expected records in file order (a fresh list).
    static std::vector<CE80ParamRecord> BuildExpectedList();
    // Whether a record is in a file of this version, variant and version text.
    static bool IsRecordPresent(const CE80ParamRecord& r, int fileVersion, int variant, const std::string& text1);

    std::vector<CE80ParamRecord> m_records;
    std::array<std::string, kHeaderTexts> m_strHeaderTexts;
    std::array<std::string, 6> m_strInfoTexts; // step 5 of the header: six texts kept
    uint32_t m_nTime = 0;
    uint16_t m_nFileVersion = 0;
    uint16_t m_nSpare = 0;
    uint16_t m_nVariant = 0;
    uint16_t m_nBus = 0;
    uint16_t m_nOutput = 0;
    std::array<uint16_t, 6> m_nFurther{};
    CDeviceType m_device;
};

extern CE80Import g_e80Import;
