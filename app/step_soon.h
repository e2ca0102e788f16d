#pragma once

#include <cstdint>

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The one-shot timer that runs a step as soon as the engine loop is free.
inline constexpr std::uint32_t kStepSoonTimerId = 2;

// Under reply-driven pacing: the next step of the running HID or Ethernet
// update runs as soon as the engine loop has delivered what is waiting,
// instead of on the next step tick. Called when a reply or a device event
// arrived, or when a step moved on and its next step has work to do at once.
// Under exact pacing, and when no such update runs, it does nothing.
void StepSoon(COrvoFirmwareUpdaterDlg& dlg);

}  // namespace orvo
