#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "display/image_file.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The display controller's values: its model and version, its flash and the
// image being erased for and downloaded.
struct DisplayPath {
  std::int32_t m_nDisplayModel = 0;
  std::array<std::int32_t, 3> m_anDisplayVersion{};
  std::int32_t m_nSectorSize = 0;
  std::int32_t m_nImageSize = 0;
  std::int32_t m_nEraseSector = 0;
  std::int32_t m_nEraseSectors = 0;
  bool m_bEraseSendNext = true;
  std::int32_t m_nImageLeft = 0;
  std::uint32_t m_nImageSent = 0;
  bool m_bFirstChunk = true;
  std::unique_ptr<ImageFile> m_pImageFile;
};

// One tick of the display's states (13 to 20), from StepSerial.
void StepDisplay(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);

void StateDisplayWake(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);       // 13
void StateDisplayModel(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);      // 14
void StateDisplayImage(COrvoFirmwareUpdaterDlg& dlg);                          // 15
void StateDisplayFlashSize(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);  // 16
void StateDisplayErase(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);      // 17
void StateDisplayProgram(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);    // 18
void StateDisplayValidate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);   // 19
void StateDisplayComplete(COrvoFirmwareUpdaterDlg& dlg);                       // 20

bool DisplayWake(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);
bool DisplayReadModel(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);
bool DisplayReadFlashSize(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                          std::int32_t& flash_size);
bool DisplayEraseStep(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);
bool DisplayProgramStep(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);
bool DisplayValidate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);
std::uint16_t DisplayCrc(std::uint16_t crc, std::span<const std::uint8_t> bytes,
                         std::int32_t model);
// Sends a display command text (no terminating NUL).
bool SendDisplayCommand(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, std::string_view command);
// XON/XOFF for the image download, or back to no flow control.
bool SetDisplayFlowControl(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, bool xon_xoff);
// Sends a download chunk; a byte held back by XOFF may wait 600 ms.
bool WriteDisplayChunk(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                       std::span<const std::uint8_t> bytes);

}  // namespace orvo
