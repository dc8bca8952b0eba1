// The option table, value acceptance and typed readers, and the "setoption" command.
#include "ucioption.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <iterator>
#include <utility>

#include "misc.h"

// Keeps every option as text in one table, built from the option rows, and changes it through
// "setoption". That command splits its line into words, finds the entry by name, asks the option
// whether it refuses the value, stores it, and hands the entry back so that the caller can carry
// out its effect. The table is empty until init_uci_options() has run, and reads by handle index
// it unchecked, so that call must come before any of them.
OptionTable Options;

Option::Option(const char* text) : defaultValue(text), currentValue(text), type("string") {}

Option::Option(bool value, const char* t)
    : defaultValue(value ? "true" : "false"), currentValue(defaultValue), type(t) {}

// Members are initialised in declaration order, so defaultValue must stay declared ahead of
// currentValue, which copies it.
Option::Option(int value, int minV, int maxV)
    : defaultValue(stringify(value)),
      currentValue(defaultValue),
      type("spin"),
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
  // Strings accept any text. For a spin, "abc" counts as 0: Hash (4 to 8192) refuses it, while
  // Skill Level (0 to 20) takes it and value<int>() then reads 0.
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

// Gives the default, not the current value: "option name Hash type spin default 32 min 4 max
// 8192".
std::string Option::uci_line(const std::string& name) const {
  std::string line = "option name " + name + " type " + type;
  if (type != "button")
    line += " default " + defaultValue;
  if (type == "spin")
    line += " min " + stringify(minValue) + " max " + stringify(maxValue);
  return line;
}

OptionTable::Entry* OptionTable::find(const std::string& name) {
  // Through unsigned char: tolower is undefined for the negative values of bytes above 127.
  const auto sameLetter = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  const auto it = std::find_if(slots.begin(), slots.end(), [&](const Entry& e) {
    // With both ends given, std::equal also compares lengths, so a mere prefix of a name does not
    // match.
    return std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(), sameLetter);
  });
  return it == slots.end() ? nullptr : &*it;
}

// std::clamp needs its upper bound to be no less than the lower, so thread_limit() must be at
// least 1.
int cpu_count() { return std::clamp(online_processors(), 1, std::min(MAX_SEARCH_THREADS, thread_limit())); }

namespace {

// std::tolower is not constexpr, and the check below runs at compile time.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool same_name(const char* a, const char* b) {
  // Stops at the first difference or at the end of both names; "Hash" against "Hash Size" ends on
  // the terminator against a blank, which differ.
  while (*a && lower(*a) == lower(*b))
    ++a, ++b;
  return lower(*a) == lower(*b);
}

// "setoption" finds an option by its name ignoring case, so no two names may differ in case alone.
#define VELTRANE_OPTION_NAME(handle, name, ...) name,
constexpr const char* OptionNames[] = {
    VELTRANE_OPTIONS(VELTRANE_OPTION_NAME, VELTRANE_OPTION_NAME, VELTRANE_OPTION_NAME, VELTRANE_OPTION_NAME)};
#undef VELTRANE_OPTION_NAME

constexpr bool option_names_differ() {
  for (std::size_t i = 0; i < std::size(OptionNames); i++)
    for (std::size_t j = 0; j < i; j++)
      if (same_name(OptionNames[i], OptionNames[j]))
        return false;
  return true;
}

static_assert(option_names_differ(), "two options share a name, ignoring case");

// clang-format off
#define VELTRANE_CHECK_ROW(handle, name, value, effect) {name, Option(bool(value)), OptionEffect::effect},
#define VELTRANE_SPIN_ROW(handle, name, value, minValue, maxValue, effect) \
  {name, Option(int(value), minValue, maxValue), OptionEffect::effect},
#define VELTRANE_STRING_ROW(handle, name, text, effect) {name, Option(text), OptionEffect::effect},
#define VELTRANE_BUTTON_ROW(handle, name, effect) {name, Option(false, "button"), OptionEffect::effect},
// The rows expand in the same order as OptionRank, which makes each handle's rank its index in
// this vector.
std::vector<OptionTable::Entry> option_rows() {
  return {VELTRANE_OPTIONS(VELTRANE_CHECK_ROW, VELTRANE_SPIN_ROW, VELTRANE_STRING_ROW, VELTRANE_BUTTON_ROW)};
}
#undef VELTRANE_CHECK_ROW
#undef VELTRANE_SPIN_ROW
#undef VELTRANE_STRING_ROW
#undef VELTRANE_BUTTON_ROW
// clang-format on

}  // namespace

void init_uci_options() { Options = OptionTable(option_rows()); }

void print_uci_options() {
  // Every line starts with its own line end, which also ends whatever was printed before.
  std::string listing;
  for (const OptionTable::Entry& e : Options.entries())
    listing += "\n" + e.option.uci_line(e.name);
  std::cout << listing + "\n";
}

namespace {

// Puts one blank between words, so a run of blanks inside a name or value shrinks to one; an empty
// range gives "".
std::string joined(std::vector<std::string>::const_iterator first,
                   std::vector<std::string>::const_iterator last) {
  std::string text;
  for (auto it = first; it != last; ++it)
    text += (text.empty() ? "" : " ") + *it;
  return text;
}

}  // namespace

const OptionTable::Entry* set_option(std::istream& args) {
  const std::vector<std::string> words{std::istream_iterator<std::string>(args),
                                       std::istream_iterator<std::string>()};
  const std::string line =
      "setoption" + std::string(words.empty() ? "" : " ") + joined(words.begin(), words.end());
  // The size test also keeps words.begin() + 2 below within the vector.
  if (words.size() < 2 || words[0] != "name") {
    std::cout << "info string Ignored " + line + ": the form is setoption name <name> [value <value>]\n";
    return nullptr;
  }

  // The name's first word is taken whatever it is; "value" after it starts the value.
  const auto valueWord = std::find(words.begin() + 2, words.end(), "value");
  // "name Skill Level value 10" gives "Skill Level" here and "10" below; a later "value" belongs
  // to the value.
  const std::string name = joined(words.begin() + 1, valueWord);
  OptionTable::Entry* const entry = Options.find(name);
  if (!entry) {
    std::cout << "No such option: " + name + "\n";
    return nullptr;
  }

  // Without a value a button is pressed or a check switched on; a spin or a string has nothing to take.
  if (valueWord == words.end()) {
    if (!entry->option.is_switch()) {
      std::cout << "info string Ignored " + line + ": the option takes a value\n";
      return nullptr;
    }
    entry->option.set_value("true");
    return entry;
  }

  const std::string value = joined(valueWord + 1, words.end());
  if (value.empty()) {
    std::cout << "info string Ignored " + line + ": no value follows\n";
    return nullptr;
  }
  // Asked before storing because set_value() would drop a bad value without a word.
  const std::string refusal = entry->option.refusal(value);
  if (!refusal.empty()) {
    std::cout << "info string Value " + value + " of option " + entry->name + " refused: " + refusal + "\n";
    return nullptr;
  }
  entry->option.set_value(value);
  // An unchanged value is returned as well, so its effect is carried out again.
  return entry;
}
