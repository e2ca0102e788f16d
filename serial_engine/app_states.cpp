// States 1 to 3: the unit application's connect, enable and reboot commands.
#include "app/orvo_firmware_updater_dlg.h"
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

bool COrvoFirmwareUpdaterDlg::SendAppCommand(std::uint16_t link, std::string_view command,
                                             BoundedBuffer<100>& reply) {
  reply.clear();
  if (ComPortConfigured()) {
    return m_serialPort.ComTextExchange(command, m_header.m_nEndCodeLen, reply);
  }
  BoundedBuffer<kCommandBuffer> buffer;
  buffer.append(command.substr(0, kCommandBuffer - 3));
  buffer.push_back('\r');
  if (m_header.m_nEndCodeLen == 2) buffer.push_back('\n');
  return FtdiTextExchange(buffer.span(), link, reply);
}

void COrvoFirmwareUpdaterDlg::StateConnect(std::uint16_t link) {
  BoundedBuffer<100> reply;
  bool received = ReplyReceived(SendAppCommand(link, m_header.m_szConnectCmd.view(), reply), reply);
  if (!received) {
    received = ReplyReceived(SendAppCommand(link, m_header.m_szConnectCmd.view(), reply), reply);
  }
  if (!received) {
    AppendLog(msg::kCannotConnect);
    const auto protocol = m_header.m_nProtocol;
    m_nState = PathFor(protocol).states.silent;
    m_nWait = 10;
    return;
  }
  const std::string_view text = reply.view();
  const std::string_view error_reply = m_header.m_szErrorReply.view();
  // An empty error text counts as found: the reply is then not trusted.
  const bool refused = error_reply.empty() || text.find(error_reply) != std::string_view::npos;
  if (text.starts_with(":00") && text.size() >= 8 && !refused) {
    m_achUnitAddr = {static_cast<char>(reply.at(7)), static_cast<char>(reply.at(8))};
    if (m_achUnitAddr[0] != '0' || m_achUnitAddr[1] != '1') {
      PatchAppCommand(m_header.m_szRebootCmd, PatchMode::kReaddress, m_achUnitAddr);
      if (m_header.m_szEnableCmd.view().find("PWD=") != std::string_view::npos) {
        PatchAppCommand(m_header.m_szEnableCmd, PatchMode::kReaddress, m_achUnitAddr);
      }
    }
  }
  AppendLog(msg::kConnectingToSystem);
  m_nState = 2;
  m_nWait = 100;
}

void COrvoFirmwareUpdaterDlg::StateEnable(std::uint16_t link) {
  BoundedBuffer<100> reply;
  bool exchanged = SendAppCommand(link, m_header.m_szEnableCmd.view(), reply);
  bool accepted = IsReplyAccepted(exchanged, reply.span(), m_header.m_szErrorReply);
  if (!accepted) {
    exchanged = SendAppCommand(link, m_header.m_szEnableCmd.view(), reply);
    accepted = IsReplyAccepted(exchanged, reply.span(), m_header.m_szErrorReply);
  }
  if (!accepted) {
    AppendLog(msg::kCannotEnable);
    m_nState = 12;
    return;
  }
  AppendLog(msg::kEnablement);
  if (PathFor(m_header.m_nProtocol).body == Body::kNvmCommands) {
    m_bProgramStarted = false;
    m_bVerifyStarted = false;
    m_nState = 21;
  } else {
    m_nState = 3;
  }
  m_nWait = 100;
}

void COrvoFirmwareUpdaterDlg::StateReboot(std::uint16_t link) {
  BoundedBuffer<100> reply;
  bool exchanged = SendAppCommand(link, m_header.m_szRebootCmd.view(), reply);
  bool accepted = IsReplyAccepted(exchanged, reply.span(), m_header.m_szErrorReply);
  // A refused reboot is not an error: the unit may already sit in its bootloader.
  AppendLog(msg::kRebootingSystem);
  m_nState = accepted ? PathFor(m_header.m_nProtocol).states.rebooted : 4;
  m_nWait = 50;
}

}  // namespace orvo
