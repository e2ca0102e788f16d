// The watch mode in virtual time: units plugged in one by one are each
// updated once per plugging; the interrupts stop watching, then abort.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "links/converter_ids.h"
#include "links/d2xx.h"

#include "tests/cli/multi_unit_fixture.h"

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

class WatchUnitsTest : public MultiUnitTest {
 protected:
  // Watches until the finder's clock reaches `end`. Between two looks every
  // running session ends first (they run in virtual time, far faster than
  // units are plugged), then the finder's clock moves on by one period;
  // `look` runs after each move and may end the watching (false).
  int Watch(Duration end, std::function<bool(MultiRun&)> look = {}, LiveSummary* shown = nullptr) {
    ManyUnitsEnv env = Env();
    ManyUnitsEnv quiet{env.make_host, finder, interrupt, abort, shown ? *shown : summary,
                       console,       {}};
    if (wrap_host) env.make_host = wrap_host(env.make_host);
    quiet.make_host = env.make_host;
    quiet.wait_to_look = [this, end, look](MultiRun& run, Duration period) {
      if (look && !look(run)) return false;
      EXPECT_TRUE(run.WaitUntilIdle(seconds(60)));
      finder_clock.AdvanceTo(finder_clock.Now() + period);
      return finder_clock.Now() < end;
    };
    return WatchUnits(link, options, settings, quiet);
  }

  std::vector<std::string> FinishedIds() const {
    std::vector<std::string> ids;
    for (const auto& report : summary.reports()) ids.push_back(report.unit.id);
    return ids;
  }

  std::function<UnitHostMaker(UnitHostMaker)> wrap_host;
};

class WatchPathsTest : public WatchUnitsTest, public ::testing::WithParamInterface<MultiPath> {};

// A is plugged, B later; A stays plugged long after its update (no second
// update), is unplugged and plugged again (a second update).
TEST_P(WatchPathsTest, EachPluggingIsUpdatedOnce) {
  MakeUnits(GetParam(), 2);
  const Unit& a = *units[0];
  const Unit& b = *units[1];
  PlugIntoFinderAt(seconds(1), a);
  PlugIntoFinderAt(seconds(5), b);
  UnplugFromFinderAt(seconds(20), a);
  PlugIntoFinderAt(seconds(25), a);
  EXPECT_EQ(Watch(seconds(40)), kExitSucceeded) << console.out << console.err;
  EXPECT_EQ(FinishedIds(), (std::vector<std::string>{a.binding.id, b.binding.id, a.binding.id}));
  for (const auto& report : summary.reports()) EXPECT_EQ(report.outcome, Outcome::kSucceeded);
  EXPECT_TRUE(MemoryMatches(a));
  EXPECT_TRUE(MemoryMatches(b));
}

INSTANTIATE_TEST_SUITE_P(Paths, WatchPathsTest,
                         ::testing::Values(MultiPath::kConverter, MultiPath::kComPort,
                                           MultiPath::kHid),
                         [](const auto& param_info) {
                           switch (param_info.param) {
                             case MultiPath::kConverter:
                               return "converter";
                             case MultiPath::kComPort:
                               return "comport";
                             case MultiPath::kHid:
                               return "hid";
                           }
                           return "unknown";
                         });

// A unit whose update failed waits for its unplugging as well: a faulty unit
// is not hammered; the run's status says that a unit failed.
TEST_F(WatchUnitsTest, AFailedUnitIsTriedAgainOnlyAfterUnplugging) {
  MakeUnits(MultiPath::kConverter, 2);
  units[0]->trouble = Trouble::kRefusing;
  PlugIntoFinderAt(seconds(1), *units[0]);
  PlugIntoFinderAt(seconds(2), *units[1]);
  EXPECT_EQ(Watch(seconds(30)), kExitFailed);
  EXPECT_EQ(FinishedIds(), (std::vector<std::string>{units[0]->binding.id, units[1]->binding.id}));
  EXPECT_TRUE(MemoryMatches(*units[1]));
}

// The first interrupt stops watching: the updates that run go on to their
// end, a unit plugged in later is left alone. Sessions are held at their
// start until the interrupt, so they run when it comes.
TEST_F(WatchUnitsTest, TheFirstInterruptLetsRunningUpdatesFinish) {
  MakeUnits(MultiPath::kConverter, 3);
  PlugIntoFinderAt(seconds(1), *units[0]);
  PlugIntoFinderAt(seconds(1), *units[1]);
  PlugIntoFinderAt(seconds(3), *units[2]);
  wrap_host = [this](UnitHostMaker make) {
    return [this, make](const UnitBinding& unit, StopSignal& stop) {
      EXPECT_TRUE(interrupt.WaitFor(seconds(10)));
      return make(unit, stop);
    };
  };
  EXPECT_EQ(Watch(seconds(10),
                  [this](MultiRun& run) {
                    if (run.running() < 2) return true;
                    interrupt.RequestStop();
                    return false;
                  }),
            kExitSucceeded);
  EXPECT_EQ(summary.reports().size(), 2u);
  EXPECT_TRUE(MemoryMatches(*units[0]));
  EXPECT_TRUE(MemoryMatches(*units[1]));
  EXPECT_EQ(ReportOf(summary.reports(), *units[2]), nullptr);
  EXPECT_NE(console.err.find("stopped watching"), std::string::npos) << console.err;
}

// The second interrupt aborts the updates that still run. Sessions are held
// at their start until their own stop is raised.
TEST_F(WatchUnitsTest, TheSecondInterruptAbortsRunningUpdates) {
  MakeUnits(MultiPath::kConverter, 2);
  PlugAllIntoFinder();
  wrap_host = [](UnitHostMaker make) {
    return [make](const UnitBinding& unit, StopSignal& stop) {
      EXPECT_TRUE(stop.WaitFor(seconds(10)));
      return make(unit, stop);
    };
  };
  EXPECT_EQ(Watch(seconds(10),
                  [this](MultiRun& run) {
                    if (run.running() < 2) return true;
                    interrupt.RequestStop();
                    abort.RequestStop();
                    return false;
                  }),
            kExitAborted);
  ASSERT_EQ(summary.reports().size(), 2u);
  for (const auto& report : summary.reports()) EXPECT_EQ(report.outcome, Outcome::kAborted);
  EXPECT_FALSE(MemoryMatches(*units[0]));
}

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
