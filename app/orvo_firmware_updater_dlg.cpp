#include "app/orvo_firmware_updater_dlg.h"

#include "app/boot_baud.h"
#include "app/session_messages.h"
#include "app/step_soon.h"
#include "base/format.h"
#include "package/package_check.h"
#include "package/path_table.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
// How long a running update waits for its removed converter to return.
constexpr Duration kConverterReturnLimit = std::chrono::seconds(10);
}  // namespace

COrvoFirmwareUpdaterDlg::COrvoFirmwareUpdaterDlg(View& view, Platform& platform, EngineLoop& loop)
    : m_view(view), m_platform(platform), m_loop(loop) {
  m_links.m_serialPort.Attach(m_platform.serial(), &m_platform.clock(),
                              [this](std::string_view caption, std::string_view text) {
                                ShowBox(caption, text, BoxIcon::kError);
                              });
}

COrvoFirmwareUpdaterDlg::~COrvoFirmwareUpdaterDlg() {
  m_loop.KillTimer(kStepTimerId);
  m_loop.KillTimer(kStepSoonTimerId);
}

void COrvoFirmwareUpdaterDlg::OnInitDialog() {
  m_links.m_nDeviceCount = 0;
  m_links.m_nDeviceScans = 0;
  m_links.m_nSeenDeviceCount = 0;
  m_bStepping = false;
  m_nLinkIndex = kLinkNone;
  for (auto& slot : m_links.m_apDevices) slot.reset();
  m_strLog.clear();
  m_view.ShowLog(m_strLog);

  m_view.SetProgressRange(0, 100);
  m_bSerialPath = true;
  m_bHidPath = true;

  if (!m_platform.InitSockets()) {
    ShowAppBox(msg::kSocketInitFailed);
  } else {
    CreateUnitSocket(*this);
  }
  if (!m_platform.LoadSetupApi()) {
    ShowAppBox(msg::kLoadDllFailed);
  } else {
    InitHidDiscovery(*this);
  }

  ArmTimer();
}

void COrvoFirmwareUpdaterDlg::RestartStepTimer(Duration period) {
  m_nTimerId = m_loop.SetTimer(kStepTimerId, period, [this] { OnTimer(kStepTimerId); });
}

void COrvoFirmwareUpdaterDlg::StopStepTimer() {
  m_loop.KillTimer(kStepTimerId);
}

void COrvoFirmwareUpdaterDlg::ArmTimer() {
  m_nTimerId = m_loop.SetTimer(kStepTimerId, kStepPeriod, [this] { OnTimer(kStepTimerId); });
}

void COrvoFirmwareUpdaterDlg::OnBnClickedStart() {
  if (!m_bStartEnabled || m_bEnded) return;
  m_strLog.clear();
  m_view.ShowLog(m_strLog);
  ClosePackageFile();
  const bool accepted = TakeAndCheckPackage();
  if (m_bPackageTaken) {
    OpenPackageFile();
    ReadHeader();
  }
  if (!accepted) {
    ClosePackageFile();
    EnableStart(false);
    SetOutcome(Outcome::kRefused);
    return;
  }
  if (!AcceptBootBaud(*this)) {
    ClosePackageFile();
    return;
  }

  switch (PathFor(m_header.m_nProtocol).link) {
    case Link::kEthernet:
      StartEthernet(*this);
      break;
    case Link::kHid:
      StartHid(*this);
      break;
    case Link::kComPort:
      StartComPort(*this);
      break;
    case Link::kConverter:
      StartConverter(*this);
      break;
  }
}

void COrvoFirmwareUpdaterDlg::OnTimer(std::uint32_t /*id*/) {
  if (m_bInStep) return;  // a tick never re-enters a running step
  m_bInStep = true;
  const std::uint16_t state_before = m_nState;
  BeforeStep(*this);
  if (m_bSerialPath) {
    if (MonitorFtdiDevices(*this) && m_links.m_nDeviceCount != m_links.m_nSeenDeviceCount) {
      m_links.m_nSeenDeviceCount = m_links.m_nDeviceCount;
      for (std::uint16_t slot = 0; slot < kDeviceSlots; ++slot) {
        if (m_links.m_apDevices[slot] && m_links.m_apDevices[slot]->m_bReady) {
          m_links.m_nReadyDevice = slot;
          m_nState = 0;
          break;
        }
      }
    }
    if (m_bStepping) {
      if (m_nLinkIndex >= 255) {
        StepSerial(*this, m_nLinkIndex);
      } else if (m_links.m_nReadyDevice < kDeviceSlots &&
                 m_links.m_apDevices[m_links.m_nReadyDevice] &&
                 m_links.m_apDevices[m_links.m_nReadyDevice]->m_bReady) {
        m_links.m_nLinkGoneTicks = 0;
        StepSerial(*this, m_links.m_nReadyDevice);
      } else {
        MarkIdleStep(*this);
        WaitForRemovedConverter();
      }
    }
  } else if (m_bHidPath && m_bStepping) {
    StepHid(*this);
  } else if (m_bStepping) {
    StepEthernet(*this);
  }
  AfterStep(*this, state_before);
  m_bInStep = false;
}

// A converter plugged back in restarts the update from the package (the
// monitor sets state 0); one that stays away ends it, as every wait has a bound.
void COrvoFirmwareUpdaterDlg::WaitForRemovedConverter() {
  if (m_nOutcome != Outcome::kRunning) return;
  if (++m_links.m_nLinkGoneTicks < kConverterReturnLimit / kStepPeriod) return;
  AppendLog(msg::kConverterGone);
  m_bStepping = false;
  StateEnd(*this);
}

void COrvoFirmwareUpdaterDlg::OnBnClickedCancel() {
  if (m_bEnded) return;
  CloseComPortOnCancel(*this);
  m_platform.clock().Sleep(std::chrono::milliseconds(300));
  m_display.m_pImageFile.reset();
  ClosePackageFile();
  m_loop.KillTimer(kStepTimerId);
  if (m_nOutcome == Outcome::kRunning) SetOutcome(Outcome::kAborted);
  m_bEnded = true;
  m_loop.Quit();
}

void COrvoFirmwareUpdaterDlg::AppendLog(std::string_view text) {
  m_strLog += text;
  m_view.ShowLog(m_strLog);
}

void COrvoFirmwareUpdaterDlg::SendProgress() {
  if (m_nProgress != m_nLastProgress) {
    m_view.SetProgressPos(m_nProgress);
    m_nLastProgress = m_nProgress;
  }
}

void COrvoFirmwareUpdaterDlg::SetProgressPos(int pos) {
  m_view.SetProgressPos(pos);
}

void COrvoFirmwareUpdaterDlg::SetAddressLabel(std::string_view text) {
  m_view.SetAddressLabel(text);
}

void COrvoFirmwareUpdaterDlg::EnableStart(bool enabled) {
  m_bStartEnabled = enabled;
  m_view.EnableStart(enabled);
}

BoxAnswer COrvoFirmwareUpdaterDlg::ShowBox(std::string_view caption, std::string_view text,
                                           BoxIcon icon, BoxButtons buttons) {
  MessageBoxRequest box{std::string(caption), std::string(text), icon, buttons};
  return m_view.ShowMessageBox(box);
}

BoxAnswer COrvoFirmwareUpdaterDlg::ShowStepBox(std::string_view caption, std::string_view text,
                                               BoxIcon icon, BoxButtons buttons) {
  m_loop.KillTimer(kStepTimerId);
  BoxAnswer answer = ShowBox(caption, text, icon, buttons);
  if (!m_bEnded) ArmTimer();
  return answer;
}

void COrvoFirmwareUpdaterDlg::ShowAppBox(std::string_view text) {
  ShowBox(m_platform.ApplicationName(), text, BoxIcon::kNone);
}

void COrvoFirmwareUpdaterDlg::SetOutcome(Outcome outcome) {
  m_nOutcome = outcome;
  m_view.ShowOutcome(outcome);
}

bool COrvoFirmwareUpdaterDlg::OpenPackageFile() {
  if (m_bPackageTaken) {
    m_pPackageFile = PackageFile::FromString(m_strPackage);
    return true;
  }
  BoundedRead read = ReadBoundedFile(PackagePath());
  if (read.status != FileReadStatus::kOk) {
    m_pPackageFile.reset();
    return false;
  }
  m_pPackageFile = PackageFile::FromString(std::move(read.bytes));
  return true;
}

bool COrvoFirmwareUpdaterDlg::TakeAndCheckPackage() {
  m_bPackageTaken = false;
  m_strPackage.clear();
  const std::filesystem::path path = PackagePath();
  PackageFileCheck check = CheckPackageFile(path);
  const std::string name = path.filename().string();
  const auto refuse = [&](std::string_view problem) {
    AppendLog(Format(msg::kPackageFileRefused, Format(problem, name.c_str()).c_str()));
  };
  switch (check.read) {
    case FileReadStatus::kOk:
      break;
    case FileReadStatus::kMissing:
      AppendLog(msg::kCannotOpenDataFileStart);
      return false;
    case FileReadStatus::kNotRegular:
      refuse(msg::kPackageNotRegular);
      return false;
    case FileReadStatus::kTooLarge:
      refuse(msg::kPackageTooLarge);
      return false;
    case FileReadStatus::kReadError:
      refuse(msg::kPackageUnreadable);
      return false;
  }
  m_strPackage = std::move(check.stored);
  m_bPackageTaken = true;
  if (const PackageProblem* problem = check.result.first_refusal()) {
    AppendLog(
        Format(msg::kPackageRefused, static_cast<int>(problem->line), problem->message.c_str()));
    return false;
  }
  return true;
}

void COrvoFirmwareUpdaterDlg::ReadHeader() {
  if (!m_pPackageFile) return;
  if (ReadPackageHeader(*m_pPackageFile, m_header).unsupported_device) {
    ShowBox(msg::kCaptionError, kUnsupportedMicrocontroller, BoxIcon::kError);
  }
}

}  // namespace orvo
