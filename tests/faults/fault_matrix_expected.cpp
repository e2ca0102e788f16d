// The matrix as the campaign must print it. Cells: "ok" (succeeded, memory
// equal to the package), "failed", "aborted", "refused", "n/a" (the path has
// no such phase, unit fault or package part).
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
    {"pkg: 0x1A in the middle", {"refused", "refused", "refused", "refused", "failed", "refused", "refused", "refused", "refused"}},
    {"pkg: line too long", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: zero byte in a record", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: header line mismatch", {"refused", "refused", "refused", "refused", "ok", "refused", "refused", "refused", "refused"}},
    {"pkg: unknown protocol", {"refused", "refused", "refused", "refused", "failed", "refused", "refused", "refused", "refused"}},
    {"pkg: not a record", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: wrong checksum", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: non-hex digit", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: short record", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: unknown record type", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: data out of range", {"refused", "refused", "n/a", "n/a", "n/a", "refused", "refused", "refused", "n/a"}},
    {"pkg: NVM count wrong", {"n/a", "n/a", "refused", "n/a", "n/a", "n/a", "n/a", "n/a", "n/a"}},
};
// clang-format on

}  // namespace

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
