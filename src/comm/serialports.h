// EnumSerialPorts: the serial ports of the computer for the port lists of the interface
// dialogs, taken from the port map (COM numbers to device paths) and described from
// sysfs: a friendly name "<description> (COM<n>)", the USB flag from the device's place
// on the bus, and optionally only the ports that open for reading and writing.
//
// Any thread; called by the interface dialogs on the GUI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

struct CSerialPortInfo
{
    std::string strDevicePath;
    std::string strPortName; // "COM<n>"
    std::string strFriendlyName;
    bool bUsb = false;
    std::string strDescription;
    int nCom = 0;
};

// Where the enumeration looks (tests give a tree of their own).
struct CSerialPortSources
{
    std::string strSysClassTty = "/sys/class/tty";
};

// The ports of the program's port map. False, with the reason naming the Linux source in
// `error`, when the map's source cannot be read; the list then holds what was found.
bool EnumSerialPorts(std::vector<CSerialPortInfo>& list, bool bOpenTest, std::string* pError = nullptr);
// The same for a given map and sources.
bool EnumSerialPorts(std::vector<CSerialPortInfo>& list, bool bOpenTest, const std::map<int, std::string>& portMap,
                     const CSerialPortSources& sources, std::string* pError);

// A port list entry as the interface dialogs show it: the part of the friendly name inside
// its first parentheses (the whole name without them), " (USB)" for a USB port; its id is
// the port's COM number.
std::string PortListText(const CSerialPortInfo& port);
