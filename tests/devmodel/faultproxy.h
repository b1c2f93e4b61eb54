// The fault server's proxy mode, as the tests drive it: the fault server stands in the
// program folder under a device server's file name, starts the real server of that name
// from another folder and passes every call through to it, until a fault it was given
// takes over. Constants only; any thread.
//
//   VASKORA_FAULTSERVER_MODE=proxy
//   VASKORA_FAULTSERVER_SERVER_DIR  the folder of the real servers (the build's program folder)
//   VASKORA_FAULTSERVER_LIST        a fault of the entry lists (EntryList):
//       cut     the answer of the kAt-th list call is -1, and every later one
//       repeat  the kAt-th and every later list call answers the records of the call before
//               again (a thousand times; then 0, the end)
//       noroom  the kAt-th list call answers kEntryListNoRoom: the next record does not fit
//   VASKORA_FAULTSERVER_LIST_BATCH  records in one list answer (the server's answer is given
//                                   out in parts of this size; default: as the server gives it)
//   VASKORA_FAULTSERVER_LIST_AT     kAt, the list call of the fault (default 2)
//
// A call of kArmFunction through the link (it never reaches the real server) arms the
// death: its argument is ArmArgument(function, k): the server ends as by a crash (SIGKILL)
// when the k-th call of that function after the arming comes in, unanswered. Function 0
// counts every call; k 0 only counts. The answer of the arming call is kArmed. A call of
// kCountFunction answers the number of the armed function's calls since the arming.
#pragma once

#include "devmodel/callprotocol.h"

#include <cstdint>

namespace faultproxy {

inline constexpr int32_t kArmFunction = 9001;
inline constexpr int32_t kArmed = 9001;
inline constexpr ECallFn kArmCall = static_cast<ECallFn>(kArmFunction);
inline constexpr int32_t kCountFunction = 9002;
inline constexpr ECallFn kCountCall = static_cast<ECallFn>(kCountFunction);

inline constexpr uint32_t kCountMask = 0xFFFF;

// function ECallFn(0): every call.
inline constexpr int32_t ArmArgument(ECallFn function, int k)
{
    return static_cast<int32_t>((static_cast<uint32_t>(callproto::ToWire(function)) << 16) |
                                (static_cast<uint32_t>(k) & kCountMask));
}
} // namespace faultproxy
