#include "app/session_messages.h"
#include "tests/links/sim_session_fixture.h"

namespace orvo::test {
namespace {

class ConverterStartTest : public SimSessionTest {
 protected:
  // Lets the monitor see what is attached, writes a package for `protocol`
  // and presses "Start".
  void StartWith(const char* protocol = "1310") {
    Init();
    Tick();
    Tick();
    HeaderFields fields;
    fields.protocol = protocol;
    WritePackage(dir.path(), AcceptedPlain(fields));
    dialog->m_serial.m_achUnitAddr = {'0', 'A'};
    dialog->OnBnClickedStart();
  }
};

struct Refusal {
  const char* name;
  void (*attach)(SimSessionTest&);
  std::string_view box;
  bool start_enabled;
  int device_count_after;
};

class ConverterRefusalTest : public ConverterStartTest,
                             public ::testing::WithParamInterface<Refusal> {};

TEST_P(ConverterRefusalTest, ShowsItsWarningAndArmsNothing) {
  const Refusal& refusal = GetParam();
  refusal.attach(*this);
  StartWith();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, "Warning");
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::kWarning);
  EXPECT_EQ(view.boxes[0].text, refusal.box);
  EXPECT_EQ(view.start_enabled, refusal.start_enabled);
  EXPECT_EQ(dialog->m_links.m_nDeviceCount, refusal.device_count_after);
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_TRUE(dialog->m_bSerialPath);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
  EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterRefusalTest,
                         ::testing::Values(Refusal{"TwoConverters",
                                                   [](SimSessionTest& session) {
                                                     session.PlugConverter("A1");
                                                     session.PlugConverter("B2");
                                                   },
                                                   msg::kTwoOrMoreConverters, true, 2},
                                           Refusal{"OneHeldByAnotherProgram",
                                                   [](SimSessionTest& session) {
                                                     session.PlugConverter("A1");
                                                     session.d2xx.SetOpenElsewhere("A1", true);
                                                   },
                                                   msg::kConverterNotReady, false, 0},
                                           Refusal{"NoConverter", [](SimSessionTest&) {},
                                                   msg::kNoConverter, false, 0}),
                         [](const ::testing::TestParamInfo<Refusal>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(ConverterStartTest, OneReadyConverterArmsTheUpdateOnItsSlot) {
  PlugConverter("A1");
  PlugConverter("B2");
  Init();
  Tick();
  d2xx.Unplug("A1");
  Tick();  // slot 0 is gone, slot 1 holds B2
  HeaderFields fields;
  WritePackage(dir.path(), AcceptedPlain(fields));
  dialog->m_nState = 9;
  dialog->OnBnClickedStart();
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(dialog->m_nLinkIndex, 1);
  EXPECT_EQ(dialog->m_nState, 0);
  EXPECT_TRUE(dialog->m_bStepping);
  EXPECT_TRUE(view.start_enabled);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);  // state 0 opens it again
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
}

TEST_F(ConverterStartTest, StartResetsTheUnitAddress) {
  PlugConverter("A1");
  StartWith("851");
  EXPECT_EQ(dialog->m_serial.m_achUnitAddr[0], '0');
  EXPECT_EQ(dialog->m_serial.m_achUnitAddr[1], '1');
  EXPECT_TRUE(dialog->m_bStepping);
}

TEST_F(ConverterStartTest, AfterTheTwoConverterWarningUnpluggingOneLetsStartArm) {
  PlugConverter("A1");
  PlugConverter("B2");
  StartWith();
  ASSERT_EQ(dialog->outcome(), Outcome::kRefused);
  d2xx.Unplug("B2");
  Tick();
  view.boxes.clear();
  dialog->OnBnClickedStart();
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(dialog->m_nLinkIndex, 0);
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
}

}  // namespace
}  // namespace orvo::test
