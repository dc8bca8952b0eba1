// The option table, value acceptance and typed readers, and the "setoption" command.
#include "ucioption.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

#include "misc.h"

OptionsMap Options;

Option::Option(const char* text)
    : defaultValue(text), currentValue(text), type("string"), idx(Options.size()) {}

Option::Option(bool value, const char* t)
    : defaultValue(value ? "true" : "false"), currentValue(defaultValue), type(t), idx(Options.size()) {}

Option::Option(int value, int minV, int maxV)
    : defaultValue(stringify(value)),
      currentValue(defaultValue),
      type("spin"),
      idx(Options.size()),
      minValue(minV),
      maxValue(maxV) {}

void Option::set_value(const std::string& v) {
  if (refusal(v).empty())
    currentValue = v;
}

std::string Option::refusal(const std::string& v) const {
  if ((type == "check" || type == "button") && v != "true" && v != "false")
    return "not true or false";

  // Text without a number reads as 0, which some ranges hold.
  const std::optional<int> n = parse_int(v);
  if (type != "spin" || (n.value_or(0) >= minValue && n.value_or(0) <= maxValue))
    return "";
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

std::string Option::uci_line(const std::string& name) const {
  std::string line = "option name " + name + " type " + type;
  if (type != "button")
    line += " default " + defaultValue;
  if (type == "spin")
    line += " min " + stringify(minValue) + " max " + stringify(maxValue);
  return line;
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  // Through unsigned char: tolower is undefined for the negative values of bytes above 127.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

int cpu_count() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return int(std::clamp<long>(n, 1, 16));
}

void init_uci_options() {
  const int cpus = cpu_count();

  // Each option takes its creation rank from the map's size, so insert them one at a time.
  auto add = [](const char* name, const Option& o) { Options[name] = o; };

  add("Use Search Log", Option(false));
  add("Search Log Filename", Option("SearchLog.txt"));
  add("Book File", Option("book.bin"));
  add("Best Book Move", Option(false));
  add("Mobility (Middle Game)", Option(100, 0, 200));
  add("Mobility (Endgame)", Option(100, 0, 200));
  add("Pawn Structure (Middle Game)", Option(100, 0, 200));
  add("Pawn Structure (Endgame)", Option(100, 0, 200));
  add("Passed Pawns (Middle Game)", Option(100, 0, 200));
  add("Passed Pawns (Endgame)", Option(100, 0, 200));
  add("Space", Option(100, 0, 200));
  add("Aggressiveness", Option(100, 0, 200));
  add("Cowardice", Option(100, 0, 200));
  add("Check Extension (PV nodes)", Option(2, 0, 2));
  add("Check Extension (non-PV nodes)", Option(1, 0, 2));
  add("Single Evasion Extension (PV nodes)", Option(2, 0, 2));
  add("Single Evasion Extension (non-PV nodes)", Option(2, 0, 2));
  add("Mate Threat Extension (PV nodes)", Option(2, 0, 2));
  add("Mate Threat Extension (non-PV nodes)", Option(2, 0, 2));
  add("Pawn Push to 7th Extension (PV nodes)", Option(1, 0, 2));
  add("Pawn Push to 7th Extension (non-PV nodes)", Option(1, 0, 2));
  add("Passed Pawn Extension (PV nodes)", Option(1, 0, 2));
  add("Passed Pawn Extension (non-PV nodes)", Option(0, 0, 2));
  add("Pawn Endgame Extension (PV nodes)", Option(2, 0, 2));
  add("Pawn Endgame Extension (non-PV nodes)", Option(2, 0, 2));
  add("Minimum Split Depth", Option(cpus > 7 ? 7 : 4, 4, 7));
  add("Maximum Number of Threads per Split Point", Option(5, 4, 8));
  add("Threads", Option(cpus, 1, 16));
  add("Use Sleeping Threads", Option(false));
  add("Hash", Option(32, 4, 8192));
  add("Clear Hash", Option(false, "button"));
  add("Ponder", Option(true));
  add("OwnBook", Option(true));
  add("MultiPV", Option(1, 1, 500));
  add("Emergency Move Horizon", Option(40, 0, 50));
  add("Emergency Base Time", Option(200, 0, 60000));
  add("Emergency Move Time", Option(70, 0, 5000));
  add("Minimum Thinking Time", Option(20, 0, 5000));
  add("Preserve Analysis", Option(true));
  add("UCI_Chess960", Option(false));
  add("UCI_AnalyseMode", Option(false));
}

void print_uci_options() {
  std::vector<const OptionsMap::value_type*> byRank;
  for (const auto& entry : Options)
    byRank.push_back(&entry);
  std::sort(byRank.begin(), byRank.end(),
            [](auto a, auto b) { return a->second.creation_rank() < b->second.creation_rank(); });

  // Every line starts with its own line end, which also ends whatever was printed before.
  std::string listing;
  for (const auto* entry : byRank)
    listing += "\n" + entry->second.uci_line(entry->first);
  std::cout << listing + "\n";
}

std::string set_option(std::istream& args) {
  std::string word, name, value;

  if (!(args >> word) || word != "name" || !(args >> name))
    return "";

  bool hasValue = false;
  while (args >> word) {
    if (word == "value") {
      hasValue = true;
      break;
    }
    name += " " + word;
  }

  const auto it = Options.find(name);
  if (it == Options.end()) {
    std::cout << "No such option: " + name + "\n";
    return "";
  }

  // Without a value a button is pressed or a check switched on; a spin then gets no value to refuse.
  if (!hasValue) {
    if (!it->second.refusal("true").empty())
      return "";
    it->second.set_value("true");
    return it->first;
  }

  if (!(args >> value))
    return "";
  while (args >> word)
    value += " " + word;

  const std::string refusal = it->second.refusal(value);
  if (!refusal.empty()) {
    std::cout << "info string Value " + value + " of option " + it->first + " refused: " + refusal + "\n";
    return "";
  }
  it->second.set_value(value);
  return it->first;
}
