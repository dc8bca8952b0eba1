// The engine's UCI options: the option record, the one table of every option with a typed handle
// for each, the option listing of the "uci" reply and the "setoption" command.
#ifndef VELTRANE_UCIOPTION_H
#define VELTRANE_UCIOPTION_H

#include <cstddef>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// One option's value and the rules that accept a new one. Values are kept as text and converted on
// every read.
class Option {
 public:
  Option() = default;                              // an empty table slot until its option is placed
  Option(const char* text);                        // a "string" option
  Option(bool value, const char* type = "check");  // a "check" option, or the "button"
  Option(int value, int minValue, int maxValue);   // a "spin" option with inclusive bounds

  void set_value(const std::string& v);             // takes `v` unless refusal(v) names a reason
  std::string refusal(const std::string& v) const;  // why `v` does not suit the type or range; "" if it does
  template <typename T>
  T value() const;  // the current value as bool, int or std::string

  const std::string& default_value() const { return defaultValue; }
  std::string uci_line(const std::string& name) const;  // "option name ... type ..." with the default

 private:
  std::string defaultValue;
  std::string currentValue;
  std::string type;
  int minValue = 0;
  int maxValue = 0;
};

template <>
bool Option::value<bool>() const;  // true only for the text "true"
template <>
int Option::value<int>() const;  // the leading decimal number, saturated to the int range; 0 if none
template <>
std::string Option::value<std::string>() const;

// How the code names an option: its rank in the table and the "uci" listing, and the type it reads
// as (bool for a check or the button, int for a spin, std::string for a string), so that a read
// can neither miss the table nor ask for another type.
template <typename T>
struct OptionHandle {
  std::size_t rank;
};

// Every option, in listing order; init_uci_options gives each its name, type, default and range.
inline constexpr OptionHandle<bool> OPT_USE_SEARCH_LOG{0};
inline constexpr OptionHandle<std::string> OPT_SEARCH_LOG_FILENAME{1};
inline constexpr OptionHandle<std::string> OPT_BOOK_FILE{2};
inline constexpr OptionHandle<bool> OPT_BEST_BOOK_MOVE{3};
inline constexpr OptionHandle<int> OPT_MOBILITY_MG{4};
inline constexpr OptionHandle<int> OPT_MOBILITY_EG{5};
inline constexpr OptionHandle<int> OPT_PAWN_STRUCTURE_MG{6};
inline constexpr OptionHandle<int> OPT_PAWN_STRUCTURE_EG{7};
inline constexpr OptionHandle<int> OPT_PASSED_PAWNS_MG{8};
inline constexpr OptionHandle<int> OPT_PASSED_PAWNS_EG{9};
inline constexpr OptionHandle<int> OPT_SPACE{10};
inline constexpr OptionHandle<int> OPT_AGGRESSIVENESS{11};
inline constexpr OptionHandle<int> OPT_COWARDICE{12};
inline constexpr OptionHandle<int> OPT_CHECK_EXTENSION_PV{13};
inline constexpr OptionHandle<int> OPT_CHECK_EXTENSION_NON_PV{14};
inline constexpr OptionHandle<int> OPT_SINGLE_EVASION_EXTENSION_PV{15};
inline constexpr OptionHandle<int> OPT_SINGLE_EVASION_EXTENSION_NON_PV{16};
inline constexpr OptionHandle<int> OPT_MATE_THREAT_EXTENSION_PV{17};
inline constexpr OptionHandle<int> OPT_MATE_THREAT_EXTENSION_NON_PV{18};
inline constexpr OptionHandle<int> OPT_PAWN_PUSH_TO_7TH_EXTENSION_PV{19};
inline constexpr OptionHandle<int> OPT_PAWN_PUSH_TO_7TH_EXTENSION_NON_PV{20};
inline constexpr OptionHandle<int> OPT_PASSED_PAWN_EXTENSION_PV{21};
inline constexpr OptionHandle<int> OPT_PASSED_PAWN_EXTENSION_NON_PV{22};
inline constexpr OptionHandle<int> OPT_PAWN_ENDGAME_EXTENSION_PV{23};
inline constexpr OptionHandle<int> OPT_PAWN_ENDGAME_EXTENSION_NON_PV{24};
inline constexpr OptionHandle<int> OPT_MINIMUM_SPLIT_DEPTH{25};
inline constexpr OptionHandle<int> OPT_MAX_THREADS_PER_SPLIT_POINT{26};
inline constexpr OptionHandle<int> OPT_THREADS{27};
inline constexpr OptionHandle<bool> OPT_USE_SLEEPING_THREADS{28};
inline constexpr OptionHandle<int> OPT_HASH{29};
inline constexpr OptionHandle<bool> OPT_CLEAR_HASH{30};
inline constexpr OptionHandle<bool> OPT_PONDER{31};
inline constexpr OptionHandle<bool> OPT_OWN_BOOK{32};
inline constexpr OptionHandle<int> OPT_MULTI_PV{33};
inline constexpr OptionHandle<int> OPT_EMERGENCY_MOVE_HORIZON{34};
inline constexpr OptionHandle<int> OPT_EMERGENCY_BASE_TIME{35};
inline constexpr OptionHandle<int> OPT_EMERGENCY_MOVE_TIME{36};
inline constexpr OptionHandle<int> OPT_MINIMUM_THINKING_TIME{37};
inline constexpr OptionHandle<bool> OPT_PRESERVE_ANALYSIS{38};
inline constexpr OptionHandle<bool> OPT_UCI_CHESS960{39};
inline constexpr OptionHandle<bool> OPT_UCI_ANALYSE_MODE{40};
inline constexpr OptionHandle<int> OPT_SKILL_LEVEL{41};
inline constexpr OptionHandle<bool> OPT_UCI_LIMIT_STRENGTH{42};
inline constexpr OptionHandle<int> OPT_UCI_ELO{43};
inline constexpr OptionHandle<int> OPT_MOVE_OVERHEAD{44};
inline constexpr OptionHandle<bool> OPT_UCI_SHOW_WDL{45};

// The options, each at its handle's rank. The "uci" listing, "setoption" and the engine's reads
// all go through it.
class OptionTable {
 public:
  struct Entry {
    std::string name;  // as listed; "setoption" finds it ignoring case
    Option option;
  };

  template <typename T>
  T operator[](OptionHandle<T> h) const {  // converted from the stored text on each read
    return slots[h.rank].option.template value<T>();
  }
  template <typename T>
  void set(OptionHandle<T> h, const std::string& v) {  // refused silently, as Option::set_value
    slots[h.rank].option.set_value(v);
  }

  // Each kind of option takes the handle of its type.
  void add(OptionHandle<bool> h, const char* name, bool value);  // a check
  void add_button(OptionHandle<bool> h, const char* name);
  void add(OptionHandle<int> h, const char* name, int value, int minValue, int maxValue);
  void add(OptionHandle<std::string> h, const char* name, const char* text);

  Entry* find(const std::string& name);                        // ignoring case; nullptr if none
  const std::vector<Entry>& entries() const { return slots; }  // in listing order

 private:
  void place(std::size_t rank, const char* name, const Option& o);

  std::vector<Entry> slots;
};

extern OptionTable Options;

void init_uci_options();   // builds the table; called once at start-up
void print_uci_options();  // the option lines of the "uci" reply, in rank order
int cpu_count();           // online processors, at least 1 and at most 16

// The "setoption" command: "name" <name...> ["value" <value...>]. Prints "No such option: " for an
// unknown name and an info string line for a refused value. Returns the rank of the option whose
// value it set, or nothing when it set none.
std::optional<std::size_t> set_option(std::istream& args);

template <typename T>
std::string stringify(const T& v) {
  std::ostringstream ss;
  ss << v;
  return ss.str();
}

#endif  // VELTRANE_UCIOPTION_H
