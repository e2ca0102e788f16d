// Image download of the Ethernet path and the unit information lines.
#include <algorithm>
#include <string>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "ethernet/ethernet_messages.h"
#include "package/bounded_file.h"

namespace orvo {
namespace {

constexpr std::uint32_t kChunkProgressSpan = 75;
constexpr std::uint16_t kProgressBase = 25;
constexpr std::uint16_t kProgressShownMax = 97;

// Whether the session paces each exchange by the unit's reply.
bool RepliesPace(const COrvoFirmwareUpdaterDlg& d) {
  return d.m_options.pacing == Pacing::kFast;
}

std::string Dotted(const UnitEntry& reply, std::size_t at) {
  return Format(eth_msg::kDottedIp, reply[at], reply[at + 1], reply[at + 2], reply[at + 3]);
}

// Characters [from, from + count) of a reply, up to its end or a NUL.
std::string ReplyText(const DiscoveryReply& reply, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count && i < reply.size() && reply[i] != 0; ++i) {
    text.push_back(static_cast<char>(reply[i]));
  }
  return text;
}

// Opens the image and starts the transfer from its first byte; true when
// the transfer has ended (the image cannot be opened).
bool RestartProgramTransfer(COrvoFirmwareUpdaterDlg& dlg) {
  auto& t = dlg.m_eth;
  dlg.m_nLastProgress = 0;
  t.m_imageFile.close();
  t.m_imageFile.clear();
  // Only a regular file within the bound: opening a FIFO put in its place
  // since "Start" would wait for a writer with the unit erased.
  const auto image = dlg.PackageFolder() / dlg.m_header.m_szProcessor.str();
  const FileFacts facts = LookAtFile(image);
  if (facts.regular && facts.size <= kMaxUpdateFileBytes) {
    t.m_imageFile.open(image, std::ios::binary);
  }
  if (!t.m_imageFile.is_open()) {
    dlg.m_bTransferOk = 0;
    return true;
  }
  t.m_imageFile.seekg(0, std::ios::end);
  const auto size = static_cast<std::int64_t>(t.m_imageFile.tellg());
  t.m_imageFile.seekg(0, std::ios::beg);
  t.m_nBytesLeft = static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, INT32_MAX));
  t.m_nImageSize = static_cast<std::uint32_t>(t.m_nBytesLeft);
  t.m_nBytesAcked = 0;
  t.m_bChunkLoaded = false;
  t.m_unitSocket.m_nSendFailures = 0;
  dlg.m_bRestartTransfer = false;
  t.m_nTransferStep = kTransferSend;
  return false;
}

// Transfer step 1: reads the next chunk (once) and sends it in a data
// message; true when the transfer has ended.
bool SendChunk(COrvoFirmwareUpdaterDlg& dlg) {
  auto& t = dlg.m_eth;
  auto& units = dlg.m_eth.m_unitSocket;
  if (!t.m_bChunkLoaded) {
    const std::int32_t want = std::min<std::int32_t>(t.m_nBytesLeft, kMaxPayload);
    std::array<std::uint8_t, kMaxPayload> bytes{};
    t.m_imageFile.read(reinterpret_cast<char*>(bytes.data()), std::max(want, 0));
    t.m_nChunkLen = static_cast<std::int32_t>(t.m_imageFile.gcount());
    if (t.m_nChunkLen <= 0) {
      dlg.m_bTransferOk = 0;
      dlg.AppendLog(eth_msg::kFileReadError);
      return true;
    }
    units.SetPayload(std::span(bytes).first(static_cast<std::size_t>(t.m_nChunkLen)));
    t.m_bChunkLoaded = true;
  }
  units.BuildMessage(kMsgData);
  units.m_nReplyFlags =
      static_cast<std::uint16_t>(units.m_nReplyFlags & ~(kReplyData | kReplyDataError));
  if (units.SendData(units.m_abSend.span())) {
    t.m_nSendTime = dlg.m_platform.clock().NowMs();
    t.m_bChunkLoaded = false;
    t.m_nTransferStep = kTransferWait;
  } else if (++units.m_nSendFailures > kMaxDataSendFailures) {
    dlg.m_bTransferOk = 0;
    dlg.AppendLog(eth_msg::kSendingDataError);
    return true;
  }
  return false;
}

// Transfer step 2: judges the reply to the chunk in flight, or its absence;
// true when the transfer has ended.
bool JudgeReply(COrvoFirmwareUpdaterDlg& dlg) {
  auto& t = dlg.m_eth;
  auto& units = dlg.m_eth.m_unitSocket;
  if (units.m_nReplyFlags & kReplyData) {
    if (units.m_nReplyFlags & kReplyDataError) {
      dlg.m_bTransferOk = 0;
      dlg.AppendLog(eth_msg::kErrorDuringProgramming);
      const std::uint16_t status = ReplyStatus(units.m_abReceive);
      if (status & kStatusFrameLength) dlg.AppendLog(eth_msg::kRecordFrameLengthError);
      if (status & kStatusFrame) dlg.AppendLog(eth_msg::kRecordFrameError);
      if (status & kStatusChecksum) dlg.AppendLog(eth_msg::kRecordChecksumError);
      if (status & kStatusMissingType4) dlg.AppendLog(eth_msg::kMissingType4Record);
      return true;
    }
    t.m_nBytesAcked += static_cast<std::uint32_t>(t.m_nChunkLen);
    t.m_nBytesLeft -= t.m_nChunkLen;
    t.m_nTransferStep = t.m_nBytesLeft <= 0 ? kTransferDone : kTransferSend;
    return t.m_nBytesLeft <= 0;
  }
  if (dlg.m_platform.clock().NowMs() - t.m_nSendTime >= kDataReplyTimeoutMs) {
    dlg.m_bTransferOk = 0;
    dlg.AppendLog(eth_msg::kTimeoutDuringProgramming);
    return true;
  }
  return false;
}

}  // namespace

bool EthProgramStep(COrvoFirmwareUpdaterDlg& dlg) {
  auto& t = dlg.m_eth;
  // Under reply-driven pacing the next chunk goes out in the same call that
  // opened the image or judged the reply to the one before; exactly, on the
  // next call.
  const bool send_at_once = RepliesPace(dlg);
  bool ended = false;
  if (dlg.m_bRestartTransfer) {
    ended = RestartProgramTransfer(dlg);
    if (!ended && send_at_once) ended = SendChunk(dlg);
  } else if (t.m_nTransferStep == kTransferSend) {
    ended = SendChunk(dlg);
  } else if (t.m_nTransferStep == kTransferWait) {
    ended = JudgeReply(dlg);
    if (!ended && send_at_once && t.m_nTransferStep == kTransferSend) ended = SendChunk(dlg);
  } else {
    ended = true;
  }

  dlg.m_nBytesDone = t.m_nBytesAcked;
  // An image below 75 bytes counts one point per byte (the divisor would be 0).
  const std::uint32_t divisor = std::max<std::uint32_t>(t.m_nImageSize / kChunkProgressSpan, 1);
  dlg.m_nProgress = static_cast<std::uint16_t>(t.m_nBytesAcked / divisor + kProgressBase);
  dlg.SetAddressLabel(Format(eth_msg::kProcessingBytes, t.m_nBytesAcked));
  if (dlg.m_nProgress != dlg.m_nLastProgress) {
    dlg.m_nLastProgress = dlg.m_nProgress;
    dlg.SetProgressPos(dlg.m_nProgress > kProgressShownMax && dlg.m_nProgress != 100
                           ? kProgressShownMax
                           : dlg.m_nProgress);
  }
  if (ended && t.m_imageFile.is_open()) t.m_imageFile.close();
  return ended;
}

void ShowReplyInfo(COrvoFirmwareUpdaterDlg& dlg, int index) {
  if (index < 0 || index >= dlg.m_eth.m_udpReceive.m_nReplies) return;
  const auto i = static_cast<std::size_t>(index);
  const DiscoveryReply& reply = dlg.m_eth.m_udpReceive.m_aReplies[i];
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kReplyHead, ReplyText(reply, 0, 5).c_str()));
  dlg.m_eth.m_ethernetDlg.AppendInfo(
      Format(eth_msg::kReplyName, dlg.m_eth.m_udpReceive.m_aszName[i].c_str()));
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kReplyMac, ReplyText(reply, 12, 17).c_str()));
  dlg.m_eth.m_ethernetDlg.AppendInfo(std::string(eth_msg::kReplyIp) +
                                     dlg.m_eth.m_udpReceive.m_astrAddress[i] + "\r\n");
  dlg.m_eth.m_ethernetDlg.AppendInfo(eth_msg::kReplyRule);
  dlg.m_eth.m_ethernetDlg.SetCurSel(0);
  dlg.m_eth.m_ethernetDlg.SetIpAddress(dlg.m_eth.m_udpReceive.m_astrAddress[0]);
}

void ShowUnitInfo(COrvoFirmwareUpdaterDlg& dlg) {
  const int sel = dlg.m_eth.m_ethernetDlg.GetCurSel();
  if (sel >= 0 && sel < dlg.m_eth.m_unitSocket.m_nUnits) {
    dlg.m_eth.m_ethernetDlg.SetIpAddress(
        Dotted(dlg.m_eth.m_unitSocket.m_units[static_cast<std::size_t>(sel)], 12));
  }
  const UnitEntry& r = dlg.m_eth.m_unitSocket.m_abReceive;
  dlg.m_eth.m_ethernetDlg.AppendInfo(std::string(eth_msg::kUnitTarget) +
                                     dlg.m_eth.m_unitSocket.m_strGroupAddr + "\r\n");
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kUnitId, r[10], r[11]));
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kUnitIp, r[12], r[13], r[14], r[15]));
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kUnitStatus, r[16], r[17]));
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kUnitControlSeq, r[4], r[5]));
  dlg.m_eth.m_ethernetDlg.AppendInfo(Format(eth_msg::kUnitDataSeq, r[18]));
  dlg.m_eth.m_ethernetDlg.AppendInfo(eth_msg::kUnitRule);
}

}  // namespace orvo
