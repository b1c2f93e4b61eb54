// The exported trend functions that start the trend viewer, close a display, and keep
// channel configurations in INI files; and the table of the functions by ordinal.
#include "online/vytrend.h"

#include "online/trenddisplay.h"
#include "online/vytrendstore.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using vytrend::CLockedBlock;

namespace {

// An address inside this library that no other module can interpose.
void Anchor() {}

// The viewer program beside this library.
std::filesystem::path ViewerPath()
{
    // dladdr reports the file that Anchor was loaded from, so the viewer is found wherever the
    // library is installed and whatever the host's working directory is. Each failure below ends
    // in an empty path, which ViewerExists reads as no viewer.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    // Resolves symbolic links, so the viewer is looked for beside the real library file and not
    // beside a link to it. The error_code form turns a failed lookup into an empty path instead of
    // a filesystem exception.
    const std::filesystem::path lib = std::filesystem::canonical(info.dli_fname, ec);
    if (ec)
        return {};
    return lib.parent_path() / "Selvitra";
}

bool ViewerExists()
{
    const std::filesystem::path path = ViewerPath();
    struct stat st
    {
    };
    // The regular-file test is needed besides X_OK, because a directory can pass the access check
    // too. stat follows links, so a link to an executable file is accepted.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts the viewer; with `wait` it runs the host's pump until the viewer has ended.
bool StartViewer(const std::vector<std::string>& args, bool wait)
{
    if (!ViewerExists())
        return false;
    platform::CChildProcess child;
    if (!child.Start(ViewerPath(), args))
        return false;
    // Without wait, true only says that the start succeeded; nothing here learns how the viewer
    // ends.
    if (!wait) {
        child.Detach(); // reaped by a thread of its own; the host's child signals stay its own
        return true;
    }
    using Pump = void (*)();
    // Looked up by name at run time, so the library also loads into a host that does not export
    // this function. The pointer is then null and the loop below merely waits.
    const auto pump = reinterpret_cast<Pump>(dlsym(RTLD_DEFAULT, "VyTrendHostPump"));
    // Every wait that ends with the viewer still running is followed by one pump call, so the host
    // can go on with its own work while this call blocks. The viewer's exit status is not looked
    // at.
    while (!child.WaitExit(10))
        if (pump)
            pump();
    return true;
}

// Profile helpers: integers in decimal; a value that does not read keeps the current one.
long ReadLong(const std::string& section, const std::string& key, long current, const std::string& file)
{
    // The current value goes in as the default text, so a key that is not in the file parses back
    // to the same number.
    std::string text = platform::GetPrivateProfileString(section, key, platform::FormatLong(current), file);
    if (text.size() > 255)
        text.resize(255);
    long long v = 0;
    return platform::ParseLong(text, v) ? static_cast<long>(v) : current;
}

float ReadFloat(const std::string& section, const std::string& key, float current, const std::string& file)
{
    std::string text = platform::GetPrivateProfileString(section, key, platform::FormatFixed(current, 3), file);
    if (text.size() > 255)
        text.resize(255);
    double v = 0;
    return platform::ParseDoubleText(text, v) ? static_cast<float>(v) : current;
}

std::string Key(const char* stem, int channel, unsigned index)
{
    // Key("ColorAnalog", 3, 0) gives "ColorAnalog_3_0". The index lets several configurations
    // share one section; reader and writer both build their channel keys here, so a change of the
    // format makes existing files unreadable.
    return std::string(stem) + "_" + std::to_string(channel) + "_" + std::to_string(index);
}

} // namespace

extern "C" {

int VyTrendChannelConfigDialog(VYTREND_HANDLE h)
{
    {
        // Locks only to reject a handle without a live block. The scope ends before the viewer
        // starts, so the block is not kept locked for as long as the dialog stays open.
        CLockedBlock b(h);
        if (!b)
            return -1;
    }
    // Passes the handle in decimal and waits, so the caller gets control back only after the
    // viewer has ended; 0 then means that it was started and has finished.
    return StartViewer({"/hConfig=" + std::to_string(h)}, true) ? 0 : -1;
}

int VyTrendShowFrame(VYTREND_HANDLE h, int command)
{
    std::string name;
    uint32_t display = 0;
    {
        // Copies what is needed and releases the lock before a process is started or a message
        // sent. The pointer into the block must not be used after this scope.
        CLockedBlock b(h);
        if (!b)
            return -1;
        // strnlen bounds the copy to the field, so a name that fills it without a terminating zero
        // is not read past its end.
        name.assign(b->name, strnlen(b->name, sizeof b->name));
        display = b->displayWindow;
    }
    // Command 5 starts a viewer, given the block's name and not its handle, and does not wait for
    // it. Every other command is a request to close the display.
    if (command == 5)
        return StartViewer({"/hTrend=" + name}, false) ? 0 : -1;
    // A zero window means that there is no display to close, which still counts as success.
    if (display != 0)
        trenddisplay::Send(display, VYTREND_MSG_CLOSE, 0, 0);
    return 0;
}

int VyTrendIsAvailable(uint16_t kind)
{
    // Only these four kinds can be available; for them the answer depends on the viewer being
    // present at the time of the call, as nothing is cached.
    if (kind != 1 && kind != 3 && kind != 4 && kind != 7)
        return 0;
    return ViewerExists() ? 1 : 0;
}

int VyTrendShowEmptyFrame(void)
{
    return StartViewer({}, false) ? 0 : -1;
}

int VyTrendWriteProfile(const VyTrendChannelConfig* config, unsigned index, const char* section, const char* iniFile)
{
    if (!config || !section || !iniFile)
        return -1;
    const std::string sec(section), file(iniFile);
    auto put = [&](const std::string& key, const std::string& value) {
        platform::WritePrivateProfileString(sec, key, value, file);
    };
    // These four keys carry no index, so configurations written to one section under different
    // indexes share them and the last write wins.
    put("ScaleLeft", platform::FormatLong(config->ScaleLeft));
    put("ScaleRight", platform::FormatLong(config->ScaleRight));
    put("AbsTime", platform::FormatLong(config->AbsTime));
    put("bChangeTime", platform::FormatLong(config->bChangeTime));
    // Channels count from 1 in the keys and from 0 in the array.
    for (int n = 1; n <= VYTREND_MAX_ANALOG; ++n) {
        const VyTrendAnalogChannel a = config->analog[n - 1];
        // Written as a signed number: a colour of 0xFFFFFFFF is stored as -1, and
        // VyTrendGetProfile casts it back to the same 32 bits.
        put(Key("ColorAnalog", n, index), platform::FormatLong(static_cast<int32_t>(a.color)));
        put(Key("NameAnalog", n, index), std::string(a.name, strnlen(a.name, sizeof a.name)));
        put(Key("VisibleAnalog", n, index), platform::FormatLong(a.visible));
        // Limits are stored with three decimals; anything finer does not survive writing and
        // reading back.
        put(Key("AnalogMin", n, index), platform::FormatFixed(a.scaleMin, 3));
        put(Key("AnalogMax", n, index), platform::FormatFixed(a.scaleMax, 3));
    }
    for (int n = 1; n <= VYTREND_MAX_DIGITAL; ++n) {
        const VyTrendDigitalChannel d = config->digital[n - 1];
        put(Key("ColorDigital", n, index), platform::FormatLong(static_cast<int32_t>(d.color)));
        put(Key("NameDigital", n, index), std::string(d.name, strnlen(d.name, sizeof d.name)));
        put(Key("VisibleDigital", n, index), platform::FormatLong(d.visible));
    }
    return 0;
}

// The config is input as well as output: each value it holds on entry is the fallback for a key
// that is missing or does not parse. It must therefore be filled in before the call.
int VyTrendGetProfile(VyTrendChannelConfig* config, unsigned index, const char* section, const char* iniFile)
{
    if (!config || !section || !iniFile)
        return -1;
    const std::string sec(section), file(iniFile);
    config->ScaleLeft = static_cast<int16_t>(ReadLong(sec, "ScaleLeft", config->ScaleLeft, file));
    config->ScaleRight = static_cast<int16_t>(ReadLong(sec, "ScaleRight", config->ScaleRight, file));
    config->AbsTime = static_cast<int16_t>(ReadLong(sec, "AbsTime", config->AbsTime, file));
    config->bChangeTime = static_cast<int16_t>(ReadLong(sec, "bChangeTime", config->bChangeTime, file));
    // Taking the array by reference keeps its length in the type, so sizeof gives 17 here and not
    // the size of a pointer.
    auto readName = [&](const std::string& key, char(&field)[17]) {
        const std::string current(field, strnlen(field, sizeof field));
        std::string text = platform::GetPrivateProfileString(sec, key, current, file);
        if (text.size() > 79)
            text.resize(79);
        // Clearing all 17 bytes and copying at most 16 leaves a terminating zero in every case; a
        // name of 20 characters keeps its first 16. The old name was copied out before, as it
        // serves as the default.
        std::memset(field, 0, sizeof field);
        std::memcpy(field, text.data(), text.size() < 16 ? text.size() : 16);
    };
    for (int n = 1; n <= VYTREND_MAX_ANALOG; ++n) {
        // The channel is read into a copy, which starts with the current values as defaults and is
        // stored back once all its keys are done.
        VyTrendAnalogChannel a = config->analog[n - 1];
        a.color =
            static_cast<uint32_t>(ReadLong(sec, Key("ColorAnalog", n, index), static_cast<int32_t>(a.color), file));
        readName(Key("NameAnalog", n, index), a.name);
        // Any non-zero number counts as visible and is normalised to 1, so 5 and -1 both become 1.
        a.visible = ReadLong(sec, Key("VisibleAnalog", n, index), a.visible, file) != 0 ? 1 : 0;
        a.scaleMin = ReadFloat(sec, Key("AnalogMin", n, index), a.scaleMin, file);
        a.scaleMax = ReadFloat(sec, Key("AnalogMax", n, index), a.scaleMax, file);
        config->analog[n - 1] = a;
    }
    for (int n = 1; n <= VYTREND_MAX_DIGITAL; ++n) {
        VyTrendDigitalChannel d = config->digital[n - 1];
        d.color =
            static_cast<uint32_t>(ReadLong(sec, Key("ColorDigital", n, index), static_cast<int32_t>(d.color), file));
        readName(Key("NameDigital", n, index), d.name);
        d.visible = ReadLong(sec, Key("VisibleDigital", n, index), d.visible, file) != 0 ? 1 : 0;
        config->digital[n - 1] = d;
    }
    return 0;
}

// Ordinal n at index n - 1: the names in alphabetical order.
const VyTrendProc VyTrendOrdinals[VYTREND_ORDINAL_COUNT] = {
    reinterpret_cast<VyTrendProc>(&VyTrendAlloc),
    reinterpret_cast<VyTrendProc>(&VyTrendChannelConfigDialog),
    reinterpret_cast<VyTrendProc>(&VyTrendCopy),
    reinterpret_cast<VyTrendProc>(&VyTrendCreate),
    reinterpret_cast<VyTrendProc>(&VyTrendCycle),
    reinterpret_cast<VyTrendProc>(&VyTrendDestroy),
    reinterpret_cast<VyTrendProc>(&VyTrendGetChannelConfig),
    reinterpret_cast<VyTrendProc>(&VyTrendGetDefault),
    reinterpret_cast<VyTrendProc>(&VyTrendGetProfile),
    reinterpret_cast<VyTrendProc>(&VyTrendIsAvailable),
    reinterpret_cast<VyTrendProc>(&VyTrendIsChannelConfigChanged),
    reinterpret_cast<VyTrendProc>(&VyTrendIsVisible),
    reinterpret_cast<VyTrendProc>(&VyTrendLock),
    reinterpret_cast<VyTrendProc>(&VyTrendReset),
    reinterpret_cast<VyTrendProc>(&VyTrendSetChannelConfig),
    reinterpret_cast<VyTrendProc>(&VyTrendSetDefault),
    reinterpret_cast<VyTrendProc>(&VyTrendSetLanguage),
    reinterpret_cast<VyTrendProc>(&VyTrendSetTitle),
    reinterpret_cast<VyTrendProc>(&VyTrendShowEmptyFrame),
    reinterpret_cast<VyTrendProc>(&VyTrendShowFrame),
    reinterpret_cast<VyTrendProc>(&VyTrendUnlock),
    reinterpret_cast<VyTrendProc>(&VyTrendWriteProfile),
};

} // extern "C"
