// The port list of POSIX systems, as the command line offers it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "comport/posix/udev_port_lister.h"

namespace orvo {
namespace {

TEST(PortListTest, EnvironmentReplacesTheSystemList) {
  EXPECT_EQ(posix::ParsePortList("/dev/pts/3,,/dev/ttyUSB0,"),
            (std::vector<std::string>{"/dev/pts/3", "/dev/ttyUSB0"}));
  EXPECT_TRUE(posix::ParsePortList("").empty());

  ::setenv(posix::kSerialPortListVariable, "/dev/pts/9,/dev/pts/10", 1);
  posix::UdevPortLister lister;
  std::vector<std::string> names;
  std::string failure;
  EXPECT_TRUE(lister.ListPorts(names, failure));
  ::unsetenv(posix::kSerialPortListVariable);
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/pts/9", "/dev/pts/10"}));
}

TEST(PortListTest, SystemListHoldsDevicePaths) {
  posix::UdevPortLister lister;
  std::vector<std::string> names;
  std::string failure;
  ASSERT_TRUE(lister.ListPorts(names, failure)) << failure;
  for (const auto& name : names) {
    EXPECT_TRUE(name.starts_with("/dev/")) << name;
    EXPECT_EQ(name.find("/dev/pts/"), std::string::npos) << name;  // ptys are not ports
    EXPECT_NE(name, "/dev/tty") << name;
    EXPECT_NE(name, "/dev/console") << name;
  }
}

}  // namespace
}  // namespace orvo
