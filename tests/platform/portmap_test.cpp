// The serial-port map: the environment's items, the numbers kept in the settings for the
// ports present, and a path for each number.
#include "common/scopedenv.h"
#include "platform/portmap.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

namespace {

TEST(PortMap, EnvironmentItemsAreParsedAndBadOnesSkipped)
{
    const std::map<int, std::string> map =
        platform::ParsePortMapText("3=/dev/pts/7;;x=/dev/a;0=/dev/b;257=/dev/c;12=;4=/dev/ttyUSB1;5=/a=b;1234=/d");
    const std::map<int, std::string> expected = {{3, "/dev/pts/7"}, {4, "/dev/ttyUSB1"}, {5, "/a=b"}};
    EXPECT_EQ(map, expected);
}

TEST(PortMap, TheEnvironmentComesOnTopOfTheKeptNumbers)
{
    CScopedEnv env("VASKORA_PORT_MAP", "2=/dev/pts/9");
    EXPECT_EQ(platform::SerialPortPath(2), "/dev/pts/9");
    EXPECT_EQ(platform::SerialPortPath(250), "");
    const std::map<int, std::string> map = platform::SerialPortMap(false);
    EXPECT_EQ(map.at(2), "/dev/pts/9");
}

TEST(PortMap, PresentPortsKeepTheNumbersTheyWereGiven)
{
    CScopedEnv env("VASKORA_PORT_MAP", nullptr);
    const std::map<std::string, std::string> present = platform::PresentSerialPorts();
    if (present.empty())
        GTEST_SKIP() << "no serial port on this computer";
    // A number kept in the settings for the first port stays with it.
    const std::string& stable = present.begin()->first;
    CRegistry::Instance().WriteProfileString(platform::kPortMapSection, "COM9", stable);
    const std::map<int, std::string> map = platform::SerialPortMap(true);
    EXPECT_EQ(map.at(9), present.begin()->second);
    for (const auto& [n, path] : map)
        EXPECT_EQ(platform::SerialPortPath(n), path);
}

} // namespace
