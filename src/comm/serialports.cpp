// EnumSerialPorts on the port map and sysfs.
#include "comm/serialports.h"

#include "platform/portmap.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns the port map into a list of described ports. For each entry the device path is resolved to
// its tty name, Describe looks that name up in sysfs for a text and the USB flag, and Opens can
// filter out ports that do not open. PortListText later shortens the friendly name built here for
// display. Missing sysfs data costs only the description, not the port.
std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Only text is lowered, so what must be passed in lower case.
bool ContainsNoCase(std::string text, std::string what)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find(what) != std::string::npos;
}

// Describes the tty from its sysfs entry: the USB product (or interface) name of the
// device it hangs on, else its driver's name.
void Describe(const fs::path& sysTty, CSerialPortInfo& port)
{
    std::error_code ec;
    // The links have to be resolved first: only the real path shows the bus, such as a "/usb1/"
    // directory, and has the parents to climb.
    const fs::path device = fs::canonical(sysTty / "device", ec);
    if (ec)
        return;
    port.bUsb = device.string().find("/usb") != std::string::npos;
    // Climbs from the tty's device towards the root; the nearest non-empty name wins, with
    // "interface" before "product" at each level.
    for (fs::path p = device; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        for (const char* file : {"interface", "product"}) {
            const std::string text = FirstLine(p / file);
            if (!text.empty()) {
                port.strDescription = text;
                return;
            }
        }
        // Off the USB bus only the device's own directory is looked at, so a name from an
        // unrelated parent is not taken.
        if (!port.bUsb)
            break;
    }
    const fs::path driver = fs::read_symlink(device / "driver", ec);
    if (!ec)
        port.strDescription = driver.filename().string();
}

bool Opens(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

bool EnumSerialPorts(std::vector<CSerialPortInfo>& list, bool bOpenTest, const std::map<int, std::string>& portMap,
                     const CSerialPortSources& sources, std::string* pError)
{
    list.clear();
    std::error_code ec;
    const bool bSysfs = fs::is_directory(sources.strSysClassTty, ec);
    for (const auto& [n, path] : portMap) {
        CSerialPortInfo port;
        port.nCom = n;
        port.strPortName = "COM" + std::to_string(n);
        port.strDevicePath = path;
        std::error_code e2;
        // A mapped path may be a link: one that leads to /dev/ttyUSB0 must be looked up in sysfs
        // as ttyUSB0.
        const fs::path real = fs::weakly_canonical(path, e2);
        const std::string tty = (e2 ? fs::path(path) : real).filename().string();
        if (bSysfs)
            Describe(fs::path(sources.strSysClassTty) / tty, port);
        if (port.strDescription.empty())
            port.strDescription = tty;
        port.strFriendlyName = port.strDescription + " (" + port.strPortName + ")";
        if (bOpenTest && !Opens(path))
            continue;
        list.push_back(port);
    }
    // Reported only after the loop, so the caller still gets the mapped ports, described by their
    // tty names.
    if (!bSysfs) {
        if (pError)
            *pError = "Could not read " + sources.strSysClassTty + " (err=" + std::to_string(ec.value()) + ")";
        return false;
    }
    return true;
}

bool EnumSerialPorts(std::vector<CSerialPortInfo>& list, bool bOpenTest, std::string* pError)
{
    return EnumSerialPorts(list, bOpenTest, platform::SerialPortMap(false), CSerialPortSources(), pError);
}

std::string PortListText(const CSerialPortInfo& port)
{
    const std::string& name = port.strFriendlyName;
    std::string text = name;
    const size_t open = name.find('(');
    const size_t close = open == std::string::npos ? std::string::npos : name.find(')', open);
    // "FT232 (COM3)" gives "COM3"; without a closing parenthesis the whole name is kept.
    if (close != std::string::npos)
        text = name.substr(open + 1, close - open - 1);
    if (port.bUsb || ContainsNoCase(name, "usb"))
        text += " (USB)";
    return text;
}
