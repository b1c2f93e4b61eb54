// The serial-port enumeration on a fake sysfs tree and port map: numbers from the map,
// USB ports found by their place on the bus and named by their product, the port list
// text of the dialogs, the open test, and the failure text naming the Linux source.
#include "comm/serialports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Checks the port enumeration against a throwaway directory tree instead of the machine's own
// devices. SetUp builds a USB port, a plain UART and the class entries linking to them, then a
// number-to-device map with one extra port that has no files at all. The tests pass this map and
// the fake sysfs path to EnumSerialPorts, varying the open test and the path. TearDown removes the
// whole tree.
class SerialPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vaskora-ports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // The product file sits in the 1-2 directory, two levels above the ttyUSB0 node that the
        // class entry's device link resolves to.
        const fs::path usbDev = m_root / "devices/pci0000:00/usb1/1-2";
        fs::create_directories(usbDev / "1-2:1.0/ttyUSB0");
        Write(usbDev / "product", "FT232R USB UART\n");
        const fs::path uart = m_root / "devices/pnp0/00:05";
        fs::create_directories(uart);
        fs::create_directories(m_root / "bus/drivers/serial");
        // The last part of this link's target, "serial", is the name expected later in "serial
        // (COM2)".
        fs::create_directory_symlink(m_root / "bus/drivers/serial", uart / "driver");
        fs::create_directories(m_root / "class/tty/ttyUSB0");
        fs::create_directories(m_root / "class/tty/ttyS4");
        fs::create_directory_symlink(usbDev / "1-2:1.0/ttyUSB0", m_root / "class/tty/ttyUSB0/device");
        fs::create_directory_symlink(uart, m_root / "class/tty/ttyS4/device");
        fs::create_directories(m_root / "dev");
        // Plain empty files stand in for the device nodes and can be opened. No ttyACM9 is
        // created, so port 9 exists in the map only.
        Write(m_root / "dev/ttyUSB0", "");
        Write(m_root / "dev/ttyS4", "");
        m_sources.strSysClassTty = (m_root / "class/tty").string();
        // std::map sorts by key, so the ports run 2, 7, 9 whatever the order written here.
        m_map = {{7, (m_root / "dev/ttyUSB0").string()},
                 {2, (m_root / "dev/ttyS4").string()},
                 {9, (m_root / "dev/ttyACM9").string()}};
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal without throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    fs::path m_root;
    CSerialPortSources m_sources;
    std::map<int, std::string> m_map;
};

TEST_F(SerialPorts, EveryPortCarriesItsNumberAndUsbPortsAreMarked)
{
    std::vector<CSerialPortInfo> ports;
    std::string error;
    ASSERT_TRUE(EnumSerialPorts(ports, false, m_map, m_sources, &error)) << error;
    // Must stop the test on a mismatch, since the lines below index up to ports[2].
    ASSERT_EQ(ports.size(), 3u);
    const CSerialPortInfo& com2 = ports[0];
    const CSerialPortInfo& com7 = ports[1];
    EXPECT_EQ(com2.nCom, 2);
    EXPECT_EQ(com2.strPortName, "COM2");
    EXPECT_FALSE(com2.bUsb);
    EXPECT_EQ(com2.strFriendlyName, "serial (COM2)");
    EXPECT_EQ(PortListText(com2), "COM2");
    EXPECT_EQ(com7.nCom, 7);
    EXPECT_TRUE(com7.bUsb);
    // The product file ends in a newline, which must not reach the description.
    EXPECT_EQ(com7.strDescription, "FT232R USB UART");
    EXPECT_EQ(com7.strFriendlyName, "FT232R USB UART (COM7)");
    EXPECT_EQ(PortListText(com7), "COM7 (USB)");
    EXPECT_EQ(com7.strDevicePath, (m_root / "dev/ttyUSB0").string());
    // A port with no sysfs entry is still listed under its own number, named by its device.
    EXPECT_EQ(ports[2].nCom, 9);
    EXPECT_EQ(PortListText(ports[2]), "COM9");
}

TEST_F(SerialPorts, TheOpenTestDropsPortsThatDoNotOpen)
{
    std::vector<CSerialPortInfo> ports;
    // With the open test on, port 9 drops out because its device file does not exist; a null error
    // pointer is accepted.
    ASSERT_TRUE(EnumSerialPorts(ports, true, m_map, m_sources, nullptr));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].nCom, 2);
    EXPECT_EQ(ports[1].nCom, 7);
}

TEST_F(SerialPorts, AMissingSysfsIsReportedByItsPath)
{
    m_sources.strSysClassTty = (m_root / "nothing").string();
    std::vector<CSerialPortInfo> ports;
    std::string error;
    EXPECT_FALSE(EnumSerialPorts(ports, false, m_map, m_sources, &error));
    EXPECT_NE(error.find("Could not read " + m_sources.strSysClassTty), std::string::npos) << error;
    // A false return still comes with a filled list, so callers can offer the ports along with the
    // error.
    EXPECT_EQ(ports.size(), 3u) << "the map's ports are still listed";
}

} // namespace
