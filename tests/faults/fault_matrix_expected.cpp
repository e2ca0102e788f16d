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
    {"none", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"drop reply @connect", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "failed"}},
    {"drop reply @enable", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "failed"}},
    {"drop reply @handshake", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "failed", "failed"}},
    {"drop reply @erase", {"ok", "ok", "n/a", "failed", "failed", "n/a", "ok", "failed", "failed"}},
    {"drop reply @program", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"drop reply @verify", {"failed", "failed", "n/a", "failed", "failed", "failed", "failed", "failed", "n/a"}},
    {"drop reply @reset", {"ok", "failed", "n/a", "ok", "ok", "ok", "failed", "ok", "failed"}},
    {"corrupt reply @connect", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "ok"}},
    {"corrupt reply @enable", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "ok"}},
    {"corrupt reply @handshake", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"corrupt reply @erase", {"ok", "ok", "n/a", "ok", "ok", "n/a", "ok", "ok", "failed"}},
    {"corrupt reply @program", {"failed", "failed", "failed", "ok", "ok", "failed", "failed", "failed", "failed"}},
    {"corrupt reply @verify", {"failed", "failed", "n/a", "failed", "failed", "failed", "failed", "failed", "n/a"}},
    {"corrupt reply @reset", {"ok", "failed", "n/a", "ok", "ok", "ok", "failed", "ok", "failed"}},
    {"delay reply 1 s @connect", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "ok"}},
    {"delay reply 1 s @enable", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "ok"}},
    {"delay reply 1 s @handshake", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"delay reply 1 s @erase", {"ok", "ok", "n/a", "ok", "ok", "n/a", "ok", "ok", "ok"}},
    {"delay reply 1 s @program", {"ok", "ok", "ok", "failed", "failed", "failed", "ok", "ok", "ok"}},
    {"delay reply 1 s @verify", {"ok", "ok", "n/a", "ok", "ok", "failed", "ok", "ok", "n/a"}},
    {"delay reply 1 s @reset", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"delay replies 3 s @program", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "ok", "ok"}},
    {"drop all replies @program", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"duplicate reply @connect", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "n/a"}},
    {"duplicate reply @enable", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "n/a"}},
    {"duplicate reply @handshake", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"duplicate reply @erase", {"ok", "ok", "n/a", "ok", "ok", "n/a", "ok", "ok", "ok"}},
    {"duplicate reply @program", {"failed", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"duplicate reply @verify", {"failed", "ok", "n/a", "ok", "ok", "ok", "failed", "ok", "n/a"}},
    {"duplicate reply @reset", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"late reply @connect", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "n/a"}},
    {"late reply @enable", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "n/a", "n/a"}},
    {"late reply @handshake", {"ok", "ok", "n/a", "ok", "ok", "ok", "ok", "failed", "ok"}},
    {"late reply @erase", {"ok", "ok", "n/a", "failed", "failed", "n/a", "ok", "failed", "failed"}},
    {"late reply @program", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"late reply @verify", {"failed", "failed", "n/a", "ok", "ok", "failed", "failed", "failed", "n/a"}},
    {"late reply @reset", {"ok", "failed", "n/a", "ok", "ok", "ok", "failed", "ok", "ok"}},
    {"reorder replies @connect", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"reorder replies @enable", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"reorder replies @handshake", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "ok"}},
    {"reorder replies @erase", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "failed"}},
    {"reorder replies @program", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "failed"}},
    {"reorder replies @verify", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"reorder replies @reset", {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "ok"}},
    {"unit refuses enable", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "failed"}},
    {"unit busy at enable", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "n/a"}},
    {"flash write fails", {"failed", "failed", "n/a", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"unplug @connect", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "failed"}},
    {"unplug @enable", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "n/a", "failed"}},
    {"unplug @handshake", {"failed", "failed", "n/a", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"unplug @erase", {"failed", "failed", "n/a", "failed", "failed", "n/a", "failed", "failed", "failed"}},
    {"unplug @program", {"failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed"}},
    {"unplug @verify", {"failed", "failed", "n/a", "failed", "failed", "failed", "failed", "failed", "n/a"}},
    {"unplug @reset", {"failed", "failed", "n/a", "failed", "ok", "ok", "ok", "failed", "failed"}},
    {"pkg: no line end at the end", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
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
    {"pkg: End Address just below boot", {"ok", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"pkg: End Address FFFF", {"refused", "ok", "n/a", "n/a", "n/a", "n/a", "ok", "refused", "n/a"}},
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
    {"pkg: Processor typo", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"pkg: Processor NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Processor missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: Processor twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: RebootCmd typo", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"pkg: RebootCmd NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: RebootCmd missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: RebootCmd twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ConnectCmd typo", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"pkg: ConnectCmd NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ConnectCmd missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ConnectCmd twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ErrorReplyText typo", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
    {"pkg: ErrorReplyText NUL at col 1", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ErrorReplyText missing", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: ErrorReplyText twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
    {"pkg: EnableCmd typo", {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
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
    {"pkg: Protocol twice", {"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}},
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

// None today: every cell of the matrix holds the invariant. A row names the
// harm it excuses and why, while a fix is on its way.
constexpr std::array<KnownFailureRow, 0> kKnownFailures{};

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

namespace {

struct FastCell {
  std::string_view fault;
  std::string_view path;
  std::string_view cell;
};

// A cell where fast pacing ends otherwise than the exact pacing, and how.
// None today: fast pacing removes only idle time and ends every fault as the
// exact pacing does. A row names the path and the cell it ends in.
constexpr std::array<FastCell, 0> kFastCells{};

}  // namespace

std::string ExpectedFastCell(const std::string& fault, const std::string& path) {
  for (const auto& row : kFastCells) {
    if (row.fault == fault && row.path == path) return std::string(row.cell);
  }
  return ExpectedCell(fault, path);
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
