/*
 * Runs the built orvo-pack program through the shell and judges it by exit status, its two output
 * streams and the files it writes. The tests put plain headers, HEX files or commands into a
 * temporary directory, build a package from them, then hand it to check or dump. Status 0 means
 * success, 1 means refused content and 2 means wrong usage or a file that could not be read. One
 * test also reads the package back through the library's own readers and compares the bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "package/bounded_file.h"
#include "package/hex_record.h"
#include "package/package_file.h"
#include "package/package_header.h"
#include "tests/package/record_text.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

using test::Bytes;
using test::ReadFileText;
using test::Record;

const std::string kOrvoPack = std::string(ORVO_BINARY_DIR) + "/tools/orvo-pack";

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Single quotes keep spaces and shell characters literal; the text itself must hold no single
// quote.
std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

void WriteAll(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class OrvoPackTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  // Output goes to two files in the temporary directory, overwritten at the next call, so the
  // result holds copies of their text. `args` reaches the shell as it stands: paths in it have to
  // be quoted with P().
  RunResult Run(const std::string& args) {
    std::string command = Quote(kOrvoPack) + " " + args + " >" + Quote(Path("stdout")) + " 2>" +
                          Quote(Path("stderr"));
    int raw = std::system(command.c_str());
    RunResult result;
    // Without a normal exit the status is -1, which matches none of the expected values 0, 1 and
    // 2.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFileText(Path("stdout"));
    result.err = ReadFileText(Path("stderr"));
    return result;
  }

  std::string P(const std::string& name) const { return Quote(Path(name).string()); }

  test::TempDir dir_;
};

TEST_F(OrvoPackTest, HelpAndUsageErrors) {
  RunResult help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("orvo-pack build -o OUT --header HEADER --hex"), std::string::npos);
  WriteAll(Path("plain.txt"), test::PlainHeader({}));
  const std::string usage_errors[] = {
      "",
      "frobnicate x",
      "dump",
      "dump a b",
      "check",
      "build plain.txt",
      "build -o out.eec",
      "build -o out.eec --hex x.hex",
      "build -o out.eec --header h --hex x.hex --nvm c.txt",
      "build -o out.eec --header h plain.txt",
      "build -o",
      "check --bogus x",
      "check --explain x",
      "paths x",
      "paths -o x",
  };
  for (const std::string& args : usage_errors) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("orvo-pack: "), std::string::npos) << args;
  }
  EXPECT_EQ(Run("check " + P("missing.eec")).status, 2);
  EXPECT_EQ(Run("dump " + P("missing.eec")).status, 2);
}

// "paths" prints one line per path for scripts: the protocols it lists are
// the ones the check knows, each with a link the scripts can choose by.
TEST_F(OrvoPackTest, PathsListsWhatTheCheckKnows) {
  RunResult paths = Run("paths");
  ASSERT_EQ(paths.status, 0);
  EXPECT_EQ(paths.err, "");
  std::vector<unsigned> printed;
  std::istringstream lines(paths.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) fields.push_back(cell);
    // getline yields no cell after a trailing tab, so a line whose last field is empty counts one
    // short and fails here.
    ASSERT_EQ(fields.size(), 7u) << line;
    printed.push_back(static_cast<unsigned>(std::stoul(fields[0])));
    EXPECT_TRUE(fields[2] == "converter" || fields[2] == "com-port" || fields[2] == "hid" ||
                fields[2] == "ethernet")
        << line;
  }
  test::HeaderFields fields;
  // An unknown protocol does not stop the build. It makes check print its list of known ones,
  // which is compared with the numbers from paths.
  fields.protocol = "4242";
  WriteAll(Path("plain.txt"), test::PlainHeader(fields));
  ASSERT_EQ(Run("build -o " + P("unknown.eec") + " " + P("plain.txt")).status, 0);
  RunResult check = Run("check " + P("unknown.eec"));
  const std::size_t known = check.out.find("(known: ");
  ASSERT_NE(known, std::string::npos) << check.out;
  // Eight is the length of "(known: ". The loop below reads a number and then one separator, and
  // stops at the first separator that is not a comma.
  std::istringstream list(check.out.substr(known + 8));
  std::vector<unsigned> listed;
  unsigned number = 0;
  char separator = 0;
  while (list >> number) {
    listed.push_back(number);
    if (!(list >> separator) || separator != ',') break;
  }
  // Only the printed numbers are sorted, so check has to list its own in ascending order.
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, listed);
}

TEST_F(OrvoPackTest, BuildDumpBuildIsByteIdentical) {
  // The input mixes CR LF, LF and a missing final line end. The dump writes LF throughout, and
  // building from that dump has to give the same package bytes.
  std::string plain = test::PlainHeader({}) + Record(0, 0x0800, Bytes(16)) + "\r\n" +
                      Record(0, 0x0810, Bytes(16, 0x80)) + "\n:00000001FF";
  WriteAll(Path("plain.txt"), plain);
  ASSERT_EQ(Run("build -o " + P("first.eec") + " " + P("plain.txt")).status, 0);
  RunResult dump = Run("dump " + P("first.eec"));
  ASSERT_EQ(dump.status, 0);
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.out, test::PlainHeader({}) + Record(0, 0x0800, Bytes(16)) + "\n" +
                          Record(0, 0x0810, Bytes(16, 0x80)) + "\n:00000001FF\n");
  WriteAll(Path("dumped.txt"), dump.out);
  ASSERT_EQ(Run("build -o " + P("second.eec") + " " + P("dumped.txt")).status, 0);
  EXPECT_EQ(ReadFileText(Path("second.eec")), ReadFileText(Path("first.eec")));

  // The explanation goes to standard error, which leaves standard output a plain dump that can be
  // built again.
  RunResult explained = Run("dump --explain " + P("first.eec"));
  EXPECT_EQ(explained.out, dump.out);
  EXPECT_NE(explained.err.find("m_nEndAddress    0x7FFF"), std::string::npos);
  EXPECT_NE(explained.err.find("m_nWriteBlock 64"), std::string::npos);
}

TEST_F(OrvoPackTest, CheckNamesTheDamagedRecordsLine) {
  std::string body;
  // Ten header lines, these four records and the end record make the 15 lines reported below.
  for (std::uint16_t i = 0; i < 4; ++i) {
    body += Record(0, static_cast<std::uint16_t>(0x0800 + 16 * i), Bytes(16)) + "\n";
  }
  body += ":00000001FF\n";
  WriteAll(Path("good.txt"), test::PlainHeader({}) + body);
  ASSERT_EQ(Run("build -o " + P("good.eec") + " " + P("good.txt")).status, 0);
  RunResult clean = Run("check " + P("good.eec"));
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find("clean (15 lines, protocol 1310)"), std::string::npos);

  // Damage one data digit of line 12 in the stored file: "0" becomes "1".
  std::string stored = ReadFileText(Path("good.eec"));
  std::size_t line12 = 0;
  for (int i = 0; i < 11; ++i) line12 = stored.find('\n', line12) + 1;
  // Colon, count, address and type take offsets 0 to 8 of a record, so offset 10 is the second
  // digit of the first data byte. Adding one to the stored character adds one to the plain digit,
  // and the record's checksum no longer fits.
  stored[line12 + 10] = static_cast<char>(stored[line12 + 10] + 1);
  WriteAll(Path("bad.eec"), stored);
  RunResult bad = Run("check " + P("bad.eec"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find(Path("bad.eec").string() + ":12: wrong checksum"), std::string::npos)
      << bad.out;
  EXPECT_EQ(bad.out.find(":11:"), std::string::npos);
}

// Only a regular file within the size bound is read: a directory, a FIFO
// without a writer and a link to an endless device are usage errors, found
// without reading them.
TEST_F(OrvoPackTest, ControlCharactersFromThePackageAreShownEscaped) {
  // An image name that would retitle the terminal, in a display package
  // whose image is missing: the refusal names it.
  test::HeaderFields fields;
  fields.protocol = "100";
  // ESC ] 0 ; starts the terminal sequence that sets a window title, and BEL ends it. Both control
  // bytes must come out as visible text, \x1b and \x07.
  fields.processor = "a\x1b]0;x\x07.bin";
  WriteAll(Path("plain.txt"), test::PlainHeader(fields));
  ASSERT_EQ(Run("build -o " + P("zufa.eec") + " " + P("plain.txt")).status, 0);
  for (const std::string& args : {"check " + P("zufa.eec"), "dump --explain " + P("zufa.eec")}) {
    SCOPED_TRACE(args);
    const RunResult result = Run(args);
    const std::string shown = args.starts_with("check") ? result.out : result.err;
    EXPECT_NE(shown.find("a\\x1b]0;x\\x07.bin"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  }
}

TEST_F(OrvoPackTest, CheckReadsOnlyARegularFileWithinTheBound) {
  // Opening a FIFO for reading normally blocks until a writer appears, so a tool that simply
  // opened it would hang the test here.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", Path("zero.eec"));
  std::filesystem::create_directory(Path("dir"));
  {
    std::ofstream big(Path("big.eec"), std::ios::binary);
    // Seeking to the bound and writing one byte gives a file exactly one byte too long; the
    // skipped part reads as zeros without being written.
    big.seekp(static_cast<std::streamoff>(kMaxUpdateFileBytes));
    big.put('\n');
  }
  const std::pair<const char*, const char*> cases[] = {
      {"dir", "is not a regular file"},
      {"fifo", "is not a regular file"},
      {"zero.eec", "is not a regular file"},
      {"big.eec", "is larger than 16 MiB"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    RunResult check = Run("check " + P(name));
    EXPECT_EQ(check.status, 2);
    EXPECT_NE(check.err.find(reason), std::string::npos) << check.err;
  }
}

// A HEX file with gaps, odd record lengths, an extended linear address, data
// below the range and records the package leaves out.
std::string AwkwardHex(std::map<std::uint32_t, std::uint8_t>& expected) {
  std::string hex;
  auto data = [&](std::uint32_t address, std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> bytes = Bytes(count, first);
    // A data record carries just the low 16 bits of its address. The upper half comes from the
    // type 4 record written before the data at 0x10000.
    hex += Record(0, static_cast<std::uint16_t>(address & 0xFFFF), bytes) + "\r\n";
    for (std::size_t i = 0; i < count; ++i) {
      if (address + i >= 0x0800) {
        expected[address + static_cast<std::uint32_t>(i)] = bytes[i];
      }
    }
  };
  data(0x0700, 16, 0x10);  // below the offset: left out
  data(0xFF03, 7, 0x20);
  data(0xFF0A, 13, 0x30);
  data(0xFF40, 1, 0x40);  // after a gap
  data(0xFF80, 3, 0x50);
  data(0xFFF5, 11, 0x60);  // ends at 0xFFFF
  hex += Record(4, 0, {0x00, 0x01}) + "\r\n";
  data(0x10000, 5, 0x70);
  data(0x10021, 9, 0x80);
  hex += Record(5, 0, {0x00, 0x00, 0x08, 0x00}) + "\r\n";
  hex += ":00000001FF\r\n";
  return hex;
}

TEST_F(OrvoPackTest, HexFileBecomesRecordsTheReadersTakeWithTheSameData) {
  test::HeaderFields fields;
  fields.end_address = "1FFFF";
  WriteAll(Path("header.txt"), test::PlainHeader(fields));
  std::map<std::uint32_t, std::uint8_t> expected;
  WriteAll(Path("in.hex"), AwkwardHex(expected));
  RunResult build =
      Run("build -o " + P("zufa.eec") + " --header " + P("header.txt") + " --hex " + P("in.hex"));
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_NE(build.err.find("16 data bytes outside 0x800 to 0x1FFFF are left out"),
            std::string::npos)
      << build.err;
  // The records are whole, but the range runs past the 64 KiB of device 674.
  RunResult check = Run("check " + P("zufa.eec"));
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(":2: end address 0x1FFFF lies beyond the program memory"),
            std::string::npos)
      << check.out;

  // The cover: whole 64-byte blocks from the first to the last byte in range.
  const std::uint32_t first = 0xFF00;
  // The first byte in range, 0xFF03, lies in the block at 0xFF00 and the last, 0x10029, in the
  // block at 0x10000, which ends before 0x10040. That makes 0x140 bytes: five blocks, or twenty
  // records.
  const std::uint32_t end = 0x10040;
  std::vector<std::uint8_t> image(end - first, 0xFF);
  for (auto [address, byte] : expected) image[address - first] = byte;

  // One record at a time, every record taken.
  auto file = PackageFile::Open(Path("zufa.eec"));
  ASSERT_TRUE(file);
  PackageHeader header;
  ReadPackageHeader(*file, header);
  HexRecord record;
  std::array<std::uint8_t, 100> buffer{};
  std::vector<std::uint8_t> by_record;
  std::uint32_t next = first;
  for (int guard = 0; guard < 1000; ++guard) {
    ASSERT_EQ(ReadHexRecord(*file, header, record, buffer), 1);
    if (record.m_nType == kHexEnd) break;
    if (record.m_nType != kHexData) continue;
    ASSERT_EQ(record.m_nLength, 16);
    // The record keeps its upper address between calls: after the type 4 record, 1 * 65536 + 0 =
    // 0x10000 follows on from 0xFFF0 + 16.
    ASSERT_EQ(record.m_nUpperAddress * 65536u + record.m_nAddress, next);  // contiguous
    by_record.insert(by_record.end(), buffer.begin(), buffer.begin() + 16);
    next += 16;
  }
  EXPECT_EQ(by_record, image);

  // Four records at a time: every call a whole 64-byte block.
  file = PackageFile::Open(Path("zufa.eec"));
  ReadPackageHeader(*file, header);
  // A fresh record is needed, since the first pass left the old one with the upper address of the
  // data past 64 KiB.
  record = HexRecord{};
  std::array<std::uint8_t, 200> block{};
  std::vector<std::uint8_t> by_block;
  for (int guard = 0; guard < 1000; ++guard) {
    std::size_t gathered = 0;
    ASSERT_EQ(ReadHexBlock(*file, header, record, block, gathered), 1);
    if (record.m_nType == kHexEnd && gathered == 0) break;
    // An extended address record comes back alone, with nothing gathered: a block does not span
    // the change of upper address.
    if (record.m_nType == kHexExtendedLinear) {
      EXPECT_EQ(gathered, 0u);
      continue;
    }
    ASSERT_EQ(gathered, 64u);
    // The record's address is that of the block's first byte, not of the last record gathered.
    ASSERT_EQ(record.m_nUpperAddress * 65536u + record.m_nAddress, first + by_block.size());
    by_block.insert(by_block.end(), block.begin(), block.begin() + 64);
  }
  EXPECT_EQ(by_block, image);

  // srecord's view of the same HEX file, cropped to the range and filled.
  if (std::system("command -v srec_cat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
  }
  // srec_cat's range ends are exclusive, so 0x20000 matches the end address 0x1FFFF. The negative
  // offset moves the data to address 0; without it the binary would begin with 0xFF00 bytes of
  // padding.
  std::string srec = "srec_cat " + P("in.hex") +
                     " -Intel -crop 0x800 0x20000 -fill 0xFF 0xFF00 0x10040 -crop 0xFF00 0x10040" +
                     " -offset -0xFF00 -o " + P("ref.bin") + " -Binary";
  ASSERT_EQ(std::system(srec.c_str()), 0);
  std::string reference = ReadFileText(Path("ref.bin"));
  EXPECT_EQ(std::vector<std::uint8_t>(reference.begin(), reference.end()), by_record);
}

TEST_F(OrvoPackTest, HexErrorsNameTheirLinesAndFail) {
  WriteAll(Path("header.txt"), test::PlainHeader({}));
  WriteAll(Path("bad.hex"), Record(0, 0x0800, Bytes(4)) + "\n:0400100001020304E3\n");
  RunResult r =
      Run("build -o " + P("zufa.eec") + " --header " + P("header.txt") + " --hex " + P("bad.hex"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.hex:2: error: wrong checksum"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("zufa.eec")));

  WriteAll(Path("short.txt"), "Offset: 800\n");
  r = Run("build -o " + P("zufa.eec") + " --header " + P("short.txt") + " --hex " + P("bad.hex"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the header needs ten lines; it has 1"), std::string::npos) << r.err;
}

TEST_F(OrvoPackTest, NvmPackageCarriesTheCountAndTheCommands) {
  test::HeaderFields fields;
  fields.protocol = "485";
  WriteAll(Path("header.txt"), test::PlainHeader(fields));
  // The empty line and the carriage return are dropped, which leaves two commands and the count
  // line N=2.
  WriteAll(Path("commands.txt"), "W12\r\n\nW13=5\n");
  RunResult build = Run("build -o " + P("zufa.eec") + " --header " + P("header.txt") + " --nvm " +
                        P("commands.txt"));
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.err, "");
  EXPECT_EQ(Run("dump " + P("zufa.eec")).out, test::PlainHeader(fields) + "N=2\nW12\nW13=5\n");
  EXPECT_EQ(Run("check " + P("zufa.eec")).status, 0);
}

TEST_F(OrvoPackTest, SampleBuildsIntoACleanPackage) {
  const std::string samples = std::string(ORVO_SOURCE_DIR) + "/tools/samples/";
  RunResult build =
      Run("build -o " + P("zufa.eec") + " --header " + Quote(samples + "header-1310-674.txt") +
          " --hex " + Quote(samples + "firmware.hex"));
  ASSERT_EQ(build.status, 0) << build.err;
  // The sample may hold no data outside its header's range, because the warning about left-out
  // bytes would show up here.
  EXPECT_EQ(build.err, "");
  RunResult check = Run("check " + P("zufa.eec"));
  EXPECT_EQ(check.status, 0) << check.out;
  // 16 KiB in 16-byte records after the ten header lines, and the end record.
  EXPECT_NE(check.out.find("clean (1035 lines, protocol 1310)"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace orvo
