// Settings store: any bytes as the settings file. Loading never fails; what was loaded
// is saved, loaded and saved again, and the two saved files must be equal. Every key
// and value loaded reads back through the public calls.
#include "fuzz_util.h"

#include "platform/registry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Walks a key and everything below it, reading each value as its type says.
void Visit(CRegistry& reg, HKey root, const std::string& path, int depth, size_t& keys)
{
    if (++keys > 10000 || depth > 64)
        return;
    for (const std::string& name : reg.EnumValues(root, path)) {
        ERegType type;
        FUZZ_CHECK(reg.GetValueType(root, path, name, type), path + " / " + name);
        std::string text;
        uint32_t dword = 0;
        std::vector<uint8_t> bytes;
        const bool ok = type == ERegType::String  ? reg.GetString(root, path, name, text)
                        : type == ERegType::Dword ? reg.GetDword(root, path, name, dword)
                                                  : reg.GetBinary(root, path, name, bytes);
        FUZZ_CHECK(ok, "listed value does not read: " + path + " / " + name);
    }
    for (const std::string& key : reg.EnumKeys(root, path))
        Visit(reg, root, path.empty() ? key : path + "\\" + key, depth + 1, keys);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("VASKORA_CONFIG_DIR", fuzzutil::ScratchDir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = fuzzutil::ScratchDir() / "registry.txt";
    fuzzutil::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    CRegistry& reg = CRegistry::Instance();
    reg.Reload();
    size_t keys = 0;
    for (HKey root : {HKey::CurrentUser, HKey::LocalMachine, HKey::ClassesRoot})
        Visit(reg, root, "", 0, keys);

    FUZZ_CHECK(reg.Save(), "first save failed");
    std::string first, second;
    FUZZ_CHECK(fuzzutil::ReadFile(file, first), "saved file missing");
    reg.Reload();
    FUZZ_CHECK(reg.Save(), "second save failed");
    FUZZ_CHECK(fuzzutil::ReadFile(file, second), "saved file missing");
    FUZZ_CHECK(first == second, "saving twice differs.\nfirst:\n" + first + "\nsecond:\n" + second);
    return 0;
}
