// Opening book: the Polyglot key, reading book files of every shape, the choice
// by weight, the conversion of book moves to engine moves, and books made by
// the polyglot program.
#include "book.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "move.h"
#include "movegen.h"
#include "position.h"

namespace {

namespace fs = std::filesystem;

constexpr Key StartKey = 0x463B96181691FC9C;

// The format's castling keys: white O-O, white O-O-O, black O-O, black O-O-O.
constexpr Key CastleKey[4] = {0x31D71DCE64B2C310, 0xF165B587DF898190, 0xA57E6339DD2CF3A0, 0x1EF6E6DBB1961EC9};

// A position reached by UCI moves from a FEN, with the state records they need.
struct Game {
  explicit Game(const std::string& moves, const std::string& fen = StartPositionFEN, bool chess960 = false)
      : pos(fen, chess960, 0) {
    std::istringstream is(moves);
    for (std::string text; is >> text;) {
      const Move m = move_from_uci(pos, text);
      if (m == MOVE_NONE || !move_is_legal(pos, m)) {
        ADD_FAILURE() << "illegal move " << text << " in " << pos.to_fen();
        return;
      }
      states.emplace_back();
      pos.do_move(m, states.back());
    }
  }

  Position pos;
  std::deque<StateInfo> states;  // growing at the back keeps the earlier records in place
};

TEST(BookKey, StandardPolyglotKeys) {
  const struct {
    const char* moves;
    Key key;
  } cases[] = {
      {"", StartKey},
      {"e2e4", 0x823C9B50FD114196},
      {"e2e4 d7d5", 0x0756B94461C50FB0},
      {"e2e4 d7d5 e4e5", 0x662FAFB965DB29D4},
      {"e2e4 d7d5 e4e5 f7f5", 0x22A48B5A8E47FF78},  // en passant on f6
      {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652A607CA3F242C1},
      {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00FDD303C946BDD9},
      {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3C8123EA7B067637},  // en passant on c3
      {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5C3F9B829B279560},
  };
  for (const auto& c : cases) {
    Game game(c.moves);
    EXPECT_EQ(book_key(game.pos), c.key) << "after \"" << c.moves << "\"";
  }

  // The standard arrangement read as Chess960, its rights named by rook files.
  EXPECT_EQ(book_key(Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", true, 0)),
            StartKey);
  EXPECT_EQ(book_key(Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Ah - 0 1", true, 0)),
            StartKey ^ CastleKey[0] ^ CastleKey[3]);
}

TEST(BookKey, Chess960RightsTakeTheFlagOfTheirSideWhateverTheRookFile) {
  // King on g, the queen-side rook on f, the king-side rook on h.
  const std::string board = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w ";
  const Key noRights = book_key(Position(board + "- - 2 9", true, 0));
  const struct {
    const char* rights;
    Key castleKeys;
  } cases[] = {
      {"HFhf", CastleKey[0] ^ CastleKey[1] ^ CastleKey[2] ^ CastleKey[3]},
      {"Hf", CastleKey[0] ^ CastleKey[3]},
      {"Fh", CastleKey[1] ^ CastleKey[2]},
  };
  for (const auto& c : cases)
    EXPECT_EQ(book_key(Position(board + c.rights + " - 2 9", true, 0)) ^ noRights, c.castleKeys) << c.rights;
}

struct Entry {
  Key key;
  uint16_t move;
  uint16_t weight;
};

uint16_t book_move(Square from, Square to, int promotion = 0) {
  return uint16_t(int(to) | int(from) << 6 | promotion << 12);
}

// The 16 bytes of an entry, big-endian, with a learn field that must not matter.
std::string entry_bytes(const Entry& e) {
  std::string bytes;
  auto put = [&bytes](uint64_t value, int size) {
    for (int i = size - 1; i >= 0; i--)
      bytes += char((value >> (8 * i)) & 0xFF);
  };
  put(e.key, 8);
  put(e.move, 2);
  put(e.weight, 2);
  put(0xDEADBEEF, 4);
  return bytes;
}

// Each test gets a folder of its own, so that repeated, shuffled and parallel runs never share files.
class BookFile : public testing::Test {
 protected:
  std::string write_bytes(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The entries sorted by key, those of one key in the order given.
  std::string write_book(const std::string& name, std::vector<Entry> entries, const std::string& tail = "") {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::string bytes;
    for (const Entry& e : entries)
      bytes += entry_bytes(e);
    return write_bytes(name, bytes + tail);
  }

  const ScratchFolder scratch{"veltrane-book"};
  const fs::path& dir = scratch.path();
};

TEST_F(BookFile, BestMoveIsTheFirstOfTheHighestWeight) {
  // Keys around the start key, the nearest ones with heavier moves, so that
  // a search that lands beside the key's first entry or runs past its last shows.
  std::vector<Entry> entries = {
      {StartKey - 1, book_move(SQ_B2, SQ_B3), 100}, {StartKey, book_move(SQ_E2, SQ_E4), 10},
      {StartKey, book_move(SQ_G1, SQ_F3), 20},      {StartKey, book_move(SQ_D2, SQ_D4), 30},
      {StartKey, book_move(SQ_C2, SQ_C4), 30},      {StartKey, book_move(SQ_B1, SQ_C3), 5},
      {StartKey, book_move(SQ_G2, SQ_G3), 30},      {StartKey + 1, book_move(SQ_H2, SQ_H3), 100}};
  for (uint64_t i = 0; i < 64; i++)
    entries.push_back({i << 58, book_move(SQ_A2, SQ_A3), 1});
  const int64_t keysBelow =
      std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.key < StartKey; });

  Book book;
  book.open(write_book("book.bin", entries));
  Position pos(StartPositionFEN, false, 0);
  EXPECT_EQ(book.find_key(StartKey), keysBelow);
  EXPECT_EQ(book.find_key(StartKey + 2), int64_t(entries.size()));
  EXPECT_EQ(book.find_key(0), 0);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(book.get_move(pos, true), make_move(SQ_D2, SQ_D4));
}

TEST_F(BookFile, RandomChoiceFollowsTheWeights) {
  // Weight-0 moves first (while the running total is 0) and last: never played.
  Book book;
  book.open(write_book("book.bin", {{StartKey, book_move(SQ_A2, SQ_A3), 0},
                                    {StartKey, book_move(SQ_E2, SQ_E4), 10},
                                    {StartKey, book_move(SQ_D2, SQ_D4), 30},
                                    {StartKey, book_move(SQ_C2, SQ_C4), 60},
                                    {StartKey, book_move(SQ_H2, SQ_H3), 0}}));
  Position pos(StartPositionFEN, false, 0);

  constexpr int Draws = 5000;
  std::map<Move, int> count;
  for (int i = 0; i < Draws; i++)
    count[book.get_move(pos, false)]++;

  EXPECT_EQ(count.size(), 3u);
  // Each bound lies more than four standard deviations from its mean.
  EXPECT_NEAR(count[make_move(SQ_E2, SQ_E4)], Draws * 0.1, Draws * 0.025);
  EXPECT_NEAR(count[make_move(SQ_D2, SQ_D4)], Draws * 0.3, Draws * 0.04);
  EXPECT_NEAR(count[make_move(SQ_C2, SQ_C4)], Draws * 0.6, Draws * 0.04);
}

TEST_F(BookFile, MovesOfWeightZeroAloneGiveNoMove) {
  Book book;
  book.open(write_book("book.bin",
                       {{StartKey, book_move(SQ_E2, SQ_E4), 0}, {StartKey, book_move(SQ_D2, SQ_D4), 0}}));
  Position pos(StartPositionFEN, false, 0);
  EXPECT_EQ(book.get_move(pos, true), MOVE_NONE);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(book.get_move(pos, false), MOVE_NONE);
}

TEST_F(BookFile, BookMovesBecomeTheEngineMoves) {
  const std::string castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  const std::string castling960 = "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w AEae -";  // rooks on e and a
  const std::string promotion = "3r2k1/4P3/8/8/8/8/8/4K3 w - -";
  const struct {
    std::string fen;
    bool chess960;
    uint16_t bookMove;
    Move expected;
  } cases[] = {
      {castling, false, book_move(SQ_E1, SQ_H1), make_castle_move(SQ_E1, SQ_H1)},
      {castling, false, book_move(SQ_E1, SQ_A1), make_castle_move(SQ_E1, SQ_A1)},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", false, book_move(SQ_E8, SQ_H8), make_castle_move(SQ_E8, SQ_H8)},
      {castling960, true, book_move(SQ_B1, SQ_E1), make_castle_move(SQ_B1, SQ_E1)},
      {castling960, true, book_move(SQ_B1, SQ_A1), make_castle_move(SQ_B1, SQ_A1)},
      {promotion, false, book_move(SQ_E7, SQ_E8, 1), make_promotion_move(SQ_E7, SQ_E8, KNIGHT)},
      {promotion, false, book_move(SQ_E7, SQ_E8, 2), make_promotion_move(SQ_E7, SQ_E8, BISHOP)},
      {promotion, false, book_move(SQ_E7, SQ_D8, 3), make_promotion_move(SQ_E7, SQ_D8, ROOK)},
      {promotion, false, book_move(SQ_E7, SQ_D8, 4), make_promotion_move(SQ_E7, SQ_D8, QUEEN)},
      {promotion, false, book_move(SQ_E7, SQ_E8), MOVE_NONE},  // a pawn on the last rank must promote
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", false, book_move(SQ_E5, SQ_D6), make_ep_move(SQ_E5, SQ_D6)},
      {StartPositionFEN, false, book_move(SQ_G1, SQ_F3), make_move(SQ_G1, SQ_F3)},
      {StartPositionFEN, false, book_move(SQ_E2, SQ_E5), MOVE_NONE},
      {StartPositionFEN, false, book_move(SQ_E1, SQ_H1), MOVE_NONE},
  };
  for (const auto& c : cases) {
    Position pos(c.fen, c.chess960, 0);
    ASSERT_EQ(pos.to_fen().substr(0, 8), c.fen.substr(0, 8)) << "rejected FEN " << c.fen;
    Book book;
    book.open(write_book("one-entry.bin", {{book_key(pos), c.bookMove, 1}}));
    EXPECT_EQ(book.get_move(pos, true), c.expected) << c.fen << " entry " << std::hex << c.bookMove;
    EXPECT_EQ(book.get_move(pos, false), c.expected) << c.fen << " entry " << std::hex << c.bookMove;
  }
}

TEST_F(BookFile, OnlyWholeEntriesCount) {
  const std::string first = entry_bytes({StartKey - 1, book_move(SQ_A2, SQ_A3), 1});
  const std::string last = entry_bytes({StartKey, book_move(SQ_E2, SQ_E4), 1});
  const struct {
    const char* name;
    std::string bytes;
    Move expected;
  } cases[] = {
      {"trailing bytes", first + last + std::string(7, '\xFF'), make_move(SQ_E2, SQ_E4)},
      {"one byte short of an entry", last.substr(0, 15), MOVE_NONE},
      {"empty", "", MOVE_NONE},
  };
  Position pos(StartPositionFEN, false, 0);
  for (const auto& c : cases) {
    const std::string path = write_bytes("book.bin", c.bytes);
    testing::internal::CaptureStderr();
    Book book;
    book.open(path);
    EXPECT_EQ(book.file_name(), path) << c.name;
    EXPECT_EQ(book.get_move(pos, true), c.expected) << c.name;
    EXPECT_EQ(book.get_move(pos, false), c.expected) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
  }
}

TEST_F(BookFile, AMissingFileOrAFolderIsNoBook) {
  Position pos(StartPositionFEN, false, 0);
  const std::string good = write_book("good.bin", {{StartKey, book_move(SQ_E2, SQ_E4), 1}});
  Book book;

  // Opening another name closes the book that was open, even when the new one fails.
  book.open(good);
  testing::internal::CaptureStderr();
  book.open((dir / "missing.bin").string());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(book.file_name(), "");
  EXPECT_EQ(book.get_move(pos, true), MOVE_NONE);

  book.open(good);
  testing::internal::CaptureStderr();
  book.open(dir.string());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open book file " + dir.string() + "\n");
  EXPECT_EQ(book.file_name(), "");
  EXPECT_EQ(book.get_move(pos, true), MOVE_NONE);
  EXPECT_EQ(book.get_move(pos, false), MOVE_NONE);

  book.open(good);
  EXPECT_EQ(book.file_name(), good);
  EXPECT_EQ(book.get_move(pos, true), make_move(SQ_E2, SQ_E4));
}

TEST_F(BookFile, AFileThatShrinksWhileOpenIsDroppedAndTheGameGoesOn) {
  std::vector<Entry> entries;
  for (uint64_t i = 0; i < 16; i++)
    entries.push_back({i << 60, book_move(SQ_A2, SQ_A3), 1});
  entries.push_back({StartKey, book_move(SQ_E2, SQ_E4), 1});
  const std::string path = write_book("book.bin", entries);
  Position pos(StartPositionFEN, false, 0);

  Book book;
  book.open(path);
  fs::resize_file(path, 20);
  testing::internal::CaptureStderr();
  EXPECT_EQ(book.get_move(pos, true), MOVE_NONE);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(message.rfind("Failed to read book entry at index ", 0), 0u) << message;
  EXPECT_EQ(book.file_name(), "");

  // The driver opens it again before the next book move.
  write_book("book.bin", entries);
  book.open(path);
  EXPECT_EQ(book.get_move(pos, true), make_move(SQ_E2, SQ_E4));
}

TEST_F(BookFile, BooksOfFourGibibytesAndMoreAreReadRight) {
  // A sparse file: 2^28 entries of key 0 (a hole of 4 GiB), then the start position's.
  constexpr int64_t Filler = int64_t(1) << 28;
  const std::string path = (dir / "big.bin").string();
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(std::streamoff(Filler) * 16);
    out << entry_bytes({StartKey, book_move(SQ_E2, SQ_E4), 1})
        << entry_bytes({StartKey, book_move(SQ_D2, SQ_D4), 2});
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(fs::file_size(path), uint64_t(Filler + 2) * 16);

  Book book;
  book.open(path);
  EXPECT_EQ(book.find_key(StartKey), Filler);
  Position pos(StartPositionFEN, false, 0);
  EXPECT_EQ(book.get_move(pos, true), make_move(SQ_D2, SQ_D4));
}

TEST_F(BookFile, PlaysTheMovesOfABookMadeByPolyglot) {
  const std::string polyglot = polyglot_program();
  if (polyglot.empty())
    GTEST_SKIP() << "polyglot not found in /usr/games or on PATH (Debian package polyglot): "
                    "books made by it are not tested";

  // polyglot weighs a move by 2 per win and 1 per draw of its side and leaves out moves of weight 0.
  const std::string games = R"([Event "castling"]
[Result "1/2-1/2"]

1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 1/2-1/2

[Event "queen's pawn"]
[Result "1/2-1/2"]

1. d4 d5 2. c4 e6 1/2-1/2

[Event "under-promotion"]
[Result "1-0"]

1. e4 d5 2. exd5 c6 3. dxc6 Qb6 4. cxb7 Nf6 5. bxa8=N 1-0

[Event "early queen"]
[Result "0-1"]

1. e4 e5 2. Qh5 Ke7 0-1
)";
  write_bytes("games.pgn", games);
  const std::string command = "cd '" + dir.string() + "' && '" + polyglot +
                              "' make-book -pgn games.pgn -bin games.bin -min-game 1 > make-book.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string bookPath = (dir / "games.bin").string();
  ASSERT_TRUE(fs::exists(bookPath));

  Book book;
  book.open(bookPath);

  // The start position: e4 (a draw, a win and a loss: weight 3) over d4 (a draw: weight 1).
  Position start(StartPositionFEN, false, 0);
  EXPECT_EQ(book.get_move(start, true), make_move(SQ_E2, SQ_E4));
  std::set<Move> drawn;
  for (int i = 0; i < 200; i++)
    drawn.insert(book.get_move(start, false));
  EXPECT_EQ(drawn, (std::set<Move>{make_move(SQ_E2, SQ_E4), make_move(SQ_D2, SQ_D4)}));

  const struct {
    const char* moves;
    Move expected;
  } cases[] = {
      {"e2e4", make_move(SQ_E7, SQ_E5)},  // 1...d5 lost: not in the book
      {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", make_castle_move(SQ_E1, SQ_H1)},
      {"e2e4 d7d5 e4d5 c7c6 d5c6 d8b6 c6b7 g8f6", make_promotion_move(SQ_B7, SQ_A8, KNIGHT)},
  };
  for (const auto& c : cases) {
    Game game(c.moves);
    EXPECT_EQ(book.get_move(game.pos, true), c.expected) << "after " << c.moves;
    EXPECT_EQ(book.get_move(game.pos, false), c.expected) << "after " << c.moves;
  }

  // The engine plays them in a game on the clock.
  EngineProcess engine;
  engine.reply_to("setoption name Book File value " + bookPath);
  const struct {
    const char* moves;
    const char* bestmove;
  } played[] = {
      {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", "bestmove e1g1"},
      {"e2e4 d7d5 e4d5 c7c6 d5c6 d8b6 c6b7 g8f6", "bestmove b7a8n"},
  };
  for (const auto& p : played) {
    engine.send(std::string("position startpos moves ") + p.moves);
    EXPECT_EQ(engine.reply_to("go wtime 60000 btime 60000"), std::vector<std::string>{p.bestmove}) << p.moves;
  }
}

// Only a game on the clock is answered from the book, and only with OwnBook on.
TEST_F(BookFile, TheEngineAnswersFromTheBookOnlyInTimedGames) {
  const std::string path = write_book("start.bin", {{StartKey, book_move(SQ_A2, SQ_A3), 1}});
  EngineProcess engine;
  engine.send("setoption name Threads value 1");
  engine.reply_to("setoption name Book File value " + path);
  engine.send("position startpos");
  EXPECT_EQ(engine.reply_to("go wtime 60000 btime 60000 winc 0 binc 0"),
            std::vector<std::string>{"bestmove a2a3"});

  engine.send("go depth 3");
  std::vector<std::string> lines = engine.read_until("bestmove");
  EXPECT_GT(lines.size(), 1u);

  engine.send("setoption name OwnBook value false");
  engine.send("go wtime 1000 btime 1000");
  lines = engine.read_until("bestmove");
  EXPECT_GT(lines.size(), 1u);
}

// Lines of a timed search that tell the front end something: "info string ...".
std::vector<std::string> timed_go_notes(EngineProcess& engine) {
  engine.send("position startpos");
  engine.send("go wtime 300 btime 300");
  std::vector<std::string> notes;
  for (const std::string& line : engine.read_until("bestmove"))
    if (line.rfind("info string ", 0) == 0)
      notes.push_back(line);
  return notes;
}

TEST_F(BookFile, ABookFileThatGivesNoMovesIsReportedOnceWhenFirstUsed) {
  std::string text = "[Event \"a game, not a book\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 *\n";
  text.resize(80, '\n');  // whole entries, so that only the order of the keys gives it away
  const struct {
    std::string path;
    std::string note;
  } cases[] = {
      {(dir / "missing.bin").string(), "Cannot open book file %: playing without a book"},
      {dir.string(), "Cannot open book file %: playing without a book"},  // a folder
      {write_bytes("empty.bin", ""), "Book file % is not a Polyglot book: it holds no entries"},
      {write_bytes("short.bin", std::string(7, '\0')),
       "Book file % is not a Polyglot book: its size is not a multiple of 16 bytes"},
      {write_bytes("game.pgn", text),
       "Book file % is not a Polyglot book: its entries are not sorted by key"},
  };
  const std::string good = write_book("good.bin", {{StartKey, book_move(SQ_A2, SQ_A3), 1}});

  EngineProcess engine;
  engine.send("setoption name Threads value 1");
  EXPECT_EQ(timed_go_notes(engine), std::vector<std::string>{}) << "the default book.bin, never set";
  for (const auto& c : cases) {
    std::string note = "info string " + c.note;
    note.replace(note.find('%'), 1, c.path);

    // Not used by a search without the clock, nor with OwnBook off: not yet reported.
    engine.send("setoption name OwnBook value false");
    EXPECT_EQ(engine.reply_to("setoption name Book File value " + c.path), std::vector<std::string>{});
    EXPECT_EQ(timed_go_notes(engine), std::vector<std::string>{}) << c.path;
    engine.send("setoption name OwnBook value true");
    engine.send("go depth 1");
    engine.read_until("bestmove");

    EXPECT_EQ(timed_go_notes(engine), std::vector<std::string>{note});
    EXPECT_EQ(timed_go_notes(engine), std::vector<std::string>{}) << c.path;

    // Setting the same name again is a new use; a good book after it plays without a word.
    engine.send("setoption name Book File value " + c.path);
    EXPECT_EQ(timed_go_notes(engine), std::vector<std::string>{note});
    engine.send("setoption name Book File value " + good);
    engine.send("position startpos");
    EXPECT_EQ(engine.reply_to("go wtime 300 btime 300"), std::vector<std::string>{"bestmove a2a3"}) << c.path;
  }
}

}  // namespace
