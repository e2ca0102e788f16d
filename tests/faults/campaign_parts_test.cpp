// The campaign's own parts: the memory comparison that every case relies
// on, the header damages and the FIFO that must not hold a reader for good.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "package/package_builder.h"
#include "package/package_file.h"
#include "tests/faults/image_faults.h"
#include "tests/faults/package_damage.h"
#include "tests/faults/unit_memory.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

TEST(CampaignParts, ChangedOutsideFindsTheFirstChangeOutsideTheRange) {
  const std::vector<std::uint8_t> before = OldFirmware(16);
  for (const std::uint8_t b : before) ASSERT_NE(b, 0xFF);  // an erase always shows
  const struct {
    std::size_t changed;  // the byte erased; 16: none
    std::optional<std::size_t> found;
  } cases[] = {
      {16, std::nullopt},  // nothing changed
      {4, std::nullopt},   // first byte of the range [4, 8)
      {7, std::nullopt},   // last byte of the range
      {3, 3},              // just below it
      {8, 8},              // just above it
      {15, 15},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> after = before;
    if (c.changed < after.size()) after[c.changed] = 0xFF;
    EXPECT_EQ(ChangedOutside(before, after, 4, 8), c.found) << "byte " << c.changed;
  }
  // A memory that grew or shrank has changed at its old end.
  std::vector<std::uint8_t> longer = before;
  longer.push_back(0);
  EXPECT_EQ(ChangedOutside(before, longer, 0, 4), 16u);
}

std::vector<std::string> DamagedHeader(const std::string& name) {
  TempDir dir;
  WritePackage(dir.path(), PlainHeader(HeaderFields{}) + ":00000001FF\n");
  for (const auto& damage : PackageDamages()) {
    if (damage.name != name) continue;
    EXPECT_TRUE(damage.header_line) << name;
    EXPECT_TRUE(ApplyDamage(damage, dir.path(), {}));
    std::vector<std::string> lines;
    std::istringstream in(DescramblePackageText(ReadFileText(dir.path() / kPackageFileName)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  ADD_FAILURE() << "no damage " << name;
  return {};
}

TEST(CampaignParts, EachHeaderLineIsDamagedFourWays) {
  const struct {
    const char* damage;
    std::vector<std::string> first_lines;
  } cases[] = {
      {"pkg: Offset typo", {"Ofsfet: 0800", "End Address: 7FFF"}},
      // The reader's text ends at the zero: the line reads as empty.
      {"pkg: Offset NUL at col 1", {"", "End Address: 7FFF"}},
      {"pkg: Offset missing", {"End Address: 7FFF", "DeviceID: 674"}},
      {"pkg: Offset twice", {"Offset: 0800", "Offset: 0800", "End Address: 7FFF"}},
      {"pkg: End Address typo", {"Offset: 0800", "Edn Address: 7FFF"}},
      {"pkg: Protocol typo",
       {"Offset: 0800", "End Address: 7FFF", "DeviceID: 674", "Processor: PIC18F4550",
        "RebootCmd:  :0105FF", "ConnectCmd:  :00C0", "ErrorReplyText: ERR", "EnableCmd::01PWD=1234",
        "CommandEndCode: D", "BotoLoader Protocol: 1310"}},
  };
  for (const auto& c : cases) {
    const auto lines = DamagedHeader(c.damage);
    ASSERT_GE(lines.size(), c.first_lines.size()) << c.damage;
    for (std::size_t i = 0; i < c.first_lines.size(); ++i) {
      EXPECT_EQ(lines[i], c.first_lines[i]) << c.damage << ", line " << i + 1;
    }
  }
  int header_damages = 0;
  for (const auto& damage : PackageDamages()) header_damages += damage.header_line ? 1 : 0;
  EXPECT_EQ(header_damages, 40);
}

#if !defined(_WIN32)
TEST(CampaignParts, AFifoImageEndsAReaderThatWaitsForData) {
  TempDir dir;
  const auto image = dir.path() / "image.bin";
  std::ofstream(image) << "old";
  const auto guard = ApplyImageFault(ImageFault::kFifo, image);
  ASSERT_NE(guard, nullptr);
  EXPECT_FALSE(std::filesystem::is_regular_file(image));
  // Without the guard the open would wait for a writer and the read for data.
  std::ifstream in(image, std::ios::binary);
  ASSERT_TRUE(in.is_open());
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(bytes.empty());
}
#endif

}  // namespace
}  // namespace orvo::test
