// The option table, value acceptance and typed readers, and the "setoption" command.
#include "ucioption.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <iostream>
#include <utility>

#include "misc.h"
#include "skill.h"

// Holds the engine's options as text in one table and changes them from "setoption" lines.
// init_uci_options fills a local table, each row going through place to the slot of its handle's
// rank, and then moves it into Options, so it has to run before an option is listed, set or read.
// set_option gathers the name, finds the entry and asks refusal for a reason before it stores a
// value; the rank it returns tells the caller which option was set. Typed reads convert the stored
// text anew, so no second copy of a value can go stale.
OptionTable Options;

Option::Option(const char* text) : defaultValue(text), currentValue(text), type("string") {}

// currentValue is copied from defaultValue, which works because the class declares defaultValue
// first and members are initialised in that order.
Option::Option(bool value, const char* t)
    : defaultValue(value ? "true" : "false"), currentValue(defaultValue), type(t) {}

// The default is stored without passing through refusal, so the caller must give one that lies
// within the bounds.
Option::Option(int value, int minV, int maxV)
    : defaultValue(stringify(value)),
      currentValue(defaultValue),
      type("spin"),
      minValue(minV),
      maxValue(maxV) {}

// Asks refusal itself, so a caller that skipped the check still cannot store a refused value; the
// old one then stays.
void Option::set_value(const std::string& v) {
  if (refusal(v).empty())
    currentValue = v;
}

std::string Option::refusal(const std::string& v) const {
  // The match is exact and heeds case: "True" or "1" is refused for a check.
  if ((type == "check" || type == "button") && v != "true" && v != "false")
    return "not true or false";

  // Text without a number reads as 0, which some ranges hold.
  const std::optional<int> n = parse_int(v);
  if (type != "spin" || (n.value_or(0) >= minValue && n.value_or(0) <= maxValue))
    return "";
  // Both wordings show the bounds: 2 for Hash gives "out of the range 4 to 8192".
  const std::string range = stringify(minValue) + " to " + stringify(maxValue);
  return n ? "out of the range " + range : "not a number (range " + range + ")";
}

template <>
bool Option::value<bool>() const {
  return currentValue == "true";
}

template <>
int Option::value<int>() const {
  return parse_int(currentValue).value_or(0);
}

template <>
std::string Option::value<std::string>() const {
  return currentValue;
}

// Lists the default, not the current value, so the line stays the same after a "setoption". Hash
// gives "option name Hash type spin default 32 min 4 max 8192".
std::string Option::uci_line(const std::string& name) const {
  std::string line = "option name " + name + " type " + type;
  // A button has no value to show in UCI, although "false" is stored for it.
  if (type != "button")
    line += " default " + defaultValue;
  if (type == "spin")
    line += " min " + stringify(minValue) + " max " + stringify(maxValue);
  return line;
}

// Grows the table when the rank lies past its end, so rows may be added in any order.
void OptionTable::place(std::size_t rank, const char* name, const Option& o) {
  if (slots.size() <= rank)
    slots.resize(rank + 1);
  // An empty name marks a free slot. With NDEBUG the check is gone and a second row would replace
  // the first.
  assert(slots[rank].name.empty());  // two handles share a rank
  slots[rank] = {name, o};
}

void OptionTable::add(OptionHandle<bool> h, const char* name, bool value) {
  place(h.rank, name, Option(value));
}

// A button is stored as a bool that starts "false", so it is read through the same kind of handle
// as a check.
void OptionTable::add_button(OptionHandle<bool> h, const char* name) {
  place(h.rank, name, Option(false, "button"));
}

void OptionTable::add(OptionHandle<int> h, const char* name, int value, int minValue, int maxValue) {
  place(h.rank, name, Option(value, minValue, maxValue));
}

void OptionTable::add(OptionHandle<std::string> h, const char* name, const char* text) {
  place(h.rank, name, Option(text));
}

// The pointer leads into the table's own storage and is valid until the table grows or is
// replaced.
OptionTable::Entry* OptionTable::find(const std::string& name) {
  // Through unsigned char: tolower is undefined for the negative values of bytes above 127.
  const auto sameLetter = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  const auto it = std::find_if(slots.begin(), slots.end(), [&](const Entry& e) {
    // With both ends given, the lengths must match too: "hash" finds "Hash", but "Has" does not.
    return std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(), sameLetter);
  });
  return it == slots.end() ? nullptr : &*it;
}

// A count of 0 becomes 1 and one of 64 becomes 16, which keeps the default of "Threads" within its
// bounds of 1 to 16.
int cpu_count() { return std::clamp(online_processors(), 1, 16); }

void init_uci_options() {
  const int cpus = cpu_count();

  // Filled aside and moved in whole at the end; a second call would put every option back to its
  // default.
  OptionTable t;
  t.add(OPT_USE_SEARCH_LOG, "Use Search Log", false);
  t.add(OPT_SEARCH_LOG_FILENAME, "Search Log Filename", "SearchLog.txt");
  t.add(OPT_BOOK_FILE, "Book File", "book.bin");
  t.add(OPT_BEST_BOOK_MOVE, "Best Book Move", false);
  t.add(OPT_MOBILITY_MG, "Mobility (Middle Game)", 100, 0, 200);
  t.add(OPT_MOBILITY_EG, "Mobility (Endgame)", 100, 0, 200);
  t.add(OPT_PAWN_STRUCTURE_MG, "Pawn Structure (Middle Game)", 100, 0, 200);
  t.add(OPT_PAWN_STRUCTURE_EG, "Pawn Structure (Endgame)", 100, 0, 200);
  t.add(OPT_PASSED_PAWNS_MG, "Passed Pawns (Middle Game)", 100, 0, 200);
  t.add(OPT_PASSED_PAWNS_EG, "Passed Pawns (Endgame)", 100, 0, 200);
  t.add(OPT_SPACE, "Space", 100, 0, 200);
  t.add(OPT_AGGRESSIVENESS, "Aggressiveness", 100, 0, 200);
  t.add(OPT_COWARDICE, "Cowardice", 100, 0, 200);
  t.add(OPT_CHECK_EXTENSION_PV, "Check Extension (PV nodes)", 2, 0, 2);
  t.add(OPT_CHECK_EXTENSION_NON_PV, "Check Extension (non-PV nodes)", 1, 0, 2);
  t.add(OPT_SINGLE_EVASION_EXTENSION_PV, "Single Evasion Extension (PV nodes)", 2, 0, 2);
  t.add(OPT_SINGLE_EVASION_EXTENSION_NON_PV, "Single Evasion Extension (non-PV nodes)", 2, 0, 2);
  t.add(OPT_MATE_THREAT_EXTENSION_PV, "Mate Threat Extension (PV nodes)", 2, 0, 2);
  t.add(OPT_MATE_THREAT_EXTENSION_NON_PV, "Mate Threat Extension (non-PV nodes)", 2, 0, 2);
  t.add(OPT_PAWN_PUSH_TO_7TH_EXTENSION_PV, "Pawn Push to 7th Extension (PV nodes)", 1, 0, 2);
  t.add(OPT_PAWN_PUSH_TO_7TH_EXTENSION_NON_PV, "Pawn Push to 7th Extension (non-PV nodes)", 1, 0, 2);
  t.add(OPT_PASSED_PAWN_EXTENSION_PV, "Passed Pawn Extension (PV nodes)", 1, 0, 2);
  t.add(OPT_PASSED_PAWN_EXTENSION_NON_PV, "Passed Pawn Extension (non-PV nodes)", 0, 0, 2);
  t.add(OPT_PAWN_ENDGAME_EXTENSION_PV, "Pawn Endgame Extension (PV nodes)", 2, 0, 2);
  t.add(OPT_PAWN_ENDGAME_EXTENSION_NON_PV, "Pawn Endgame Extension (non-PV nodes)", 2, 0, 2);
  // Eight or more processors give 7, fewer give 4: the two ends of the range.
  t.add(OPT_MINIMUM_SPLIT_DEPTH, "Minimum Split Depth", cpus > 7 ? 7 : 4, 4, 7);
  t.add(OPT_MAX_THREADS_PER_SPLIT_POINT, "Maximum Number of Threads per Split Point", 5, 4, 8);
  t.add(OPT_THREADS, "Threads", cpus, 1, 16);
  t.add(OPT_USE_SLEEPING_THREADS, "Use Sleeping Threads", false);
  t.add(OPT_HASH, "Hash", 32, 4, 8192);
  t.add_button(OPT_CLEAR_HASH, "Clear Hash");
  t.add(OPT_PONDER, "Ponder", true);
  t.add(OPT_OWN_BOOK, "OwnBook", true);
  t.add(OPT_MULTI_PV, "MultiPV", 1, 1, 500);
  t.add(OPT_EMERGENCY_MOVE_HORIZON, "Emergency Move Horizon", 40, 0, 50);
  t.add(OPT_EMERGENCY_BASE_TIME, "Emergency Base Time", 200, 0, 60000);
  t.add(OPT_EMERGENCY_MOVE_TIME, "Emergency Move Time", 70, 0, 5000);
  t.add(OPT_MINIMUM_THINKING_TIME, "Minimum Thinking Time", 20, 0, 5000);
  t.add(OPT_PRESERVE_ANALYSIS, "Preserve Analysis", true);
  t.add(OPT_UCI_CHESS960, "UCI_Chess960", false);
  t.add(OPT_UCI_ANALYSE_MODE, "UCI_AnalyseMode", false);
  t.add(OPT_SKILL_LEVEL, "Skill Level", 20, 0, 20);
  t.add(OPT_UCI_LIMIT_STRENGTH, "UCI_LimitStrength", false);
  // The default is the upper bound itself, so it stays in range if Skill's constants change.
  t.add(OPT_UCI_ELO, "UCI_Elo", Skill::MaxElo, Skill::MinElo, Skill::MaxElo);
  t.add(OPT_MOVE_OVERHEAD, "Move Overhead", 0, 0, 5000);
  t.add(OPT_UCI_SHOW_WDL, "UCI_ShowWDL", false);
  Options = std::move(t);
}

void print_uci_options() {
  // Every line starts with its own line end, which also ends whatever was printed before.
  std::string listing;
  for (const auto& [name, option] : Options.entries())
    listing += "\n" + option.uci_line(name);
  std::cout << listing + "\n";
}

std::optional<std::size_t> set_option(std::istream& args) {
  std::string word, name, value;

  // The first word after "name" is taken as part of the name unseen; a line without it is dropped
  // with no message.
  if (!(args >> word) || word != "name" || !(args >> name))
    return std::nullopt;

  bool hasValue = false;
  // Words are joined by single blanks, so "Clear   Hash" still finds "Clear Hash". The first later
  // "value" ends the name, so no option name may hold that word after its first.
  while (args >> word) {
    if (word == "value") {
      hasValue = true;
      break;
    }
    name += " " + word;
  }

  OptionTable::Entry* const entry = Options.find(name);
  if (!entry) {
    std::cout << "No such option: " + name + "\n";
    return std::nullopt;
  }
  // place puts each row at its rank, so the distance from the first entry is the rank.
  const std::size_t rank = entry - Options.entries().data();

  // Without a value a button is pressed or a check switched on; a spin then gets no value to refuse.
  if (!hasValue) {
    if (!entry->option.refusal("true").empty())
      return std::nullopt;
    entry->option.set_value("true");
    return rank;
  }

  // "value" with nothing after it leaves the option as it was and prints nothing.
  if (!(args >> value))
    return std::nullopt;
  while (args >> word)
    value += " " + word;

  // Asked here for the text of the message, since set_value would drop a refused value silently.
  const std::string refusal = entry->option.refusal(value);
  if (!refusal.empty()) {
    std::cout << "info string Value " + value + " of option " + entry->name + " refused: " + refusal + "\n";
    return std::nullopt;
  }
  entry->option.set_value(value);
  // The rank is returned even when the new value equals the old one.
  return rank;
}
