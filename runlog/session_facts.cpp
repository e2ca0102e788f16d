#include "runlog/session_facts.h"

#include <filesystem>
#include <system_error>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "runlog/runlog_messages.h"

namespace orvo {
namespace {

std::string LinkOf(const COrvoFirmwareUpdaterDlg& d) {
  const std::string unit(d.m_serial.m_achUnitAddr.begin(), d.m_serial.m_achUnitAddr.end());
  if (d.m_bSerialPath) {
    if (d.m_nLinkIndex < kDeviceSlots && d.m_links.m_apDevices[d.m_nLinkIndex]) {
      return Format(runlog_msg::kConverterLink,
                    d.m_links.m_apDevices[d.m_nLinkIndex]->m_szSerial.data(), unit.c_str());
    }
    if (d.m_nLinkIndex == kLinkComPort && !d.m_com.m_strComPortName.empty()) {
      return Format(runlog_msg::kComPortLink, d.m_com.m_strComPortName.c_str(), unit.c_str());
    }
    return {};
  }
  if (d.m_bHidPath) {
    if (d.m_hid.m_hidDevice.m_nPresent && !d.m_hid.m_hidDevice.m_strDevicePath.empty()) {
      return Format(runlog_msg::kHidLink, d.m_hid.m_hidDevice.m_strDevicePath.c_str());
    }
    if (!d.m_com.m_strComPortName.empty()) {
      return Format(runlog_msg::kComPortLink, d.m_com.m_strComPortName.c_str(), unit.c_str());
    }
    return {};
  }
  if (!d.m_eth.m_tcpConnect.m_strAddress.empty()) {
    return Format(runlog_msg::kEthernetLink, d.m_eth.m_tcpConnect.m_strAddress.c_str());
  }
  return {};
}

}  // namespace

RunFacts RunFactsOf(const COrvoFirmwareUpdaterDlg& d) {
  RunFacts facts;
  // The full path: the log is read later, from anywhere.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(d.PackagePath(), ec);
  facts.package = (ec ? d.PackagePath() : full).lexically_normal();
  facts.outcome = d.outcome();
  // Only a run that "Start" armed has a link.
  if (d.outcome() != Outcome::kIdle && d.outcome() != Outcome::kRefused) facts.link = LinkOf(d);
  // The whole command: every "PWD=" value is hidden in any case.
  facts.secrets.emplace_back(d.m_header.m_szEnableCmd.view());
  return facts;
}

}  // namespace orvo
