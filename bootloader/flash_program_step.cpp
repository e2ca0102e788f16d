// The program phase (state 8): one write frame per tick from the package's
// records, joined into write blocks where the device writes more than 16
// bytes at once.
#include <algorithm>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "bootloader/boot_frames.h"
#include "bootloader/bootloader_messages.h"

namespace orvo {

namespace {
constexpr std::size_t kRecordSlot = 16;

std::span<std::uint8_t, 100> RecordBuffer(std::array<std::uint8_t, 200>& block,
                                          std::size_t offset) {
  return std::span<std::uint8_t, 100>(block.data() + offset, 100);
}
}  // namespace

bool COrvoFirmwareUpdaterDlg::RestartPackageForPhase() {
  m_record.m_nUpperAddress = 0;
  m_nLastProgress = 0;
  ClosePackageFile();
  if (!OpenPackageFile()) return false;
  ReadHeader();
  m_bRestartTransfer = false;
  return true;
}

bool COrvoFirmwareUpdaterDlg::FlashProgramStep() {
  if (m_bRestartTransfer && !RestartPackageForPhase()) {
    m_bTransferOk = 0;
    return true;
  }
  auto take_one = [this] {
    if (m_bTransferOk != 0) --m_bTransferOk;
  };
  auto finish = [this](bool result) {
    SendProgress();
    if (result) ClosePackageFile();
    return result;
  };
  if (!m_pPackageFile) {
    m_bTransferOk = 0;
    return finish(true);
  }

  if (ReadHexRecord(*m_pPackageFile, m_header, m_record, RecordBuffer(m_abBlock, 0)) == 0) {
    AppendLog(msg::kFileReadError);
    m_bTransferOk = 0;
    return finish(true);
  }
  if (m_record.m_nType == kHexEnd) return finish(true);
  if (m_record.m_nType == kHexExtendedLinear) return finish(false);
  if (m_record.m_nType != kHexData) {
    take_one();
    return finish(true);
  }
  if (m_record.m_nUpperAddress == 0 && m_record.m_nAddress < m_header.m_nOffset) {
    return finish(false);
  }

  const BootProtocol protocol = BootProtocolFor(m_header.m_nProtocol);
  const std::uint16_t block_address = m_record.m_nAddress;
  const std::uint8_t block_upper = m_record.m_nUpperAddress;
  // A count the line could not hold was never decoded; never send past it.
  std::size_t count = std::min<std::size_t>(m_record.m_nLength, 43);
  const bool joins = (m_header.m_nProtocol == 1310 || m_header.m_nProtocol == 851) &&
                     m_header.m_nWriteBlock > kRecordSlot;
  if (joins) {
    const std::size_t further = m_header.m_nWriteBlock / kRecordSlot - 1;
    for (std::size_t k = 1; k <= further; ++k) {
      if (ReadHexRecord(*m_pPackageFile, m_header, m_record,
                        RecordBuffer(m_abBlock, kRecordSlot * k)) == 0) {
        AppendLog(msg::kFileReadErrorJoined);
        m_bTransferOk = 0;
        return finish(true);
      }
      // Every byte must land at its own address: a joined record has to be
      // data that continues the block exactly where the previous one ended.
      const bool continues =
          m_record.m_nType == kHexData && m_record.m_nUpperAddress == block_upper &&
          m_record.m_nAddress == block_address + count && count == kRecordSlot * k;
      if (!continues) {
        m_bTransferOk = 0;
        return finish(true);
      }
      count += m_record.m_nLength;
    }
  }

  const std::uint32_t address = (static_cast<std::uint32_t>(block_upper) << 16) | block_address;
  const std::span<const std::uint8_t> data(m_abBlock.data(), count);
  const std::size_t unit = protocol == BootProtocol::kAn1310          ? m_header.m_nWriteBlock
                           : m_header.m_szRebootCmd.starts_with("pp") ? 2
                                                                      : 8;
  if (count == 0) return finish(false);  // an empty record has nothing to write
  // A block the bootloader would write only in part is never sent.
  if (unit == 0 || count % unit != 0) {
    m_bTransferOk = 0;
    return finish(true);
  }
  const auto blocks = static_cast<std::uint8_t>(count / unit);
  BoundedBuffer<100> reply;
  const bool written =
      BootFrameExchange(m_nReadyDevice, WriteFrame(protocol, address, blocks, data), reply);
  if (!written) take_one();

  m_nBytesDone = (m_record.m_nUpperAddress != 0 ? 0x10000u : 0u) + m_record.m_nAddress;
  const std::uint32_t divisor = std::max<std::uint32_t>(1, m_header.m_nEndAddress / 50);
  m_nProgress = static_cast<std::uint16_t>(m_nBytesDone / divisor + 25);
  SetAddressLabel(Format(msg::kProgramLabel, static_cast<unsigned>(m_record.m_nUpperAddress),
                         static_cast<unsigned>(m_record.m_nAddress)));
  return finish(!written);
}

}  // namespace orvo
