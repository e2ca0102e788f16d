// The serial engine's step function and its main chain: states 0 and 4 to 12.
// States 1 to 3 and 21 to 22 are in app_states.cpp and nvm_update.cpp; the
// display (13 to 20) and COM-port (23 to 31) chains live with their paths
// (display/, comport/).
#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "bootloader/boot_frames.h"
#include "links/d2xx.h"
#include "links/serial_port.h"
#include "package/device_layout.h"
#include "package/path_table.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
constexpr int kVersionAttempts = 10;
constexpr std::uint32_t kBootBaudRate = 19200;
}  // namespace

void COrvoFirmwareUpdaterDlg::StepSerial(std::uint16_t link) {
  switch (m_nState) {
    case 0:
      StateOpenPackage();
      break;
    case 1:
      StateConnect(link);
      break;
    case 2:
      StateEnable(link);
      break;
    case 3:
      StateReboot(link);
      break;
    case 4:
      StateSetBaudRate(link);
      break;
    case 5:
      StateBootVersion(link);
      break;
    case 6:
      StateProcessorId(link);
      break;
    case 7:
      StateErase();
      break;
    case 8:
      StateProgram();
      break;
    case 9:
      StateVerify();
      break;
    case 10:
      StateRestart(link);
      break;
    case 11:
      StateComplete();
      break;
    case 12:
      StateEnd();
      break;
    case 13:
      StateDisplayWake(link);
      break;
    case 14:
      StateDisplayModel(link);
      break;
    case 15:
      StateDisplayImage();
      break;
    case 16:
      StateDisplayFlashSize(link);
      break;
    case 17:
      StateDisplayErase(link);
      break;
    case 18:
      StateDisplayProgram(link);
      break;
    case 19:
      StateDisplayValidate(link);
      break;
    case 20:
      StateDisplayComplete();
      break;
    case 21:
      StateNvmUpdate(link);
      break;
    case 22:
      StateNvmEnd();
      break;
    case 23:
      StateWatchComportDlg();
      break;
    case 24:
      StateConnectComPort();
      break;
    case 25:
      StateReadDeviceId();
      break;
    case 26:
      StateLoadRowImage();
      break;
    case 27:
      StateReadFirstRow();
      break;
    case 28:
      StateWriteRows();
      break;
    case 29:
      StateWriteConfig();
      break;
    case 30:
      StateVerifyRows();
      break;
    case 31:
      StateResetUnit();
      break;
    default:
      break;  // chains this build does not carry, and states above 31
  }
}

bool COrvoFirmwareUpdaterDlg::ComPortConfigured() const {
  return m_serialPort.m_bConfigured;
}

void COrvoFirmwareUpdaterDlg::StateOpenPackage() {
  if (!OpenPackageFile()) {
    AppendLog(msg::kCannotOpenDataFile);
    m_nState = 12;
    return;
  }
  ReadHeader();
  AppendLog(msg::kReadDataFileHeader);
  ClosePackageFile();
  m_nState = 1;
}

void COrvoFirmwareUpdaterDlg::StateSetBaudRate(std::uint16_t link) {
  if (m_nWait != 0) {
    --m_nWait;
    return;
  }
  bool ok = false;
  if (ComPortConfigured()) {
    ok = m_serialPort.ConfigurePort();
    if (!ok) {
      AppendLog(PathFor(m_header.m_nProtocol).bootloader == Bootloader::kAn1094
                    ? msg::kCannotResetBaudRateCom
                    : msg::kCannotResetBaudRate);
    }
  } else {
    D2xxDriver* d2xx = m_platform.d2xx();
    const CFTDIDevice* device = link < kDeviceSlots ? m_apDevices[link].get() : nullptr;
    ok = d2xx && device && d2xx->FT_SetBaudRate(device->m_hDevice, kBootBaudRate) == kFtOk;
    if (!ok) AppendLog(msg::kCannotResetBaudRate);
  }
  if (!ok) {
    m_nState = 12;
  } else if (PathFor(m_header.m_nProtocol).states.baud_set == 13) {
    m_nState = 13;
  } else if (PathFor(m_header.m_nProtocol).states.baud_set == 25) {
    PrepareComBootloader();
    m_nState = 25;
  } else {
    m_nState = 5;
  }
  m_nWait = 100;
}

void COrvoFirmwareUpdaterDlg::StateBootVersion(std::uint16_t link) {
  if (m_nWait != 0) {
    --m_nWait;
    return;
  }
  m_nProgress = 0;
  const BootProtocol protocol = BootProtocolFor(m_header.m_nProtocol);
  if (protocol == BootProtocol::kNone) {
    AppendLog(Format(msg::kNoBootloaderRequests, static_cast<int>(m_header.m_nProtocol)));
    m_nState = 12;
    return;
  }
  const auto request = VersionRequestFrame(protocol);
  for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
    if (ComPortConfigured()) m_serialPort.PurgePort(true, false);
    BoundedBuffer<100> reply;
    if (BootFrameExchange(link, request, reply)) {
      BootVersion version = ParseBootVersion(protocol, reply.span());
      AppendLog(Format(msg::kBootVersion, version.major, version.minor));
      m_nState = 6;
      if (RangeReachesBootBlock(version)) m_nState = 12;
      return;
    }
    if (m_platform.stop().StopRequested()) return;
  }
  AppendLog(msg::kNoVersionReply);
  m_nState = 12;
}

// The range must stay clear of the boot block the bootloader reports; the
// erase would otherwise run into it.
bool COrvoFirmwareUpdaterDlg::RangeReachesBootBlock(const BootVersion& version) {
  if (!version.boot_block_known || version.boot_size == 0) return false;
  const MemoryArea boot{version.boot_start, version.boot_start + version.boot_size};
  if (!boot.Overlaps(m_header.m_nOffset, m_header.m_nEndAddress)) return false;
  AppendLog(Format(msg::kRangeInBootBlock, m_header.m_nOffset, m_header.m_nEndAddress, boot.start,
                   boot.end - 1));
  return true;
}

void COrvoFirmwareUpdaterDlg::StateProcessorId(std::uint16_t link) {
  const BootProtocol protocol = BootProtocolFor(m_header.m_nProtocol);
  BoundedBuffer<100> reply;
  if (!BootFrameExchange(link, DeviceIdRequestFrame(protocol), reply)) {
    AppendLog(msg::kNoProcessorIdReply);
    m_nState = 12;
    return;
  }
  ProcessorId processor = ParseProcessorId(protocol, reply.span());
  if (processor.id != m_header.m_nDeviceId) {
    AppendLog(msg::kProcessorIncorrect);
    m_nState = 12;
    return;
  }
  AppendLog(Format(msg::kProcessorFound, m_header.m_szProcessor.c_str(), processor.revision));
  m_nState = 7;
  m_nCurrentAddress = m_header.m_nOffset;
  m_bEraseStarted = false;
  m_bProgramStarted = false;
  m_bVerifyStarted = false;
  AppendLog(msg::kErasing);
}

void COrvoFirmwareUpdaterDlg::StateErase() {
  if (!m_bEraseStarted) {
    m_bEraseStarted = true;
    m_bRestartTransfer = true;
    m_bTransferOk = 3;  // the erase phase survives two failed exchanges
    return;
  }
  if (!FlashEraseStep()) return;
  if (m_bTransferOk != 0) {
    AppendLog(msg::kErasingComplete);
    m_nState = 8;
  } else {
    AppendLog(msg::kErasingError);
    m_nState = 12;
  }
  m_bEraseStarted = false;
}

void COrvoFirmwareUpdaterDlg::StateProgram() {
  if (!m_bProgramStarted) {
    m_bProgramStarted = true;
    m_bRestartTransfer = true;
    m_bTransferOk = 1;
    AppendLog(msg::kProgramming);
    return;
  }
  if (!FlashProgramStep()) return;
  if (m_bTransferOk != 0) {
    AppendLog(msg::kProgrammingComplete);
    m_nState = m_header.m_szRebootCmd.starts_with("pp") ? 10 : 9;
  } else {
    AppendLog(msg::kProgrammingError);
    m_nState = 12;
  }
  m_bProgramStarted = false;
}

void COrvoFirmwareUpdaterDlg::StateVerify() {
  if (!m_bVerifyStarted) {
    m_bVerifyStarted = true;
    m_bRestartTransfer = true;
    m_bTransferOk = 1;
    AppendLog(msg::kVerifying);
    return;
  }
  if (!FlashVerifyStep()) return;
  if (m_bTransferOk != 0) {
    AppendLog(msg::kVerificationComplete);
    SetProgressPos(100);
    m_nState = 10;
  } else {
    AppendLog(msg::kVerificationError);
    m_nState = 12;
  }
}

void COrvoFirmwareUpdaterDlg::StateRestart(std::uint16_t link) {
  const auto request = RestartFrame(BootProtocolFor(m_header.m_nProtocol));
  BoundedBuffer<100> reply;
  if (BootFrameExchange(link, request, reply)) {
    // The bootloader is still listening: the unit must be restarted by hand.
    AppendLog(msg::kNeedRestart);
    m_nState = 11;
    return;
  }
  reply.clear();
  if (!BootFrameExchange(link, request, reply)) {
    AppendLog(msg::kRestartedDevice);
    m_nState = 11;
  } else {
    m_nState = 12;
  }
}

void COrvoFirmwareUpdaterDlg::StateComplete() {
  AppendLog(msg::kUpdateComplete);
  EnableStart(false);
  SetOutcome(Outcome::kSucceeded);
  m_nState = 12;
}

void COrvoFirmwareUpdaterDlg::StateEnd() {
  m_pImageFile.reset();
  ClosePackageFile();
  if (ComPortConfigured()) m_serialPort.ClosePort();
  m_platform.clock().Sleep(std::chrono::milliseconds(30));
  EnableStart(false);
  if (m_nOutcome == Outcome::kRunning) SetOutcome(Outcome::kFailed);
}

}  // namespace orvo
