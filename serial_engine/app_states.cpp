// States 1 to 3: the unit application's connect, enable and reboot commands.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "links/serial_links.h"
#include "links/serial_port.h"
#include "package/path_table.h"
#include "serial_engine/app_command.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
constexpr std::size_t kCommandBuffer = 50;

bool ReplyReceived(bool exchanged, const BoundedBuffer<100>& reply) {
  return exchanged && !reply.empty();
}
}  // namespace

bool SendAppCommand(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, std::string_view command,
                    BoundedBuffer<100>& reply) {
  reply.clear();
  bool exchanged = false;
  Duration pause{0};
  if (ComPortConfigured(dlg)) {
    exchanged = dlg.m_links.m_serialPort.ComTextExchange(command, dlg.m_header.m_nEndCodeLen, reply,
                                                         dlg.m_options.pacing);
    pause = CSerialPort::kTextReplyPause;
  } else {
    BoundedBuffer<kCommandBuffer> buffer;
    buffer.append(command.substr(0, kCommandBuffer - 3));
    buffer.push_back('\r');
    if (dlg.m_header.m_nEndCodeLen == 2) buffer.push_back('\n');
    exchanged = FtdiTextExchange(dlg, buffer.span(), link, reply);
    pause = kFtdiTextReplyPause;
  }
  if (!reply.empty()) DropWhatTrailsReply(dlg, link, pause);
  return exchanged;
}

void StateConnect(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  BoundedBuffer<100> reply;
  bool received =
      ReplyReceived(SendAppCommand(dlg, link, dlg.m_header.m_szConnectCmd.view(), reply), reply);
  if (!received) {
    received =
        ReplyReceived(SendAppCommand(dlg, link, dlg.m_header.m_szConnectCmd.view(), reply), reply);
  }
  if (!received) {
    dlg.AppendLog(msg::kCannotConnect);
    const auto protocol = dlg.m_header.m_nProtocol;
    dlg.m_nState = PathFor(protocol).states.silent;
    dlg.m_nWait = 10;
    return;
  }
  const std::string_view text = reply.view();
  const std::string_view error_reply = dlg.m_header.m_szErrorReply.view();
  // An empty error text counts as found: the reply is then not trusted.
  const bool refused = error_reply.empty() || text.find(error_reply) != std::string_view::npos;
  if (text.starts_with(":00") && text.size() >= 8 && !refused) {
    dlg.m_serial.m_achUnitAddr = {static_cast<char>(reply.at(7)), static_cast<char>(reply.at(8))};
    if (dlg.m_serial.m_achUnitAddr[0] != '0' || dlg.m_serial.m_achUnitAddr[1] != '1') {
      PatchAppCommand(dlg.m_header.m_szRebootCmd, PatchMode::kReaddress,
                      dlg.m_serial.m_achUnitAddr);
      if (dlg.m_header.m_szEnableCmd.view().find("PWD=") != std::string_view::npos) {
        PatchAppCommand(dlg.m_header.m_szEnableCmd, PatchMode::kReaddress,
                        dlg.m_serial.m_achUnitAddr);
      }
    }
  }
  dlg.AppendLog(msg::kConnectingToSystem);
  dlg.m_nState = 2;
  dlg.m_nWait = 100;
}

void StateEnable(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  BoundedBuffer<100> reply;
  bool exchanged = SendAppCommand(dlg, link, dlg.m_header.m_szEnableCmd.view(), reply);
  bool accepted = IsReplyAccepted(exchanged, reply.span(), dlg.m_header.m_szErrorReply);
  if (!accepted) {
    exchanged = SendAppCommand(dlg, link, dlg.m_header.m_szEnableCmd.view(), reply);
    accepted = IsReplyAccepted(exchanged, reply.span(), dlg.m_header.m_szErrorReply);
  }
  if (!accepted) {
    dlg.AppendLog(msg::kCannotEnable);
    dlg.m_nState = 12;
    return;
  }
  dlg.AppendLog(msg::kEnablement);
  if (PathFor(dlg.m_header.m_nProtocol).body == Body::kNvmCommands) {
    dlg.m_bProgramStarted = false;
    dlg.m_bVerifyStarted = false;
    dlg.m_nState = 21;
  } else {
    dlg.m_nState = 3;
  }
  dlg.m_nWait = 100;
}

void StateReboot(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  BoundedBuffer<100> reply;
  bool exchanged = SendAppCommand(dlg, link, dlg.m_header.m_szRebootCmd.view(), reply);
  bool accepted = IsReplyAccepted(exchanged, reply.span(), dlg.m_header.m_szErrorReply);
  // A refused reboot is not an error: the unit may already sit in its bootloader.
  dlg.AppendLog(msg::kRebootingSystem);
  dlg.m_nState = accepted ? PathFor(dlg.m_header.m_nProtocol).states.rebooted : 4;
  dlg.m_nWait = 50;
}

}  // namespace orvo
