#include "cli/unit_binding.h"

namespace orvo {

std::string UnitName(const UnitBinding& unit) {
  return std::string(LinkName(unit.link)) + " " + unit.id;
}

std::string UnitFileName(const UnitBinding& unit) {
  std::string name = std::string(LinkName(unit.link)) + "-";
  // A path's leading '/' would only add a dash.
  std::string_view id = unit.id;
  while (!id.empty() && (id.front() == '/' || id.front() == '\\')) id.remove_prefix(1);
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    name += plain ? c : '-';
  }
  return name;
}

}  // namespace orvo
