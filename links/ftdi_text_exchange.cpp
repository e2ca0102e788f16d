// The text command exchange with the unit's application over a converter.
#include <algorithm>
#include <array>

#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "links/d2xx.h"

namespace orvo {
namespace {

constexpr std::uint32_t kReplyPolls = 29'999;
constexpr std::uint8_t kCr = 0x0D;
// The whole reply after the pause: one poll budget for it to begin and one
// more to reach its CR. Bytes streaming in without a CR end here as a time-out.
constexpr Duration kReplyLimit = 2 * kReplyPolls * D2xxDriver::kStatusQueryCost;

}  // namespace

bool FtdiTextExchange(COrvoFirmwareUpdaterDlg& dlg, std::span<const std::uint8_t> command,
                      std::uint16_t slot, BoundedBuffer<100>& reply) {
  reply.clear();
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  if (!d2xx || slot >= kDeviceSlots || !dlg.m_links.m_apDevices[slot]) return false;
  const FT_HANDLE handle = dlg.m_links.m_apDevices[slot]->m_hDevice;

  // Without the pause, bytes trailing a reply (a duplicate, a late answer)
  // come after it was read rather than in the same read; fast pacing drops
  // them before the next command instead.
  if (FastPacing(dlg)) d2xx->FT_Purge(handle, kFtPurgeRx);
  std::uint32_t written = 0;
  if (d2xx->FT_Write(handle, command, written) != kFtOk) return false;
  Clock& clock = dlg.m_platform.clock();
  const Duration skipped = PauseBeforeReply(dlg, kFtdiTextReplyPause);
  const Duration give_up = clock.Now() + kReplyLimit + skipped;
  const auto reply_polls =
      static_cast<std::uint32_t>(kReplyPolls + skipped / D2xxDriver::kStatusQueryCost);

  // The reply is collected up to and including its CR. Bytes after the CR in
  // the same read are dropped; bytes beyond the reply buffer are dropped
  // too, but reading goes on to the CR so the unit's line is consumed.
  std::array<std::uint8_t, 256> chunk{};
  std::uint32_t last_read = 0;
  bool ended = false;
  while (!ended) {
    const Duration now = clock.Now();
    if (now >= give_up || dlg.m_platform.stop().StopRequested()) return false;
    const auto left_polls =
        static_cast<std::uint32_t>((give_up - now + D2xxDriver::kStatusQueryCost - Duration(1)) /
                                   D2xxDriver::kStatusQueryCost);
    std::uint32_t waiting = 0;
    if (d2xx->WaitForReceive(handle, std::min(reply_polls, left_polls), waiting) != kFtOk ||
        waiting == 0) {
      return false;  // timed out (or the converter went away)
    }
    if (d2xx->FT_Read(handle, chunk, last_read) != kFtOk) return false;
    for (std::uint32_t i = 0; i < last_read && i < chunk.size(); ++i) {
      reply.push_back(chunk[i]);
      if (chunk[i] == kCr) {
        ended = true;
        break;
      }
    }
  }

  if (written < command.size()) return true;
  const std::string_view error_reply = dlg.m_header.m_szErrorReply.view();
  if (error_reply.empty()) return false;
  // The refusal is judged on the last read, which after the pause holds the
  // whole reply. Read as it arrives, the reply may come in pieces: fast
  // pacing judges the reply from its first byte, as that read would have.
  const std::string_view last =
      FastPacing(dlg) ? reply.view()
                      : std::string_view(reinterpret_cast<const char*>(chunk.data()),
                                         last_read < chunk.size() ? last_read : chunk.size());
  return !last.starts_with(error_reply);
}

}  // namespace orvo
