// End-to-end tests of the shell: the real binary driven through pipes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_process.h"
#include "types.h"

namespace {

const std::string Name = std::string("Veltrane ") + VELTRANE_VERSION + (Is64Bit ? " 64bit" : "");
const std::string Banner = Name + " by the Veltrane developers";
const std::string Usage =
    "Usage: veltrane bench [hash size = 128] [threads = 1] [limit = 12] [fen positions file = default] "
    "[depth, time, perft or node limited = depth]";

// One "option" line of the "uci" reply as a front end reads it: the name runs up to " type ", then
// keyword and value pairs follow.
struct ListedOption {
  std::string name, type, defaultValue;
  int min = 0, max = 0;
};

std::optional<ListedOption> read_option_line(const std::string& line) {
  const std::string lead = "option name ";
  const size_t type = line.find(" type ");
  if (line.rfind(lead, 0) != 0 || type == std::string::npos)
    return std::nullopt;
  ListedOption o;
  o.name = line.substr(lead.size(), type - lead.size());
  std::istringstream rest(line.substr(type + 6));
  rest >> o.type;
  std::string word;
  while (rest >> word)
    if (word == "default")
      rest >> o.defaultValue;
    else if (word == "min")
      rest >> o.min;
    else if (word == "max")
      rest >> o.max;
    else
      return std::nullopt;
  return o;
}

std::string lower_case(std::string s) {
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A started engine whose banner has been read and checked.
class UciSession : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine.read_line(), Banner); }

  std::vector<std::string> reply_to(const std::string& line) { return engine.reply_to(line); }

  EngineProcess engine;
};

// The listing as a front end uses it: every option line reads, each name is its own, and what the
// line offers is what "setoption" takes: the default back, a spin's bounds and nothing beyond them,
// a check's true and false, a button pressed.
TEST_F(UciSession, UciListsOptionsThatSetoptionTakesAsListed) {
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "id name " + Name);
  EXPECT_EQ(lines[1], "id author the Veltrane developers");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines.back(), "uciok");

  std::map<std::string, ListedOption> byName;  // "setoption" ignores case, so the key does too
  std::vector<ListedOption> options;
  for (size_t i = 3; i + 1 < lines.size(); i++) {
    const std::optional<ListedOption> o = read_option_line(lines[i]);
    ASSERT_TRUE(o) << lines[i];
    EXPECT_TRUE(byName.emplace(lower_case(o->name), *o).second) << "listed twice: " << o->name;
    options.push_back(*o);
  }

  const std::vector<std::string> none;
  for (const ListedOption& o : options) {
    const std::string set = "setoption name " + o.name + " value ";
    const auto refusal = [&](const std::string& value, const std::string& reason) {
      return std::vector<std::string>{"info string Value " + value + " of option " + o.name +
                                      " refused: " + reason};
    };
    if (o.type == "button") {
      EXPECT_EQ(reply_to("setoption name " + o.name), none) << o.name;
      continue;
    }
    EXPECT_EQ(reply_to(set + o.defaultValue), none) << o.name;
    if (o.type == "spin") {
      EXPECT_LE(o.min, o.max) << o.name;
      const std::string range = std::to_string(o.min) + " to " + std::to_string(o.max);
      for (const int outside : {o.min - 1, o.max + 1})
        EXPECT_EQ(reply_to(set + std::to_string(outside)),
                  refusal(std::to_string(outside), "out of the range " + range));
    } else if (o.type == "check") {
      for (const char* value : {"true", "false"})
        EXPECT_EQ(reply_to(set + value), none) << o.name;
      EXPECT_EQ(reply_to(set + "yes"), refusal("yes", "not true or false"));
      EXPECT_EQ(reply_to(set + o.defaultValue), none) << o.name;
    } else {
      EXPECT_EQ(o.type, "string") << o.name;
    }
  }

  // The names UCI gives a meaning to, with the type a front end expects of each; Threads goes up to
  // the most threads the search has and starts at the number of processors.
  const std::pair<const char*, const char*> standard[] = {{"Hash", "spin"},
                                                          {"Ponder", "check"},
                                                          {"OwnBook", "check"},
                                                          {"MultiPV", "spin"},
                                                          {"UCI_Chess960", "check"},
                                                          {"UCI_AnalyseMode", "check"},
                                                          {"UCI_LimitStrength", "check"},
                                                          {"UCI_Elo", "spin"},
                                                          {"Threads", "spin"}};
  for (const auto& [name, type] : standard) {
    ASSERT_EQ(byName.count(lower_case(name)), 1u) << name;
    EXPECT_EQ(byName.at(lower_case(name)).name, name);
    EXPECT_EQ(byName.at(lower_case(name)).type, type) << name;
  }
  const ListedOption& threads = byName.at("threads");
  EXPECT_EQ(threads.max, MAX_SEARCH_THREADS);
  EXPECT_EQ(threads.defaultValue,
            std::to_string(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, long(MAX_SEARCH_THREADS))));

  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, UciListsDefaultsEvenAfterSetoption) {
  EXPECT_EQ(reply_to("setoption name Hash value 64"), std::vector<std::string>{});
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name Hash type spin default 32 min 4 max 8192"),
            lines.end());
}

TEST_F(UciSession, OnlyTheFirstWordSelectsACaseSensitiveCommand) {
  EXPECT_EQ(reply_to(""), std::vector<std::string>{});
  EXPECT_EQ(reply_to("   \t  "), std::vector<std::string>{});
  EXPECT_EQ(reply_to("Uci"), std::vector<std::string>{"Unknown command: Uci"});
  EXPECT_EQ(reply_to("  foo   bar "), std::vector<std::string>{"Unknown command:   foo   bar "});
  EXPECT_EQ(reply_to("uciok"), std::vector<std::string>{"Unknown command: uciok"});

  engine.send("isready now please");
  EXPECT_EQ(engine.read_line(), "readyok");

  engine.send("quit now");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, SetoptionReportsUnknownNamesAndRefusedValues) {
  EXPECT_EQ(reply_to("setoption name Nonsense value 1"),
            std::vector<std::string>{"No such option: Nonsense"});
  EXPECT_EQ(reply_to("setoption name No Such Thing"),
            std::vector<std::string>{"No such option: No Such Thing"});

  const struct {
    const char* command;
    const char* reply;  // nullptr: none
  } cases[] = {
      {"setoption name hash value 64", nullptr},
      {"setoption name Hash value 256MB", nullptr},
      {"setoption name Clear Hash", nullptr},
      {"setoption name Hash", nullptr},  // no value to refuse
      {"setoption name Ponder value", nullptr},
      {"setoption name Hash value 4294967299",
       "info string Value 4294967299 of option Hash refused: out of the range 4 to 8192"},
      {"setoption name hash value 2",
       "info string Value 2 of option Hash refused: out of the range 4 to 8192"},
      {"setoption name Hash value lots",
       "info string Value lots of option Hash refused: not a number (range 4 to 8192)"},
      {"setoption name MultiPV value 0 lines",
       "info string Value 0 lines of option MultiPV refused: out of the range 1 to 500"},
      {"setoption name Ponder value yes",
       "info string Value yes of option Ponder refused: not true or false"},
      {"setoption name Clear Hash value now",
       "info string Value now of option Clear Hash refused: not true or false"},
      {"setoption", nullptr},
      {"setoption value Hash", nullptr},
      {"setoption name", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reply_to(c.command), c.reply ? std::vector<std::string>{c.reply} : std::vector<std::string>{})
        << c.command;
}

// A front end's "stop" may cross the bestmove of a search that ended on its own.
TEST_F(UciSession, StopAndPonderhitWithNoSearchAreIgnoredSilently) {
  EXPECT_EQ(reply_to("stop"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("ponderhit"), std::vector<std::string>{});
  engine.send("position startpos\ngo depth 1\nstop\nponderhit\nisready");
  const std::vector<std::string> search = engine.read_until("bestmove ");
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
  EXPECT_EQ(engine.read_line(), "readyok");
}

// Run with at most 1 GB of address space, the engine cannot have a 2 GB table: it says so, keeps the
// one it has and goes on playing.
TEST(HashOption, SizeTheMachineCannotGiveKeepsTheTableAndPlaysOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  EngineProcess engine("/bin/sh", {"-c", std::string("ulimit -v 1000000 && exec '") + VELTRANE_BINARY + "'"});
  EXPECT_EQ(engine.read_line(), Banner);
  EXPECT_EQ(engine.reply_to("setoption name Hash value 2048"),
            std::vector<std::string>{
                "info string Cannot allocate 2048 MB for the transposition table: keeping 32 MB"});
  EXPECT_EQ(engine.reply_to("setoption name Hash value 64"), std::vector<std::string>{});
  engine.send("position startpos\ngo depth 4");
  const std::vector<std::string> search = engine.read_until("bestmove ");
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(UciSession, EndOfInputEndsTheProgramLikeQuit) {
  engine.send("isready");
  EXPECT_EQ(engine.read_line(), "readyok");
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, OddLinesNeitherCrashNorHang) {
  std::string binary;
  for (int c = 0; c < 256; c++)
    if (c != '\n')
      binary += char(c);
  const std::string longLine(100000, 'x');
  const std::string longWords =
      "setoption name " + std::string(50000, 'a') + " value " + std::string(50000, 'b');

  EXPECT_EQ(reply_to(binary), std::vector<std::string>{"Unknown command: " + binary});
  EXPECT_EQ(reply_to(std::string(1, '\0') + "uci"),
            std::vector<std::string>{"Unknown command: " + std::string(1, '\0') + "uci"});
  EXPECT_EQ(reply_to(longLine), std::vector<std::string>{"Unknown command: " + longLine});
  EXPECT_EQ(reply_to(std::string(100000, ' ')), std::vector<std::string>{});
  EXPECT_EQ(reply_to(longWords), std::vector<std::string>{"No such option: " + std::string(50000, 'a')});
  EXPECT_EQ(reply_to("setoption name \xff\x80\xc3 value \x01"),
            std::vector<std::string>{"No such option: \xff\x80\xc3"});

  // A last line without a line end is still a command.
  engine.send_raw("isready");
  engine.close_input();
  EXPECT_EQ(engine.read_line(), "readyok");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(CommandLine, HelpAndVersionAnswerAndSucceed) {
  const struct {
    const char* arg;
    std::string first;
  } cases[] = {{"--help", "Usage: veltrane [--help | -h | --version]"},
               {"-h", "Usage: veltrane [--help | -h | --version]"},
               {"--version", Name}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EngineProcess engine({c.arg});
    engine.close_input();
    const std::vector<std::string> lines = engine.read_all();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first);
    // Help holds the bench usage line; neither starts the engine and prints its banner.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), Usage) != lines.end(), c.first != Name);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), Banner), lines.end());
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.error_output(), "");
  }
}

TEST(CommandLine, AnythingButUciModeBenchHelpOrVersionPrintsTheUsageLineAndFails) {
  const std::vector<std::vector<std::string>> wrong = {
      {"uci"},     {"Bench"},         {"bench", "64", "1", "10", "default", "depth", "extra"},
      {"--bogus"}, {"--Help"},        {"--help", "bench"},
      {"-v"},      {"--version", "x"}};
  for (const auto& args : wrong) {
    EngineProcess engine(args);
    engine.close_input();
    EXPECT_EQ(engine.read_all(), std::vector<std::string>{Usage})
        << args[0] << " with " << args.size() << " words";
    EXPECT_EQ(engine.wait_exit(), 1);
  }
}

}  // namespace
