#pragma once

#include <cstdint>

#include "base/clock.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// Reply-driven pacing (Pacing::kFast) removes only idle time: the fixed
// pauses between a request and the read of its reply, the pauses between
// one reply and the next request, and the wait for the next 50 ms tick. The
// helpers below are the one place that tells the two pacings apart.

// Whether the session paces by the unit's replies.
bool FastPacing(const COrvoFirmwareUpdaterDlg& dlg);

// A fixed pause between a request and the read of its reply. Exact pacing
// sleeps it and returns zero; fast pacing skips it and returns its length,
// which the read adds to its own limit, so the overall bound stays the same.
Duration PauseBeforeReply(COrvoFirmwareUpdaterDlg& dlg, Duration pause);
std::uint32_t PauseBeforeReplyMs(COrvoFirmwareUpdaterDlg& dlg, Duration pause);

// A fixed pause before a request that follows a judged reply: slept when
// exact, skipped when fast.
void PauseBeforeRequest(COrvoFirmwareUpdaterDlg& dlg, Duration pause);

// The wait of m_nWait ticks before a state asks the unit (for the unit to
// reboot, for its bootloader to appear), kept by the session between ticks.
struct PollWait {
  bool armed = false;
  Duration end{0};
  Duration next_poll{0};
  // When the state last asked the unit, and the longest time between two of
  // its asks since the wait began (zero before the second ask).
  Duration last_ask{-1};
  Duration longest_gap{0};
};

enum class WaitStep {
  kWaiting,  // nothing to do on this tick
  kPoll,     // fast pacing: ask the unit once now
  kOver,     // the wait is over: go on as the exact pacing does
};

// Exact: takes `ticks_per_call` off m_nWait per call while that many are
// left (kWaiting), as the states always did. Fast: the ticks left become a
// time limit from the first call (m_nWait / ticks_per_call ticks of 50 ms);
// until it passes, kPoll comes at most every kPollPeriod, kWaiting between;
// then m_nWait is 0 and kOver.
// An ask takes up to `ask_limit`; none starts that would end after the
// limit, so the wait never outlasts the exact one.
WaitStep WaitTicks(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t ticks_per_call, Duration ask_limit);

// How often a fast wait asks the unit. An ask that waits less than this for
// its answer may leave it to trail (see TrailingQuiet).
inline constexpr Duration kPollPeriod = std::chrono::milliseconds(100);

// Notes that the state sends one more request of the wait's kind (a poll, or
// an attempt after the wait), for TrailingQuiet.
void NoteAsk(COrvoFirmwareUpdaterDlg& dlg);

// After one of a wait's requests was answered, answers to earlier ones may
// still be on their way: each trails the taken one by at most the time
// between their requests, whatever the unit's reply time, since the unit
// answers its requests in order and each after the same work. A line quiet
// for longer than the longest gap between two asks, plus a margin for the
// unit's jitter, holds no more of them.
Duration TrailingQuiet(const COrvoFirmwareUpdaterDlg& dlg);

// Fast pacing reads a reply as soon as it comes, so what trails it (the
// line's copy of it; or, when a late answer to an earlier request was taken
// for it, this request's own answer) comes after the read, where the exact
// pacing's pause before the read let it arrive within the same read or
// before the purge of the next state. The unit answers each request once and
// in order, and such a copy trails by no more than that pause: fast pacing
// reads and drops until the line has been quiet for `pause` (at most
// kTrailingLimit in all), then empties the receive side. Exact: nothing.
void DropWhatTrailsReply(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, Duration pause);

// A line still not quiet after this carries no copy of one reply; the next
// exchange's own check judges what follows.
inline constexpr Duration kTrailingLimit = std::chrono::seconds(1);

// Marks this tick's step as a tick of a wait: fast pacing then leaves the
// next step to the next tick instead of running it at once.
void MarkIdleStep(COrvoFirmwareUpdaterDlg& dlg);
// Undoes MarkIdleStep when the wait's poll was answered on this tick: the
// state went on, and fast pacing runs the next step at once.
void ClearIdleStep(COrvoFirmwareUpdaterDlg& dlg);

// Called by the session around every step: a step that went on (not a
// tick of a wait, not the end) is followed at once by the next when fast.
void BeforeStep(COrvoFirmwareUpdaterDlg& dlg);
void AfterStep(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t state_before);

}  // namespace orvo
