// The serial-port map.
#include "platform/portmap.h"

#include "platform/registry.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

// Gathers the ports in two passes, the second leaving out devices the first has reached. An
// adapter whose by-id link leads to /dev/ttyUSB0 is thus listed once, under the link, and keeps
// its key when it comes back as ttyUSB1.
std::map<std::string, std::string> PresentSerialPorts()
{
    std::map<std::string, std::string> ports;
    std::set<std::string> covered; // device paths reached through a by-id link
    std::error_code ec;
    for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::canonical(it->path(), ec);
        if (ec) {
            // A dangling link is skipped, and its error must be cleared because the loop's
            // condition would take it for the end of the listing.
            ec.clear();
            continue;
        }
        ports[it->path().string()] = target.string();
        covered.insert(target.string());
    }
    ec.clear();
    for (fs::directory_iterator it("/sys/class/tty", ec), end; !ec && it != end; it.increment(ec)) {
        // Only ttys with a device behind them (virtual consoles and ptys have none); the
        // legacy 8250 ports exist even without a UART and are left out unless they have
        // a by-id link.
        std::error_code e2;
        if (!fs::exists(it->path() / "device", e2))
            continue;
        const fs::path driver = fs::read_symlink(it->path() / "device" / "driver", e2);
        if (!e2 && driver.filename() == "serial8250")
            continue;
        const std::string dev = "/dev/" + it->path().filename().string();
        // A port without a link is its own key, so its number follows the device name and not the
        // hardware.
        if (!covered.count(dev) && fs::exists(dev, e2))
            ports[dev] = dev;
    }
    return ports;
}

// "3=/dev/pts/7;x=/dev/a;4=" gives only 3, as "x" is no number and 4 has no path. When a number
// appears twice the later item wins.
std::map<int, std::string> ParsePortMapText(std::string_view text)
{
    std::map<int, std::string> map;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && eq > 0 && eq + 1 < item.size()) {
            int n = 0;
            // At most three digits are read, so `n` stays at 999 or below and cannot overflow
            // before the range check.
            bool ok = eq <= 3;
            for (size_t i = 0; ok && i < eq; ++i) {
                ok = item[i] >= '0' && item[i] <= '9';
                n = n * 10 + (item[i] - '0');
            }
            if (ok && n >= 1 && n <= kMaxComNumber)
                map[n] = std::string(item.substr(eq + 1));
        }
        start = end + 1;
    }
    return map;
}

// Numbers stored for absent ports stay reserved. If COM1 belongs to an unplugged adapter, a new
// port gets COM2, and the adapter finds COM1 again on its return.
std::map<int, std::string> SerialPortMap(bool bStore)
{
    CRegistry& reg = CRegistry::Instance();
    const std::map<std::string, std::string> present = PresentSerialPorts();
    std::map<int, std::string> numbered; // COM number -> stable path
    std::map<std::string, int> byStable;
    for (int n = 1; n <= kMaxComNumber; ++n) {
        const std::string stable = reg.GetProfileString(kPortMapSection, "COM" + std::to_string(n));
        // When one path is stored under several numbers the lowest counts, and the others are free
        // for new ports.
        if (!stable.empty() && !byStable.count(stable)) {
            numbered[n] = stable;
            byStable[stable] = n;
        }
    }
    std::map<int, std::string> map;
    int next = 1;
    for (const auto& [stable, device] : present) {
        auto it = byStable.find(stable);
        int n = it != byStable.end() ? it->second : 0;
        if (n == 0) {
            // `next` need not go back, since numbers are only added to `numbered` during this
            // loop.
            while (next <= kMaxComNumber && numbered.count(next))
                ++next;
            // With all numbers taken a new port is left out, but the loop goes on because later
            // ports may have a stored number.
            if (next > kMaxComNumber)
                continue;
            n = next;
            numbered[n] = stable;
            if (bStore)
                reg.WriteProfileString(kPortMapSection, "COM" + std::to_string(n), stable);
        }
        map[n] = device;
    }
    // These items replace or add entries in the result only and are not written to the settings.
    if (const char* env = std::getenv("VASKORA_PORT_MAP"))
        for (const auto& [n, path] : ParsePortMapText(env))
            map[n] = path;
    return map;
}

// An environment item answers without a scan of the devices. Otherwise the map is built without
// storing, so a mere look-up does not fix a number for a new port.
std::string SerialPortPath(int nCom)
{
    if (const char* env = std::getenv("VASKORA_PORT_MAP")) {
        const std::map<int, std::string> over = ParsePortMapText(env);
        if (auto it = over.find(nCom); it != over.end())
            return it->second;
    }
    const std::map<int, std::string> map = SerialPortMap(false);
    auto it = map.find(nCom);
    return it != map.end() ? it->second : std::string();
}

} // namespace platform
