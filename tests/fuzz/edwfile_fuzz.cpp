// ".edw" files: any bytes read by the importer, at the two record sizes as well (the
// input is then padded or cut to them). Only the two sizes are accepted; the texts come
// back as UTF-8 within their fields, whatever the record holds.
#include "fuzz_util.h"

#include "platform/codepage.h"
#include "project/edwimport.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CEdwImport imp;
    const bool bAccepted = imp.ImportBytes(data, size) == 1;
    FUZZ_CHECK(bAccepted == (size == CEdwImport::kRecordSize || size == CEdwImport::kOldRecordSize),
               "accepted a record of " + std::to_string(size) + " bytes");
    for (size_t target : {CEdwImport::kRecordSize, CEdwImport::kOldRecordSize}) {
        std::vector<uint8_t> record(data, data + std::min(size, target));
        record.resize(target, 0);
        FUZZ_CHECK(imp.ImportBytes(record.data(), record.size()) == 1, "a whole record was refused");
        FUZZ_CHECK(imp.m_bCurrentLayout == (target == CEdwImport::kRecordSize), "wrong layout flag");
        const std::string name = imp.GetText(CEdwImport::kProjectName, 9);
        const std::string user = imp.GetText(CEdwImport::kUser, 51);
        const std::string description = imp.GetText(CEdwImport::kDescription, 1001);
        FUZZ_CHECK(platform::IsValidUtf8(name) && platform::IsValidUtf8(user) && platform::IsValidUtf8(description),
                   "text is not UTF-8");
        FUZZ_CHECK(name.size() <= 9 * 3 && user.size() <= 51 * 3, "text longer than its field");
        (void)imp.GetDouble(CEdwImport::kLinInputs + 8 * 8);
        (void)imp.GetI16(CEdwImport::kPasswordSet);
    }
    return 0;
}
