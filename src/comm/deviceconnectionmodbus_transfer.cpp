// CDeviceConnectionModbus: the whole-set transfers. Entries are walked in the set's order and
// neighbouring registers travel together in one request, up to the device's request limit.
// A value that fails is logged and counted, and the transfer goes on; only a device that no
// longer answers aborts it. A transfer with failed values ends with their number and -1, so
// that a caller never takes a partial write for the device's state.
#include "comm/deviceconnectionmodbus.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/progresssink.h"
#include "platform/transferstop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Resource ids of the log lines written here. The pairs ending in _1 and _2 belong to the two
// screen lists: _1 is used for m_pSupScreens and _2 for m_pExtScreens.
enum : unsigned {
    IDS_TRANSFER_COMPLETE = 62240,
    IDS_TRANSFER_VALUES_FAILED = 62466,
    IDS_BLOCK_HEADER_WRONG = 62491,
    IDS_FLOAT_WRITE_FAILED = 62493,
    IDS_INT_WRITE_FAILED = 62494,
    IDS_GROUP_READ_FAILED = 62495,
    IDS_SCREENS_WRITE_FAILED_1 = 63048,
    IDS_SCREENS_WRITE_FAILED_2 = 63049,
    IDS_SCREENS_READ_FAILED_1 = 63050,
    IDS_SCREENS_READ_FAILED_2 = 63051,
};

// Device types whose second memory block is checked again after the reset; the register
// read first, to see that the device answers again.
constexpr int kRecheckTypes[] = {TYPE_QV40B, TYPE_QV40WH, TYPE_QV20B};
constexpr uint32_t kRecheckRegister = CDeviceConnectionModbus::kIdentRegister;
constexpr int kDiagChunk = 512;
// What a step gives when the write must stop (its device-library server has gone, or a
// stop was asked for): no library's code.
constexpr int32_t kMustStop = std::numeric_limits<int32_t>::min();

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

void Log(unsigned nId, std::initializer_list<CFormatArg> args)
{
    Sink().AppendLog(FormatResOrId(nId, args) + "\n");
}

std::string NameText(const CParamEntry& e)
{
    return e.m_strDisplayName.empty() ? e.m_strEntryName : e.m_strDisplayName;
}

bool IsText(const CParamEntry& e)
{
    return e.m_bString != 0;
}
// IsText, IsLong and IsWord sort the entries by the way they travel. A long needs two registers
// and goes in a request of its own; a word is whatever is neither float, text nor long, so an
// entry of a new kind would be treated as a 16-bit value until it gets a test here.
bool IsLong(const CParamEntry& e)
{
    return !e.m_bFloat && !e.m_bString && e.GetKind() == CParamEntry::kKindInt32;
}
bool IsWord(const CParamEntry& e)
{
    return !e.m_bFloat && !e.m_bString && !IsLong(e);
}

// A 16-bit value read from the line as the entry keeps it. A no-value marker only marks
// the entry undefined and leaves its value, as a value from the server does.
void StoreWord(CParamEntry& e, int16_t raw)
{
    if (raw == CParamEntry::kNoValue) {
        e.m_bUndefined = 1;
        return;
    }
    // Only a two-byte enum entry is read as unsigned. The raw word 0xFF00 is kept as 65280 there,
    // but as -256 in another 16-bit entry, because the plain assignment extends the sign.
    const bool bUnsigned = (e.m_nTypeWord & CParamEntry::kTypeEnum) && e.m_nSize == 2;
    e.m_nValue = bUnsigned ? static_cast<int32_t>(static_cast<uint16_t>(raw)) : raw;
    e.m_bUndefined = 0;
}

// The marker is compared as a bit pattern and not as a float, because a float comparison is false
// for a NaN and cannot tell 0 from -0. As with words, the marker leaves m_fValue as it was.
void StoreFloat(CParamEntry& e, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    if (bits == CParamEntry::kNoValueBits) {
        e.m_bUndefined = 1;
        return;
    }
    e.m_fValue = value;
    e.m_bUndefined = 0;
}

void StoreLong(CParamEntry& e, uint16_t high, uint16_t low)
{
    // The high word is widened to 32 bits before the shift, and the result becomes signed only at
    // the end. The words 0x0001 and 0x86A0 give 0x000186A0, which is 100000.
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | low);
    if (value == CParamEntry::kNoValue) {
        e.m_bUndefined = 1;
        return;
    }
    e.m_nValue = value;
    e.m_bUndefined = 0;
}

// The inverse of StoreWord: an undefined entry goes out as the marker, so that it comes back
// undefined. The narrowing cast keeps the low 16 bits, so a value kept as 65280 goes to the line
// as 0xFF00 again.
int16_t WordOf(const CParamEntry& e)
{
    return e.m_bUndefined ? static_cast<int16_t>(CParamEntry::kNoValue) : static_cast<int16_t>(e.m_nValue);
}

float FloatOf(const CParamEntry& e)
{
    return e.m_bUndefined ? CParamEntry::kNoValueF : e.m_fValue;
}

// The counterpart of an entry in a reference set of the same structure.
const CParamEntry* Counterpart(const CParamSet& ref, const CParamSet& set, size_t index)
{
    // Two sets of equal size are matched by position alone, without a look at the names, which is
    // why the reference must have the same structure. Otherwise the name decides, and the result
    // may be null; the callers then treat the entry as changed and write it.
    if (ref.m_Entries.size() == set.m_Entries.size())
        return ref.m_Entries[index].get();
    return ref.FindEntry(set.m_Entries[index]->m_strEntryName);
}

// Text bytes of an entry as the device keeps them: code page 1252, zero-padded to its size.
std::vector<uint8_t> TextBytes(const CParamEntry& e)
{
    // A negative size counts as 0. A text longer than the field is cut, and one that fills it has
    // no terminating zero: with size 8, "PUMP" becomes four characters and four zeros, while a
    // text of eight characters leaves no zero at all. The readers therefore use strnlen.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(e.m_nSize, 0)), 0);
    const std::string text = platform::Utf8ToCp1252(e.m_strValue);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
    return bytes;
}

uint16_t BigWord(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
void PutBigWord(uint8_t* p, uint16_t w)
{
    p[0] = static_cast<uint8_t>(w >> 8);
    p[1] = static_cast<uint8_t>(w);
}
// The 32-bit value goes high word first, matching StoreLong and the float lists: 0x00012345
// becomes the bytes 00 01 23 45.
void PutBigLong(uint8_t* p, uint32_t v)
{
    PutBigWord(p, static_cast<uint16_t>(v >> 16));
    PutBigWord(p + 2, static_cast<uint16_t>(v));
}

// Fills the ten bytes of the request record: function in bytes 0 and 1, base in 2 to 5, first item
// in 6 and 7, count in 8 and 9. The buffer must hold kListRecordBytes, and the values of a write
// follow directly behind.
void PutRequest(uint8_t* p, const CListRequest& r)
{
    PutBigWord(p, static_cast<uint16_t>(r.nFunction));
    PutBigLong(p + 2, static_cast<uint32_t>(r.nBase));
    PutBigWord(p + 6, static_cast<uint16_t>(r.nFirst));
    PutBigWord(p + 8, static_cast<uint16_t>(r.nCount));
}

} // namespace

// ---- grouping -------------------------------------------------------------------------------

int CDeviceConnectionModbus::GroupLength(const CParamSet& set, size_t first, bool bDownload) const
{
    // Walks on from `first` as long as the next entry can share the request and returns the number
    // of entries, at least 1. The head itself is not tested: the caller has already found it
    // transferable and has dealt with texts and 32-bit values. With m_bNoGrouping set the loop
    // does not run, and every value travels alone.
    const auto& entries = set.m_Entries;
    const CParamEntry& head = *entries[first];
    const bool bFloat = head.m_bFloat != 0;
    // The request limit is in bytes, a float taking 4 and a word 2. The default of 48 gives 12
    // floats or 24 words per request; the lower bound of 1 lets a single value through even with a
    // tiny limit.
    const int limit = std::max(1, bFloat ? m_nRequestLimit / 4 : m_nRequestLimit / 2);
    // Except on an Orsolan modular device, several entries may lie on one register and then share
    // its place in the request.
    const bool bSameRegister = !set.m_Device.m_bIsOrsolanModular;
    int length = 1;
    int registers = 1;
    uint16_t last = head.m_wRegister;
    for (size_t i = first + 1; i < entries.size() && !m_bNoGrouping; ++i) {
        const CParamEntry& e = *entries[i];
        if (!const_cast<CDeviceConnectionModbus*>(this)->CanTransfer(&e, bDownload))
            break;
        if (bFloat ? !e.m_bFloat : !IsWord(e))
            break;
        if (e.m_wBlock != head.m_wBlock)
            break;
        // A group has no gaps, because the request covers a run of consecutive registers.
        // Registers 10, 11, 11, 12 form one group of four entries and three registers; 10, 12
        // would end after the first entry.
        const bool bNext = e.m_wRegister == static_cast<uint16_t>(last + 1);
        const bool bSame = bSameRegister && e.m_wRegister == last;
        if (!bNext && !bSame)
            break;
        // The limit counts registers and not entries, so an entry on the same register as the one
        // before still joins a group that is already full.
        if (bNext && registers >= limit)
            break;
        if (bNext)
            ++registers;
        last = e.m_wRegister;
        ++length;
    }
    return length;
}

// ---- upload ---------------------------------------------------------------------------------

int32_t CDeviceConnectionModbus::ReadEepromBlocks(CParamSet* pSet)
{
    // Takes each memory block from the device and hands it to the server, which unpacks it into
    // its own values; the set sees them only after the RefreshFromServer in ReadAll. The first
    // block that cannot be read ends the step with that error code, and the line is left open for
    // the caller to close.
    for (const CTransferBlock& block : pSet->m_TransferBlocks) {
        if (block.nLength <= 0)
            continue;
        std::vector<uint8_t> data(static_cast<size_t>(block.nLength));
        const int32_t result = ReadEeprom(block.nAddress, data.data(), block.nLength);
        if (result != 0)
            return result;
        // Putting the bytes and unpacking them belong to one exchange, since the call works on
        // what lies in the server's data area at that moment. If the server is not connected or
        // the block does not fit, the block is passed over without an error.
        auto ex = pSet->m_Server.Lock();
        if (ex.IsConnected() && CServerLink::CExchange::Fits(0, data.size())) {
            ex.PutBytes(0, data.data(), data.size());
            ex.Call(ECallFn::UnpackBlock, block.nBlock);
        }
    }
    return kConnOk;
}

// The order matters: the memory blocks go through the server first and the set is refreshed from
// it, and only then are the registers read, so that the refresh cannot overwrite values just read
// from the device. pSet may be null and gives kConnFailed before anything is opened.
int32_t CDeviceConnectionModbus::ReadAll(CParamSet* pSet)
{
    if (!pSet)
        return kConnFailed;
    const platform::CTransferRun run;
    m_tally = STransferTally();
    SetParamSet(pSet);
    m_nFailedValues = 0;
    if (Open() != 0) {
        ReportOpenFailure();
        return kConnFailed;
    }
    pSet->BuildTransferList(false);
    if (!pSet->m_Device.m_bIsNpx) {
        const int32_t result = ReadEepromBlocks(pSet);
        if (result != 0) {
            Close();
            return result;
        }
    }
    // The device's blocks went into the server: without it there is nothing to read.
    if (pSet->RefreshFromServer(false) < 0) {
        Close();
        return kConnFailed;
    }
    int count = 0;
    for (const auto& e : pSet->m_Entries)
        if (CanTransfer(e.get(), false))
            ++count;
    const bool bBlocks = pSet->m_Device.m_bIsQv108 != 0;
    m_tally.nValues = count;
    // The function-block path goes over the entries twice, first to check the block headers and
    // then to transfer the values, so its range is twice the entry count: 300 entries give 0 to
    // 600. The grouped path counts transferable values instead.
    Sink().SetRange(0, bBlocks ? 2 * static_cast<int>(pSet->m_Entries.size()) : count, 1);
    Sink().SetPos(0);
    const int32_t result = bBlocks ? ReadFunctionBlocks(pSet) : ReadGrouped(pSet);
    if (result != 0)
        return kConnFailed; // the step has closed the line
    return FinishTransfer();
}

int32_t CDeviceConnectionModbus::ReadGrouped(CParamSet* pSet)
{
    auto& entries = pSet->m_Entries;
    m_nPage = 0;
    int progress = 0;
    // Tells a device that is gone from a value that was merely refused. When it returns true, the
    // error has been reported and the line is already closed, so the caller has only to return; on
    // false the loop goes on with the next value.
    auto noAnswer = [&](int32_t code) {
        if (!tolvane::IsNoAnswer(code))
            return false;
        ReportConnMessage(IDS_CONN_DEVICE_ERROR, code);
        Close();
        return true;
    };
    for (size_t i = 0; i < entries.size();) {
        CParamEntry& e = *entries[i];
        if (!CanTransfer(&e, false)) {
            ++i;
            continue;
        }
        // Set before the stop test, so that the tally holds the number of values handled before
        // this entry if the transfer ends here.
        m_tally.nValuesDone = progress;
        if (MustStop(pSet)) {
            Close();
            ReportStopped(false);
            return kConnFailed;
        }
        if (IsText(e)) {
            uint8_t bytes[kMaxBytes] = {};
            // The length is limited to the local buffer, so at most kMaxBytes, that is 256 bytes,
            // of a longer text are read.
            const int length = std::clamp(e.m_nSize, 0, kMaxBytes);
            const int32_t result = ReadBytes(static_cast<uint32_t>(e.m_nId), bytes, length);
            Sink().SetPos(++progress);
            if (noAnswer(result))
                return kConnFailed;
            if (result == 0) {
                const size_t n = strnlen(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
                e.m_strValue = platform::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(bytes), n));
            } else {
                ++m_nFailedValues;
            }
            ++i;
            continue;
        }
        // Tested before the grouping, because GroupLength recognises only floats and words and
        // would treat a 32-bit head as a word.
        if (IsLong(e)) {
            // A 32-bit value: two registers, most significant word first, on their own.
            int16_t words[2] = {};
            const int32_t result = ReadInts(static_cast<uint32_t>(e.m_nId), words, 2);
            Sink().SetPos(++progress);
            if (noAnswer(result))
                return kConnFailed;
            if (result == 0) {
                StoreLong(e, static_cast<uint16_t>(words[0]), static_cast<uint16_t>(words[1]));
            } else {
                Log(IDS_GROUP_READ_FAILED, {e.m_wRegister, result});
                ++m_nFailedValues;
            }
            ++i;
            continue;
        }
        const int length = GroupLength(*pSet, i, false);
        // The number of registers the group covers, which may be smaller than its number of
        // entries. For registers 10, 11, 11, 12 the length is 4, but the span is 12 - 10 + 1 = 3,
        // and three values are requested.
        const int span = entries[i + length - 1]->m_wRegister - e.m_wRegister + 1;
        int32_t result = 0;
        // One request reads the whole span, and each entry then picks its value by its distance
        // from the first register. Entries on the same register thus get the same value. On an
        // error no entry of the group is touched.
        if (e.m_bFloat) {
            float values[kMaxReadFloats] = {};
            result = ReadFloats(static_cast<uint32_t>(e.m_nId), values, std::min(span, kMaxReadFloats));
            if (result == 0)
                for (int k = 0; k < length; ++k) {
                    CParamEntry& t = *entries[i + k];
                    StoreFloat(t, values[t.m_wRegister - e.m_wRegister]);
                }
        } else {
            int16_t values[kMaxWords] = {};
            result = ReadInts(static_cast<uint32_t>(e.m_nId), values, std::min(span, kMaxWords));
            if (result == 0)
                for (int k = 0; k < length; ++k) {
                    CParamEntry& t = *entries[i + k];
                    StoreWord(t, values[t.m_wRegister - e.m_wRegister]);
                }
        }
        progress += length;
        Sink().SetPos(progress);
        if (noAnswer(result))
            return kConnFailed;
        if (result != 0) {
            Log(IDS_GROUP_READ_FAILED, {e.m_wRegister, result});
            // The request fails as a whole, so every entry of the group counts as failed, although
            // the log names only its first register.
            m_nFailedValues += length;
        }
        i += static_cast<size_t>(length);
    }
    m_tally.nValuesDone = m_tally.nValues;

    // The two extras differ in weight. ReadScreenLists fails only when the device is gone, with
    // the line already closed, and that ends the upload. A diagnosis memory that cannot be read
    // only clears m_bHasDiag, and the values read so far remain a good result.
    if (pSet->m_Device.m_bIsHlm && ReadScreenLists(pSet) != 0)
        return kConnFailed;
    if (pSet->m_bHasDiag && !pSet->m_pDiagBlock.empty() && ReadDiagnosisMemory(pSet) != 0)
        pSet->m_bHasDiag = 0;
    return kConnOk;
}

int32_t CDeviceConnectionModbus::ReadScreenLists(CParamSet* pSet)
{
    // Both lists have the same number of places, limited to the size of the local buffer. Each
    // list lies in the device memory at an address that the server gives for its number, 1 or 2.
    const int n = std::clamp(pSet->m_nScreenCount, 0, kMaxDataBlockWords);
    for (int k = 1; k <= 2; ++k) {
        std::vector<int>& list = k == 1 ? pSet->m_pSupScreens : pSet->m_pExtScreens;
        int32_t address = 0;
        {
            auto ex = pSet->m_Server.Lock();
            address = ex.Call(ECallFn::BlockAddress, k);
        }
        uint16_t words[kMaxDataBlockWords] = {};
        const int32_t result = ReadDataBlock(kBlockIdReadMemory, static_cast<uint32_t>(address), words, n);
        if (tolvane::IsNoAnswer(result)) {
            ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
            Close();
            return kConnFailed;
        }
        if (result != 0) {
            // What the buffer holds after a refused read is no list: the set keeps the one it has.
            Log(k == 1 ? IDS_SCREENS_READ_FAILED_1 : IDS_SCREENS_READ_FAILED_2, {result});
            continue;
        }
        list.assign(static_cast<size_t>(n), 0);
        for (int s = 0; s < n; ++s) {
            // ReadDataBlock delivers the bytes in line order, so the uint16_t buffer may not be
            // read as numbers directly; BigWord puts each pair together independently of the
            // host's byte order.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(words) + 2 * s;
            const int16_t stored = static_cast<int16_t>(BigWord(p));
            // Only a positive stored number is translated by the server. An empty place holds
            // 0xFFFF, which is -1 as a signed word, and stays 0 in the list; WriteScreenLists does
            // the reverse.
            if (stored > 0) {
                auto ex = pSet->m_Server.Lock();
                list[static_cast<size_t>(s)] = static_cast<int16_t>(ex.Call(ECallFn::ScreenFromStored, stored));
            }
        }
    }
    return kConnOk;
}

int32_t CDeviceConnectionModbus::ReadDiagnosisMemory(CParamSet* pSet)
{
    // The memory is read straight into the set's block, in steps of kDiagChunk: 2048 bytes give
    // four reads at 0, 512, 1024 and 1536. The first failure ends the loop, with the earlier
    // pieces already stored, so the block is valid only when the result is 0.
    const int n = static_cast<int>(pSet->m_pDiagBlock.size()) / kDiagChunk;
    Sink().SetRange(0, n, 1);
    for (int k = 0; k < n; ++k) {
        Sink().SetPos(k + 1);
        const int32_t result = ReadEeprom(kDiagChunk * k, pSet->m_pDiagBlock.data() + kDiagChunk * k, kDiagChunk);
        if (result != 0)
            return result;
    }
    return kConnOk;
}

// ---- download -------------------------------------------------------------------------------

int32_t CDeviceConnectionModbus::WriteAll(CParamSet* pSet, CParamSet* pReference)
{
    // Writes the set, or with pReference only what differs from it. Unlike in ReadAll, the
    // transfer list is built before the line is opened. When the step returns an error, that step
    // has already ended the connection and written its messages, so nothing is added here.
    if (!pSet)
        return kConnFailed;
    const platform::CTransferRun run;
    m_tally = STransferTally();
    SetParamSet(pSet);
    m_nFailedValues = 0;
    pSet->BuildTransferList(true);
    if (Open() != 0) {
        ReportOpenFailure();
        return kConnFailed;
    }
    int count = 0;
    for (const auto& e : pSet->m_Entries)
        if (CanTransfer(e.get(), true))
            ++count;
    const bool bBlocks = pSet->m_Device.m_bIsQv108 != 0;
    m_tally.nValues = count;
    Sink().SetRange(0, bBlocks ? 2 * static_cast<int>(pSet->m_Entries.size()) : count, 1);
    Sink().SetPos(0);
    const int32_t result = bBlocks ? WriteFunctionBlocks(pSet, pReference) : WriteGrouped(pSet, pReference);
    if (result != 0)
        return kConnFailed;
    return FinishTransfer();
}

// Both directions end here after a step that returned 0, with the line still open. A lost server
// is tested first, so that the log does not call such a transfer complete.
int32_t CDeviceConnectionModbus::FinishTransfer()
{
    Sink().SetPos(0);
    // A server that ended after the last request leaves the transfer failed: the project
    // says what the device holds, in the one final line.
    if (m_pParamSet && m_pParamSet->IsServerLost()) {
        Close();
        return kConnFailed;
    }
    const int failed = m_nFailedValues;
    if (failed > 0)
        Log(IDS_TRANSFER_VALUES_FAILED, {failed});
    else
        Log(IDS_TRANSFER_COMPLETE, {});
    Close();
    return failed > 0 ? kConnFailed : kConnOk;
}

// Runs in a fixed order: enter the configuration mode, send the values, send the screen lists or
// memory blocks, then end the mode by a reset or without one. Once the mode is entered, an early
// end must go through StopWriting or EndConfigMode and not through a bare Close, since the device
// would otherwise be left in the mode without an attempt to leave it or a message.
int32_t CDeviceConnectionModbus::WriteGrouped(CParamSet* pSet, CParamSet* pReference)
{
    auto& entries = pSet->m_Entries;
    bool bNeedReset = false;
    int progress = 0;
    // A device that no longer answers, or a connection that went away, ends the write
    // (StopWriting: the mode is left where the device can still be reached).
    auto noAnswer = [&](int32_t code) {
        if (!tolvane::IsNoAnswer(code))
            return false;
        ReportConnMessage(IDS_CONN_DEVICE_ERROR, code);
        return true;
    };
    // Logs one refused value and adds one to the count, so a caller must not count that value
    // again.
    auto logFailed = [&](const CParamEntry& t) {
        if (t.m_bFloat)
            Log(IDS_FLOAT_WRITE_FAILED, {t.m_wRegister, NameText(t), platform::FormatFixed(FloatOf(t), 3)});
        else
            Log(IDS_INT_WRITE_FAILED, {t.m_wRegister, NameText(t), IsLong(t) ? t.m_nValue : WordOf(t)});
        ++m_nFailedValues;
    };

    // A device that does not take the configuration mode gets no value.
    if (const int32_t entered = EnterConfigMode(); entered != 0) {
        ReportConnMessage(IDS_CONN_DEVICE_ERROR, entered);
        Close();
        if (!tolvane::IsNoAnswer(entered))
            ReportConnMessage(IDS_CONN_CONFIG_MODE_REFUSED);
        return kConnFailed;
    }
    for (size_t i = 0; i < entries.size();) {
        CParamEntry& e = *entries[i];
        if (!CanTransfer(&e, true)) {
            ++i;
            continue;
        }
        if (pReference) {
            // An entry without a counterpart in the reference is sent, just like one that differs.
            const CParamEntry* other = Counterpart(*pReference, *pSet, i);
            if (other && !e.Differs(*other)) {
                ++i;
                continue;
            }
        }
        // Between two requests: a stop asked for, or a server gone, ends the write here.
        m_tally.nValuesDone = progress;
        if (MustStop(pSet))
            return StopWriting(0);
        // Placed after the comparison with the reference, so that an unchanged configuration value
        // does not ask for a reset.
        if (e.m_bConfig)
            bNeedReset = true;
        if (IsText(e)) {
            const std::vector<uint8_t> bytes = TextBytes(e);
            const int32_t result =
                WriteBytes(static_cast<uint32_t>(e.m_nId), bytes.data(), static_cast<int>(bytes.size()));
            Sink().SetPos(++progress);
            if (noAnswer(result))
                return StopWriting(result);
            if (result != 0)
                ++m_nFailedValues;
            ++i;
            continue;
        }
        if (IsLong(e)) {
            const uint32_t v =
                e.m_bUndefined ? static_cast<uint32_t>(CParamEntry::kNoValue) : static_cast<uint32_t>(e.m_nValue);
            // High word first, as ReadGrouped expects it: 100000 goes out as the words 1 and
            // 0x86A0. Splitting an unsigned copy keeps the shift well defined for negative values
            // too.
            const int16_t words[2] = {static_cast<int16_t>(v >> 16), static_cast<int16_t>(v)};
            const int32_t result = WriteInts(static_cast<uint32_t>(e.m_nId), words, 2);
            Sink().SetPos(++progress);
            if (noAnswer(result))
                return StopWriting(result);
            if (result != 0)
                logFailed(e);
            ++i;
            continue;
        }

        // `first` may end up before i when a reference is given, because entries on the same
        // register are looked for in both directions; without one the group starts at i.
        size_t first = i;
        int length = 1;
        if (!pReference) {
            length = GroupLength(*pSet, i, true);
        } else {
            // With a reference only the changed value travels, together with the entries
            // that share its register.
            while (first > 0 && entries[first - 1]->m_wRegister == e.m_wRegister &&
                   entries[first - 1]->m_wBlock == e.m_wBlock && entries[first - 1]->m_bFloat == e.m_bFloat)
                --first;
            size_t last = i;
            while (last + 1 < entries.size() && entries[last + 1]->m_wRegister == e.m_wRegister &&
                   entries[last + 1]->m_wBlock == e.m_wBlock && entries[last + 1]->m_bFloat == e.m_bFloat)
                ++last;
            length = static_cast<int>(last - first + 1);
        }
        const CParamEntry& head = *entries[first];
        // Registers from the first to the last entry of the group: three entries that share one
        // register give a length of 3 and a span of 1, so a single value is sent.
        const int span = entries[first + static_cast<size_t>(length) - 1]->m_wRegister - head.m_wRegister + 1;
        // Sends n entries starting at `from` as one request of `registers` values. It serves both
        // the whole group and the repetition value by value, where both numbers are 1. Each value
        // is placed by its distance from the first register, and undefined entries carry the
        // marker.
        auto sendGroup = [&](size_t from, int n, int registers) -> int32_t {
            const CParamEntry& h = *entries[from];
            if (h.m_bFloat) {
                float values[kMaxWriteFloats] = {};
                for (int k = 0; k < n; ++k) {
                    const CParamEntry& t = *entries[from + static_cast<size_t>(k)];
                    values[std::min(t.m_wRegister - h.m_wRegister, kMaxWriteFloats - 1)] = FloatOf(t);
                }
                return WriteFloats(static_cast<uint32_t>(h.m_nId), values, std::min(registers, kMaxWriteFloats));
            }
            int16_t values[kMaxWords] = {};
            for (int k = 0; k < n; ++k) {
                const CParamEntry& t = *entries[from + static_cast<size_t>(k)];
                values[std::min(t.m_wRegister - h.m_wRegister, kMaxWords - 1)] = WordOf(t);
            }
            return WriteInts(static_cast<uint32_t>(h.m_nId), values, std::min(registers, kMaxWords));
        };
        int32_t result = sendGroup(first, length, span);
        // Only these two codes lead to the repetition with single values; another error is taken
        // as final for the group. Within the loop a device that falls silent still ends the write
        // at once, so the remaining values are not tried against a dead line.
        if (result == tolvane::kWriteRefused || result == tolvane::kWriteRefusedAlt) {
            // The device takes no multi-register write here: every value alone, last first.
            for (int k = length - 1; k >= 0; --k) {
                const size_t at = first + static_cast<size_t>(k);
                result = sendGroup(at, 1, 1);
                if (noAnswer(result))
                    return StopWriting(result);
                if (result != 0)
                    logFailed(*entries[at]);
            }
        } else if (result != 0 && !tolvane::IsNoAnswer(result)) {
            // logFailed has counted the first entry, so only the others are added here: a group of
            // four gives 1 + 3.
            logFailed(head);
            m_nFailedValues += length - 1;
        }
        if (noAnswer(result))
            return StopWriting(result);
        progress += length;
        Sink().SetPos(progress);
        // Continues behind the group, and at least one entry further. If entries 5, 6 and 7 share
        // a register and only 6 differed first, the group runs from 5 to 7 and the loop goes on at
        // 8, so that 7 is not sent a second time.
        i = std::max(i + 1, first + static_cast<size_t>(length));
    }
    m_tally.nValuesDone = m_tally.nValues;

    const CDeviceType& d = pSet->m_Device;
    // An Npx device gets neither screen lists nor memory blocks. It is reset only if a
    // configuration value was sent, and otherwise just leaves the mode.
    if (d.m_bIsNpx)
        return EndConfigMode(bNeedReset ? SendResetCommand() : LeaveConfigModeNoReset());
    if (d.m_bIsHlm) {
        if (WriteScreenLists(pSet) != 0)
            return kConnFailed;
    } else {
        // The memory blocks are left out only if the reference holds a value block of the same
        // positive length with identical bytes. The size tests come before memcmp, which would
        // otherwise read past the end of a vector shorter than the stated length.
        const bool bSameBlock = pReference && pReference->m_nValueBlockLen == pSet->m_nValueBlockLen &&
                                pSet->m_nValueBlockLen > 0 &&
                                pReference->m_pValueBlock.size() >= static_cast<size_t>(pSet->m_nValueBlockLen) &&
                                pSet->m_pValueBlock.size() >= static_cast<size_t>(pSet->m_nValueBlockLen) &&
                                std::memcmp(pReference->m_pValueBlock.data(), pSet->m_pValueBlock.data(),
                                            static_cast<size_t>(pSet->m_nValueBlockLen)) == 0;
        // Three outcomes: a negative number is kMustStop and ends the write, 0 means that the
        // device memory was not touched, and a positive number makes the reset necessary.
        const int32_t blocks = bSameBlock ? 0 : WriteEepromBlocks(pSet);
        if (blocks < 0)
            return StopWriting(0);
        if (blocks > 0)
            bNeedReset = true;
    }
    // Without a reference the download ends with a reset in every case; with one, only if a
    // configuration value or a memory block made it necessary.
    if (pReference && !bNeedReset)
        return EndConfigMode(LeaveConfigModeNoReset());
    SleepMs(kResetDelayMs);
    if (const int32_t reset = SendResetCommand(); reset != 0)
        return EndConfigMode(reset);
    // The values are in the device and the reset has been accepted, so only a lost server makes
    // this step fail the download. Another result of the check is ignored, and the line stays open
    // for FinishTransfer.
    if (RecheckEepromArea(pSet) == kMustStop) {
        Close();
        return kConnFailed;
    }
    return kConnOk;
}

int32_t CDeviceConnectionModbus::StopWriting(int32_t code)
{
    ReportFailedValues();
    // A device that did not answer in time is not asked again; a connection that went
    // away is made anew once, to leave the configuration mode.
    return EndWriteEarly(true, code == tolvane::kNoAnswer);
}

void CDeviceConnectionModbus::ReportFailedValues() const
{
    // The values the device refused on the way, before the final line.
    if (m_nFailedValues > 0)
        Log(IDS_TRANSFER_VALUES_FAILED, {m_nFailedValues});
}

// Takes the result of a request that has already been sent, so it sends none itself except by way
// of StopWriting. On success the line stays open for FinishTransfer; on failure it has been dealt
// with here and the caller just returns.
int32_t CDeviceConnectionModbus::EndConfigMode(int32_t result)
{
    if (result == 0)
        return kConnOk;
    ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
    // The request that ends the mode went with the connection: once more on a new one,
    // without a reset.
    if (result == tolvane::kConnectionLost)
        return StopWriting(result);
    // Refused, or no answer: the device took the project but may still be in the mode.
    Close();
    ReportFailedValues();
    ReportModeNotLeft();
    return kConnFailed;
}

// Returns the number of blocks written to the device memory, or kMustStop (before a block,
// a stop was asked for or the server has gone). The blocks are packed from the server's
// values; values that are not downloaded (read-only ones, and those the transfer options
// leave out, such as the communication parameters) are first taken from the device into the
// server, so that the block carries the device's own, and given back to the server
// afterwards. A block goes to the device only as the server packed
// it: a server that has gone leaves in the data area what an earlier call left there
// (zeros, say), and the write stops before that block.
int32_t CDeviceConnectionModbus::WriteEepromBlocks(CParamSet* pSet)
{
    // The project's value of an entry whose place is taken for a while by the device's own. pEntry
    // points into the set, so the set's entries must not be removed or replaced while the list is
    // in use.
    struct CKept
    {
        CParamEntry* pEntry;
        int32_t nValue;
        float fValue;
        int16_t bUndefined;
    };
    std::vector<CKept> kept;
    // Without a block of positive length nothing will be packed, and the reads from the device
    // below are then unnecessary.
    bool bAny = false;
    for (const CTransferBlock& block : pSet->m_TransferBlocks)
        bAny = bAny || block.nLength > 0;
    for (const auto& p : pSet->m_Entries) {
        CParamEntry& e = *p;
        // Picks the numeric entries that have a value and take part in the transfer but may not be
        // downloaded. Those that CanTransfer accepts have already been written by WriteGrouped, so
        // the server's values for them are the right ones.
        if (!bAny || e.m_bString || e.m_bTreeNode || !e.m_bHasValue || !e.m_bTransfer || CanTransfer(&e, true))
            continue;
        const CKept before{&e, e.m_nValue, e.m_fValue, e.m_bUndefined};
        int32_t result = 0;
        if (e.m_bFloat) {
            float value = 0;
            result = ReadFloats(static_cast<uint32_t>(e.m_nId), &value, 1);
            if (result == 0)
                StoreFloat(e, value);
        } else if (IsLong(e)) {
            int16_t words[2] = {};
            result = ReadInts(static_cast<uint32_t>(e.m_nId), words, 2);
            if (result == 0)
                StoreLong(e, static_cast<uint16_t>(words[0]), static_cast<uint16_t>(words[1]));
        } else {
            int16_t word = 0;
            result = ReadInts(static_cast<uint32_t>(e.m_nId), &word, 1);
            if (result == 0)
                StoreWord(e, word);
        }
        if (result != 0) {
            Log(IDS_GROUP_READ_FAILED, {e.m_wRegister, result});
            ++m_nFailedValues;
            continue;
        }
        // The device's value must reach the server before PackBlock is called, because the block
        // is packed from the server's values and not from the set. The former value is remembered
        // for the end of the method.
        e.Write();
        kept.push_back(before);
    }
    int written = 0;
    // Two separate reasons: bStop ends the loop and decides the result, while bLost says that the
    // server is gone, so that the restoring loop no longer writes to it. A stop asked for by the
    // user sets only bStop, and the server then gets its values back.
    bool bLost = pSet->m_Server.IsBroken();
    bool bStop = bLost;
    for (const CTransferBlock& block : pSet->m_TransferBlocks)
        m_tally.nBlocks += block.nLength > 0 ? 1 : 0;
    for (const CTransferBlock& block : pSet->m_TransferBlocks) {
        if (bStop)
            break;
        if (block.nLength <= 0)
            continue;
        if (MustStop(pSet)) {
            bStop = true;
            bLost = pSet->m_Server.IsBroken();
            break;
        }
        std::vector<uint8_t> data(static_cast<size_t>(block.nLength));
        int32_t packed = 0;
        {
            // Packing and fetching stay in one exchange, because the packed bytes lie in the data
            // area that other calls use as well. Whether the server survived the call can be told
            // only afterwards, hence the IsBroken test before the data is used.
            auto ex = pSet->m_Server.Lock();
            if (!ex.IsConnected())
                continue;
            packed = ex.Call(ECallFn::PackBlock, block.nBlock);
            ex.GetBytes(0, data.data(), data.size());
        }
        if (pSet->m_Server.IsBroken()) {
            bLost = bStop = true;
            break;
        }
        if (packed < 0) {
            // The server packs no such block: nothing goes in its place.
            ++m_nFailedValues;
            continue;
        }
        if (WriteEeprom(block.nAddress, data.data(), block.nLength) != 0)
            ++m_nFailedValues;
        ++written;
        m_tally.nBlocksDone = written;
    }
    // The set keeps the project's values, whatever became of the server.
    for (const CKept& k : kept) {
        // Reached on every way out of the loop above, including a stop, so that the device's
        // values do not stay in the project.
        k.pEntry->m_nValue = k.nValue;
        k.pEntry->m_fValue = k.fValue;
        k.pEntry->m_bUndefined = k.bUndefined;
        if (!bLost)
            k.pEntry->Write();
    }
    return bStop ? kMustStop : written;
}

int32_t CDeviceConnectionModbus::WriteScreenLists(CParamSet* pSet)
{
    const int n = std::clamp(pSet->m_nScreenCount, 0, kMaxDataBlockWords);
    for (int k = 1; k <= 2; ++k) {
        const std::vector<int>& list = k == 1 ? pSet->m_pSupScreens : pSet->m_pExtScreens;
        uint8_t words[2 * kMaxDataBlockWords] = {};
        int32_t address = 0;
        {
            auto ex = pSet->m_Server.Lock();
            for (int s = 0; s < n; ++s) {
                // A list shorter than the screen count is filled up with 0, and each place without
                // a screen goes out as 0xFFFF. For n = 4 and the list {7, 3} the device gets the
                // stored numbers of 7 and 3, then 0xFFFF twice.
                const int id = static_cast<size_t>(s) < list.size() ? list[static_cast<size_t>(s)] : 0;
                const uint16_t stored = id > 0 ? static_cast<uint16_t>(ex.Call(ECallFn::ScreenToStored, id)) : 0xFFFF;
                PutBigWord(words + 2 * s, stored);
            }
            address = ex.Call(ECallFn::BlockAddress, k);
        }
        // The stored numbers and the address are the server's answers or nothing is sent.
        if (pSet->m_Server.IsBroken() || MustStop(pSet))
            return StopWriting(0);
        const int32_t result = SendDataBlock(kBlockIdWriteMemory, static_cast<uint32_t>(address), words, 2 * n, 2 * n);
        if (tolvane::IsNoAnswer(result)) {
            ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
            return StopWriting(result);
        }
        if (result != 0) {
            Log(k == 1 ? IDS_SCREENS_WRITE_FAILED_1 : IDS_SCREENS_WRITE_FAILED_2, {result});
            ++m_nFailedValues;
        }
    }
    return kConnOk;
}

int32_t CDeviceConnectionModbus::RecheckEepromArea(CParamSet* pSet)
{
    // Compares the second memory block with the server's after the restart and writes it again if
    // needed. Other types, and sets without a second block of positive length, are left at once
    // and without a delay.
    const int type = pSet->m_Device.m_nType;
    if (std::find(std::begin(kRecheckTypes), std::end(kRecheckTypes), type) == std::end(kRecheckTypes))
        return kConnOk;
    if (pSet->m_TransferBlocks.size() < 2 || pSet->m_TransferBlocks[1].nLength <= 0)
        return kConnOk;
    const CTransferBlock& block = pSet->m_TransferBlocks[1];
    SleepMs(kRecheckDelayMs);
    int16_t probe = 0;
    ReadInts(kRecheckRegister, &probe, 1);
    std::vector<uint8_t> packed(static_cast<size_t>(block.nLength));
    int32_t packedLength = 0;
    {
        auto ex = pSet->m_Server.Lock();
        packedLength = ex.Call(ECallFn::PackBlock, block.nBlock);
        ex.GetBytes(0, packed.data(), packed.size());
    }
    if (pSet->m_Server.IsBroken())
        return kMustStop;
    if (packedLength < 0)
        return kConnOk; // no block of the server's to compare with
    std::vector<uint8_t> device(packed.size());
    const int32_t result = ReadEeprom(block.nAddress, device.data(), block.nLength);
    // Only the first byte is compared; it exists, because the length was found to be positive
    // above. When it differs, the whole block is written again and another reset follows, so that
    // the device restarts with the new contents.
    if (result == 0 && device[0] != packed[0]) {
        WriteEeprom(block.nAddress, packed.data(), block.nLength);
        SendResetCommand();
    }
    return result;
}

// ---- data blocks ----------------------------------------------------------------------------

int32_t CDeviceConnectionModbus::UnlockDataWrite()
{
    // This unlock precedes both writing and reading a data block, since a read begins with a
    // written request too; SendDataBlock repeats it before each new attempt.
    return WriteInt(kUnlockRegister, static_cast<int16_t>(kUnlockWord));
}

int32_t CDeviceConnectionModbus::SendDataBlock(int nBlockId, uint32_t address, const void* pData, int nLength,
                                               int nChunk)
{
    // nLength and nChunk are in bytes. A chunk has to hold at least one word and, with its four
    // header words, fit into a request of 128 words, so nChunk may be 2 to 248.
    if (nLength < 0 || (nLength > 0 && !pData) || nChunk < 2 || nChunk > 2 * (kMaxWords - kDataChunkHeaderWords))
        return kConnFailed;
    int32_t result = UnlockDataWrite();
    if (result != 0)
        return result;
    // From here on the lengths are in words, while the addresses stay in bytes. With nLength 300
    // and nChunk 200, w is 100 and totalWords is 150: the first chunk carries 100 words for
    // `address`, the second 50 words for `address` + 200.
    const int w = nChunk / 2;
    const int totalWords = nLength / 2;
    const uint8_t* data = static_cast<const uint8_t*>(pData);
    int position = 1;
    Sink().SetPos(position);
    for (int k = 0; k * w < totalWords; ++k) {
        const int words = std::min(w, totalWords - k * w);
        uint8_t chunk[2 * kMaxWords] = {};
        PutBigWord(chunk, static_cast<uint16_t>(nBlockId));
        PutBigLong(chunk + 2, address + static_cast<uint32_t>(2 * k * w));
        PutBigWord(chunk + 6, static_cast<uint16_t>(words));
        std::memcpy(chunk + 2 * kDataChunkHeaderWords, data + 2 * k * w, static_cast<size_t>(2 * words));
        // One attempt and up to kDataBlockRetries repetitions, so at most four writes of a chunk.
        // The same chunk with the same address is sent again, so a repetition overwrites and does
        // not append. A device that does not answer is not tried again, and the pause follows
        // failed writes too.
        for (int attempt = 0;; ++attempt) {
            result = WriteBytes(kDataBlockRegister, chunk, 2 * (kDataChunkHeaderWords + words));
            SleepMs(kDataBlockPauseMs);
            if (result == 0 || tolvane::IsNoAnswer(result) || attempt >= kDataBlockRetries)
                break;
            const int32_t unlock = UnlockDataWrite();
            if (unlock != 0)
                return unlock;
        }
        // Earlier chunks stay in the device when a later one fails; nothing is taken back, so the
        // block is then only partly written.
        if (result != 0)
            return result;
        position += kDataBlockProgressStep;
        Sink().SetPos(position);
    }
    return kConnOk;
}

// The self-contained form of SendDataBlock: it opens the line, sends and closes it again in every
// case, so it is not meant for use within a running transfer, where SendDataBlock is called on the
// open line.
int32_t CDeviceConnectionModbus::WriteDataBlock(int nBlockId, uint32_t address, const void* pData, int nLength,
                                                int nChunk)
{
    if (Open() != 0) {
        ReportOpenFailure();
        return kConnFailed;
    }
    Sink().SetBarActive(true);
    // The range is at least 1, so that an empty block does not give the progress bar an empty
    // range.
    Sink().SetRange(0, std::max(nLength / 2, 1), 1);
    Sink().SetPos(0);
    const int32_t result = SendDataBlock(nBlockId, address, pData, nLength, nChunk);
    Close();
    if (result != 0) {
        ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
        return kConnFailed;
    }
    Sink().SetPos(0);
    Log(IDS_TRANSFER_COMPLETE, {});
    return kConnOk;
}

int32_t CDeviceConnectionModbus::ReadDataBlock(int nBlockId, uint32_t address, void* pBuffer, int nWords)
{
    if (nWords < 0 || nWords > kMaxDataBlockWords || (nWords > 0 && !pBuffer))
        return kConnFailed;
    int32_t result = UnlockDataWrite();
    if (result != 0)
        return result;
    // The answer is fetched from the same register to which the request was written, so no other
    // data-block access may come between the two. The address 0x00012345 goes as the words 1 and
    // 0x2345. The buffer is filled in line order, not in host order.
    const int16_t request[kDataReadRequestWords] = {static_cast<int16_t>(nBlockId), static_cast<int16_t>(address >> 16),
                                                    static_cast<int16_t>(address & 0xFFFF)};
    result = WriteInts(kDataBlockRegister, request, kDataReadRequestWords);
    if (result != 0)
        return result;
    return ReadBytes(kDataBlockRegister, pBuffer, 2 * nWords);
}

// ---- list requests --------------------------------------------------------------------------

// Every list request is one read-write request at the list register: the request record
// (and the values of a write) go out, a read's answer comes back in the same request.
int32_t CDeviceConnectionModbus::SendListRequest(const uint8_t* pRequest, int nWriteWords, uint8_t* pAnswer,
                                                 int nExpectedWords)
{
    const tolvane::Api* api = tolvane::Bind();
    if (!api)
        return kConnFailed;
    // Gives the library a valid address for the answer when none is expected; the number of words
    // to read is then 0.
    uint8_t none[2] = {};
    uint8_t answerCount = 0;
    const int32_t result =
        api->BlockReadWrite(m_hPort, LineUnit(), kListRegister, pAnswer ? kMaxListAnswer : 0, kListRegister,
                            nWriteWords, pRequest, pAnswer ? pAnswer : none, &answerCount);
    if (result != 0)
        return result;
    // A read answer of another length than the request calls for is no answer to it.
    return pAnswer && answerCount != nExpectedWords ? kConnFailed : kConnOk;
}

int32_t CDeviceConnectionModbus::ReadList(const CListRequest& request, uint8_t* pAnswer, int nExpectedWords)
{
    uint8_t buffer[kListRecordBytes] = {};
    PutRequest(buffer, request);
    return SendListRequest(buffer, kListRecordWords, pAnswer, nExpectedWords);
}

int32_t CDeviceConnectionModbus::WriteValueList(const CListRequest& request, int nFloats, const float* pFloats,
                                                int nWords, const int16_t* pWords)
{
    // All in words: the record takes 5, a float 2 and a word 1, and together they may not exceed
    // 128. Ten floats and four words make 5 + 20 + 4 = 29.
    const int count = kListRecordWords + 2 * nFloats + nWords;
    if (nFloats < 0 || nWords < 0 || count > kMaxWords || (nFloats > 0 && !pFloats) || (nWords > 0 && !pWords))
        return kConnFailed;
    uint8_t buffer[2 * kMaxWords] = {};
    PutRequest(buffer, request);
    uint8_t* p = buffer + kListRecordBytes;
    // The floats stand before the words, as in the device's list. Each float is sent as its bit
    // pattern with the high word first.
    for (int i = 0; i < nFloats; ++i, p += 4) {
        uint32_t bits = 0;
        std::memcpy(&bits, &pFloats[i], 4);
        PutBigLong(p, bits);
    }
    for (int i = 0; i < nWords; ++i, p += 2)
        PutBigWord(p, static_cast<uint16_t>(pWords[i]));
    return SendListRequest(buffer, count, nullptr, 0);
}

int32_t CDeviceConnectionModbus::WriteStringList(const CListRequest& request, int nStrings, const char* pStrings)
{
    // A text field takes 20 bytes, that is 10 words, so ten texts need 5 + 100 = 105 words.
    // pStrings must hold nStrings fields of the full length one after the other, with shorter
    // texts already padded.
    const int count = kListRecordWords + kListTextBytes / 2 * nStrings;
    if (nStrings < 0 || count > kMaxWords || (nStrings > 0 && !pStrings))
        return kConnFailed;
    uint8_t buffer[2 * kMaxWords] = {};
    PutRequest(buffer, request);
    std::memcpy(buffer + kListRecordBytes, pStrings, static_cast<size_t>(kListTextBytes * nStrings));
    return SendListRequest(buffer, count, nullptr, 0);
}

int32_t CDeviceConnectionModbus::ReadValueList(const CListRequest& request, int nFloats, float* pFloats, int nWords,
                                               int16_t* pWords)
{
    const int expected = nWords + 2 * nFloats;
    if (nFloats < 0 || nWords < 0 || expected > kMaxWords || (nFloats > 0 && !pFloats) || (nWords > 0 && !pWords))
        return kConnFailed;
    uint8_t answer[2 * kMaxWords + 2] = {};
    const int32_t result = ReadList(request, answer, expected);
    if (result != 0)
        return result;
    // The answer has exactly the expected length here, since SendListRequest refuses another one.
    // It is taken apart in the order in which WriteValueList puts it together, and the outputs
    // stay untouched when the request fails.
    const uint8_t* p = answer;
    for (int i = 0; i < nFloats; ++i, p += 4) {
        const uint32_t bits = static_cast<uint32_t>(BigWord(p)) << 16 | BigWord(p + 2);
        std::memcpy(&pFloats[i], &bits, 4);
    }
    for (int i = 0; i < nWords; ++i, p += 2)
        pWords[i] = static_cast<int16_t>(BigWord(p));
    return kConnOk;
}

int32_t CDeviceConnectionModbus::ReadStringList(const CListRequest& request, int nStrings, char* pOut)
{
    const int expected = kListTextBytes / 2 * nStrings;
    if (nStrings < 0 || expected > kMaxWords || (nStrings > 0 && !pOut))
        return kConnFailed;
    uint8_t answer[2 * kMaxWords + 2] = {};
    const int32_t result = ReadList(request, answer, expected);
    if (result != 0)
        return result;
    // Text bytes are copied as they come, without a swap and without a terminating zero behind a
    // full field; the caller has to limit each text to kListTextBytes.
    std::memcpy(pOut, answer, static_cast<size_t>(2 * expected));
    return kConnOk;
}

// ---- function-block lists -------------------------------------------------------------------

int32_t CDeviceConnectionModbus::ReadBlockHeader(int32_t base, uint16_t* pWords)
{
    if (!pWords)
        return kConnFailed;
    // The header is asked for as 13 items but fills 14 words, because one of its items is a 32-bit
    // value: 1 + 2 + 11 words. This is why the count is one less than kBlockHeaderWords.
    CListRequest request;
    request.nFunction = kListHeader;
    request.nBase = base;
    request.nFirst = 1;
    request.nCount = kBlockHeaderWords - 1;
    uint8_t answer[2 * CDeviceConnectionModbus::kMaxWords + 2] = {};
    const int32_t result = ReadList(request, answer, kBlockHeaderWords);
    if (result != 0)
        return result;
    // One 16-bit, one 32-bit and eleven 16-bit values: in host order word by word.
    for (int i = 0; i < kBlockHeaderWords; ++i)
        pWords[i] = BigWord(answer + 2 * i);
    return kConnOk;
}

int32_t CDeviceConnectionModbus::CollectBlockBases(CParamSet* pSet)
{
    // Fills m_fbBases for TransferFunctionBlocks and checks each block in the device against the
    // type the server knows, before the first value travels. One wrong block ends the whole
    // transfer, because its list indexes would address other values there.
    m_fbBases.clear();
    int progress = 0;
    for (const auto& p : pSet->m_Entries) {
        CParamEntry& e = *p;
        Sink().SetPos(++progress);
        if (e.m_strEntryName.rfind("Tree_FB", 0) != 0)
            continue;
        const size_t block = e.m_wBlock;
        // The table is indexed by block number and grows as needed, with 0 for blocks not met: if
        // block 5 comes first, the table gets six places, of which 0 to 4 are still 0.
        if (m_fbBases.size() <= block)
            m_fbBases.resize(block + 1, 0);
        m_fbBases[block] = e.m_nValue;
        int32_t expected = -1;
        {
            // Selecting the entry and asking for its type belong together, so both calls are made
            // within one exchange.
            auto ex = pSet->m_Server.Lock();
            ex.Call(ECallFn::SelectEntry, e.m_nId);
            expected = ex.Call(ECallFn::FunctionBlockTypeQv108, e.m_nId);
        }
        if (pSet->m_Server.IsBroken()) {
            Close();
            return kConnFailed; // no type to compare with: the server has gone
        }
        uint16_t header[kBlockHeaderWords] = {};
        const int32_t result = ReadBlockHeader(e.m_nValue, header);
        // The block type is the 16-bit value after the leading 16-bit and 32-bit fields.
        if (result == 0 && static_cast<int16_t>(header[3]) == static_cast<int16_t>(expected))
            continue;
        // A device without the block and a device with another type there are the same case for
        // the user: the project does not fit the device. Other errors are reported with their
        // code.
        if (result == 0 || tolvane::IsNoSuchBlock(result))
            ReportConnMessage(IDS_BLOCK_HEADER_WRONG);
        else
            ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
        Close();
        return kConnFailed;
    }
    return kConnOk;
}

namespace {

// One pending list request of the function-block transfer.
struct CListBatch
{
    // A batch holds items of one block and of one sort, either texts or values, because a request
    // has a single base and function. nFirst is the list index of its first item. The entries are
    // only pointed to and belong to the set.
    bool bTexts = false;
    int nBlock = -1;
    int nFirst = 0;
    std::vector<CParamEntry*> floats, words, texts;

    bool Empty() const { return floats.empty() && words.empty() && texts.empty(); }
    // Bytes of the values alone, without the request record: three floats and four words give 2 *
    // (4 + 6) = 20.
    int ValueBytes() const { return 2 * (static_cast<int>(words.size()) + 2 * static_cast<int>(floats.size())); }
    void Clear()
    {
        floats.clear();
        words.clear();
        texts.clear();
    }
};

// Index counters of one block's lists (floats, then 16-bit values; texts apart).
struct CListCounters
{
    int nBlock = -1;
    int nFloats = 0, nWords = 0, nTexts = 0;

    void Switch(int block)
    {
        // Coming back to an earlier block starts its count from the beginning again, so the
        // entries of a block must stand together in the set.
        if (block != nBlock) {
            nBlock = block;
            nFloats = nWords = nTexts = 0;
        }
    }
    // Counts the entry and gives its index in the device's list.
    int Count(const CParamEntry& e)
    {
        // Indexes begin at 1. Texts have a count of their own, while words continue behind the
        // floats: two floats and three words get 1, 2 and 3, 4, 5. This holds only if the floats
        // of a block come before its words in the set.
        if (e.m_bString)
            return ++nTexts;
        if (e.m_bFloat)
            return ++nFloats;
        ++nWords;
        return nFloats + nWords;
    }
};

} // namespace

int32_t CDeviceConnectionModbus::ReadFunctionBlocks(CParamSet* pSet)
{
    if (CollectBlockBases(pSet) != 0)
        return kConnFailed;
    return TransferFunctionBlocks(pSet, nullptr, false);
}

int32_t CDeviceConnectionModbus::WriteFunctionBlocks(CParamSet* pSet, CParamSet* pReference)
{
    // With a reference the block table is not collected again, so m_fbBases must already hold the
    // bases from an earlier pass over the blocks.
    if (!pReference && CollectBlockBases(pSet) != 0)
        return kConnFailed;
    return TransferFunctionBlocks(pSet, pReference, true);
}

int32_t CDeviceConnectionModbus::TransferFunctionBlocks(CParamSet* pSet, CParamSet* pReference, bool bDownload)
{
    CListBatch batch;
    CListCounters counters;
    // The first half of the progress range belongs to CollectBlockBases, so this pass begins at
    // the entry count.
    int progress = static_cast<int>(pSet->m_Entries.size());
    // Sends the collected batch as one list request, stores the answer of a read in the entries
    // and empties the batch. An empty batch is no error, so it may be called at every border. On a
    // failure the line is closed and the message written, and the caller only returns.
    auto send = [&]() -> int32_t {
        if (batch.Empty())
            return kConnOk;
        if (MustStop(pSet)) {
            batch.Clear();
            Close();
            ReportStopped(bDownload);
            return kConnFailed;
        }
        // Counted here because the batch is empty by the time the result is known.
        const int values = static_cast<int>(batch.floats.size() + batch.words.size() + batch.texts.size());
        CListRequest request;
        request.nBase = batch.nBlock >= 0 && static_cast<size_t>(batch.nBlock) < m_fbBases.size()
                            ? m_fbBases[static_cast<size_t>(batch.nBlock)]
                            : 0;
        request.nFirst = static_cast<int16_t>(batch.nFirst);
        int32_t result = 0;
        if (batch.bTexts) {
            const int n = static_cast<int>(batch.texts.size());
            request.nFunction = kListTexts;
            request.nCount = static_cast<int16_t>(n);
            std::vector<char> fields(static_cast<size_t>(kListTextBytes * n), '\0');
            if (bDownload) {
                for (int k = 0; k < n; ++k) {
                    std::string text = platform::Utf8ToCp1252(batch.texts[static_cast<size_t>(k)]->m_strValue);
                    // Trailing spaces are dropped, so the field ends in zeros. For a text of
                    // spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, which
                    // erases it all.
                    text.erase(text.find_last_not_of(' ') + 1);
                    std::memcpy(fields.data() + kListTextBytes * k, text.data(),
                                std::min(text.size(), static_cast<size_t>(kListTextBytes)));
                }
                result = WriteStringList(request, n, fields.data());
            } else {
                result = ReadStringList(request, n, fields.data());
                for (int k = 0; result == 0 && k < n; ++k) {
                    CParamEntry& e = *batch.texts[static_cast<size_t>(k)];
                    const char* f = fields.data() + kListTextBytes * k;
                    std::string text(f, strnlen(f, kListTextBytes));
                    const size_t size = static_cast<size_t>(std::max(e.m_nSize, 0));
                    // The set keeps these texts at their full size, padded with spaces: "PUMP"
                    // with size 8 gets four spaces behind it, and with size 3 it becomes "PUM".
                    // The first resize only lengthens, the second cuts.
                    text.resize(std::max(text.size(), size), ' ');
                    text.resize(size);
                    e.m_strValue = platform::Cp1252ToUtf8(text);
                }
            }
        } else {
            const int nF = static_cast<int>(batch.floats.size()), nI = static_cast<int>(batch.words.size());
            request.nFunction = kListValues;
            request.nCount = static_cast<int16_t>(nF + nI);
            std::vector<float> f(static_cast<size_t>(nF));
            std::vector<int16_t> w(static_cast<size_t>(nI));
            if (bDownload) {
                for (int k = 0; k < nF; ++k)
                    f[static_cast<size_t>(k)] = FloatOf(*batch.floats[static_cast<size_t>(k)]);
                for (int k = 0; k < nI; ++k)
                    w[static_cast<size_t>(k)] = WordOf(*batch.words[static_cast<size_t>(k)]);
                result = WriteValueList(request, nF, f.data(), nI, w.data());
            } else {
                result = ReadValueList(request, nF, f.data(), nI, w.data());
                if (result == 0) {
                    for (int k = 0; k < nF; ++k)
                        StoreFloat(*batch.floats[static_cast<size_t>(k)], f[static_cast<size_t>(k)]);
                    for (int k = 0; k < nI; ++k)
                        StoreWord(*batch.words[static_cast<size_t>(k)], w[static_cast<size_t>(k)]);
                }
            }
        }
        batch.Clear();
        // Any failed list request ends the transfer, unlike in the grouped path, where a refused
        // value is counted and the next one tried.
        if (result != 0) {
            ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
            Close();
        } else {
            m_tally.nValuesDone += values;
        }
        return result;
    };

    auto& entries = pSet->m_Entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        CParamEntry& e = *entries[i];
        Sink().SetPos(++progress);
        const int block = e.m_wBlock;
        bool bSkip = false;
        if (!bDownload) {
            // Signals and tree nodes take no place in the lists that are read. They still send
            // what is pending, so a batch does not reach across them.
            if (e.m_bSignal || e.m_bTreeNode) {
                if (send() != 0)
                    return kConnFailed;
                continue; // not counted
            }
        } else {
            const CParamEntry* other = pReference ? Counterpart(*pReference, *pSet, i) : nullptr;
            bSkip = !CanTransfer(&e, true) || e.m_bSignal || (other && !e.Differs(*other));
        }
        if (bSkip) {
            // A request names only its first index and a count, so a batch cannot have a hole;
            // what came before the skipped entry is sent first.
            if (send() != 0)
                return kConnFailed;
            counters.Switch(block);
            // The skipped entry still has its place in the device's list and must be counted, or
            // the following values would be written one index too low. A tree node that is neither
            // float nor text has no place and is left out.
            if (e.m_bFloat || e.m_bString || !e.m_bTreeNode)
                counters.Count(e);
            continue;
        }
        const bool bText = e.m_bString != 0;
        // Must come before the counter switches and the entry is added: the pending batch still
        // belongs to the former block or to the other sort.
        if (!batch.Empty() && (batch.bTexts != bText || batch.nBlock != block))
            if (send() != 0)
                return kConnFailed;
        counters.Switch(block);
        const int index = counters.Count(e);
        if (batch.Empty()) {
            batch.bTexts = bText;
            batch.nBlock = block;
            batch.nFirst = index;
        }
        if (bText)
            batch.texts.push_back(&e);
        else if (e.m_bFloat)
            batch.floats.push_back(&e);
        else
            batch.words.push_back(&e);
        // The test follows the adding, so a batch may pass the limit by one item: at 226 bytes a
        // further float makes 230, that is 115 words, or 120 with the record, which still fits the
        // 128 words of a request. A text batch ends at exactly ten.
        const bool bFull =
            bText ? static_cast<int>(batch.texts.size()) >= kListBatchTexts : batch.ValueBytes() >= kListBatchBytes;
        if (bFull && send() != 0)
            return kConnFailed;
    }
    // The batch still pending at the end of the list goes too.
    if (send() != 0)
        return kConnFailed;
    // Skipped entries were not added to the tally, so a completed pass sets it to the full number.
    m_tally.nValuesDone = m_tally.nValues;
    return kConnOk;
}
