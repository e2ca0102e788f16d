// End-to-end runs of the Ethernet update on the virtual clock.
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>

#include "ethernet/ethernet_messages.h"
#include "tests/ethernet/ethernet_fixture.h"

namespace orvo::test {
namespace {

enum class Choice { kFirstUnit, kNotInList, kStop, kNone };

struct RunCase {
  const char* name;
  sim::EthernetUnitConfig unit;
  Choice choice;
  Outcome outcome;
  std::vector<std::string> log_parts;  // in this order in the log
  std::vector<std::string> command_lines;
  bool memory_is_image;
};

sim::EthernetUnitConfig Unit(void (*edit)(sim::EthernetUnitConfig&)) {
  sim::EthernetUnitConfig config;
  edit(config);
  return config;
}

const std::vector<RunCase>& Cases() {
  static const std::vector<RunCase> cases = {
      {"Normal",
       Unit([](auto&) {}),
       Choice::kFirstUnit,
       Outcome::kSucceeded,
       {"Erasing...... \r\nErase Finished\r\nProgramming, Please Wait...\r\nProgramming "
        "Complete!\r\nUpdate Complete!\r\n"},
       {kPassword, "BOOT"},
       true},
      {"NoDiscoveryReply",
       Unit([](auto& u) {
         u.answers_discovery = false;
         u.in_bootloader = true;
       }),
       Choice::kNone,
       Outcome::kSucceeded,
       {"Programming Complete!\r\nUpdate Complete!\r\n"},
       {},
       true},
      {"PasswordRejectedOnce",
       Unit([](auto& u) { u.rejected_passwords = 1; }),
       Choice::kFirstUnit,
       Outcome::kSucceeded,
       {"Update Complete!\r\n"},
       {kPassword, kPassword, "BOOT"},
       true},
      {"PasswordRejectedTwice",
       Unit([](auto& u) { u.rejected_passwords = 2; }),
       Choice::kFirstUnit,
       Outcome::kFailed,
       {"Update Abort!\r\n"},
       {kPassword, kPassword},
       false},
      {"NotInList",
       Unit([](auto& u) { u.in_bootloader = true; }),
       Choice::kNotInList,
       Outcome::kSucceeded,
       {"Update Complete!\r\n"},
       {},
       true},
      {"TwoUnits",
       Unit([](auto& u) {
         u.answers_discovery = false;
         u.in_bootloader = true;
         u.second_unit = true;
       }),
       Choice::kNone,
       Outcome::kFailed,
       {"More than 1 units are under power on sequence. \r\nPlase make sure no other units "
        "doing power on when you try to do update. \r\nClose application and try "
        "again.Update Abort!\r\n"},
       {},
       false},
      {"DataErrorStatus",
       Unit([](auto& u) {
         u.in_bootloader = true;
         u.answers_discovery = false;
         u.error_data_message = 2;
         u.error_status = 0x0840;
       }),
       Choice::kNone,
       Outcome::kFailed,
       {"Error during programming!\r\n --- record frame length error.\r\n --- record checksum "
        "error.\r\nProgramming Error!\r\n"},
       {},
       false},
      {"DataTimeout",
       Unit([](auto& u) {
         u.in_bootloader = true;
         u.answers_discovery = false;
         u.silent_data_message = 3;
       }),
       Choice::kNone,
       Outcome::kFailed,
       {"Timeout error during programming!\r\nProgramming Error!\r\n"},
       {},
       false},
      {"EraseTimeout",
       Unit([](auto& u) {
         u.in_bootloader = true;
         u.answers_discovery = false;
         u.silent_erase = true;
       }),
       Choice::kNone,
       Outcome::kFailed,
       {"Erasing...... \r\nErase error. \r\n"},
       {},
       false},
      {"ResetNotConfirmed",
       Unit([](auto& u) {
         u.in_bootloader = true;
         u.answers_discovery = false;
         u.silent_reset = true;
       }),
       Choice::kNone,
       Outcome::kFailed,
       {"Programming Complete!\r\n", std::string(eth_msg::kResetNotConfirmed)},
       {},
       true},
      {"NoUnitAtAll",
       Unit([](auto& u) { u.answers_discovery = false; }),
       Choice::kNone,
       Outcome::kFailed,
       {"Cannot Capture the target unit, check and retry again \r\nUpdate Abort!\r\n"},
       {},
       false},
      {"StopInDialog",
       Unit([](auto&) {}),
       Choice::kStop,
       Outcome::kAborted,
       {"Update Abort!\r\n"},
       {},
       false},
  };
  return cases;
}

class EthernetRunTest : public EthernetSessionTest,
                        public ::testing::WithParamInterface<std::tuple<RunCase, Pacing>> {};

TEST_P(EthernetRunTest, RunsAsTheUnitAnswers) {
  const RunCase& c = std::get<0>(GetParam());
  dialog->m_options.pacing = std::get<1>(GetParam());
  const auto image = ImageBytes(100);
  WritePackageAndImage(image);
  sim::EthernetUnit& unit = AddUnit(c.unit);
  Init();
  ASSERT_TRUE(view.boxes.empty());
  Start();
  if (c.choice != Choice::kNone) {
    ASSERT_TRUE(RunToChoice());
    EXPECT_TRUE(BoxShown(eth_msg::kSelectTargetAction));
    EXPECT_EQ(dialog->m_eth.m_ethernetDlg.GetEntry(0), "K450");
    EXPECT_EQ(dialog->m_eth.m_ethernetDlg.ip_address(), kUnitHost);
    switch (c.choice) {
      case Choice::kFirstUnit:
        Choose("K450");
        break;
      case Choice::kNotInList:
        Choose("NotInList");
        break;
      default:
        loop.Post([this] { dialog->m_eth.m_ethernetDlg.OnBnClickedStop(); });
        break;
    }
  }
  // The log is complete when the outcome is final: the command line stops
  // there.
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(dialog->outcome(), c.outcome) << view.log;
  std::size_t at = 0;
  for (const auto& part : c.log_parts) {
    const std::size_t found = view.log.find(part, at);
    EXPECT_NE(found, std::string::npos) << "missing: " << part << "\nlog:\n" << view.log;
    if (found != std::string::npos) at = found + part.size();
  }
  EXPECT_EQ(unit.command_lines(), c.command_lines);
  if (c.memory_is_image) {
    EXPECT_EQ(unit.memory(), image);
    EXPECT_EQ(unit.data_sizes(), (std::vector<std::size_t>{24, 24, 24, 24, 4}));
  }
  if (c.choice == Choice::kNone) {
    EXPECT_FALSE(BoxShown(eth_msg::kSelectTargetAction));
  }
  // The session ends stepping, leaves "Start" disabled and shows the window.
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_TRUE(view.window_shown);
  EXPECT_FALSE(dialog->m_eth.m_ethernetDlg.IsOpen());
  // The password never leaves the session.
  for (const auto& event : view.events) {
    EXPECT_EQ(event.text.find("1234"), std::string::npos) << event.kind << ": " << event.text;
  }
  EXPECT_EQ(view.log.find("1234"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ethernet, EthernetRunTest,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast)),
                         [](const auto& param_info) {
                           return std::string(std::get<1>(param_info.param) == Pacing::kFast
                                                  ? "Fast"
                                                  : "") +
                                  std::get<0>(param_info.param).name;
                         });

// A package named by path, under another name and outside the working
// folder: the image sent is the one beside it, not the working folder's.
TEST_F(EthernetSessionTest, APackageNamedByPathTakesTheImageBesideIt) {
  TempDir elsewhere;
  const auto image = ImageBytes(100);
  WritePackageAndImage(image, elsewhere.path() / "k450-v2.eec");
  const auto decoy = ImageBytes(40);
  std::ofstream(dir.path() / "image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(decoy.data()),
             static_cast<std::streamsize>(decoy.size()));
  dialog->m_options.package = elsewhere.path() / "k450-v2.eec";
  sim::EthernetUnit& unit = AddUnit({});
  Init();
  Start();
  ASSERT_TRUE(RunToChoice()) << view.log;
  Choose("K450");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << view.log;
  EXPECT_EQ(unit.memory(), image);
}

TEST_F(EthernetSessionTest, NormalRunShowsProgressAndBytes) {
  WritePackageAndImage(ImageBytes(100));
  AddUnit({});
  Init();
  Start();
  ASSERT_TRUE(RunToChoice());
  // The information box lists the reply.
  const std::string& info = dialog->m_eth.m_ethernetDlg.info();
  EXPECT_NE(info.find("ORVO1 #:K450 \r\nMac Address: 00-04-A3-12-34-56 \r\nIP Address:  "
                      "10.77.0.2\r\n-------------------------------\r\n"),
            std::string::npos)
      << info;
  EXPECT_EQ(dialog->m_eth.m_ethernetDlg.GetEntry(1), "NotInList");
  Choose("K450");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.progress_history, (std::vector<int>{25, 25, 49, 73, 97, 97, 97}));
  EXPECT_EQ(view.label, "Processing Bytes: 00064");
  EXPECT_EQ(dialog->m_eth.m_unitSocket.m_nUnits, 1);
  EXPECT_EQ(dialog->m_eth.m_unitSocket.m_nTargetId, 0x2A17);
}

TEST_F(EthernetSessionTest, ScannedUnitIsListedOnceWithItsInformation) {
  WritePackageAndImage(ImageBytes(30));
  sim::EthernetUnitConfig config;
  config.answers_discovery = false;
  config.in_bootloader = true;
  AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(loop.RunUntil([this] { return dialog->m_nState == 9; }, std::chrono::seconds(30)));
  EXPECT_EQ(dialog->m_eth.m_ethernetDlg.GetCount(), 1);
  EXPECT_EQ(dialog->m_eth.m_ethernetDlg.GetEntry(0), "2a17");
  EXPECT_EQ(dialog->m_eth.m_ethernetDlg.ip_address(), "10.77.0.2");
  EXPECT_NE(
      dialog->m_eth.m_ethernetDlg.info().find("Target address: 230.10.10.11\r\nDRU ID:        "
                                              "        2A17\r\nIP Adress:           10.77.0.2 "),
      std::string::npos)
      << dialog->m_eth.m_ethernetDlg.info();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
}

// An empty or missing image is found at "Start", before the unit is
// captured and erased.
class EthernetImageRefusalTest : public EthernetSessionTest {
 protected:
  void ExpectRefusedUntouched(const std::string& reason) {
    sim::EthernetUnitConfig config;
    config.in_bootloader = true;
    sim::EthernetUnit& unit = AddUnit(config);
    Init();
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(view.log, "Package error at line 4: " + reason +
                            ". Nothing was sent to the unit. Update Aborted!\r\n");
    EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
    EXPECT_TRUE(unit.command_lines().empty());
    EXPECT_TRUE(unit.data_sizes().empty());
    EXPECT_FALSE(view.start_enabled);
  }
};

TEST_F(EthernetImageRefusalTest, EmptyImage) {
  WritePackageAndImage({});
  ExpectRefusedUntouched("image file \"image.bin\" is empty");
}

TEST_F(EthernetImageRefusalTest, MissingImage) {
  WritePackageAndImage({});
  std::filesystem::remove(dir.path() / "image.bin");
  ExpectRefusedUntouched("image file \"image.bin\" is missing");
}

#if !defined(_WIN32)
// An image swapped for a FIFO after "Start" fails the transfer instead of
// waiting for a writer with the unit erased.
TEST_F(EthernetSessionTest, AnImageSwappedForAFifoAfterStartFailsTheTransfer) {
  WritePackageAndImage(ImageBytes(48));
  sim::EthernetUnitConfig config;
  config.answers_discovery = false;
  config.in_bootloader = true;
  AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(loop.RunUntil([this] { return dialog->m_nState == 11; }, std::chrono::seconds(60)));
  const auto image = dir.path() / "image.bin";
  std::filesystem::remove(image);
  ASSERT_EQ(::mkfifo(image.c_str(), 0600), 0);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed) << view.log;
  EXPECT_NE(view.log.find("Programming Error!"), std::string::npos) << view.log;
}
#endif

TEST_F(EthernetSessionTest, ShortImageProgressStaysInRange) {
  WritePackageAndImage(ImageBytes(30));
  sim::EthernetUnitConfig config;
  config.answers_discovery = false;
  config.in_bootloader = true;
  sim::EthernetUnit& unit = AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_EQ(unit.memory(), ImageBytes(30));
  for (int pos : view.progress_history) {
    EXPECT_GE(pos, 25);
    EXPECT_LE(pos, 97);
  }
}

TEST_F(EthernetSessionTest, FailedDataSendsAreRetriedThreeTimes) {
  WritePackageAndImage(ImageBytes(48));
  sim::EthernetUnitConfig config;
  config.answers_discovery = false;
  config.in_bootloader = true;
  sim::EthernetUnit& unit = AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(loop.RunUntil([this] { return dialog->m_nState == 11; }, std::chrono::seconds(60)));
  sockets.FailNextSends(3);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << view.log;
  EXPECT_EQ(unit.memory(), ImageBytes(48));
  EXPECT_TRUE(BoxShown("Server Socket failed to send: 10055"));
}

TEST_F(EthernetSessionTest, FourFailedDataSendsEndTheTransfer) {
  WritePackageAndImage(ImageBytes(48));
  sim::EthernetUnitConfig config;
  config.answers_discovery = false;
  config.in_bootloader = true;
  AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(loop.RunUntil([this] { return dialog->m_nState == 11; }, std::chrono::seconds(60)));
  sockets.FailNextSends(4);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_NE(view.log.find(" Sending data Error during programming!\r\nProgramming Error!\r\n"),
            std::string::npos)
      << view.log;
}

TEST_F(EthernetSessionTest, SilentUnitAfterConfirmLeadsToTheScan) {
  // Nobody listens on TCP 9761 at the chosen address: after 100 ticks the
  // sequence scans, and the unit already in bootloader mode is updated.
  WritePackageAndImage(ImageBytes(24));
  sim::EthernetUnitConfig config;
  config.in_bootloader = true;
  sim::EthernetUnit& unit = AddUnit(config);
  network.StopListening(kUnitHost, kCommandPort);
  Init();
  Start();
  ASSERT_TRUE(RunToChoice());
  Choose("K450");
  ASSERT_TRUE(loop.RunUntil([this] { return dialog->m_nState == 6; }, std::chrono::seconds(5)));
  const Duration waited_from = clock.Now();
  ASSERT_TRUE(loop.RunUntil([this] { return dialog->m_nState == 0; }, std::chrono::seconds(10)));
  EXPECT_GE(clock.Now() - waited_from, std::chrono::milliseconds(100 * 50));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_EQ(unit.memory(), ImageBytes(24));
}

TEST_F(EthernetSessionTest, SocketLayerThatCannotStartRefusesAtStart) {
  WritePackageAndImage(ImageBytes(10));
  sockets.set_startup_ok(false);
  Init();
  ASSERT_FALSE(init_boxes.empty());
  EXPECT_EQ(init_boxes[0].text, "Socket Init Failed");
  Start();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
  EXPECT_TRUE(BoxShown(" Socket Create() failed, cannot start"));
  EXPECT_TRUE(dialog->m_bSerialPath);
}

TEST_F(EthernetSessionTest, SocketCreateFailureShowsTheErrorCode) {
  sockets.set_create_fails(true);
  Init();
  ASSERT_FALSE(init_boxes.empty());
  EXPECT_EQ(init_boxes[0].text, "Send Socket Create() failed: 10055");
  EXPECT_FALSE(dialog->m_eth.m_unitSocket.m_bReady);
}

}  // namespace
}  // namespace orvo::test
