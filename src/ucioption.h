// The engine's UCI options: the option record, the one table of every option with a typed handle
// for each, the option listing of the "uci" reply and the "setoption" command.
#ifndef VELTRANE_UCIOPTION_H
#define VELTRANE_UCIOPTION_H

#include <cstddef>
#include <istream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

// One option's value and the rules that accept a new one. Values are kept as text and converted on
// every read.
class Option {
 public:
  Option(const char* text);                        // a "string" option
  Option(bool value, const char* type = "check");  // a "check" option, or the "button"
  Option(int value, int minValue, int maxValue);   // a "spin" option with inclusive bounds

  void set_value(const std::string& v);             // takes `v` unless refusal(v) names a reason
  std::string refusal(const std::string& v) const;  // why `v` does not suit the type or range; "" if it does
  template <typename T>
  T value() const;  // the current value as bool, int or std::string

  const std::string& default_value() const { return defaultValue; }
  bool is_switch() const { return type == "check" || type == "button"; }  // set with no value
  int min_value() const { return minValue; }                              // a spin's bounds
  int max_value() const { return maxValue; }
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

// What setting an option does besides storing its value; the command loop carries it out (uci.cpp),
// since it reaches modules above this one.
enum class OptionEffect {
  None,
  CheckBookFile,
  ResizeHash,
  MakeThreadTables,
  ClearHash,
  CheckSkillLevelApplies  // "UCI_Elo" sets the level instead while "UCI_LimitStrength" is on
};

// Every option, one row each in listing order: the handle the code reads it by, its name, its default
// (for a spin also its bounds) and what setting it does. The handles, the table, the "uci" listing
// and the side effects all come from these rows. Defaults may be computed at start-up.
// clang-format off
#define VELTRANE_OPTIONS(CHECK, SPIN, STRING, BUTTON)                                                       \
  CHECK(OPT_USE_SEARCH_LOG, "Use Search Log", false, None)                                                  \
  STRING(OPT_SEARCH_LOG_FILENAME, "Search Log Filename", "SearchLog.txt", None)                             \
  STRING(OPT_BOOK_FILE, "Book File", "book.bin", CheckBookFile)                                             \
  CHECK(OPT_BEST_BOOK_MOVE, "Best Book Move", false, None)                                                  \
  SPIN(OPT_MOBILITY_MG, "Mobility (Middle Game)", 100, 0, 200, None)                                        \
  SPIN(OPT_MOBILITY_EG, "Mobility (Endgame)", 100, 0, 200, None)                                            \
  SPIN(OPT_PAWN_STRUCTURE_MG, "Pawn Structure (Middle Game)", 100, 0, 200, None)                            \
  SPIN(OPT_PAWN_STRUCTURE_EG, "Pawn Structure (Endgame)", 100, 0, 200, None)                                \
  SPIN(OPT_PASSED_PAWNS_MG, "Passed Pawns (Middle Game)", 100, 0, 200, None)                                \
  SPIN(OPT_PASSED_PAWNS_EG, "Passed Pawns (Endgame)", 100, 0, 200, None)                                    \
  SPIN(OPT_SPACE, "Space", 100, 0, 200, None)                                                               \
  SPIN(OPT_AGGRESSIVENESS, "Aggressiveness", 100, 0, 200, None)                                             \
  SPIN(OPT_COWARDICE, "Cowardice", 100, 0, 200, None)                                                       \
  SPIN(OPT_CHECK_EXTENSION_PV, "Check Extension (PV nodes)", 2, 0, 2, None)                                 \
  SPIN(OPT_CHECK_EXTENSION_NON_PV, "Check Extension (non-PV nodes)", 1, 0, 2, None)                         \
  SPIN(OPT_SINGLE_EVASION_EXTENSION_PV, "Single Evasion Extension (PV nodes)", 2, 0, 2, None)               \
  SPIN(OPT_SINGLE_EVASION_EXTENSION_NON_PV, "Single Evasion Extension (non-PV nodes)", 2, 0, 2, None)       \
  SPIN(OPT_MATE_THREAT_EXTENSION_PV, "Mate Threat Extension (PV nodes)", 2, 0, 2, None)                     \
  SPIN(OPT_MATE_THREAT_EXTENSION_NON_PV, "Mate Threat Extension (non-PV nodes)", 2, 0, 2, None)             \
  SPIN(OPT_PAWN_PUSH_TO_7TH_EXTENSION_PV, "Pawn Push to 7th Extension (PV nodes)", 1, 0, 2, None)           \
  SPIN(OPT_PAWN_PUSH_TO_7TH_EXTENSION_NON_PV, "Pawn Push to 7th Extension (non-PV nodes)", 1, 0, 2, None)   \
  SPIN(OPT_PASSED_PAWN_EXTENSION_PV, "Passed Pawn Extension (PV nodes)", 1, 0, 2, None)                     \
  SPIN(OPT_PASSED_PAWN_EXTENSION_NON_PV, "Passed Pawn Extension (non-PV nodes)", 0, 0, 2, None)             \
  SPIN(OPT_PAWN_ENDGAME_EXTENSION_PV, "Pawn Endgame Extension (PV nodes)", 2, 0, 2, None)                   \
  SPIN(OPT_PAWN_ENDGAME_EXTENSION_NON_PV, "Pawn Endgame Extension (non-PV nodes)", 2, 0, 2, None)           \
  SPIN(OPT_MINIMUM_SPLIT_DEPTH, "Minimum Split Depth", cpu_count() > 7 ? 7 : 4, 4, 7, None)                 \
  SPIN(OPT_MAX_THREADS_PER_SPLIT_POINT, "Maximum Number of Threads per Split Point", 5, 4, 8, None)         \
  SPIN(OPT_THREADS, "Threads", cpu_count(), 1, MAX_SEARCH_THREADS, MakeThreadTables)                        \
  CHECK(OPT_USE_SLEEPING_THREADS, "Use Sleeping Threads", false, None)                                      \
  SPIN(OPT_HASH, "Hash", 32, 4, 8192, ResizeHash)                                                           \
  BUTTON(OPT_CLEAR_HASH, "Clear Hash", ClearHash)                                                           \
  CHECK(OPT_PONDER, "Ponder", true, None)                                                                   \
  CHECK(OPT_OWN_BOOK, "OwnBook", true, None)                                                                \
  SPIN(OPT_MULTI_PV, "MultiPV", 1, 1, 500, None)                                                            \
  SPIN(OPT_EMERGENCY_MOVE_HORIZON, "Emergency Move Horizon", 40, 0, 50, None)                               \
  SPIN(OPT_EMERGENCY_BASE_TIME, "Emergency Base Time", 200, 0, 60000, None)                                 \
  SPIN(OPT_EMERGENCY_MOVE_TIME, "Emergency Move Time", 70, 0, 5000, None)                                   \
  SPIN(OPT_MINIMUM_THINKING_TIME, "Minimum Thinking Time", 20, 0, 5000, None)                               \
  CHECK(OPT_PRESERVE_ANALYSIS, "Preserve Analysis", true, None)                                             \
  CHECK(OPT_UCI_CHESS960, "UCI_Chess960", false, None)                                                      \
  CHECK(OPT_UCI_ANALYSE_MODE, "UCI_AnalyseMode", false, None)                                               \
  SPIN(OPT_SKILL_LEVEL, "Skill Level", 20, 0, 20, CheckSkillLevelApplies)                                   \
  CHECK(OPT_UCI_LIMIT_STRENGTH, "UCI_LimitStrength", false, None)                                           \
  SPIN(OPT_UCI_ELO, "UCI_Elo", 2600, 600, 2600, None)  /* the ratings of levels 0 and 20 (skill.cpp) */     \
  SPIN(OPT_MOVE_OVERHEAD, "Move Overhead", 0, 0, 5000, None)                                                \
  CHECK(OPT_UCI_SHOW_WDL, "UCI_ShowWDL", false, None)

// An option's rank is its row's place; a handle named twice is a second enumerator of one name.
#define VELTRANE_OPTION_RANK(handle, ...) handle,
enum class OptionRank : std::size_t {
  VELTRANE_OPTIONS(VELTRANE_OPTION_RANK, VELTRANE_OPTION_RANK, VELTRANE_OPTION_RANK, VELTRANE_OPTION_RANK)
};
#undef VELTRANE_OPTION_RANK
// clang-format on

// How the code names an option: its rank in the table and the "uci" listing, and the type it reads
// as (bool for a check or the button, int for a spin, std::string for a string), so that a read
// can neither miss the table nor ask for another type.
template <typename T>
struct OptionHandle {
  std::size_t rank;
};

// clang-format off
#define VELTRANE_HANDLE(type, handle) \
  inline constexpr OptionHandle<type> handle{std::size_t(OptionRank::handle)};
#define VELTRANE_BOOL_HANDLE(handle, ...) VELTRANE_HANDLE(bool, handle)
#define VELTRANE_INT_HANDLE(handle, ...) VELTRANE_HANDLE(int, handle)
#define VELTRANE_STRING_HANDLE(handle, ...) VELTRANE_HANDLE(std::string, handle)
VELTRANE_OPTIONS(VELTRANE_BOOL_HANDLE, VELTRANE_INT_HANDLE, VELTRANE_STRING_HANDLE, VELTRANE_BOOL_HANDLE)
#undef VELTRANE_BOOL_HANDLE
#undef VELTRANE_INT_HANDLE
#undef VELTRANE_STRING_HANDLE
#undef VELTRANE_HANDLE
// clang-format on

// The options, each at its handle's rank. The "uci" listing, "setoption" and the engine's reads
// all go through it.
class OptionTable {
 public:
  struct Entry {
    std::string name;  // as listed; "setoption" finds it ignoring case
    Option option;
    OptionEffect effect;
  };

  OptionTable() = default;
  explicit OptionTable(std::vector<Entry> rows) : slots(std::move(rows)) {}

  template <typename T>
  T operator[](OptionHandle<T> h) const {  // converted from the stored text on each read
    return slots[h.rank].option.template value<T>();
  }
  template <typename T>
  void set(OptionHandle<T> h, const std::string& v) {  // refused silently, as Option::set_value
    slots[h.rank].option.set_value(v);
  }
  template <typename T>
  const Entry& entry(OptionHandle<T> h) const {
    return slots[h.rank];
  }

  Entry* find(const std::string& name);                        // ignoring case; nullptr if none
  const std::vector<Entry>& entries() const { return slots; }  // in listing order

 private:
  std::vector<Entry> slots;
};

extern OptionTable Options;

void init_uci_options();   // builds the table from the rows; called once at start-up
void print_uci_options();  // the option lines of the "uci" reply, in rank order
int cpu_count();           // online processors, at least 1 and at most the threads that can run

// The "setoption" command: "name" <name...> ["value" <value...>]. Prints "No such option: " for an
// unknown name and an info string line for a refused value. Returns the option whose value it set,
// or null when it set none.
const OptionTable::Entry* set_option(std::istream& args);

template <typename T>
std::string stringify(const T& v) {
  std::ostringstream ss;
  ss << v;
  return ss.str();
}

#endif  // VELTRANE_UCIOPTION_H
