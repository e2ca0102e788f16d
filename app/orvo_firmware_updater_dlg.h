#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine_loop.h"
#include "app/platform.h"
#include "app/view.h"
#include "base/bounded_buffer.h"
#include "base/outcome.h"
#include "bootloader/boot_frames.h"
#include "comport/comport_dlg.h"
#include "display/image_file.h"
#include "ethernet/ethernet_dlg.h"
#include "ethernet/ethernet_sequence.h"
#include "ethernet/ethernet_sockets.h"
#include "hid/hid_device.h"
#include "links/ftdi_device.h"
#include "links/serial_port.h"
#include "package/hex_record.h"
#include "package/package_file.h"
#include "package/package_header.h"
#include "package/row_image.h"

namespace orvo {

inline constexpr std::uint32_t kStepTimerId = 1;
inline constexpr Duration kStepPeriod = std::chrono::milliseconds(50);
inline constexpr Duration kFastStepPeriod = std::chrono::milliseconds(10);
inline constexpr std::uint16_t kLinkComPort = 0xFF00;
inline constexpr std::uint16_t kLinkNone = 0xFFFF;
inline constexpr std::uint16_t kNoDevice = 0xFFFF;
inline constexpr std::size_t kDeviceSlots = 255;

// The main window's session: every piece of session data and every update
// path's operations. Path operations are defined in their own folders; this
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
  // Opens the package into m_pPackageFile: the snapshot taken at "Start",
  // or before any "Start" "zufa.eec" in the working directory, read within
  // the size bound.
  bool OpenPackageFile();
  // At "Start": reads the package once into m_strPackage and runs the
  // pre-flight over it; logs and returns false when the run is refused.
  bool TakeAndCheckPackage();
  void ClosePackageFile() { m_pPackageFile.reset(); }
  // ReadPackageHeader plus the unsupported-microcontroller box.
  void ReadHeader();

  // ---- Path entry points (each defined with its path) -------------------
  void StartConverterPath();
  void StartComPortPath();
  void StartHidPath();
  void StartEthernetPath();
  void StepSerial(std::uint16_t link);
  void StepHid();
  void StepEthernet();

  // ---- Serial links (links/) ---------------------------------------------
  bool MonitorFtdiDevices();
  bool OpenFtdiDevice(std::uint16_t slot);
  // The command carries its terminator. The reply holds up to 100 bytes.
  bool FtdiTextExchange(std::span<const std::uint8_t> command, std::uint16_t slot,
                        BoundedBuffer<100>& reply);
  void PurgeLinkInput(std::uint16_t link);
  bool WriteLinkBytes(std::uint16_t link, std::span<const std::uint8_t> bytes);
  bool ReadLinkLine(std::uint16_t link, BoundedBuffer<128>& line, std::uint32_t timeout_ms);
  // Closes the COM port link when it is configured.
  void CloseComPortOnCancel();

  // ---- Serial engine (serial_engine/) ------------------------------------
  // One method per state of StepSerial; the switch in StepSerial maps numbers.
  void StateOpenPackage();                    // 0
  void StateConnect(std::uint16_t link);      // 1
  void StateEnable(std::uint16_t link);       // 2
  void StateReboot(std::uint16_t link);       // 3
  void StateSetBaudRate(std::uint16_t link);  // 4
  void StateBootVersion(std::uint16_t link);  // 5
  void StateProcessorId(std::uint16_t link);  // 6
  void StateErase();                          // 7
  void StateProgram();                        // 8
  void StateVerify();                         // 9
  void StateRestart(std::uint16_t link);      // 10
  void StateComplete();                       // 11
  void StateEnd();                            // 12
  void StateNvmUpdate(std::uint16_t link);    // 21
  void StateNvmEnd();                         // 22
  // Sends an application command template over the link (end code added).
  bool SendAppCommand(std::uint16_t link, std::string_view command, BoundedBuffer<100>& reply);
  bool ComPortConfigured() const;
  // Logs and returns true when the package's range reaches the boot block
  // the bootloader's version reply reports.
  bool RangeReachesBootBlock(const BootVersion& version);

  // ---- COM port path (comport/) ------------------------------------------
  bool EnumerateComPorts(std::array<std::string, kMaxComPorts>& ports, std::uint8_t& count);
  void ScanComPorts();
  // ScanComPorts at "Start"; no port: the warning box, the session unarmed.
  bool ScanComPortsForStart();
  // Hides the main window and shows the selection dialog, freshly initialised.
  void OpenComportDlg();
  // The owner's polling of the open dialog, every tick: a chosen port moves to
  // `chosen_state`, Try-Later or the close box to `given_up_state`, and the
  // dialog ends.
  void WatchComportDlg(std::uint16_t chosen_state, std::uint16_t given_up_state);
  void RefreshComPortList();
  int ConnectUnitApp();
  // The log text for a ConnectUnitApp code; empty for codes that log nothing.
  static std::string_view ConnectUnitAppMessage(int code);
  // The selection dialog's buttons, posted by the front ends.
  void OnComportConnect(int selection);
  void OnComportTryLater();
  void OnComportClosed();
  void CloseComportDlg();
  void OnComportDialogEnded(int result);
  void PrepareComBootloader();  // state 4, protocol 1094
  void StateWatchComportDlg();  // 23
  void StateConnectComPort();   // 24
  void StateReadDeviceId();     // 25
  void StateLoadRowImage();     // 26
  void StateReadFirstRow();     // 27
  void StateWriteRows();        // 28
  void StateWriteConfig();      // 29
  void StateVerifyRows();       // 30
  void StateResetUnit();        // 31
  bool ComWriteRowStep();
  bool ComVerifyRowStep();
  // Progress of the row steps: base + address / (End Address / span), at most 100.
  std::uint16_t RowProgress(std::uint32_t address, std::uint32_t base, std::uint32_t span) const;

  // ---- Bootloader (bootloader/) ------------------------------------------
  bool BootFrameExchange(std::uint16_t link, std::span<const std::uint8_t> frame,
                         BoundedBuffer<100>& reply);
  bool FlashEraseStep();
  bool FlashProgramStep();
  bool FlashVerifyStep();
  // Reopens the package and reads its header for the program and verify phases.
  bool RestartPackageForPhase();

  // ---- Display (display/) -------------------------------------------------
  bool DisplayWake(std::uint16_t link);
  bool DisplayReadModel(std::uint16_t link);
  bool DisplayReadFlashSize(std::uint16_t link, std::int32_t& flash_size);
  void StateDisplayWake(std::uint16_t link);       // 13
  void StateDisplayModel(std::uint16_t link);      // 14
  void StateDisplayImage();                        // 15
  void StateDisplayFlashSize(std::uint16_t link);  // 16
  void StateDisplayErase(std::uint16_t link);      // 17
  void StateDisplayProgram(std::uint16_t link);    // 18
  void StateDisplayValidate(std::uint16_t link);   // 19
  void StateDisplayComplete();                     // 20
  bool DisplayEraseStep(std::uint16_t link);
  bool DisplayProgramStep(std::uint16_t link);
  bool DisplayValidate(std::uint16_t link);
  std::uint16_t DisplayCrc(std::uint16_t crc, std::span<const std::uint8_t> bytes,
                           std::int32_t model) const;
  // Sends a display command text (no terminating NUL).
  bool SendDisplayCommand(std::uint16_t link, std::string_view command);
  // XON/XOFF for the image download, or back to no flow control.
  bool SetDisplayFlowControl(std::uint16_t link, bool xon_xoff);
  // Sends a download chunk; a byte held back by XOFF may wait 600 ms.
  bool WriteDisplayChunk(std::uint16_t link, std::span<const std::uint8_t> bytes);
  // ---- HID bootloader (hid/) ---------------------------------------------
  // Registers for device changes and looks for a bootloader plugged in.
  void InitHidDiscovery();
  void OnDeviceChange(HidChange change);
  bool HidUsable() const { return m_hidDevice.m_bFound && m_hidDevice.m_nPresent == 1; }
  // No bootloader at "Start": the unit's application starts it over its COM port.
  void StartHidBootloaderThroughComPort();
  void RestartStepTimer(Duration period);
  void StopStepTimer();
  bool LoadHidImage(std::uint32_t start, std::uint32_t length);
  bool HidProgramStep();
  bool HidVerifyStep();
  // ---- Ethernet (ethernet/) ----------------------------------------------
  // Dialog initialisation: attaches the sockets, creates BK450UDPConnect.
  void CreateUnitSocket();
  void CheckFirewall();
  bool EthProgramStep();
  void ShowReplyInfo(int index);
  void ShowUnitInfo();
  // What "Start" does once the target dialog has ended.
  void OnEthernetDialogEnd(int result);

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
  std::unique_ptr<ImageFile> m_pImageFile;
  PackageHeader m_header;
  std::uint16_t m_nLinkIndex = kLinkNone;
  std::array<char, 2> m_achUnitAddr{'0', '1'};
  std::int32_t m_nComPort = -1;
  std::uint16_t m_nProgress = 0;
  std::uint16_t m_nLastProgress = 0;

  // Transfer bookkeeping of the per-tick phases.
  bool m_bRestartTransfer = false;
  std::uint16_t m_bTransferOk = 0;
  bool m_bEraseStarted = false;
  bool m_bProgramStarted = false;
  bool m_bVerifyStarted = false;
  std::uint32_t m_nCurrentAddress = 0;
  std::array<std::uint8_t, 200> m_abBlock{};
  HexRecord m_record;
  std::uint32_t m_nBytesDone = 0;

  // NVM update.
  std::int32_t m_nNvmCount = 0;
  std::int32_t m_nNvmLeft = 0;
  bool m_bNvmLineSkipped = false;

  // Display module.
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

  // Converters.
  std::uint16_t m_nDeviceCount = 0;
  std::uint16_t m_nDeviceScans = 0;
  std::uint16_t m_nSeenDeviceCount = 0;
  std::uint16_t m_nReadyDevice = kNoDevice;
  std::array<std::unique_ptr<CFTDIDevice>, kDeviceSlots> m_apDevices;

  // Serial links.
  CSerialPort m_serialPort;

  // COM port path: the port list, the selection dialog and the AN1094 rows.
  std::array<std::string, kMaxComPorts> m_abComPorts;
  std::uint8_t m_nComPortCount = 0;
  std::string m_strComPortName;  // the entry m_nComPort chose
  CComportDlg m_comportDlg;
  bool m_bWarnNoSelection = true;
  std::uint8_t m_nComRetries = 5;
  std::uint8_t m_nCmWrites = 0;
  std::uint16_t m_nWriteRow = 0;
  std::unique_ptr<RowImage> m_pRowImage;
  // HID bootloader path.
  CHidDevice m_hidDevice;
  std::vector<std::uint8_t> m_pImage;  // empty: no image (m_nImageSize is shared with the display)
  std::int16_t m_nHidWait = 0;
  HidCursor m_programCursor;
  HidCursor m_verifyCursor;
  // Ethernet.
  std::uint8_t m_nFirewallFlags = 0;
  CUDPReceive m_udpReceive;
  CK450TCPConnect m_tcpConnect;
  BK450UDPConnect m_unitSocket;
  CEthernetDlg m_ethernetDlg;
  EthernetSequence m_eth;

  // Our additions.
  Outcome m_nOutcome = Outcome::kIdle;
  bool m_bEnded = false;
  bool m_bStartEnabled = true;
  bool m_bInStep = false;
  // Ticks the running update has waited for its removed converter; ticks
  // whose row command write failed in a row (COM-port rows).
  std::uint16_t m_nLinkGoneTicks = 0;
  std::uint16_t m_nRowWriteFailures = 0;

 private:
  // Ends the running update when its converter stays away too long.
  void WaitForRemovedConverter();
  void ArmTimer();
};

}  // namespace orvo
