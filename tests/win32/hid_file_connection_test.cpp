// HID reports through the file functions, on a named pipe that stands in
// for the device: the bootloader path opens it twice, as a device.
#include "hid/win32/hid_file_connection.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "base/stop_signal.h"

namespace orvo::win32::test {
namespace {

using namespace std::chrono_literals;

// The device side: a pipe of `instances` instances, each waiting for a
// client.
class PipeDevice {
 public:
  explicit PipeDevice(DWORD instances) {
    name_ = "\\\\.\\pipe\\orvo-hid-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(next_++);
    const std::wstring wide(name_.begin(), name_.end());
    for (DWORD i = 0; i < instances; ++i) {
      ends_.push_back(CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, instances,
                                       4096, 4096, 0, nullptr));
    }
  }
  ~PipeDevice() {
    for (HANDLE end : ends_) CloseHandle(end);
  }
  PipeDevice(const PipeDevice&) = delete;
  PipeDevice& operator=(const PipeDevice&) = delete;

  const std::string& path() const { return name_; }
  bool ready() const {
    for (HANDLE end : ends_) {
      if (end == INVALID_HANDLE_VALUE) return false;
    }
    return !ends_.empty();
  }

  // The report the program wrote, from whichever instance it went to.
  bool TakeReport(HidReport& report) {
    for (HANDLE end : ends_) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(end, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) continue;
      DWORD got = 0;
      return ReadFile(end, report.data(), report.size(), &got, nullptr) && got == report.size();
    }
    return false;
  }

  // Offers a report on every instance; the program's read handle takes it.
  void SendReport(const HidReport& report) {
    for (HANDLE end : ends_) {
      DWORD sent = 0;
      WriteFile(end, report.data(), report.size(), &sent, nullptr);
    }
  }

 private:
  static inline int next_ = 0;
  std::string name_;
  std::vector<HANDLE> ends_;
};

HidReport Pattern(std::uint8_t seed) {
  HidReport report{};
  for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(seed + i);
  return report;
}

class HidFileConnectionTest : public ::testing::Test {
 protected:
  StopSignal signal;
  StopEvent stop{signal};
};

TEST_F(HidFileConnectionTest, WritesAndReadsWholeReports) {
  PipeDevice device(2);
  ASSERT_TRUE(device.ready());
  auto connection = OpenHidFile(device.path(), stop);
  ASSERT_NE(connection, nullptr);

  const HidReport out = Pattern(7);
  ASSERT_TRUE(connection->Write(out));
  HidReport seen{};
  ASSERT_TRUE(device.TakeReport(seen));
  EXPECT_EQ(seen, out);

  const HidReport in = Pattern(90);
  device.SendReport(in);
  HidReport got{};
  ASSERT_TRUE(connection->Read(got, 10s));
  EXPECT_EQ(got, in);
}

TEST_F(HidFileConnectionTest, ReadWithoutAReportEndsAtItsDeadlineOrOnStop) {
  PipeDevice device(2);
  ASSERT_TRUE(device.ready());
  auto connection = OpenHidFile(device.path(), stop);
  ASSERT_NE(connection, nullptr);
  HidReport report{};
  EXPECT_FALSE(connection->Read(report, 20ms));

  // A stop request from another thread ends a long read, whenever it comes.
  std::thread stopper([this] { signal.RequestStop(); });
  EXPECT_FALSE(connection->Read(report, 60s));
  stopper.join();
  // A later report is still read in full once the request is withdrawn.
  signal.Reset();
  const HidReport in = Pattern(3);
  device.SendReport(in);
  ASSERT_TRUE(connection->Read(report, 10s));
  EXPECT_EQ(report, in);
}

TEST_F(HidFileConnectionTest, BothHandlesOrNone) {
  EXPECT_EQ(OpenHidFile("\\\\.\\pipe\\orvo-no-such-device", stop), nullptr);
  // One instance: the write handle opens, the read handle cannot.
  PipeDevice single(1);
  ASSERT_TRUE(single.ready());
  EXPECT_EQ(OpenHidFile(single.path(), stop), nullptr);
}

}  // namespace
}  // namespace orvo::win32::test
