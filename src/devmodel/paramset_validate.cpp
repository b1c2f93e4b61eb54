// CParamSet validation and references: value repair before saving and writing, the
// reference slots of displays, fieldbus lists and CAN maps, module references and the
// copy of one program's values into another.
#include "devmodel/paramrules.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Kinds 2 to 6 are the ones CountReferences walks slot by slot; for another kind it answers 1
// without looking at the slots.
bool IsScreenOrListKind(int kind)
{
    return kind >= 2 && kind <= 6;
}

} // namespace

// The name depends on the device as well as on kind and slot, so callers build it anew for a
// lookup and must expect FindEntry to return null.
std::string CParamSet::BuildReferenceName(int kind, int i) const
{
    return CParamRules::BuildReferenceName(kind, i, m_Device);
}

// Works on a take-all-or-nothing basis: the entries are repaired in memory, then stored together
// and read back. When the server is lost or the store or refresh fails, the values taken at the
// start are put back and the result is false.
bool CParamSet::ValidateValues()
{
    // Limits and enumerations come from the server: without it nothing is validated and
    // nothing changes.
    if (IsServerLost())
        return false;
    // Must be taken before the first repair, since lost() restores from it on the later exits.
    SValueState before;
    TakeValues(before);
    auto lost = [&]() {
        PutValues(before);
        return false;
    };
    if (m_pProgress)
        m_pProgress->SetRange(0, static_cast<int>(m_Entries.size()), 1);
    // Nothing is stored before the end, so what the server says of one entry does not
    // change while the others are validated: it is asked in lists up front, and one by
    // one only for what a list did not give.
    SValidationLists lists;
    if (!ReadValidationLists(lists))
        return lost();
    int n = 0;
    // Skipped entries are counted in the progress too, so n ends at the size given as the range.
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        CParamEntry& e = *m_Entries[i];
        ReportProgress(++n);
        if (!e.m_bHasValue || e.m_bTreeNode)
            continue;
        // Strings are checked against their size alone, with no question to the server.
        if (e.m_bString) {
            CParamRules::ValidateString(e.m_strValue, e.m_nSize);
            continue;
        }
        if (!e.m_bEnum) {
            float fMin = 0, fMax = 0;
            int16_t bOff = 0;
            // listed[i] is set when a list call gave this entry's limits; otherwise the entry asks
            // for itself, and the link has to be checked before its answer is used.
            if (lists.listed[i]) {
                fMin = lists.limits[i].fMin;
                fMax = lists.limits[i].fMax;
                bOff = lists.limits[i].bOff;
            } else {
                e.GetLimits(fMin, fMax, bOff);
                if (m_Server.IsBroken())
                    return lost();
            }
            // An entry that cannot be off is never left undefined.
            if (!bOff)
                e.m_bUndefined = 0;
            // An integer that is undefined or holds kNoValue skips the clamp while bOff is set,
            // because the clamp would turn "off" into a number. With bOff at 0 the flag was just
            // cleared and the clamp runs in any case.
            if (e.m_bFloat)
                CParamRules::ValidateFloat(e.m_fValue, e.m_bUndefined, fMin, fMax, bOff != 0);
            else if (!(bOff && (e.m_bUndefined || e.m_nValue == CParamRules::kNoValue)))
                e.m_nValue = CParamRules::ClampInteger(e.m_nValue, fMin, fMax, e.m_nSize);
            continue;
        }
        // A value that is not in the list becomes the first one listed: with 0, 2, 3 allowed, a
        // stored 1 turns into 0. An empty list leaves the value alone.
        if (lists.listed[i]) {
            const std::vector<int>& values = lists.enumValues[i];
            if (!values.empty() && std::find(values.begin(), values.end(), e.m_nValue) == values.end())
                e.m_nValue = values.front();
            continue;
        }
        // Enumerations without server values come here too, as ReadValidationLists does not ask
        // for them.
        const auto items = e.EnumItems();
        if (m_Server.IsBroken())
            return lost();
        if (!items.empty() &&
            std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.first == e.m_nValue; }))
            e.m_nValue = items.front().first;
    }

    const CDeviceType& d = m_Device;
    // A slot count of 0 gives a last index of -1, which ClearReferenceKind takes as nothing to do.
    // Of kind 1, slot 2 alone is treated.
    if (d.m_bIsStandard) {
        ClearReferenceKind(2, 0, m_nScreenCount - 1);
        ClearReferenceKind(1, 2, 2);
    }
    // Kinds 3 and 4 go before 5 and 6: GetMaxReferences may derive the limit of 5 and 6 from
    // CountReferences of 3 and 4, so those slots must be settled first.
    if (d.m_bHasFieldbusData || d.m_bIsOrsolanModular) {
        ClearReferenceKind(3, 0, m_nBusRefCount - 1);
        ClearReferenceKind(4, 0, m_nBusRefCount - 1);
    }
    if (d.m_bIsOrsolanModular) {
        if (!d.m_bIsDov) {
            ClearReferenceKind(5, 0, m_nIndexRefCount - 1);
            ClearReferenceKind(6, 0, m_nIndexRefCount - 1);
        }
        if (d.m_bIsWko)
            for (int kind = 8; kind <= 15; ++kind)
                ClearReferenceKind(kind, 0, m_nExtRefCount - 1);
    }
    // The reference slots were changed in memory only; this stores them along with the repaired
    // values. The refresh runs only after a successful store.
    if (!StoreValues() || RefreshFromServer(false) < 0)
        return lost();
    return true;
}

// Sends the ids in batches and hands each answer to take, with the position of its first entry in
// indices and the number answered. Returns 1 when the whole list was answered (also for an empty
// one), 0 when the server gave no usable answer, and -1 when the link broke. After a 0, what
// earlier batches delivered stays in place.
template <class Take> int CParamSet::AskLists(ECallFn function, const std::vector<size_t>& indices, Take take)
{
    // Held across the batches, because request and answer share the exchange's data area: take has
    // to read its records before the next request is put there.
    auto ex = m_Server.Lock();
    size_t next = 0;
    while (next < indices.size()) {
        const size_t count = std::min(indices.size() - next, static_cast<size_t>(callproto::kValueListMax));
        // Request layout: the count at offset 0, then the ids as 32-bit values from offset 4, so
        // the third id is at offset 12.
        ex.PutI32(0, static_cast<int32_t>(count));
        for (size_t k = 0; k < count; ++k)
            ex.PutI32(4 + 4 * k, m_Entries[indices[next + k]]->m_nId);
        const int32_t answered = ex.Call(function, 0);
        if (m_Server.IsBroken())
            return -1;
        // A server without the function (or with a wrong answer) is asked entry by entry.
        if (answered <= 0 || static_cast<size_t>(answered) > count)
            return 0;
        take(ex, next, static_cast<size_t>(answered));
        // The server may answer fewer than asked: after 3 of 5, the next request starts at index 3
        // with the remaining 2. Since answered is at least 1 here, the loop ends.
        next += static_cast<size_t>(answered);
    }
    return 1;
}

// Returns false only if the link broke. A list call that is not supported leaves listed at 0, and
// ValidateValues then asks for those entries singly.
bool CParamSet::ReadValidationLists(SValidationLists& lists)
{
    // The three vectors run parallel to m_Entries, so one index i serves them all.
    lists.listed.assign(m_Entries.size(), 0);
    lists.limits.assign(m_Entries.size(), {});
    lists.enumValues.assign(m_Entries.size(), {});
    // The entries the validation asks the server about: numbers for their limits, and
    // enumerations that take their values from the server.
    std::vector<size_t> numbers, enums;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        const CParamEntry& e = *m_Entries[i];
        if (!e.m_bHasValue || e.m_bTreeNode || e.m_bString || !e.GetServer())
            continue;
        if (!e.m_bEnum)
            numbers.push_back(i);
        else if (e.m_bServerValue)
            enums.push_back(i);
    }
    std::vector<uint8_t> records;
    const int limits = AskLists(ECallFn::LimitsList, numbers, [&](CServerLink::CExchange& ex, size_t first, size_t n) {
        records.resize(callproto::kLimitsListRecord * n);
        ex.GetBytes(0, records.data(), records.size());
        // Limit records have a fixed length and begin with a 32-bit status. A status other than 0
        // leaves the entry unlisted without affecting its neighbours.
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* r = records.data() + callproto::kLimitsListRecord * k;
            int32_t status = -1;
            std::memcpy(&status, r, 4);
            if (status != 0)
                continue;
            // The answer follows the order of the request, so first + k leads back through numbers
            // to the entry index.
            const size_t i = numbers[first + k];
            SValidationLists::SLimits& l = lists.limits[i];
            m_Entries[i]->TakeLimits(r + callproto::kLimitsListLimits, l.fMin, l.fMax, l.bOff);
            lists.listed[i] = 1;
        }
    });
    if (limits < 0)
        return false;
    const int values = AskLists(ECallFn::EnumValueList, enums, [&](CServerLink::CExchange& ex, size_t first, size_t n) {
        // Records of different lengths: each one's count first, then its values.
        size_t pos = 0;
        for (size_t k = 0; k < n; ++k) {
            const int32_t count = ex.GetI32(pos);
            // A negative count marks a record of just its 4 count bytes, so the walk can go on
            // behind it. After a count that does not fit, the start of the next record is unknown.
            if (count < 0 || !CServerLink::CExchange::Fits(pos + 4, 2 * static_cast<size_t>(count))) {
                pos += 4;
                if (count < 0)
                    continue;
                break; // a record the data area cannot hold: the rest one by one
            }
            const size_t i = enums[first + k];
            // As long as the walk one by one goes.
            const size_t kept = std::min(static_cast<size_t>(count), static_cast<size_t>(CParamEntry::kMaxEnumSteps));
            std::vector<int>& out = lists.enumValues[i];
            out.resize(kept);
            for (size_t v = 0; v < kept; ++v)
                out[v] = ex.GetI16(pos + 4 + 2 * v);
            // Moves by the full count, even if fewer values were kept; otherwise the next record
            // would be read from the middle of this one. A count of 3 takes 4 + 6 = 10 bytes.
            pos += 4 + 2 * static_cast<size_t>(count);
            lists.listed[i] = 1;
        }
    });
    return values >= 0;
}

// Returns true when the slots were left as they were and false when they were changed. Changes
// stay in memory: storing them is up to the caller.
bool CParamSet::ClearReferenceKind(int kind, int first, int last)
{
    if (first < 0 || last < first)
        return true;
    std::vector<CParamEntry*> slotEntries;
    std::vector<int32_t> values;
    // A slot without an entry stands as 0, which keeps values and slotEntries in step for the copy
    // back.
    for (int i = first; i <= last; ++i) {
        CParamEntry* e = FindEntry(BuildReferenceName(kind, i));
        slotEntries.push_back(e);
        values.push_back(e ? e->m_nValue : 0);
    }
    // SIZE_MAX means no upper limit. Otherwise the limit is counted from first, as values[0]
    // belongs to that slot: max 3 with first 1 gives 2.
    size_t removeFrom = SIZE_MAX;
    if (m_Device.m_bIsOrsolanModular && !m_Device.m_bHasFieldbusData &&
        (kind == 5 || kind == 6 || (kind >= 8 && kind <= 15))) {
        const int max = GetMaxReferences(kind);
        removeFrom = max <= first ? 0 : static_cast<size_t>(max - first);
    }
    const bool moved = CParamRules::CompactReferences(
        values, [this](int32_t id) { return FindEntryById(id) != nullptr; }, removeFrom);
    if (!moved)
        return true;
    for (size_t i = 0; i < slotEntries.size(); ++i)
        if (slotEntries[i])
            slotEntries[i]->m_nValue = values[i];
    return false;
}

// Sets the slot in memory in any case and writes it only if the entry has a value. The id is not
// looked up, so the caller answers for its being a real entry.
void CParamSet::SetReference(int kind, int slot, int32_t id)
{
    CParamEntry* e = FindEntry(BuildReferenceName(kind, slot));
    if (!e)
        return;
    e->m_nValue = id;
    if (e->m_bHasValue)
        e->Write();
}

// Counts the filled slots up to the first gap: 7, 9, 0, 4 gives 2. It therefore relies on slots
// without gaps, and a missing entry ends the count like an empty slot.
int CParamSet::CountReferences(int kind) const
{
    if (!IsScreenOrListKind(kind))
        return 1;
    const int slots = kind == 2 ? m_nScreenCount : (kind <= 4 ? m_nBusRefCount : m_nIndexRefCount);
    int n = 0;
    for (; n < slots; ++n) {
        const CParamEntry* e = FindEntry(BuildReferenceName(kind, n));
        if (!e || e->m_nValue == 0)
            break;
    }
    return n;
}

// On modular devices without fieldbus data this is the highest channel with a value other than 0,
// searched from the top: if 1 and 3 are set, the result is 3, not 2. A missing entry reads as 0
// and is passed over.
int CParamSet::GetActiveChannels() const
{
    if (!(m_Device.m_bIsOrsolanModular && !m_Device.m_bHasFieldbusData))
        return m_iChannel;
    for (int n = m_iChannel; n >= 1; --n)
        if (GetValue("ConF_Cntr_Zykluszeit", n) != 0)
            return n;
    return 0;
}

int CParamSet::GetMaxReferences(int kind) const
{
    const CDeviceType& d = m_Device;
    if (!d.m_bIsOrsolanModular)
        return m_nIndexRefCount;
    if (d.m_bIsWko && (kind == 5 || kind == 6 || (kind >= 8 && kind <= 15))) {
        // Starts from 3 or 4 and loses one for each module-relative reference already in the
        // slots, so two of them leave 1 of 3. A low word above 65520 settles the limit at 1 at
        // once.
        int max = (kind == 5 || kind == 6) ? 3 : 4;
        const int slots = (kind == 5 || kind == 6) ? m_nIndexRefCount : m_nExtRefCount;
        for (int i = 0; i < slots; ++i) {
            const CParamEntry* e = FindEntry(BuildReferenceName(kind, i));
            if (!e || e->m_nValue == 0)
                continue;
            if ((static_cast<uint32_t>(e->m_nValue) & 0xFFFF) > 65520)
                return 1;
            if (IsModuleRelativeId(e->m_nValue))
                --max;
        }
        return std::max(max, 0);
    }
    if (!d.m_bHasFieldbusData && (kind == 5 || kind == 6)) {
        // Zero channels must return here, before the division below. With 27 references of kind 3
        // and 30 channels, kind 5 gets (127 - 27) / 30 = 3, if there are that many slots.
        const int channels = GetActiveChannels();
        if (channels <= 0)
            return 0;
        return std::min(m_nIndexRefCount, (127 - CountReferences(kind == 5 ? 3 : 4)) / channels);
    }
    return m_nIndexRefCount;
}

int CParamSet::GetReferenceTexts(int kind, int slot, std::string& nameText, std::string& description,
                                 std::string& channelText, std::string& listText)
{
    nameText.clear(), description.clear(), channelText.clear(), listText.clear();
    CParamEntry* e = FindEntry(BuildReferenceName(kind, slot));
    if (!e)
        return -1;
    const int32_t v = e->m_nValue;
    if (v == 0)
        return v;
    CParamEntry* target = FindEntryById(v);
    if (!target) {
        nameText = description = channelText = listText = "???";
        return v;
    }
    nameText = target->m_strDisplayName;
    description = target->m_strDescription;
    if (nameText.empty())
        target->GetNameTexts(nameText, description);

    const bool indexed = kind == 5 || kind == 6;
    if (indexed) {
        channelText = "1..." + std::to_string(GetActiveChannels());
    } else {
        // The channel is the top byte of the id, shifted unsigned so that a high bit is not
        // dragged along: 0x03000010 gives 3.
        const uint32_t c = static_cast<uint32_t>(v) >> 24;
        const std::string& name = target->m_strEntryName;
        if (c >= 1 && c <= 30) {
            if (name.find("Signal_Out") != std::string::npos || name.find("PArA_Out") != std::string::npos) {
                std::string module, source;
                GetSignalSourceTexts(*target, module, source);
                // For these outputs the channel is what follows the first dash of the source text:
                // "X-2" gives "2".
                const size_t dash = source.find('-');
                channelText = dash == std::string::npos ? "-" : source.substr(dash + 1);
            } else if (name.find("Signal_SamAlar") != std::string::npos) {
                channelText = "-";
            } else {
                channelText = std::to_string(c);
            }
        } else {
            channelText = "-";
        }
    }

    if (indexed) {
        // Positions in the list: the entries of kind 3 or 4 come first, then one run of step
        // entries per channel. With start 10, step 2 and slot 1, three channels give 11, 13, 15.
        const int start = CountReferences(kind == 5 ? 3 : 4);
        const int step = std::min(CountReferences(kind), GetMaxReferences(kind));
        std::vector<std::string> parts;
        for (int j = 0; j < GetActiveChannels(); ++j)
            parts.push_back(std::to_string(start + step * j + slot));
        for (size_t i = 0; i < parts.size(); ++i) {
            // More than four positions are shortened to the first three and the last: six channels
            // in the example above give "11, 13, 15, ..., 21".
            if (parts.size() > 4 && i == 3) {
                listText += ", ..., " + parts.back();
                break;
            }
            listText += (i ? ", " : "") + parts[i];
        }
    } else {
        listText = std::to_string(m_Device.m_bIsWko ? slot + 1 : slot);
    }
    return v;
}

void CParamSet::ConvertModuleReferences()
{
    if (!m_Device.m_bIsOrsolanModular || m_Device.m_bIsDov)
        return;
    // last is inclusive. Slots the device does not have are skipped, so a fixed bound serves
    // devices with fewer; only changed values are written.
    auto convert = [this](int kind, int last) {
        for (int i = 0; i <= last; ++i) {
            CParamEntry* e = FindEntry(BuildReferenceName(kind, i));
            if (!e || e->m_nValue == 0)
                continue;
            const int32_t v = CParamRules::ConvertModuleReference(e->m_nValue, m_Device.m_wLayout[LW_FLOAT_BASE]);
            if (v != e->m_nValue) {
                e->m_nValue = v;
                e->Write();
            }
        }
    };
    convert(3, 239);
    convert(4, 239);
    if (m_Device.m_bIsWko)
        for (int kind = 8; kind <= 15; ++kind)
            convert(kind, 3);
}

// Walks the description section of the source program and lets ProgramEntryName derive each name's
// counterpart in the target. Names without a counterpart, or with an entry missing on either side,
// are passed over.
void CParamSet::CopyProgram(int from, int to)
{
    if (from == to)
        return;
    char section[32];
    std::snprintf(section, sizeof section, "PRG_PROG%d", from);
    CDescTree walk(m_DescTree);
    if (!walk.Start(section))
        return;
    std::string key, name, target;
    while (walk.NextTreeItem(key, name, "value|evalue")) {
        if (!CParamRules::ProgramEntryName(name, to, target))
            continue;
        CParamEntry* src = FindEntry(name);
        CParamEntry* dst = FindEntry(target);
        if (src && dst) {
            dst->CopyFrom(*src);
            dst->Write();
        }
    }
    LogTreeFaults(walk);
}
