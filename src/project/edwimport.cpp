// CEdwImport: the ".edw" reader, the conversion of the older layout and the key mapping.
#include "project/edwimport.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Turns a fixed-size record into parameter values in two steps. Import checks a file's length and
// passes the bytes to ImportBytes, which brings either layout into m_record, raises one of two
// layout flags and sets up the device descriptor. TransferTo then reads the record through the Get
// methods and writes the values under their parameter keys; with both flags down it does nothing.
// It also writes to the record itself, so it expects one that has just been imported.
CEdwImport g_edwImport;

namespace {

// Where the fields of the older layout lie that moved in the current one: from, to, width.
struct SMove
{
    size_t nFrom;
    size_t nTo;
    size_t nWidth;
};
// The older layout packs these fields without gaps from 1402 to 1627, so each row starts where the
// previous one ends: 1402 + 8 = 1410. The last row ends at 1628, inside the 1632 bytes of an older
// file.
constexpr SMove kOlderMoves[] = {
    {1402, CEdwImport::kLimitLow, 8},     {1410, CEdwImport::kLimitLowOn, 2}, {1412, CEdwImport::kLimitHigh, 8},
    {1420, CEdwImport::kLimitHighOn, 2},  {1422, CEdwImport::kHysteresis, 8}, {1430, CEdwImport::kDelay, 8},
    {1438, CEdwImport::kFilterTime, 8},   {1446, CEdwImport::kBreakFilter, 8}, {1454, 1514, 16},
    {1470, CEdwImport::kCompensation, 8}, {1478, CEdwImport::kDecimalPoint, 2}, {1480, CEdwImport::kPointCount, 2},
    {1482, CEdwImport::kLinInputs, 72},   {1554, CEdwImport::kLinOutputs, 72}, {1626, 1686, 2},
};
// The part of the older layout kept at its place.
constexpr size_t kOlderSameUpTo = 1402;

// Indexed by the input code, so code 2 gives sensor type 47. TransferTo checks the range 0 to 5
// before it indexes.
constexpr int kSensorOfKind5[] = {43, 43, 47, 45, 46, 40};

} // namespace

int CEdwImport::Import(const std::string& path)
{
    // Cleared before the file is touched, so a failed import leaves TransferTo nothing to do, even
    // after an earlier success.
    m_bCurrentLayout = m_bOlderLayout = false;
    platform::CRegularFileStream in(path, kRecordSize > kOldRecordSize ? kRecordSize : kOldRecordSize);
    if (!in)
        return 0;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Only the exact length decides. A failed tellg gives -1, which matches neither size.
    if (size != static_cast<std::streamoff>(kRecordSize) && size != static_cast<std::streamoff>(kOldRecordSize))
        return 0;
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return 0;
    return ImportBytes(bytes.data(), bytes.size());
}

int CEdwImport::ImportBytes(const uint8_t* pData, size_t nSize)
{
    m_bCurrentLayout = m_bOlderLayout = false;
    if (nSize == kRecordSize) {
        std::memcpy(m_record.data(), pData, kRecordSize);
        m_bCurrentLayout = true;
    } else if (nSize == kOldRecordSize) {
        // Fields that the older layout lacks must read as zero. The password flag is one of them,
        // so TransferTo gives such a file no password.
        m_record.fill(0);
        std::memcpy(m_record.data(), pData, kOlderSameUpTo);
        for (const SMove& m : kOlderMoves)
            std::memcpy(m_record.data() + m.nTo, pData + m.nFrom, m.nWidth);
        m_bOlderLayout = true;
    } else {
        return 0;
    }
    m_device.m_nType = TYPE_FY45;
    m_device.BuildOrderCode(true);
    m_device.UpdateFamilyFlags();
    m_device.UpdateTexts(false);
    return 1;
}

int16_t CEdwImport::GetI16(size_t offset) const
{
    // Low byte first; the high byte carries the sign, so FF FF gives -1. The offset must leave two
    // bytes in the record.
    return static_cast<int16_t>(m_record[offset] | (m_record[offset + 1] << 8));
}

double CEdwImport::GetDouble(size_t offset) const
{
    uint64_t bits = 0;
    // Starts at the highest byte and shifts it upwards, so the result does not depend on the byte
    // order of the machine.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | m_record[offset + i];
    return std::bit_cast<double>(bits);
}

void CEdwImport::PutDouble(size_t offset, double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8)
        m_record[offset + i] = static_cast<uint8_t>(bits & 0xFF);
}

std::string CEdwImport::GetText(size_t offset, size_t width) const
{
    const char* p = reinterpret_cast<const char*>(m_record.data() + offset);
    // A field filled to its last byte has no terminating zero; strnlen then stops at the width.
    return platform::Cp1252ToUtf8(std::string_view(p, strnlen(p, width)));
}

void CEdwImport::TransferTo(CParamSet& set)
{
    if (!m_bCurrentLayout && !m_bOlderLayout)
        return;
    const int16_t nLayout = GetI16(kLayoutVersion);
    if (nLayout < 0 || nLayout > kMaxLayoutVersion)
        return;
    auto set16 = [&set](const char* name, int value) { set.SetValue(name, static_cast<float>(value)); };
    // A double that is no number or lies beyond single precision leaves its entry alone.
    auto setDouble = [&set](const std::string& name, double value) {
        // Tested on the double, because converting a value beyond the float range is undefined;
        // 1e39 is dropped here.
        if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
            return;
        set.SetValue(name, static_cast<float>(value));
    };

    set.m_strName = GetText(kProjectName, 9);
    set.m_strVersion = GetText(kProjectVersion, 51);
    set.m_strUser = GetText(kUser, 51);
    set.m_strDescription = GetText(kDescription, 1001);

    const int k = GetI16(kInputKind);
    int c = GetI16(kInputCode);
    switch (k) {
    case 0:
    case 1:
        // Must come before kCompensation is read further down: for kind 0 the entry PArA_InP1_Etc
        // then receives the no-value mark.
        if (k == 0)
            PutDouble(kCompensation, CParamEntry::kNoValue);
        // Codes above 6 move up by one: 7 becomes 8, while 6 stays 6. The new code is stored in
        // the record as well.
        if (c > 6) {
            ++c;
            m_record[kInputCode] = static_cast<uint8_t>(c & 0xFF);
            m_record[kInputCode + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
        }
        set16("ConF_InP1_StYP", c);
        break;
    case 2:
        set16("ConF_InP1_StYP", 21);
        set16("ConF_InP1_4wire", c);
        break;
    case 3:
        // The code holds two settings: its lowest bit chooses type 24 or 25, the rest is the 4wire
        // value. Code 3 gives type 25 and 4wire 1.
        set16("ConF_InP1_StYP", 24 + c % 2);
        set16("ConF_InP1_4wire", c / 2);
        break;
    case 4:
        set16("ConF_InP1_StYP", c + 51);
        break;
    case 5:
        set16("ConF_InP1_StYP", c >= 0 && c <= 5 ? kSensorOfKind5[c] : kUnknownSensor);
        break;
    default:
        set16("ConF_InP1_StYP", kUnknownSensor);
        break;
    }

    set16("ConF_othr_Unit", GetI16(kUnitCode) + 1);
    set16("ConF_Out3_OFail", GetI16(kOut3Fail));
    const int nOut1 = GetI16(kOut1Function);
    // One record value feeds two entries: 0 gives FAi1 = 1 and Fcn1 = 0, 1 gives 0 and 1, 2 gives
    // 1 and 1.
    set16("ConF_Out1_FAi1", 1 - nOut1 % 2);
    set16("ConF_Lim_Fcn1", nOut1 != 0 ? 1 : 0);
    set16("ConF_Out3_OtYP", GetI16(kOut3Type) + 1);
    set16("ConF_Out1_OAct", GetI16(kOut1Action) == 0 ? 1 : 0);
    set16("ConF_othr_FrEq", GetI16(kMainsFrequency));

    const int nLin = GetI16(kLinearisation);
    // Read back from the set, because each input kind above works out the type differently. The
    // switch must therefore run first.
    const double sensor = set.GetValue("ConF_InP1_StYP");
    // nLin holds two settings: 5 gives SLin 2 and Corr 3. Outside sensor types 23 to 49 SLin is 0,
    // but Corr still follows the lowest bit.
    set16("ConF_InP1_SLin", sensor >= 23 && sensor <= 49 ? nLin / 2 : 0);
    set16("ConF_InP1_Corr", 3 * (nLin % 2));

    const int nFunction = GetI16(kFunctionCode);
    // Code 2 gives Fnc2 = 2 and Fnc3 = 0, code 3 gives Fnc2 = 0 and Fnc3 = 2; a code above 3
    // leaves both at 0.
    set16("ConF_Func_Fnc2", nFunction <= 2 ? nFunction : 0);
    set16("ConF_Func_Fnc3", nFunction == 3 ? 2 : 0);

    setDouble("ConF_Out3_Out0", GetDouble(kOut3Out0));
    setDouble("ConF_Out3_Out1", GetDouble(kOut3Out1));
    set16("ConF_othr_dP", GetI16(kDecimalPoint));

    if (GetI16(kPasswordSet) != 0)
        setDouble("ConF_ohnE_Password", GetDouble(kPassword));
    else
        set16("ConF_ohnE_Password", CParamEntry::kNoValue);

    for (int i = 1; i <= 9; ++i)
        setDouble("ConF_ohnE_Lin1_In" + std::to_string(i), GetDouble(kLinInputs + 8 * (i - 1)));
    // The record holds nine points, so the tenth input is marked as having no value.
    set16("ConF_ohnE_Lin1_In10", CParamEntry::kNoValue);
    for (int i = 1; i <= 9; ++i)
        setDouble("ConF_ohnE_Lin1_Ou" + std::to_string(i), GetDouble(kLinOutputs + 8 * (i - 1)));
    // Marks the input after the last used point: a count of 5 clears In6. It has to follow the
    // loop, which would otherwise write the record's value over the mark.
    set16(("ConF_ohnE_Lin1_In" + std::to_string(GetI16(kPointCount) + 1)).c_str(), CParamEntry::kNoValue);

    setDouble("PArA_InP1_Etc", GetDouble(kCompensation));
    setDouble("PArA_InP1_InL", GetDouble(kInLow));
    setDouble("PArA_InP1_InH", GetDouble(kInHigh));
    setDouble("PArA_InP1_OuL", GetDouble(kOutLow));
    setDouble("PArA_InP1_OuH", GetDouble(kOutHigh));
    setDouble("PArA_Lim_L", GetDouble(kLimitLow));
    // The limit is written first and then replaced by the no-value mark when its switch is off, so
    // this order matters.
    if (GetI16(kLimitLowOn) == 0)
        set16("PArA_Lim_L", CParamEntry::kNoValue);
    setDouble("PArA_Lim_H", GetDouble(kLimitHigh));
    if (GetI16(kLimitHighOn) == 0)
        set16("PArA_Lim_H", CParamEntry::kNoValue);
    setDouble("PArA_Lim_HYS", GetDouble(kHysteresis));
    setDouble("PArA_Lim_dEL", GetDouble(kDelay));
    setDouble("PArA_InP1_tF", GetDouble(kFilterTime));
    setDouble("PArA_InP1_bF", GetDouble(kBreakFilter));

    set.StoreValues();
    set.PackValues(false);
}
