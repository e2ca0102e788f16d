// The verify phase (state 9): the unit's memory is read back and compared
// with the package's data, one group of up to four records per tick.
#include <algorithm>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "bootloader/boot_frames.h"
#include "bootloader/bootloader_messages.h"

namespace orvo {

namespace {
constexpr std::size_t kReadLength = 64;
}

bool FlashVerifyStep(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_bRestartTransfer && !RestartPackageForPhase(dlg)) {
    dlg.m_bTransferOk = 0;
    return true;
  }
  auto finish = [&dlg](bool result) {
    dlg.SendProgress();
    if (result) dlg.ClosePackageFile();
    return result;
  };
  if (!dlg.m_pPackageFile) {
    dlg.m_bTransferOk = 0;
    return finish(true);
  }

  std::size_t gathered = 0;
  std::uint16_t first_offset = 0;
  const std::uint8_t upper = dlg.m_record.m_nUpperAddress;
  if (ReadHexBlock(*dlg.m_pPackageFile, dlg.m_header, dlg.m_record,
                   std::span<std::uint8_t, 200>(dlg.m_boot.m_abBlock), gathered,
                   &first_offset) == 0) {
    return finish(false);  // a damaged group is passed over
  }

  // Data gathered before an end or extended-address line in the same group
  // is compared too, so that no written byte goes unchecked.
  const bool end_of_data = dlg.m_record.m_nType == kHexEnd;
  bool failed = false;
  if (gathered > 0) {
    const BootProtocol protocol = BootProtocolFor(dlg.m_header.m_nProtocol);
    const std::size_t data_offset = ReadReplyDataOffset(protocol);
    const std::uint32_t base = (static_cast<std::uint32_t>(upper) << 16) | first_offset;
    for (std::size_t done = 0; done < gathered && !failed; done += kReadLength) {
      const std::size_t length = std::min(kReadLength, gathered - done);
      BoundedBuffer<100> reply;
      if (!BootFrameExchange(dlg, dlg.m_links.m_nReadyDevice,
                             ReadFrame(protocol, base + static_cast<std::uint32_t>(done),
                                       static_cast<std::uint16_t>(kReadLength)),
                             reply)) {
        if (dlg.m_bTransferOk != 0) --dlg.m_bTransferOk;
        failed = true;
        break;
      }
      bool same = reply.size() >= data_offset + length;
      for (std::size_t i = 0; same && i < length; ++i) {
        same = reply.at(data_offset + i) == dlg.m_boot.m_abBlock[done + i];
      }
      if (!same) {
        if (dlg.m_bTransferOk != 0) --dlg.m_bTransferOk;
        failed = true;
      }
    }
    dlg.m_nBytesDone = (upper != 0 ? 0x10000u : 0u) + first_offset;
    const std::uint32_t divisor = std::max<std::uint32_t>(1, dlg.m_header.m_nEndAddress / 25);
    dlg.m_nProgress =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(dlg.m_nBytesDone / divisor + 75, 97));
    dlg.SetAddressLabel(Format(msg::kProgramLabel, static_cast<unsigned>(upper),
                               static_cast<unsigned>(first_offset)));
  }
  if (dlg.m_record.m_nType == kHexEnd && dlg.m_nProgress > 75 && dlg.m_record.m_nAddress != 0) {
    dlg.m_nProgress = 100;
  }
  return finish(end_of_data || failed);
}

}  // namespace orvo
