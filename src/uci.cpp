// The command interpreter: splits a line into words and runs the command named by the first.
#include "uci.h"

#include <iomanip>
#include <iostream>
#include <sstream>

#include "types.h"
#include "ucioption.h"

namespace {

const std::string AppName = "Veltrane";
const std::string EngineVersion = VELTRANE_VERSION;
const std::string AppTag = "";

const std::string Suffix64Bit = Is64Bit ? " 64bit" : "";

const std::string Months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";

// A command's action; `args` holds the words after the command word. False ends the program.
typedef bool (*CommandHandler)(std::istream& args);

struct Command {
  const char* word;
  CommandHandler handler;
};

bool quit(std::istream&) { return false; }

bool uci(std::istream&) {
  std::cout << "id name " + engine_name() + "\nid author " + EngineAuthors + "\n";
  print_uci_options();
  std::cout << "uciok\n";
  return true;
}

bool isready(std::istream&) {
  std::cout << "readyok\n";
  return true;
}

bool setoption(std::istream& args) {
  set_option(args);
  return true;
}

// Command words are matched exactly and case-sensitively.
const Command Commands[] = {
    {"quit", quit},
    {"uci", uci},
    {"isready", isready},
    {"setoption", setoption},
};

}  // namespace

std::string engine_name(const std::string& version, const std::string& buildDate) {
  if (!version.empty())
    return AppName + " " + version + Suffix64Bit;

  std::istringstream date(buildDate);
  std::string month, day, year;
  date >> month >> day >> year;

  std::ostringstream name;
  name << AppName << " " << AppTag << " " << year.substr(year.size() < 2 ? 0 : year.size() - 2)
       << std::setfill('0') << std::setw(2) << Months.find(month) / 4 + 1 << std::setw(2) << day
       << Suffix64Bit;
  return name.str();
}

std::string engine_name() { return engine_name(EngineVersion, __DATE__); }

bool execute_uci_command(const std::string& line) {
  std::istringstream args(line);
  std::string word;

  if (!(args >> word))
    return true;

  for (const Command& command : Commands)
    if (word == command.word)
      return command.handler(args);

  std::cout << "Unknown command: " + line + "\n";
  return true;
}
