// CIsoUnit: one device on the emulated ISO 1745 line (the Qv800 family and text units),
// answering the request bodies of the ISO 1745 framing (support/ostrel/README.md) from
// its family's data: float and word blocks per instance and group, single values,
// records of code 0 and of codes ending in 0, the identification (code 20, groups 1 and
// 0), configuration mode (code 31), refusals with their detail record (code 10), text
// requests and the lock (code 23 of group 4). The request handler is shared by the
// emulator's pseudo-terminal line and the simulation's relay.
#pragma once

#include "famdata.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct IsoUnitConfig
{
    int address = 1;
    std::string stem;
    int version = 0;      // 0: the stem's first
    int type = -1;        // -1: the stem's first type
    int deviceCode = -1;  // -1: the type's first device code of the identification
    int firmware = 19;    // word 4 of the identification
    std::string accessCode; // empty: the unit is not locked
    int identGroup = 1;   // the group that answers the identification (the other is silent)
};

class CIsoUnit
{
public:
    static constexpr int kMaxValues = 100;
    static constexpr int kRecordValues = 10;
    static constexpr int kIdentFloats = 7;
    static constexpr size_t kTextLength = 16;

    bool Init(const famdata::Family& family, const IsoUnitConfig& config, std::string& error);

    // One request body (operation letter first); the answer body ("=..." or "?105"/"?108").
    // `what` names the request for the log.
    std::string Handle(const std::string& body, std::string& what);

    bool SetValue(const std::string& name, const std::string& value, std::string& error);
    bool GetValue(const std::string& name, std::string& value, std::string& error) const;

    const IsoUnitConfig& Config() const { return m_config; }
    int Type() const { return m_config.type; }
    bool InConfigMode() const { return m_bConfig; }
    // True once after configuration mode has ended with the speed code of the front
    // ("c900_32") or the bus interface ("c902_32") changed inside it; `code` the new code,
    // which the line turns into its speed (2400 x 2^(code-1), codes 1 to 5).
    bool TakeSpeedCode(bool bFront, int& code);
    // The interface's speed code as the unit holds it (0: none).
    int SpeedCode(bool bFront) const;

    // A unit whose values travel as text requests (the Qv98, type 16).
    bool IsTextUnit() const { return m_config.type == 16; }

    // The instance of an address word (the family's instance numbering).
    static int InstanceOf(uint32_t address);

private:
    struct CBlock
    {
        std::vector<float> floats;
        std::vector<int16_t> words;
    };
    struct CPlace
    {
        int instance = 0, group = 0, type = 0, index = 0, selector = 0, position = 0;
        bool isFloat = false, isLong = false;
        bool isFieldbus = false; // a setting and its complement in two words
    };
    using Key = std::pair<int, int>;               // instance, group
    using Single = std::tuple<int, int, int>;      // instance, group, code
    struct CTextPlace
    {
        std::tuple<int, int, int> key; // function block, group, code
        char kind = 'i';               // 'i' 16-bit, 'f' float, 's' text
    };
    std::string Refuse(int code, int d2, int d3);
    std::string TextRequest(const std::string& text, std::string& what);
    bool StoreText(const CTextPlace& place, const std::string& value, std::string& error);
    std::string BlockAnswer(int type, int instance, int group);
    std::string BlockStore(int type, int instance, int group, const std::vector<std::string>& fields);
    bool ReadNumber(const CPlace& p, double& v) const;
    bool WriteNumber(const CPlace& p, double v);

    IsoUnitConfig m_config;
    std::map<int, int> m_blockTypes; // text units: function-block number -> block type
    bool m_bDownload = false;        // text units: the download mode (code 21 of group 0)
    std::map<std::string, CPlace> m_byName; // lower-case names
    std::map<Key, CBlock> m_blocks;
    std::map<Single, double> m_singles;
    std::map<Single, bool> m_singleFloat;
    std::map<std::string, CTextPlace> m_textByName; // lower-case names
    std::map<std::tuple<int, int, int>, std::string> m_textValues;
    int16_t m_detail[kRecordValues] = {};
    bool m_bConfig = false;
    bool m_bLocked = false;
    bool m_bLeftConfig = false;
    int m_nFrontAtEnter = 0, m_nBusAtEnter = 0;
};
