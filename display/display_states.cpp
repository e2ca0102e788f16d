// States 13 to 20 of the serial engine: the display module update.
#include <limits>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "display/display_commands.h"
#include "display/display_messages.h"

namespace orvo {

void StateDisplayWake(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (DisplayWake(dlg, link)) {
    dlg.AppendLog(dmsg::kConnected);
    dlg.m_nState = 14;
  } else {
    dlg.AppendLog(dmsg::kNoResponse);
    dlg.m_nState = 12;
  }
}

void StateDisplayModel(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (!DisplayReadModel(dlg, link)) {
    dlg.AppendLog(dmsg::kModelUnknown);
    dlg.m_nState = 12;
    return;
  }
  if (dlg.m_display.m_nDisplayModel == slcd::kModelSlcd5Plus) {
    dlg.AppendLog(dmsg::kModelPlus);
  } else if (dlg.m_display.m_nDisplayModel == slcd::kModelSlcd5) {
    dlg.AppendLog(dmsg::kModel5);
  } else {
    dlg.AppendLog(dmsg::kModelX);
  }
  dlg.m_nState = 15;
}

void StateDisplayImage(COrvoFirmwareUpdaterDlg& dlg) {
  const std::string name = dlg.m_header.m_szProcessor.str();
  dlg.m_display.m_pImageFile = ImageFile::Open(dlg.PackageFolder() / name);
  if (!dlg.m_display.m_pImageFile) {
    dlg.AppendLog(Format(dmsg::kCantOpenImage, name.c_str()));
    dlg.m_nState = 12;
    return;
  }
  std::int64_t size = 0;
  if (!dlg.m_display.m_pImageFile->Size(size) || size > std::numeric_limits<std::int32_t>::max()) {
    dlg.AppendLog(Format(dmsg::kCantSizeImage, name.c_str()));
    dlg.m_nState = 12;
    return;
  }
  dlg.m_display.m_nImageSize = static_cast<std::int32_t>(size);
  std::array<std::uint8_t, 2> marker{};
  const bool two = dlg.m_display.m_pImageFile->Read(marker) == marker.size();
  const std::uint16_t value = static_cast<std::uint16_t>(marker[0] | (marker[1] << 8));
  if (two && value == slcd::MarkerFor(dlg.m_display.m_nDisplayModel)) {
    dlg.AppendLog(dmsg::kFormatMatch);
    dlg.m_nState = 16;
  } else {
    dlg.AppendLog(Format(dmsg::kFormatIncorrect, name.c_str()));
    dlg.m_nState = 12;
  }
}

void StateDisplayFlashSize(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  std::int32_t flash_size = 0;
  if (!DisplayReadFlashSize(dlg, link, flash_size)) {
    dlg.AppendLog(dmsg::kNoFlashSize);
    dlg.m_nState = 12;
    return;
  }
  if (flash_size < dlg.m_display.m_nImageSize) {
    dlg.AppendLog(Format(dmsg::kFlashTooSmall, static_cast<long>(flash_size),
                         static_cast<long>(dlg.m_display.m_nImageSize)));
    dlg.m_nState = 12;
    return;
  }
  // The sector count divides by the sector size: a controller that reports
  // none cannot be erased sector by sector.
  if (dlg.m_display.m_nSectorSize <= 0) {
    dlg.AppendLog(Format(dmsg::kBadSectorSize, static_cast<long>(dlg.m_display.m_nSectorSize)));
    dlg.m_nState = 12;
    return;
  }
  dlg.AppendLog(dmsg::kFlashBigEnough);
  dlg.AppendLog(dmsg::kErasing);
  dlg.m_bEraseStarted = false;
  dlg.m_bProgramStarted = false;
  dlg.m_bVerifyStarted = false;
  dlg.m_nState = 17;
}

void StateDisplayErase(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (!dlg.m_bEraseStarted) {
    dlg.m_bEraseStarted = true;
    dlg.m_bRestartTransfer = true;
    dlg.m_bTransferOk = 3;  // the erase survives two reply time-outs
    return;
  }
  if (!DisplayEraseStep(dlg, link)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(dmsg::kErasingComplete);
    dlg.m_nState = 18;
  } else {
    dlg.AppendLog(dmsg::kErasingError);
    dlg.m_nState = 12;
  }
}

void StateDisplayProgram(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (!dlg.m_bProgramStarted) {
    dlg.m_bProgramStarted = true;
    dlg.m_bRestartTransfer = true;
    dlg.m_bTransferOk = 1;
    dlg.AppendLog(dmsg::kProgramming);
    return;
  }
  if (!DisplayProgramStep(dlg, link)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(dmsg::kProgrammingComplete);
    dlg.AppendLog(dmsg::kValidating);
    dlg.m_nState = 19;
  } else {
    dlg.AppendLog(dmsg::kProgrammingError);
    dlg.m_nState = 12;
  }
  dlg.m_bProgramStarted = false;
}

void StateDisplayValidate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (DisplayValidate(dlg, link)) {
    dlg.AppendLog(dmsg::kVerificationComplete);
    dlg.m_nState = 20;
  } else {
    dlg.AppendLog(dmsg::kVerificationError);
    dlg.m_nState = 12;
  }
}

void StateDisplayComplete(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.AppendLog(dmsg::kNeedRestart);
  dlg.AppendLog(dmsg::kUpdateComplete);
  dlg.SetOutcome(Outcome::kSucceeded);
  dlg.m_nState = 12;
}

}  // namespace orvo
