#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/path_table.h"
#include "tests/faults/path_rig.h"

namespace orvo::test {

// What a package leaves in the unit after a successful update, worked out by
// the test from the package's plain lines (and image) alone.
struct ExpectedMemory {
  std::vector<std::uint8_t> memory;  // the whole memory
  std::vector<bool> in_range;        // per byte: the package may change it
  std::vector<std::string> nvm_lines;
  bool whole_is_image = false;  // the unit's memory is the image alone (Ethernet)
};

// For a path of body `body`, the package `stored` (scrambled, as on disk),
// the image file's bytes and the unit's memory before the run.
ExpectedMemory Expect(Body body, std::string_view stored, const std::string& image,
                      const UnitSnapshot& before);

// Why the test's own reading finds the record or NVM body of a package
// malformed (a record that does not parse, a wrong checksum, an unknown
// type, no end record or lines after it, an NVM count that does not match);
// empty when it does not. The pre-flight must refuse every such package.
std::string Malformed(Body body, std::string_view stored);

// The first address outside the range whose byte changed; -1 when none did.
long FirstChangedOutside(const ExpectedMemory& expected, const UnitSnapshot& now);

// Whether the unit holds exactly what the package describes.
bool HoldsPackage(const ExpectedMemory& expected, const UnitSnapshot& now);

}  // namespace orvo::test
