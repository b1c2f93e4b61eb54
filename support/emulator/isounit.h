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

    bool Init(const famdata::Family& family, const IsoUnitConfig& config, std::string& error);

    // One request body (operation letter first); the answer body ("=..." or "?105"/"?108").
    // `what` names the request for the log.
    std::string Handle(const std::string& body, std::string& what);

    bool SetValue(const std::string& name, const std::string& value, std::string& error);
    bool GetValue(const std::string& name, std::string& value, std::string& error) const;

    const IsoUnitConfig& Config() const { return m_config; }
    int Type() const { return m_config.type; }
    bool InConfigMode() const { return m_bConfig; }
    // The speed code written last to "c900_32" or "c902_32_iso" while in configuration mode
    // (0: none); the line takes it when configuration mode ends.
    int TakeSpeedCode();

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
    };
    using Key = std::pair<int, int>;               // instance, group
    using Single = std::tuple<int, int, int>;      // instance, group, code
    std::string Refuse(int code, int d2, int d3);
    std::string BlockAnswer(int type, int instance, int group);
    std::string BlockStore(int type, int instance, int group, const std::vector<std::string>& fields);
    bool ReadNumber(const CPlace& p, double& v) const;
    bool WriteNumber(const CPlace& p, double v);

    IsoUnitConfig m_config;
    std::map<std::string, CPlace> m_byName; // lower-case names
    std::map<Key, CBlock> m_blocks;
    std::map<Single, double> m_singles;
    std::map<Single, bool> m_singleFloat;
    std::map<std::string, std::string> m_texts;
    int16_t m_detail[kRecordValues] = {};
    bool m_bConfig = false;
    bool m_bLocked = false;
    int m_nSpeedCode = 0;
};
