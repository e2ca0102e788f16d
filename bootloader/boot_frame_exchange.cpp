// Sends one bootloader frame and collects the reply, over the COM port when it
// is configured, otherwise over the converter in the link's slot.
#include <algorithm>
#include <array>
#include <optional>

#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "bootloader/boot_frames.h"
#include "links/d2xx.h"
#include "links/serial_port.h"

namespace orvo {

namespace {
constexpr Duration kReplyPause = std::chrono::milliseconds(40);
// The reply's first byte may take this many status queries to arrive.
constexpr std::uint32_t kReplyPolls = 59'999;
constexpr std::uint32_t kReplyWaitMs =
    static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   kReplyPolls * D2xxDriver::kStatusQueryCost)
                                   .count());
constexpr std::size_t kChunk = 256;
// Replies that answer an earlier request, passed over in one exchange at most.
constexpr int kMaxPassedOver = 4;
// The whole exchange after the pause: one reply wait for each reply it may
// take. A unit (or a line) that streams bytes without an end byte fails here
// as a silent one does.
constexpr Duration kReplyLimit = std::chrono::milliseconds(kReplyWaitMs) * (kMaxPassedOver + 1);

std::uint32_t WholeMs(Duration d) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// A poll's `window` replaces both the wait of each read and the whole
// exchange's limit; it adds no skipped pause.
bool Exchange(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, std::span<const std::uint8_t> frame,
              BoundedBuffer<100>& reply, std::optional<Duration> window);

}  // namespace

Duration BootReplyWait() {
  return std::chrono::milliseconds(kReplyWaitMs);
}

bool BootFrameExchange(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                       std::span<const std::uint8_t> frame, BoundedBuffer<100>& reply) {
  return Exchange(dlg, link, frame, reply, std::nullopt);
}

bool BootFramePoll(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                   std::span<const std::uint8_t> frame, BoundedBuffer<100>& reply,
                   Duration window) {
  return Exchange(dlg, link, frame, reply, window);
}

namespace {

bool Exchange(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, std::span<const std::uint8_t> frame,
              BoundedBuffer<100>& reply, std::optional<Duration> window) {
  reply.clear();
  const bool com = ComPortConfigured(dlg);
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  FT_HANDLE handle = 0;
  std::size_t written = 0;
  // Without the pause after the reply, bytes that trail a reply (a
  // duplicate, a late answer) may come after it was read rather than within
  // the same read; fast pacing drops them before the next request instead.
  const bool drop_stale = FastPacing(dlg);
  if (com) {
    if (drop_stale) dlg.m_links.m_serialPort.PurgePort(true, false);
    if (!dlg.m_links.m_serialPort.WritePort(frame, written)) return false;
  } else {
    if (!d2xx || link >= kDeviceSlots || !dlg.m_links.m_apDevices[link]) return false;
    handle = dlg.m_links.m_apDevices[link]->m_hDevice;
    if (drop_stale) d2xx->FT_Purge(handle, kFtPurgeRx);
    std::uint32_t count = 0;
    if (d2xx->FT_Write(handle, frame, count) != kFtOk) return false;
    written = count;
  }
  Clock& clock = dlg.m_platform.clock();
  // The pause that fast pacing skips is added to the wait for the reply.
  const Duration skipped = PauseBeforeReply(dlg, kReplyPause);
  Duration give_up = clock.Now() + kReplyLimit + skipped;
  std::uint32_t reply_wait_ms = kReplyWaitMs + WholeMs(skipped);
  auto reply_polls =
      static_cast<std::uint32_t>(kReplyPolls + skipped / D2xxDriver::kStatusQueryCost);
  if (window) {
    give_up = clock.Now() + *window;
    reply_wait_ms = WholeMs(*window);
    reply_polls = static_cast<std::uint32_t>(*window / D2xxDriver::kStatusQueryCost);
  }

  BootUnescaper unescaper;
  std::array<std::uint8_t, kChunk> chunk{};
  std::size_t have = 0;   // bytes in the chunk
  std::size_t taken = 0;  // of them, fed to the unescaper
  int passed_over = 0;
  for (;;) {
    if (taken == have) {
      have = 0;
      taken = 0;
      const Duration now = clock.Now();
      if (now >= give_up || dlg.m_platform.stop().StopRequested()) return false;
      // Each read waits the usual reply time, or what is left of the limit.
      const auto left_ms = static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now).count());
      if (com) {
        std::size_t first = 0;
        if (!dlg.m_links.m_serialPort.ReadPort(std::span(chunk).first(1),
                                               std::min(reply_wait_ms, left_ms), first)) {
          return false;
        }
        std::size_t more = 0;
        dlg.m_links.m_serialPort.ReadPort(std::span(chunk).subspan(1, kChunk - 1), 0, more);
        have = 1 + more;
      } else {
        std::uint32_t waiting = 0;
        const auto left_polls = static_cast<std::uint32_t>(
            (give_up - now + D2xxDriver::kStatusQueryCost - Duration(1)) /
            D2xxDriver::kStatusQueryCost);
        if (d2xx->WaitForReceive(handle, std::min(reply_polls, left_polls), waiting) != kFtOk ||
            waiting == 0) {
          return false;
        }
        std::uint32_t count = 0;
        if (d2xx->FT_Read(handle, chunk, count) != kFtOk) return false;
        have = std::min<std::size_t>(count, kChunk);
      }
    }
    std::size_t used = 0;
    const bool ended = unescaper.Feed(std::span(chunk).subspan(taken, have - taken), reply, &used);
    taken += used;
    if (!ended) continue;
    if (written < frame.size() || !CheckBootReply(dlg.m_header.m_nProtocol, reply.span()))
      return false;
    if (BootReplyAnswers(dlg.m_header.m_nProtocol, frame, reply.span())) return true;
    // A late answer to an earlier request (one that timed out) is passed
    // over, a few at most; the reply to this request may follow it.
    if (++passed_over > kMaxPassedOver) return false;
    reply.clear();
    unescaper.Reset();
  }
}

}  // namespace
}  // namespace orvo
