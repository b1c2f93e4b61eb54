// CSimLibrary: the simulation server's function table on top of the device library.
#include "simlibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace simproto;

int16_t Get16(const uint8_t* d, size_t off)
{
    int16_t v;
    std::memcpy(&v, d + off, 2);
    return v;
}
uint32_t GetU32(const uint8_t* d, size_t off)
{
    uint32_t v;
    std::memcpy(&v, d + off, 4);
    return v;
}
void Put16(uint8_t* d, size_t off, int32_t v)
{
    const int16_t x = static_cast<int16_t>(v);
    std::memcpy(d + off, &x, 2);
}
void Put32(uint8_t* d, size_t off, int32_t v)
{
    std::memcpy(d + off, &v, 4);
}

// A value as the snapshot's integer elements take it: held to the 32-bit range (no number
// is 0), so that the conversion stays defined whatever an entry holds.
double InInt32Range(double v)
{
    return std::isfinite(v) ? std::clamp(v, -2147483648.0, 2147483647.0) : 0.0;
}

// A value as a float element: beyond the float range it is the infinity of its sign.
float AsFloat(double v)
{
    if (std::isfinite(v) && std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

} // namespace

CSimLibrary::CSimLibrary(const famdata::Family& family, const famdata::CTextTable& texts, int version)
    : m_lib(family, texts, version), m_firmware(m_lib), m_input(kInputImageSize, 0)
{
}

CSimLibrary::~CSimLibrary()
{
    if (m_pLog)
        std::fclose(m_pLog);
}

bool CSimLibrary::OpenCallLog(const char* path)
{
    if (m_pLog)
        std::fclose(m_pLog);
    m_pLog = path && *path ? std::fopen(path, "a") : nullptr;
    return m_pLog != nullptr;
}

int32_t CSimLibrary::Call(ECallFn function, int32_t argument, uint8_t* data)
{
    const int32_t result = Dispatch(function, argument, data);
    if (m_pLog) {
        std::fprintf(m_pLog, "%d %d %d\n", static_cast<int>(function), static_cast<int>(argument),
                     static_cast<int>(result));
        std::fflush(m_pLog);
    }
    return result;
}

int32_t CSimLibrary::Dispatch(ECallFn function, int32_t argument, uint8_t* data)
{
    switch (function) {
    case ECallFn::LoadDescription: {
        const int32_t rc = m_lib.Call(function, argument, data);
        if (rc == 0) {
            // The identity given before the cold start counts from now on.
            m_lib.Call(ECallFn::RecalcDevice, 0, data);
            m_firmware.Restart(true);
        }
        return rc;
    }
    case ECallFn::AdoptIdentityOrImage: {
        const int32_t rc = m_lib.Call(function, argument, data);
        if (rc == 0)
            m_firmware.Restart(false);
        return rc;
    }
    case ECallFn::TakeChangedValues:
        if (argument == kHoldStopped) {
            m_bHold = true;
            return 0;
        }
        // Values were written: the device-wide values follow them.
        return m_lib.IsLoaded() ? m_lib.Call(ECallFn::RecalcDevice, 0, data) : -1;
    case ECallFn::SimRunCycle:
        if (!m_lib.IsLoaded())
            return -1;
        m_firmware.Cycle(m_input.data(), m_bHold);
        m_bHold = false;
        return 0;
    case ECallFn::SimInputs:
        std::memcpy(m_input.data(), data, kInputImageSize);
        return 0;
    case ECallFn::SimOutputs:
        std::memcpy(data, m_firmware.Status(), kStatusImageSize);
        return 0;
    case ECallFn::ConnectionTable:
        std::memset(data, 0, kPanelImageSize);
        m_firmware.FillPanel(data);
        return 0;
    case ECallFn::SimStatus:
        std::memcpy(data, m_firmware.Records(), kRecordsSize);
        return 0;
    case ECallFn::SimRequestBlock:
        return RequestBlock(data);
    case ECallFn::SimBlockData:
        BlockData(data);
        return static_cast<int32_t>(m_nSnapshotEnd);
    case ECallFn::SimForgetBlocks:
        m_blocks.clear();
        m_nSnapshotEnd = 0;
        return 0;
    case ECallFn::SimPortRequest: {
        const size_t length = static_cast<uint16_t>(Get16(data, kPortLength));
        const bool binary = Get16(data, kPortBinary) != 0;
        m_answer.clear();
        m_textAnswer.clear();
        m_bAnswerPending = true;
        m_bTextAnswer = !binary;
        // Binary requests are Modbus RTU frames, text ones ISO 1745 request bodies.
        if (binary && length <= kPortBinarySize && m_portHandler)
            m_answer = m_portHandler(data + kPortData, length);
        if (!binary && length < kPortTextSize && m_textHandler) {
            const char* text = reinterpret_cast<const char*>(data + kPortData);
            m_textAnswer = m_textHandler(std::string(text, strnlen(text, length)));
        }
        if (m_answer.size() > kPortBinarySize)
            m_answer.clear();
        if (m_textAnswer.size() >= kPortTextSize)
            m_textAnswer.clear();
        return 0;
    }
    case ECallFn::SimPortAnswer:
        if (m_bTextAnswer) {
            std::memset(data, 0, kPortData + kPortTextSize);
            Put16(data, kPortLength, static_cast<int32_t>(m_textAnswer.size()));
            Put16(data, kPortBinary, 0);
            std::memcpy(data + kPortData, m_textAnswer.data(), m_textAnswer.size());
            m_bAnswerPending = false;
            return static_cast<int32_t>(m_textAnswer.size());
        }
        std::memset(data, 0, kPortData + kPortBinarySize);
        Put16(data, kPortLength, static_cast<int32_t>(m_answer.size()));
        Put16(data, kPortBinary, 1);
        if (!m_answer.empty())
            std::memcpy(data + kPortData, m_answer.data(), m_answer.size());
        m_bAnswerPending = false;
        return static_cast<int32_t>(m_answer.size());
    case ECallFn::WriteValue:
        return WriteValue(data);
    default:
        return m_lib.Call(function, argument, data);
    }
}

// 204: the width of the value comes from the entry's kind; the size word in front of it
// may be whatever the data area held before (a single-value write puts only the value).
int32_t CSimLibrary::WriteValue(uint8_t* data)
{
    const long selected = m_lib.SelectedIndex();
    if (m_lib.IsLoaded() && selected >= 0) {
        const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(selected)];
        if (e.kind != famdata::Kind::String)
            Put16(data, 0, e.kind == famdata::Kind::Float ? 4 : e.size);
    }
    const int32_t rc = m_lib.Call(ECallFn::WriteValue, 0, data);
    if (rc == 0)
        m_firmware.NoteWritten(selected);
    return rc;
}

// 134: a block of the snapshot. Each block gets the next free place, 4 bytes per element
// whatever its kind; a block that would end past the data area is refused.
int32_t CSimLibrary::RequestBlock(const uint8_t* data)
{
    const int count = Get16(data, kBlockCount);
    const uint32_t kind = GetU32(data, kBlockKind);
    const uint32_t address = GetU32(data, kBlockAddress);
    if (count <= 0 || (kind != kKindBytes && kind != kKindWords && kind != kKindLongs))
        return -1;
    const size_t size = static_cast<size_t>(count) * kSnapshotElement;
    if (m_nSnapshotEnd > callproto::kDataSize || size > callproto::kDataSize - m_nSnapshotEnd)
        return -1;
    Block b;
    b.address = address;
    b.kind = kind;
    b.count = count;
    b.offset = m_nSnapshotEnd;
    // A block registered again at the same address moves to its new place.
    std::erase_if(m_blocks, [address](const Block& o) { return o.address == address; });
    m_blocks.push_back(b);
    m_nSnapshotEnd += size;
    return static_cast<int32_t>(b.offset);
}

// 135: the current values of every registered block at its offset. Element k of a block is
// the entry whose id is the block's address + k (floats one address each): bytes and words
// hold the number, 32-bit elements an integer or a float's bits. An address without an
// entry reads 0. In an ISO 1745 family the address is an address word, and element k is
// value k of what the ISO 1745 read at that address gives (32-bit elements as floats).
void CSimLibrary::BlockData(uint8_t* data) const
{
    bool bFirst = true;
    std::vector<double> iso;
    for (const Block& b : m_blocks) {
        uint8_t* out = data + b.offset;
        std::memset(out, 0, static_cast<size_t>(b.count) * kSnapshotElement);
        if (m_isoBlockHandler && m_isoBlockHandler(b.address, b.kind == kKindLongs, bFirst, iso)) {
            bFirst = false;
            for (int k = 0; k < b.count && static_cast<size_t>(k) < iso.size(); ++k) {
                const double v = iso[static_cast<size_t>(k)];
                if (b.kind == kKindBytes)
                    out[k] = static_cast<uint8_t>(static_cast<int32_t>(InInt32Range(v)));
                else if (b.kind == kKindWords)
                    Put16(out, 2 * static_cast<size_t>(k), static_cast<int32_t>(std::lround(InInt32Range(v))));
                else {
                    const float f = AsFloat(v);
                    std::memcpy(out + 4 * static_cast<size_t>(k), &f, 4);
                }
            }
            continue;
        }
        for (int k = 0; k < b.count; ++k) {
            const long entry = m_lib.EntryById(static_cast<int32_t>(b.address + static_cast<uint32_t>(k)));
            if (entry < 0)
                continue;
            const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(entry)];
            if (e.kind == famdata::Kind::String)
                continue;
            const double v = m_lib.GetNumber(static_cast<size_t>(entry));
            if (b.kind == kKindBytes)
                out[k] = static_cast<uint8_t>(static_cast<int32_t>(InInt32Range(v)));
            else if (b.kind == kKindWords)
                Put16(out, 2 * static_cast<size_t>(k), static_cast<int32_t>(std::lround(InInt32Range(v))));
            else if (e.kind == famdata::Kind::Float) {
                const float f = AsFloat(v);
                std::memcpy(out + 4 * static_cast<size_t>(k), &f, 4);
            } else
                Put32(out, 4 * static_cast<size_t>(k), static_cast<int32_t>(InInt32Range(v)));
        }
    }
}
