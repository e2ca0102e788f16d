#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/tool/paced_output.h"
#include "sim/tool/sim_options.h"

namespace orvo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AsVector(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(PacedOutputTest, BytesLeaveAtTheLinePaceAfterTheirDelay) {
  PacedOutput output(19200);
  const Duration bt = ByteTime(19200);
  std::vector<Emission> emissions;
  emissions.push_back({std::chrono::milliseconds(5), {1, 2, 3}});
  output.Add(std::chrono::milliseconds(10), std::move(emissions));

  EXPECT_EQ(output.NextWriteTime(), std::chrono::milliseconds(15));
  EXPECT_TRUE(output.Ready(std::chrono::milliseconds(14)).empty());
  EXPECT_EQ(AsVector(output.Ready(std::chrono::milliseconds(15))), (Bytes{1}));
  output.Consumed(1, std::chrono::milliseconds(15));
  EXPECT_EQ(output.NextWriteTime(), std::chrono::milliseconds(15) + bt);
  EXPECT_TRUE(output.Ready(std::chrono::milliseconds(15) + bt / 2).empty());
  // Late wake-up: both remaining bytes are due.
  EXPECT_EQ(AsVector(output.Ready(std::chrono::milliseconds(20))), (Bytes{2, 3}));
  output.Consumed(2, std::chrono::milliseconds(20));
  EXPECT_TRUE(output.empty());
}

TEST(PacedOutputTest, EarlierDueGoesFirstAndPartialWritesResume) {
  PacedOutput output(9600);
  std::vector<Emission> emissions;
  emissions.push_back({std::chrono::milliseconds(50), {9}});
  emissions.push_back({std::chrono::milliseconds(1), {7, 8}});
  emissions.push_back({std::chrono::milliseconds(0), {}});
  output.Add(Duration{0}, std::move(emissions));
  const Duration late = std::chrono::seconds(1);
  EXPECT_EQ(AsVector(output.Ready(late)), (Bytes{7, 8}));
  output.Consumed(1, late);  // the line took one byte only
  EXPECT_EQ(AsVector(output.Ready(late + std::chrono::milliseconds(5))), (Bytes{8}));
  output.Consumed(1, late + std::chrono::milliseconds(5));
  EXPECT_EQ(AsVector(output.Ready(late + std::chrono::milliseconds(10))), (Bytes{9}));
}

std::optional<SimOptions> Parse(std::vector<std::string> args, std::string& error) {
  return ParseSimOptions(args, error);
}

TEST(SimOptionsTest, ParsesAUnit) {
  std::string error;
  const auto options =
      Parse({"unit",   "--protocol",  "851",   "--baud",        "38400",         "--device-id",
             "0x1A5",  "--revision",  "7",     "--password",    "secret",        "--address",
             "0A",     "--version",   "3.12",  "--pp",          "--flash-out",   "/tmp/x.bin",
             "--once", "--boot-size", "0x200", "--no-checksum", "--connect-tag", "ID: "},
            error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->unit.bootloader, UnitBootProtocol::kAn851);
  EXPECT_EQ(options->baud, 38400u);
  EXPECT_EQ(options->unit.device_id, 0x1A5);
  EXPECT_EQ(options->unit.revision, 7);
  EXPECT_EQ(options->unit.password, "secret");
  EXPECT_EQ(options->unit.address, "0A");
  EXPECT_EQ(options->unit.version_major, 3);
  EXPECT_EQ(options->unit.version_minor, 12);
  EXPECT_EQ(options->unit.an851_write_unit, 2u);
  EXPECT_EQ(options->unit.boot_size, 0x200u);
  EXPECT_EQ(options->flash_out, "/tmp/x.bin");
  EXPECT_TRUE(options->once);
  EXPECT_FALSE(options->unit.verify_checksum);
  EXPECT_EQ(options->unit.connect_reply_tag, "ID: ");
}

TEST(SimOptionsTest, An1094UnitTakesASixteenBitId) {
  std::string error;
  const auto options = Parse({"unit", "--protocol", "1094", "--device-id", "0x4D2F"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->unit.bootloader, UnitBootProtocol::kAn1094);
  EXPECT_EQ(options->unit.device_id, 0x4D2F);
}

TEST(SimOptionsTest, Mistakes) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"display"},
      {"unit"},
      {"unit", "--protocol", "1095"},
      {"unit", "--protocol", "1094", "--device-id", "0x10000"},
      {"unit", "--protocol", "1310", "--baud"},
      {"unit", "--protocol", "1310", "--baud", "fast"},
      {"unit", "--protocol", "1310", "--baud", "0"},
      {"unit", "--protocol", "1310", "--device-id", "0x800"},
      {"unit", "--protocol", "1310", "--address", "1"},
      {"unit", "--protocol", "1310", "--version", "3"},
      {"unit", "--protocol", "1310", "--frobnicate"},
      {"unit", "--protocol", "1310", "--connect-tag", "ID"},
      // A sign is no number, also where long has 32 bits and "-1" wraps to
      // a value that fits.
      {"unit", "--protocol", "1310", "--flash-size", "-1"},
      {"unit", "--protocol", "1310", "--write-time", " 5"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(Parse(args, error)) << (args.empty() ? "" : args.back());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace orvo::sim
