// The erase phase (state 7): one erase frame per tick from m_nOffset upward.
#include <algorithm>
#include <limits>

#include "app/format.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "bootloader/boot_frames.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

bool COrvoFirmwareUpdaterDlg::FlashEraseStep() {
  if (m_bRestartTransfer) {
    m_nLastProgress = 0;
    m_bRestartTransfer = false;
  }
  const BootProtocol protocol = BootProtocolFor(m_header.m_nProtocol);
  const std::uint32_t stride = protocol == BootProtocol::kAn851 ? 64u : 4u * m_header.m_nEraseBlock;
  bool finished = false;
  BoundedBuffer<100> reply;
  if (stride != 0 &&
      BootFrameExchange(m_nReadyDevice, EraseFrame(protocol, m_nCurrentAddress), reply)) {
    // The next address must not wrap past the top of the address space,
    // whatever the end address says.
    if (m_nCurrentAddress >= m_header.m_nEndAddress ||
        m_nCurrentAddress > std::numeric_limits<std::uint32_t>::max() - stride) {
      finished = true;
    } else {
      m_nCurrentAddress += stride;
      // A tiny range would make the divisor 0; the bar then shows a full erase.
      const std::uint32_t divisor = std::max<std::uint32_t>(1, m_header.m_nEndAddress / 25);
      m_nProgress = static_cast<std::uint16_t>(m_nCurrentAddress / divisor);
    }
  } else if (m_bTransferOk != 0 && stride != 0) {
    --m_bTransferOk;  // the same address is tried again on the next tick
  } else {
    m_bTransferOk = 0;
    finished = true;
  }
  SendProgress();
  SetAddressLabel(Format(msg::kEraseLabel, m_nCurrentAddress));
  return finished;
}

}  // namespace orvo
