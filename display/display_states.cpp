// States 13 to 20 of the serial engine: the display module update.
#include <limits>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "display/display_commands.h"
#include "display/display_messages.h"

namespace orvo {

void COrvoFirmwareUpdaterDlg::StateDisplayWake(std::uint16_t link) {
  if (DisplayWake(link)) {
    AppendLog(dmsg::kConnected);
    m_nState = 14;
  } else {
    AppendLog(dmsg::kNoResponse);
    m_nState = 12;
  }
}

void COrvoFirmwareUpdaterDlg::StateDisplayModel(std::uint16_t link) {
  if (!DisplayReadModel(link)) {
    AppendLog(dmsg::kModelUnknown);
    m_nState = 12;
    return;
  }
  if (m_nDisplayModel == slcd::kModelSlcd5Plus) {
    AppendLog(dmsg::kModelPlus);
  } else if (m_nDisplayModel == slcd::kModelSlcd5) {
    AppendLog(dmsg::kModel5);
  } else {
    AppendLog(dmsg::kModelX);
  }
  m_nState = 15;
}

void COrvoFirmwareUpdaterDlg::StateDisplayImage() {
  const std::string name = m_header.m_szProcessor.str();
  m_pImageFile = ImageFile::Open(m_platform.WorkingDirectory() / name);
  if (!m_pImageFile) {
    AppendLog(Format(dmsg::kCantOpenImage, name.c_str()));
    m_nState = 12;
    return;
  }
  std::int64_t size = 0;
  if (!m_pImageFile->Size(size) || size > std::numeric_limits<std::int32_t>::max()) {
    AppendLog(Format(dmsg::kCantSizeImage, name.c_str()));
    m_nState = 12;
    return;
  }
  m_nImageSize = static_cast<std::int32_t>(size);
  std::array<std::uint8_t, 2> marker{};
  const bool two = m_pImageFile->Read(marker) == marker.size();
  const std::uint16_t value = static_cast<std::uint16_t>(marker[0] | (marker[1] << 8));
  if (two && value == slcd::MarkerFor(m_nDisplayModel)) {
    AppendLog(dmsg::kFormatMatch);
    m_nState = 16;
  } else {
    AppendLog(Format(dmsg::kFormatIncorrect, name.c_str()));
    m_nState = 12;
  }
}

void COrvoFirmwareUpdaterDlg::StateDisplayFlashSize(std::uint16_t link) {
  std::int32_t flash_size = 0;
  if (!DisplayReadFlashSize(link, flash_size)) {
    AppendLog(dmsg::kNoFlashSize);
    m_nState = 12;
    return;
  }
  if (flash_size < m_nImageSize) {
    AppendLog(Format(dmsg::kFlashTooSmall, static_cast<long>(flash_size),
                     static_cast<long>(m_nImageSize)));
    m_nState = 12;
    return;
  }
  // The sector count divides by the sector size: a controller that reports
  // none cannot be erased sector by sector.
  if (m_nSectorSize <= 0) {
    AppendLog(Format(dmsg::kBadSectorSize, static_cast<long>(m_nSectorSize)));
    m_nState = 12;
    return;
  }
  AppendLog(dmsg::kFlashBigEnough);
  AppendLog(dmsg::kErasing);
  m_bEraseStarted = false;
  m_bProgramStarted = false;
  m_bVerifyStarted = false;
  m_nState = 17;
}

void COrvoFirmwareUpdaterDlg::StateDisplayErase(std::uint16_t link) {
  if (!m_bEraseStarted) {
    m_bEraseStarted = true;
    m_bRestartTransfer = true;
    m_bTransferOk = 3;  // the erase survives two reply time-outs
    return;
  }
  if (!DisplayEraseStep(link)) return;
  if (m_bTransferOk != 0) {
    AppendLog(dmsg::kErasingComplete);
    m_nState = 18;
  } else {
    AppendLog(dmsg::kErasingError);
    m_nState = 12;
  }
}

void COrvoFirmwareUpdaterDlg::StateDisplayProgram(std::uint16_t link) {
  if (!m_bProgramStarted) {
    m_bProgramStarted = true;
    m_bRestartTransfer = true;
    m_bTransferOk = 1;
    AppendLog(dmsg::kProgramming);
    return;
  }
  if (!DisplayProgramStep(link)) return;
  if (m_bTransferOk != 0) {
    AppendLog(dmsg::kProgrammingComplete);
    AppendLog(dmsg::kValidating);
    m_nState = 19;
  } else {
    AppendLog(dmsg::kProgrammingError);
    m_nState = 12;
  }
  m_bProgramStarted = false;
}

void COrvoFirmwareUpdaterDlg::StateDisplayValidate(std::uint16_t link) {
  if (DisplayValidate(link)) {
    AppendLog(dmsg::kVerificationComplete);
    m_nState = 20;
  } else {
    AppendLog(dmsg::kVerificationError);
    m_nState = 12;
  }
}

void COrvoFirmwareUpdaterDlg::StateDisplayComplete() {
  AppendLog(dmsg::kNeedRestart);
  AppendLog(dmsg::kUpdateComplete);
  SetOutcome(Outcome::kSucceeded);
  m_nState = 12;
}

}  // namespace orvo
