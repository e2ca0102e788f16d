#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// The entry of the Ethernet target list to confirm. `entries` is the list
// as shown (the units that answered, then "NotInList"); `addresses` holds
// the sender address of each answering unit. `target` names a unit, gives
// its address or is "NotInList"; without one, the only unit that answered is
// taken. -1 when the choice is not clear; `why` then says why.
int ChooseEthernetTarget(std::string_view target, const std::vector<std::string>& entries,
                         const std::vector<std::string>& addresses, std::string& why);

}  // namespace orvo
