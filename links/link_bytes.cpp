// Byte-level traffic on a link index: a converter slot, or the COM port.
#include <array>

#include "app/orvo_firmware_updater_dlg.h"
#include "links/d2xx.h"

namespace orvo {
namespace {

constexpr std::uint8_t kLinkCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::size_t kComLineLimit = 127;

bool IsDisplayReplyState(std::uint16_t state) {
  return state == 17 || state == 18 || state == 19;
}

// Status queries that fit in `ms` at the documented cost of one query.
std::uint32_t PollsFor(std::uint32_t ms) {
  const auto per_query = D2xxDriver::kStatusQueryCost.count();
  const auto budget = std::chrono::nanoseconds(std::chrono::milliseconds(ms)).count();
  return static_cast<std::uint32_t>((budget + per_query - 1) / per_query);
}

}  // namespace

void PurgeLinkInput(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  if (link < kDeviceSlots) {
    if (d2xx && dlg.m_links.m_apDevices[link] && dlg.m_links.m_apDevices[link]->m_hDevice != 0) {
      d2xx->FT_Purge(dlg.m_links.m_apDevices[link]->m_hDevice, kFtPurgeRx);
    }
  } else if (link == kLinkComPort && dlg.m_links.m_serialPort.m_bConfigured) {
    dlg.m_links.m_serialPort.PurgePort(true, false);
  }
}

bool WriteLinkBytes(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                    std::span<const std::uint8_t> bytes) {
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  if (link < kDeviceSlots) {
    if (!d2xx || !dlg.m_links.m_apDevices[link] || dlg.m_links.m_apDevices[link]->m_hDevice == 0)
      return false;
    std::uint32_t written = 0;
    if (d2xx->FT_Write(dlg.m_links.m_apDevices[link]->m_hDevice, bytes, written) != kFtOk)
      return false;
    return written == bytes.size();
  }
  if (link == kLinkComPort && dlg.m_links.m_serialPort.m_bConfigured) {
    for (std::uint8_t byte : bytes) {
      std::size_t written = 0;
      if (!dlg.m_links.m_serialPort.WritePort(std::span(&byte, 1), written) || written != 1)
        return false;
    }
    return true;
  }
  return false;
}

bool ReadLinkLine(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, BoundedBuffer<128>& line,
                  std::uint32_t timeout_ms) {
  Clock& clock = dlg.m_platform.clock();
  const std::uint32_t start_ms = clock.NowMs();
  BoundedBuffer<128> taken;
  D2xxDriver* d2xx = dlg.m_platform.d2xx();

  if (link < kDeviceSlots && d2xx && dlg.m_links.m_apDevices[link]) {
    const FT_HANDLE handle = dlg.m_links.m_apDevices[link]->m_hDevice;
    std::array<std::uint8_t, 256> chunk{};
    bool ended = false;
    while (!ended) {
      const std::uint32_t elapsed = clock.NowMs() - start_ms;
      if (elapsed >= timeout_ms) break;
      std::uint32_t waiting = 0;
      if (d2xx->WaitForReceive(handle, PollsFor(timeout_ms - elapsed), waiting) != kFtOk) break;
      if (waiting == 0) continue;
      std::uint32_t got = 0;
      if (d2xx->FT_Read(handle, chunk, got) != kFtOk) return false;  // line left as it was
      // CR ends the line, LF is skipped; once the line is full the rest of
      // this read is dropped.
      for (std::uint32_t i = 0; i < got && i < chunk.size(); ++i) {
        if (chunk[i] == kLinkCr) {
          ended = true;
          break;
        }
        if (chunk[i] == kLf) continue;
        if (taken.full() || (taken.push_back(chunk[i]) && taken.full())) break;
      }
    }
  } else if (link == kLinkComPort && dlg.m_links.m_serialPort.m_bOpen) {
    while (taken.size() < kComLineLimit) {
      const std::uint32_t elapsed = clock.NowMs() - start_ms;
      std::uint8_t byte = 0;
      std::size_t got = 0;
      dlg.m_links.m_serialPort.ReadPort(std::span(&byte, 1),
                                        elapsed < timeout_ms ? timeout_ms - elapsed : 0, got);
      if (got == 0) break;  // the time-out has passed, or the port failed
      taken.push_back(byte);
      if (byte == kLinkCr && IsDisplayReplyState(dlg.m_nState)) break;
    }
  }

  line = taken;
  return !line.empty();
}

void CloseComPortOnCancel(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_links.m_serialPort.m_bConfigured) dlg.m_links.m_serialPort.ClosePort();
}

}  // namespace orvo
