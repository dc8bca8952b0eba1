// The engine's UCI options: the option record, the global option map, the option
// listing of the "uci" reply and the "setoption" command.
#ifndef VELTRANE_UCIOPTION_H
#define VELTRANE_UCIOPTION_H

#include <cstddef>
#include <istream>
#include <map>
#include <sstream>
#include <string>

// One option. Values are kept as text and converted on every read.
class Option {
 public:
  Option() = default;                              // placeholder for a new map entry only
  Option(const char* text);                        // a "string" option
  Option(bool value, const char* type = "check");  // a "check" option, or the "button"
  Option(int value, int minValue, int maxValue);   // a "spin" option with inclusive bounds

  void set_value(const std::string& v);             // takes `v` unless refusal(v) names a reason
  std::string refusal(const std::string& v) const;  // why `v` does not suit the type or range; "" if it does
  template <typename T>
  T value() const;  // the current value as bool, int or std::string

  std::string uci_line(const std::string& name) const;  // "option name ... type ..." with the default

  std::size_t creation_rank() const { return idx; }

 private:
  std::string defaultValue;
  std::string currentValue;
  std::string type;
  std::size_t idx = 0;
  int minValue = 0;
  int maxValue = 0;
};

template <>
bool Option::value<bool>() const;  // true only for the text "true"
template <>
int Option::value<int>() const;  // the leading decimal number, saturated to the int range; 0 if none
template <>
std::string Option::value<std::string>() const;

// Orders option names ignoring case, so "hash" finds "Hash".
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

typedef std::map<std::string, Option, CaseInsensitiveLess> OptionsMap;

extern OptionsMap Options;

void init_uci_options();   // creates the 41 options; called once at start-up
void print_uci_options();  // the option lines of the "uci" reply, in creation order
int cpu_count();           // online processors, at least 1 and at most 16

// The "setoption" command: "name" <name...> ["value" <value...>]. Prints "No such option: " for an
// unknown name and an info string line for a refused value. Returns the name of the option whose
// value it set, as created, or "" when it set none.
std::string set_option(std::istream& args);

template <typename T>
std::string stringify(const T& v) {
  std::ostringstream ss;
  ss << v;
  return ss.str();
}

#endif  // VELTRANE_UCIOPTION_H
