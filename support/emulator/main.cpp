// The device emulator: Modbus units of the shipped families on the line side, over Modbus
// TCP on 127.0.0.1 and Modbus RTU on a pseudo-terminal pair, with a request log, a control
// channel and fault injection (README.md).
#include "line.h"
#include "transports.h"

#include "famdata.h"
#include "devlibrary.h"
#include "famdata_image.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "famdata_embedded.inc"

namespace {

// Turns the command line into a running line of emulated units and serves it until told to stop.
// main first gathers the options, with ParseUnit and ParseRtu checking the structured ones, and
// only then builds anything, so options may come in any order. Each unit setting is matched to a
// family, from a file or an embedded image, optionally reloaded through ApplyEngineering, and
// handed to the one CEmulatedLine that all transports share. Start commands run before the
// transports open, and the loop at the end watches the signal flag and the control channel's quit
// request.
volatile std::sig_atomic_t g_stop = 0;

// Runs as a signal handler, so it does nothing but set a flag of the one kind that may be written
// there; the loop in main does the actual stopping.
void OnStop(int)
{
    g_stop = 1;
}

// Goes to standard output for --help, and to standard error after an unknown option or when there
// are no units. A bad value prints its own short message instead.
const char* const kUsage =
    "emulator [options]\n"
    "  --unit <address>:<stem>[:key=value,...]   a unit (keys: version, type, order, serial,\n"
    "                                           serial2, code, marker=dl|fw|none, hwoption, swversion)\n"
    "  --tcp [<port>]                           Modbus TCP on 127.0.0.1 (0 or none: a free port)\n"
    "  --rtu <baud>:<parity N|O|E>:<data>:<stop>  Modbus RTU on a pseudo-terminal pair\n"
    "  --iso <baud>                             ISO 1745 on a pseudo-terminal pair (the units are ISO 1745\n"
    "                                           units; keys isocode, devcode, firmware, identgroup)\n"
    "  --front                                  the units are front interfaces (answer address 0 too)\n"
    "  --log <file>                             write the request log to a file ('-': standard output)\n"
    "  --exec <command>                         a control command at start (repeatable)\n"
    "  --family <file>                          a family source whose stems units may name (tests)\n"
    "  --files <folder>                         the folder whose files control commands may read\n"
    "                                           (logger); without it they read none\n"
    "  --sinta <address>:<coupler type>:<module type>,...  a Sinta system: the coupler at the address,\n"
    "                                           its modules (operating version 2) at address + 1, + 2, ...\n"
    "Control channel: one command a line on the printed port; see README.md.\n";

// Fills config from left to right and returns false with the reason at the first bad part. The
// fields set up to then stay changed, so a config that failed must be thrown away, as main does by
// exiting.
bool ParseUnit(const std::string& text, UnitConfig& config, std::string& error)
{
    const size_t colon = text.find(':');
    long long n = 0;
    if (colon == std::string::npos || !platform::ParseLong(text.substr(0, colon), n) || n < 1 || n > 247) {
        error = "--unit <address 1-247>:<stem>[:key=value,...]";
        return false;
    }
    config.address = static_cast<int>(n);
    // Only the first two colons divide the text, so later ones belong to the settings: in
    // "5:ABC:engineering=a:b" the value is "a:b". A comma always ends an item, so no value can
    // contain one.
    const size_t colon2 = text.find(':', colon + 1);
    config.stem = text.substr(colon + 1, colon2 == std::string::npos ? std::string::npos : colon2 - colon - 1);
    if (colon2 == std::string::npos)
        return true;
    std::string rest = text.substr(colon2 + 1);
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find(',', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string item = rest.substr(start, end - start);
        // When the last item ends at rest.size(), this puts start one past the end and the loop
        // stops.
        start = end + 1;
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        // The keys with text values are taken out first, because everything that reaches ParseLong
        // below must be a number.
        if (key == "order") {
            config.orderCode = value;
            continue;
        }
        if (key == "isocode") {
            config.isoAccessCode = value;
            continue;
        }
        if (key == "engineering") {
            config.engineering = value;
            continue;
        }
        if (key == "marker") {
            if (value != "dl" && value != "fw" && value != "none") {
                error = "marker=dl|fw|none";
                return false;
            }
            config.marker = value == "dl" ? 0x444C : value == "fw" ? 0x4657 : 0;
            continue;
        }
        if (!platform::ParseLong(value, n)) {
            error = "bad value in " + item;
            return false;
        }
        // The range is part of each condition, so a known key with a value out of range falls
        // through to the last else and gets the same message as an unknown key. The bounds also
        // keep the casts from losing anything: 999999999 still fits an int32_t, and 65535 a
        // uint16_t.
        if (key == "version" && n >= 1 && n <= 16)
            config.version = static_cast<int>(n);
        else if (key == "type" && n >= 0 && n <= 65535)
            config.type = static_cast<int>(n);
        else if (key == "serial" && n >= 0 && n <= 999999999)
            config.serial = static_cast<int32_t>(n);
        else if (key == "serial2" && n >= 0 && n <= 65535)
            config.serial2 = static_cast<uint16_t>(n);
        else if (key == "code" && n >= 0 && n <= 9999)
            config.accessCode = static_cast<int32_t>(n);
        else if (key == "hwoption" && n >= -32768 && n <= 32767)
            config.hwOption = static_cast<int16_t>(n);
        else if (key == "swversion" && n >= -32768 && n <= 32767)
            config.swVersion = static_cast<int16_t>(n);
        else if (key == "devcode" && n >= 0 && n <= 32767)
            config.isoDeviceCode = static_cast<int>(n);
        else if (key == "firmware" && n >= -32768 && n <= 32767)
            config.isoFirmware = static_cast<int>(n);
        else if (key == "identgroup" && n >= 0 && n <= 1)
            config.isoIdentGroup = static_cast<int>(n);
        else {
            error = "unknown or out-of-range unit setting " + item;
            return false;
        }
    }
    return true;
}

// A unit of a function-block family whose engineering comes from a file: the device server's
// own code loads the file (".pro" the PLC tool's export, any other name an ".edg" file) into
// the family, which then holds the file's blocks with the file's values as the defaults.
bool ApplyEngineering(famdata::Family& family, const famdata::CTextTable& texts, const UnitConfig& c,
                      std::string& error)
{
    // The name travels in a data block of kDataSize bytes and needs one byte more for its closing
    // zero, so a name of exactly kDataSize bytes is already refused.
    if (c.engineering.size() + 1 > CDevLibrary::kDataSize) {
        error = "the engineering file's name is too long";
        return false;
    }
    // The length is tested first, since size() - 4 would wrap around for a shorter name.
    const bool bPro = c.engineering.size() >= 4 &&
                      platform::EqualsNoCase(c.engineering.substr(c.engineering.size() - 4), ".pro");
    // Without a version in the unit's settings the stem's first listed version is used, and 1 when
    // the stem lists none. With versions 3 and 4 and c.version at 0 the library gets 3.
    CDevLibrary library(family, texts, c.version ? c.version : (family.stem.versions.empty() ? 1 : family.stem.versions.front()));
    // Filled with zeros, so the copied name is already terminated.
    std::vector<uint8_t> data(CDevLibrary::kDataSize, 0);
    std::memcpy(data.data(), c.engineering.data(), c.engineering.size());
    if (library.Call(bPro ? ECallFn::ReadProFile : ECallFn::ReadEdgFile, 0, data.data()) == 0) {
        error = "the engineering file " + c.engineering + " is not accepted";
        return false;
    }
    // The family is replaced only after the file was accepted; a refused file leaves the caller's
    // family as it was.
    family = library.GetFamily();
    return true;
}

// Splits at every colon and then checks all parts in one condition. rtu is written only when the
// whole text is valid, so a failure leaves it untouched.
bool ParseRtu(const std::string& text, RtuSettings& rtu, std::string& error)
{
    // <baud>:<parity>:<data>:<stop>
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        // Empty parts are kept, so the count shows what is missing: "9600:N:8:1" gives four parts,
        // "9600:N:8" three and is refused.
        const size_t end = text.find(':', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    long long baud = 0, data = 0, stop = 0;
    // The order matters: the count comes before any parts[...] is read, and the parity's length
    // before its first character is. The parity letter must be a capital.
    if (parts.size() != 4 || !platform::ParseLong(parts[0], baud) || !platform::ParseLong(parts[2], data) ||
        !platform::ParseLong(parts[3], stop) || parts[1].size() != 1 || std::strchr("NOE", parts[1][0]) == nullptr ||
        (baud != 2400 && baud != 4800 && baud != 9600 && baud != 19200 && baud != 38400) || data < 7 || data > 8 ||
        stop < 1 || stop > 2) {
        error = "--rtu <2400|4800|9600|19200|38400>:<N|O|E>:<7|8>:<1|2>";
        return false;
    }
    rtu.baud = static_cast<int>(baud);
    rtu.parity = parts[1][0];
    rtu.dataBits = static_cast<int>(data);
    rtu.stopBits = static_cast<int>(stop);
    return true;
}

} // namespace

// Returns 2 for anything wrong in the options, units, files or start commands, 1 when a transport
// cannot start, and 0 after --help or a requested stop.
int main(int argc, char** argv)
{
    std::vector<UnitConfig> configs;
    bool tcp = false, front = false;
    int tcpPort = 0;
    bool rtu = false;
    RtuSettings rtuSettings;
    int isoBaud = 0;
    std::string logFile;
    std::vector<std::string> commands;
    std::vector<std::string> familyFiles;
    std::string filesFolder;
    std::vector<std::pair<int, int>> systems; // --sinta: coupler address, module count
    std::string error;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the option's value and moves i past it. At the end of
        // the arguments it returns false, which makes the option's whole condition false, so the
        // chain runs on to the last else and reports the option as incomplete.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--unit" && next(value)) {
            UnitConfig c;
            if (!ParseUnit(value, c, error)) {
                std::cerr << "emulator: " << error << "\n";
                return 2;
            }
            configs.push_back(c);
        } else if (arg == "--tcp") {
            tcp = true;
            long long n = 0;
            // The port is optional, so the next argument is only looked at and is consumed when it
            // is a number. In "--tcp --front" the port stays 0 and --front is handled in the next
            // round.
            if (i + 1 < argc && platform::ParseLong(argv[i + 1], n)) {
                if (n < 0 || n > 65535) {
                    std::cerr << "emulator: bad TCP port\n";
                    return 2;
                }
                tcpPort = static_cast<int>(n);
                ++i;
            }
        } else if (arg == "--rtu" && next(value)) {
            if (!ParseRtu(value, rtuSettings, error)) {
                std::cerr << "emulator: " << error << "\n";
                return 2;
            }
            rtu = true;
        } else if (arg == "--iso" && next(value)) {
            long long n = 0;
            if (!platform::ParseLong(value, n) || (n != 2400 && n != 4800 && n != 9600 && n != 19200 && n != 38400)) {
                std::cerr << "emulator: --iso <2400|4800|9600|19200|38400>\n";
                return 2;
            }
            isoBaud = static_cast<int>(n);
        } else if (arg == "--front") {
            front = true;
        } else if (arg == "--log" && next(value)) {
            logFile = value;
        } else if (arg == "--exec" && next(value)) {
            commands.push_back(value);
        } else if (arg == "--sinta" && next(value)) {
            // <address>:<coupler type>:<module type>,<module type>,...
            const size_t c1 = value.find(':'), c2 = c1 == std::string::npos ? c1 : value.find(':', c1 + 1);
            long long address = 0, coupler = 0;
            std::vector<long long> modules;
            bool ok = c1 != std::string::npos && platform::ParseLong(value.substr(0, c1), address) && address >= 1 &&
                      platform::ParseLong(value.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1),
                                          coupler);
            // The modules are optional: "10:1" and "10:1:" both give a coupler alone.
            if (ok && c2 != std::string::npos && c2 + 1 < value.size()) {
                std::string rest = value.substr(c2 + 1);
                // The bound is <= so that the empty item after a trailing comma is still passed to
                // ParseLong and not silently dropped.
                for (size_t at = 0; ok && at <= rest.size();) {
                    const size_t comma = rest.find(',', at);
                    long long t = 0;
                    ok = platform::ParseLong(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at), t);
                    modules.push_back(t);
                    if (comma == std::string::npos)
                        break;
                    at = comma + 1;
                }
            }
            // The last module sits at address + count, so that sum must stay within 247: a coupler
            // at 200 may have 47 modules, but not 48.
            if (!ok || address + static_cast<long long>(modules.size()) > 247 || modules.size() > 62) {
                std::cerr << "emulator: --sinta <address>:<coupler type>:<module type>,... (at most 62 modules, "
                             "addresses up to 247)\n";
                return 2;
            }
            // A system is expanded into ordinary unit settings, so its coupler and modules pass
            // through the same address check and family search as units from --unit. "10:1:5,6"
            // gives a coupler at 10, modules at 11 and 12, and the system entry (10, 2).
            UnitConfig c;
            c.address = static_cast<int>(address);
            c.stem = "SNK";
            c.type = static_cast<int>(coupler);
            configs.push_back(c);
            // This i hides the argument index of the outer loop, which must not change here.
            for (size_t i = 0; i < modules.size(); ++i) {
                UnitConfig m;
                m.address = static_cast<int>(address) + static_cast<int>(i) + 1;
                m.stem = "SNM";
                m.type = static_cast<int>(modules[i]);
                m.version = 2;
                configs.push_back(m);
            }
            systems.emplace_back(static_cast<int>(address), static_cast<int>(modules.size()));
        } else if (arg == "--family" && next(value)) {
            familyFiles.push_back(value);
        } else if (arg == "--files" && next(value)) {
            // Its real path: the control commands' files are checked against it.
            char* real = ::realpath(value.c_str(), nullptr);
            struct stat st{};
            if (!real || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
                std::free(real);
                std::cerr << "emulator: --files " << value << ": not a folder\n";
                return 2;
            }
            filesFolder = real;
            std::free(real);
        } else {
            std::cerr << "emulator: unknown or incomplete option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    // The units of --sinta count too, as they are already in configs.
    if (configs.empty()) {
        std::cerr << "emulator: no --unit given\n" << kUsage;
        return 2;
    }
    // With no transport named, Modbus TCP is served on a free port, since tcpPort is still 0.
    if (!tcp && !rtu && !isoBaud)
        tcp = true;

    // Declared before line and so destroyed after it: the units that line owns were initialised
    // with this table.
    famdata::CTextTable texts;
    for (const EmbeddedText& t : kEmbeddedTexts)
        texts.AddPrepared(t.letter, t.rows);
    CEmulatedLine line(front);
    std::vector<int> addresses;
    for (const UnitConfig& c : configs) {
        // Also catches a --unit that falls inside a system, such as unit 11 next to a system at 10
        // with modules.
        for (int a : addresses)
            if (a == c.address) {
                std::cerr << "emulator: two units at address " << a << "\n";
                return 2;
            }
        addresses.push_back(c.address);
        famdata::Family family;
        bool found = false;
        // Family files come before the embedded images, and the first file with the stem wins. The
        // loop still reads the remaining files for every unit, so an unreadable file or one with
        // bad stems stops the start even if no unit needs it.
        for (const std::string& file : familyFiles) {
            std::ifstream in(file, std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The buffer iterators do not touch the stream's state at the end of the file, so this
            // test sees a file that could not be opened, not a normal end.
            if (!in) {
                std::cerr << "emulator: cannot read " << file << "\n";
                return 2;
            }
            std::vector<famdata::StemDef> stems;
            if (!famdata::ReadStems(source, stems, error)) {
                std::cerr << "emulator: " << file << ": " << error << "\n";
                return 2;
            }
            for (const famdata::StemDef& stem : stems)
                if (!found && platform::EqualsNoCase(stem.stem, c.stem)) {
                    found = true;
                    if (!famdata::ParseFamily(source, stem.stem, family, error,
                                              famdata::StemVersionOf(source, stem.stem, c.version))) {
                        std::cerr << "emulator: " << file << ": " << error << "\n";
                        return 2;
                    }
                }
        }
        // The image that serves the unit's version, else the stem's first.
        const EmbeddedFamily* image = nullptr;
        // Bit n of versions stands for version n: with versions 6 (binary 110), version 2 gives 6
        // >> 2 & 1 = 1 and matches. The first image of the stem is taken in any case and remains
        // the fallback; a later one replaces it only if it serves the version. The range test
        // before the shift also keeps the shift count valid.
        for (const EmbeddedFamily& f : kEmbeddedFamilies)
            if (!found && platform::EqualsNoCase(f.stem, c.stem) &&
                (!image || (c.version >= 1 && c.version <= 16 && (f.versions >> c.version & 1u))))
                image = &f;
        if (image) {
            found = true;
            if (!famdata::LoadImage(image->image, family, error)) {
                std::cerr << "emulator: " << error << "\n";
                return 2;
            }
        }
        if (!found) {
            std::cerr << "emulator: no family with the stem " << c.stem << "\n";
            return 2;
        }
        // Must come before either Init, because the unit is built from the family and the file
        // changes the family's blocks and defaults.
        if (!c.engineering.empty() && !ApplyEngineering(family, texts, c, error)) {
            std::cerr << "emulator: unit " << c.address << " (" << c.stem << "): " << error << "\n";
            return 2;
        }
        // With --iso every unit becomes an ISO 1745 unit and none is added as a Modbus unit. Only
        // the settings copied here reach it; others, such as the serial number or the order code,
        // have no effect.
        if (isoBaud) {
            IsoUnitConfig ic;
            ic.address = c.address;
            ic.stem = c.stem;
            ic.type = c.type;
            ic.deviceCode = c.isoDeviceCode;
            ic.firmware = c.isoFirmware;
            ic.accessCode = c.isoAccessCode;
            ic.identGroup = c.isoIdentGroup;
            auto iso = std::make_unique<CIsoUnit>();
            if (!iso->Init(family, ic, error)) {
                std::cerr << "emulator: unit " << c.address << " (" << c.stem << "): " << error << "\n";
                return 2;
            }
            line.AddIsoUnit(std::move(iso));
            continue;
        }
        auto unit = std::make_unique<CEmulatedUnit>();
        if (!unit->Init(family, texts, c, error)) {
            std::cerr << "emulator: unit " << c.address << " (" << c.stem << "): " << error << "\n";
            return 2;
        }
        line.AddUnit(std::move(unit));
    }
    // Done after the loop, since a system refers to units that must already be on the line.
    for (const auto& [coupler, modules] : systems)
        line.AddSystem(coupler, modules);
    FILE* log = nullptr;
    if (logFile == "-")
        log = stdout;
    else if (!logFile.empty() && !(log = std::fopen(logFile.c_str(), "a"))) {
        std::cerr << "emulator: cannot write " << logFile << "\n";
        return 2;
    }
    line.SetLogFile(log);
    line.SetFilesFolder(filesFolder);
    // The log and the files folder are set by now, so these commands can use both, and no
    // transport is open yet, so a fault armed here is in place for the very first request. The
    // last answer line carries the result; one that begins with "error" ends the start.
    for (const std::string& c : commands) {
        const std::vector<std::string> answer = line.Command(c);
        if (answer.back().rfind("error", 0) == 0) {
            std::cerr << "emulator: " << c << ": " << answer.back() << "\n";
            return 2;
        }
    }

    struct sigaction sa
    {
    };
    // The braces above zero the structure, so sa_flags is 0 and system calls are not asked to
    // restart after the signal.
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a connection the other end has closed would otherwise kill the process; ignored,
    // the write just fails with an error.
    std::signal(SIGPIPE, SIG_IGN);

    CTransports transports(line);
    int control = 0;
    // The control channel is started in every case, and first; if it fails, TCP is not tried.
    if (!transports.StartControl(control, error) || (tcp && !transports.StartTcp(tcpPort, error))) {
        std::cerr << "emulator: " << error << "\n";
        return 1;
    }
    std::string slave;
    if (rtu && !transports.StartRtu(rtuSettings, slave, error)) {
        std::cerr << "emulator: " << error << "\n";
        return 1;
    }
    if (tcp)
        std::printf("tcp 127.0.0.1:%d\n", tcpPort);
    if (rtu)
        std::printf("rtu %s\n", slave.c_str());
    if (isoBaud) {
        if (!transports.StartIso(isoBaud, slave, error)) {
            std::cerr << "emulator: " << error << "\n";
            return 1;
        }
        std::printf("iso %s\n", slave.c_str());
    }
    // These lines tell a calling program where to connect, so "ready" comes last, once all
    // transports have started.
    std::printf("control 127.0.0.1:%d\nready\n", control);
    // Standard output is buffered in blocks when it goes to a pipe; without the flush a caller
    // waiting for "ready" would not see it.
    std::fflush(stdout);
    while (!g_stop && !line.QuitRequested())
        transports.Wait(200);
    transports.Stop();
    return 0;
}
