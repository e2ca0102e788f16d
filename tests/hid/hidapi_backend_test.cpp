// The hidapi backend on this machine: it starts, lists what is there and
// finds no bootloader where none is plugged in.
#include <gtest/gtest.h>

#include "hid/hid_device.h"
#include "hid/hidapi/hidapi_backend.h"

#include <thread>

namespace orvo {
namespace {

TEST(HidapiBackendTest, EnumeratesWithoutABootloader) {
  StopSignal stop;
  posix::HidapiBackend backend(stop);
  std::vector<HidDeviceInfo> devices;
  ASSERT_TRUE(backend.Enumerate(devices));
  for (const auto& device : devices) {
    EXPECT_FALSE(device.path.empty());
    if (CHidDevice::IsBootloader(device)) GTEST_SKIP() << "a bootloader is plugged in here";
  }
  CHidDevice hid;
  ASSERT_TRUE(hid.LoadSetupApi(&backend));
  EXPECT_FALSE(hid.FindBootloader());
  EXPECT_EQ(hid.m_nPresent, 0);
}

TEST(HidapiBackendTest, OpeningAMissingDeviceFails) {
  StopSignal stop;
  posix::HidapiBackend backend(stop);
  EXPECT_EQ(backend.Open("/dev/hidraw-orvo-missing"), nullptr);
}

TEST(HidapiBackendTest, TheMonitorStartsAndStops) {
  StopSignal stop;
  posix::HidapiBackend backend(stop);
  int changes = 0;
  const bool watching = backend.Watch([&](HidChange) { ++changes; });
  backend.Unwatch();
  backend.Unwatch();  // a second stop is harmless
  if (!watching) GTEST_SKIP() << "udev offers no monitor here";
  EXPECT_EQ(changes, 0);
}

// Each unit's session of a multi-unit run has a backend of its own; hidapi's
// start is one for the whole process. A backend that ends leaves the others
// working, and backends on two threads list the devices side by side.
TEST(HidapiBackendTest, BackendsOfSeveralSessionsShareTheLibrary) {
  StopSignal stop;
  posix::HidapiBackend first(stop);
  std::vector<HidDeviceInfo> alone;
  ASSERT_TRUE(first.Enumerate(alone));
  {
    posix::HidapiBackend second(stop);
    std::vector<HidDeviceInfo> devices;
    EXPECT_TRUE(second.Enumerate(devices));
  }
  auto enumerate_often = [&stop](int& listed) {
    posix::HidapiBackend backend(stop);
    std::vector<HidDeviceInfo> devices;
    for (int i = 0; i < 20; ++i) listed += backend.Enumerate(devices) ? 1 : 0;
  };
  int listed_a = 0;
  int listed_b = 0;
  std::thread a(enumerate_often, std::ref(listed_a));
  std::thread b(enumerate_often, std::ref(listed_b));
  a.join();
  b.join();
  EXPECT_EQ(listed_a, 20);
  EXPECT_EQ(listed_b, 20);
  std::vector<HidDeviceInfo> after;
  ASSERT_TRUE(first.Enumerate(after));
  EXPECT_EQ(after.size(), alone.size());
}

}  // namespace
}  // namespace orvo
