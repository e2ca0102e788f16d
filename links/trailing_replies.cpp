// Reading and dropping what trails a reply, on the converter in a slot or on
// the COM port while it is configured.
#include <algorithm>
#include <array>

#include "app/orvo_firmware_updater_dlg.h"
#include "links/d2xx.h"

namespace orvo {

void DropTrailingReplies(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, Duration quiet,
                         Duration limit) {
  const bool com = dlg.m_links.m_serialPort.m_bConfigured;
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  if (!com && (!d2xx || link >= kDeviceSlots || !dlg.m_links.m_apDevices[link])) return;
  const FT_HANDLE handle = com ? 0 : dlg.m_links.m_apDevices[link]->m_hDevice;
  Clock& clock = dlg.m_platform.clock();
  const Duration give_up = clock.Now() + limit;
  Duration quiet_end = clock.Now() + quiet;
  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    const Duration now = clock.Now();
    const Duration end = std::min(quiet_end, give_up);
    if (now >= end || dlg.m_platform.stop().StopRequested()) break;
    bool heard = false;
    if (com) {
      std::size_t count = 0;
      // Rounded up: a wait of less than a millisecond left must still wait,
      // or the loop would spin until `end` without reading anything new.
      const auto wait_ms = static_cast<std::uint32_t>(
          std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
      heard = dlg.m_links.m_serialPort.ReadPort(chunk, wait_ms, count) && count > 0;
    } else {
      std::uint32_t waiting = 0;
      const auto polls = static_cast<std::uint32_t>(
          (end - now + D2xxDriver::kStatusQueryCost - Duration(1)) / D2xxDriver::kStatusQueryCost);
      if (d2xx->WaitForReceive(handle, polls, waiting) != kFtOk) break;
      if (waiting > 0) {
        std::uint32_t count = 0;
        if (d2xx->FT_Read(handle, chunk, count) != kFtOk) break;
        heard = count > 0;
      }
    }
    if (heard) quiet_end = clock.Now() + quiet;
  }
  if (com) {
    dlg.m_links.m_serialPort.PurgePort(true, false);
  } else {
    d2xx->FT_Purge(handle, kFtPurgeRx);
  }
}

}  // namespace orvo
