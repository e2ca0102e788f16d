#pragma once

#include <string>
#include <string_view>

#include "package/path_table.h"

namespace orvo {

// One unit of a multi-unit run and what binds its session to it: the
// converter's serial number, the COM port's name, the HID interface's device
// path or the Ethernet unit's address.
struct UnitBinding {
  Link link = Link::kConverter;
  std::string id;

  bool operator==(const UnitBinding&) const = default;
};

// "converter UNIT0001" (the link by its name in the path table).
std::string UnitName(const UnitBinding& unit);
// The unit in a file name: "converter-UNIT0001", "hid-dev-hidraw3", "com-port-dev-ttyS0"; anything
// but letters, digits, '.', '_' and '-' becomes '-'.
std::string UnitFileName(const UnitBinding& unit);

}  // namespace orvo
