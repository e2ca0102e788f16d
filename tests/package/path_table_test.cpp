// The path table against what the paths do: every row's path run from
// "Start" to the end, the write rules against the simulated units' own, and
// the lookups.
#include "package/path_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/orvo_firmware_updater_dlg.h"
#include "package/package_check.h"
#include "package/package_file.h"
#include "package/write_rules.h"
#include "sim/units/hid_bootloader.h"
#include "sim/units/unit_config.h"
#include "tests/faults/path_rig.h"
#include "tests/package/record_text.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Record;

// "23-24, 0-3, 12" as the states it names, in order.
std::vector<int> ChainStates(std::string_view chain) {
  std::vector<int> states;
  std::size_t at = 0;
  while (at < chain.size()) {
    std::size_t end = chain.find(',', at);
    if (end == std::string_view::npos) end = chain.size();
    const std::string part(chain.substr(at, end - at));
    int first = 0;
    int last = 0;
    const int fields = std::sscanf(part.c_str(), " %d-%d", &first, &last);
    if (fields < 1) return {};  // not a chain text
    if (fields == 1) last = first;
    for (int state = first; state <= last; ++state) states.push_back(state);
    at = end + 1;
  }
  return states;
}

// The tick steps the serial engine while m_bSerialPath is set, else the HID
// path while m_bHidPath is, else the Ethernet path.
bool LinkArmed(const COrvoFirmwareUpdaterDlg& d, Link link) {
  switch (link) {
    case Link::kConverter:
      return d.m_bSerialPath && d.m_nLinkIndex < kDeviceSlots;
    case Link::kComPort:
      return d.m_bSerialPath && d.m_nLinkIndex == kLinkComPort;
    case Link::kHid:
      return d.m_bHidPath && !d.m_bSerialPath;
    case Link::kEthernet:
      return !d.m_bSerialPath && !d.m_bHidPath;
  }
  return false;
}

// Whether some line of `log` is one of the texts declared in `header`.
bool LogUsesTextsOf(const std::string& log, const std::string& header) {
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.size() > 3 && header.find("\"" + line) != std::string::npos) return true;
    at = end + 2;
  }
  return false;
}

// Every row's own rig (the fault matrix's): "Start" arms the row's link and
// first state, a successful update passes exactly the row's chain of states,
// and its log speaks with the texts of the row's messages file.
TEST(PathTableTest, EveryRowRunsItsPathThroughItsStates) {
  const auto& paths = test::AllPaths();
  ASSERT_EQ(paths.size(), kPathTable.size());
  for (std::size_t i = 0; i < kPathTable.size(); ++i) {
    const PathRow& row = kPathTable[i];
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(std::string_view(paths[i].name), row.name);
    auto rig = paths[i].make();
    rig->Prepare();
    rig->Start();
    COrvoFirmwareUpdaterDlg& d = rig->session();
    // From the moment "Start" has armed the path (some rigs post the click).
    std::vector<int> states;
    auto note_state = [&] {
      if (states.empty() && d.outcome() == Outcome::kRunning) {
        EXPECT_TRUE(LinkArmed(d, row.link));
        states.push_back(d.m_nState);
      } else if (!states.empty() && d.m_nState != states.back()) {
        states.push_back(d.m_nState);
      }
    };
    note_state();
    const bool ended = rig->engine().RunUntil(
        [&] {
          rig->Drive();
          note_state();
          return IsFinal(d.outcome());
        },
        std::chrono::minutes(30));
    // The end state follows on the next ticks.
    rig->engine().RunUntil(
        [&] {
          note_state();
          return false;
        },
        std::chrono::milliseconds(500));
    ASSERT_TRUE(ended);
    EXPECT_EQ(d.outcome(), Outcome::kSucceeded) << d.log();
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(rig->CheckMemory().matches_package);
    EXPECT_EQ(states.front(), row.states.first);
    EXPECT_EQ(states, ChainStates(row.states.chain)) << d.log();
    const std::string texts =
        test::ReadFileText(std::filesystem::path(ORVO_SOURCE_DIR) / std::string(row.messages));
    ASSERT_FALSE(texts.empty()) << row.messages;
    EXPECT_TRUE(LogUsesTextsOf(d.log(), texts)) << d.log();
  }
}

// When the unit's application answers neither connect, the display over a
// converter and the two COM-port bootloaders still send the enable (state 2);
// every other serial path goes straight to the bootloader (state 4).
TEST(PathTableTest, UnansweredConnectLeadsWhereTheProtocolSays) {
  const std::map<std::string, int> enable_next = {
      {"SLCD/conv", 2}, {"1094/COM", 2}, {"8512/COM", 2}};
  const auto& paths = test::AllPaths();
  for (std::size_t i = 0; i < kPathTable.size(); ++i) {
    const PathRow& row = kPathTable[i];
    if (row.link != Link::kConverter && row.link != Link::kComPort) continue;
    SCOPED_TRACE(std::string(row.name));
    auto rig = paths[i].make();
    rig->Prepare();
    rig->Start();
    COrvoFirmwareUpdaterDlg& d = rig->session();
    ASSERT_TRUE(rig->engine().RunUntil(
        [&] {
          rig->Drive();
          return d.outcome() == Outcome::kRunning && d.m_nState == 1;
        },
        std::chrono::minutes(1)));
    rig->ArmLineFault(sim::LinkFault::kDrop, 2, {});
    ASSERT_TRUE(rig->engine().RunUntil([&] { return d.m_nState != 1; }, std::chrono::minutes(1)));
    const auto expected = enable_next.find(std::string(row.name));
    EXPECT_EQ(d.m_nState, expected == enable_next.end() ? 4 : expected->second);
    EXPECT_NE(d.log().find("Cannot Connect to App. It may under bootloader!"), std::string::npos);
  }
}

PackageHeader HeaderOf(const test::HeaderFields& fields) {
  auto file = PackageFile::FromString(ScramblePackageText(test::PlainHeader(fields)));
  PackageHeader header;
  ReadPackageHeader(*file, header);
  return header;
}

bool HasProblem(const PackageCheckResult& result, const std::string& text) {
  return std::any_of(result.problems.begin(), result.problems.end(),
                     [&](const auto& p) { return p.message.find(text) != std::string::npos; });
}

// The write unit and erase block of each row are the ones the simulated unit
// of its bootloader writes and erases; the pre-flight demands them of a
// package, and demands no erase blocks of the paths that have none.
TEST(PathTableTest, WriteUnitAndEraseBlockAreTheBootloadersOwn) {
  const sim::UnitConfig unit;  // a PIC18 of device id 674: 64-byte write and erase blocks
  for (const PathRow& row : kPathTable) {
    SCOPED_TRACE(std::string(row.name));
    test::HeaderFields fields;
    fields.protocol = std::to_string(row.protocol);
    fields.device_id = "674";
    const PackageHeader header = HeaderOf(fields);
    fields.reboot = "pp:0105FF";
    const PackageHeader pp = HeaderOf(fields);
    std::size_t write = 0;
    std::size_t write_pp = 0;
    std::uint32_t erase = 0;
    switch (row.bootloader) {
      case Bootloader::kAn1310:
        write = write_pp = unit.write_block;
        erase = unit.erase_block;
        break;
      case Bootloader::kAn851:
        write = unit.an851_write_unit;
        write_pp = 2;
        erase = unit.erase_block;
        break;
      case Bootloader::kHid:
        erase = sim::HidBootloaderConfig{}.erase_block;  // records go as they come
        break;
      default:
        break;  // the other bootloaders take records as they come
    }
    EXPECT_EQ(WriteUnit(header), write);
    EXPECT_EQ(WriteUnit(pp), write_pp);
    EXPECT_EQ(EraseBlock(header), erase);

    // A range that starts half an erase block in.
    test::HeaderFields shifted;
    shifted.protocol = std::to_string(row.protocol);
    shifted.processor = "image.bin";
    shifted.offset = "1020";
    shifted.end_address = "7FFF";
    std::string plain = test::PlainHeader(shifted);
    for (std::uint16_t at = 0x1040; at < 0x1080; at += 16) {
      plain += Record(0, at, Bytes(16)) + "\n";
    }
    plain += ":00000001FF\n";
    const PackageCheckResult result = CheckPackage(ScramblePackageText(plain), {});
    EXPECT_EQ(HasProblem(result, "not made of whole erase blocks of " + std::to_string(erase)),
              erase != 0);
    if (erase == 0) {
      EXPECT_FALSE(HasProblem(result, "erase blocks"));
    }
  }
}

// Records of a block larger than one slot are joined only where the header
// carries the device's block sizes.
TEST(PathTableTest, RecordsJoinOnlyForBlocksFromTheHeader) {
  struct Case {
    std::string protocol;
    std::string device_id;
    bool joins;
  };
  // Device 529 writes 64-byte blocks, device 48 writes 8 bytes.
  const Case cases[] = {
      {"1310", "529", true},  {"1310", "48", false},  {"851", "529", false},
      {"8512", "529", false}, {"1094", "529", false}, {"8750", "529", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol + " device " + c.device_id);
    test::HeaderFields fields;
    fields.protocol = c.protocol;
    fields.device_id = c.device_id;
    EXPECT_EQ(JoinsRecords(HeaderOf(fields)), c.joins);
  }
}

TEST(PathTableTest, LookupsAndColumns) {
  std::set<std::uint16_t> protocols;
  std::set<std::string_view> names;
  for (const PathRow& row : kPathTable) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(FindPath(row.protocol), &row);
    EXPECT_EQ(&PathFor(row.protocol), &row);
    EXPECT_TRUE(protocols.insert(row.protocol).second);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_FALSE(ChainStates(row.states.chain).empty());
    // The bootloader's area lies inside the memory it guards.
    if (row.flash_size != 0) {
      EXPECT_FALSE(row.boot.empty());
      EXPECT_LE(row.boot.end, row.flash_size);
    }
  }
  // A number no row answers to starts the converter's main chain and has
  // no bootloader, as the session always treated it.
  for (std::uint16_t unknown : {0, 1, 9999, 65535}) {
    EXPECT_EQ(FindPath(unknown), nullptr);
    const PathRow& other = PathFor(unknown);
    EXPECT_EQ(other.link, Link::kConverter);
    EXPECT_EQ(other.bootloader, Bootloader::kNone);
    EXPECT_EQ(other.states.first, 0);
    EXPECT_EQ(other.states.silent, 4);
    EXPECT_EQ(other.states.baud_set, 5);
  }
  // Ascending, each number once, as the pre-flight names them.
  std::string expected;
  for (std::uint16_t protocol : protocols) {
    expected += (expected.empty() ? "" : ", ") + std::to_string(protocol);
  }
  EXPECT_EQ(KnownProtocolList(), expected);
  test::HeaderFields fields;
  fields.protocol = "4242";
  EXPECT_THAT(
      CheckPackage(ScramblePackageText(test::PlainHeader(fields)), {}).problems,
      testing::Contains(testing::Field(&PackageProblem::message,
                                       "unknown protocol number 4242 (known: " + expected + ")")));
}

}  // namespace
}  // namespace orvo
