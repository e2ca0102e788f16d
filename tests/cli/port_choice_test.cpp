#include "cli/port_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/options.h"

namespace orvo {
namespace {

const std::vector<std::string> kPorts = {"/dev/ttyUSB0", "/dev/ttyACM0", "3"};

TEST(PortChoiceTest, FindsEntriesByNameThenIndex) {
  EXPECT_EQ(FindPortEntry(kPorts, "/dev/ttyACM0"), 1);
  EXPECT_EQ(FindPortEntry(kPorts, "0"), 0);
  EXPECT_EQ(FindPortEntry(kPorts, "3"), 2);  // a name wins over an index
  EXPECT_EQ(FindPortEntry(kPorts, "4"), std::nullopt);
  EXPECT_EQ(FindPortEntry(kPorts, "-1"), std::nullopt);
  EXPECT_EQ(FindPortEntry(kPorts, "1x"), std::nullopt);
  EXPECT_EQ(FindPortEntry(kPorts, "/dev/ttyS0"), std::nullopt);
}

// Runs a chooser over `input` (the terminal) and returns what it posted.
struct ChooserRun {
  std::vector<PortChooser::Answer> answers;
  std::string err;
  bool refused = false;
};

ChooserRun Choose(std::optional<std::string> port, bool try_later, bool interactive,
                  const std::string& input, int lists = 1) {
  std::FILE* in = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  ChooserRun run;
  PortChooser chooser(port, try_later, interactive, in, err);
  chooser.set_post([&](PortChooser::Answer a) { run.answers.push_back(a); });
  chooser.OnList({});  // the dialog opens with an empty list: nothing to answer yet
  for (int i = 0; i < lists; ++i) chooser.OnList(kPorts);
  run.refused = chooser.refused();
  std::rewind(err);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, err)) run.err += buffer;
  std::fclose(in);
  std::fclose(err);
  return run;
}

TEST(PortChoiceTest, AnswersTheDialogOnce) {
  using A = PortChooser::Answer;
  struct Case {
    const char* name;
    std::optional<std::string> port;
    bool try_later;
    bool interactive;
    std::string input;
    std::vector<std::pair<A::Kind, int>> expected;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"--port by name", "/dev/ttyACM0", false, false, "", {{A::kConnect, 1}}, false},
      {"--port by index", "0", false, true, "", {{A::kConnect, 0}}, false},
      {"--try-later", std::nullopt, true, true, "", {{A::kTryLater, -1}}, false},
      {"--port not listed", "/dev/ttyS9", false, false, "", {{A::kTryLater, -1}}, true},
      {"no terminal", std::nullopt, false, false, "", {{A::kTryLater, -1}}, true},
      {"typed index", std::nullopt, false, true, "1\n", {{A::kConnect, 1}}, false},
      {"typed name after a wrong one",
       std::nullopt,
       false,
       true,
       "ttyX\n/dev/ttyUSB0\n",
       {{A::kConnect, -1}, {A::kConnect, 0}},
       false},
      {"empty line", std::nullopt, false, true, "\n", {{A::kTryLater, -1}}, false},
      {"end of input", std::nullopt, false, true, "", {{A::kTryLater, -1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChooserRun run = Choose(c.port, c.try_later, c.interactive, c.input, 2);
    ASSERT_EQ(run.answers.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(run.answers[i].kind, c.expected[i].first);
      EXPECT_EQ(run.answers[i].index, c.expected[i].second);
    }
    EXPECT_EQ(run.refused, c.refused);
    if (c.refused) {
      EXPECT_NE(run.err.find("  1: /dev/ttyACM0\n"), std::string::npos) << run.err;
    }
  }
}

// The question on the terminal yields to a stop (Ctrl-C, the time limit):
// nothing is read and nothing answered; once input waits, it is read.
TEST(PortChoiceTest, AStopWhileAskingLeavesTheQuestionUnanswered) {
  std::FILE* in = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(in && err);
  std::fputs("1\n", in);
  std::rewind(in);
  std::vector<PortChooser::Answer> answers;
  bool stopped = true;
  int waits = 0;
  PortChooser chooser(std::nullopt, false, true, in, err);
  chooser.set_post([&](PortChooser::Answer a) { answers.push_back(a); });
  chooser.set_input_wait([&] {
    ++waits;
    return !stopped;
  });
  chooser.OnList(kPorts);
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(std::ftell(in), 0);

  stopped = false;
  chooser.OnList(kPorts);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, PortChooser::Answer::kConnect);
  EXPECT_EQ(answers[0].index, 1);
  std::fclose(in);
  std::fclose(err);
}

TEST(PortChoiceTest, OptionsTakeAPortOrTryLater) {
  std::string error;
  auto options = ParseCliOptions({"--port", "/dev/ttyUSB1"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->port, "/dev/ttyUSB1");
  options = ParseCliOptions({"--try-later"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->try_later);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port", ""}, {"--port", "0", "--try-later"}}) {
    error.clear();
    EXPECT_FALSE(ParseCliOptions(args, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace orvo
