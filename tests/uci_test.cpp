// End-to-end tests of the shell: the real binary driven through pipes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_process.h"
#include "types.h"

namespace {

// The banner, the "id name" line and the "--version" answer are all compared with this one string,
// so a change in the form of the name shows up in each of those tests.
const std::string Name = std::string("Veltrane ") + VELTRANE_VERSION + (Is64Bit ? " 64bit" : "");
const std::string Banner = Name + " by the Veltrane developers";
// The two literals join into a single line without a line end. The command line tests compare it
// with one whole output line, so every blank and bracket counts.
const std::string Usage =
    "Usage: veltrane bench [hash size = 128] [threads = 1] [limit = 12] [fen positions file = default] "
    "[depth, time, perft or node limited = depth]";

// The result is compared as a whole with the engine's answer, so the order of the lines matters as
// much as their text. Two defaults depend on the machine running the test and are worked out here;
// the rest are fixed.
std::vector<std::string> expected_option_lines() {
  // sysconf answers -1 when it cannot tell, which the clamp turns into 1; a machine with 32
  // processors gives 16, the maximum of the Threads option.
  const long cpus = std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, 16L);
  const std::string threads = std::to_string(cpus);
  // The default sits at one end of the option's range of 4 to 7: with 6 processors it is 4, with 8
  // or more it is 7.
  const std::string splitDepth = cpus >= 8 ? "7" : "4";
  return {
      "option name Use Search Log type check default false",
      "option name Search Log Filename type string default SearchLog.txt",
      "option name Book File type string default book.bin",
      "option name Best Book Move type check default false",
      "option name Mobility (Middle Game) type spin default 100 min 0 max 200",
      "option name Mobility (Endgame) type spin default 100 min 0 max 200",
      "option name Pawn Structure (Middle Game) type spin default 100 min 0 max 200",
      "option name Pawn Structure (Endgame) type spin default 100 min 0 max 200",
      "option name Passed Pawns (Middle Game) type spin default 100 min 0 max 200",
      "option name Passed Pawns (Endgame) type spin default 100 min 0 max 200",
      "option name Space type spin default 100 min 0 max 200",
      "option name Aggressiveness type spin default 100 min 0 max 200",
      "option name Cowardice type spin default 100 min 0 max 200",
      "option name Check Extension (PV nodes) type spin default 2 min 0 max 2",
      "option name Check Extension (non-PV nodes) type spin default 1 min 0 max 2",
      "option name Single Evasion Extension (PV nodes) type spin default 2 min 0 max 2",
      "option name Single Evasion Extension (non-PV nodes) type spin default 2 min 0 max 2",
      "option name Mate Threat Extension (PV nodes) type spin default 2 min 0 max 2",
      "option name Mate Threat Extension (non-PV nodes) type spin default 2 min 0 max 2",
      "option name Pawn Push to 7th Extension (PV nodes) type spin default 1 min 0 max 2",
      "option name Pawn Push to 7th Extension (non-PV nodes) type spin default 1 min 0 max 2",
      "option name Passed Pawn Extension (PV nodes) type spin default 1 min 0 max 2",
      "option name Passed Pawn Extension (non-PV nodes) type spin default 0 min 0 max 2",
      "option name Pawn Endgame Extension (PV nodes) type spin default 2 min 0 max 2",
      "option name Pawn Endgame Extension (non-PV nodes) type spin default 2 min 0 max 2",
      "option name Minimum Split Depth type spin default " + splitDepth + " min 4 max 7",
      "option name Maximum Number of Threads per Split Point type spin default 5 min 4 max 8",
      "option name Threads type spin default " + threads + " min 1 max 16",
      "option name Use Sleeping Threads type check default false",
      "option name Hash type spin default 32 min 4 max 8192",
      "option name Clear Hash type button",
      "option name Ponder type check default true",
      "option name OwnBook type check default true",
      "option name MultiPV type spin default 1 min 1 max 500",
      "option name Emergency Move Horizon type spin default 40 min 0 max 50",
      "option name Emergency Base Time type spin default 200 min 0 max 60000",
      "option name Emergency Move Time type spin default 70 min 0 max 5000",
      "option name Minimum Thinking Time type spin default 20 min 0 max 5000",
      "option name Preserve Analysis type check default true",
      "option name UCI_Chess960 type check default false",
      "option name UCI_AnalyseMode type check default false",
      "option name Skill Level type spin default 20 min 0 max 20",
      "option name UCI_LimitStrength type check default false",
      "option name UCI_Elo type spin default 2600 min 600 max 2600",
      "option name Move Overhead type spin default 0 min 0 max 5000",
      "option name UCI_ShowWDL type check default false",
  };
}

// A started engine whose banner has been read and checked.
class UciSession : public testing::Test {
 protected:
  // Reading the banner here means that the next line a test reads belongs to its own first
  // command. A wrong banner is a fatal failure, and the test body is then not run.
  void SetUp() override { ASSERT_EQ(engine.read_line(), Banner); }

  // An empty vector means that the command printed nothing, which is how the tests below check for
  // silence.
  std::vector<std::string> reply_to(const std::string& line) { return engine.reply_to(line); }

  // GoogleTest builds a new fixture for each test, so each one gets its own process, and options
  // set in one test cannot reach another.
  EngineProcess engine;
};

TEST_F(UciSession, UciListsIdentityAndEveryOptionWithItsDefault) {
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");

  // The empty string is the blank line between the identity lines and the options.
  std::vector<std::string> expected = {"id name " + Name, "id author the Veltrane developers", ""};
  const std::vector<std::string> options = expected_option_lines();
  // This checks the expected list itself: a comma left out between two literals would join them
  // into one string and lower the count.
  ASSERT_EQ(options.size(), 46u);
  expected.insert(expected.end(), options.begin(), options.end());
  expected.push_back("uciok");
  EXPECT_EQ(lines, expected);

  // Leaving with status 0 and no line left to read also shows that nothing followed "uciok".
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, UciListsDefaultsEvenAfterSetoption) {
  // The silent reply shows that 64 was accepted, so the listing below is made while the current
  // value differs from the default.
  EXPECT_EQ(reply_to("setoption name Hash value 64"), std::vector<std::string>{});
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");
  // The line must still say 32. The full list is compared in the test before this one, so looking
  // for this single line is enough.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name Hash type spin default 32 min 4 max 8192"),
            lines.end());
}

TEST_F(UciSession, OnlyTheFirstWordSelectsACaseSensitiveCommand) {
  // A line that is empty or holds only blanks and tabs has no first word, so it is skipped without
  // a complaint.
  EXPECT_EQ(reply_to(""), std::vector<std::string>{});
  EXPECT_EQ(reply_to("   \t  "), std::vector<std::string>{});
  EXPECT_EQ(reply_to("Uci"), std::vector<std::string>{"Unknown command: Uci"});
  // The message repeats the line as it was sent, with its leading and inner blanks, although only
  // the first word decided that it is unknown.
  EXPECT_EQ(reply_to("  foo   bar "), std::vector<std::string>{"Unknown command:   foo   bar "});
  // The whole word has to match: beginning with "uci" does not make this the "uci" command.
  EXPECT_EQ(reply_to("uciok"), std::vector<std::string>{"Unknown command: uciok"});

  // Further words after a command that needs none are ignored, here and for "quit now" below.
  engine.send("isready now please");
  EXPECT_EQ(engine.read_line(), "readyok");

  engine.send("quit now");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, SetoptionReportsUnknownNamesAndRefusedValues) {
  // The name runs up to the word "value", so the message leaves out the value.
  EXPECT_EQ(reply_to("setoption name Nonsense value 1"),
            std::vector<std::string>{"No such option: Nonsense"});
  // Without the word "value", everything after "name" belongs to the name.
  EXPECT_EQ(reply_to("setoption name No Such Thing"),
            std::vector<std::string>{"No such option: No Such Thing"});

  // A refusal repeats the value as typed but spells the option its own way, so "hash value 2" is
  // reported for Hash. A number is read from the front of the text: "256MB" counts as 256 and "0
  // lines" as 0, which is out of range, while "lots" has no digits and is not a number. The last
  // three lines lack "name" or the name itself and are passed over in silence.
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
  // One engine takes all the commands in turn, so each one also runs after the refusals before it.
  // The command is printed with a mismatch to tell the cases apart.
  for (const auto& c : cases)
    EXPECT_EQ(reply_to(c.command), c.reply ? std::vector<std::string>{c.reply} : std::vector<std::string>{})
        << c.command;
}

// A front end's "stop" may cross the bestmove of a search that ended on its own.
TEST_F(UciSession, StopAndPonderhitWithNoSearchAreIgnoredSilently) {
  EXPECT_EQ(reply_to("stop"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("ponderhit"), std::vector<std::string>{});
  // All lines go out in one write, so "stop" and "ponderhit" may arrive during the search or after
  // it has ended. Both orders have to give the same result.
  engine.send("position startpos\ngo depth 1\nstop\nponderhit\nisready");
  const std::vector<std::string> search = engine.read_until("bestmove ");
  // This has to be fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(search.empty());
  // Searching backwards from position 0 can only match at the start, so this asks whether the line
  // begins with "bestmove ". The move itself is left open.
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
  // Anything printed for the late "stop" or "ponderhit" would be read here in place of "readyok".
  EXPECT_EQ(engine.read_line(), "readyok");
}

// Run with at most 1 GB of address space, the engine cannot have a 2 GB table: it says so, keeps the
// one it has and goes on playing.
TEST(HashOption, SizeTheMachineCannotGiveKeepsTheTableAndPlaysOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  // The shell sets the limit, which it counts in units of 1024 bytes, and exec then replaces the
  // shell with the engine, so the pipes and the exit status are the engine's own. The inner quotes
  // keep a path with blanks in one piece. The fixture is not used because its engine starts
  // without a limit.
  EngineProcess engine("/bin/sh", {"-c", std::string("ulimit -v 1000000 && exec '") + VELTRANE_BINARY + "'"});
  EXPECT_EQ(engine.read_line(), Banner);
  // The size named as kept is the default 32 MB, as no other size has been set yet.
  EXPECT_EQ(engine.reply_to("setoption name Hash value 2048"),
            std::vector<std::string>{
                "info string Cannot allocate 2048 MB for the transposition table: keeping 32 MB"});
  // A size that fits under the limit is still accepted after the failure.
  EXPECT_EQ(engine.reply_to("setoption name Hash value 64"), std::vector<std::string>{});
  // A short search makes the engine work after the failed and the successful change of size,
  // rather than merely answer commands.
  engine.send("position startpos\ngo depth 4");
  const std::vector<std::string> search = engine.read_until("bestmove ");
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(UciSession, EndOfInputEndsTheProgramLikeQuit) {
  // The answer proves that the engine is already reading commands when its input is closed, so the
  // test covers the end of input in the middle of a session.
  engine.send("isready");
  EXPECT_EQ(engine.read_line(), "readyok");
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, OddLinesNeitherCrashNorHang) {
  std::string binary;
  // The line feed is left out because it would split the line in two; the other 255 values stay,
  // the zero byte first. The counter is an int because a char could not reach 256 and the loop
  // would not end.
  for (int c = 0; c < 256; c++)
    if (c != '\n')
      binary += char(c);
  // This is longer than the usual 64 KB buffer of a Linux pipe, so neither the command nor its
  // echo fits into the pipe at once.
  const std::string longLine(100000, 'x');
  const std::string longWords =
      "setoption name " + std::string(50000, 'a') + " value " + std::string(50000, 'b');

  EXPECT_EQ(reply_to(binary), std::vector<std::string>{"Unknown command: " + binary});
  // The zero byte is added as a string of length 1, since a literal beginning with it would
  // convert to an empty string. The engine must neither cut the line there nor skip the byte and
  // see "uci".
  EXPECT_EQ(reply_to(std::string(1, '\0') + "uci"),
            std::vector<std::string>{"Unknown command: " + std::string(1, '\0') + "uci"});
  EXPECT_EQ(reply_to(longLine), std::vector<std::string>{"Unknown command: " + longLine});
  EXPECT_EQ(reply_to(std::string(100000, ' ')), std::vector<std::string>{});
  // The unknown name is reported in full, and the long value does not appear.
  EXPECT_EQ(reply_to(longWords), std::vector<std::string>{"No such option: " + std::string(50000, 'a')});
  // These bytes are not valid UTF-8 and are negative where char is signed; they must come back
  // unchanged.
  EXPECT_EQ(reply_to("setoption name \xff\x80\xc3 value \x01"),
            std::vector<std::string>{"No such option: \xff\x80\xc3"});

  // A last line without a line end is still a command.
  engine.send_raw("isready");
  // The input has to be closed before the reply is read: with no line end sent, the end of input
  // is what completes the command, and reading first could wait forever.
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
    // Should the program wrongly start reading commands, the closed input ends it, so the test
    // fails instead of hanging.
    engine.close_input();
    const std::vector<std::string> lines = engine.read_all();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first);
    // Help holds the bench usage line; neither starts the engine and prints its banner.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), Usage) != lines.end(), c.first != Name);
    // The banner begins with the same text as the version line, so whole lines are compared here.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), Banner), lines.end());
    EXPECT_EQ(engine.wait_exit(), 0);
    // The answers belong on standard output; the error stream has to stay empty.
    EXPECT_EQ(engine.error_output(), "");
  }
}

TEST(CommandLine, AnythingButUciModeBenchHelpOrVersionPrintsTheUsageLineAndFails) {
  // The cases are a shell command used as an argument, words in the wrong case, an unknown or
  // unsupported switch, and a word too many: "bench" takes at most five, so "extra" is the sixth.
  const std::vector<std::vector<std::string>> wrong = {
      {"uci"},     {"Bench"},         {"bench", "64", "1", "10", "default", "depth", "extra"},
      {"--bogus"}, {"--Help"},        {"--help", "bench"},
      {"-v"},      {"--version", "x"}};
  for (const auto& args : wrong) {
    EngineProcess engine(args);
    engine.close_input();
    // The usage line must be the only line on standard output, so neither a banner nor part of a
    // benchmark may come before it.
    EXPECT_EQ(engine.read_all(), std::vector<std::string>{Usage})
        << args[0] << " with " << args.size() << " words";
    EXPECT_EQ(engine.wait_exit(), 1);
  }
}

}  // namespace
