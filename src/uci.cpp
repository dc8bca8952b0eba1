// The front end: reads standard input, runs each line's command from the command table, keeps the
// lines that arrive during a search for later and acts at once on those the table marks, and reads
// "go" into the limits of a search.
#include "uci.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "bitboard.h"
#include "evaluate.h"
#include "move.h"
#include "movegen.h"
#include "platform.h"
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
typedef bool (*CommandHandler)(FrontEnd& fe, std::istream& args);

// What a command does when its line arrives during a search.
enum class DuringSearch {
  KEPT,       // run by the command loop after the search, in the order the lines came
  ANSWERED,   // answered at once, and not kept
  STOPS,      // the search stops, pondering or not
  PONDERHIT,  // the opponent played the move pondered on: the clock applies from now
  QUITS       // the search stops and the program ends, once the kept lines have run
};

// Whether a command reads the words after it; those of one that does not are named and ignored.
enum class Words { NONE, READ };

struct Command {
  const char* word;
  CommandHandler handler;
  CommandHandler withoutPosition = nullptr;  // runs instead after a refused position; null: the handler
  DuringSearch duringSearch = DuringSearch::KEPT;
  Words words = Words::NONE;
};

// The rest of a line, each word after one blank.
std::string rest_of(std::istream& args) {
  std::string rest;
  for (std::string word; args >> word;)
    rest += " " + word;
  return rest;
}

void note_extra_words(const std::string& command, std::istream& args) {
  const std::string extra = rest_of(args);
  if (!extra.empty())
    std::cout << "info string Ignored after " + command + ":" + extra + "\n";
}

bool quit(FrontEnd&, std::istream&) { return false; }

// "stop" and "ponderhit" act only during a search; one that crosses the search's bestmove is
// ordinary traffic from a front end, and said to be ignored all the same.
bool stop_without_search(FrontEnd&, std::istream&) {
  std::cout << "info string Ignored stop: no search is running\n";
  return true;
}

bool ponderhit_without_search(FrontEnd&, std::istream&) {
  std::cout << "info string Ignored ponderhit: no search is running\n";
  return true;
}

bool uci(FrontEnd&, std::istream&) {
  std::cout << "id name " + engine_name() + "\nid author " + EngineAuthors + "\n";
  print_uci_options();
  std::cout << "uciok\n";
  return true;
}

// Start-up and "setoption" size the table but leave its emptying for later, so that a front end
// sets its options before any page of it is touched. Done here, so that "readyok" comes once the
// table is ready, and at the latest in "go", before the search starts its clock.
bool isready(FrontEnd&, std::istream&) {
  TT.make_ready();
  std::cout << "readyok\n";
  return true;
}

// The table is resized here, on the command loop, and emptied by TT.make_ready() (isready, go).
void resize_hash() {
  const size_t wanted = size_t(Options[OPT_HASH]);
  if (!TT.set_size(wanted))
    std::cout << "info string Cannot allocate " + std::to_string(wanted) +
                     " MB for the transposition table: keeping " + std::to_string(TT.megabytes()) + " MB\n";
}

// More threads than the system lets the engine run (one, on the web without shared memory) are
// held to those it can.
void hold_threads_to_capacity() {
  const int capacity = ThreadsMgr.capacity();
  if (Options[OPT_THREADS] <= capacity)
    return;
  std::cout << "info string Threads " + std::to_string(int(Options[OPT_THREADS])) + " held to " +
                   std::to_string(capacity) + ": no more threads can run here\n";
  Options.set(OPT_THREADS, std::to_string(capacity));
}

// What an option's row says setting it does. Every effect has its case, so the compiler's -Wswitch
// names one a new row adds without it.
void carry_out(FrontEnd& fe, OptionEffect effect) {
  switch (effect) {
    case OptionEffect::None:
      return;
    case OptionEffect::CheckBookFile:
      fe.memory.checkBookAtNextUse = true;
      return;
    case OptionEffect::ResizeHash:
      resize_hash();
      return;
    case OptionEffect::MakeThreadTables:
      hold_threads_to_capacity();
      ThreadsMgr.set_table_count(Options[OPT_THREADS]);  // made now, not on the next search's clock
      return;
    case OptionEffect::ClearHash:
      TT.clear();
      Options.set(OPT_CLEAR_HASH, "false");  // ready to be pressed again
      return;
    case OptionEffect::CheckSkillLevelApplies:
      if (Options[OPT_UCI_LIMIT_STRENGTH])
        std::cout
            << "info string Skill Level is set aside while UCI_LimitStrength is on: UCI_Elo sets the level\n";
      return;
  }
}

bool setoption(FrontEnd& fe, std::istream& args) {
  if (const OptionTable::Entry* set = set_option(args))
    carry_out(fe, set->effect);
  return true;
}

const std::string NoPositionNote = "info string No position: the last position command was refused\n";

bool note_no_position(FrontEnd&, std::istream&) {
  std::cout << NoPositionNote;
  return true;
}

// A front end waits for exactly one bestmove, and after "go infinite" or "go ponder" for it only
// once it has sent "stop" or "ponderhit", as after a search.
bool go_without_position(FrontEnd& fe, std::istream& args) {
  std::cout << NoPositionNote;
  bool waits = false;
  for (std::string word; args >> word;)
    waits |= word == "infinite" || word == "ponder";
  fe.signals.reset(false);
  if (waits)
    fe.wait_for_stop_or_ponderhit(fe.signals);
  std::cout << "bestmove (none)\n";
  return !fe.signals.quitRequest;
}

bool print_position(FrontEnd& fe, std::istream&) {
  fe.pos.print();
  return true;
}

bool flip(FrontEnd& fe, std::istream&) {
  Position& pos = fe.pos;
  const Position copy(pos, pos.thread());
  pos.flipped_copy(copy);
  return true;
}

bool key(FrontEnd& fe, std::istream&) {
  print_keys(fe.pos);
  return true;
}

bool perft(FrontEnd& fe, std::istream& args) {
  perft_command(fe.pos, args);
  note_extra_words("perft and its depth", args);
  return true;
}

void play_move(Position& pos, Move m, StateInfo& st) {
  pos.do_move(m, st);
  if (pos.rule_50_counter() == 0)
    pos.reset_game_ply();
  pos.inc_startpos_ply_counter();
}

// Plays the move words through one reused state record; the game history keeps only plies since the
// last irreversible move. False at the first word that is not a legal move here, which is named.
bool play_uci_moves(Position& pos, std::istream& args) {
  StateInfo st;
  bool legal = true;
  for (std::string word; legal && args >> word;) {
    const Move m = move_from_uci(pos, word);
    legal = move_is_legal(pos, m);
    if (legal)
      play_move(pos, m, st);
    else
      std::cout << "info string Illegal move " + word +
                       " in the position command: the command is refused and no position is set\n";
  }
  pos.detach();
  return legal;
}

// The fields of a FEN: placement, side to move, castling, en passant, the two move counters.
constexpr int FenFields = 6;

// "position startpos|fen <fen> [moves <move>...]". A refused FEN (reported by from_fen) or move
// leaves no position; words that name no position at all leave the position as it was. Both forms
// follow "UCI_Chess960", so that castling reads and prints alike whichever form a front end sends.
bool position(FrontEnd& fe, std::istream& args) {
  Position& pos = fe.pos;
  const bool chess960 = Options[OPT_UCI_CHESS960];
  std::string word;
  if (!(args >> word) || (word != "startpos" && word != "fen")) {
    std::cout << "info string Ignored position" + (word.empty() ? "" : " " + word) + rest_of(args) +
                     ": startpos or fen must follow position\n";
    return true;
  }

  bool moves = false;
  if (word == "startpos") {
    pos.from_fen(StartPositionFEN, chess960);
    moves = args >> word && word == "moves";
    if (!moves && args)
      std::cout << "info string Ignored after position startpos: " + word + rest_of(args) +
                       ": moves follow the word moves\n";
  } else {
    std::string fen, extra;
    int fields = 0;
    while (args >> word && !(moves = word == "moves")) {
      fen += word + " ";
      if (++fields > FenFields)
        extra += " " + word;
    }
    if (!pos.from_fen(fen, chess960)) {
      fe.hasPosition = false;
      return true;
    }
    if (!extra.empty())
      std::cout << "info string Ignored after the FEN's six fields:" + extra + "\n";
  }
  fe.hasPosition = !moves || play_uci_moves(pos, args);
  return true;
}

bool go(FrontEnd& fe, std::istream& args) {
  TT.make_ready();
  const SearchLimits limits = read_go_limits(fe.pos, args, std::cout);
  SearchContext context(limits, SearchSettings::from_options(), fe.signals, fe, &fe.memory);
  return think(fe.pos, context, ThreadsMgr);
}

// The evaluation a search from here would use: the weights as the options stand now, the side to
// move as the root's side.
bool eval(FrontEnd& fe, std::istream&) {
  print_evaluation(fe.pos);
  return true;
}

// A new game starts from the start position, as the program does, in the notation the option asks.
bool ucinewgame(FrontEnd& fe, std::istream&) {
  fe.pos.from_fen(StartPositionFEN, Options[OPT_UCI_CHESS960]);
  fe.hasPosition = true;
  return true;
}

// Command words are matched exactly and case-sensitively.
// clang-format off
const Command Commands[] = {
    {"quit", quit, nullptr, DuringSearch::QUITS},
    {"go", go, go_without_position, DuringSearch::KEPT, Words::READ},
    {"uci", uci},
    {"ucinewgame", ucinewgame},
    {"isready", isready, nullptr, DuringSearch::ANSWERED},
    {"position", position, nullptr, DuringSearch::KEPT, Words::READ},
    {"setoption", setoption, nullptr, DuringSearch::KEPT, Words::READ},
    {"d", print_position, note_no_position},
    {"flip", flip, note_no_position},
    {"eval", eval, note_no_position},
    {"key", key, note_no_position},
    {"perft", perft, note_no_position, DuringSearch::KEPT, Words::READ},
    {"stop", stop_without_search, nullptr, DuringSearch::STOPS},
    {"ponderhit", ponderhit_without_search, nullptr, DuringSearch::PONDERHIT},
};
// clang-format on

const Command* find_command(const std::string& word) {
  for (const Command& command : Commands)
    if (word == command.word)
      return &command;
  return nullptr;
}

}  // namespace

void init_engine() {
  init_bitboards();
  init_uci_options();
  resize_hash();
  Position::init_zobrist();
  Position::init_piece_square_tables();
  ThreadsMgr.set_table_count(Options[OPT_THREADS]);
  init_search();
  ThreadsMgr.init_threads();
}

void quit_engine() {
  ThreadsMgr.exit_threads();
  ThreadsMgr.set_table_count(0);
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

namespace {

// A value not sent does not bound the search: with no limit for the side to move (its clock, a
// move time, a depth, a node count or a mate) the search runs until "stop", as "go infinite" does.
// A limit of 0 or below bounds it to the first iteration, and is named.
void bound_the_search(SearchLimits& limits, const std::vector<std::pair<std::string, int>>& given, Color us,
                      std::ostream& notes) {
  const std::string ourClock = us == WHITE ? "wtime" : "btime";
  bool bounded = false;
  std::string nonPositive;
  for (const auto& [keyword, value] : given) {
    if (keyword != ourClock && keyword != "depth" && keyword != "nodes" && keyword != "movetime" &&
        keyword != "mate")
      continue;
    bounded = true;
    if (value <= 0)
      nonPositive += " " + keyword + " " + std::to_string(value);
  }
  if (!nonPositive.empty()) {
    notes << "info string A limit of 0 or below in go:" + nonPositive + ": searching one iteration\n";
    limits.time[us] = limits.maxNodes = limits.maxTime = limits.mate = 0;
    limits.maxDepth = 1;
  } else if (!bounded) {
    // Numbers that bound nothing, such as the other side's clock alone, would hang a script that
    // waits for a bestmove.
    if (!given.empty() && !limits.infinite)
      notes << "info string No limit for " + std::string(us == WHITE ? "white" : "black") +
                   " in go: searching until stop\n";
    limits.infinite = true;
  }
}

}  // namespace

SearchLimits read_go_limits(const Position& pos, std::istream& args, std::ostream& notes) {
  SearchLimits limits;
  const std::pair<const char*, int*> numbers[] = {{"wtime", &limits.time[WHITE]},
                                                  {"btime", &limits.time[BLACK]},
                                                  {"winc", &limits.increment[WHITE]},
                                                  {"binc", &limits.increment[BLACK]},
                                                  {"movestogo", &limits.movesToGo},
                                                  {"depth", &limits.maxDepth},
                                                  {"nodes", &limits.maxNodes},
                                                  {"movetime", &limits.maxTime},
                                                  {"mate", &limits.mate}};
  const auto number_target = [&](const std::string& w) -> int* {
    for (const auto& [keyword, target] : numbers)
      if (w == keyword)
        return target;
    return nullptr;
  };
  const auto is_keyword = [&](const std::string& w) {
    return number_target(w) || w == "infinite" || w == "ponder" || w == "searchmoves";
  };

  const std::vector<std::string> words{std::istream_iterator<std::string>(args),
                                       std::istream_iterator<std::string>()};
  std::string unknown, notMoves;
  bool searchmoves = false, inMoveList = false;
  std::vector<std::pair<std::string, int>> given;  // the numbers read, by keyword
  for (size_t i = 0; i < words.size(); i++) {
    const std::string& w = words[i];
    if (!is_keyword(w) && inMoveList) {
      const Move m = move_from_uci(pos, w);
      if (move_is_legal(pos, m))
        limits.searchMoves.push_back(m);
      else
        notMoves += " " + w;
      continue;
    }
    inMoveList = false;
    if (w == "infinite")
      limits.infinite = true;
    else if (w == "ponder")
      limits.ponder = true;
    else if (w == "searchmoves")
      searchmoves = inMoveList = true;
    else if (int* target = number_target(w)) {
      // A value that is itself a keyword was never a value: it is read next as what it is.
      const bool hasValue = i + 1 < words.size() && !is_keyword(words[i + 1]);
      const std::optional<int> v = hasValue ? parse_int(words[i + 1]) : std::nullopt;
      if (v) {
        *target = *v;
        given.emplace_back(w, *v);
      } else
        notes << "info string Ignored go " + w +
                     (hasValue ? ": \"" + words[i + 1] + "\" is not a number\n" : ": no number follows\n");
      i += hasValue;
    } else
      unknown += " " + w;
  }

  if (!unknown.empty())
    notes << "info string Ignored in go:" + unknown + "\n";
  if (!notMoves.empty())
    notes << "info string Ignored searchmoves" + notMoves + ": no legal move here\n";
  if (searchmoves && limits.searchMoves.empty() && notMoves.empty())
    notes << "info string Ignored searchmoves: no move follows\n";
  if (searchmoves && limits.searchMoves.empty() && !notMoves.empty())
    notes << "info string No legal move among the searchmoves: searching every move\n";
  // A longer mate than the search can prove bounds it no more than the longest one does.
  limits.mate = std::min(limits.mate, MaxMateMoves);
  bound_the_search(limits, given, pos.side_to_move(), notes);
  return limits;
}

FrontEnd::FrontEnd(bool quitOnEnd) : pos(StartPositionFEN, false, 0), quitOnEndOfInput(quitOnEnd) {}

void FrontEnd::run() {
  for (std::string line; next_line(line) ? execute(line) : execute("quit");) {
  }
}

bool FrontEnd::execute(const std::string& line) {
  std::istringstream args(line);
  std::string word;
  if (!(args >> word))
    return true;

  if (const Command* command = find_command(word)) {
    if (command->words == Words::NONE)
      note_extra_words(word, args);
    return (hasPosition || !command->withoutPosition ? command->handler : command->withoutPosition)(*this,
                                                                                                    args);
  }
  std::cout << "Unknown command: " + line + "\n";
  return true;
}

bool FrontEnd::next_line(std::string& line) {
  if (kept.empty())
    return read_input_line(line);
  line = std::move(kept.front());
  kept.pop_front();
  return true;
}

void FrontEnd::stop_for_quit(SearchSignals& flags, bool quitLine) {
  flags.pondering = false;
  flags.stopRequest = true;
  if (kept.empty())
    flags.quitRequest = true;
  else if (quitLine)
    kept.push_back("quit");
}

bool FrontEnd::hear(const std::string* line, SearchSignals& flags, bool waiting) {
  if (!line) {
    // Input that stays readable at its end must not keep a poll reading.
    if (waiting || quitOnEndOfInput)
      stop_for_quit(flags, false);
    return false;
  }
  std::istringstream args(*line);
  std::string word;
  if (!(args >> word))
    return true;  // a blank line does nothing, now or later
  const Command* command = find_command(word);
  if (command && command->duringSearch != DuringSearch::KEPT && command->words == Words::NONE)
    note_extra_words(word, args);
  switch (command ? command->duringSearch : DuringSearch::KEPT) {
    case DuringSearch::KEPT:
      kept.push_back(*line);
      return true;
    case DuringSearch::ANSWERED:
      // Front ends send it to see the engine is alive.
      command->handler(*this, args);
      return true;
    case DuringSearch::STOPS:
      flags.pondering = false;
      flags.stopRequest = true;
      return false;
    case DuringSearch::PONDERHIT:
      flags.pondering = false;
      if (flags.stopOnPonderhit)
        flags.stopRequest = true;
      return !waiting;
    case DuringSearch::QUITS:
      stop_for_quit(flags, true);
      return false;
  }
  return true;
}

// Every line already waiting is taken, up to a "stop" or "quit": what follows one of those is left
// for the command loop.
void FrontEnd::read_pending(SearchSignals& flags) {
  for (std::string line; !flags.stopRequest && data_available();)
    if (!hear(read_input_line(line) ? &line : nullptr, flags, false))
      return;
}

void FrontEnd::wait_for_stop_or_ponderhit(SearchSignals& flags) {
  for (std::string line; hear(read_input_line(line) ? &line : nullptr, flags, true);) {
  }
}
