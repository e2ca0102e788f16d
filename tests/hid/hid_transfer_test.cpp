// The image of the programming range and the transfer steps on their own.
#include <gtest/gtest.h>

#include "hid/hid_messages.h"
#include "hid/hid_reports.h"
#include "tests/hid/hid_update_fixture.h"
#include "tests/package/record_text.h"

namespace orvo::test {
namespace {

struct ImageCase {
  const char* name;
  std::vector<std::string> body;
  bool ok;
  std::vector<std::uint8_t> image;  // checked when ok
};

std::vector<std::uint8_t> Image(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  std::vector<std::uint8_t> image(32, 0xFF);
  for (const auto& [at, value] : set) image[at] = value;
  return image;
}

// The range is 0x1000 to 0x101F.
std::vector<ImageCase> ImageCases() {
  std::vector<std::uint8_t> last16 = Image({});
  for (std::size_t i = 0; i < 16; ++i) last16[16 + i] = static_cast<std::uint8_t>(0x50 + i);
  std::vector<std::uint8_t> tail = Image({});
  for (std::size_t i = 0; i < 8; ++i) tail[24 + i] = static_cast<std::uint8_t>(0x60 + i);
  std::string bad = Record(0, 0x1000, Bytes(4, 1));
  bad.back() = bad.back() == '0' ? '1' : '0';
  return {
      {"RecordEndingAtTheEndAddress",
       {Record(0, 0x1010, Bytes(16, 0x50)), Record(1, 0, {})},
       true,
       last16},
      {"RecordReachingPastTheEndKeepsItsPartInside",
       {Record(0, 0x1018, Bytes(16, 0x60)), Record(1, 0, {})},
       true,
       tail},
      {"UpperAddressCounts",
       {Record(4, 0, {0x00, 0x01}), Record(0, 0x1000, {0xAB}), Record(1, 0, {})},
       true,
       Image({})},  // 0x11000 lies beyond the range: the end of the data
      // A package cut short must not program the part before the cut.
      {"EndOfFileWithoutEndRecord", {Record(0, 0x1001, {0x77})}, false, {}},
      {"UnknownRecordType", {Record(3, 0x1001, {0x77}), Record(1, 0, {})}, false, {}},
      {"WrongChecksum", {bad}, false, {}},
      // A count the reader does not decode gives no data.
      {"UndecodedCount", {":64100000" + std::string(20, '0'), Record(1, 0, {})}, true, Image({})},
  };
}

class LoadHidImageTest : public HidUpdateTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(LoadHidImageTest, CopiesWhatLiesInTheRange) {
  const ImageCase& c = GetParam();
  dialog->m_header.m_nOffset = 0x1000;
  dialog->m_header.m_nEndAddress = 0x101F;
  dialog->m_pPackageFile = BodyFile(c.body);
  EXPECT_EQ(LoadHidImage(*dialog, 0x1000, 0x1F), c.ok);
  if (!c.ok) {
    EXPECT_TRUE(dialog->m_hid.m_pImage.empty());
  } else if (!c.image.empty()) {
    EXPECT_EQ(dialog->m_hid.m_pImage, c.image);
  } else {
    EXPECT_EQ(dialog->m_hid.m_pImage.size(), 32u);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, LoadHidImageTest, ::testing::ValuesIn(ImageCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(HidUpdateTest, LoadHidImageRefusesARangeThatEndsBeforeItStarts) {
  dialog->m_pPackageFile = BodyFile({Record(1, 0, {})});
  EXPECT_FALSE(LoadHidImage(*dialog, 0x1000, 0xFFFFFFFFu));
  EXPECT_TRUE(dialog->m_hid.m_pImage.empty());
}

TEST_F(HidUpdateTest, TransfersWithoutAnImageEndAtOnceWithAnError) {
  dialog->m_bRestartTransfer = true;
  EXPECT_TRUE(HidProgramStep(*dialog));
  EXPECT_EQ(dialog->m_bTransferOk, 0);
  dialog->m_bRestartTransfer = true;
  EXPECT_TRUE(HidVerifyStep(*dialog));
  EXPECT_EQ(dialog->m_bTransferOk, 0);
}

TEST_F(HidUpdateTest, AFailedProgramReportEndsTheTransfer) {
  PlugBootloader();
  dialog->OnInitDialog();
  ASSERT_TRUE(dialog->m_hid.m_hidDevice.OpenHandles());
  dialog->m_header.m_nOffset = 0x1000;
  dialog->m_hid.m_pImage.assign(100, 0x12);
  dialog->m_bRestartTransfer = true;
  EXPECT_FALSE(HidProgramStep(*dialog));
  EXPECT_FALSE(HidProgramStep(*dialog));
  hid.SetWriteFails(true);
  EXPECT_TRUE(HidProgramStep(*dialog));
  EXPECT_EQ(dialog->m_bTransferOk, 0);
  EXPECT_EQ(dialog->log(), " Sending data Error during programming!\r\n");
  EXPECT_EQ(view.label, "Processing Address: 0103A");
}

// Images of any size go out in reports of 58 bytes, the last one shorter
// and at the end of its report. (A whole update programs whole 1 KiB blocks;
// these sizes are the transfer's own edges.)
struct ChunkCase {
  std::size_t size;
  std::vector<int> reports;
};

class HidChunkTest : public HidUpdateTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(HidChunkTest, ImagesGoOutIn58ByteReports) {
  const ChunkCase& c = GetParam();
  PlugBootloader();
  dialog->OnInitDialog();
  ASSERT_TRUE(dialog->m_hid.m_hidDevice.OpenHandles());
  dialog->m_header.m_nOffset = 0x1000;
  dialog->m_hid.m_pImage = Bytes(c.size, 0x40);
  dialog->m_bRestartTransfer = true;
  bool done = false;
  for (int step = 0; step < 10 && !done; ++step) done = HidProgramStep(*dialog);
  ASSERT_TRUE(done);
  EXPECT_EQ(dialog->m_bTransferOk, 1);
  EXPECT_EQ(bootloader->ProgramSizes(), c.reports);
  std::vector<HidReport> programs;
  for (const auto& report : bootloader->received()) {
    if (report[kHidCommandByte] == kHidProgram) programs.push_back(report);
  }
  ASSERT_EQ(programs.size(), c.reports.size());
  const HidReport& last = programs.back();
  const auto n = static_cast<std::size_t>(c.reports.back());
  EXPECT_EQ(HidReportAddress(last), 0x1000u + c.size - n);
  EXPECT_EQ(last[64], dialog->m_hid.m_pImage[c.size - 1]);
  EXPECT_EQ(last[65 - n], dialog->m_hid.m_pImage[c.size - n]);
  if (n < 58) {
    EXPECT_EQ(last[64 - n], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HidChunkTest,
                         ::testing::Values(ChunkCase{20, {20}}, ChunkCase{58, {58}},
                                           ChunkCase{59, {58, 1}}, ChunkCase{116, {58, 58}}),
                         [](const auto& p) { return "Bytes" + std::to_string(p.param.size); });

TEST_F(HidUpdateTest, AFailedProgramCompleteIsSentAgain) {
  PlugBootloader();
  dialog->OnInitDialog();
  ASSERT_TRUE(dialog->m_hid.m_hidDevice.OpenHandles());
  dialog->m_header.m_nOffset = 0x1000;
  dialog->m_hid.m_pImage.assign(10, 0x12);
  dialog->m_bRestartTransfer = true;
  EXPECT_FALSE(HidProgramStep(*dialog));  // restart
  EXPECT_FALSE(HidProgramStep(*dialog));  // the ten bytes
  hid.SetWriteFails(true);
  EXPECT_FALSE(HidProgramStep(*dialog));  // program complete fails
  hid.SetWriteFails(false);
  EXPECT_TRUE(HidProgramStep(*dialog));
  EXPECT_EQ(dialog->m_bTransferOk, 1);
  EXPECT_TRUE(dialog->log().empty());
  const auto& received = bootloader->received();
  EXPECT_EQ(std::count_if(received.begin(), received.end(),
                          [](const auto& r) { return r[kHidCommandByte] == kHidProgramComplete; }),
            1);
}

}  // namespace
}  // namespace orvo::test
