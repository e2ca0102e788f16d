#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/units/fault_plan.h"
#include "sim/units/unit_bootloader.h"
#include "sim/units/unit_config.h"
#include "sim/units/unit_flash.h"

namespace orvo::sim {

// Program memory of an AN1094 unit, as the model keeps it: 512 rows of 32
// instructions, each instruction three bytes low byte first (the order the
// host writes them in), row r at bytes r * 96. Row r holds the word addresses
// r * 64 to r * 64 + 63; the bootloader occupies rows 4 to 27 (words 0x100 to
// 0x6FF) and row 0 starts with its jump into the bootloader.
inline constexpr std::uint32_t kAn1094Rows = 512;
inline constexpr std::uint32_t kAn1094RowSize = 96;
inline constexpr std::uint32_t kAn1094MemorySize = kAn1094Rows * kAn1094RowSize;
inline constexpr std::uint32_t kAn1094BootFirstRow = 4;
inline constexpr std::uint32_t kAn1094BootRows = 24;
inline constexpr std::uint8_t kAn1094ConfigCount = 7;
// GOTO 0x000100 and the second word of the jump, low byte first.
inline constexpr std::array<std::uint8_t, 6> kAn1094ResetJump = {0x00, 0x01, 0x04,
                                                                 0x00, 0x00, 0x00};

// AN1094: raw command bytes, no framing and no check. Read id (09) answers
// eight bytes, the id low byte first; read row (02 + 24-bit word address, low
// byte first) answers 96 bytes, each instruction high byte first; write row
// (03 + address + 96 bytes, each instruction low byte first) answers 01;
// configuration (07, then seven records of three bytes) answers 01 for every
// record; reset (08) answers nothing and starts the application. Other bytes
// between commands are ignored. A write into the bootloader's own rows is
// refused with 00 and changes nothing.
class An1094Bootloader {
 public:
  struct Request {
    std::uint8_t command = 0;
    std::vector<std::uint8_t> bytes;  // what followed the command byte
  };

  An1094Bootloader(const UnitConfig& config, UnitFlash& flash);

  // Takes one host byte; a complete request when this byte finished one.
  std::optional<Request> Take(std::uint8_t byte);
  // Faults are planned per command: read id kBootVersion, read row
  // kBootRead, write row kBootWrite, each configuration record kBootOther,
  // reset kBootRestart.
  static UnitCommand Classify(const Request& request);
  BootAnswer Execute(const Request& request, bool memory_fails);
  void Reset() { pending_.reset(); }

  // Row r as the host packs it (instructions low byte first).
  std::array<std::uint8_t, kAn1094RowSize> Row(std::uint32_t row) const;
  const std::vector<std::array<std::uint8_t, 3>>& config_records() const { return config_; }
  // Writes into the bootloader's own rows, refused.
  int boot_row_writes() const { return boot_row_writes_; }

 private:
  const UnitConfig& config_values_;
  UnitFlash& flash_;
  std::optional<Request> pending_;
  std::size_t expected_ = 0;  // bytes the pending request still needs
  std::uint8_t config_left_ = 0;
  std::vector<std::array<std::uint8_t, 3>> config_;
  int boot_row_writes_ = 0;
};

}  // namespace orvo::sim
