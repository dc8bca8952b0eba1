// Option acceptance rules, typed readers and the "setoption" command, run in-process.
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <string>

#include "types.h"
#include "uci.h"
#include "ucioption.h"

namespace {

// Restores every option after each test and captures what the commands print.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override { saved = Options; }
  void TearDown() override {
    std::cout.rdbuf(original);
    Options = saved;
  }

  // Runs one command line and returns what it printed.
  std::string run(const std::string& line) {
    std::ostringstream out;
    original = std::cout.rdbuf(out.rdbuf());
    EXPECT_TRUE(execute_uci_command(line));
    std::cout.rdbuf(original);
    return out.str();
  }

  std::string current(const char* name) { return Options[name].value<std::string>(); }

  OptionsMap saved;
  std::streambuf* original = std::cout.rdbuf();
};

TEST_F(OptionsTest, MapHoldsFortyOneOptionsFoundRegardlessOfCase) {
  EXPECT_EQ(Options.size(), 41u);
  ASSERT_NE(Options.find("hash"), Options.end());
  EXPECT_EQ(Options.find("hash")->first, "Hash");
  EXPECT_EQ(Options.find("HASH"), Options.find("Hash"));
  EXPECT_EQ(Options.find("Has"), Options.end());
  EXPECT_EQ(Options.find("Hashes"), Options.end());

  CaseInsensitiveLess less;
  EXPECT_TRUE(less("abc", "ABD"));
  EXPECT_FALSE(less("ABD", "abc"));
  EXPECT_TRUE(less("Ab", "abc"));
  EXPECT_FALSE(less("aBc", "AbC"));
  EXPECT_TRUE(less("a", "\xe9"));  // bytes above 127 order after ASCII and are safe to convert
}

TEST_F(OptionsTest, SpinAcceptsOnlyNumbersWithinItsBounds) {
  struct Case {
    const char* text;
    bool accepted;
    int reads;
  };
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
    Options = saved;
    Options["Hash"].set_value(c.text);
    EXPECT_EQ(current("Hash"), c.accepted ? c.text : "32") << c.text;
    EXPECT_EQ(Options["Hash"].value<int>(), c.reads) << c.text;
  }

  // A spin whose bounds include 0 accepts text without a number, which reads as 0.
  Options["Space"].set_value("none");
  EXPECT_EQ(current("Space"), "none");
  EXPECT_EQ(Options["Space"].value<int>(), 0);
}

TEST_F(OptionsTest, IntegerReaderSaturatesInsteadOfWrapping) {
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
  for (const char* text : {"yes", "TRUE", "1", "", "true "}) {
    Options["Ponder"].set_value(text);
    Options["Clear Hash"].set_value(text);
  }
  EXPECT_TRUE(Options["Ponder"].value<bool>());
  EXPECT_FALSE(Options["Clear Hash"].value<bool>());

  Options["Ponder"].set_value("false");
  Options["Clear Hash"].set_value("true");
  EXPECT_FALSE(Options["Ponder"].value<bool>());
  EXPECT_TRUE(Options["Clear Hash"].value<bool>());
}

TEST_F(OptionsTest, StringAcceptsAnyText) {
  Options["Book File"].set_value("my books/x 1.bin");
  EXPECT_EQ(current("Book File"), "my books/x 1.bin");
  EXPECT_FALSE(Options["Book File"].value<bool>());
}

TEST_F(OptionsTest, SetoptionJoinsWordsOfNameAndValue) {
  EXPECT_EQ(run("setoption name Search Log Filename value my   log.txt"), "");
  EXPECT_EQ(current("Search Log Filename"), "my log.txt");

  EXPECT_EQ(run("setoption name hash value 64"), "");
  EXPECT_EQ(Options["Hash"].value<int>(), 64);
  EXPECT_EQ(run("setoption name HASH value 128 MB"), "");
  EXPECT_EQ(current("Hash"), "128 MB");
  EXPECT_EQ(run("setoption name MultiPV value 4294967299"),
            "info string Value 4294967299 of option MultiPV refused: out of the range 1 to 500\n");
  EXPECT_EQ(Options["MultiPV"].value<int>(), 1);

  EXPECT_EQ(run("setoption name Book File value"), "");
  EXPECT_EQ(current("Book File"), "book.bin");
}

TEST_F(OptionsTest, SetoptionWithoutValueSwitchesOnOrPresses) {
  Options["Ponder"].set_value("false");
  EXPECT_EQ(run("setoption name Ponder"), "");
  EXPECT_TRUE(Options["Ponder"].value<bool>());

  Options["Ponder"].set_value("false");
  EXPECT_EQ(run("setoption name Ponder value"), "");
  EXPECT_FALSE(Options["Ponder"].value<bool>());

  EXPECT_EQ(run("setoption name Clear Hash"), "");
  EXPECT_TRUE(Options["Clear Hash"].value<bool>());

  // "true" is no number, so a spin set without a value keeps its value.
  EXPECT_EQ(run("setoption name Hash"), "");
  EXPECT_EQ(current("Hash"), "32");
}

TEST_F(OptionsTest, MalformedSetoptionChangesNothingAndPrintsNothing) {
  const OptionsMap before = Options;
  for (const char* line :
       {"setoption", "setoption Hash value 64", "setoption NAME Hash value 64", "setoption name",
        "setoption name Hash VALUE 64", "setoption name Hash Value 64"}) {
    const std::string printed = run(line);
    EXPECT_TRUE(printed.empty() || printed.rfind("No such option: ", 0) == 0) << line;
  }
  for (const auto& [name, option] : before)
    EXPECT_EQ(current(name.c_str()), option.value<std::string>()) << name;

  EXPECT_EQ(run("setoption name Nonsense value 1"), "No such option: Nonsense\n");
  EXPECT_EQ(run("setoption name Hash VALUE 64"), "No such option: Hash VALUE 64\n");
  EXPECT_EQ(Options.size(), 41u);
}

TEST(EngineName, VersionOrBuildDate) {
  const std::string suffix = Is64Bit ? " 64bit" : "";
  EXPECT_EQ(engine_name("1.2", "Jan  1 2000"), "Veltrane 1.2" + suffix);
  EXPECT_EQ(engine_name("", "Mar  5 2011"), "Veltrane  110305" + suffix);
  EXPECT_EQ(engine_name("", "Dec 31 1999"), "Veltrane  991231" + suffix);
  EXPECT_EQ(engine_name(), engine_name(VELTRANE_VERSION, "Jan  1 2000"));
}

}  // namespace
