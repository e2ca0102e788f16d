#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/bounded_buffer.h"
#include "base/clock.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The bootloader phases' place in the image: the address reached and the
// block being assembled.
struct BootTransfer {
  std::uint32_t m_nCurrentAddress = 0;
  std::array<std::uint8_t, 200> m_abBlock{};
};

bool BootFrameExchange(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                       std::span<const std::uint8_t> frame, BoundedBuffer<100>& reply);
// How long one exchange waits for the first byte of its reply.
Duration BootReplyWait();
// One exchange whose reply must come whole within `window` of the request:
// a short ask while a wait lasts. Its reply is checked as any other.
bool BootFramePoll(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                   std::span<const std::uint8_t> frame, BoundedBuffer<100>& reply, Duration window);
// One tick of each phase; false when the phase failed.
bool FlashEraseStep(COrvoFirmwareUpdaterDlg& dlg);
bool FlashProgramStep(COrvoFirmwareUpdaterDlg& dlg);
bool FlashVerifyStep(COrvoFirmwareUpdaterDlg& dlg);
// Reopens the package and reads its header for the program and verify phases.
bool RestartPackageForPhase(COrvoFirmwareUpdaterDlg& dlg);

}  // namespace orvo
