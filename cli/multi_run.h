#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/unit_session.h"

namespace orvo {

// Sessions of several units at once: each on a thread of its own, with its
// own host (engine loop, clock, platform and backends), its own stop and its
// own view row. Only the read-only settings are shared.
class MultiRun {
 public:
  MultiRun(UnitHostMaker make_host, UnitSessionSettings settings, LiveSummary& summary,
           ConsoleOutput& console)
      : make_host_(std::move(make_host)),
        settings_(std::move(settings)),
        summary_(summary),
        console_(console) {}
  // Aborts what still runs and waits for it.
  ~MultiRun();
  MultiRun(const MultiRun&) = delete;
  MultiRun& operator=(const MultiRun&) = delete;

  // Starts the update of `unit` at once.
  void Launch(const UnitBinding& unit);
  // Whether a session of `unit` runs now, or has ended and is not yet reaped.
  bool Holds(const UnitBinding& unit) const;
  std::size_t running() const;
  // Sessions not yet reaped, running or ended.
  std::size_t held() const;
  // The units whose sessions ended since the last call; their threads are
  // joined and their hosts gone.
  std::vector<UnitReport> Reap();
  // Waits at most `limit` for a session to end; true when one has ended
  // and is not yet reaped.
  bool WaitForEnd(Duration limit);
  // Waits at most `limit` until no session runs; true when none does.
  bool WaitUntilIdle(Duration limit);
  // Waits until every session has ended (each ends by its own bound).
  void WaitAll();
  // Raises every running session's stop: each ends as "Cancel" ends it.
  void AbortAll();

 private:
  struct Session {
    UnitBinding unit;
    StopSignal stop;
    std::thread thread;
    bool ended = false;  // guarded by mutex_
    UnitReport report;
  };

  UnitHostMaker make_host_;
  UnitSessionSettings settings_;
  LiveSummary& summary_;
  ConsoleOutput& console_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Session> sessions_;
};

}  // namespace orvo
