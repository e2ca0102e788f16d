#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine_loop.h"
#include "app/view.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The entry of the Ethernet target list to confirm. `entries` is the list
// as shown (the units that answered, then "NotInList"); `addresses` holds
// the sender address of each answering unit. `target` names a unit, gives
// its address or is "NotInList"; without one, the only unit that answered is
// taken. Entries at one address count as one unit. -1 when the choice is not
// clear; `why` then says why.
int ChooseEthernetTarget(std::string_view target, const std::vector<std::string>& entries,
                         const std::vector<std::string>& addresses, std::string& why);

// A view's dialog watch that makes the choice in the Ethernet target dialog
// of `dialog` once it offers one, as the user would: it selects the entry of
// `target` (by ChooseEthernetTarget) and presses "Confirm Selected TAG", or,
// when the choice is not clear, tells `refused` why and presses "Stop". It
// chooses once per session. The single run and each unit's session of a
// multi-unit run both answer the dialog through it.
std::function<void(DialogId, const DialogSnapshot&)> AnswerEthernetTarget(
    std::string target, std::function<void(const std::string& why)> refused, EngineLoop& loop,
    COrvoFirmwareUpdaterDlg& dialog);

}  // namespace orvo
