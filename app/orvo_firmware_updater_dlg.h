#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine_loop.h"
#include "app/pacing.h"
#include "app/platform.h"
#include "app/session_options.h"
#include "app/view.h"
#include "base/outcome.h"
#include "bootloader/boot_transfer.h"
#include "comport/comport_path.h"
#include "display/display_path.h"
#include "ethernet/ethernet_path.h"
#include "hid/hid_path.h"
#include "links/serial_links.h"
#include "package/hex_record.h"
#include "package/package_file.h"
#include "package/package_header.h"
#include "serial_engine/serial_path.h"

namespace orvo {

inline constexpr std::uint32_t kStepTimerId = 1;
inline constexpr Duration kStepPeriod = std::chrono::milliseconds(50);
inline constexpr Duration kFastStepPeriod = std::chrono::milliseconds(10);
inline constexpr std::uint16_t kLinkComPort = 0xFF00;
inline constexpr std::uint16_t kLinkNone = 0xFFFF;

// The main window's session: Start, Cancel and the step timer, the helpers
// every path uses, and one instance of each path's values. Each path's start,
// step and state functions live in its own folder and take the session; this
// object talks to the world only through View and Platform, and everything
// here runs on the engine loop.
class COrvoFirmwareUpdaterDlg {
 public:
  COrvoFirmwareUpdaterDlg(View& view, Platform& platform, EngineLoop& loop);
  ~COrvoFirmwareUpdaterDlg();
  COrvoFirmwareUpdaterDlg(const COrvoFirmwareUpdaterDlg&) = delete;
  COrvoFirmwareUpdaterDlg& operator=(const COrvoFirmwareUpdaterDlg&) = delete;

  // ---- Message handlers -------------------------------------------------
  void OnInitDialog();
  void OnBnClickedStart();
  void OnBnClickedCancel();
  void OnTimer(std::uint32_t id);

  // ---- What the front ends read -----------------------------------------
  Outcome outcome() const { return m_nOutcome; }
  // The dialog has ended ("Cancel", the close box, Esc); the program ends.
  bool ended() const { return m_bEnded; }
  const std::string& log() const { return m_strLog; }

  // ---- Session helpers used by every path -------------------------------
  void AppendLog(std::string_view text);
  // Sends m_nProgress to the bar when it differs from m_nLastProgress.
  void SendProgress();
  void SetProgressPos(int pos);
  void SetAddressLabel(std::string_view text);
  void EnableStart(bool enabled);
  BoxAnswer ShowBox(std::string_view caption, std::string_view text, BoxIcon icon,
                    BoxButtons buttons = BoxButtons::kOk);
  // A box shown from a step: the step timer stops while it is up.
  BoxAnswer ShowStepBox(std::string_view caption, std::string_view text, BoxIcon icon,
                        BoxButtons buttons = BoxButtons::kOk);
  void ShowAppBox(std::string_view text);
  void SetOutcome(Outcome outcome);
  // The package file: the one named by path (m_options.package, taken from
  // the working directory when relative), else "zufa.eec" in the working
  // directory.
  std::filesystem::path PackagePath() const;
  // The folder a package's image files are looked up in: the package's own.
  std::filesystem::path PackageFolder() const;
  // The user chose a package file: the next "Start" reads it. A "Start"
  // refused for its package may be pressed again.
  void UsePackage(std::filesystem::path package);
  // Opens the package into m_pPackageFile: the snapshot taken at "Start",
  // or before any "Start" the package file, read within the size bound.
  bool OpenPackageFile();
  // At "Start": reads the package once into m_strPackage and runs the
  // pre-flight over it; logs and returns false when the run is refused.
  bool TakeAndCheckPackage();
  void ClosePackageFile() { m_pPackageFile.reset(); }
  // ReadPackageHeader plus the unsupported-microcontroller box.
  void ReadHeader();

  // ---- Events of the path dialogs and devices (defined with their path) ---
  // The COM-port selection dialog's buttons, posted by the front ends.
  void OnComportConnect(int selection);
  void OnComportTryLater();
  void OnComportClosed();
  void OnComportDialogEnded(int result);
  // The Ethernet target dialog's controls, posted by the front ends.
  void OnEthernetSelChange(int index);
  void OnEthernetConfirm();
  void OnEthernetStop();
  void OnEthernetOk();
  void OnEthernetCancel();
  // What "Start" does once the Ethernet target dialog has ended.
  void OnEthernetDialogEnd(int result);
  void OnDeviceChange(HidChange change);

  // ---- The step timer -----------------------------------------------------
  void RestartStepTimer(Duration period);
  void StopStepTimer();

  // ---- Session data -------------------------------------------------------
  View& m_view;
  Platform& m_platform;
  EngineLoop& m_loop;

  std::uint16_t m_nState = 0;
  std::uint16_t m_nWait = 0;
  bool m_bStepping = false;
  bool m_bSerialPath = false;
  bool m_bHidPath = false;
  std::string m_strLog;
  std::uint32_t m_nTimerId = 0;
  std::unique_ptr<PackageFile> m_pPackageFile;
  // The package as read at "Start": every later reading takes these bytes,
  // so what the pre-flight checked is what is written.
  std::string m_strPackage;
  bool m_bPackageTaken = false;
  PackageHeader m_header;
  std::uint16_t m_nLinkIndex = kLinkNone;
  std::uint16_t m_nProgress = 0;
  std::uint16_t m_nLastProgress = 0;

  // Bookkeeping every path's per-tick phases share.
  bool m_bRestartTransfer = false;
  std::uint16_t m_bTransferOk = 0;
  bool m_bEraseStarted = false;
  bool m_bProgramStarted = false;
  bool m_bVerifyStarted = false;
  HexRecord m_record;
  std::uint32_t m_nBytesDone = 0;

  // Each path's own values, in its own folder.
  SerialLinks m_links;
  SerialPath m_serial;
  BootTransfer m_boot;
  DisplayPath m_display;
  ComPortPath m_com;
  HidPath m_hid;
  EthernetPath m_eth;

  // Our additions.
  SessionOptions m_options;
  PollWait m_pollWait;       // a wait fast pacing turned into polls
  bool m_bIdleStep = false;  // this tick's step only waited
  Outcome m_nOutcome = Outcome::kIdle;
  bool m_bEnded = false;
  bool m_bStartEnabled = true;
  bool m_bInStep = false;

 private:
  // Ends the running update when its converter stays away too long.
  void WaitForRemovedConverter();
  void ArmTimer();
};

}  // namespace orvo
