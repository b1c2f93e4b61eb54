// devserver_dump: runs a fixed sequence of calls against every device server in a folder
// (every "DT*.vkl" and "DS*.vkl") and prints, per server, the number of calls and a digest
// of every result and every data area they left, or with --log every call. Two builds
// whose servers answer byte for byte alike print the same lines: a check for changes that
// must not change what a server answers (its loading, its indexes).
//
//   devserver_dump <program folder> [--log]
#include "devmodel/callprotocol.h"
#include "devmodel/serverlink.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kWatched = 4096; // data bytes cleared before and digested after each call

class CDump
{
public:
    CDump(CServerLink& link, bool log) : m_link(link), m_bLog(log) {}

    // One call: the data area cleared, `input` put at 0, then the result and the data area.
    int32_t Call(ECallFn fn, int32_t arg, const std::vector<uint8_t>& input = {})
    {
        auto ex = m_link.Lock();
        ex.Clear(0, kWatched);
        if (!input.empty())
            ex.PutBytes(0, input.data(), input.size());
        const int32_t result = ex.Call(fn, arg);
        size_t length = kWatched;
        // The image and the packed blocks may be longer than the watched bytes.
        if ((fn == ECallFn::ReadImage || fn == ECallFn::PackBlock || fn == ECallFn::ConnectionTable) && result > 0)
            length = std::max(length, std::min<size_t>(static_cast<size_t>(result), CServerLink::kDataSize));
        m_data.resize(length);
        ex.GetBytes(0, m_data.data(), length);
        Mix(static_cast<uint32_t>(fn));
        Mix(static_cast<uint32_t>(arg));
        Mix(static_cast<uint32_t>(result));
        for (const uint8_t b : m_data)
            Mix(b);
        ++m_nCalls;
        if (m_bLog) {
            uint64_t h = 14695981039346656037ULL;
            for (const uint8_t b : m_data)
                h = (h ^ b) * 1099511628211ULL;
            std::printf("%d %d -> %d %016" PRIx64 "\n", static_cast<int>(fn), arg, result, h);
        }
        return result;
    }
    int32_t CallText(ECallFn fn, int32_t arg, const std::string& text)
    {
        std::vector<uint8_t> in(text.begin(), text.end());
        in.push_back(0);
        return Call(fn, arg, in);
    }
    int32_t Data32(size_t offset) const
    {
        int32_t v = 0;
        std::memcpy(&v, m_data.data() + offset, 4);
        return v;
    }
    uint64_t Digest() const { return m_nHash; }
    size_t Calls() const { return m_nCalls; }

private:
    void Mix(uint32_t v) { m_nHash = (m_nHash ^ v) * 1099511628211ULL; }

    CServerLink& m_link;
    bool m_bLog;
    std::vector<uint8_t> m_data;
    uint64_t m_nHash = 14695981039346656037ULL;
    size_t m_nCalls = 0;
};

// A write of a number (size at 0, value at 2) or of a text (length at 0, text at 6).
std::vector<uint8_t> NumberInput(int32_t size, int32_t value)
{
    std::vector<uint8_t> in(16, 0);
    const int16_t s = static_cast<int16_t>(size);
    std::memcpy(in.data(), &s, 2);
    std::memcpy(in.data() + 2, &value, 4);
    return in;
}
std::vector<uint8_t> TextInput(const std::string& text)
{
    std::vector<uint8_t> in(6 + text.size() + 1, 0);
    const int16_t s = static_cast<int16_t>(text.size());
    std::memcpy(in.data(), &s, 2);
    std::memcpy(in.data() + 6, text.data(), text.size());
    return in;
}

// Every function that acts on the selected entry, reading only.
void ReadEntry(CDump& d, int32_t id)
{
    for (const ECallFn fn : {ECallFn::ReadValue, ECallFn::Limits, ECallFn::TypeWord, ECallFn::NameTexts,
                             ECallFn::IsAvailable, ECallFn::Decimals, ECallFn::EntryAddress, ECallFn::ReadAttributes,
                             ECallFn::NodeValue, ECallFn::FunctionBlockTypeQv98, ECallFn::FunctionBlockTypeQv108})
        d.Call(fn, 0);
    d.Call(ECallFn::IsoAddress, id);
    if (d.Call(ECallFn::FirstEnumValue, 0) == 0)
        for (int k = 0; k < 64 && d.Call(ECallFn::NextEnumValue, 0) != 0; ++k) {
        }
}

// The facts of every entry, asked in lists of a few sizes (each answer ends where the data
// area is full; the rest are asked again), with ids that name no entry among them.
void ReadFacts(CDump& d, const std::vector<std::pair<int32_t, std::string>>& entries)
{
    for (const size_t chunk : {size_t{7}, size_t{4000}}) {
        for (size_t from = 0; from < entries.size();) {
            std::vector<int32_t> ids;
            for (size_t k = from; k < entries.size() && ids.size() < chunk; ++k)
                ids.push_back(entries[k].first);
            if (chunk == 7)
                ids.push_back(-1);
            std::vector<uint8_t> in(4 + 4 * ids.size());
            const auto count = static_cast<int32_t>(ids.size());
            std::memcpy(in.data(), &count, 4);
            std::memcpy(in.data() + 4, ids.data(), 4 * ids.size());
            const int32_t given = d.Call(ECallFn::ReadEntryFacts, 0, in);
            if (given <= 0)
                break;
            from += std::min(static_cast<size_t>(given), chunk);
        }
    }
}

void Run(CDump& d, int version)
{
    const int32_t args[] = {-1, 0, 1, 2, 3, 4, 5, 9, 10, 100, 255, 256, 1000, 65535};
    // Before the description is loaded: every function once with a few arguments.
    for (int32_t fn = 100; fn <= 310; ++fn)
        for (const int32_t arg : {0, 1, -1})
            if (fn != static_cast<int32_t>(ECallFn::LoadDescription))
                d.Call(static_cast<ECallFn>(fn), arg);
    d.Call(ECallFn::LoadDescription, version + 1);
    d.Call(ECallFn::LoadDescription, version);
    d.Call(ECallFn::LoadDescription, 0);

    // Device-wide functions.
    for (const int32_t arg : args)
        for (const ECallFn fn :
             {ECallFn::BlockLength, ECallFn::BlockAddress, ECallFn::PackBlock, ECallFn::ModuleRecord,
              ECallFn::ModuleChannelCounts, ECallFn::ScreenFromStored, ECallFn::ScreenToStored, ECallFn::OptionText,
              ECallFn::ChannelCount, ECallFn::IdRange, ECallFn::TransferBlockCount, ECallFn::ImageLength,
              ECallFn::IdentAreaAddress, ECallFn::IdentAreaLength, ECallFn::CounterAreaAddress,
              ECallFn::CounterAreaLength, ECallFn::FieldbusWordsToValue, ECallFn::ValueToFieldbusWords})
            d.Call(fn, arg);
    for (int32_t code = 0; code < 400; ++code) {
        d.Call(ECallFn::OptionText, code);
        d.Call(ECallFn::ScreenFromStored, code);
        d.Call(ECallFn::ScreenToStored, code);
    }
    d.Call(ECallFn::ReadImage, 0);
    d.Call(ECallFn::ConnectionTable, 0);

    // The entries, in every language the server knows.
    std::vector<std::pair<int32_t, std::string>> entries;
    d.Call(ECallFn::StartEnumeration, 0);
    while (d.Call(ECallFn::NextEntry, 0) == 0)
        entries.emplace_back(d.Data32(0), std::string());
    for (int32_t language = 0; language < 11; ++language) {
        d.Call(ECallFn::SetLanguage, language);
        for (const auto& [id, name] : entries) {
            if (d.Call(ECallFn::SelectEntry, id) != 0)
                continue;
            d.Call(ECallFn::NameTexts, 0);
            if (d.Call(ECallFn::FirstEnumValue, 0) == 0)
                for (int k = 0; k < 64 && d.Call(ECallFn::NextEnumValue, 0) != 0; ++k) {
                }
        }
        ReadFacts(d, entries);
        for (const char* key : {"", "unknown", "ppm", "degC", "Off", "IDS_TITLE", "bar"})
            for (const int32_t kind : {0, 3, 4})
                d.CallText(ECallFn::QueryText, kind, key);
    }
    d.Call(ECallFn::SetLanguage, 0);
    for (const auto& [id, name] : entries) {
        d.Call(ECallFn::SelectEntry, id);
        ReadEntry(d, id);
    }
    // Ids next to the entries' and outside them.
    for (const auto& [id, name] : entries)
        for (const int32_t near : {id - 1, id + 1, id ^ 0x10000})
            if (d.Call(ECallFn::SelectEntry, near) == 0)
                d.Call(ECallFn::ReadValue, 0);

    // Writes and recalculation: each entry takes values across its range, then every
    // entry's limits and availability are read again every few writes.
    size_t writes = 0;
    for (const auto& [id, name] : entries) {
        if (d.Call(ECallFn::SelectEntry, id) != 0)
            continue;
        d.Call(ECallFn::Limits, 0);
        const int32_t typeWord = d.Call(ECallFn::TypeWord, 0);
        const int32_t size = typeWord & 0xFF, kind = (typeWord >> 8) & 0xFF;
        for (const int32_t v : {0, 1, 2, 3, 5, -1, 100, 1000}) {
            d.Call(ECallFn::SelectEntry, id);
            if (kind == 6)
                d.Call(ECallFn::WriteValue, 0, TextInput("T" + std::to_string(v)));
            else if (kind == 5) {
                const float f = static_cast<float>(v) * 1.5f;
                int32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                d.Call(ECallFn::WriteValue, 0, NumberInput(size, bits));
            } else
                d.Call(ECallFn::WriteValue, 0, NumberInput(size, v));
            d.Call(ECallFn::RecalcDevice, 0);
            d.Call(ECallFn::RecalcNextChannel, 0);
            d.Call(ECallFn::ReadValue, 0);
            d.Call(ECallFn::Limits, 0);
            d.Call(ECallFn::WriteAttributes, v & 0xFF);
            if (++writes % 97 == 0)
                for (const auto& [other, unused] : entries) {
                    d.Call(ECallFn::SelectEntry, other);
                    d.Call(ECallFn::Limits, 0);
                    d.Call(ECallFn::IsAvailable, 0);
                    d.Call(ECallFn::Decimals, 0);
                }
        }
    }
    for (const int32_t arg : args)
        d.Call(ECallFn::PackBlock, arg);
    d.Call(ECallFn::ReadImage, 0);

    // The image written back and adopted, an identity taken.
    const int32_t length = d.Call(ECallFn::ImageLength, 0);
    if (length > 0 && static_cast<size_t>(length) <= CServerLink::kDataSize) {
        std::vector<uint8_t> image(static_cast<size_t>(length));
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        d.Call(ECallFn::WriteImage, 0, image);
        d.Call(ECallFn::AdoptIdentityOrImage, 0);
        d.Call(ECallFn::ReadImage, 0);
    }
    for (int word = 0; word < 9; ++word)
        for (const int16_t value : {0, 1, 2, 7}) {
            std::vector<uint8_t> identity(callproto::kIdentitySize, 0);
            std::memcpy(identity.data() + 2 * word, &value, 2);
            d.Call(ECallFn::TakeIdentity, 0, identity);
            d.Call(ECallFn::RecalcDevice, 0);
            for (const auto& [id, name] : entries) {
                d.Call(ECallFn::SelectEntry, id);
                d.Call(ECallFn::IsAvailable, 0);
                d.Call(ECallFn::Limits, 0);
            }
        }
    ReadFacts(d, entries);
    for (int32_t code = 0; code < 400; ++code)
        d.Call(ECallFn::OptionText, code);
    d.Call(ECallFn::SetLanguage, 1);
    ReadFacts(d, entries);
    for (int32_t code = 0; code < 400; ++code)
        d.Call(ECallFn::OptionText, code);
    d.Call(ECallFn::ImportedIdentity, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "devserver_dump <program folder> [--log]\n");
        return 2;
    }
    const bool log = argc > 2 && std::strcmp(argv[2], "--log") == 0;
    std::vector<std::filesystem::path> servers;
    for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
        const std::string name = e.path().filename().string();
        if (name.size() > 8 && (name.rfind("DT", 0) == 0 || name.rfind("DS", 0) == 0) &&
            name.substr(name.size() - 4) == ".vkl")
            servers.push_back(e.path());
    }
    std::sort(servers.begin(), servers.end());
    size_t total = 0;
    for (const auto& path : servers) {
        const std::string name = path.filename().string();
        const int version = std::atoi(name.substr(name.size() - 6, 2).c_str());
        CServerLink link;
        if (!link.Connect(name.rfind("DT", 0) == 0 ? callproto::kDevLibName : callproto::kSimLibName, path, 10000)) {
            std::printf("%s: no connection\n", name.c_str());
            continue;
        }
        if (log)
            std::printf("== %s hello %d\n", name.c_str(), link.GetHelloResult());
        CDump d(link, log);
        Run(d, version);
        link.Disconnect();
        std::printf("%s hello %d calls %zu digest %016" PRIx64 "\n", name.c_str(), link.GetHelloResult(), d.Calls(),
                    d.Digest());
        total += d.Calls();
    }
    std::printf("servers %zu calls %zu\n", servers.size(), total);
    return 0;
}
