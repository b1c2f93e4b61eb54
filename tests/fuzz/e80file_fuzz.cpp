// ".e80" files: any bytes read by the importer. A file it accepts holds the whole expected
// list, UTF-8 texts and a Qv800 descriptor, and reads alike a second time; a refused one
// leaves the importer as it was.
#include "fuzz_util.h"

#include "devmodel/devicetypes.h"
#include "platform/codepage.h"
#include "project/e80import.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const size_t nExpected = CE80Import::BuildExpectedList().size();
    CE80Import imp;
    imp.m_device.m_nType = 77;
    if (!imp.ImportBytes(data, size)) {
        FUZZ_CHECK(imp.m_records.empty() && imp.m_device.m_nType == 77, "a refused file changed the importer");
        return 0;
    }
    FUZZ_CHECK(imp.m_records.size() == nExpected, "records missing");
    FUZZ_CHECK(imp.m_device.m_nType == TYPE_QV800 || imp.m_device.m_nType == TYPE_QV816, "not a Qv800");
    for (const std::string& t : imp.m_strHeaderTexts)
        FUZZ_CHECK(platform::IsValidUtf8(t), "header text is not UTF-8");
    for (const CE80ParamRecord& r : imp.m_records)
        FUZZ_CHECK(platform::IsValidUtf8(r.m_strText), "record text is not UTF-8: " + r.m_strName);
    CE80Import again;
    FUZZ_CHECK(again.ImportBytes(data, size) == 1 && again.m_nFileVersion == imp.m_nFileVersion, "read differs");
    return 0;
}
