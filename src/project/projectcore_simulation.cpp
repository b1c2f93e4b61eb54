// CProjectCore: the transfers between the project and the device's own simulation (the
// interface port 0) and the simulated device's lock.
#include "project/projectcore.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "appcore/waiting.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/projectdevice.h"
#include "project/projectids.h"
#include "project/runtimefactory.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An undefined value travels as -32000 in both directions: PutEntryValue sends it in place of the
// value and ReadFromSimulationMulti turns it back into m_bUndefined. The number fits in 16 bits,
// so the narrow integer write carries it unchanged. A defined value of exactly -32000 can't be
// told apart from an undefined one.
constexpr int32_t kUndefinedInt = -32000;
constexpr float kUndefinedFloat = -32000.0f;
constexpr uint32_t kEndDelayMs = 1000;
constexpr const char* kQuickConf = "ConF_qUIC_QuicConf";

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

// True when the exchange's channel can no longer carry calls (no server, time-out,
// server gone): the transfer then fails.
bool ChannelFailed(const CServerLink& link)
{
    // The transfers ask this after a group of calls instead of testing each call's result, so
    // bytes read from the data area count only once this has returned false.
    return !link.IsConnected() || link.IsBroken();
}

// Puts an entry's value where the server's write takes it.
void PutEntryValue(CServerLink::CExchange& ex, const CParamEntry& e, bool bWideInt)
{
    // Numbers go to offset 2, while a string has its length at offset 0 and its text at offset 6.
    // This only fills the data area; the server takes the value when WriteEntry selects the entry
    // and calls WriteValue.
    if (e.m_bFloat) {
        const float f = e.m_bUndefined ? kUndefinedFloat : e.m_fValue;
        ex.PutBytes(2, &f, 4);
    } else if (e.m_bString) {
        std::string text = e.m_strValue;
        // A positive m_nSize is a fixed width: shorter text is filled with blanks and longer text
        // is cut. With m_nSize 8, "AB" is sent as "AB" and six blanks with length 8. Without a
        // size the text keeps its own length.
        const size_t size = e.m_nSize > 0 ? static_cast<size_t>(e.m_nSize) : text.size();
        text.resize(size, ' ');
        ex.PutI16(0, static_cast<int16_t>(size));
        ex.PutText(6, text, size + 1);
    } else if (bWideInt) {
        ex.PutI32(2, e.m_bUndefined ? kUndefinedInt : e.m_nValue);
    } else {
        ex.PutI16(2, static_cast<int16_t>(e.m_bUndefined ? kUndefinedInt : e.m_nValue));
    }
}

// Writes one entry into the server, and recalculates the device after a configuration
// entry (`changed` then turns true). False when the channel failed.
bool WriteEntry(CServerLink& link, const CParamEntry& e, bool bWideInt, bool& changed)
{
    // One lock covers the value, the selection and the write, because they share the link's data
    // area and selected entry; another user of the link in between could change either.
    auto ex = link.Lock();
    PutEntryValue(ex, e, bWideInt);
    ex.Call(ECallFn::SelectEntry, e.m_nId);
    ex.Call(ECallFn::WriteValue, 0);
    // The flag is only ever set here, so over a loop of writes it tells whether at least one
    // configuration entry was among them.
    if (e.m_bConfig) {
        ex.Call(ECallFn::RecalcDevice, 0);
        changed = true;
    }
    return !ChannelFailed(link);
}

// Whether [offset, offset + length) lies in an image of `size` bytes that a data area holds.
bool BlockFits(int32_t offset, int32_t length, int32_t size)
{
    // The sum is formed in 64 bits so that a large offset can't overflow past the check. In an
    // image of 100 bytes, offset 90 with length 10 fits and length 11 does not; an empty block
    // never fits.
    return offset >= 0 && length > 0 && size > 0 && static_cast<size_t>(size) <= CServerLink::kDataSize &&
           static_cast<int64_t>(offset) + length <= size;
}

// What a write while online did: only the values that differ from the device's (the
// reference copy) travel, so the person is told how many did, or that none differed
// and nothing was written. Empty when the plain complete text says it.
std::string OnlineWriteText(int nWritten, bool bChanged)
{
    // Three written values give the complete text with the count 3. No values and no change give
    // the "nothing written" text. No values but a changed transfer block give an empty string,
    // which makes EndSimulationTransfer use its general text.
    if (nWritten > 0) {
        return ResText(IDS_TRANSFER_COMPLETE) + " " + FormatResOrId(IDS_ONLINE_VALUES_WRITTEN, {nWritten});
    }
    if (!bChanged)
        return ResText(IDS_ONLINE_NOTHING_WRITTEN);
    return {};
}

} // namespace

// Null without a simulation, so the transfers test the result before they pause anything.
CServerLink* CProjectCore::SimulationLink() const
{
    return m_pSimulation ? &m_pSimulation->GetLink() : nullptr;
}

bool CProjectCore::IsSimulationServerLost() const
{
    return m_pSimulation && m_pSimulation->IsServerLost();
}

// Requests the pause first and then waits for the device to report it. The caller must hand the
// returned state to RestoreSimulationPause on each way out; a simulation that was already paused
// then stays paused, which also lets pauses nest.
int CProjectCore::PauseSimulation()
{
    int prev = 0;
    if (m_pSimulation)
        prev = m_pSimulation->SetPause(1);
    if (m_pDevice)
        m_pDevice->WaitSimulationPaused();
    return prev;
}

void CProjectCore::RestoreSimulationPause(int nPrevious)
{
    if (m_pSimulation)
        m_pSimulation->SetPause(nPrevious);
}

// The common end of the transfers: the pause as before, the bar at 0 and the result in
// the log (62240 when done; a failed channel is named and the transfer fails).
int CProjectCore::EndSimulationTransfer(int nPause, bool bFailed, bool bAppend, const std::string& doneText)
{
    RestoreSimulationPause(nPause);
    platform::CProgressSink& sink = Sink();
    sink.SetPos(0);
    // The caller's text is used for a success only. A failed transfer ignores it, so callers may
    // build it without looking at the outcome.
    const bool bOwnText = !bFailed && !doneText.empty();
    std::string text = (bOwnText ? doneText : ResText(bFailed ? IDS_SIMULATION_TRANSFER_FAILED : IDS_TRANSFER_COMPLETE)) + "\n";
    // The status line says it too, in place of the wait.
    if (bOwnText) {
        sink.SetInfo(doneText);
        sink.Refresh();
    }
    // A lost server is named, with the way to start it again.
    if (bFailed && IsSimulationServerLost())
        text += ResText(IDS_SIMULATION_SERVER_LOST) + "\n";
    if (bAppend)
        sink.AppendLog(text);
    else
        sink.SetLogText(text);
    // A failure returns at once. A success stays visible for another 1000 ms while messages are
    // pumped; the simulation has its earlier pause state back by then.
    if (bFailed)
        return -1;
    WaitPumping(kEndDelayMs, true);
    return 0;
}

// From the pause onward each exit has to restore it, either through EndSimulationTransfer or
// directly, as the refused password does. The plain return above is possible only because nothing
// is paused yet.
int CProjectCore::WriteToSimulation()
{
    CServerLink* link = SimulationLink();
    if (!link || !m_pParamSet || !m_pRefParamSet)
        return -1;
    platform::CProgressSink& sink = Sink();
    sink.SetTitle(ResText(IDS_WRITING_DEVICE));
    sink.SetInfo(ResText(IDS_PLEASE_WAIT));
    const int nPause = PauseSimulation();
    // A lost server fails the transfer before anything touches the project.
    if (IsSimulationServerLost())
        return EndSimulationTransfer(nPause, true, true);
    if (!CheckDevicePassword(true)) {
        RestoreSimulationPause(nPause);
        sink.SetPos(0);
        sink.AppendLog(ResText(IDS_TRANSFER_COMPLETE) + "\n");
        return -1;
    }
    // Runs after the server and password checks, so a write refused by either leaves the set as it
    // was.
    m_pParamSet->ValidateValues();
    int nWritten = 0;
    bool bChanged = false;
    // Online, only values that differ from the reference set are sent; offline, all transferable
    // ones are.
    const bool failed = !WriteSetIntoSimulation(*link, m_bOnline != 0, &nWritten, &bChanged);
    return EndSimulationTransfer(nPause, failed, true, m_bOnline ? OnlineWriteText(nWritten, bChanged) : std::string());
}

// Works in two stages: single entries first, then the packed transfer blocks laid over the
// simulation's image. Needs both parameter sets and does not pause the simulation itself, so the
// caller must have done so.
bool CProjectCore::WriteSetIntoSimulation(CServerLink& simLink, bool bOnlyChanged, int* pWritten, bool* pChanged)
{
    platform::CProgressSink& sink = Sink();
    CServerLink* link = &simLink;
    // The last two entries stay out: 10 entries give n = 8. The size is made signed before the
    // subtraction, so a set with fewer than two entries gives 0 rather than a huge unsigned
    // number.
    const int n = std::max(0, static_cast<int>(m_pParamSet->m_Entries.size()) - 2);
    sink.SetRange(0, 3 * n, 1);
    m_pParamSet->BuildTransferList(true);
    bool changed = false;
    int written = 0;
    bool failed = ChannelFailed(*link);
    const auto& entries = m_pParamSet->m_Entries;
    const auto& refs = m_pRefParamSet->m_Entries;
    for (int i = 0; i < n && !failed; ++i) {
        sink.StepIt();
        const CParamEntry& e = *entries[static_cast<size_t>(i)];
        // Entries are paired with their reference by position, so both sets must keep the same
        // order. An entry without a counterpart counts as different and is sent.
        const CParamEntry* r = static_cast<size_t>(i) < refs.size() ? refs[static_cast<size_t>(i)].get() : nullptr;
        // The kQuickConf entry passes without the transfer flag or a value, but it still has to be
        // wanted and have m_bTransferEnabled set.
        const bool transferable = (e.m_bTransfer && e.m_bHasValue) || e.m_strEntryName == kQuickConf;
        const bool wanted = !bOnlyChanged || !r || !e.IsEqual(*r);
        if (!transferable || !wanted || !e.m_bTransferEnabled)
            continue;
        failed = !WriteEntry(*link, e, true, changed);
        // Counts attempts, so a write that broke the channel is included; the number reaches the
        // user only after a success.
        ++written;
    }
    if (!failed) {
        // The whole transfer blocks: the device-library server's packed values over the
        // simulation's own, both images checked against their data areas.
        std::vector<std::vector<uint8_t>> blocks;
        int32_t setSize = 0;
        {
            // The blocks are copied out under this lock and it is released before the simulation's
            // link is locked, so the two links are not held together here.
            auto sx = m_pParamSet->m_Server.Lock();
            setSize = sx.Call(ECallFn::ImageLength, 0);
            if (sx.Call(ECallFn::ReadImage, 0) == -1 && ChannelFailed(m_pParamSet->m_Server))
                failed = true;
            for (const CTransferBlock& b : m_pParamSet->m_TransferBlocks) {
                std::vector<uint8_t> data;
                if (BlockFits(b.nAddress, b.nLength, setSize)) {
                    data.resize(static_cast<size_t>(b.nLength));
                    sx.GetBytes(static_cast<size_t>(b.nAddress), data.data(), data.size());
                }
                // A block that doesn't fit is stored as an empty vector, which keeps index k the
                // same in blocks and m_TransferBlocks.
                blocks.push_back(std::move(data));
            }
        }
        if (!failed) {
            // Read, overlay and write back must stay under one lock. ReadImage brings the
            // simulation's own image into the data area, the blocks replace their ranges, and
            // WriteImage returns the whole, so bytes outside the blocks keep the simulation's
            // values.
            auto ex = link->Lock();
            const int32_t simSize = ex.Call(ECallFn::ImageLength, 0);
            ex.Call(ECallFn::ReadImage, 0);
            std::vector<uint8_t> current;
            for (size_t k = 0; k < blocks.size(); ++k) {
                const CTransferBlock& b = m_pParamSet->m_TransferBlocks[k];
                if (blocks[k].empty() || !BlockFits(b.nAddress, b.nLength, simSize))
                    continue;
                current.resize(blocks[k].size());
                ex.GetBytes(static_cast<size_t>(b.nAddress), current.data(), current.size());
                // Compared before PutBytes overwrites the range. A difference sets the flag even
                // if no configuration entry was written, so TakeChangedValues still follows.
                if (current != blocks[k])
                    changed = true;
                ex.PutBytes(static_cast<size_t>(b.nAddress), blocks[k].data(), blocks[k].size());
            }
            ex.Call(ECallFn::WriteImage, 0);
            if (changed)
                ex.Call(ECallFn::TakeChangedValues, 0);
            failed = ChannelFailed(*link);
        }
    }
    // Both results are optional and are filled in on failure too; RestartSimulation leaves them
    // out.
    if (pWritten)
        *pWritten = written;
    if (pChanged)
        *pChanged = changed || written > 0;
    return !failed;
}

// Differs from WriteToSimulation in that it asks for no device password and replaces the log text
// instead of appending to it.
int CProjectCore::WriteToSimulationMulti()
{
    CServerLink* link = SimulationLink();
    if (!link || !m_pParamSet || !m_pRefParamSet)
        return -1;
    platform::CProgressSink& sink = Sink();
    sink.SetTitle(ResText(IDS_WRITING_DEVICE));
    sink.SetInfo(ResText(IDS_PLEASE_WAIT));
    const int nPause = PauseSimulation();
    if (IsSimulationServerLost())
        return EndSimulationTransfer(nPause, true, false);
    m_pParamSet->ValidateValues();
    int nWritten = 0;
    bool bChanged = false;
    const bool failed = !WriteSetIntoSimulationMulti(*link, m_bOnline != 0, &nWritten, &bChanged);
    return EndSimulationTransfer(nPause, failed, false, m_bOnline ? OnlineWriteText(nWritten, bChanged) : std::string());
}

// Sends entries one by one and no blocks. Unlike WriteSetIntoSimulation it covers the last two
// entries, skips strings and writes integers in 16 bits.
bool CProjectCore::WriteSetIntoSimulationMulti(CServerLink& link, bool bOnlyChanged, int* pWritten, bool* pChanged)
{
    platform::CProgressSink& sink = Sink();
    const auto& entries = m_pParamSet->m_Entries;
    const auto& refs = m_pRefParamSet->m_Entries;
    sink.SetRange(0, 2 * static_cast<int>(entries.size()), 1);
    bool changed = false;
    int written = 0;
    bool failed = ChannelFailed(link);
    for (size_t i = 0; i < entries.size() && !failed; ++i) {
        sink.StepIt();
        // Messages are pumped at entries 0, 20, 40 and so on, between two writes, when this method
        // holds no lock on the link.
        if (i % 20 == 0)
            WaitPumping(10, true);
        const CParamEntry& e = *entries[i];
        const CParamEntry* r = i < refs.size() ? refs[i].get() : nullptr;
        if (!e.m_bTransfer || !e.m_bHasValue || e.m_bString)
            continue;
        if (bOnlyChanged && r && e.IsEqual(*r))
            continue;
        failed = !WriteEntry(link, e, false, changed);
        ++written;
    }
    // Only configuration entries set the flag in this method, so a write of other values alone
    // ends without this call.
    if (!failed && changed) {
        link.Call(ECallFn::TakeChangedValues, 0);
        failed = ChannelFailed(link);
    }
    if (pWritten)
        *pWritten = written;
    if (pChanged)
        *pChanged = changed || written > 0;
    return !failed;
}

int CProjectCore::RestartSimulation()
{
    if (!m_pSimulation || !m_pParamSet || !m_pRefParamSet)
        return -1;
    // No cycle runs while the server is exchanged and written.
    const int nPause = PauseSimulation();
    bool failed = !m_pSimulation->RestartServer();
    // Fetched only after the restart, so the values go through the link the simulation has now.
    CServerLink* link = SimulationLink();
    failed = failed || !link;
    if (!failed) {
        // Every value the project holds goes in, as an offline write does, so that the new
        // server never keeps a default in place of one of them. No password is asked:
        // the project restores its own simulated device.
        const CDeviceType& d = m_pParamSet->m_Device;
        // Devices with one of these three flags take the entry-by-entry writer, the others the one
        // with blocks. False for bOnlyChanged matters: a comparison with the reference set would
        // skip equal values that the new server doesn't hold yet.
        failed = d.m_bIsNpx || d.m_bIsQv800 || d.m_bIsHlm ? !WriteSetIntoSimulationMulti(*link, false)
                                                          : !WriteSetIntoSimulation(*link, false);
    }
    // Counting is switched on only once the values are in; after a failure it is left alone.
    if (!failed)
        m_pSimulation->SetCounting(1);
    RestoreSimulationPause(nPause);
    Sink().SetPos(0);
    return failed ? -1 : 0;
}

// Moves the image as a whole: from the simulation into a local buffer, from there into the
// parameter set's server, and then into the entries by RefreshFromServer. The entries are
// refreshed only if both channels held.
int CProjectCore::ReadFromSimulation()
{
    CServerLink* link = SimulationLink();
    if (!link || !m_pParamSet)
        return -1;
    platform::CProgressSink& sink = Sink();
    const int nPause = PauseSimulation();
    bool failed = IsSimulationServerLost() || ChannelFailed(*link);
    if (!failed) {
        std::vector<uint8_t> image;
        {
            auto ex = link->Lock();
            const int32_t size = ex.Call(ECallFn::ImageLength, 0);
            ex.Call(ECallFn::ReadImage, 0);
            // The size is checked before the buffer is made, since a negative one would turn into
            // a huge unsigned length.
            failed = ChannelFailed(*link) || size <= 0 || static_cast<size_t>(size) > CServerLink::kDataSize;
            if (!failed) {
                image.resize(static_cast<size_t>(size));
                ex.GetBytes(0, image.data(), image.size());
            }
        }
        if (!failed) {
            {
                auto sx = m_pParamSet->m_Server.Lock();
                if (!sx.PutBytes(0, image.data(), image.size())) {
                    failed = true;
                } else {
                    sx.Call(ECallFn::WriteImage, 0);
                    sx.Call(ECallFn::AdoptIdentityOrImage, 0);
                }
                failed = failed || ChannelFailed(m_pParamSet->m_Server);
            }
            if (!failed)
                m_pParamSet->RefreshFromServer(false);
        }
    }
    // The data is already in place, so the simulation may go on during the progress display of 100
    // steps of 10 ms, about a second. EndSimulationTransfer later sets the same pause state once
    // more.
    RestoreSimulationPause(nPause);
    sink.SetTitle(ResText(IDS_READING_DEVICE));
    sink.SetInfo(ResText(IDS_PLEASE_WAIT));
    if (!failed) {
        sink.SetRange(0, 100, 1);
        for (int i = 0; i < 100; ++i) {
            sink.StepIt();
            WaitPumping(10, true);
        }
    }
    return EndSimulationTransfer(nPause, failed, false);
}

// Reads entry by entry, strings included, straight into the set. If the channel fails midway, the
// entries already read keep their new values, but StoreValues is not called.
int CProjectCore::ReadFromSimulationMulti()
{
    CServerLink* link = SimulationLink();
    if (!link || !m_pParamSet)
        return -1;
    platform::CProgressSink& sink = Sink();
    const int nPause = PauseSimulation();
    const auto& entries = m_pParamSet->m_Entries;
    sink.SetRange(0, static_cast<int>(entries.size()), 1);
    bool failed = IsSimulationServerLost() || ChannelFailed(*link);
    size_t done = 0;
    for (size_t i = 0; i < entries.size() && !failed; ++i) {
        CParamEntry& e = *entries[i];
        if (!e.m_bTransfer)
            continue;
        sink.StepIt();
        // Counts only transferable entries, and pumps before the link is locked for the next one.
        if (done++ % 20 == 0)
            WaitPumping(10, true);
        auto ex = link->Lock();
        ex.Call(ECallFn::SelectEntry, e.m_nId);
        ex.Call(ECallFn::ReadValue, 0);
        // Tested before decoding, so leftover bytes in the data area are not taken for a value.
        if ((failed = ChannelFailed(*link)))
            break;
        if (e.m_bFloat) {
            float f = 0.0f;
            ex.GetBytes(2, &f, 4);
            // Compares the bit pattern, which works because -32000 has an exact float form. An
            // undefined entry keeps its old m_fValue and only gets the flag; integers below behave
            // likewise.
            if (std::memcmp(&f, &kUndefinedFloat, 4) == 0) {
                e.m_bUndefined = 1;
            } else {
                e.m_fValue = f;
                e.m_bUndefined = 0;
            }
        } else if (e.m_bString) {
            const size_t len = ex.GetU16(0);
            // The text starts at offset 6, so the reported length is capped at what remains of the
            // data area behind it.
            e.m_strValue = ex.GetText(6, std::min<size_t>(len + 1, CServerLink::kDataSize - 6));
            e.m_bUndefined = 0;
        } else {
            const int16_t v = ex.GetI16(2);
            if (v == kUndefinedInt) {
                e.m_bUndefined = 1;
            } else {
                e.m_nValue = v;
                e.m_bUndefined = 0;
            }
        }
    }
    if (!failed)
        m_pParamSet->StoreValues();
    return EndSimulationTransfer(nPause, failed, false);
}

// The register comes from the device's layout table, so it follows the device type. The state is
// written to pState only on success.
int CProjectCore::ReadSimulationLockState(int16_t* pState)
{
    CServerLink* link = SimulationLink();
    if (!link || !m_pParamSet || !pState)
        return -1;
    auto ex = link->Lock();
    ex.Call(ECallFn::SelectEntry, m_pParamSet->m_Device.m_wLayout[LW_LOCK_STATE_REGISTER]);
    ex.Call(ECallFn::ReadValue, 0);
    if (ChannelFailed(*link))
        return -1;
    *pState = ex.GetI16(2);
    return 0;
}

// Returns 0 when the code was accepted, 1 when it was refused or the channel failed, and -1
// without a link or parameter set.
int CProjectCore::SendAccessCodeToSimulation(const std::string& code)
{
    CServerLink* link = SimulationLink();
    if (!link || !m_pParamSet)
        return -1;
    const int nPause = PauseSimulation();
    int16_t state = 0;
    bool failed = false;
    {
        auto ex = link->Lock();
        // Read as a decimal number: "0123" gives 123, while an empty or non-numeric code gives 0.
        ex.PutI32(2, static_cast<int32_t>(std::strtol(code.c_str(), nullptr, 10)));
        ex.Call(ECallFn::SelectEntry, m_pParamSet->m_Device.m_wLayout[LW_ACCESS_CODE_REGISTER]);
        ex.Call(ECallFn::WriteValue, 0);
        // This locks the link again while ex is still held, so it relies on the same thread being
        // able to take the lock twice.
        failed = ReadSimulationLockState(&state) != 0;
    }
    RestoreSimulationPause(nPause);
    // Any state from 1 upward counts as accepted; 0 leads to the wrong-password text.
    if (!failed && state >= 1)
        return 0;
    platform::CProgressSink& sink = Sink();
    sink.AppendLog(ResText(IDP_WRONG_PROJECT_PASSWORD) + "\n");
    sink.EnableOk(true);
    return 1;
}

// Gives the register's signed 16-bit value as decimal text, the form SendAccessCodeToSimulation
// parses back. On failure the caller's string is left unchanged.
int CProjectCore::ReadSimulatedPassword(std::string& code)
{
    CServerLink* link = SimulationLink();
    const CParamEntry* e = m_pParamSet ? m_pParamSet->FindEntry("ConF_ohnE_Password") : nullptr;
    if (!link || !e)
        return -1;
    auto ex = link->Lock();
    ex.Call(ECallFn::SelectEntry, e->m_wRegister);
    ex.Call(ECallFn::ReadValue, 0);
    if (ChannelFailed(*link))
        return -1;
    code = std::to_string(ex.GetI16(2));
    return 0;
}
