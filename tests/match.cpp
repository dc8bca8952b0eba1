// A self-play match between two engine processes with options of their own, for measuring the
// playing levels and the clock: pairs of games from the same random opening with colours swapped,
// played on a clock with an increment, several games at a time. Every move is checked legal and
// the games end by the rules (mate, stalemate, threefold repetition, the fifty-move rule, too little
// material) or on time. Not part of the test run; build the `match` target and run it by hand:
//
//   match [--engine PATH] [--games N] [--jobs J] [--time MS] [--inc MS] [--opening PLIES]
//         [--seed S] [--delay MS] [--a "Name=value,..."] [--b "Name=value,..."] [--record FILE]
//
// --delay holds every line to the engines that long and charges it to the mover's clock, as a slow
// pipe or network would. The report gives the score of A with its wins, draws and losses, the
// rating difference it implies and the games lost on time.
//
// --record FILE writes a line for every move an engine made with an exact centipawn score, for
// fitting the win, draw and loss model (tests/fit_wdl.py): the game's number, the plies played before
// the move (the opening's too), the material of the position (stage_material), the score the engine
// reported last and the game's result, both from the mover's side (1 a win, 0.5 a draw, 0 a loss).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "test_support.h"
#include "uci.h"
#include "wdl.h"

namespace {

typedef std::chrono::steady_clock Clock;

struct Settings {
  std::string engine = VELTRANE_BINARY;
  int games = 100, jobs = 4, time = 1000, inc = 10, openingPlies = 6, delay = 0, maxPlies = 600;
  uint64_t seed = 1;
  std::vector<std::string> options[2];  // "Name=value", for A and for B
  std::string record;                   // the file of the moves' scores; none if empty
};

enum class Outcome { WhiteWins, BlackWins, Draw };

// A move's exact score, for the record.
struct ScoredMove {
  Color mover;
  int ply, material, cp;
};

struct GameResult {
  Outcome outcome;
  bool onTime = false, illegal = false;
  int plies = 0;
  std::string reason;
  std::vector<ScoredMove> scores;
};

std::vector<std::string> split_options(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty())
      result.push_back(item);
  return result;
}

// An engine in UCI mode with its options set, ready for a new game.
struct Player {
  Player(const Settings& s, const std::vector<std::string>& options) : process(s.engine, {}) {
    process.send("uci");
    process.read_until("uciok");
    const std::vector<std::string> common = {"Threads=1", "Hash=16", "OwnBook=false", "Ponder=false"};
    for (const auto& list : {common, options})
      for (const std::string& o : list) {
        const size_t eq = o.find('=');
        process.send("setoption name " + o.substr(0, eq) + " value " + o.substr(eq + 1));
      }
    process.send("ucinewgame");
    process.send("isready");
    process.read_until("readyok");
  }

  EngineProcess process;
};

// Plies of a random legal opening, the same for both games of a pair; returns the plies played.
int play_opening(Game& game, int plies, std::mt19937_64& rng) {
  for (int i = 0; i < plies; i++) {
    MoveStack list[MAX_MOVES];
    const MoveStack* last = generate_moves(game.pos, list, false);
    if (last == list)
      return i;
    game.play(list[rng() % (last - list)].move);
  }
  return plies;
}

// The outcome by the rules, if the game is over in its position; seen counts each position met.
bool game_over(Game& game, std::map<Key, int>& seen, int plies, int maxPlies, GameResult& r) {
  const Color us = game.pos.side_to_move();
  r.outcome = Outcome::Draw;
  if (!game.has_legal_moves()) {
    const bool mate = game.pos.is_check();
    if (mate)
      r.outcome = us == WHITE ? Outcome::BlackWins : Outcome::WhiteWins;
    r.reason = mate ? "mate" : "stalemate";
  } else if (++seen[game.pos.get_key()] >= 3)
    r.reason = "repetition";
  else if (game.pos.rule_50_counter() >= 100)
    r.reason = "fifty moves";
  else if (game.pos.is_material_draw())
    r.reason = "material";
  else if (plies >= maxPlies)
    r.reason = "length";
  return !r.reason.empty();
}

int ms_since(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

Outcome loss_of(Color c) { return c == WHITE ? Outcome::BlackWins : Outcome::WhiteWins; }

// The exact score of an info line: its centipawns, or none for a mate. A line without a score, or
// with a bound, leaves the score as it was.
void read_score(const std::string& line, std::optional<int>& cp) {
  const std::vector<std::string> w = words(line);
  const auto at = std::find(w.begin(), w.end(), "score");
  if (w.empty() || w[0] != "info" || w.end() - at < 3)
    return;
  if (at + 3 != w.end() && (at[3] == "lowerbound" || at[3] == "upperbound"))
    return;
  cp = at[1] == "cp" ? std::optional<int>(std::atoi(at[2].c_str())) : std::nullopt;
}

// The result of the game from one side's view: 1 a win, 0.5 a draw, 0 a loss.
double result_for(Outcome outcome, Color c) {
  return outcome == Outcome::Draw ? 0.5 : outcome == loss_of(c) ? 0 : 1;
}

// One game from the opening; white is A when aWhite.
GameResult play_game(const Settings& s, uint64_t openingSeed, bool aWhite) {
  Player a(s, s.options[0]), b(s, s.options[1]);
  Player* players[2] = {aWhite ? &a : &b, aWhite ? &b : &a};
  Game game;
  std::mt19937_64 rng(openingSeed);
  const int openingPlies = play_opening(game, s.openingPlies, rng);

  GameResult r;
  std::map<Key, int> seen;
  int clock[2] = {s.time, s.time};
  for (r.plies = 0; !game_over(game, seen, r.plies, s.maxPlies, r); r.plies++) {
    const Color us = game.pos.side_to_move();
    EngineProcess& engine = players[us]->process;
    const Clock::time_point start = Clock::now();
    if (s.delay)
      std::this_thread::sleep_for(std::chrono::milliseconds(s.delay));
    engine.send(game.command());
    engine.send("go wtime " + std::to_string(clock[WHITE]) + " btime " + std::to_string(clock[BLACK]) +
                " winc " + std::to_string(s.inc) + " binc " + std::to_string(s.inc));
    std::optional<std::string> line;
    std::optional<int> cp;
    while ((line = engine.read_line(EngineProcess::Timeout(clock[us] + 5000))) &&
           !starts_with(*line, "bestmove"))
      read_score(*line, cp);
    const int material = stage_material(game.pos);
    const int used = ms_since(start);
    if (used > clock[us]) {
      r.outcome = loss_of(us);
      r.onTime = true;
      r.reason = "time";
      return r;
    }
    const std::vector<std::string> w = words(line.value_or(""));
    if (w.size() < 2 || !game.play(w[1])) {
      r.outcome = loss_of(us);
      r.illegal = true;
      r.reason = "illegal move: " + line.value_or("(none)");
      return r;
    }
    clock[us] += s.inc - used;
    if (cp)
      r.scores.push_back({us, openingPlies + r.plies, material, *cp});
  }
  return r;
}

bool parse_args(int argc, char* argv[], Settings& s) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--engine")
      s.engine = value;
    else if (key == "--a" || key == "--b")
      s.options[key == "--b"] = split_options(value);
    else if (key == "--record")
      s.record = value;
    else if (key == "--seed")
      s.seed = std::strtoull(value.c_str(), nullptr, 10);
    else {
      const std::pair<const char*, int*> numbers[] = {
          {"--games", &s.games},       {"--jobs", &s.jobs},   {"--time", &s.time},
          {"--inc", &s.inc},           {"--delay", &s.delay}, {"--opening", &s.openingPlies},
          {"--max-plies", &s.maxPlies}};
      int* target = nullptr;
      for (const auto& [name, t] : numbers)
        if (key == name)
          target = t;
      if (!target)
        return false;
      *target = std::atoi(value.c_str());
    }
  }
  return argc % 2 == 1 && s.games > 0 && s.jobs > 0;
}

// The rating difference a score implies, and its 95% margin from the spread of the game results.
void print_rating(double wins, double draws, double losses) {
  const double n = wins + draws + losses, score = (wins + draws / 2) / n;
  const double variance =
      (wins * std::pow(1 - score, 2) + draws * std::pow(0.5 - score, 2) + losses * std::pow(score, 2)) / n;
  const double margin = 1.96 * std::sqrt(variance / n);
  const auto elo = [](double p) {
    p = std::clamp(p, 1e-3, 1 - 1e-3);
    return -400 * std::log10(1 / p - 1);
  };
  std::printf("Score of A: %.1f%% (+%g =%g -%g), rating difference %+.0f (95%%: %+.0f to %+.0f)\n",
              100 * score, wins, draws, losses, elo(score), elo(score - margin), elo(score + margin));
}

}  // namespace

int main(int argc, char* argv[]) {
  Settings s;
  if (!parse_args(argc, argv, s)) {
    std::cerr
        << "usage: match [--engine PATH] [--games N] [--jobs J] [--time MS] [--inc MS] [--opening PLIES]"
           " [--seed S] [--delay MS] [--max-plies N] [--a \"Name=value,...\"] [--b \"Name=value,...\"]"
           " [--record FILE]\n";
    return 2;
  }
  init_engine();
  std::ofstream record;
  if (!s.record.empty()) {
    record.open(s.record);
    if (!record) {
      std::cerr << "match: cannot write " << s.record << "\n";
      return 2;
    }
    record << "# game ply material cp result\n";
  }

  std::mutex lock;
  std::atomic<int> next{0};
  int wins = 0, draws = 0, losses = 0, timeLosses[2] = {0, 0}, illegal = 0;
  const auto worker = [&] {
    for (int g; (g = next++) < s.games;) {
      const bool aWhite = g % 2 == 0;
      const GameResult r = play_game(s, s.seed * 1000003 + uint64_t(g / 2), aWhite);
      const bool aWins = r.outcome == (aWhite ? Outcome::WhiteWins : Outcome::BlackWins);
      const bool aLoses = r.outcome == (aWhite ? Outcome::BlackWins : Outcome::WhiteWins);
      std::lock_guard<std::mutex> guard(lock);
      wins += aWins;
      losses += aLoses;
      draws += !aWins && !aLoses;
      if (r.onTime)
        timeLosses[aWins]++;  // [0]: A lost on time, [1]: B did
      illegal += r.illegal;
      for (const ScoredMove& m : r.scores)
        record << g + 1 << ' ' << m.ply << ' ' << m.material << ' ' << m.cp << ' '
               << result_for(r.outcome, m.mover) << '\n';
      record.flush();  // a run cut short keeps the games it finished
      std::printf("game %d: A %s, %s %s after %d plies\n", g + 1, aWhite ? "white" : "black",
                  aWins    ? "wins"
                  : aLoses ? "loses"
                           : "draws",
                  r.reason.c_str(), r.plies);
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < s.jobs; j++)
    threads.emplace_back(worker);
  for (std::thread& t : threads)
    t.join();

  print_rating(wins, draws, losses);
  std::printf("Lost on time: A %d, B %d; illegal moves: %d\n", timeLosses[0], timeLosses[1], illegal);
  return illegal ? 1 : 0;
}
