// Option acceptance rules, typed readers and the "setoption" command, run in-process.
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <string>

#include "tt.h"
#include "types.h"
#include "uci.h"
#include "ucioption.h"

namespace {

// Restores every option after each test and captures what the commands print.
class OptionsTest : public testing::Test {
 protected:
  // Options is one global table shared by the tests of this program, so a changed value would
  // otherwise leak into the next test.
  void SetUp() override { saved = Options; }
  void TearDown() override {
    // Needed when run is left early by an exception: std::cout would still point at the buffer of
    // a stream that no longer exists.
    std::cout.rdbuf(original);
    Options = saved;
  }

  // Runs one command line and returns what it printed.
  std::string run(const std::string& line) {
    std::ostringstream out;
    original = std::cout.rdbuf(out.rdbuf());
    EXPECT_TRUE(frontEnd.execute(line));
    // The old buffer goes back before out is destroyed, or later output would be written into
    // freed memory.
    std::cout.rdbuf(original);
    return out.str();
  }

  // The stored text, which a typed read would convert.
  std::string current(const std::string& name) { return Options.find(name)->option.value<std::string>(); }

  OptionTable saved;
  // Set from the start, so that TearDown puts back a valid buffer even in a test that does not
  // call run.
  std::streambuf* original = std::cout.rdbuf();
  FrontEnd frontEnd{true};
};

TEST_F(OptionsTest, NamesAreFoundRegardlessOfCase) {
  ASSERT_NE(Options.find("hash"), nullptr);
  EXPECT_EQ(Options.find("hash")->name, "Hash");
  // Compares addresses: both spellings must lead to the same entry, not to equal copies.
  EXPECT_EQ(Options.find("HASH"), Options.find("Hash"));
  EXPECT_EQ(Options.find("mULTIpv"), Options.find("MultiPV"));
  // A name one letter short or, below, two letters too long must not match.
  EXPECT_EQ(Options.find("Has"), nullptr);
  EXPECT_EQ(Options.find("Hashes"), nullptr);
  EXPECT_EQ(Options.find(""), nullptr);
  EXPECT_EQ(Options.find("Has\xe8"), nullptr);  // bytes above 127 are safe to convert
}

TEST_F(OptionsTest, SpinAcceptsOnlyNumbersWithinItsBounds) {
  struct Case {
    const char* text;
    bool accepted;
    int reads;
  };
  // Accepted text is stored whole and read up to its first non-digit, so "256MB" reads as 256. The
  // long numbers would wrap or overflow in a careless conversion: 4294967299 is 2^32 + 3.
  const Case cases[] = {
      {"2", false, 32},
      {"10000", false, 32},
      {"8192", true, 8192},
      {"4", true, 4},
      {"256MB", true, 256},
      {"  +64", true, 64},
      {"-4", false, 32},
      {"abc", false, 32},
      {"", false, 32},
      {"4294967299", false, 32},
      {"-4294967296", false, 32},
      {"99999999999999999999", false, 32},
  };
  for (const Case& c : cases) {
    // Starts each row from the default of 32. Without this a refused row would show the value left
    // by the row before it.
    Options = saved;
    Options.set(OPT_HASH, c.text);
    EXPECT_EQ(current("Hash"), c.accepted ? c.text : "32") << c.text;
    EXPECT_EQ(Options[OPT_HASH], c.reads) << c.text;
  }

  // A spin whose bounds include 0 accepts text without a number, which reads as 0.
  Options.set(OPT_SPACE, "none");
  EXPECT_EQ(current("Space"), "none");
  EXPECT_EQ(Options[OPT_SPACE], 0);
}

TEST_F(OptionsTest, IntegerReaderSaturatesInsteadOfWrapping) {
  // These options are built straight from text, so no bounds apply. White space before the sign is
  // skipped and reading stops at the first non-digit, which gives -12 for the padded row. A sign
  // without a digit right after it reads as 0.
  const std::pair<const char*, int> cases[] = {
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"4294967299", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-9999999999999", INT_MIN},
      {"+123456789012345678901234567890", INT_MAX},
      {" \t\n-12x", -12},
      {"+", 0},
      {"- 5", 0},
  };
  for (const auto& [text, reads] : cases)
    EXPECT_EQ(Option(text).value<int>(), reads) << text;
}

TEST_F(OptionsTest, CheckAndButtonAcceptOnlyTrueOrFalse) {
  // Ponder starts at true and Clear Hash at false, so a text wrongly taken for either value would
  // show in one of them.
  for (const char* text : {"yes", "TRUE", "1", "", "true "}) {
    Options.set(OPT_PONDER, text);
    Options.set(OPT_CLEAR_HASH, text);
  }
  EXPECT_TRUE(Options[OPT_PONDER]);
  EXPECT_FALSE(Options[OPT_CLEAR_HASH]);

  Options.set(OPT_PONDER, "false");
  Options.set(OPT_CLEAR_HASH, "true");
  EXPECT_FALSE(Options[OPT_PONDER]);
  // Options.set only stores the text, so the button stays at true here. Pressed through
  // "setoption", it reads false again afterwards.
  EXPECT_TRUE(Options[OPT_CLEAR_HASH]);
}

TEST_F(OptionsTest, StringAcceptsAnyText) {
  Options.set(OPT_BOOK_FILE, "my books/x 1.bin");
  EXPECT_EQ(Options[OPT_BOOK_FILE], "my books/x 1.bin");
  EXPECT_FALSE(Option("my books/x 1.bin").value<bool>());  // only the text "true" reads as true
}

TEST_F(OptionsTest, SetoptionJoinsWordsOfNameAndValue) {
  // Words are joined with one space, so the three spaces sent inside the value become one.
  EXPECT_EQ(run("setoption name Search Log Filename value my   log.txt"), "");
  EXPECT_EQ(Options[OPT_SEARCH_LOG_FILENAME], "my log.txt");

  EXPECT_EQ(run("setoption name hash value 64"), "");
  EXPECT_EQ(Options[OPT_HASH], 64);
  EXPECT_EQ(run("setoption name HASH value 128 MB"), "");
  EXPECT_EQ(current("Hash"), "128 MB");
  // In 32 bits this number would wrap to 3, which lies within 1 to 500, so a reader that wrapped
  // would accept it.
  EXPECT_EQ(run("setoption name MultiPV value 4294967299"),
            "info string Value 4294967299 of option MultiPV refused: out of the range 1 to 500\n");
  EXPECT_EQ(Options[OPT_MULTI_PV], 1);

  EXPECT_EQ(run("setoption name Book File value"),
            "info string Ignored setoption name Book File value: no value follows\n");
  EXPECT_EQ(Options[OPT_BOOK_FILE], "book.bin");
}

TEST_F(OptionsTest, SetoptionTellsWhichOptionItSet) {
  // set_option takes the stream after the command word, so "setoption" itself is left out.
  const auto set = [](const char* args) {
    std::istringstream in(args);
    return set_option(in);
  };
  // The result points at the table's own entry, whatever the case of the name sent. A refused
  // value, a missing one and an unknown name give null.
  EXPECT_EQ(set("name book FILE value x.bin"), &Options.entry(OPT_BOOK_FILE));
  EXPECT_EQ(set("name Clear Hash"), &Options.entry(OPT_CLEAR_HASH));
  EXPECT_EQ(set("name Hash value 1"), nullptr);
  EXPECT_EQ(set("name Hash"), nullptr);
  EXPECT_EQ(set("name Book File value"), nullptr);
  EXPECT_EQ(set("name Nonsense value 1"), nullptr);
}

// Each option's name leads "setoption" to that option alone, and its default is a value it accepts.
TEST_F(OptionsTest, EveryOptionIsReachedByNameAndTakesItsDefault) {
  for (const OptionTable::Entry& e : Options.entries()) {
    // Comparing addresses also catches two names that differ only in case, since one of them would
    // lead to the other's entry.
    EXPECT_EQ(Options.find(e.name), &e) << e.name;
    EXPECT_EQ(run("setoption name " + e.name + " value " + e.option.default_value()), "") << e.name;
    EXPECT_EQ(current(e.name), e.option.default_value()) << e.name;
  }
}

TEST_F(OptionsTest, SetoptionWithoutValueSwitchesOnOrPresses) {
  // Ponder is true by default, so it must be switched off first for the next command to show an
  // effect.
  Options.set(OPT_PONDER, "false");
  EXPECT_EQ(run("setoption name Ponder"), "");
  EXPECT_TRUE(Options[OPT_PONDER]);

  Options.set(OPT_PONDER, "false");
  EXPECT_EQ(run("setoption name Ponder value"),
            "info string Ignored setoption name Ponder value: no value follows\n");
  EXPECT_FALSE(Options[OPT_PONDER]);

  // The button clears the table at once and is ready to be pressed again.
  const Key key = 0x123456789ABCDEF0ULL;
  TT.store(key, Value(5), VALUE_TYPE_EXACT, Depth(8), MOVE_NONE, VALUE_NONE, VALUE_ZERO);
  // Fatal: had the entry not been stored, finding nothing after the press would prove nothing.
  ASSERT_NE(TT.retrieve(key), nullptr);
  EXPECT_EQ(run("setoption name Clear Hash"), "");
  EXPECT_EQ(TT.retrieve(key), nullptr);
  EXPECT_FALSE(Options[OPT_CLEAR_HASH]);

  // "true" is no number, so a spin set without a value keeps its value.
  EXPECT_EQ(run("setoption name Hash"),
            "info string Ignored setoption name Hash: the option takes a value\n");
  EXPECT_EQ(current("Hash"), "32");
}

TEST_F(OptionsTest, MalformedSetoptionChangesNothingAndSaysSo) {
  const OptionTable before = Options;
  // The words "name" and "value" are matched by case, unlike option names. "VALUE" therefore
  // becomes part of the name, and the reply is "No such option" instead of "Ignored".
  for (const char* line :
       {"setoption", "setoption Hash value 64", "setoption NAME Hash value 64", "setoption name",
        "setoption name Hash VALUE 64", "setoption name Hash Value 64"}) {
    const std::string printed = run(line);
    EXPECT_TRUE(printed.rfind("info string Ignored " + std::string(line) + ": ", 0) == 0 ||
                printed.rfind("No such option: ", 0) == 0)
        << line << ": " << printed;
  }
  // Goes through the whole table and not just Hash, so a malformed line that changed another
  // option is caught too.
  for (const OptionTable::Entry& e : before.entries())
    EXPECT_EQ(current(e.name), e.option.value<std::string>()) << e.name;

  EXPECT_EQ(run("setoption name Nonsense value 1"), "No such option: Nonsense\n");
  EXPECT_EQ(run("setoption name Hash VALUE 64"), "No such option: Hash VALUE 64\n");
}

TEST(EngineName, VersionOrBuildDate) {
  const std::string suffix = Is64Bit ? " 64bit" : "";
  // Given a version, the name leaves the date out.
  EXPECT_EQ(engine_name("1.2", "Jan  1 2000"), "Veltrane 1.2" + suffix);
  // With an empty version the date follows as two digits each for year, month and day, so "Mar  5
  // 2011" becomes 110305. The two spaces are those on either side of the empty version.
  EXPECT_EQ(engine_name("", "Mar  5 2011"), "Veltrane  110305" + suffix);
  EXPECT_EQ(engine_name("", "Dec 31 1999"), "Veltrane  991231" + suffix);
  // The fixed date does not matter as long as VELTRANE_VERSION is not empty. With an empty version
  // the two names would carry different dates.
  EXPECT_EQ(engine_name(), engine_name(VELTRANE_VERSION, "Jan  1 2000"));
}

}  // namespace
