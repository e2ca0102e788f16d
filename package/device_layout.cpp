#include "package/device_layout.h"

#include "package/package_header.h"
#include "package/path_table.h"

namespace orvo {

std::optional<DeviceLayout> DeviceLayoutFor(std::uint16_t protocol, std::uint16_t device_id) {
  const PathRow* path = FindPath(protocol);
  if (!path || path->flash_size == 0) return std::nullopt;
  // A path whose blocks come from the device table knows only its parts.
  if (path->write_unit.from == BlockFrom::kDeviceEntry) {
    bool known = false;
    for (const auto& row : kDeviceTable) known = known || row.device_id == device_id;
    if (!known) return std::nullopt;
  }
  return DeviceLayout{path->flash_size, path->boot};
}

}  // namespace orvo
