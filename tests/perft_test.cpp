// Perft counts of tests/data/perft.tsv. Rows of depth 5 and more form the
// PerftSlow suite, which the fast run leaves out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movegen.h"
#include "position.h"

namespace {

// One table row: the FEN, the depth in plies and the leaf count that perft must return at that
// depth.
struct PerftRow {
  std::string fen;
  int depth;
  int64_t nodes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing parameter with
// it instead of dumping raw bytes.
void PrintTo(const PerftRow& row, std::ostream* os) { *os << row.fen << " depth " << row.depth; }

// Castling fields written with rook files (such as HFhf) mark Chess960 rows.
bool is_chess960_fen(const std::string& fen) {
  std::istringstream is(fen);
  std::string placement, side, castling;
  is >> placement >> side >> castling;
  // "HFhf" has characters outside the standard set, while "KQkq" and "-" do not; a missing field
  // stays empty and counts as standard chess.
  return castling.find_first_not_of("KQkq-") != std::string::npos;
}

std::vector<PerftRow> load_rows(bool slow) {
  std::vector<PerftRow> rows;
  // A file that fails to open yields no lines, hence no rows and no error here; DataFileIsRead
  // catches that.
  std::ifstream file(std::string(VELTRANE_TEST_DATA) + "/perft.tsv");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream is(line);
    PerftRow row;
    // The FEN itself contains blanks, so it is read up to the tab before the numbers are
    // extracted.
    std::getline(is, row.fen, '\t');
    is >> row.depth >> row.nodes;
    // The two calls split the table without overlap: depth 4 goes to Perft, depth 5 to PerftSlow.
    if ((row.depth >= 5) == slow)
      rows.push_back(row);
  }
  return rows;
}

void expect_count(const PerftRow& row) {
  Position pos(row.fen, is_chess960_fen(row.fen), 0);
  // A rejected FEN would leave the start position on the board, so the placement is compared
  // before counting.
  ASSERT_EQ(pos.to_fen().substr(0, pos.to_fen().find(' ')), row.fen.substr(0, row.fen.find(' ')));
  EXPECT_EQ(perft(pos, Depth(row.depth * ONE_PLY)), row.nodes);
}

class Perft : public testing::TestWithParam<PerftRow> {};
class PerftSlow : public testing::TestWithParam<PerftRow> {};

TEST_P(Perft, MatchesTable) { expect_count(GetParam()); }
TEST_P(PerftSlow, MatchesTable) { expect_count(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, Perft, testing::ValuesIn(load_rows(false)));
INSTANTIATE_TEST_SUITE_P(Rows, PerftSlow, testing::ValuesIn(load_rows(true)));

TEST(PerftTable, DataFileIsRead) { EXPECT_FALSE(load_rows(false).empty()); }

}  // namespace
