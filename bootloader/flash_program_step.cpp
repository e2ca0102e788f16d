// The program phase (state 8): one write frame per tick from the package's
// records, joined into write blocks where the device writes more than 16
// bytes at once.
#include <algorithm>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "bootloader/boot_frames.h"
#include "bootloader/bootloader_messages.h"
#include "package/write_rules.h"

namespace orvo {

namespace {
std::span<std::uint8_t, 100> RecordBuffer(std::array<std::uint8_t, 200>& block,
                                          std::size_t offset) {
  return std::span<std::uint8_t, 100>(block.data() + offset, 100);
}
}  // namespace

bool RestartPackageForPhase(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_record.m_nUpperAddress = 0;
  dlg.m_nLastProgress = 0;
  dlg.ClosePackageFile();
  if (!dlg.OpenPackageFile()) return false;
  dlg.ReadHeader();
  dlg.m_bRestartTransfer = false;
  return true;
}

bool FlashProgramStep(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_bRestartTransfer && !RestartPackageForPhase(dlg)) {
    dlg.m_bTransferOk = 0;
    return true;
  }
  auto take_one = [&dlg] {
    if (dlg.m_bTransferOk != 0) --dlg.m_bTransferOk;
  };
  auto finish = [&dlg](bool result) {
    dlg.SendProgress();
    if (result) dlg.ClosePackageFile();
    return result;
  };
  if (!dlg.m_pPackageFile) {
    dlg.m_bTransferOk = 0;
    return finish(true);
  }

  if (ReadHexRecord(*dlg.m_pPackageFile, dlg.m_header, dlg.m_record,
                    RecordBuffer(dlg.m_boot.m_abBlock, 0)) == 0) {
    dlg.AppendLog(msg::kFileReadError);
    dlg.m_bTransferOk = 0;
    return finish(true);
  }
  if (dlg.m_record.m_nType == kHexEnd) return finish(true);
  if (dlg.m_record.m_nType == kHexExtendedLinear) return finish(false);
  if (dlg.m_record.m_nType != kHexData) {
    take_one();
    return finish(true);
  }
  if (dlg.m_record.m_nUpperAddress == 0 && dlg.m_record.m_nAddress < dlg.m_header.m_nOffset) {
    return finish(false);
  }

  const BootProtocol protocol = BootProtocolFor(dlg.m_header.m_nProtocol);
  const std::uint16_t block_address = dlg.m_record.m_nAddress;
  const std::uint8_t block_upper = dlg.m_record.m_nUpperAddress;
  // A count the line could not hold was never decoded; never send past it.
  std::size_t count = std::min<std::size_t>(dlg.m_record.m_nLength, kMaxRecordData);
  if (JoinsRecords(dlg.m_header)) {
    const std::size_t further = dlg.m_header.m_nWriteBlock / kRecordSlot - 1;
    for (std::size_t k = 1; k <= further; ++k) {
      if (ReadHexRecord(*dlg.m_pPackageFile, dlg.m_header, dlg.m_record,
                        RecordBuffer(dlg.m_boot.m_abBlock, kRecordSlot * k)) == 0) {
        dlg.AppendLog(msg::kFileReadErrorJoined);
        dlg.m_bTransferOk = 0;
        return finish(true);
      }
      // Every byte must land at its own address: a joined record has to be
      // data that continues the block exactly where the previous one ended.
      const bool continues =
          dlg.m_record.m_nType == kHexData && dlg.m_record.m_nUpperAddress == block_upper &&
          dlg.m_record.m_nAddress == block_address + count && count == kRecordSlot * k;
      if (!continues) {
        dlg.m_bTransferOk = 0;
        return finish(true);
      }
      count += dlg.m_record.m_nLength;
    }
  }

  const std::uint32_t address = (static_cast<std::uint32_t>(block_upper) << 16) | block_address;
  const std::span<const std::uint8_t> data(dlg.m_boot.m_abBlock.data(), count);
  const std::size_t unit = WriteUnit(dlg.m_header);
  if (count == 0) return finish(false);  // an empty record has nothing to write
  // A block the bootloader would write only in part is never sent.
  if (unit == 0 || count % unit != 0) {
    dlg.m_bTransferOk = 0;
    return finish(true);
  }
  const auto blocks = static_cast<std::uint8_t>(count / unit);
  BoundedBuffer<100> reply;
  const bool written = BootFrameExchange(dlg, dlg.m_links.m_nReadyDevice,
                                         WriteFrame(protocol, address, blocks, data), reply);
  if (!written) take_one();

  dlg.m_nBytesDone = (dlg.m_record.m_nUpperAddress != 0 ? 0x10000u : 0u) + dlg.m_record.m_nAddress;
  const std::uint32_t divisor = std::max<std::uint32_t>(1, dlg.m_header.m_nEndAddress / 50);
  dlg.m_nProgress = static_cast<std::uint16_t>(dlg.m_nBytesDone / divisor + 25);
  dlg.SetAddressLabel(Format(msg::kProgramLabel,
                             static_cast<unsigned>(dlg.m_record.m_nUpperAddress),
                             static_cast<unsigned>(dlg.m_record.m_nAddress)));
  return finish(!written);
}

}  // namespace orvo
