// CDeviceType: the descriptor's keys in a project archive section.
#include "devmodel/devicetype.h"

#include "devmodel/deviceoptions.h"
#include "devmodel/vyarchive.h"

namespace {

// Reads an integer key into the field; a missing key leaves it unchanged.
void ReadInt(const CVyArchive& archive, const char* key, int& field)
{
    long value = 0;
    if (archive.GetLong(key, value))
        field = static_cast<int>(value);
}

char CodeAt(const std::string& code, size_t pos)
{
    return pos < code.size() ? code[pos] : '\0';
}

} // namespace

bool CDeviceType::WriteToArchive(CVyArchive& archive)
{
    if (IsHlmType(m_nType))
        PackHlmNibbles();
    archive.PutString("DeviceCode", m_strHwCode);
    archive.PutLong("DeviceType", m_nType);
    archive.PutLong("DeviceConnector", m_nConnector);
    archive.PutLong("DevicePower", m_nPower);
    archive.PutLong("DeviceBus", m_nBus);
    archive.PutLong("DeviceInput", m_nInput);
    archive.PutLong("DeviceOutput", m_nOutput);
    archive.PutLong("DeviceOption", m_nOption);
    archive.PutLong("DeviceSwOption", m_nSwOption);
    archive.PutLong("DeviceOpVersion", m_nOpVersion);
    return true;
}

bool CDeviceType::ReadFromArchive(CVyArchive& archive)
{
    const int version = archive.m_nFileVersion;
    if (version <= 1) {
        // The oldest files keep the output and option variants as configuration entries;
        // type and order code were set by the caller.
        if (archive.EnterSection(".\\Entries")) {
            ReadInt(archive, "ConF_Tool_Ausgangsvariante", m_nOutput);
            ReadInt(archive, "ConF_Tool_Optionsmodul", m_nOption);
            // Back to the caller's section (only when the subsection was entered, so
            // that the caller keeps its place in a file without one).
            archive.EnterSection("..");
        }
        m_nInput = 0;
        m_nSwOption = 0;
    } else if (version == 2) {
        std::string code;
        if (archive.GetString("DeviceCode", code))
            m_strHwCode = code;
        ReadInt(archive, "DeviceType", m_nType);
        ReadInt(archive, "DeviceInput", m_nInput);
        ReadInt(archive, "DeviceOutput", m_nOutput);
        ReadInt(archive, "DeviceOption", m_nOption);
        ReadInt(archive, "DeviceSwOption", m_nSwOption);
        ReadInt(archive, "DeviceOpVersion", m_nOpVersion);
        // The older packing kept power and bus in the option field.
        m_nConnector = 0;
        m_nPower = m_nOption & 9;
        m_nOutput = m_nOutput & 0xF6;
        m_nBus = m_nOption & 3;
    } else {
        std::string code;
        if (archive.GetString("DeviceCode", code))
            m_strHwCode = code;
        ReadInt(archive, "DeviceType", m_nType);
        ReadInt(archive, "DeviceConnector", m_nConnector);
        ReadInt(archive, "DevicePower", m_nPower);
        ReadInt(archive, "DeviceBus", m_nBus);
        ReadInt(archive, "DeviceInput", m_nInput);
        ReadInt(archive, "DeviceOutput", m_nOutput);
        ReadInt(archive, "DeviceOption", m_nOption);
        ReadInt(archive, "DeviceSwOption", m_nSwOption);
        ReadInt(archive, "DeviceOpVersion", m_nOpVersion);
        if (m_nType == TYPE_QV98) {
            const char c = CodeAt(m_strHwCode, 6);
            m_nHwVersion = (c >= '0' && c <= '9') ? c - '0' : 0;
        }
        if (IsHlmType(m_nType)) {
            UnpackHlmNibbles();
            const char c = CodeAt(m_strHwCode, 4);
            m_nHwOption = c == 'R' ? 2 : c == 'U' ? 1 : 0;
        }
    }
    UpdateFamilyFlags();
    BuildOrderCode(true);
    UpdateTexts(devopt::EditionBrisa());
    UpdateFamilyFlags();
    return true;
}
