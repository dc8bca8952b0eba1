// End-to-end tests of the shell: the real binary driven through pipes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_process.h"
#include "types.h"

namespace {

// The banner, the "id name" line and the "--version" answer are all compared with text built from
// this one string, so a new version number needs no edit here. The suffix brings its own leading
// space: a build that is not 64-bit ends right after the version.
const std::string Name = std::string("Veltrane ") + VELTRANE_VERSION + (Is64Bit ? " 64bit" : "");
const std::string Banner = Name + " by the Veltrane developers";
// The two literals join into one line. The tests look for it as a whole line of output, so a
// change of a single space in the engine's usage text fails them.
const std::string Usage =
    "Usage: veltrane bench [hash size = 128] [threads = 1] [limit = 12] [fen positions file = default] "
    "[depth, time, perft or node limited = depth]";

// One "option" line of the "uci" reply as a front end reads it: the name runs up to " type ", then
// keyword and value pairs follow.
struct ListedOption {
  // The name may hold spaces, while the default is a single word. What a line does not give keeps
  // its initial value: a button has an empty default, and an option without bounds has 0 for both.
  std::string name, type, defaultValue;
  int min = 0, max = 0;
};

// Gives nothing for a line with another opening, with no " type " or with a keyword other than
// default, min and max. "option name Clear Hash type button" gives the name "Clear Hash" and the
// type "button", and the loop then finds no more words.
std::optional<ListedOption> read_option_line(const std::string& line) {
  const std::string lead = "option name ";
  // The first " type " ends the name, so an option name must not contain that word between spaces.
  const size_t type = line.find(" type ");
  if (line.rfind(lead, 0) != 0 || type == std::string::npos)
    return std::nullopt;
  ListedOption o;
  o.name = line.substr(lead.size(), type - lead.size());
  // 6 is the length of " type ", spaces included, so the stream starts at the type's own word.
  std::istringstream rest(line.substr(type + 6));
  rest >> o.type;
  std::string word;
  // Values are read one word at a time. A default of two words would leave its second word to be
  // taken for a keyword, and the line would be rejected.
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

// Takes its argument by value and changes that copy. The cast to unsigned char is needed because
// std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
// be.
std::string lower_case(std::string s) {
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A started engine whose banner has been read and checked.
class UciSession : public testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body. Taking the banner off the pipe
  // here means that the first line a test reads answers its own first command.
  void SetUp() override { ASSERT_EQ(engine.read_line(), Banner); }

  // Tests compare the whole list, so an unexpected extra line fails them just as a missing one
  // does. A command accepted in silence gives an empty list.
  std::vector<std::string> reply_to(const std::string& line) { return engine.reply_to(line); }

  // Googletest builds a new fixture object for each test, so each one talks to its own process and
  // options set in one do not reach the next.
  EngineProcess engine;
};

// The listing as a front end uses it: every option line reads, each name is its own, and what the
// line offers is what "setoption" takes: the default back, a spin's bounds and nothing beyond them,
// a check's true and false, a button pressed.
TEST_F(UciSession, UciListsOptionsThatSetoptionTakesAsListed) {
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");
  // Fatal, because the lines below index the first three entries and the last. Four is the least a
  // reply can have: name, author, the empty line and "uciok".
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "id name " + Name);
  EXPECT_EQ(lines[1], "id author the Veltrane developers");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines.back(), "uciok");

  std::map<std::string, ListedOption> byName;  // "setoption" ignores case, so the key does too
  std::vector<ListedOption> options;
  // Starts after the three heading lines and stops before the closing "uciok". With exactly four
  // lines, 3 + 1 < 4 is false and no option is read.
  for (size_t i = 3; i + 1 < lines.size(); i++) {
    const std::optional<ListedOption> o = read_option_line(lines[i]);
    ASSERT_TRUE(o) << lines[i];
    // emplace does not overwrite: for a name already present, even in another case, its second
    // member is false and the first entry stays.
    EXPECT_TRUE(byName.emplace(lower_case(o->name), *o).second) << "listed twice: " << o->name;
    options.push_back(*o);
  }

  const std::vector<std::string> none;
  for (const ListedOption& o : options) {
    const std::string set = "setoption name " + o.name + " value ";
    // Builds the one-line reply expected for a refused value. It refers to the loop's current
    // option, so it is valid within this iteration.
    const auto refusal = [&](const std::string& value, const std::string& reason) {
      return std::vector<std::string>{"info string Value " + value + " of option " + o.name +
                                      " refused: " + reason};
    };
    // A button is sent without the value part, and the rest of the loop is skipped because it has
    // no default, bounds or true and false to try.
    if (o.type == "button") {
      EXPECT_EQ(reply_to("setoption name " + o.name), none) << o.name;
      continue;
    }
    EXPECT_EQ(reply_to(set + o.defaultValue), none) << o.name;
    if (o.type == "spin") {
      EXPECT_LE(o.min, o.max) << o.name;
      const std::string range = std::to_string(o.min) + " to " + std::to_string(o.max);
      // One step past either bound must be refused: a range of 4 to 8192 is tried with 3 and 8193.
      // The bounds must lie inside the limits of int, or these sums would overflow.
      for (const int outside : {o.min - 1, o.max + 1})
        EXPECT_EQ(reply_to(set + std::to_string(outside)),
                  refusal(std::to_string(outside), "out of the range " + range));
    } else if (o.type == "check") {
      for (const char* value : {"true", "false"})
        EXPECT_EQ(reply_to(set + value), none) << o.name;
      EXPECT_EQ(reply_to(set + "yes"), refusal("yes", "not true or false"));
      // The loop above left the check at false. Putting the default back keeps this option from
      // changing how later ones answer, as UCI_LimitStrength does for Skill Level.
      EXPECT_EQ(reply_to(set + o.defaultValue), none) << o.name;
    } else {
      // Button, spin and check have been handled by now, so a type other than string is one the
      // test does not know.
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
    // Fatal, because at() in the next lines throws for a name that is missing.
    ASSERT_EQ(byName.count(lower_case(name)), 1u) << name;
    // The key is in lower case, so the spelling has to be compared separately: "multipv" would be
    // found but is not the standard's "MultiPV".
    EXPECT_EQ(byName.at(lower_case(name)).name, name);
    EXPECT_EQ(byName.at(lower_case(name)).type, type) << name;
  }
  const ListedOption& threads = byName.at("threads");
  EXPECT_EQ(threads.max, MAX_SEARCH_THREADS);
  // sysconf returns a long, hence the long bounds, and -1 when it cannot tell, which the clamp
  // turns into 1. The engine runs on the same machine as the test, so both count the same
  // processors.
  EXPECT_EQ(threads.defaultValue,
            std::to_string(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, long(MAX_SEARCH_THREADS))));

  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  // Anything still in the pipe would be a late reply to one of the commands above, which the
  // comparisons there would have missed.
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

// Sets a value other than the default first: with Hash at 64 the line must still say 32, since a
// front end reads it as the default and not as the current value.
TEST_F(UciSession, UciListsDefaultsEvenAfterSetoption) {
  EXPECT_EQ(reply_to("setoption name Hash value 64"), std::vector<std::string>{});
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name Hash type spin default 32 min 4 max 8192"),
            lines.end());
}

TEST_F(UciSession, OnlyTheFirstWordSelectsACaseSensitiveCommand) {
  EXPECT_EQ(reply_to(""), std::vector<std::string>{});
  // Blanks and tabs alone count as an empty line, not as an unknown command.
  EXPECT_EQ(reply_to("   \t  "), std::vector<std::string>{});
  EXPECT_EQ(reply_to("Uci"), std::vector<std::string>{"Unknown command: Uci"});
  // The reply repeats the line as it was sent, with its leading, inner and trailing spaces,
  // although blanks are skipped when the first word is looked up.
  EXPECT_EQ(reply_to("  foo   bar "), std::vector<std::string>{"Unknown command:   foo   bar "});
  // The whole word must match: "uciok" starts with "uci" but does not run it.
  EXPECT_EQ(reply_to("uciok"), std::vector<std::string>{"Unknown command: uciok"});

  // Words after a command that takes none are named, and the command runs.
  engine.send("isready now please");
  // The note comes before the command's own answer, so the two are read in that order.
  EXPECT_EQ(engine.read_line(), "info string Ignored after isready: now please");
  EXPECT_EQ(engine.read_line(), "readyok");
  EXPECT_EQ(reply_to("ucinewgame 2"), std::vector<std::string>{"info string Ignored after ucinewgame: 2"});

  engine.send("quit now");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{"info string Ignored after quit: now"});
}

TEST_F(UciSession, SetoptionReportsUnknownNamesAndRefusedValues) {
  // The reply holds the name without the value part. A name of several words, as in the next
  // check, is repeated in full.
  EXPECT_EQ(reply_to("setoption name Nonsense value 1"),
            std::vector<std::string>{"No such option: Nonsense"});
  EXPECT_EQ(reply_to("setoption name No Such Thing"),
            std::vector<std::string>{"No such option: No Such Thing"});

  const std::string form = ": the form is setoption name <name> [value <value>]";
  // All rows run in order on one engine, and some need earlier ones: the Skill Level note appears
  // because the row before it switched UCI_LimitStrength on, while the same option two rows
  // earlier is accepted in silence. The last row switches the limit off again. Keep such groups
  // together when adding rows.
  const struct {
    const char* command;
    std::optional<std::string> reply;  // none: no reply
  } cases[] = {
      {"setoption name hash value 64", std::nullopt},
      {"setoption name Hash value 256MB", std::nullopt},
      {"setoption name Clear Hash", std::nullopt},
      {"setoption name Hash", "info string Ignored setoption name Hash: the option takes a value"},
      {"setoption name Book File", "info string Ignored setoption name Book File: the option takes a value"},
      {"setoption name Ponder value", "info string Ignored setoption name Ponder value: no value follows"},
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
      {"setoption", "info string Ignored setoption" + form},
      {"setoption Hash 64", "info string Ignored setoption Hash 64" + form},
      {"setoption value Hash", "info string Ignored setoption value Hash" + form},
      {"setoption name", "info string Ignored setoption name" + form},
      {"setoption name Skill Level value 20", std::nullopt},
      {"setoption name UCI_LimitStrength value true", std::nullopt},
      {"setoption name Skill Level value 5",
       "info string Skill Level is set aside while UCI_LimitStrength is on: UCI_Elo sets the level"},
      {"setoption name UCI_LimitStrength value false", std::nullopt},
  };
  // A row without a reply expects an empty list, not a list holding an empty line.
  for (const auto& c : cases)
    EXPECT_EQ(reply_to(c.command), c.reply ? std::vector<std::string>{*c.reply} : std::vector<std::string>{})
        << c.command;
}

// A front end's "stop" may cross the bestmove of a search that ended on its own: it is ignored, and
// the front end's log tells so.
TEST_F(UciSession, StopAndPonderhitWithNoSearchAreIgnored) {
  const std::string stopNote = "info string Ignored stop: no search is running";
  const std::string ponderhitNote = "info string Ignored ponderhit: no search is running";
  EXPECT_EQ(reply_to("stop"), std::vector<std::string>{stopNote});
  EXPECT_EQ(reply_to("ponderhit"), std::vector<std::string>{ponderhitNote});
  // All five commands go out in one write, so "stop" and "ponderhit" already wait in the pipe
  // while the depth 1 search runs. "isready" comes last because its "readyok" marks where the
  // notes end.
  engine.send("position startpos\ngo depth 1\nstop\nponderhit\nisready");
  const std::vector<std::string> search = engine.read_until("bestmove ");
  // Guards back() in the next line, which is undefined on an empty vector.
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
  // The exact list shows that both notes follow the bestmove, in the order of the commands, with
  // nothing between them.
  EXPECT_EQ(engine.read_until("readyok"), (std::vector<std::string>{stopNote, ponderhitNote, "readyok"}));
}

// Run with at most 1 GB of address space, the engine cannot have a 2 GB table: it says so, keeps the
// one it has and goes on playing.
TEST(HashOption, SizeTheMachineCannotGiveKeepsTheTableAndPlaysOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // GTEST_SKIP returns from the test, so nothing below runs in a sanitizer build.
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  // The shell sets the limit, and exec then replaces it with the engine, which inherits the limit
  // and the pipes. The exit status read at the end is therefore the engine's own. The inner quotes
  // keep a path with spaces in one piece.
  EngineProcess engine("/bin/sh", {"-c", std::string("ulimit -v 1000000 && exec '") + VELTRANE_BINARY + "'"});
  EXPECT_EQ(engine.read_line(), Banner);
  // 2048 lies within the option's range of 4 to 8192, so this reply comes from the failed
  // allocation and not from the bounds check. The 32 MB kept are the default size.
  EXPECT_EQ(engine.reply_to("setoption name Hash value 2048"),
            std::vector<std::string>{
                "info string Cannot allocate 2048 MB for the transposition table: keeping 32 MB"});
  // A size that fits under the limit is taken in silence, so the failure before it does not block
  // later changes.
  EXPECT_EQ(engine.reply_to("setoption name Hash value 64"), std::vector<std::string>{});
  engine.send("position startpos\ngo depth 4");
  const std::vector<std::string> search = engine.read_until("bestmove ");
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// No "quit" is sent: closing the pipe alone must end the process with status 0 and without further
// output.
TEST_F(UciSession, EndOfInputEndsTheProgramLikeQuit) {
  engine.send("isready");
  EXPECT_EQ(engine.read_line(), "readyok");
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), std::vector<std::string>{});
}

TEST_F(UciSession, OddLinesNeitherCrashNorHang) {
  // Holds 255 byte values, zero included. The line feed is left out because it would split the
  // text into two commands.
  std::string binary;
  for (int c = 0; c < 256; c++)
    if (c != '\n')
      binary += char(c);
  const std::string longLine(100000, 'x');
  const std::string longWords =
      "setoption name " + std::string(50000, 'a') + " value " + std::string(50000, 'b');

  EXPECT_EQ(reply_to(binary), std::vector<std::string>{"Unknown command: " + binary});
  // The zero byte is built with a count because a string literal converted to std::string would
  // end at it. It belongs to the first word, so the line is not taken for "uci".
  EXPECT_EQ(reply_to(std::string(1, '\0') + "uci"),
            std::vector<std::string>{"Unknown command: " + std::string(1, '\0') + "uci"});
  EXPECT_EQ(reply_to(longLine), std::vector<std::string>{"Unknown command: " + longLine});
  // However long, a line of spaces is still an empty one.
  EXPECT_EQ(reply_to(std::string(100000, ' ')), std::vector<std::string>{});
  EXPECT_EQ(reply_to(longWords), std::vector<std::string>{"No such option: " + std::string(50000, 'a')});
  EXPECT_EQ(reply_to("setoption name \xff\x80\xc3 value \x01"),
            std::vector<std::string>{"No such option: \xff\x80\xc3"});

  // A last line without a line end is still a command.
  engine.send_raw("isready");
  // Must come before the read: with no line end sent, it is the end of input that tells the engine
  // the line is complete.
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
    // Adds the argument to any failure message from this round of the loop.
    SCOPED_TRACE(c.arg);
    EngineProcess engine({c.arg});
    // Should the program wrongly start in UCI mode, the end of input ends it, so read_all does not
    // wait for ever.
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

// A person who started the program wrongly learns where to read more.
TEST(CommandLine, AnythingButUciModeBenchHelpOrVersionPrintsTheUsageLineAndFails) {
  // The rows differ from accepted command lines by letter case, by an unknown word or by one word
  // too many. The long bench row has the five arguments of the usage line and a sixth.
  const std::vector<std::vector<std::string>> wrong = {
      {"uci"},     {"Bench"},         {"bench", "64", "1", "10", "default", "depth", "extra"},
      {"--bogus"}, {"--Help"},        {"--help", "bench"},
      {"-v"},      {"--version", "x"}};
  for (const auto& args : wrong) {
    EngineProcess engine(args);
    engine.close_input();
    // The usage line must be all of the standard output. The complaint is checked apart, on the
    // error output.
    EXPECT_EQ(engine.read_all(), std::vector<std::string>{Usage})
        << args[0] << " with " << args.size() << " words";
    EXPECT_EQ(engine.wait_exit(), 1);
    // Joins the words with single spaces, as the message shows them: "--help" and "bench" become
    // "--help bench".
    std::string given;
    for (const std::string& a : args)
      given += (given.empty() ? "" : " ") + a;
    EXPECT_EQ(engine.error_output(),
              "veltrane: cannot run \"" + given + "\": veltrane --help tells how to start it\n");
  }
}

// The helper that holds every line of the end-to-end tests to UCI's grammar catches what a strict
// client cannot read.
TEST(UciGrammar, TellsTheLinesClientsCannotRead) {
  const char* const good[] = {
      "id name Veltrane 1 64bit",
      "uciok",
      "option name Clear Hash type button",
      "option name Hash type spin default 32 min 4 max 8192",
      "option name Book File type string default book.bin",
      "option name Ponder type check default true",
      "bestmove e2e4",
      "bestmove (none)",
      "bestmove e7e8q ponder e1h1",
      "info depth 3 seldepth 6 multipv 1 score cp -12 upperbound wdl 10 900 90 time 1 nodes 205 nps 205000 "
      "hashfull 0 pv b1c3 b8c6 e1h1 ",
      "info nodes 16 nps 16000 time 1 hashfull 1000",
      "info currmove e2e4 currmovenumber 1",
      "info string anything at all",
      "Unknown command: foo",
      "Error in FEN string: xx ",
      "|=r=| . |   |=q=|=k=| B | N | R |",
  };
  // An empty fault means that the line is readable. The second argument tells whether the line is
  // the engine's first, which matters for the banner alone among these checks.
  for (const char* line : good)
    EXPECT_EQ(uci_line_fault(line, false), "") << line;

  // Rows come close to readable lines: a hashfull one above 1000, a field given twice, a default
  // of 2 below a minimum of 4, a square that is not on the board.
  const char* const bad[] = {
      "bestmove f3f7 ponder (none)",
      "bestmove",
      "bestmove e2e4 ponder",
      "readyok now",
      "info",
      "info depth",
      "info depth 3 depth 4",
      "info hashfull 1001",
      "info score 12",
      "info score cp x",
      "info wdl 1 2",
      "info pv",
      "info pv e2e4 xx",
      "info currmove e9e4",
      "info string",
      "info speed 3",
      "option name Hash type spin default 2 min 4 max 8192",
      "option name Ponder type check default yes",
      "option name Hash default 32",
      "id version 3",
      "Veltrane 1 by the Veltrane developers",  // the greeting, not first
      "Nodes: 5",
  };
  for (const char* line : bad)
    EXPECT_NE(uci_line_fault(line, false), "") << line;
  // The same kind of greeting that is a fault later on is accepted as the first line.
  EXPECT_EQ(uci_line_fault(Banner, true), "");
}

// Strict clients read UCI's bestmove as "bestmove <move> [ponder <move>]": with no move to ponder on,
// the ponder part is left out rather than filled with a word that is no move.
TEST(SearchOutput, BestmoveLeavesOutAMissingPonderMove) {
  // The queen takes on f7 with mate, so there is no reply to ponder on and the answer must be
  // exactly two words. The start position then gives the full form with four.
  EngineProcess engine;
  engine.send("position fen r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 2 3");
  engine.send("go depth 8");
  EXPECT_EQ(engine.read_until("bestmove").back(), "bestmove f3f7");
  engine.send("position startpos");
  engine.send("go depth 4");
  std::istringstream answer(engine.read_until("bestmove").back());
  // Splits the line at white space. The braces also keep this from being read as a function
  // declaration.
  const std::vector<std::string> words{std::istream_iterator<std::string>(answer),
                                       std::istream_iterator<std::string>()};
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[2], "ponder");
}

// The table's fill, per mille, on every principal variation line and every node report: it grows
// with the search and counts only what the current search wrote.
TEST(SearchOutput, HashfullTellsWhatThisSearchFilled) {
  EngineProcess engine;
  // Runs one search and collects its hashfull numbers in the order printed, checking on the way
  // that they appear on the lines meant to have them and on no others.
  const auto hashfulls = [&](const std::string& go) {
    engine.send(go);
    std::vector<int> fill;
    for (const std::string& line : engine.read_until("bestmove")) {
      const std::size_t at = line.find(" hashfull ");
      // The space before "pv" keeps "multipv" from matching.
      const bool reports = line.rfind("info nodes ", 0) == 0 || line.find(" pv ") != std::string::npos;
      EXPECT_EQ(at != std::string::npos, reports) << line;
      // 10 is the length of " hashfull " with both spaces, and stoi stops at the first character
      // after the number.
      if (at != std::string::npos)
        fill.push_back(std::stoi(line.substr(at + 10)));
    }
    return fill;
  };
  // 4 MB is the smallest table the option accepts, so a short search already fills a visible share
  // of it.
  engine.send("setoption name Hash value 4");
  engine.send("position startpos");
  const std::vector<int> big = hashfulls("go nodes 200000");
  ASSERT_FALSE(big.empty());
  EXPECT_TRUE(std::is_sorted(big.begin(), big.end())) << testing::PrintToString(big);
  // 100000 of 262144 is about 381 per mille, so the bound of 50 leaves wide room for searches that
  // write less.
  EXPECT_GT(big.back(), 50);  // some 100000 entries written of 262144
  EXPECT_LE(big.back(), 1000);
  // Runs on the same table straight after the large search. Were the older entries counted too,
  // the fill would start above 50 rather than stay below 10.
  const std::vector<int> next = hashfulls("go depth 2");
  ASSERT_FALSE(next.empty());
  EXPECT_LT(next.back(), 10);
}

TEST(SearchOutput, ASearchLogThatCannotBeWrittenIsNamed) {
  EngineProcess engine;
  engine.send("setoption name Use Search Log value true");
  engine.send("setoption name Search Log Filename value /nonexistent-folder/log.txt");
  engine.send("position startpos");
  engine.send("go depth 1");
  // Reaching "bestmove" shows that the search ran despite the failed log. The note may stand
  // anywhere before it, so it is searched for rather than indexed.
  const std::vector<std::string> lines = engine.read_until("bestmove");
  EXPECT_NE(
      std::find(
          lines.begin(), lines.end(),
          "info string Cannot open search log file /nonexistent-folder/log.txt: searching without a log"),
      lines.end());
}

// Numbers that bound nothing for the side to move leave a search that waits for "stop": a script
// that sent the other side's clock learns why no bestmove comes.
TEST(SearchOutput, GoWordsThatBoundNothingAreNamed) {
  EngineProcess engine;
  engine.send("position startpos");
  // White is to move at the start, and btime and binc belong to Black, so neither limits this
  // search.
  engine.send("go btime 1000 binc 10");
  EXPECT_EQ(engine.read_until("info string").back(),
            "info string No limit for white in go: searching until stop");
  // "isready" is answered while the search runs, which gives the test a point up to which no
  // bestmove may have come.
  engine.send("isready");
  const std::vector<std::string> before = engine.read_until("readyok");
  EXPECT_EQ(std::count_if(before.begin(), before.end(),
                          [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }),
            0);
  engine.send("stop");
  // Takes this search's bestmove off the pipe. Left there, it would be mistaken for the answer to
  // the next "go".
  engine.read_until("bestmove");

  // The depth limit still holds when searchmoves is dropped, so this search ends without "stop".
  engine.send("go depth 1 searchmoves");
  EXPECT_EQ(engine.read_until("info string").back(), "info string Ignored searchmoves: no move follows");
  engine.read_until("bestmove");
}

}  // namespace
