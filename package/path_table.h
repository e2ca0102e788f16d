#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "package/device_layout.h"

namespace orvo {

// The update paths, one row per protocol number of the package header: the
// one place that says which link, bootloader, states, write rules and memory
// a protocol stands for. Everything that decides by the protocol reads it.

// The link the updater reaches the unit through.
enum class Link : std::uint8_t { kConverter, kComPort, kHid, kEthernet };

// The bootloader dialect the path speaks once the unit's application has
// handed over; none for the paths that write no microcontroller.
enum class Bootloader : std::uint8_t { kNone, kAn1310, kAn851, kAn1094, kHid, kEthernet };

// What the package holds after its ten header lines.
enum class Body : std::uint8_t {
  kRecords,        // HEX records, written within Offset..End Address
  kRowImage,       // HEX records loaded into the row image (the range is not read)
  kNvmCommands,    // "N=<count>" and the settings commands
  kDisplayImage,   // nothing; the display image beside it, with its marker
  kEthernetImage,  // nothing; the Ethernet image beside it
};

// Where a block size of the bootloader comes from.
enum class BlockFrom : std::uint8_t {
  kNone,         // the package need not fit such blocks
  kFixed,        // the row's `bytes`
  kDeviceEntry,  // the device table's entry for the header's DeviceID
};
struct BlockRule {
  BlockFrom from = BlockFrom::kNone;
  std::uint16_t bytes = 0;
};

// The states of a path in its step function (StepSerial, StepHid or
// StepEthernet), and where the serial engine's shared states 1, 3 and 4 lead
// for this protocol.
struct PathStates {
  std::uint8_t first = 0;     // the state "Start" arms
  std::string_view chain;     // the states a successful update passes, in order
  std::uint8_t silent = 4;    // after two unanswered connects (state 1)
  std::uint8_t rebooted = 4;  // after an accepted reboot (state 3)
  std::uint8_t baud_set = 5;  // after the bootloader's baud rate is set (state 4)
};

struct PathRow {
  std::uint16_t protocol = 0;
  std::string_view name;  // the path's short name in reports and tools
  Link link = Link::kConverter;
  Bootloader bootloader = Bootloader::kNone;
  Body body = Body::kRecords;
  PathStates states;
  BlockRule write_unit;
  BlockRule erase_block;
  // The header reader derives m_nWriteBlock and m_nEraseBlock from the
  // rules above; the program phase joins records only then.
  bool blocks_in_header = false;
  // Program memory in bytes (0: the path writes none) and the bootloader's
  // own area in it, as the published bootloader lays it out.
  std::uint32_t flash_size = 0;
  MemoryArea boot;
  std::string_view messages;  // the header that holds the path's log texts
};

namespace path_rows {

// PIC18 parts: 64 KiB of program memory. The AN1310 bootloader sits at the
// top of it; the last 1 KiB is kept clear, and the boot block the unit
// reports is checked again before the erase.
inline constexpr std::uint32_t kPic18Flash = 0x10000;
inline constexpr MemoryArea kAn1310Boot{kPic18Flash - 0x400, kPic18Flash};
// AN851 keeps its code in the first 512 bytes, but on the larger PIC18
// parts the boot block around it is 2 KiB, and a write-protected boot block
// takes erases and writes without doing them. A range stays clear of the
// whole 2 KiB, as packages starting at 0x800 do.
inline constexpr MemoryArea kAn851Boot{0x000, 0x800};
// AN1094 (dsPIC): 32768 words, two address bytes each; the bootloader holds
// words 0x100 to 0x6FF.
inline constexpr std::uint32_t kAn1094Flash = 0x10000;
inline constexpr MemoryArea kAn1094Boot{0x200, 0xE00};
// Microchip's USB HID bootloader for PIC18 sits below 0x1000 on a 32 KiB part.
inline constexpr std::uint32_t kHidFlash = 0x8000;
inline constexpr MemoryArea kHidBoot{0x000, 0x1000};

// AN851 writes 8-byte blocks and erases 64-byte rows; AN1310 takes both
// sizes from the device table.
inline constexpr BlockRule kAn851Write{BlockFrom::kFixed, 8};
inline constexpr BlockRule kAn851Erase{BlockFrom::kFixed, 64};
inline constexpr BlockRule kTable{BlockFrom::kDeviceEntry, 0};
// The HID bootloader's erase counts 1 KiB blocks from the bottom of program
// memory up to the one that holds the end address.
inline constexpr BlockRule kHidErase{BlockFrom::kFixed, 0x400};
inline constexpr BlockRule kNo{BlockFrom::kNone, 0};

inline constexpr std::string_view kSerialTexts = "serial_engine/serial_messages.h";
inline constexpr std::string_view kDisplayTexts = "display/display_messages.h";
inline constexpr std::string_view kComPortTexts = "comport/comport_messages.h";

// Columns: protocol, name, link, bootloader, body;
//   states {first, chain, silent, rebooted, baud_set}, write unit, erase block,
//   blocks in header; flash size, boot area, messages.
// clang-format off
inline constexpr std::array<PathRow, 9> kRows = {{
    {1310, "1310", Link::kConverter, Bootloader::kAn1310, Body::kRecords,
     {0, "0-12", 4, 4, 5}, kTable, kTable, true,
     kPic18Flash, kAn1310Boot, kSerialTexts},
    {851, "851", Link::kConverter, Bootloader::kAn851, Body::kRecords,
     {0, "0-12", 4, 4, 5}, kAn851Write, kAn851Erase, true,
     kPic18Flash, kAn851Boot, kSerialTexts},
    {485, "NVM", Link::kConverter, Bootloader::kNone, Body::kNvmCommands,
     {0, "0-2, 21-22", 4, 4, 5}, kNo, kNo, false,
     0, {}, kSerialTexts},
    {100, "SLCD/conv", Link::kConverter, Bootloader::kNone, Body::kDisplayImage,
     {0, "0-4, 13-20, 12", 2, 4, 13}, kNo, kNo, false,
     0, {}, kDisplayTexts},
    {150, "SLCD/COM", Link::kComPort, Bootloader::kNone, Body::kDisplayImage,
     {23, "23-24, 0-3, 13-20, 12", 4, 13, 5}, kNo, kNo, false,
     0, {}, kDisplayTexts},
    {1094, "1094/COM", Link::kComPort, Bootloader::kAn1094, Body::kRowImage,
     {23, "23-24, 0-4, 25-31, 12", 2, 4, 25}, kNo, kNo, false,
     kAn1094Flash, kAn1094Boot, kComPortTexts},
    {8512, "8512/COM", Link::kComPort, Bootloader::kAn851, Body::kRecords,
     {23, "23-24, 0-12", 2, 4, 5}, kAn851Write, kAn851Erase, false,
     kPic18Flash, kAn851Boot, kComPortTexts},
    {8750, "HID", Link::kHid, Bootloader::kHid, Body::kRecords,
     {4, "4-9", 4, 4, 5}, kNo, kHidErase, false,
     kHidFlash, kHidBoot, "hid/hid_messages.h"},
    {180, "Ethernet", Link::kEthernet, Bootloader::kEthernet, Body::kEthernetImage,
     {2, "2-8, 0, 9-12, 15", 4, 4, 5}, kNo, kNo, false,
     0, {}, "ethernet/ethernet_messages.h"},
}};
// clang-format on

}  // namespace path_rows

// In the order the fault matrix shows them.
inline constexpr const std::array<PathRow, 9>& kPathTable = path_rows::kRows;

// The row of `protocol`; nullptr for a number no path answers to.
const PathRow* FindPath(std::uint16_t protocol);

// The row of `protocol`, or for a number no path answers to the converter's
// main chain with no bootloader, which is where the session goes with it.
const PathRow& PathFor(std::uint16_t protocol);

// The protocol of the first row whose package holds `body`; 0 when none does.
std::uint16_t FirstProtocolWith(Body body);

// Whether the bootloader measures the line's baud rate itself (from the
// start bytes of each frame), so the bootloader phase may run at another
// rate than the unit's application: AN1310 and AN851. AN1094 keeps the rate
// it was built with; the other paths have no serial bootloader.
bool BootloaderMeasuresBaud(Bootloader bootloader);

// The lower-case names of the columns' values, as tools print them.
std::string_view LinkName(Link link);
std::string_view BootloaderName(Bootloader bootloader);
std::string_view BodyName(Body body);

// The known protocol numbers, ascending, as "100, 150, ...".
std::string KnownProtocolList();

}  // namespace orvo
