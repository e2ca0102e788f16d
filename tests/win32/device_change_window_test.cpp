// Device-change notifications of the Windows HID backend.
#include "hid/win32/device_change_window.h"

#include <gtest/gtest.h>

#include <dbt.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "base/stop_signal.h"
#include "hid/win32/setupapi_hid_backend.h"

namespace orvo::win32::test {
namespace {

TEST(DeviceChangeWindowTest, ReportsArrivalAndRemovalOnly) {
  std::mutex mutex;
  std::vector<HidChange> changes;
  DeviceChangeWindow window([&](HidChange change) {
    std::lock_guard lock(mutex);
    changes.push_back(change);
  });
  ASSERT_TRUE(window.registered());
  // What the system sends: SendMessage returns once the window handled it.
  SendMessageW(window.window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  SendMessageW(window.window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  SendMessageW(window.window(), WM_DEVICECHANGE, DBT_DEVICEREMOVEPENDING, 0);
  SendMessageW(window.window(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(changes, (std::vector<HidChange>{HidChange::kArrival, HidChange::kRemoval}));
}

TEST(DeviceChangeWindowTest, BackendWatchesUntilUnwatched) {
  StopSignal stop;
  SetupApiHidBackend backend(stop);
  std::atomic<int> calls{0};
  ASSERT_TRUE(backend.Watch([&](HidChange) { ++calls; }));
  backend.Unwatch();
  // A second watch after the first ended works the same.
  EXPECT_TRUE(backend.Watch([&](HidChange) { ++calls; }));
  backend.Unwatch();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvo::win32::test
