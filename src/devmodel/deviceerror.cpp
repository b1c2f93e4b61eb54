// Device-error log lines with the cause of the code.
#include "devmodel/deviceerror.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"

namespace {

// String resource numbers of the cause sentences; only IDS_CAUSE_EXCEPTION is formatted with a
// number of its own.
enum : unsigned {
    IDS_CAUSE_NO_ANSWER = 63382,
    IDS_CAUSE_CONNECTION_LOST = 63383,
    IDS_CAUSE_BAD_ANSWER = 63384,
    IDS_CAUSE_WRITE_REFUSED = 63385,
    IDS_CAUSE_NO_SUCH_BLOCK = 63386,
    IDS_CAUSE_REQUEST_REFUSED = 63387,
    IDS_CAUSE_NO_BLOCK_OR_VALUE = 63388,
    IDS_CAUSE_EXCEPTION = 63389,
};

// The codes both access libraries share and those of each (see comm/tolvane.h and
// comm/ostrel.h, which the drivers test).
constexpr int32_t kNoAnswer = -7;
constexpr int32_t kBadAnswer = -8;
// Equals kModbusExceptionBase + 8, so it lies inside the exception range and has to be tested
// before that range.
constexpr int32_t kModbusConnectionLost = 8200;
constexpr int32_t kModbusExceptionBase = 8192; // + the exception code of the reply
constexpr int32_t kModbusWriteRefused = 8196;
constexpr int32_t kModbusWriteRefusedCard = -203;
constexpr int32_t kModbusNoSuchBlock = kModbusExceptionBase + 19;
constexpr int32_t kModbusNoSuchBlockCard = -105;
// Same number as kModbusNoSuchBlockCard: -105 has two meanings, and only the message number tells
// which library it came from.
constexpr int32_t kIsoRefused = -105;
constexpr int32_t kIsoNoBlock = -108;

} // namespace

// The two shared codes are settled first; after them nMessageId picks the code set, any number but
// kIsoDeviceErrorMessage counting as Modbus.
std::string DeviceErrorCause(unsigned nMessageId, int32_t code)
{
    const bool bIso = nMessageId == kIsoDeviceErrorMessage;
    switch (code) {
    case kNoAnswer:
        return FormatResOrId(IDS_CAUSE_NO_ANSWER);
    case kBadAnswer:
        return FormatResOrId(IDS_CAUSE_BAD_ANSWER);
    default:
        break;
    }
    if (bIso) {
        if (code == kIsoRefused)
            return FormatResOrId(IDS_CAUSE_REQUEST_REFUSED);
        if (code == kIsoNoBlock)
            return FormatResOrId(IDS_CAUSE_NO_BLOCK_OR_VALUE);
        // Leaves here so that an ISO code is not compared with the Modbus values.
        return {};
    }
    if (code == kModbusConnectionLost)
        return FormatResOrId(IDS_CAUSE_CONNECTION_LOST);
    if (code == kModbusWriteRefused || code == kModbusWriteRefusedCard)
        return FormatResOrId(IDS_CAUSE_WRITE_REFUSED);
    if (code == kModbusNoSuchBlock || code == kModbusNoSuchBlockCard)
        return FormatResOrId(IDS_CAUSE_NO_SUCH_BLOCK);
    // Covers 8193 to 8447: code 8194 gives the sentence with exception 2. The named codes in this
    // range were answered above.
    if (code > kModbusExceptionBase && code < kModbusExceptionBase + 256)
        return FormatResOrId(IDS_CAUSE_EXCEPTION, {code - kModbusExceptionBase});
    return {};
}

std::string DeviceErrorText(unsigned nMessageId, int32_t code, const std::string& cause)
{
    std::string text = FormatResOrId(nMessageId, {code}, " " + std::to_string(code));
    // A cause from the caller replaces the looked-up sentence, so the two do not both appear.
    const std::string sentence = cause.empty() ? DeviceErrorCause(nMessageId, code) : cause;
    if (!sentence.empty())
        text += " " + sentence;
    return text;
}
