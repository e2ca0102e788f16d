#include "package/path_table.h"

#include <algorithm>
#include <vector>

namespace orvo {

namespace {
// A number no row answers to: the session starts the converter's main chain
// with it, and no bootloader frames it.
constexpr PathRow kOtherProtocol{0,
                                 "",
                                 Link::kConverter,
                                 Bootloader::kNone,
                                 Body::kRecords,
                                 {0, "0-12", 4, 4, 5},
                                 {},
                                 {},
                                 false,
                                 0,
                                 {},
                                 "serial_engine/serial_messages.h"};
}  // namespace

const PathRow* FindPath(std::uint16_t protocol) {
  for (const PathRow& row : kPathTable) {
    if (row.protocol == protocol) return &row;
  }
  return nullptr;
}

const PathRow& PathFor(std::uint16_t protocol) {
  const PathRow* row = FindPath(protocol);
  return row ? *row : kOtherProtocol;
}

std::string_view LinkName(Link link) {
  switch (link) {
    case Link::kConverter:
      return "converter";
    case Link::kComPort:
      return "com-port";
    case Link::kHid:
      return "hid";
    case Link::kEthernet:
      return "ethernet";
  }
  return "?";
}

bool BootloaderMeasuresBaud(Bootloader bootloader) {
  return bootloader == Bootloader::kAn1310 || bootloader == Bootloader::kAn851;
}

std::string_view BootloaderName(Bootloader bootloader) {
  switch (bootloader) {
    case Bootloader::kNone:
      return "none";
    case Bootloader::kAn1310:
      return "an1310";
    case Bootloader::kAn851:
      return "an851";
    case Bootloader::kAn1094:
      return "an1094";
    case Bootloader::kHid:
      return "hid";
    case Bootloader::kEthernet:
      return "ethernet";
  }
  return "?";
}

std::string_view BodyName(Body body) {
  switch (body) {
    case Body::kRecords:
      return "records";
    case Body::kRowImage:
      return "row-image";
    case Body::kNvmCommands:
      return "nvm-commands";
    case Body::kDisplayImage:
      return "display-image";
    case Body::kEthernetImage:
      return "ethernet-image";
  }
  return "?";
}

std::uint16_t FirstProtocolWith(Body body) {
  for (const PathRow& row : kPathTable) {
    if (row.body == body) return row.protocol;
  }
  return 0;
}

std::string KnownProtocolList() {
  std::vector<std::uint16_t> numbers;
  for (const PathRow& row : kPathTable) numbers.push_back(row.protocol);
  std::sort(numbers.begin(), numbers.end());
  std::string list;
  for (std::uint16_t number : numbers) {
    if (!list.empty()) list += ", ";
    list += std::to_string(number);
  }
  return list;
}

}  // namespace orvo
