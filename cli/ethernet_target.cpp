#include "cli/ethernet_target.h"

#include <algorithm>
#include <utility>

#include "app/orvo_firmware_updater_dlg.h"

namespace orvo {
namespace {

constexpr std::string_view kNotInList = "NotInList";

}  // namespace

int ChooseEthernetTarget(std::string_view target, const std::vector<std::string>& entries,
                         const std::vector<std::string>& addresses, std::string& why) {
  const int units = static_cast<int>(std::min(addresses.size(), entries.size()));
  // Entries at one address are one unit whose reply came more than once (a
  // network may repeat a datagram); its first entry stands for it.
  const auto first_at = [&addresses](int i) {
    const auto index = static_cast<std::size_t>(i);
    return static_cast<int>(std::find(addresses.begin(), addresses.begin() + i, addresses[index]) -
                            addresses.begin());
  };
  if (target.empty()) {
    int distinct = 0;
    for (int i = 0; i < units; ++i) distinct += first_at(i) == i ? 1 : 0;
    if (distinct == 1) return 0;
    why = std::to_string(distinct) + " units answered; choose one with --target";
    return -1;
  }
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (target == kNotInList && entries[static_cast<std::size_t>(i)] == kNotInList) return i;
  }
  if (target == kNotInList) {
    why = "the target list has no NotInList entry";
    return -1;
  }
  int found = -1;
  for (int i = 0; i < units; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (entries[index] != target && addresses[index] != target) continue;
    if (found >= 0 && addresses[static_cast<std::size_t>(found)] != addresses[index]) {
      why = "more than one unit answers to '" + std::string(target) + "'";
      return -1;
    }
    if (found < 0) found = i;
  }
  if (found < 0) why = "no unit named or at '" + std::string(target) + "' answered";
  return found;
}

std::function<void(DialogId, const DialogSnapshot&)> AnswerEthernetTarget(
    std::string target, std::function<void(const std::string& why)> refused, EngineLoop& loop,
    COrvoFirmwareUpdaterDlg& dialog) {
  return [target = std::move(target), refused = std::move(refused), &loop, &dialog, chosen = false](
             DialogId id, const DialogSnapshot& snapshot) mutable {
    if (id != DialogId::kEthernet || chosen || !dialog.m_eth.m_ethernetDlg.confirm_enabled()) {
      return;
    }
    chosen = true;
    const auto& replies = dialog.m_eth.m_udpReceive;
    std::vector<std::string> addresses(replies.m_astrAddress.begin(),
                                       replies.m_astrAddress.begin() + replies.m_nReplies);
    std::string why;
    const int index = ChooseEthernetTarget(target, snapshot.entries, addresses, why);
    if (index < 0) {
      refused(why);
      loop.Post([&dialog] { dialog.OnEthernetStop(); });
      return;
    }
    loop.Post([&dialog, index] {
      dialog.OnEthernetSelChange(index);
      dialog.OnEthernetConfirm();
    });
  };
}

}  // namespace orvo
