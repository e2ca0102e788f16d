#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "base/bounded_buffer.h"
#include "base/clock.h"
#include "links/ftdi_device.h"
#include "links/serial_port.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

inline constexpr std::uint16_t kNoDevice = 0xFFFF;
inline constexpr std::size_t kDeviceSlots = 255;

// The serial links of the session: the converters the monitor keeps in
// their slots, and the COM port.
struct SerialLinks {
  std::uint16_t m_nDeviceCount = 0;
  std::uint16_t m_nDeviceScans = 0;
  std::uint16_t m_nSeenDeviceCount = 0;
  std::uint16_t m_nReadyDevice = kNoDevice;
  std::array<std::unique_ptr<CFTDIDevice>, kDeviceSlots> m_apDevices;
  CSerialPort m_serialPort;
  // Ticks the running update has waited for its removed converter.
  std::uint16_t m_nLinkGoneTicks = 0;
};

// The converter monitor: lists the converters and opens new ones into their
// slots; true when the list was read.
bool MonitorFtdiDevices(COrvoFirmwareUpdaterDlg& dlg);
bool OpenFtdiDevice(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t slot);
// The command carries its terminator. The reply holds up to 100 bytes.
// The exact pacing reads the reply kFtdiTextReplyPause after the command.
inline constexpr Duration kFtdiTextReplyPause = std::chrono::milliseconds(40);
bool FtdiTextExchange(COrvoFirmwareUpdaterDlg& dlg, std::span<const std::uint8_t> command,
                      std::uint16_t slot, BoundedBuffer<100>& reply);
void PurgeLinkInput(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);
// Reads and drops what the unit still sends until the line has been quiet
// for `quiet` (at most `limit` in all), then empties the receive side: no
// answer to an earlier request can then be taken for the next reply. On the
// COM port while it is configured, else on the converter in slot `link`.
void DropTrailingReplies(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, Duration quiet,
                         Duration limit);
bool WriteLinkBytes(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                    std::span<const std::uint8_t> bytes);
bool ReadLinkLine(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, BoundedBuffer<128>& line,
                  std::uint32_t timeout_ms);
// Closes the COM port link when it is configured.
void CloseComPortOnCancel(COrvoFirmwareUpdaterDlg& dlg);

}  // namespace orvo
