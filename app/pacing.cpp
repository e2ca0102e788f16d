#include "app/pacing.h"

#include <algorithm>

#include "app/orvo_firmware_updater_dlg.h"
#include "links/serial_links.h"

namespace orvo {

bool FastPacing(const COrvoFirmwareUpdaterDlg& dlg) {
  return dlg.m_options.pacing == Pacing::kFast;
}

Duration PauseBeforeReply(COrvoFirmwareUpdaterDlg& dlg, Duration pause) {
  if (FastPacing(dlg)) return pause;
  dlg.m_platform.clock().Sleep(pause);
  return Duration::zero();
}

std::uint32_t PauseBeforeReplyMs(COrvoFirmwareUpdaterDlg& dlg, Duration pause) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(PauseBeforeReply(dlg, pause)).count());
}

void PauseBeforeRequest(COrvoFirmwareUpdaterDlg& dlg, Duration pause) {
  if (!FastPacing(dlg)) dlg.m_platform.clock().Sleep(pause);
}

void DropWhatTrailsReply(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, Duration pause) {
  if (FastPacing(dlg)) DropTrailingReplies(dlg, link, pause, kTrailingLimit);
}

void MarkIdleStep(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_bIdleStep = true;
}

void ClearIdleStep(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_bIdleStep = false;
}

void NoteAsk(COrvoFirmwareUpdaterDlg& dlg) {
  PollWait& wait = dlg.m_pollWait;
  const Duration now = dlg.m_platform.clock().Now();
  if (wait.last_ask >= Duration::zero()) {
    wait.longest_gap = std::max(wait.longest_gap, now - wait.last_ask);
  }
  wait.last_ask = now;
}

Duration TrailingQuiet(const COrvoFirmwareUpdaterDlg& dlg) {
  return std::max(dlg.m_pollWait.longest_gap, kPollPeriod) + kPollPeriod;
}

WaitStep WaitTicks(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t ticks_per_call, Duration ask_limit) {
  if (!FastPacing(dlg)) {
    if (dlg.m_nWait < ticks_per_call) return WaitStep::kOver;
    dlg.m_nWait = static_cast<std::uint16_t>(dlg.m_nWait - ticks_per_call);
    return WaitStep::kWaiting;
  }
  PollWait& wait = dlg.m_pollWait;
  const Duration now = dlg.m_platform.clock().Now();
  if (!wait.armed) {
    if (dlg.m_nWait < ticks_per_call) return WaitStep::kOver;
    wait.armed = true;
    wait.end = now + kStepPeriod * (dlg.m_nWait / ticks_per_call);
    wait.next_poll = now;
    wait.last_ask = Duration{-1};
    wait.longest_gap = Duration::zero();
  }
  if (now >= wait.end) {
    wait.armed = false;
    dlg.m_nWait = 0;
    return WaitStep::kOver;
  }
  MarkIdleStep(dlg);
  if (now < wait.next_poll || now + ask_limit > wait.end) return WaitStep::kWaiting;
  wait.next_poll = now + kPollPeriod;
  return WaitStep::kPoll;
}

namespace {
// The display chain (states 13 to 20) keeps its tick between steps. The
// controller sends the prompt after a reply line on its own, a gap later
// (the simulated controller: 20 ms; a converter may add its 16 ms latency
// timer), and the purge that begins the next state relies on the tick to
// have let it arrive; run at once, that state read the prompt as its reply.
bool KeepsItsTick(std::uint16_t state) {
  return state >= 13 && state <= 20;
}
}  // namespace

void BeforeStep(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_bIdleStep = false;
}

void AfterStep(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t state_before) {
  // A wait belongs to the state it began in.
  if (dlg.m_nState != state_before) dlg.m_pollWait.armed = false;
  if (!FastPacing(dlg) || !dlg.m_bSerialPath || !dlg.m_bStepping || dlg.m_bIdleStep ||
      dlg.m_bEnded || dlg.m_nOutcome != Outcome::kRunning || KeepsItsTick(dlg.m_nState)) {
    return;
  }
  dlg.m_loop.FireNow(kStepTimerId);
}

}  // namespace orvo
