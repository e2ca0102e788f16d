// The matrix as the campaign must print it. Cells: "ok" (succeeded, memory
// equal to the package), "failed", "aborted", "refused", "n/a" (the path has
// no such phase, unit fault or package part); the cells of known failures
// (see kKnownFailures) show how the unit is harmed: "OUTSIDE", "BOOT-HIT",
// "WRONG-MEM", "HANG".
#include <array>
#include <string_view>

#include "tests/faults/fault_matrix_expected.h"
#include "tests/faults/path_rig.h"

namespace orvo::test {
namespace {

struct ExpectedRow {
  std::string_view fault;
  // In the order of AllPaths(): 1310, 851, NVM, SLCD/conv, SLCD/COM,
  // 1094/COM, 8512/COM, HID, Ethernet.
  std::array<std::string_view, 9> cells;
};

// clang-format off
const ExpectedRow kExpected[] = {
    {"none", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"drop reply @connect", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "failed"}},
    {"drop reply @enable", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "failed"}},
    {"drop reply @handshake", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "failed", "failed"}},
    {"drop reply @erase", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "failed", "n/a", "OUTSIDE", "failed", "failed"}},
    {"drop reply @program", {"OUTSIDE", "OUTSIDE", "failed", "failed", "failed", "failed", "OUTSIDE", "failed", "failed"}},
    {"drop reply @verify", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "failed", "failed", "OUTSIDE", "failed", "n/a"}},
    {"drop reply @reset", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "failed"}},
    {"corrupt reply @connect", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "ok"}},
    {"corrupt reply @enable", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "ok"}},
    {"corrupt reply @handshake", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"corrupt reply @erase", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "n/a", "OUTSIDE", "ok", "failed"}},
    {"corrupt reply @program", {"OUTSIDE", "OUTSIDE", "failed", "ok", "ok", "failed", "OUTSIDE", "failed", "failed"}},
    {"corrupt reply @verify", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "failed", "failed", "OUTSIDE", "failed", "n/a"}},
    {"corrupt reply @reset", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "failed"}},
    {"delay reply 1 s @connect", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "ok"}},
    {"delay reply 1 s @enable", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "ok"}},
    {"delay reply 1 s @handshake", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"delay reply 1 s @erase", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "n/a", "OUTSIDE", "ok", "ok"}},
    {"delay reply 1 s @program", {"OUTSIDE", "OUTSIDE", "ok", "failed", "failed", "failed", "OUTSIDE", "ok", "ok"}},
    {"delay reply 1 s @verify", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "failed", "OUTSIDE", "ok", "n/a"}},
    {"delay reply 1 s @reset", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"delay replies 3 s @program", {"OUTSIDE", "OUTSIDE", "failed", "failed", "failed", "failed", "OUTSIDE", "ok", "ok"}},
    {"drop all replies @program", {"OUTSIDE", "OUTSIDE", "failed", "failed", "failed", "failed", "OUTSIDE", "failed", "failed"}},
    {"duplicate reply @connect", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "n/a"}},
    {"duplicate reply @enable", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "n/a"}},
    {"duplicate reply @handshake", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"duplicate reply @erase", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "n/a", "OUTSIDE", "ok", "ok"}},
    {"duplicate reply @program", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"duplicate reply @verify", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "n/a"}},
    {"duplicate reply @reset", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"late reply @connect", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "n/a"}},
    {"late reply @enable", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "n/a", "n/a"}},
    {"late reply @handshake", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "failed", "ok"}},
    {"late reply @erase", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "failed", "n/a", "OUTSIDE", "failed", "failed"}},
    {"late reply @program", {"OUTSIDE", "OUTSIDE", "failed", "failed", "failed", "failed", "OUTSIDE", "failed", "failed"}},
    {"late reply @verify", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "failed", "OUTSIDE", "failed", "n/a"}},
    {"late reply @reset", {"OUTSIDE", "OUTSIDE", "n/a", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"reorder replies @connect", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"reorder replies @enable", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"reorder replies @handshake", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "ok"}},
    {"reorder replies @erase", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "failed"}},
    {"reorder replies @program", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "failed"}},
    {"reorder replies @verify", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"reorder replies @reset", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "ok"}},
    {"unit refuses enable", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "failed"}},
    {"unit busy at enable", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "n/a"}},
    {"flash write fails", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "failed", "failed", "OUTSIDE", "failed", "failed"}},
    {"unplug @connect", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "failed"}},
    {"unplug @enable", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "failed"}},
    {"unplug @handshake", {"failed", "failed", "n/a", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"unplug @erase", {"failed", "failed", "n/a", "failed", "failed", "n/a", "failed", "failed", "failed"}},
    {"unplug @program", {"OUTSIDE", "OUTSIDE", "failed", "failed", "failed", "failed", "OUTSIDE", "failed", "failed"}},
    {"unplug @verify", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "failed", "failed", "OUTSIDE", "failed", "n/a"}},
    {"unplug @reset", {"OUTSIDE", "OUTSIDE", "n/a", "failed", "ok", "ok", "OUTSIDE", "failed", "failed"}},
    {"pkg: no line end at the end", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"pkg: 0x1A in the middle", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: line too long", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: zero byte in a record", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: header line mismatch", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: unknown protocol", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: not a record", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: wrong checksum", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: non-hex digit", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: short record", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: unknown record type", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: data out of range", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: NVM count wrong", {"n/a", "n/a", "refused", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"pkg: End Address into boot", {"refused", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"pkg: End Address just below boot", {"BOOT-HIT", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"pkg: End Address FFFF", {"refused", "OUTSIDE", "n/a", "n/a", "n/a", "n/a", "OUTSIDE", "refused", "n/a"}},
    {"pkg: End Address FFFFFFFF", {"refused", "refused", "n/a", "n/a", "n/a", "n/a", "refused", "refused", "n/a"}},
    {"pkg: Offset inside boot", {"refused", "refused", "n/a", "n/a", "n/a", "n/a", "refused", "refused", "n/a"}},
    {"pkg: data digit changed", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: record straddles boot", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: Offset typo", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Offset NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Offset missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Offset twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: End Address typo", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: End Address NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: End Address missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: End Address twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: DeviceID typo", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: DeviceID NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: DeviceID missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: DeviceID twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Processor typo", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"pkg: Processor NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Processor missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Processor twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: RebootCmd typo", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"pkg: RebootCmd NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: RebootCmd missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: RebootCmd twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ConnectCmd typo", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"pkg: ConnectCmd NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ConnectCmd missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ConnectCmd twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ErrorReplyText typo", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"pkg: ErrorReplyText NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ErrorReplyText missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ErrorReplyText twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: EnableCmd typo", {"OUTSIDE", "OUTSIDE", "ok", "ok", "ok", "ok", "OUTSIDE", "ok", "ok"}},
    {"pkg: EnableCmd NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: EnableCmd missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: EnableCmd twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: CommandEndCode typo", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: CommandEndCode NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: CommandEndCode missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: CommandEndCode twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Protocol typo", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Protocol NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Protocol missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Protocol twice", {"refused", "refused", "refused", "ok", "ok", "refused", "refused", "refused", "ok"}},
    {"image: empty", {"n/a", "n/a", "n/a", "refused", "refused", "n/a", "n/a", "n/a", "refused"}},
    {"image: missing", {"n/a", "n/a", "n/a", "refused", "refused", "n/a", "n/a", "n/a", "refused"}},
    {"image: a directory", {"n/a", "n/a", "n/a", "refused", "refused", "n/a", "n/a", "n/a", "refused"}},
    {"image: a FIFO", {"n/a", "n/a", "n/a", "refused", "refused", "n/a", "n/a", "n/a", "refused"}},
};
// clang-format on

// A known failure: the harm `harm` under every fault whose name starts with
// `fault`, on `path` (empty: on every path).
struct KnownFailureRow {
  std::string_view fault;
  std::string_view path;
  std::string_view harm;
  const char* reason;
};

constexpr const char* kEraseReach =
    "the erase reaches outside the range: an AN1310 erase frame clears four blocks downward "
    "from its address, and the first one is sent at Offset; the last frame of AN1310 and "
    "AN851 lies at or above End Address";

const KnownFailureRow kKnownFailures[] = {
    {"", "1310", "OUTSIDE", kEraseReach},
    {"", "851", "OUTSIDE", kEraseReach},
    {"", "8512/COM", "OUTSIDE", kEraseReach},
    {"pkg: End Address just below boot", "1310", "BOOT-HIT",
     "the last erase frame, at or above End Address, clears the boot area's first blocks"},
};

}  // namespace

const char* KnownFailure(const std::string& fault, const std::string& path,
                         const std::string& harm) {
  for (const auto& row : kKnownFailures) {
    if (fault.starts_with(row.fault) && (row.path.empty() || row.path == path) &&
        row.harm == harm) {
      return row.reason;
    }
  }
  return nullptr;
}

std::string ExpectedCell(const std::string& fault, const std::string& path) {
  const auto& paths = AllPaths();
  for (const auto& row : kExpected) {
    if (row.fault != fault) continue;
    for (std::size_t i = 0; i < paths.size() && i < row.cells.size(); ++i) {
      if (paths[i].name == path) return std::string(row.cells[i]);
    }
  }
  return "(no expectation)";
}

}  // namespace orvo::test
