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

bool DisplayEraseStep(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (dlg.m_bRestartTransfer) {
    dlg.m_display.m_pImageFile =
        ImageFile::Open(dlg.PackageFolder() / dlg.m_header.m_szProcessor.str());
    if (!dlg.m_display.m_pImageFile || dlg.m_display.m_nSectorSize <= 0) {
      dlg.m_bTransferOk = 0;
      return true;
    }
    dlg.m_nLastProgress = 0;
    dlg.m_bRestartTransfer = false;
    dlg.m_display.m_nEraseSectors =
        dlg.m_display.m_nImageSize / dlg.m_display.m_nSectorSize +
        (dlg.m_display.m_nImageSize % dlg.m_display.m_nSectorSize != 0 ? 1 : 0);
  }

  bool done = false;
  bool read_made = false;
  bool last_read_had_line = false;
  bool charged = false;  // this call's reply time-out has already cost its unit
  std::int32_t label_sector = dlg.m_display.m_nEraseSector;

  if (dlg.m_display.m_nEraseSector >= dlg.m_display.m_nEraseSectors) {
    done = true;
    label_sector = dlg.m_display.m_nEraseSectors - 1;
  } else {
    if (dlg.m_display.m_bEraseSendNext) {
      const std::string command =
          dlg.m_display.m_nDisplayModel == slcd::kModelSlcd
              ? Format(slcd::kEraseByAddress,
                       static_cast<unsigned long>(
                           static_cast<std::uint32_t>(dlg.m_display.m_nEraseSector) *
                           static_cast<std::uint32_t>(dlg.m_display.m_nSectorSize)))
              : Format(slcd::kEraseBySector, static_cast<int>(dlg.m_display.m_nEraseSector));
      PurgeLinkInput(dlg, link);
      SendDisplayCommand(dlg, link, command);
      dlg.m_display.m_bEraseSendNext = false;
    }
    BoundedBuffer<128> line;
    read_made = true;
    last_read_had_line = ReadLinkLine(dlg, link, line, kEraseReplyTimeoutMs);
    if (!last_read_had_line) {
      // One unit of credit per reply time-out; the time-out that takes the
      // last unit ends the erase.
      if (dlg.m_bTransferOk != 0) --dlg.m_bTransferOk;
      done = dlg.m_bTransferOk == 0;
      charged = true;
    } else if (Contains(line, slcd::kDone)) {
      if (Contains(line,
                   Format(slcd::kSectorReply, static_cast<int>(dlg.m_display.m_nEraseSector)))) {
        ++dlg.m_display.m_nEraseSector;
        dlg.m_display.m_bEraseSendNext = true;
      }
      dlg.m_nProgress = static_cast<std::uint16_t>(dlg.m_display.m_nEraseSector * 25 /
                                                   dlg.m_display.m_nEraseSectors);
      if (dlg.m_display.m_nEraseSector == dlg.m_display.m_nEraseSectors) {
        PurgeLinkInput(dlg, link);
        SendDisplayCommand(dlg, link, slcd::kBlankCheck);
        line.clear();
        last_read_had_line = ReadLinkLine(dlg, link, line, kBlankCheckTimeoutMs);
        if (last_read_had_line && Contains(line, slcd::kSawFf)) {
          done = true;
        } else {
          line.clear();
          last_read_had_line = ReadLinkLine(dlg, link, line, kBlankCheckTimeoutMs);
          if (last_read_had_line && Contains(line, slcd::kSawFf)) {
            done = true;
          } else if (dlg.m_bTransferOk != 0) {
            --dlg.m_bTransferOk;
          } else {
            done = true;
          }
        }
      }
    }
  }

  dlg.SendProgress();
  if (label_sector < 0) label_sector = 0;
  const auto index = static_cast<std::uint32_t>(label_sector);
  dlg.SetAddressLabel(dlg.m_display.m_nDisplayModel == slcd::kModelSlcd
                          ? Format(dmsg::kLabelEraseAddress,
                                   index * static_cast<std::uint32_t>(dlg.m_display.m_nSectorSize))
                          : Format(dmsg::kLabelEraseSectors, index));
  if ((!read_made || !last_read_had_line) && !charged && dlg.m_bTransferOk != 0)
    --dlg.m_bTransferOk;
  return done;
}

}  // namespace orvo
