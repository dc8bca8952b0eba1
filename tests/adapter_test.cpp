// Whole games through polyglot, the adapter that front ends of the xboard protocol run UCI
// engines with: the test speaks xboard to polyglot, polyglot speaks UCI to the engine, and
// the test checks every move the engine makes on a board of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine_process.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "san.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int MaxPlies = 120;
constexpr int OwnPlies = 8;  // the test plays White's first four moves

// The castling move in the adapter's notation (e1g1, or O-O in Chess960), if one is legal.
std::string castling_text(const Game& board) {
  MoveStack list[MAX_MOVES];
  const MoveStack* last = generate_moves(board.pos, list, false);
  for (const MoveStack* cur = list; cur != last; cur++)
    if (move_is_castle(cur->move)) {
      if (!board.pos.is_chess960())
        return move_to_uci(cur->move, false);
      return move_to(cur->move) > move_from(cur->move) ? "O-O" : "O-O-O";
    }
  return "";
}

// The test's move for White: castling when it may, else the plan's next move if legal; "" for none.
std::string own_move(const Game& board, std::vector<std::string>& plan) {
  if (board.pos.side_to_move() != WHITE)
    return "";
  std::string text = castling_text(board);
  if (text.empty() && !plan.empty() && board.legal_move(plan.front()) != MOVE_NONE)
    text = plan.front();
  if (!plan.empty() && text == plan.front())
    plan.erase(plan.begin());
  return text;
}

// Lines from the adapter that say it refused a move or a command, or that the engine failed.
bool is_complaint(const std::string& line) {
  for (const char* prefix : {"Illegal move", "Error", "tellusererror", "telluser", "resign"})
    if (starts_with(line, prefix))
      return true;
  return line.find("illegal") != std::string::npos;
}

bool is_result(const std::string& line) {
  return starts_with(line, "1-0 ") || starts_with(line, "0-1 ") || starts_with(line, "1/2-1/2 ");
}

// The adapter's lines up to its answer to "go": the engine's move, a result or a complaint.
std::vector<std::string> read_answer(EngineProcess& adapter) {
  std::vector<std::string> lines;
  while (const std::optional<std::string> line = adapter.read_line()) {
    lines.push_back(*line);
    if (starts_with(*line, "move ") || is_result(*line) || is_complaint(*line))
      return lines;
  }
  ADD_FAILURE() << "no move from the adapter after " << lines.size() << " lines";
  return lines;
}

// Checks that a result the adapter announced is what the test's board shows.
void expect_result_fits(const std::string& result, const Game& board) {
  const Position& pos = board.pos;
  const bool over = !board.has_legal_moves();
  const std::string fen = pos.to_fen();
  if (result == "1-0 {White mates}" || result == "0-1 {Black mates}") {
    EXPECT_TRUE(over && pos.is_check()) << result << " in " << fen;
    EXPECT_EQ(pos.side_to_move(), result[0] == '1' ? BLACK : WHITE) << result << " in " << fen;
  } else if (result == "1/2-1/2 {Stalemate}")
    EXPECT_TRUE(over && !pos.is_check()) << result << " in " << fen;
  else if (starts_with(result, "1/2-1/2 {Draw by "))
    EXPECT_TRUE(is_draw(pos) || !(pos.pieces(PAWN) | pos.pieces(ROOK) | pos.pieces(QUEEN)))
        << result << " in " << fen;
  else
    ADD_FAILURE() << "unexpected result " << result << " in " << fen;
}

class AdapterGame : public testing::Test {
 protected:
  void SetUp() override {
    polyglot = polyglot_program();
    if (polyglot.empty())
      GTEST_SKIP() << "polyglot not found in /usr/games or on PATH (Debian package polyglot): "
                      "no game through the adapter";

    ini = (dir / "veltrane.ini").string();
    log = (dir / "polyglot.log").string();
    std::ofstream(ini) << "[PolyGlot]\n"
                       << "EngineName = Veltrane\n"
                       << "EngineDir = " << dir.string() << "\n"
                       << "EngineCommand = '" << VELTRANE_BINARY << "'\n"
                       << "[Engine]\n"
                       << "Hash = 16\n"
                       << "Threads = 1\n";
  }

  // Plays one game from fen: the test plays White's first moves itself, the engine the others
  // and then both sides, to the end of the game or MaxPlies plies.
  void play_game(const std::string& fen, bool chess960, std::vector<std::string> plan) {
    // A log named in the ini would be started in the current folder first; given here, it is not.
    EngineProcess adapter(polyglot, {ini, "-lf", log, "-log", "true"});
    adapter.send("xboard");
    adapter.send("protover 2");
    const std::vector<std::string> features = adapter.read_until("feature done=1");
    if (chess960) {
      ASSERT_NE(std::find(features.begin(), features.end(), "feature variants=\"normal,fischerandom\""),
                features.end())
          << "the adapter offers no Chess960";
    }

    adapter.send("new");
    if (chess960)
      adapter.send("variant fischerandom");
    if (fen != StartPositionFEN)
      adapter.send("setboard " + fen);
    adapter.send("post");
    adapter.send("sd 4");
    adapter.send("st 1");

    Game board(fen, chess960);
    std::string result;
    for (int ply = 0; ply < MaxPlies && result.empty(); ply++) {
      std::vector<std::string> lines;
      const std::string text = ply < OwnPlies ? own_move(board, plan) : "";
      if (!text.empty()) {
        board.play(board.legal_move(text));
        adapter.send("force");
        adapter.send("usermove " + text);
      } else {
        adapter.send("go");
        lines = read_answer(adapter);
      }
      // The answer to a ping comes after everything the adapter had to say about the move.
      adapter.send("ping " + std::to_string(ply));
      const std::vector<std::string> rest = adapter.read_until("pong " + std::to_string(ply));
      lines.insert(lines.end(), rest.begin(), rest.end());

      for (const std::string& line : lines)
        ASSERT_FALSE(is_complaint(line)) << "ply " << ply << ": " << line;
      ASSERT_FALSE(HasFailure()) << "ply " << ply << ": the adapter did not answer";
      const auto moves = std::count_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return starts_with(l, "move "); });
      ASSERT_EQ(moves, text.empty() ? 1 : 0) << "ply " << ply << ": moves from the engine";
      for (const std::string& line : lines) {
        if (starts_with(line, "move ")) {
          const Move m = board.legal_move(line.substr(5));
          ASSERT_NE(m, MOVE_NONE) << "ply " << ply << ": the engine's " << line << " in "
                                  << board.pos.to_fen();
          board.play(m);
        } else if (is_result(line))
          result = line;
      }
      ASSERT_TRUE(board.has_legal_moves() || !result.empty()) << "no result after " << board.pos.to_fen();
    }
    if (!result.empty())
      expect_result_fits(result, board);

    adapter.send("quit");
    EXPECT_EQ(adapter.wait_exit(), 0);
    for (const std::string& line : adapter.read_all())
      EXPECT_FALSE(is_complaint(line)) << "after the game: " << line;
    EXPECT_EQ(adapter.error_output(), "");

    // The adapter exits 0 whatever happened; its log tells how the engine ended.
    std::ifstream logFile(log);
    const std::string logText((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("Child exited with status 0."), std::string::npos)
        << "the adapter's log ends:\n"
        << logText.substr(logText.size() - std::min<size_t>(logText.size(), 2000));
  }

  std::string polyglot;
  const ScratchFolder scratch{"veltrane-adapter"};
  const fs::path& dir = scratch.path();
  std::string ini, log;
};

TEST_F(AdapterGame, AWholeGameOfStandardChess) {
  play_game(StartPositionFEN, false, {"e2e4", "g1f3", "f1c4"});
}

TEST_F(AdapterGame, AWholeGameOfChess960) {
  // The knights leave c1 and d1, then White castles long: the king to c1, the rook to d1.
  play_game("rknnbbqr/pppppppp/8/8/8/8/PPPPPPPP/RKNNBBQR w HAha - 0 1", true, {"c1b3", "d1e3"});
}

}  // namespace
