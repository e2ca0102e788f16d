// Erasing the controller's external flash, one sector per tick, then the
// blank check of what was erased.
#include <string>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "display/display_commands.h"
#include "display/display_messages.h"

namespace orvo {
namespace {

constexpr std::uint32_t kEraseReplyTimeoutMs = 10000;
constexpr std::uint32_t kBlankCheckTimeoutMs = 1000;

bool Contains(const BoundedBuffer<128>& line, std::string_view text) {
  return line.view().find(text) != std::string_view::npos;
}

}  // namespace

bool COrvoFirmwareUpdaterDlg::DisplayEraseStep(std::uint16_t link) {
  if (m_bRestartTransfer) {
    m_pImageFile = ImageFile::Open(m_platform.WorkingDirectory() / m_header.m_szProcessor.str());
    if (!m_pImageFile || m_nSectorSize <= 0) {
      m_bTransferOk = 0;
      return true;
    }
    m_nLastProgress = 0;
    m_bRestartTransfer = false;
    m_nEraseSectors = m_nImageSize / m_nSectorSize + (m_nImageSize % m_nSectorSize != 0 ? 1 : 0);
  }

  bool done = false;
  bool read_made = false;
  bool last_read_had_line = false;
  bool charged = false;  // this call's reply time-out has already cost its unit
  std::int32_t label_sector = m_nEraseSector;

  if (m_nEraseSector >= m_nEraseSectors) {
    done = true;
    label_sector = m_nEraseSectors - 1;
  } else {
    if (m_bEraseSendNext) {
      const std::string command =
          m_nDisplayModel == slcd::kModelSlcd
              ? Format(slcd::kEraseByAddress,
                       static_cast<unsigned long>(static_cast<std::uint32_t>(m_nEraseSector) *
                                                  static_cast<std::uint32_t>(m_nSectorSize)))
              : Format(slcd::kEraseBySector, static_cast<int>(m_nEraseSector));
      PurgeLinkInput(link);
      SendDisplayCommand(link, command);
      m_bEraseSendNext = false;
    }
    BoundedBuffer<128> line;
    read_made = true;
    last_read_had_line = ReadLinkLine(link, line, kEraseReplyTimeoutMs);
    if (!last_read_had_line) {
      // One unit of credit per reply time-out; the time-out that takes the
      // last unit ends the erase.
      if (m_bTransferOk != 0) --m_bTransferOk;
      done = m_bTransferOk == 0;
      charged = true;
    } else if (Contains(line, slcd::kDone)) {
      if (Contains(line, Format(slcd::kSectorReply, static_cast<int>(m_nEraseSector)))) {
        ++m_nEraseSector;
        m_bEraseSendNext = true;
      }
      m_nProgress = static_cast<std::uint16_t>(m_nEraseSector * 25 / m_nEraseSectors);
      if (m_nEraseSector == m_nEraseSectors) {
        PurgeLinkInput(link);
        SendDisplayCommand(link, slcd::kBlankCheck);
        line.clear();
        last_read_had_line = ReadLinkLine(link, line, kBlankCheckTimeoutMs);
        if (last_read_had_line && Contains(line, slcd::kSawFf)) {
          done = true;
        } else {
          line.clear();
          last_read_had_line = ReadLinkLine(link, line, kBlankCheckTimeoutMs);
          if (last_read_had_line && Contains(line, slcd::kSawFf)) {
            done = true;
          } else if (m_bTransferOk != 0) {
            --m_bTransferOk;
          } else {
            done = true;
          }
        }
      }
    }
  }

  SendProgress();
  if (label_sector < 0) label_sector = 0;
  const auto index = static_cast<std::uint32_t>(label_sector);
  SetAddressLabel(
      m_nDisplayModel == slcd::kModelSlcd
          ? Format(dmsg::kLabelEraseAddress, index * static_cast<std::uint32_t>(m_nSectorSize))
          : Format(dmsg::kLabelEraseSectors, index));
  if ((!read_made || !last_read_had_line) && !charged && m_bTransferOk != 0) --m_bTransferOk;
  return done;
}

}  // namespace orvo
