// The command interpreter: splits a line into words and runs the command named by the first.
#include "uci.h"

#include <iomanip>
#include <iostream>
#include <sstream>

#include "bitbase.h"
#include "bitboard.h"
#include "evaluate.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "thread.h"
#include "tt.h"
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

// "stop" and "ponderhit" act only during a search; one that crosses the search's bestmove is
// ordinary traffic from a front end.
bool ignore(std::istream&) { return true; }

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

// The table is resized and cleared here, on the command loop, so that "isready" after it answers
// once the table is ready and no search pays for it on the clock.
void resize_hash() {
  const size_t wanted = size_t(Options[OPT_HASH]);
  if (!TT.set_size(wanted))
    std::cout << "info string Cannot allocate " + std::to_string(wanted) +
                     " MB for the transposition table: keeping " + std::to_string(TT.megabytes()) + " MB\n";
}

// What an option's row says setting it does. Every effect has its case, so the compiler's -Wswitch
// names one a new row adds without it.
void carry_out(OptionEffect effect) {
  switch (effect) {
    case OptionEffect::None:
      return;
    case OptionEffect::CheckBookFile:
      check_book_file_at_next_use();
      return;
    case OptionEffect::ResizeHash:
      resize_hash();
      return;
    case OptionEffect::MakeThreadTables:
      init_eval(Options[OPT_THREADS]);  // each thread's tables made now, not on the next search's clock
      return;
    case OptionEffect::ClearHash:
      TT.clear();
      Options.set(OPT_CLEAR_HASH, "false");  // ready to be pressed again
      return;
  }
}

bool setoption(std::istream& args) {
  if (const OptionTable::Entry* set = set_option(args))
    carry_out(set->effect);
  return true;
}

// The one position the commands act on, set up at the first command.
Position& interpreter_position() {
  static Position pos(StartPositionFEN, false, 0);
  return pos;
}

bool print_position(std::istream&) {
  interpreter_position().print();
  return true;
}

bool flip(std::istream&) {
  Position& pos = interpreter_position();
  const Position copy(pos, pos.thread());
  pos.flipped_copy(copy);
  return true;
}

bool key(std::istream&) {
  print_keys(interpreter_position());
  return true;
}

bool perft(std::istream& args) {
  perft_command(interpreter_position(), args);
  return true;
}

// Plays the move words up to the first one that is not a legal move here, through one
// reused state record; the game history keeps only plies since the last irreversible move.
void play_uci_moves(Position& pos, std::istream& args) {
  StateInfo st;
  std::string word;
  while (args >> word) {
    const Move m = move_from_uci(pos, word);
    if (!move_is_legal(pos, m)) {
      std::cout << "info string Illegal move " + word +
                       " in the position command: it and the moves after it were not played\n";
      break;
    }
    pos.do_move(m, st);
    if (pos.rule_50_counter() == 0)
      pos.reset_game_ply();
    pos.inc_startpos_ply_counter();
  }
  pos.detach();
}

// "position startpos|fen <fen> [moves <move>...]"; a rejected FEN leaves the position as it was.
bool position(std::istream& args) {
  Position& pos = interpreter_position();
  std::string word;
  if (!(args >> word))
    return true;

  bool moves = false;
  if (word == "startpos") {
    pos.from_fen(StartPositionFEN, false);
    moves = args >> word && word == "moves";
  } else if (word == "fen") {
    std::string fen;
    while (args >> word && !(moves = word == "moves"))
      fen += word + " ";
    if (!pos.from_fen(fen, Options[OPT_UCI_CHESS960]))
      return true;
  }
  if (moves)
    play_uci_moves(pos, args);
  return true;
}

bool go(std::istream& args) { return go_command(interpreter_position(), args); }

// The evaluation a search from here would use: the weights as the options stand now, the side to
// move as the root's side.
bool eval(std::istream&) {
  const Position& pos = interpreter_position();
  read_evaluation_uci_options(pos.side_to_move());
  print_evaluation(pos);
  return true;
}

bool ucinewgame(std::istream&) {
  interpreter_position().from_fen(StartPositionFEN, false);
  return true;
}

// Command words are matched exactly and case-sensitively.
// clang-format off
const Command Commands[] = {
    {"quit", quit},
    {"go", go},
    {"uci", uci},
    {"ucinewgame", ucinewgame},
    {"isready", isready},
    {"position", position},
    {"setoption", setoption},
    {"d", print_position},
    {"flip", flip},
    {"eval", eval},
    {"key", key},
    {"perft", perft},
    {"stop", ignore},
    {"ponderhit", ignore},
};
// clang-format on

}  // namespace

void init_engine() {
  init_bitboards();
  init_uci_options();
  resize_hash();  // and cleared now: the first search must not wait for its pages
  Position::init_zobrist();
  Position::init_piece_square_tables();
  init_eval(Options[OPT_THREADS]);
  init_bitbases();
  init_search();
  init_threads();
}

void quit_engine() {
  exit_threads();
  quit_eval();
}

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
