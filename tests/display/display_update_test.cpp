// Whole display updates on the virtual clock, over a converter (protocol
// 100) and over a COM port (protocol 150).
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/format.h"
#include "display/display_messages.h"
#include "tests/display/display_session.h"

namespace orvo::test {
namespace {

enum class Link { kConverter, kComPort };

std::string SuccessLog(int model) {
  const char* name = model == 3   ? "SLCD Model: SLCD5-PLUS\r\n"
                     : model == 2 ? "SLCD Model: SLCD5\r\n"
                                  : "SLCD Model: SLCDx\r\n";
  return std::string("Connected to SLCD!\r\n") + name +
         "file data format match SLCD model\r\n"
         "The size of external flash is big enough \r\n"
         "Erasing, Please Wait...\r\n"
         "Erasing Complete!\r\n"
         "Programming, Please Wait...\r\n"
         "Programming Complete!\r\n"
         "Validating......\r\n"
         "Verification Complete!\r\n"
         "Need Restart Device after Update.\r\n"
         "Update Complete!\r\n";
}

struct SuccessCase {
  const char* name;
  int model;
  Link link;
  std::size_t image_size;
};

class DisplaySuccessTest : public DisplaySessionTest,
                           public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(DisplaySuccessTest, FlashHoldsTheImageWithItsMarkerWrittenLast) {
  const SuccessCase& c = GetParam();
  sim::SlcdConfig config;
  config.model = c.model;
  MakeUnit(config);
  const auto image = Image(c.image_size, c.model);
  WriteImage(image);
  if (c.link == Link::kConverter) {
    StartOnConverter();
  } else {
    StartOnComPort();
  }
  ASSERT_TRUE(RunToEnd()) << dialog->log();

  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(DisplayLog(), SuccessLog(c.model));
  const sim::SlcdController& slcd = unit->display();
  ASSERT_GE(slcd.flash().size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), slcd.flash().begin()));
  // The image went down with FF FF in place of the marker; the marker was a
  // second, two-byte download after the checksum matched.
  EXPECT_EQ(slcd.downloads(), 2);
  EXPECT_EQ(slcd.loads_done(), c.model == 1 ? 0 : 1);
  // The controller held the sender back and never lost a byte.
  if (c.image_size >= 8192) {
    EXPECT_GT(slcd.xoff_count(), 0);
  }
  EXPECT_EQ(slcd.overflows(), 0);
  EXPECT_LE(slcd.max_buffered(), slcd.config().buffer_size);
  EXPECT_EQ(view.progress, 100);
  for (int position : view.progress_history) {
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 100);
  }
  EXPECT_FALSE(view.start_enabled);
  EXPECT_FALSE(dialog->m_links.m_serialPort.m_bOpen);  // closed by the end state
}

INSTANTIATE_TEST_SUITE_P(
    Models, DisplaySuccessTest,
    ::testing::Values(SuccessCase{"Slcd_Converter", 1, Link::kConverter, 20000},
                      SuccessCase{"Slcd5_Converter", 2, Link::kConverter, 10000},
                      SuccessCase{"Slcd5Plus_Converter", 3, Link::kConverter, 12288},
                      SuccessCase{"Slcd_ComPort", 1, Link::kComPort, 9000},
                      SuccessCase{"Slcd5_ComPort", 2, Link::kComPort, 10000},
                      SuccessCase{"Slcd5Plus_ComPort", 3, Link::kComPort, 8193},
                      // Below 50 bytes the usual progress formula divides by zero.
                      SuccessCase{"TinyImage_Converter", 2, Link::kConverter, 10},
                      SuccessCase{"TwoByteImage_ComPort", 3, Link::kComPort, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A package named by path, under another name and outside the working
// folder, on either link: the image comes from beside the package, not from
// the working folder (which holds another one).
class DisplayPackageByPathTest : public DisplaySessionTest,
                                 public ::testing::WithParamInterface<Link> {};

TEST_P(DisplayPackageByPathTest, TakesTheImageBesideThePackage) {
  TempDir elsewhere;
  package_file = elsewhere.path() / "slcd5-v2.eec";
  sim::SlcdConfig config;
  config.model = 2;
  MakeUnit(config);
  const auto image = Image(5000, 2);
  WriteImage(image);
  ASSERT_EQ(ImagePath(), elsewhere.path() / kImageName);
  const auto decoy = Image(3000, 2);
  std::ofstream(dir.path() / kImageName, std::ios::binary)
      .write(reinterpret_cast<const char*>(decoy.data()),
             static_cast<std::streamsize>(decoy.size()));
  if (GetParam() == Link::kConverter) {
    StartOnConverter();
  } else {
    StartOnComPort();
  }
  ASSERT_TRUE(RunToEnd()) << dialog->log();

  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  const auto& flash = unit->display().flash();
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

INSTANTIATE_TEST_SUITE_P(Links, DisplayPackageByPathTest,
                         ::testing::Values(Link::kConverter, Link::kComPort),
                         [](const auto& param_info) {
                           return param_info.param == Link::kConverter ? "Converter" : "ComPort";
                         });

TEST_F(DisplaySessionTest, FlowControlIsXonXoffForTheDownloadAndRestoredAfterwards) {
  sim::SlcdConfig config;
  config.model = 2;
  MakeUnit(config);
  WriteImage(Image(4096, 2));
  StartOnConverter();
  recorder.calls.clear();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"flow 0400 11 13", "timeouts 1 600",
                                                      "flow 0000 00 00", "timeouts 1 250"}));
}

TEST_F(DisplaySessionTest, ComPortDownloadRunsUnderXonXoffAndEndsWithoutIt) {
  sim::SlcdConfig config;
  config.model = 1;
  MakeUnit(config);
  WriteImage(Image(4096, 1));
  StartOnComPort();
  ASSERT_TRUE(
      loop.RunUntil([&] { return dialog->m_nState == 18 && dialog->m_display.m_nImageSent > 0; },
                    std::chrono::hours(1)));
  EXPECT_EQ(serial.SettingsOf(kPortName).flow, SerialFlow::kXonXoff);
  EXPECT_EQ(serial.SettingsOf(kPortName).xon, 0x11);
  EXPECT_EQ(serial.SettingsOf(kPortName).xoff, 0x13);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_EQ(serial.SettingsOf(kPortName).flow, SerialFlow::kNone);
}

struct FailureCase {
  const char* name;
  Link link;
  int model;
  int image_model;  // whose marker the image carries
  std::size_t image_size;
  void (*configure)(sim::SlcdConfig&);
  // The display log from "Connected to SLCD!" on, or, when it starts with
  // "...", a text the log must end with.
  std::string expected;
};

class DisplayFailureTest : public DisplaySessionTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DisplayFailureTest, EndsInStateTwelveWithItsMessages) {
  const FailureCase& c = GetParam();
  sim::SlcdConfig config;
  config.model = c.model;
  config.flash_size = 65536;
  if (c.configure) c.configure(config);
  MakeUnit(config);
  WriteImage(Image(c.image_size, c.image_model));
  if (c.link == Link::kConverter) {
    StartOnConverter();
  } else {
    StartOnComPort();
  }
  ASSERT_TRUE(RunToEnd()) << dialog->log();
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_EQ(dialog->m_nState, 12);
  if (c.expected.starts_with("...")) {
    EXPECT_TRUE(dialog->log().ends_with(c.expected.substr(3))) << dialog->log();
  } else {
    EXPECT_EQ(DisplayLog(), c.expected);
  }
  EXPECT_FALSE(view.start_enabled);
}

const std::string kUpToErase =
    "Connected to SLCD!\r\nSLCD Model: SLCD5\r\nfile data format match SLCD model\r\n"
    "The size of external flash is big enough \r\nErasing, Please Wait...\r\n";
const std::string kUpToProgram =
    kUpToErase + "Erasing Complete!\r\nProgramming, Please Wait...\r\n";
const std::string kUpToValidate = kUpToProgram + "Programming Complete!\r\nValidating......\r\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, DisplayFailureTest,
    ::testing::Values(
        FailureCase{"MarkerOfAnotherModel", Link::kConverter, 1, 3, 4096, nullptr,
                    "Connected to SLCD!\r\nSLCD Model: SLCDx\r\n"
                    "Error: file data format incorrect for SLCD model-- slcd.bin \r\n"},
        FailureCase{"Slcd5PlusMarkerOnSlcd5_ComPort", Link::kComPort, 2, 3, 4096, nullptr,
                    "Connected to SLCD!\r\nSLCD Model: SLCD5\r\n"
                    "Error: file data format incorrect for SLCD model-- slcd.bin \r\n"},
        FailureCase{"ImageOneByteLargerThanFlash", Link::kConverter, 2, 2, 65537, nullptr,
                    "Connected to SLCD!\r\nSLCD Model: SLCD5\r\n"
                    "file data format match SLCD model\r\n"
                    "Error: Flash too small; have 65536 bytes, need 65537\r\n"},
        FailureCase{"ImageOneByteLargerThanFlash_ComPort", Link::kComPort, 1, 1, 65537, nullptr,
                    "Connected to SLCD!\r\nSLCD Model: SLCDx\r\n"
                    "file data format match SLCD model\r\n"
                    "Error: Flash too small; have 65536 bytes, need 65537\r\n"},
        FailureCase{"SectorSizeZero", Link::kConverter, 2, 2, 4096,
                    [](sim::SlcdConfig& c) { c.reported_sector_size = 0; },
                    "Connected to SLCD!\r\nSLCD Model: SLCD5\r\n"
                    "file data format match SLCD model\r\n"
                    "Error: SLCD reported an external flash sector size of 0 bytes\r\n"},
        FailureCase{"SilentController", Link::kConverter, 2, 2, 4096,
                    [](sim::SlcdConfig& c) { c.silent = true; }, "...no response from SLCD!\r\n"},
        FailureCase{"SilentController_ComPort", Link::kComPort, 2, 2, 4096,
                    [](sim::SlcdConfig& c) { c.silent = true; }, "...no response from SLCD!\r\n"},
        FailureCase{"ControllerThatNeverPrompts", Link::kConverter, 2, 2, 4096,
                    [](sim::SlcdConfig& c) { c.no_prompt = true; },
                    "...SLCD sent lines but no \">\" prompt within 10000 ms; giving up\r\n"
                    "no response from SLCD!\r\n"},
        FailureCase{"ThreeEraseTimeOuts", Link::kConverter, 2, 2, 12288,
                    [](sim::SlcdConfig& c) {
                      c.slow_erase_sector = 1;
                      c.slow_erase_time = std::chrono::seconds(35);
                    },
                    kUpToErase + "Erasing Error!\r\n"},
        FailureCase{"BangDuringTheDownload", Link::kConverter, 2, 2, 12288,
                    [](sim::SlcdConfig& c) { c.bang_after = 5000; },
                    kUpToProgram + "Programming Error!\r\n"},
        FailureCase{"BangDuringTheDownload_ComPort", Link::kComPort, 2, 2, 12288,
                    [](sim::SlcdConfig& c) { c.bang_after = 300; },
                    kUpToProgram + "Programming Error!\r\n"},
        FailureCase{"DownloadStalls", Link::kConverter, 2, 2, 12288,
                    [](sim::SlcdConfig& c) { c.stall_after = 2000; },
                    kUpToProgram + "Programming Error!\r\n"},
        FailureCase{
            "ChecksumMismatch", Link::kConverter, 2, 2, 4096,
            [](sim::SlcdConfig& c) { c.wrong_checksum = true; },
            kUpToValidate + "Read CRC is not same as calculated CRC!\r\nVerification Error!\r\n"},
        FailureCase{
            "ChecksumMismatch_ComPort", Link::kComPort, 2, 2, 4096,
            [](sim::SlcdConfig& c) { c.wrong_checksum = true; },
            kUpToValidate + "Read CRC is not same as calculated CRC!\r\nVerification Error!\r\n"},
        FailureCase{"LoadingThatNeverEnds", Link::kConverter, 2, 2, 4096,
                    [](sim::SlcdConfig& c) { c.endless_loading = true; },
                    kUpToValidate +
                        "SLCD did not finish loading within 120000 ms; giving up\r\n"
                        "CRC OK but write 2 valid code failed or cannot load SLCD5/+ RAM from "
                        "Flash. \r\nVerification Error!\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DisplaySessionTest, TwoEraseTimeOutsAreSurvived) {
  sim::SlcdConfig config;
  config.model = 2;
  config.slow_erase_sector = 1;
  config.slow_erase_time = std::chrono::seconds(25);  // past two 10 s reads
  MakeUnit(config);
  const auto image = Image(12288, 2);
  WriteImage(image);
  StartOnConverter();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(DisplayLog(), SuccessLog(2));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), unit->display().flash().begin()));
  EXPECT_EQ(unit->display().erase_commands(), 3);  // no command was sent twice
}

TEST_F(DisplaySessionTest, ErasesOneSectorMoreForARemainderAndOnlyThose) {
  sim::SlcdConfig config;
  config.model = 2;
  config.sector_size = 4096;
  MakeUnit(config);
  WriteImage(Image(3 * 4096 + 1, 2));
  StartOnConverter();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_EQ(unit->display().erase_commands(), 4);
  // The old image beyond the erased sectors is untouched.
  EXPECT_NE(unit->display().flash()[4 * 4096], 0xFF);
}

TEST_F(DisplaySessionTest, LoadingLinesAreEachAnsweredUntilThePrompt) {
  sim::SlcdConfig config;
  config.model = 3;
  config.load_steps = 6;
  MakeUnit(config);
  WriteImage(Image(2048, 3));
  StartOnComPort();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->display().loads_done(), 1);
}

TEST_F(DisplaySessionTest, ImageThatShrinksDuringTheDownloadIsAnError) {
  sim::SlcdConfig config;
  config.model = 2;
  MakeUnit(config);
  WriteImage(Image(8192, 2));
  StartOnConverter();
  ASSERT_TRUE(loop.RunUntil(
      [&] { return dialog->m_nState == 18 && dialog->m_display.m_nImageSent >= 1024; },
      std::chrono::hours(1)));
  std::filesystem::resize_file(ImagePath(), 2000);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_TRUE(dialog->log().ends_with(
      "Error: image file ended after 2000 of 8192 bytes\r\nFile Read Error!\r\n"
      "Programming Error!\r\n"))
      << dialog->log();
}

// An image that is missing or too short for its marker is found at "Start":
// the unit's application is never asked to reboot.
TEST_F(DisplaySessionTest, MissingOrShortImageIsRefusedBeforeTheUnitIsTouched) {
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "image file \"slcd.bin\" is missing"},
      {1, "image file \"slcd.bin\" of 1 bytes is shorter than its two-byte marker"},
  };
  sim::SlcdConfig config;
  config.model = 2;
  MakeUnit(config);
  PlugConverter(kConverterSerial, unit.get());
  Init();
  Tick();
  Tick();
  WritePackage(dir.path(), PlainHeader(Header("100")));
  for (const auto& [size, reason] : cases) {
    SCOPED_TRACE(reason);
    std::filesystem::remove(ImagePath());
    if (size > 0) WriteImage(Image(size, 2));
    dialog->m_bStartEnabled = true;  // the previous refusal disabled it
    dialog->OnBnClickedStart();
    EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
    EXPECT_EQ(dialog->log(), "Package error at line 4: " + reason +
                                 ". Nothing was sent to the unit. Update Aborted!\r\n");
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(unit->unit().CommandCount(sim::UnitCommand::kConnect), 0);
    EXPECT_FALSE(unit->handed_over());
    EXPECT_EQ(unit->display().erase_commands(), 0);
  }
}

}  // namespace
}  // namespace orvo::test
