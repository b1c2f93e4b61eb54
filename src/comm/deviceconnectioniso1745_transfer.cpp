// CDeviceConnectionIso1745: whole-set transfers (blocks of the Qv800, single values and
// texts of the Qv98) and the Qv98's function-block chain check.
#include "comm/deviceconnectioniso1745.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "platform/transferstop.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

bool IsFieldbus(const CParamEntry& e)
{
    return e.m_strEntryName == "c902_32" || e.m_strEntryName == "c903";
}

bool IsLimitPair(const CParamEntry& e)
{
    return e.m_bScaledPar != 0;
}

int32_t InstanceInfo(const CParamEntry& e)
{
    return static_cast<int32_t>(static_cast<uint32_t>(e.m_nId) >> 16);
}

void StoreWord(CParamEntry& e, int32_t raw)
{
    if (raw == CParamEntry::kNoValue) {
        e.m_bUndefined = 1;
        return;
    }
    const bool bUnsigned = (e.m_nTypeWord & CParamEntry::kTypeEnum) && e.m_nSize == 2;
    e.m_nValue = bUnsigned ? static_cast<int32_t>(static_cast<uint16_t>(raw)) : raw;
    e.m_bUndefined = 0;
}

void StoreFloat(CParamEntry& e, float value)
{
    if (value == CParamEntry::kNoValueF) {
        e.m_bUndefined = 1;
        return;
    }
    e.m_fValue = value;
    e.m_bUndefined = 0;
}

} // namespace

int32_t CDeviceConnectionIso1745::ReadAll(CParamSet* pSet)
{
    if (!pSet)
        return kConnFailed;
    const platform::CTransferRun transfer;
    m_tally = STransferTally();
    SetParamSet(pSet);
    if (Open() != 0) {
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        return kConnFailed;
    }
    pSet->BuildTransferList(false);
    pSet->RefreshFromServer(false);
    int count = 0;
    for (const auto& e : pSet->m_Entries)
        if (CanTransfer(e.get(), false))
            ++count;
    m_tally.nValues = count;
    Sink().SetRange(0, count + (IsQv98() ? pSet->m_nFunctionCount : 0), 1);
    Sink().SetPos(0);
    const int32_t result = IsQv800() ? ReadAllBlocks(pSet) : ReadAllSingle(pSet);
    if (result != 0)
        return kConnFailed; // the step has closed the line
    m_tally.nValuesDone = m_tally.nValues;
    Sink().SetPos(0);
    // A server that ended during the read: the project says so, in the one final line.
    if (pSet->IsServerLost()) {
        Close();
        return kConnFailed;
    }
    ReportConnMessage(IDS_TRANSFER_DONE);
    Close();
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::ReadAllBlocks(CParamSet* pSet)
{
    int progress = 0;
    bool bStarted = false;
    int32_t prevInfo = 0;
    int prevGroup = -1;
    int32_t blockResult = 0;
    CBlock block;
    int floatPos = 0, wordPos = -1, prevIndex = -1;
    for (const auto& pe : pSet->m_Entries) {
        CParamEntry& e = *pe;
        if (!CanTransfer(&e, false))
            continue;
        const uint32_t a = static_cast<uint32_t>(e.m_nId);
        const int type = AddressType(a);
        if (!bStarted || InstanceInfo(e) != prevInfo || Group(a) != prevGroup) {
            m_tally.nValuesDone = progress;
            if (MustStop(pSet)) {
                Close();
                ReportStopped(false);
                return kConnFailed;
            }
            bStarted = true;
            prevInfo = InstanceInfo(e);
            prevGroup = Group(a);
            floatPos = 0;
            wordPos = -1;
            prevIndex = -1;
            block = CBlock();
            blockResult = 0;
            if (type == 0 || type == 1) {
                blockResult = BlockRead(type == 0 ? ostrel::kWordBlock : ostrel::kFloatBlock,
                                        static_cast<int>((a >> 16) & 0xFF), InstanceOf(a), Group(a), block);
                if (blockResult == ostrel::kNoBlock)
                    block = CBlock(); // left empty; the transfer goes on
                else if (blockResult != 0)
                    return Fail(blockResult);
            }
        }
        Sink().SetPos(++progress);
        if (type == 2 || type == 3) {
            // Single values between the blocks.
            if (e.m_bFloat) {
                float f = 0;
                if (ReadFloats(a, &f, 1) == 0)
                    StoreFloat(e, f);
            } else {
                int16_t w = 0;
                if (ReadInts(a, &w, 1) == 0)
                    StoreWord(e, w);
            }
            continue;
        }
        if (blockResult != 0)
            continue;
        if (e.m_bFloat) {
            // Floats in order; entries past the block's count take nothing.
            if (floatPos < block.FloatCount())
                StoreFloat(e, block.Float(floatPos));
            ++floatPos;
            continue;
        }
        const int index = ParamIndex(a);
        if (index != prevIndex) {
            ++wordPos;
            prevIndex = index;
        }
        const int at = IsFieldbus(e) ? index : wordPos;
        if (IsFieldbus(e)) {
            if (at + 1 >= block.WordCount())
                continue;
            const int32_t arg =
                static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(block.Word(at))) << 16 |
                                     static_cast<uint16_t>(block.Word(at + 1)));
            auto ex = pSet->m_Server.Lock();
            StoreWord(e, ex.Call(ECallFn::FieldbusWordsToValue, arg));
            continue;
        }
        if (at >= block.WordCount())
            continue;
        const int16_t w = block.Word(at);
        if (Selector(a) != 0) {
            const std::optional<int> field = GetDigitField(w, Selector(a));
            if (field)
                StoreWord(e, *field);
            else
                e.m_bUndefined = 1;
            continue;
        }
        StoreWord(e, w);
    }
    pSet->ScatterFieldbusValues();
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::ReadAllSingle(CParamSet* pSet)
{
    if (CheckBlockChain(pSet) != 0)
        return kConnFailed;
    for (const auto& pe : pSet->m_Entries) {
        CParamEntry& e = *pe;
        if (!CanTransfer(&e, false))
            continue;
        if (MustStop(pSet)) {
            Close();
            ReportStopped(false);
            return kConnFailed;
        }
        const uint32_t a = static_cast<uint32_t>(e.m_nId);
        int32_t result = 0;
        if (e.m_bString) {
            std::string text;
            result = ReadText(a, text);
            if (result == 0)
                e.m_strValue = text;
        } else if (e.m_bFloat) {
            float f = 0;
            result = ReadFloats(a, &f, 1);
            if (result == 0)
                StoreFloat(e, f);
        } else {
            int16_t w = 0;
            result = ReadInts(a, &w, 1);
            if (result == 0)
                StoreWord(e, w);
        }
        Sink().StepIt();
        ++m_tally.nValuesDone;
        if (result == ostrel::kNoBlock) {
            ReportConnMessage(IDS_ISO_ERROR_LINE);
            Sink().AppendLog("-108 " + e.m_strEntryName + "\n");
            Close();
            return kConnFailed;
        }
        if (result != 0)
            return Fail(result);
    }
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::WriteAll(CParamSet* pSet, CParamSet* pReference)
{
    if (!pSet)
        return kConnFailed;
    const platform::CTransferRun transfer;
    m_tally = STransferTally();
    pSet->BuildTransferList(true);
    pSet->GatherFieldbusValues();
    // The common fieldbus entries took their variants' values through the server.
    if (pSet->m_Server.IsBroken())
        return kConnFailed;
    SetParamSet(pSet);
    if (Open() != 0) {
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        return kConnFailed;
    }
    int count = 0;
    for (const auto& e : pSet->m_Entries)
        if (CanTransfer(e.get(), true))
            ++count;
    m_tally.nValues = count;
    Sink().SetRange(0, count + (IsQv98() ? pSet->m_nFunctionCount : 0), 1);
    Sink().SetPos(0);
    const int32_t result = IsQv800() ? WriteAllBlocks(pSet, pReference) : WriteAllSingle(pSet);
    if (result != 0)
        return kConnFailed;
    m_tally.nValuesDone = m_tally.nValues;
    Sink().SetPos(0);
    // A server that ended after the last block: the project says what the device holds,
    // in the one final line.
    if (pSet->IsServerLost()) {
        Close();
        return kConnFailed;
    }
    ReportConnMessage(IDS_TRANSFER_DONE);
    Close();
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::WriteAllBlocks(CParamSet* pSet, CParamSet* pReference)
{
    bool bConfigEntered = false;
    int progress = 0;
    // The block counts and the fieldbus words come from the device-library server: once
    // it has gone nothing more is sent, and the device leaves the configuration mode with
    // what it has taken so far. The project reports the lost server. A stop asked for, a
    // block the device refuses and a device that no longer answers end the write the same
    // way, between two blocks, and say how much was sent.
    auto endEarly = [&](bool bSilent) -> int32_t { return EndWriteEarly(bConfigEntered, bSilent); };
    for (int pass = 1; pass <= 2; ++pass) {
        struct CRun
        {
            bool open = false;
            bool changed = false;
            int type = 0;
            uint32_t address = 0;
            int32_t info = 0;
            int group = 0;
            float floats[kBlockValues] = {};
            int16_t words[kBlockValues] = {};
            int nFloats = 0;
            int wordPos = -1, prevIndex = -1;
            int limitPair = -1;
            int nEntries = 0; // the values of the project it carries
            bool overflow = false;
            const CParamEntry* last = nullptr;
            // Places of settings the download leaves out: they keep the device's values,
            // read before the block is written (floats by position, words or digit
            // fields by word position and selector, fieldbus pairs as two words).
            bool keep = false;
            bool keptFloat[kBlockValues] = {};
            std::vector<std::pair<int, int>> keptWords; // word position, selector (0: the word)
        } run;
        auto flush = [&]() -> int32_t {
            if (!run.open || !run.changed)
                return 0;
            const bool ofPass = pass == 1 ? run.type == 0 : run.type != 0;
            if (!ofPass || (run.type != 0 && run.type != 1))
                return 0;
            if (run.overflow) {
                ReportConnMessage(IDS_ISO_DEVICE_ERROR, kConnFailed);
                return endEarly(false);
            }
            if (MustStop(pSet))
                return endEarly(false);
            int nFloats = run.last ? run.last->GetIsoWriteParam1() : 0;
            int nWords = run.last ? run.last->GetIsoWriteParam2() : 0;
            if (pSet->m_Server.IsBroken())
                return endEarly(false);
            // Counts from the server beyond the block's buffers are refused, never sent.
            if (nFloats < 0 || nFloats > kBlockValues || nWords < 0 || nWords > kBlockValues) {
                ReportConnMessage(IDS_ISO_DEVICE_ERROR, kConnFailed);
                return endEarly(false);
            }
            if (run.keep) {
                // The device's block gives the places of the settings left out; without
                // it nothing is written (zeros there would overwrite the device's values).
                CBlock current;
                const int32_t result =
                    BlockRead(run.type == 0 ? ostrel::kWordBlock : ostrel::kFloatBlock,
                              static_cast<int>((run.address >> 16) & 0xFF), InstanceOf(run.address), run.group, current);
                if (result != 0) {
                    if (result != ostrel::kNoAnswer)
                        ReportConnMessage(IDS_ISO_DEVICE_ERROR, result);
                    return endEarly(result == ostrel::kNoAnswer);
                }
                for (int i = 0; i < nFloats && i < current.FloatCount(); ++i)
                    if (run.keptFloat[i])
                        run.floats[i] = current.Float(i);
                for (const auto& [pos, selector] : run.keptWords) {
                    if (pos < 0 || pos >= current.WordCount() || pos >= kBlockValues)
                        continue;
                    if (selector == 0) {
                        run.words[pos] = current.Word(pos);
                    } else if (const std::optional<int> field = GetDigitField(current.Word(pos), selector)) {
                        SetDigitField(&run.words[pos], *field, selector);
                    }
                }
            }
            const int32_t result = BlockWrite(static_cast<int>((run.address >> 16) & 0xFF), InstanceOf(run.address),
                                              run.group, run.type == 0 ? ostrel::kWordBlock : ostrel::kFloatBlock,
                                              nFloats, run.floats, nWords, run.words, run.limitPair);
            if (result == 0 || result == ostrel::kRefused) {
                m_tally.nValuesDone += run.nEntries;
                return 0;
            }
            if (result != ostrel::kNoAnswer)
                ReportConnMessage(IDS_ISO_DEVICE_ERROR, result);
            return endEarly(result == ostrel::kNoAnswer);
        };
        for (const auto& pe : pSet->m_Entries) {
            CParamEntry& e = *pe;
            const uint32_t a = static_cast<uint32_t>(e.m_nId);
            // A block setting the download leaves out (an input correction without its
            // option, say) still holds its place in the block: the device's value stays.
            const bool transfer = CanTransfer(&e, true);
            if (!transfer && (e.m_bSignal || e.m_bReadOnly || e.m_bString || AddressType(a) > 1))
                continue;
            if (!run.open || InstanceInfo(e) != run.info || Group(a) != run.group) {
                if (flush() != 0)
                    return kConnFailed;
                run = CRun();
                run.open = true;
                run.type = AddressType(a);
                run.address = a;
                run.info = InstanceInfo(e);
                run.group = Group(a);
            }
            run.last = &e;
            if (!transfer) {
                run.keep = true;
                if (e.m_bFloat) {
                    if (run.nFloats >= kBlockValues) {
                        run.overflow = true;
                        continue;
                    }
                    run.keptFloat[run.nFloats++] = true;
                    continue;
                }
                const int index = ParamIndex(a);
                if (index != run.prevIndex) {
                    ++run.wordPos;
                    run.prevIndex = index;
                }
                if (IsFieldbus(e)) {
                    run.keptWords.push_back({index, 0});
                    run.keptWords.push_back({index + 1, 0});
                } else {
                    run.keptWords.push_back({run.wordPos, Selector(a)});
                }
                continue;
            }
            if (pass == 1)
                Sink().SetPos(++progress);
            ++run.nEntries;
            const CParamEntry* ref = pReference ? pReference->FindEntry(e.m_strEntryName) : nullptr;
            const bool changed = !pReference || !ref || !e.IsEqual(*ref);
            if (changed && !run.changed) {
                run.changed = true;
                if (run.type == 0 && pass == 1 && !bConfigEntered) {
                    // A device that does not take the configuration mode gets no block.
                    if (const int32_t entered = EnterConfigMode(); entered != 0)
                        return ModeRefused(entered);
                    bConfigEntered = true;
                }
            }
            if (IsLimitPair(e))
                run.limitPair = ParamIndex(a);
            if (e.m_bFloat) {
                if (run.nFloats >= kBlockValues) {
                    run.overflow = true;
                    continue;
                }
                run.floats[run.nFloats++] = e.m_bUndefined ? CParamEntry::kNoValueF : e.m_fValue;
                continue;
            }
            const int index = ParamIndex(a);
            if (index != run.prevIndex) {
                ++run.wordPos;
                run.prevIndex = index;
            }
            if (IsFieldbus(e)) {
                if (index + 1 >= kBlockValues) {
                    run.overflow = true;
                    continue;
                }
                auto ex = pSet->m_Server.Lock();
                const uint32_t words = static_cast<uint32_t>(
                    ex.Call(ECallFn::ValueToFieldbusWords, e.m_bUndefined ? CParamEntry::kNoValue : e.m_nValue));
                if (pSet->m_Server.IsBroken())
                    return endEarly(false);
                run.words[index] = static_cast<int16_t>(words >> 16);
                run.words[index + 1] = static_cast<int16_t>(words & 0xFFFF);
                continue;
            }
            if (run.wordPos >= kBlockValues) {
                run.overflow = true;
                continue;
            }
            int16_t& w = run.words[run.wordPos];
            if (Selector(a) != 0) {
                if (!e.m_bUndefined && !SetDigitField(&w, e.m_nValue, Selector(a)))
                    Sink().AppendLog("W:" + e.m_strEntryName + " " + std::to_string(e.m_nValue) + "\n");
                continue;
            }
            w = e.m_bUndefined ? kUndefined : static_cast<int16_t>(e.m_nValue);
        }
        if (flush() != 0)
            return kConnFailed;
    }
    if (bConfigEntered) {
        // The project went whole; a device that does not leave the mode has not taken it.
        if (const int32_t left = LeaveConfigMode(); left != 0) {
            m_tally.nValuesDone = m_tally.nValues;
            Close();
            ReportModeNotLeft();
            return kConnFailed;
        }
        const CParamEntry* speed = pSet->FindEntry(m_settings.m_bFront ? "c900_32" : "c902_32_iso");
        // An undefined entry names no speed, whatever value it kept.
        const std::optional<int32_t> baud = speed && !speed->m_bUndefined ? SpeedOfCode(speed->m_nValue) : std::nullopt;
        if (baud) {
            m_settings.m_lBaudrate = *baud;
            m_settings.Save(m_settings.m_bFront ? "Settings\\Iso1745\\Front" : "Settings\\Iso1745\\Bus");
            g_InterfaceSettings.m_lBaudrate = *baud;
        } else if (speed) {
            Sink().AppendLog("line speed code " +
                             (speed->m_bUndefined ? std::string("undefined") : std::to_string(speed->m_nValue)) +
                             " ignored, the speed stays " + std::to_string(m_settings.m_lBaudrate) + "\n");
        }
    }
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::WriteAllSingle(CParamSet* pSet)
{
    if (CheckBlockChain(pSet) != 0)
        return kConnFailed;
    if (const int32_t entered = WriteMode(kCodeDownloadMode, 1); entered != 0)
        return ModeRefused(entered);
    for (const auto& pe : pSet->m_Entries) {
        CParamEntry& e = *pe;
        if (!CanTransfer(&e, true))
            continue;
        // The device leaves the download mode with what it has taken.
        if (MustStop(pSet))
            return EndWriteEarly(true, false);
        const uint32_t a = static_cast<uint32_t>(e.m_nId);
        int32_t result = 0;
        if (e.m_bString) {
            result = WriteText(a, e.m_strValue);
        } else if (e.m_bFloat) {
            const float f = e.m_bUndefined ? CParamEntry::kNoValueF : e.m_fValue;
            result = WriteFloats(a, &f, 1);
        } else {
            const int16_t w = e.m_bUndefined ? kUndefined : static_cast<int16_t>(e.m_nValue);
            result = WriteInts(a, &w, 1);
        }
        Sink().StepIt();
        if (result != 0) {
            ReportConnMessage(IDS_ISO_DEVICE_ERROR, result);
            return EndWriteEarly(true, result == ostrel::kNoAnswer);
        }
        ++m_tally.nValuesDone;
    }
    if (WriteMode(kCodeDownloadMode, 0) != 0) {
        Close();
        ReportModeNotLeft();
        return kConnFailed;
    }
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::LeaveWriteMode()
{
    return IsQv800() ? LeaveConfigModeNoReset() : WriteMode(kCodeDownloadMode, 0);
}

int32_t CDeviceConnectionIso1745::ModeRefused(int32_t result)
{
    // The switch has logged the device's answer; a device that answered with a refusal
    // is told apart from a silent one.
    Close();
    if (result != ostrel::kNoAnswer)
        ReportConnMessage(IDS_CONN_CONFIG_MODE_REFUSED);
    return kConnFailed;
}

int32_t CDeviceConnectionIso1745::CheckBlock(int n, int type, int& next)
{
    next = 0;
    CBlock block;
    const int32_t result = BlockRead(ostrel::kBlockDirectory, n & 0xFF, n, 0, block);
    if (result != 0)
        return Fail(result);
    if (block.bytes[2] != static_cast<uint8_t>(type)) {
        ReportConnMessage(IDS_ISO_BLOCK_CHAIN);
        Close();
        return kConnFailed;
    }
    if (type == 0)
        next = block.WordCount() > 3 ? block.Word(3) : 0;
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::CheckBlockChain(CParamSet* pSet)
{
    int running = 0;
    for (const auto& pe : pSet->m_Entries) {
        const CParamEntry& e = *pe;
        const std::string& name = e.m_strEntryName;
        if (name.rfind("Tree_FB", 0) != 0 || name.size() < 10)
            continue;
        long long n = 0;
        const std::string number = name.substr(7, name.size() - 9);
        if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        n = std::stoll(number);
        int type = 0;
        {
            auto ex = pSet->m_Server.Lock();
            ex.Call(ECallFn::SelectEntry, e.m_nId);
            type = ex.Call(ECallFn::FunctionBlockTypeQv98, 0);
        }
        if (pSet->m_Server.IsBroken()) {
            Close(); // no type to check the chain with: the server has gone
            return kConnFailed;
        }
        if (running < n) {
            int next = 0;
            if (CheckBlock(running, 0, next) != 0)
                return kConnFailed;
            if (next != n) {
                ReportConnMessage(IDS_ISO_BLOCK_CHAIN);
                Close();
                return kConnFailed;
            }
        }
        int unused = 0;
        if (CheckBlock(static_cast<int>(n), type, unused) != 0)
            return kConnFailed;
        running = static_cast<int>(n) + 1;
        Sink().StepIt();
    }
    if (running <= 450) {
        int next = 0;
        if (CheckBlock(running, 0, next) != 0)
            return kConnFailed;
        if (next != 0) {
            ReportConnMessage(IDS_ISO_BLOCK_CHAIN);
            Close();
            return kConnFailed;
        }
    }
    return kConnOk;
}
