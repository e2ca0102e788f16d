// Soak: many consecutive simulated updates in one process, over a mix of
// paths and faults. Descriptors and live heap bytes must be the same at the
// end as after the first round; LeakSanitizer (sanitizer build) checks the
// rest at exit.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/faults/fault_campaign.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVO_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_SOAK_ASAN 1
#endif
#endif
#ifdef ORVO_SOAK_ASAN
// From the sanitizer runtime (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orvo::test {
namespace {

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Bytes the program holds on the heap now.
std::size_t HeapBytes() {
#ifdef ORVO_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

int UpdateCount() {
  const char* text = std::getenv("ORVO_SOAK_UPDATES");
  const int count = text ? std::atoi(text) : 0;
  return count > 0 ? count : 1000;
}

// The mix: every path in turn; every third update runs under a fault that
// ends it early (a dropped reply, the unit unplugged, a damaged package), so
// the paths' failure ends are soaked as well as their successes.
struct SoakRun {
  std::vector<FaultCase> cases = AllFaultCases();
  const FaultCase* none = nullptr;
  std::vector<const FaultCase*> faults;

  SoakRun() {
    for (const auto& c : cases) {
      if (c.kind == FaultCase::Kind::kNone) none = &c;
      if (c.name == "drop all replies @program" || c.name == "unplug @erase" ||
          c.name == "corrupt reply @handshake" || c.name == "pkg: wrong checksum" ||
          c.name == "unplug @connect") {
        faults.push_back(&c);
      }
    }
  }

  // Runs update `i`; false when its fault does not apply to its path (no
  // update ran). A failure is reported when it did not end as it must.
  bool Run(int i, int& succeeded, int& ended_otherwise) {
    const auto& paths = AllPaths();
    const PathInfo& path = paths[static_cast<std::size_t>(i) % paths.size()];
    const FaultCase& fault =
        i % 3 == 2 ? *faults[static_cast<std::size_t>(i / 3) % faults.size()] : *none;
    const CaseResult result = RunCase(path, fault);
    if (!result.applicable) return false;
    EXPECT_TRUE(result.finished) << i << ": " << fault.name << " on " << path.name << " ("
                                 << OutcomeName(result.outcome) << ")\n"
                                 << result.log;
    if (result.outcome == Outcome::kSucceeded) {
      EXPECT_TRUE(result.memory_matches) << i << ": " << fault.name << " on " << path.name;
      ++succeeded;
    } else {
      EXPECT_NE(fault.kind, FaultCase::Kind::kNone) << i << ": " << path.name << "\n" << result.log;
      ++ended_otherwise;
    }
    return true;
  }
};

TEST(Soak, ConsecutiveUpdatesLeaveDescriptorsAndHeapFlat) {
  SoakRun soak;
  ASSERT_NE(soak.none, nullptr);
  ASSERT_EQ(soak.faults.size(), 5u);
  const int total = UpdateCount();
  int succeeded = 0;
  int ended_otherwise = 0;

  // A first round of every path and fault warms what is made once per
  // process (static tables, stream buffers, the allocator's own arenas).
  const int warm_up = static_cast<int>(AllPaths().size() * 3);
  int next = 0;
  for (; next < warm_up; ++next) soak.Run(next, succeeded, ended_otherwise);
  ASSERT_FALSE(HasFailure());
  const std::size_t fds_before = OpenDescriptors();
  const std::size_t rss_before = ResidentBytes();
  const std::size_t heap_before = HeapBytes();
  const auto started = std::chrono::steady_clock::now();

  succeeded = ended_otherwise = 0;
  for (int done = 0; done < total && !HasFailure(); ++next) {
    if (soak.Run(next, succeeded, ended_otherwise)) ++done;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::size_t fds_after = OpenDescriptors();
  const std::size_t rss_after = ResidentBytes();
  const std::size_t heap_after = HeapBytes();
  std::printf(
      "soak: %d updates (%d succeeded, %d ended by their fault) in %.1f s\n"
      "soak: descriptors %zu -> %zu\n"
      "soak: resident %zu KiB -> %zu KiB\n"
      "soak: heap in use %zu -> %zu bytes\n",
      total, succeeded, ended_otherwise, seconds, fds_before, fds_after, rss_before / 1024,
      rss_after / 1024, heap_before, heap_after);

  EXPECT_EQ(fds_after, fds_before);
  EXPECT_EQ(succeeded + ended_otherwise, total);
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(ended_otherwise, 0);
  // Flat: a leak of even 64 bytes per update would show as 64 KB here.
  EXPECT_LE(heap_after, heap_before + 32 * 1024);
#ifndef ORVO_SOAK_ASAN
  // The sanitizer's quarantine holds freed memory resident on purpose;
  // elsewhere the resident size must not creep.
  EXPECT_LE(rss_after, rss_before + 8 * 1024 * 1024);
#endif
}

}  // namespace
}  // namespace orvo::test
