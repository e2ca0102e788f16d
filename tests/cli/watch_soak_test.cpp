// The watch mode's soak in virtual time: 200 units plugged, updated and
// unplugged one after another leave threads, descriptors and heap flat.
// Linux only: the counts come from /proc and glibc's allocator.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "links/converter_ids.h"
#include "links/d2xx.h"
#include "tests/cli/watch_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVO_WATCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_WATCH_ASAN 1
#endif
#endif
#ifdef ORVO_WATCH_ASAN
// From the sanitizer runtime (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orvo::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Threads of this process, from /proc/self/status.
long Threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::stol(line.substr(8));
  }
  return -1;
}

// Bytes the program holds on the heap now.
std::size_t HeapBytes() {
#ifdef ORVO_WATCH_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The finder's converters for the soak: a plain set of serial numbers that
// keeps nothing of a converter once it has gone (the simulated driver keeps
// every converter it ever had, for the handles that may still name it).
class ListedConverters final : public D2xxDriver {
 public:
  std::set<std::string> present;

  FT_STATUS FT_ListDevices(std::uint32_t& count) override {
    count = static_cast<std::uint32_t>(present.size());
    return kFtOk;
  }
  FT_STATUS FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) override {
    if (index >= present.size()) return kFtDeviceNotFound;
    CopyD2xxText(*std::next(present.begin(), index), serial);
    return kFtOk;
  }
  FT_STATUS FT_OpenEx(std::string_view serial, FT_HANDLE& handle) override {
    if (!present.contains(std::string(serial))) return kFtDeviceNotFound;
    handle = 1;
    return kFtOk;
  }
  FT_STATUS FT_EE_Read(FT_HANDLE, FtProgramData& data) override {
    data.VendorId = kFtdiVendorId;
    data.ProductId = kFtdiProductId;
    return kFtOk;
  }
  FT_STATUS FT_Close(FT_HANDLE) override { return kFtOk; }
  FT_STATUS FT_SetBaudRate(FT_HANDLE, std::uint32_t) override { return kFtIoError; }
  FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, std::uint8_t, std::uint8_t,
                                      std::uint8_t) override {
    return kFtIoError;
  }
  FT_STATUS FT_SetFlowControl(FT_HANDLE, std::uint16_t, std::uint8_t, std::uint8_t) override {
    return kFtIoError;
  }
  FT_STATUS FT_Purge(FT_HANDLE, std::uint32_t) override { return kFtIoError; }
  FT_STATUS FT_SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return kFtIoError; }
  FT_STATUS FT_GetStatus(FT_HANDLE, std::uint32_t&, std::uint32_t&, std::uint32_t&) override {
    return kFtIoError;
  }
  FT_STATUS FT_Write(FT_HANDLE, std::span<const std::uint8_t>, std::uint32_t&) override {
    return kFtIoError;
  }
  FT_STATUS FT_Read(FT_HANDLE, std::span<std::uint8_t>, std::uint32_t&) override {
    return kFtIoError;
  }
  FT_STATUS WaitForReceive(FT_HANDLE, std::uint32_t, std::uint32_t&) override { return kFtIoError; }
};

// Takes the texts and keeps nothing, so that the heap shows the run alone.
struct DiscardingConsole : ConsoleOutput {
  void Write(ConsoleStream, std::string_view, ConsoleKind) override {}
};

// 200 units plugged one after another, each updated and unplugged: threads,
// descriptors and heap stay flat from the 20th unit to the last. Each unit's
// model lives from its plugging until its memory has been checked, so the
// heap shows the run alone. (The
// sanitizer build, some fifty times slower, runs 40; LeakSanitizer checks
// the rest at exit.)
TEST_F(WatchUnitsTest, TwoHundredUnitsLeaveNothingBehind) {
#ifdef ORVO_WATCH_ASAN
  constexpr int kUnits = 40;
#else
  constexpr int kUnits = 200;
#endif
  constexpr std::size_t kEarly = 20;
  // Each unit's report stays for the table: a few hundred bytes.
  constexpr std::size_t kReportAllowance = 512;
  MakeUnits(MultiPath::kConverter, kUnits, true);
  ListedConverters listed;
  finder.set_d2xx(&listed);
  for (int i = 0; i < kUnits; ++i) {
    const std::string serial = units[static_cast<std::size_t>(i)]->binding.id;
    finder_clock.At(seconds(i + 1), [&listed, serial] { listed.present.insert(serial); });
    finder_clock.At(seconds(i + 1) + milliseconds(600),
                    [&listed, serial] { listed.present.erase(serial); });
  }
  DiscardingConsole discard;
  LiveSummary quiet(discard, SummaryStyle::kPlain);
  int fds_early = -1;
  long threads_early = -1;
  std::size_t heap_early = 0;
  int checked = 0;
  EXPECT_EQ(Watch(
                seconds(kUnits + 2),
                [&](MultiRun& run) {
                  // Every finished unit's memory is checked, and its model goes.
                  EXPECT_TRUE(run.WaitUntilIdle(seconds(60)));
                  for (const auto& report : quiet.reports()) {
                    for (auto& unit : units) {
                      if (unit->binding != report.unit || !unit->serial) continue;
                      EXPECT_TRUE(MemoryMatches(*unit)) << unit->binding.id;
                      unit->serial.reset();
                      ++checked;
                    }
                  }
                  // Taken at a look where every thread so far has been joined.
                  if (fds_early < 0 && quiet.reports().size() >= kEarly && run.held() == 0) {
                    fds_early = OpenDescriptors();
                    threads_early = Threads();
                    heap_early = HeapBytes();
                  }
                  return true;
                },
                &quiet),
            kExitSucceeded);
  const auto reports = quiet.reports();
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(kUnits));
  for (const auto& report : reports) EXPECT_EQ(report.outcome, Outcome::kSucceeded);
  for (auto& unit : units) {
    if (!unit->serial) continue;
    EXPECT_TRUE(MemoryMatches(*unit)) << unit->binding.id;
    ++checked;
  }
  EXPECT_EQ(checked, kUnits);
  ASSERT_GE(fds_early, 0);
  EXPECT_EQ(OpenDescriptors(), fds_early);
  EXPECT_EQ(Threads(), threads_early);
  std::printf("watch soak: %d units; threads %ld -> %ld, descriptors %d -> %d, heap %zu -> %zu\n",
              kUnits, threads_early, Threads(), fds_early, OpenDescriptors(), heap_early,
              HeapBytes());
  EXPECT_LE(HeapBytes(), heap_early + (kUnits - kEarly) * kReportAllowance)
      << "heap after the 20th unit: " << heap_early;
}

}  // namespace
}  // namespace orvo::test
