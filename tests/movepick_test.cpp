// Hand-out order of the staged move picker in the main search, in check and in
// the quiescence search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_walk.h"
#include "move.h"
#include "movegen.h"
#include "movepick.h"
#include "position.h"
#include "searchstack.h"

namespace {

std::string text(Move m) { return move_to_uci(m, false); }

// A lone dash becomes an empty string, which move_from_uci reads as MOVE_NONE. So "- a7a8q a7b8n"
// gives no mate killer and two killers, and each word keeps its position.
std::vector<std::string> words(const char* list) {
  std::istringstream is(list);
  std::vector<std::string> out;
  for (std::string w; is >> w;)
    out.push_back(w == "-" ? "" : w);
  return out;
}

// Legal moves as UCI text. The set has no order and no duplicates, so a caller must check for
// repeats separately.
std::set<std::string> legal_moves(const Position& pos) {
  MoveStack list[MAX_MOVES];
  std::set<std::string> out;
  for (MoveStack *p = list, *end = generate_moves(pos, list, false); p != end; ++p)
    out.insert(text(p->move));
  return out;
}

// Drains the picker up to its first MOVE_NONE. The size test ends the loop for a picker that goes
// on forever: at most MAX_MOVES + 1 moves are collected, which makes the comparison fail instead
// of hanging the test.
std::vector<Move> picked(MovePicker& mp) {
  std::vector<Move> out;
  for (Move m; (m = mp.get_next_move()) != MOVE_NONE && out.size() <= MAX_MOVES;)
    out.push_back(m);
  return out;
}

// Takes a copy, so the caller's order survives. Duplicates stay in, so comparing two sorted lists
// also catches a move handed out twice.
std::vector<Move> sorted(std::vector<Move> v) {
  std::sort(v.begin(), v.end());
  return v;
}

enum HistoryKind { SUCCESS, FAILURE, GAIN };
struct HistoryUpdate {
  const char* move;
  HistoryKind kind;
  int amount;  // depth for SUCCESS and FAILURE, value for GAIN
};

// One picker set-up with the order it must produce. Moves are UCI text and are parsed against the
// position of fen, so a changed fen needs its move strings checked too.
struct PickerCase {
  const char* name;
  const char* fen;
  int depth;
  const char* ttMove;
  // Null also means that eval is not used, since it is stored in the stack entry; beta is passed
  // to the picker either way.
  const char* stack;  // "mateKiller killer1 killer2", '-' for none; null: no entry (quiescence search)
  int eval, beta;
  std::vector<HistoryUpdate> history;
  // The whole hand-out order; '*' stands for every legal move not listed, as
  // quiet moves by falling history-plus-gain score.
  const char* order;
  // Compared before any move is taken. The cases with a table move expect 0 here even though there
  // are evasions to hand out.
  int evasionCount;  // -1: not checked
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for a failing
// parameter instead of its raw bytes.
void PrintTo(const PickerCase& c, std::ostream* os) { *os << c.name; }

// Five captures: c3b5, d4e5 and f3e5 win material, while c3d5 gives a knight and d1b3 the queen
// for a defended pawn, so both belong at the very end.
const char* const FenMain = "6k1/5ppp/2p5/1r1pn3/3P4/1pN2N2/5PPP/3Q2K1 w - - 0 1";
// The one capture, b3e6, trades the bishop for a knight defended by the f7 pawn. Whether that
// small loss comes first or last depends on depth, eval and beta.
const char* const FenLosingCapture = "6k1/5p2/4n3/8/8/1B6/8/6K1 w - - 0 1";
// a7b8 takes the rook, while a queen on a8 can be taken by that rook. So one queen promotion is
// expected near the front and the other last.
const char* const FenPromotions = "1r4k1/P7/8/8/8/8/8/6K1 w - - 0 1";
// The rook on a1 gives check along the first rank and the king has no square. The knight can take
// it, c1 can be blocked by either of two pieces that defend each other there, and d5d1 just loses
// the rook.
const char* const FenEvasions = "6k1/8/8/3R4/5B2/1N6/6PP/r6K w - - 0 1";
// The king cannot move and nothing can block, so taking the checking rook is the one legal move.
const char* const FenSingleEvasion = "R7/7k/8/8/8/8/6PP/r6K w - - 0 1";
// One capture, b3e6, and one quiet check, d1d8, which lets the variants with and without checks be
// told apart.
const char* const FenQsearch = "6k1/5ppp/4n3/8/8/1B6/8/3R2K1 w - - 0 1";
const char* const FenEqualScores = "7k/8/8/1p2p1n1/7P/2N2N2/8/K7 w - - 0 1";

// clang-format off
const std::vector<HistoryUpdate> QuietHistory = {{"d1c2", SUCCESS, 6}, {"c3a4", GAIN, 20},
                                                 {"f3g5", SUCCESS, 4}, {"g2g3", FAILURE, 4},
                                                 {"d1d2", SUCCESS, 10}};
// Success adds the square of the depth, so b3c1 scores 36 and f4c1 16, which fixes the order of
// the two blocks.
const std::vector<HistoryUpdate> EvasionHistory = {{"b3c1", SUCCESS, 6}, {"f4c1", SUCCESS, 4}};
// Four quiet moves tie at 16 (h4h5 by its gain) behind f3d2 at 36; the rest tie at 0 but c3d1.
const std::vector<HistoryUpdate> TiedHistory = {{"f3d2", SUCCESS, 6}, {"c3a2", SUCCESS, 4},
                                                {"f3h2", SUCCESS, 4}, {"a1b2", SUCCESS, 4},
                                                {"h4h5", GAIN, 16},   {"c3d1", FAILURE, 4}};

// In "every stage in order", d1d2 has the highest history score, 100, but comes out earlier as a
// killer and must not appear again among the quiet moves. Those begin with d1c2 at 36, c3a4 at its
// gain of 20 and f3g5 at 16; g2g3 is below zero and falls to the end of the starred part.
const PickerCase Cases[] = {
    // Ties go to the first move in the buffer. Taking h4g5 first swaps c3b5 to
    // the end, so the two knights' pawn captures (196 each) come f3e5, c3b5; the
    // quiet ties keep the order left by swapping the positive ones to the front.
    {"ties keep buffer order", FenEqualScores, 10, "", "- - -", 0, 0, TiedHistory,
     "h4g5 f3g5 f3e5 c3b5 f3d2 h4h5 a1b2 f3h2 c3a2 c3a4 c3e4 c3d5 f3e1 f3g1 c3e2 f3d4 a1b1 a1a2 c3b1 c3d1",
     -1},
    {"every stage in order", FenMain, 10, "h2h3", "d1d3 g2g4 d1d2", 0, 0, QuietHistory,
     "h2h3 d1d3 c3b5 d4e5 f3e5 g2g4 d1d2 d1c2 c3a4 f3g5 * c3d5 d1b3", -1},
    {"mate killer is table move, capture killer", FenMain, 10, "d1d3", "d1d3 c3b5 g2g4", 0, 0, {},
     "d1d3 c3b5 d4e5 f3e5 g2g4 * c3d5 d1b3", -1},
    {"illegal table move skipped", FenMain, 10, "e5c4", "- - -", 0, 0, {}, "c3b5 d4e5 f3e5 * c3d5 d1b3", -1},
    {"shallow, far below beta: small loss good", FenLosingCapture, 4, "", "- - -", 50, 300, {}, "b3e6 *", -1},
    {"shallow, near beta: loss deferred", FenLosingCapture, 4, "", "- - -", 200, 300, {}, "* b3e6", -1},
    {"deep: loss deferred", FenLosingCapture, 6, "", "- - -", 50, 300, {}, "* b3e6", -1},
    {"promotion killers once each", FenPromotions, 10, "", "- a7a8q a7b8n", 0, 0, {}, "a7b8q * a7a8q", -1},
    {"quiet under-promotion killer", FenPromotions, 10, "", "- a7a8n g1f1", 0, 0, {},
     "a7b8q a7a8n g1f1 * a7a8q", -1},
    {"evasions by kind, killers ignored", FenEvasions, 10, "", "f4c1 g2g3 h2h3", 0, 0, EvasionHistory,
     "b3a1 b3c1 f4c1 d5d1", 4},
    {"evasions after the table move", FenEvasions, 10, "f4c1", "- - -", 0, 0, EvasionHistory,
     "f4c1 b3a1 b3c1 d5d1", 0},
    {"single evasion", FenSingleEvasion, 10, "", "- - -", 0, 0, {}, "a8a1", 1},
    {"single evasion as table move", FenSingleEvasion, 10, "a8a1", "- - -", 0, 0, {}, "a8a1", 0},
    {"qsearch checks, quiet table move", FenQsearch, 0, "g1f1", nullptr, 0, 0, {}, "g1f1 b3e6 d1d8", -1},
    {"qsearch checks, checking table move", FenQsearch, 0, "d1d8", nullptr, 0, 0, {}, "d1d8 b3e6", -1},
    {"qsearch checks at last depth", FenQsearch, -2, "", nullptr, 0, 0, {}, "b3e6 d1d8", -1},
    {"qsearch no checks drops quiet table move", FenQsearch, -4, "g1f1", nullptr, 0, 0, {}, "b3e6", -1},
    {"qsearch no checks keeps capture table move", FenQsearch, -4, "b3e6", nullptr, 0, 0, {}, "b3e6",
     -1},
};
// clang-format on

class MovePickerOrder : public testing::TestWithParam<PickerCase> {};

// Fills a History and a stack entry from the case, drains the picker and compares the text of the
// moves. The same History is kept for checking the scores of the starred part.
TEST_P(MovePickerOrder, HandsOutMovesInStageOrder) {
  const PickerCase& c = GetParam();
  const Position pos(c.fen, false, 0);
  History history;
  // Scores are stored by piece and target square, not by move, so two knights going to the same
  // square share one score.
  for (const HistoryUpdate& u : c.history) {
    const Move m = move_from_uci(pos, u.move);
    const Piece pc = pos.piece_on(move_from(m));
    if (u.kind == SUCCESS)
      history.success(pc, move_to(m), Depth(u.amount));
    else if (u.kind == FAILURE)
      history.failure(pc, move_to(m), Depth(u.amount));
    else
      history.set_gain(pc, move_to(m), Value(u.amount));
  }
  // Value-initialised, so without a stack text the killers are empty. The entry must outlive the
  // picker, which is given its address.
  SearchStack ss{};
  if (c.stack) {
    const std::vector<std::string> w = words(c.stack);
    ss.mateKiller = move_from_uci(pos, w[0]);
    ss.killers[0] = move_from_uci(pos, w[1]);
    ss.killers[1] = move_from_uci(pos, w[2]);
    ss.eval = Value(c.eval);
  }

  MovePicker mp(pos, move_from_uci(pos, c.ttMove), Depth(c.depth), history, c.stack ? &ss : nullptr,
                Value(c.beta));
  // Must come before picked(), so that the count is read while no move has been handed out.
  if (c.evasionCount >= 0) {
    EXPECT_EQ(mp.evasion_count(), c.evasionCount);
  }

  std::vector<std::string> got;
  for (Move m : picked(mp))
    got.push_back(text(m));
  // picked() has already consumed one MOVE_NONE. Asking twice more shows that a finished picker
  // stays finished.
  EXPECT_EQ(mp.get_next_move(), MOVE_NONE);
  EXPECT_EQ(mp.get_next_move(), MOVE_NONE);

  const std::vector<std::string> order = words(c.order);
  const auto star = std::find(order.begin(), order.end(), "*");
  if (star == order.end()) {
    EXPECT_EQ(got, order);
    return;
  }
  // The part before the star and the part after it are compared word for word; the moves between
  // them are checked by rule.
  const std::vector<std::string> head(order.begin(), star), tail(star + 1, order.end());
  // An assertion, not an expectation: with fewer moves the iterator arithmetic below would leave
  // the bounds of got. "every stage in order" has ten words before the star and two after it, so
  // it needs at least twelve moves.
  ASSERT_GE(got.size(), head.size() + tail.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + head.size()), head);
  EXPECT_EQ(std::vector<std::string>(got.end() - tail.size(), got.end()), tail);

  // A repeated move makes the set smaller than the list. Equality with the legal moves then rules
  // out both missing and illegal ones.
  const std::set<std::string> gotSet(got.begin(), got.end());
  EXPECT_EQ(gotSet.size(), got.size()) << "a move was handed out twice";
  EXPECT_EQ(gotSet, legal_moves(pos));
  int previous = INT32_MAX;
  for (auto it = got.begin() + head.size(); it != got.end() - tail.size(); ++it) {
    const Move m = move_from_uci(pos, *it);
    const Piece pc = pos.piece_on(move_from(m));
    const int score = history.value_of(pc, move_to(m)) + history.gain_of(pc, move_to(m));
    // Capturing under-promotions such as a7b8n are handed out among the quiet moves, so a capture
    // is accepted here if it promotes.
    EXPECT_FALSE(pos.move_is_capture(m) && !move_is_promotion(m)) << *it;
    // Equal scores are allowed; their order is pinned by the tie case alone.
    EXPECT_LE(score, previous) << *it;
    previous = score;
  }
}

// Over the positions of random games, with table moves and killers that are
// legal here or only in the previous position, every variant hands out exactly
// its class of legal moves, each once.
TEST(MovePicker, HandsOutEachMoveOfItsClassOnce) {
  std::mt19937 rng(7);
  std::vector<Move> previous = {MOVE_NONE};
  History history;
  walk_games(2, 40, [&](Position& pos) {
    MoveStack list[MAX_MOVES];
    std::vector<Move> legal, qsearchNoChecks, qsearchChecks;
    for (MoveStack *p = list, *end = generate_moves(pos, list, false); p != end; ++p) {
      legal.push_back(p->move);
      history.success(pos.piece_on(move_from(p->move)), move_to(p->move), Depth(int(rng() % 7)));
    }
    auto is_legal = [&](Move m) { return std::find(legal.begin(), legal.end(), m) != legal.end(); };
    if (pos.is_check())
      qsearchNoChecks = qsearchChecks = legal;
    else {
      for (MoveStack *p = list, *end = generate_captures(pos, list); p != end; ++p)
        if (is_legal(p->move))
          qsearchNoChecks.push_back(p->move);
      qsearchChecks = qsearchNoChecks;
      for (MoveStack *p = list, *end = generate_non_capture_checks(pos, list); p != end; ++p)
        if (is_legal(p->move))
          qsearchChecks.push_back(p->move);
    }
    auto any = [&](const std::vector<Move>& v) { return v.empty() ? MOVE_NONE : v[rng() % v.size()]; };
    const std::vector<Move>* pools[] = {&legal, &previous};
    auto candidate = [&] { return any(*pools[rng() % 2]); };

    for (int trial = 0; trial < 3; ++trial) {
      const Move tt = candidate();
      const bool ttLegal = is_legal(tt);
      SearchStack ss{};
      ss.mateKiller = candidate();
      ss.killers[0] = candidate();
      ss.killers[1] = candidate();
      if (ss.killers[1] == ss.killers[0])
        ss.killers[1] = MOVE_NONE;
      ss.eval = Value(int(rng() % 400) - 200);

      for (int depth : {10, 4}) {
        MovePicker mp(pos, tt, Depth(depth), history, &ss, VALUE_ZERO);
        const std::vector<Move> got = picked(mp);
        EXPECT_EQ(sorted(got), sorted(legal)) << pos.to_fen() << " depth " << depth;
        if (ttLegal) {
          EXPECT_EQ(got.empty() ? MOVE_NONE : got.front(), tt);
        }

        // The move a singular test leaves out (mostly the table move), legal here or not: every
        // thread taking moves from the picker, a split point's too, gets the others in the same
        // order, and never it.
        const Move excluded = rng() % 2 ? tt : candidate();
        std::vector<Move> rest = got;
        rest.erase(std::remove(rest.begin(), rest.end(), excluded), rest.end());
        MovePicker without(pos, tt, Depth(depth), history, &ss, VALUE_ZERO, excluded);
        EXPECT_EQ(picked(without), rest)
            << pos.to_fen() << " depth " << depth << " without " << text(excluded);
      }
      for (int depth : {0, -4}) {
        std::vector<Move> expected = depth == 0 ? qsearchChecks : qsearchNoChecks;
        if (ttLegal && (depth == 0 || pos.move_is_capture_or_promotion(tt)) &&
            std::find(expected.begin(), expected.end(), tt) == expected.end())
          expected.push_back(tt);
        MovePicker mp(pos, tt, Depth(depth), history, nullptr, -VALUE_INFINITE);
        EXPECT_EQ(sorted(picked(mp)), sorted(expected)) << pos.to_fen() << " depth " << depth;
      }
    }
    previous = legal;
  });
}

// The evasions of pos as scoring every exchange first orders them: winning or
// even captures, quiet moves by history, losing moves; the first best goes
// next, swapped with the move in its place.
std::vector<Move> evasions_scored_first(const Position& pos, const History& history) {
  MoveStack list[MAX_MOVES];
  MoveStack* const last = generate_evasions(pos, list);
  for (MoveStack* p = list; p != last; ++p) {
    const Move m = p->move;
    const Piece pc = pos.piece_on(move_from(m));
    const Value s = pos.see_sign(m);
    // Three bands: losing moves sink by HistoryMax, captures rise by it, and quiet moves stay
    // between. Among captures the victim's value decides, and the capturing piece's type number
    // breaks ties.
    if (s < 0)
      p->score = int(s) - HistoryMax;
    else if (pos.move_is_capture(m))
      p->score = Position::PieceValueMidgame[pos.piece_on(move_to(m))] - int(type_of_piece(pc)) + HistoryMax;
    else
      p->score = history.value_of(pc, move_to(m));
  }
  std::vector<Move> out;
  const Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
  // A selection sort, since the swaps are part of the expected order. Scores 0, 0, 5 for a, b, c
  // give c, b, a: c changes places with a, and b is then the first of the equals. A stable sort
  // would give c, a, b.
  for (MoveStack* p = list; p != last; ++p) {
    std::swap(*p, *std::max_element(
                      p, last, [](const MoveStack& a, const MoveStack& b) { return a.score < b.score; }));
    // Illegal moves are dropped only after the swap, because they too have moved others around.
    if (pos.pl_move_is_legal(p->move, pinned))
      out.push_back(p->move);
  }
  return out;
}

// The picker looks at an evasion's exchange only when the move comes up; over
// the positions after every checking move of random games, with histories of
// both signs, its order is still that of scoring every exchange first.
TEST(MovePicker, EvasionOrderIsThatOfScoringEveryExchangeFirst) {
  std::mt19937 rng(11);
  History history;
  int positions = 0;
  walk_games(1, 40, [&](Position& pos) {
    MoveStack list[MAX_MOVES];
    // Computed once for the position before any move; undo_move restores that position before ci
    // is used again.
    const CheckInfo ci(pos);
    for (MoveStack *p = list, *end = generate_moves(pos, list, false); p != end; ++p) {
      const Move m = p->move;
      const Piece pc = pos.piece_on(move_from(m));
      const Depth d = Depth(int(rng() % 12));
      if (rng() % 2)
        history.success(pc, move_to(m), d);
      else
        history.failure(pc, move_to(m), d);
      // Comes after the history update, so moves that give no check still vary the scores.
      if (!pos.move_is_check(m, ci))
        continue;
      StateInfo st;
      pos.do_move(m, st);
      const std::vector<Move> expected = evasions_scored_first(pos, history);
      SearchStack ss{};
      // Both pickers start from a position in check, with no table move and no killers, so they
      // must agree with the reference move for move, ties included.
      MovePicker main(pos, MOVE_NONE, Depth(10), history, &ss, VALUE_ZERO);
      EXPECT_EQ(picked(main), expected) << pos.to_fen();
      MovePicker quiescence(pos, MOVE_NONE, DEPTH_ZERO, history, nullptr, -VALUE_INFINITE);
      EXPECT_EQ(picked(quiescence), expected) << pos.to_fen();
      pos.undo_move(m);
      ++positions;
    }
  });
  // Keeps the test from passing with few or no checks found.
  EXPECT_GT(positions, 100);
}

INSTANTIATE_TEST_SUITE_P(Positions, MovePickerOrder, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<PickerCase>& param) {
                           // GoogleTest takes no spaces or punctuation in these names, so they are
                           // stripped. Case names must still differ afterwards, because duplicates
                           // are rejected.
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p)
                             if (isalnum(static_cast<unsigned char>(*p)))
                               name += *p;
                           return name;
                         });

}  // namespace
