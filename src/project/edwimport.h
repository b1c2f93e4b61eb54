// CEdwImport: reads the engineering file of the older tool for the compact controller of
// type 22 (".edw", one fixed-size record in either of two layouts), sets up the device
// descriptor and maps the record onto a new device's parameter keys.
//
// One global object (g_edwImport) on the GUI thread. The record is kept in the current
// layout; an older file is converted into it when read.
#pragma once

#include "devmodel/devicetype.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CParamSet;

class CEdwImport
{
public:
    static constexpr size_t kRecordSize = 3800;    // current layout
    static constexpr size_t kOldRecordSize = 1632; // older layout, no password
    static constexpr int kMaxLayoutVersion = 2;
    // The sensor type of an input kind or code the importer does not know.
    static constexpr int kUnknownSensor = 30;

    // Field offsets of the current layout.
    enum : size_t {
        kProjectName = 164,      // 9 bytes
        kProjectVersion = 173,   // 51
        kDescription = 228,      // 1001
        kUser = 1229,            // 51
        kLayoutVersion = 1332,
        kInputKind = 1334,
        kInputCode = 1336,
        kUnitCode = 1338,
        kOut3Fail = 1340,
        kOut1Function = 1342,
        kOut3Type = 1344,
        kOut1Action = 1346,
        kMainsFrequency = 1348,
        kLinearisation = 1350,
        kFunctionCode = 1352,
        kOut3Out0 = 1354,
        kOut3Out1 = 1362,
        kInLow = 1370,
        kInHigh = 1378,
        kOutLow = 1386,
        kOutHigh = 1394,
        kLimitLow = 1402,
        kLimitLowOn = 1434,
        kLimitHigh = 1442,
        kLimitHighOn = 1474,
        kHysteresis = 1482,
        kDelay = 1490,
        kFilterTime = 1498,
        kBreakFilter = 1506,
        kCompensation = 1530,
        kDecimalPoint = 1538,
        kPointCount = 1540,
        kLinInputs = 1542,  // 9 doubles
        kLinOutputs = 1614, // 9 doubles
        kPassword = 1734,
        kPasswordSet = 1742,
    };

    // 1 when a record was read and the descriptor set up; 0 when the file cannot be
    // opened, its length is neither record size or it could not be read whole.
    int Import(const std::string& path);
    // The same from a file's bytes (its length decides the layout).
    int ImportBytes(const uint8_t* pData, size_t nSize);
    // Maps the record onto the parameter set (nothing when no record was read or its
    // layout version is outside 0 to 2).
    void TransferTo(CParamSet& set);

    // The record's fields (current layout).
    int16_t GetI16(size_t offset) const;
    double GetDouble(size_t offset) const;
    void PutDouble(size_t offset, double value);
    // A zero-terminated text of a fixed field, never read past the field (code page 1252
    // given as UTF-8).
    std::string GetText(size_t offset, size_t width) const;

    CDeviceType m_device;
    bool m_bCurrentLayout = false;
    bool m_bOlderLayout = false;
    std::array<uint8_t, kRecordSize> m_record{};
};

extern CEdwImport g_edwImport;
