// The hidapi backend on this machine: it starts, lists what is there and
// finds no bootloader where none is plugged in.
#include <gtest/gtest.h>

#include "hid/hid_device.h"
#include "hid/hidapi/hidapi_backend.h"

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

}  // namespace
}  // namespace orvo
