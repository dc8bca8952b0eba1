// The front end: the one reader of standard input, the UCI command table and loop, the reading of
// "go", and the engine's name.
#ifndef VELTRANE_UCI_H
#define VELTRANE_UCI_H

#include <deque>
#include <iosfwd>
#include <string>

#include "position.h"
#include "search.h"

constexpr char EngineAuthors[] = "the Veltrane developers";  // shown in the banner and "id author"

std::string engine_name();  // "Veltrane <version>", plus " 64bit" in a 64-bit build

// The name for a given version string; an empty version falls back to one made from
// `buildDate`, given in the compiler's "Mmm dd yyyy" form.
std::string engine_name(const std::string& version, const std::string& buildDate);

// Builds every table and starts the search threads, in dependency order; once, at start-up.
void init_engine();
// Ends the search threads and frees the evaluation tables.
void quit_engine();

// The limits of a "go" line (after "go"), whose moves are read against pos. A keyword without a
// number, a word that is no keyword and a search move that is not legal in pos are left out, each
// kind named in one "info string" line on `notes`; the other words still count. Search moves run
// from "searchmoves" to the next keyword; if none of them is legal, every move is searched.
SearchLimits read_go_limits(const Position& pos, std::istream& args, std::ostream& notes);

// The commands run on one position from lines of standard input. Lines that arrive while a search
// runs are read by the search's polls (this is the input it polls): the commands the command table
// marks act at once ("stop", "ponderhit", "quit", "isready"), every other line is kept, in order,
// for the command loop after the search.
class FrontEnd : public SearchInput {
 public:
  // quitOnEndOfInput: whether the end of the input during a search means "quit", as a front end
  // that closed the pipe has gone. The benchmark, often started with no input at all, says no; a
  // "quit" line still quits.
  explicit FrontEnd(bool quitOnEndOfInput);

  // Runs lines until "quit" or the end of the input.
  void run();
  // Runs one line; false when the program must end.
  bool execute(const std::string& line);
  // The next line for the command loop: the kept ones first, then standard input. False at its end.
  bool next_line(std::string& line);

  void read_pending(SearchSignals& flags) override;
  void wait_for_stop_or_ponderhit(SearchSignals& flags) override;

  // What the commands act on: the position, which a refused "position" command leaves unset until
  // the next good one, the signals of the search a "go" starts and what searches keep between them.
  Position pos;
  bool hasPosition = true;
  SearchSignals signals;
  SearchMemory memory;

 private:
  // Takes one line read during a search; false once it ended the reading ("stop", "ponderhit",
  // "quit" or the end of the input).
  bool hear(const std::string* line, SearchSignals& flags, bool waiting);
  // "quit", or the end of the input, stops the search at once; the program ends once the lines
  // kept before it have run.
  void stop_for_quit(SearchSignals& flags, bool quitLine);

  std::deque<std::string> kept;
  const bool quitOnEndOfInput;
};

#endif  // VELTRANE_UCI_H
