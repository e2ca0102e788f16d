// "orvo-pack check" and the pre-flight of "Start" give the same verdict on
// every input: the fuzz corpora and the packages the tests build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "package/package_builder.h"
#include "tests/package/record_text.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Record;

const std::string kOrvoPack = std::string(ORVO_BINARY_DIR) + "/tools/orvo-pack";

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

struct Input {
  std::string name;
  std::string stored;
  std::string image;  // written beside the package as image.bin when not empty
};

std::string Package(test::HeaderFields fields, const std::vector<std::string>& body) {
  std::string plain = test::PlainHeader(fields);
  for (const auto& line : body) plain += line + "\n";
  return ScramblePackageText(plain);
}

std::vector<Input> BuiltPackages() {
  std::vector<std::string> block;
  for (std::uint16_t i = 0; i < 4; ++i) {
    block.push_back(Record(0, static_cast<std::uint16_t>(0x800 + 16 * i), Bytes(16)));
  }
  std::vector<std::string> whole = block;
  whole.push_back(":00000001FF");
  std::string damaged = whole[1];
  damaged[12] = damaged[12] == '0' ? '1' : '0';
  test::HeaderFields f;
  auto with = [](auto change) {
    test::HeaderFields h;
    change(h);
    return h;
  };
  const auto nvm = with([](auto& h) { h.protocol = "485"; });
  const auto row = with([](auto& h) { h.protocol = "1094"; });
  const auto eth = with([](auto& h) {
    h.protocol = "180";
    h.processor = "image.bin";
  });
  const auto slcd = with([](auto& h) {
    h.protocol = "100";
    h.processor = "image.bin";
  });
  return {
      {"1310 whole", Package(f, whole), ""},
      {"1310 damaged record", Package(f, {whole[0], damaged, whole[2], whole[3], whole[4]}), ""},
      {"1310 header only", Package(f, {}), ""},
      {"1310 cut before its end", Package(f, block), ""},
      {"1310 end FFFF", Package(with([](auto& h) { h.end_address = "FFFF"; }), whole), ""},
      {"1310 end FFFFFFFF", Package(with([](auto& h) { h.end_address = "FFFFFFFF"; }), whole), ""},
      {"1310 Ofset", Package(with([](auto& h) { h.offset = "800 x"; }), whole), ""},
      {"unknown protocol", Package(with([](auto& h) { h.protocol = "7"; }), whole), ""},
      {"nvm", Package(nvm, {"N=1", "W12"}), ""},
      {"nvm -1", Package(nvm, {"N=-1", "W12"}), ""},
      {"1094 straddle", Package(row, {Record(0, 0x01FC, Bytes(8)), ":00000001FF"}), ""},
      {"1094 rows", Package(row, {Record(0, 0x0E00, Bytes(8)), ":00000001FF"}), ""},
      {"ethernet with image", Package(eth, {}), "firmware"},
      {"ethernet without image", Package(eth, {}), ""},
      {"display with image", Package(slcd, {}), "\x01\x02image"},
      {"display with one byte", Package(slcd, {}), "\x01"},
  };
}

std::vector<Input> CorpusFiles() {
  std::vector<Input> inputs;
  const std::filesystem::path seeds = std::filesystem::path(ORVO_SOURCE_DIR) / "fuzz" / "seeds";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(seeds)) {
    if (!entry.is_regular_file()) continue;
    inputs.push_back({entry.path().string(), test::ReadFileText(entry.path()), ""});
  }
  return inputs;
}

// The pre-flight exactly as "Start" runs it, in a session of its own.
bool SessionAccepts(const std::filesystem::path& dir) {
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  BasicPlatform platform{clock, stop, dir, "orvo-test"};
  HeadlessView view;
  COrvoFirmwareUpdaterDlg dialog{view, platform, loop};
  return dialog.TakeAndCheckPackage();
}

int CheckStatus(const std::filesystem::path& package) {
  const std::string command =
      Quote(kOrvoPack) + " check " + Quote(package.string()) + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(CheckAgreementTest, CheckAndStartGiveTheSameVerdictOnEveryInput) {
  std::vector<Input> inputs = CorpusFiles();
  ASSERT_FALSE(inputs.empty());
  for (auto& input : BuiltPackages()) inputs.push_back(std::move(input));
  int accepted = 0;
  int refused = 0;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    test::TempDir dir;
    std::ofstream(dir.path() / kPackageFileName, std::ios::binary) << input.stored;
    if (!input.image.empty()) {
      std::ofstream(dir.path() / "image.bin", std::ios::binary) << input.image;
    }
    const bool session = SessionAccepts(dir.path());
    const int status = CheckStatus(dir.path() / kPackageFileName);
    EXPECT_EQ(status, session ? 0 : 1);
    (session ? accepted : refused) += 1;
  }
  // Both verdicts occur, so the comparison means something.
  EXPECT_GT(accepted, 3);
  EXPECT_GT(refused, 3);
}

}  // namespace
}  // namespace orvo
