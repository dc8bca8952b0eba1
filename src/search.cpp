// The search: the "go" command, the root driver with iterative deepening and
// aspiration windows, the node and quiescence searches with their pruning,
// reduction and extension rules, and the search of a split point. The node
// search's steps are numbered in the order they run; a rule that prunes a
// node before its moves belongs in prune_before_moves, one that skips a move
// in futility_bound, which the split points' move loop shares.
#include "search.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "evaluate.h"
#include "history.h"
#include "misc.h"
#include "move.h"
#include "movegen.h"
#include "movepick.h"
#include "position.h"
#include "san.h"
#include "searchstack.h"
#include "skill.h"
#include "thread.h"
#include "timeman.h"
#include "tt.h"
#include "ucioption.h"
#include "wdl.h"

namespace {

enum NodeType { NODE_NON_PV, NODE_PV };

// Search tunables, each with its reason.

// Razoring and static null-move pruning only near the horizon, where a
// quiescence search or the static margin is a fair stand-in for the search.
constexpr Depth RazorDepth = Depth(8);
constexpr Value razor_margin_at(Depth d) { return Value(512 + 16 * int(d)); }

// A failed null move below this depth may blame the parent's reduced move.
constexpr Depth ThreatDepth = Depth(10);

// The null move is searched 3 plies shallower, one more for every 4 plies of
// depth from 5 plies on, and one more when it fails high by more than a pawn.
constexpr int NullMoveReduction = 3;
constexpr Depth NullMoveDeepDepth = Depth(10);
constexpr Value NullMoveMargin = PawnValueMidgame;
// Deep null-move cutoffs are verified by a reduced search of the node itself.
constexpr Depth NullVerificationDepth = Depth(12);

// Internal iterative deepening looks for a move to try first when the table
// has none; non-PV nodes only when the evaluation is near beta.
constexpr Depth IIDDepth[2] = {Depth(16), Depth(10)};
constexpr Value IIDMargin = Value(256);

// A table move much better than every alternative is searched one ply deeper.
constexpr Depth SingularExtensionDepth[2] = {Depth(16), Depth(12)};
constexpr Value SingularMargin = Value(32);
constexpr Depth SingularEntryDepthSlack = Depth(6);

// Late-move reductions start at this depth.
constexpr Depth LMRDepth = Depth(6);
// Exchange-losing quiet moves are pruned below this predicted depth.
constexpr Depth SeePruningDepth = Depth(4);

// Quiescence: a margin over the evaluation, a bonus for the pawn taken en
// passant, the material needed for futility, and the slack of useless checks.
constexpr Value QSearchFutilityMargin = Value(128);
constexpr Value EnPassantBonus = PawnValueEndgame;
constexpr Value QSearchEnoughMaterial = RookValueMidgame;
constexpr Value UselessCheckMargin = Value(49);

// Value futility pruning stops at 7 plies: deeper, the margin is one that no
// evaluation makes up for, twice the widest value.
constexpr Depth FutilityMarginDepth = Depth(14);
constexpr Value NoFutilityMargin = Value(2 * int(VALUE_INFINITE));
// Move-count pruning stops where its table does: deeper, the limit is more
// moves than any position has.
constexpr int NoFutilityMoveLimit = 2 * MAX_MOVES;

// Root: a move this much better than the second after iteration 1 is "easy".
constexpr Value EasyMoveMargin = Value(512);
constexpr int MaxIterations = PLY_MAX;

// The aspiration window is used from the iteration whose three predecessors
// give a trend: half as wide as the last two changes of the root value, at
// least 16 and a multiple of 8.
constexpr int AspirationIteration = 6;
constexpr int AspirationDeltaMin = 16;
constexpr int AspirationGrain = 8;

// The front end learns which root move is searched once a search has run
// longer than this (milliseconds).
constexpr int CurrmoveReportTime = 999;

// Parts of a whole in integers: of(x) = x * num / den, truncated.
struct Fraction {
  constexpr int64_t of(int64_t x) const { return x * num / den; }
  int num, den;
};

// Stop rules after an iteration of a timed search, from the iteration at which
// the root value has had time to settle. An easy move that is still first
// stops the search once it has taken most of the nodes and a little of the
// available time; best-move changes earn extra time up to an iteration; and
// past a share of the available time the next iteration would not finish.
constexpr int StopRulesIteration = 6;
constexpr int EasyMoveIteration = 8;
struct EasyMoveStop {
  Fraction nodes, time;
};
constexpr EasyMoveStop EasyMoveStops[] = {{{85, 100}, {1, 16}}, {{98, 100}, {1, 32}}};
constexpr int InstabilityLastIteration = 50;
constexpr Fraction NewIterationTime = {80, 128};

// The tables of late-move reductions and futility margins replace logarithms
// in the inner loop.
int8_t ReductionMatrix[2][64][64];  // [node type][depth in plies][move count]
int FutilityMarginsMatrix[16][64];  // [depth in half plies][move count]
int FutilityMoveCountArray[32];     // [depth in half plies]

template <NodeType NT>
Depth reduction(Depth d, int mc) {
  assert(d >= DEPTH_ZERO && mc >= 0);
  return Depth(ReductionMatrix[NT][std::min(int(d) / 2, 63)][std::min(mc, 63)]);
}

Value futility_margin_at(Depth d, int mc) {
  assert(mc >= 0);
  return d < FutilityMarginDepth ? Value(FutilityMarginsMatrix[std::max(int(d), 1)][std::min(mc, 63)])
                                 : NoFutilityMargin;
}

int futility_move_limit(Depth d) {
  assert(d >= DEPTH_ZERO);
  return d < Depth(std::size(FutilityMoveCountArray)) ? FutilityMoveCountArray[d] : NoFutilityMoveLimit;
}

constexpr bool is_slider(Piece p) {
  const PieceType pt = type_of_piece(p);
  return pt == BISHOP || pt == ROOK || pt == QUEEN;
}

// Root moves

struct RootMove {
  // Sorts before: higher score first, then the higher ordering key.
  bool operator<(const RootMove& m) const {
    return pvScore != m.pvScore ? pvScore > m.pvScore : nonPvScore > m.nonPvScore;
  }

  // The line from the table after the move; the moves it makes count as the worker's nodes.
  void extract_pv_from_tt(Worker& worker, Position& pos);
  std::string pv_info_to_uci(SearchContext& cx, const ThreadsManager& threads, const Position& pos,
                             Value alpha, Value beta, int pvLine) const;

  int64_t nodes = 0;
  Value pvScore = -VALUE_INFINITE;
  Value nonPvScore = -VALUE_INFINITE;
  Move pv[SEARCH_STACK_SIZE] = {};
};

struct RootMoveList {
  void sort() { sort_first(int(moves.size())); }
  void sort_first(int n) { insertion_sort(moves.data(), moves.data() + n); }
  int size() const { return int(moves.size()); }
  RootMove& operator[](int i) { return moves[i]; }

  std::vector<RootMove> moves;
};

// The predicates of a move before it is made.

bool is_passed_pawn_push(const Position& pos, Move m) {
  const Color us = pos.side_to_move();
  return pos.type_of_piece_on(move_from(m)) == PAWN &&
         !(passed_pawn_mask(us, move_to(m)) & pos.pieces(PAWN, opposite_color(us)));
}

template <NodeType NT>
Depth extension(const SearchSettings& settings, const Position& pos, Move m, bool cop, bool moveIsCheck,
                bool singleEvasion, bool mateThreat, bool* dangerous) {
  Depth result = DEPTH_ZERO;
  *dangerous = moveIsCheck || singleEvasion || mateThreat;
  if (*dangerous) {
    if (moveIsCheck && pos.see_sign(m) >= 0)
      result += settings.checkExtension[NT];
    if (singleEvasion)
      result += settings.singleEvasionExtension[NT];
    if (mateThreat)
      result += settings.mateThreatExtension[NT];
  }

  const Square to = move_to(m);
  if (pos.type_of_piece_on(move_from(m)) == PAWN) {
    const Color us = pos.side_to_move();
    if (relative_rank(us, to) == RANK_7) {
      result += settings.pawnPushTo7thExtension[NT];
      *dangerous = true;
    }
    if (is_passed_pawn_push(pos, m)) {
      result += settings.passedPawnExtension[NT];
      *dangerous = true;
    }
  }

  // A capture that leaves a pure pawn ending deserves a closer look.
  if (cop && pos.type_of_piece_on(to) != PAWN) {
    if (pos.non_pawn_material(WHITE) + pos.non_pawn_material(BLACK) ==
            Position::PieceValueMidgame[pos.piece_on(to)] &&
        !move_is_promotion(m) && !move_is_ep(m)) {
      result += settings.pawnEndgameExtension[NT];
      *dangerous = true;
    }
    if (NT == NODE_PV && pos.see_sign(m) >= 0) {
      result += Depth(1);
      *dangerous = true;
    }
  }
  return std::min(result, ONE_PLY);
}

// What a fail-soft value says of the node searched with the window (alpha, beta).
ValueType bound_of(Value v, Value alpha, Value beta) {
  return v <= alpha ? VALUE_TYPE_UPPER : v >= beta ? VALUE_TYPE_LOWER : VALUE_TYPE_EXACT;
}

bool ok_to_use_TT(const TTEntry* tte, Depth depth, Value beta, int ply) {
  const Value v = value_from_table(tte->value(), ply);
  return (tte->depth() >= depth || v >= std::max(VALUE_MATE_IN_PLY_MAX, beta) ||
          v < std::min(VALUE_MATED_IN_PLY_MAX, beta)) &&
         (((tte->type() & VALUE_TYPE_LOWER) && v >= beta) || ((tte->type() & VALUE_TYPE_UPPER) && v < beta));
}

// The static evaluation, corrected by a table bound that lies beyond it.
Value refined_eval(const TTEntry* tte, Value e, int ply) {
  const Value v = value_from_table(tte->value(), ply);
  return ((tte->type() & VALUE_TYPE_LOWER) && v >= e) || ((tte->type() & VALUE_TYPE_UPPER) && v < e) ? v : e;
}

// How much a quiet move changed the static evaluation, for futility.
void record_gain(History& history, const Position& pos, Move m, Value before, Value after) {
  if (m != MOVE_NULL && before != VALUE_NONE && after != VALUE_NONE &&
      pos.captured_piece() == NO_PIECE_TYPE && !move_is_special(m))
    history.set_gain(pos.piece_on(move_to(m)), move_to(m), -(before + after));
}

void reward_quiet_cutoff(History& history, const Position& pos, Move best, Depth depth, const Move searched[],
                         int count) {
  history.success(pos.piece_on(move_from(best)), move_to(best), depth);
  for (int i = 0; i < count - 1; i++) {
    const Move m = searched[i];
    if (!pos.move_is_capture_or_promotion(m))
      history.failure(pos.piece_on(move_from(m)), move_to(m), depth);
  }
}

// Whether the parent's move m1 made the threat m2 that refuted our null move.
bool threat_enabled_by(const Position& pos, Move m1, Move m2) {
  const Square f1 = move_from(m1), t1 = move_to(m1);
  const Square f2 = move_from(m2), t2 = move_to(m2);
  if (f2 == t1 || t2 == f1)
    return true;
  if (is_slider(pos.piece_on(f2)) && bit_is_set(squares_between(f2, t2), f1))
    return true;
  if (bit_is_set(pos.attacks_from(pos.piece_on(t1), t1), t2))
    return true;
  const Square ksq = pos.king_square(pos.side_to_move());
  return is_slider(pos.piece_on(t1)) && bit_is_set(squares_between(t1, ksq), f2) &&
         !bit_is_set(squares_between(t1, ksq), t2) &&
         bit_is_set(pos.discovered_check_candidates(opposite_color(pos.side_to_move())), f2);
}

// Whether the quiet move m does something about the threat.
bool move_answers_threat(const Position& pos, Move m, Move threat) {
  const Square mfrom = move_from(m), mto = move_to(m);
  const Square tfrom = move_from(threat), tto = move_to(threat);
  if (mfrom == tto)
    return true;
  if (pos.move_is_capture(threat) &&
      (Position::PieceValueMidgame[pos.piece_on(tfrom)] >= Position::PieceValueMidgame[pos.piece_on(tto)] ||
       pos.type_of_piece_on(tfrom) == KING) &&
      pos.move_attacks_square(m, tto))
    return true;
  return is_slider(pos.piece_on(tfrom)) && bit_is_set(squares_between(tfrom, tto), mto) &&
         pos.see_sign(m) >= 0;
}

// Whether a quiet check in the quiescence search may lead somewhere: the king
// has little room, a queen gives contact check, or the move attacks a piece.
bool check_may_be_decisive(const Position& pos, Move m, Value futilityBase, Value beta, Value* bestValue) {
  const Color them = opposite_color(pos.side_to_move());
  const Square from = move_from(m), to = move_to(m);
  const Square ksq = pos.king_square(them);
  const Bitboard kingAtt = pos.attacks_from(piece_of_color_and_type(them, KING), ksq);
  const Piece pc = pos.piece_on(from);
  const Bitboard occ = pos.occupied_squares() & ClearMaskBB[from] & ClearMaskBB[ksq];
  const Bitboard oldAtt = Position::attacks_from(pc, from, occ);
  const Bitboard newAtt = Position::attacks_from(pc, to, occ);

  const Bitboard flights = kingAtt & ~pos.pieces_of_color(them) & ~newAtt & ClearMaskBB[to];
  if (!(flights & (flights - 1)))
    return true;

  if (type_of_piece(pc) == QUEEN && bit_is_set(kingAtt, to))
    return true;

  Bitboard b = pos.pieces_of_color(them) & newAtt & ~oldAtt & ClearMaskBB[ksq];
  while (b) {
    const Square victim = pop_1st_bit(&b);
    const Value fv = futilityBase + Position::PieceValueEndgame[pos.piece_on(victim)];
    if (fv >= beta && pos.see_sign(make_move(from, victim)) >= 0)
      return true;
    *bestValue = std::max(*bestValue, fv);
  }
  return false;
}

template <NodeType NT>
Value qsearch(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha, Value beta,
              Depth depth, int ply);

template <NodeType NT>
Value search_node(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha, Value beta,
                  Depth depth, int ply);

// Below one ply the node is a quiescence node.
template <NodeType NT>
Value search(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha, Value beta,
             Depth depth, int ply) {
  return depth < ONE_PLY ? qsearch<NT>(cx, worker, pos, ss, alpha, beta, DEPTH_ZERO, ply)
                         : search_node<NT>(cx, worker, pos, ss, alpha, beta, depth, ply);
}

// The table's value when it decides the node (steps 6 of the search and 3 of
// the quiescence search), read from the entry tte whose move is ttMove. At PV
// nodes only an exact value inside the window, and only while "Preserve
// Analysis" keeps an analysis as it was.
template <NodeType NT>
std::optional<Value> table_value(const SearchSettings& settings, const TTEntry* tte, Move ttMove, Depth depth,
                                 Value alpha, Value beta, int ply) {
  if constexpr (NT == NODE_NON_PV) {
    if (ok_to_use_TT(tte, depth, beta, ply))
      return value_from_table(tte->value(), ply);
  } else if (settings.usePreserveHash && tte->depth() >= depth && tte->type() == VALUE_TYPE_EXACT && ttMove) {
    const Value v = value_from_table(tte->value(), ply);
    if (alpha < v && v < beta)
      return v;
  }
  return std::nullopt;
}

// Step 7. The static evaluation into ss, from the table entry or computed and
// stored at once, so that a revisited node needs none; VALUE_NONE in check.
// Returns it at non-PV nodes refined by a table bound beyond it (else
// VALUE_NONE), and records the gain of the parent's move.
template <NodeType NT>
Value evaluate_node(const EvalWeights& w, Worker& worker, const Position& pos, SearchStack* ss,
                    const TTEntry* tte, Key posKey, bool isCheck, int ply) {
  Value refinedValue = VALUE_NONE;
  if (isCheck)
    ss->eval = ss->evalMargin = VALUE_NONE;
  else if (tte) {
    ss->eval = tte->static_eval();
    ss->evalMargin = tte->eval_margin();
    if constexpr (NT == NODE_NON_PV)
      refinedValue = refined_eval(tte, ss->eval, ply);
  } else {
    ss->eval = refinedValue = evaluate(pos, ss->evalMargin, w, *worker.evalTables);
    TT.store(posKey, VALUE_NONE, VALUE_TYPE_NONE, DEPTH_NONE, MOVE_NONE, ss->eval, ss->evalMargin);
  }
  record_gain(worker.history, pos, (ss - 1)->currentMove, (ss - 1)->eval, ss->eval);
  return refinedValue;
}

// What the steps of a node search know about the node. At a split point it
// is the master's, as split_point_facts hands it to the participants.
struct NodeFacts {
  Depth depth;
  Value beta;
  int ply;
  bool isCheck;
  Key posKey = 0;                 // the table key, of its own during a singular test
  Move excludedMove = MOVE_NONE;  // the move a singular test leaves out
  Move ttMove = MOVE_NONE;
  Move threatMove = MOVE_NONE;    // the reply that refuted the null move
  bool mateThreat = false;        // that reply mates, or (PV nodes) the side to move is threatened with mate
  bool singleEvasion = false;     // the only legal move out of check
  Move singularMove = MOVE_NONE;  // the table move that may earn a singular extension
  Value singularValue = VALUE_NONE;
};

// A split point's node as its participants see it, and every way in which a
// node searched by several threads differs from one searched alone, in one
// place: its depth, beta, ply, threat, mate threat and excluded move are the
// master's; it has no table move, no single evasion and no singular extension,
// and keeps no list of searched moves; the node's table store, history and
// killers come from the master's own moves alone.
NodeFacts split_point_facts(const NodeFacts& node) {
  NodeFacts shared{node.depth, node.beta, node.ply, node.isCheck};
  shared.excludedMove = node.excludedMove;
  shared.threatMove = node.threatMove;
  shared.mateThreat = node.mateThreat;
  return shared;
}

// What steps 8 to 10 find before the moves: a value that ends the node, or
// what the null move revealed about the opponent's threats.
struct EarlyPruning {
  std::optional<Value> value;
  Move threatMove = MOVE_NONE;
  bool mateThreat = false;
};

// Step 10. The null-move search, at a non-PV node out of check with
// refinedValue >= beta: if the side to move can pass and still fail high, the
// node is very likely a cutoff. Deep cutoffs are verified by a reduced search
// of the node itself; a failed pass tells the threat it met.
EarlyPruning null_move_search(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha,
                              Value beta, Depth depth, int ply, Value refinedValue) {
  ss->currentMove = MOVE_NULL;
  int R = NullMoveReduction + (depth >= NullMoveDeepDepth ? int(depth) / (4 * ONE_PLY) : 0);
  if (refinedValue - beta > NullMoveMargin)
    R++;
  const Depth nd = depth - R * ONE_PLY;

  StateInfo st;
  pos.do_null_move(st);
  (ss + 1)->skipNullMove = true;
  const Value nullValue = -search<NODE_NON_PV>(cx, worker, pos, ss + 1, -beta, -alpha, nd, ply + 1);
  (ss + 1)->skipNullMove = false;
  pos.undo_null_move();

  EarlyPruning result;
  if (nullValue >= beta) {
    // A mate found after a pass proves nothing about the mate itself.
    const Value r = nullValue >= VALUE_MATE_IN_PLY_MAX ? beta : nullValue;
    if (depth < NullVerificationDepth)
      result.value = r;
    else {
      ss->skipNullMove = true;
      const Value v = search<NODE_NON_PV>(cx, worker, pos, ss, alpha, beta, nd, ply);
      ss->skipNullMove = false;
      if (v >= beta)
        result.value = r;
    }
    return result;
  }

  // The threat that refuted the pass may be the fault of the parent's reduced move.
  result.threatMove = (ss + 1)->bestMove;
  if (depth < ThreatDepth && (ss - 1)->reduction && result.threatMove &&
      threat_enabled_by(pos, (ss - 1)->currentMove, result.threatMove))
    result.value = beta - 1;
  else
    result.mateThreat = nullValue == value_mated_in(ply + 2);
  return result;
}

// Steps 8 to 10, at a non-PV node: shortcuts near the horizon and the null move.
EarlyPruning prune_before_moves(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss,
                                Value alpha, const NodeFacts& node, Value refinedValue) {
  const Depth depth = node.depth;
  const Value beta = node.beta;
  const bool nonMateBeta = beta > VALUE_MATED_IN_PLY_MAX && beta < VALUE_MATE_IN_PLY_MAX;
  const Color us = pos.side_to_move();

  // Step 8. Razoring: far below beta near the horizon, trust the quiescence search.
  if (depth < RazorDepth && !node.isCheck && refinedValue < beta - razor_margin_at(depth) && !node.ttMove &&
      nonMateBeta && !(pos.pieces(PAWN, us) & relative_rank_bb(us, RANK_7))) {
    const Value rbeta = beta - razor_margin_at(depth);
    const Value v = qsearch<NODE_NON_PV>(cx, worker, pos, ss, rbeta - 1, rbeta, DEPTH_ZERO, node.ply);
    if (v < rbeta)
      return {v};
  }

  // Step 9. Static null-move pruning: far above beta near the horizon, the
  // margin stands in for the search.
  if (!ss->skipNullMove && depth < RazorDepth && !node.isCheck &&
      refinedValue >= beta + futility_margin_at(depth, 0) && nonMateBeta && pos.non_pawn_material(us))
    return {refinedValue - futility_margin_at(depth, 0)};

  // Step 10. The null move, when the side to move has pieces to avoid zugzwang with.
  if (!ss->skipNullMove && depth > ONE_PLY && !node.isCheck && refinedValue >= beta && nonMateBeta &&
      pos.non_pawn_material(us))
    return null_move_search(cx, worker, pos, ss, alpha, beta, depth, node.ply, refinedValue);
  return {};
}

// The move in hand, before it is made.
struct MoveFacts {
  Move move;
  bool givesCheck;
  bool cop;        // a capture or a promotion
  bool dangerous;  // forcing (a check, a threat, a pawn push that matters): never pruned nor reduced
  Depth ext;       // the extension it earns
};

// Step 16. Extensions: checks, single evasions, mate threats, pawn pushes and
// captures into a pawn ending are searched deeper.
template <NodeType NT>
MoveFacts examine_move(const SearchSettings& settings, const Position& pos, const CheckInfo& ci,
                       const NodeFacts& node, Move move) {
  MoveFacts mf;
  mf.move = move;
  mf.givesCheck = pos.move_is_check(move, ci);
  mf.cop = pos.move_is_capture_or_promotion(move);
  mf.ext = extension<NT>(settings, pos, move, mf.cop, mf.givesCheck, node.singleEvasion, node.mateThreat,
                         &mf.dangerous);
  return mf;
}

// Step 17 test: the table move, of value ttValue, is singular when every other
// move fails a margin below that value at half the depth.
bool table_move_is_singular(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Move move,
                            Value ttValue, Depth depth, int ply) {
  const Value b = ttValue - SingularMargin;
  ss->excludedMove = move;
  ss->skipNullMove = true;
  const Value v = search<NODE_NON_PV>(cx, worker, pos, ss, b - 1, b, depth / 2, ply);
  ss->skipNullMove = false;
  ss->excludedMove = MOVE_NONE;
  ss->bestMove = MOVE_NONE;
  return v < b;
}

// Step 18. Futility pruning at non-PV nodes, of a quiet move out of check that
// is neither dangerous, the table move nor castling: one late in the order
// (unless it answers the null move's threat), one whose futility value (the
// evaluation, a margin for the predicted depth and the move's typical gain)
// stays below beta, and near the horizon one that loses material. Whether to
// skip the move, with the value it stands for: its futility value, or
// -VALUE_INFINITE when it is skipped for its place or its exchange. Marked
// inline: with the history as an eighth argument the compiler stopped inlining
// it into the move loop, at a cost of 19 M instructions in "bench 16 1 6".
inline std::optional<Value> futility_bound(const History& history, const Position& pos, const SearchStack* ss,
                                           const NodeFacts& node, const MoveFacts& mf, Depth newDepth,
                                           int moveCount, Value bestValue) {
  const Move move = mf.move;
  if (mf.cop || mf.dangerous || move == node.ttMove || move_is_castle(move) || node.isCheck)
    return std::nullopt;

  // By move count.
  if (moveCount >= futility_move_limit(node.depth) &&
      !(node.threatMove && move_answers_threat(pos, move, node.threatMove)) &&
      bestValue > VALUE_MATED_IN_PLY_MAX)
    return -VALUE_INFINITE;

  // By value.
  const Depth predicted = newDepth - reduction<NODE_NON_PV>(node.depth, moveCount);
  const Value fv = ss->eval + ss->evalMargin + futility_margin_at(predicted, moveCount) +
                   history.gain_of(pos.piece_on(move_from(move)), move_to(move));
  if (fv < node.beta)
    return fv;

  // By exchange: losing quiet moves near the horizon.
  if (predicted < SeePruningDepth && bestValue > VALUE_MATED_IN_PLY_MAX && pos.see_sign(move) < 0)
    return -VALUE_INFINITE;
  return std::nullopt;
}

// Where a child search differs at the root: a late root move is reduced without
// the killer test (the root keeps no killers), and one that beats alpha is
// searched again with the full window whatever its value, since the driver
// widens beta and searches it again.
enum class Parent { NODE, ROOT };

// Step 20. The child search of the move made, principal-variation style: with
// the full window when fullWindow (the first move of a PV node); any other with
// a null window at alpha, first at a reduced depth when it is quiet, late and
// no killer (late-move reduction) and fully only if that beats alpha, and at PV
// nodes again with the full window when it lands inside it. alphaNow() gives
// alpha as it stands: at a split point another thread may have raised it.
template <NodeType NT, Parent From = Parent::NODE, typename AlphaFn>
Value search_move(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, const MoveFacts& mf,
                  Depth depth, Depth newDepth, int moveCount, bool fullWindow, AlphaFn alphaNow, Value beta,
                  int ply) {
  constexpr bool PvNode = NT == NODE_PV;
  if (fullWindow)
    return -search<NODE_PV>(cx, worker, pos, ss + 1, -beta, -alphaNow(), newDepth, ply + 1);

  const Move move = mf.move;
  Value value = VALUE_NONE;
  bool doFullDepthSearch = true;
  if (depth >= LMRDepth && !mf.cop && !mf.dangerous && !move_is_castle(move) &&
      (From == Parent::ROOT || (move != ss->killers[0] && move != ss->killers[1]))) {
    ss->reduction = reduction<NT>(depth, moveCount);
    if (ss->reduction) {
      const Value alpha = alphaNow();
      value = -search<NODE_NON_PV>(cx, worker, pos, ss + 1, -(alpha + 1), -alpha, newDepth - ss->reduction,
                                   ply + 1);
      doFullDepthSearch = value > alpha;
    }
    ss->reduction = DEPTH_ZERO;
  }
  if (!doFullDepthSearch)
    return value;

  const Value alpha = alphaNow();
  value = -search<NODE_NON_PV>(cx, worker, pos, ss + 1, -(alpha + 1), -alpha, newDepth, ply + 1);
  if (PvNode && value > alpha && (From == Parent::ROOT || value < beta))
    value = -search<NODE_PV>(cx, worker, pos, ss + 1, -beta, -alpha, newDepth, ply + 1);
  return value;
}

// Step 22. What the value of a searched move does to its node: a better value
// raises the best value; one above alpha makes the move the node's best move
// (and, in the entry ss, its mate killer if it mates at once), and raises
// alpha inside the window of a PV node or fails high at beta.
enum class Merge { NOT_BETTER, BETTER_VALUE, BEST_MOVE, FAIL_HIGH };

template <NodeType NT>
Merge merge_value(SearchStack* ss, Move move, Value value, Value beta, int ply, Value& bestValue,
                  Value& alpha) {
  if (value <= bestValue)
    return Merge::NOT_BETTER;
  bestValue = value;
  if (value <= alpha)
    return Merge::BETTER_VALUE;
  if (value == value_mate_in(ply + 1))
    ss->mateKiller = move;
  ss->bestMove = move;
  // At a non-PV node alpha is beta - 1: any value above it fails high.
  if (NT == NODE_PV && value < beta) {
    alpha = value;
    return Merge::BEST_MOVE;
  }
  return Merge::FAIL_HIGH;
}

// Steps 26 and 27. The node's result into the table, and a quiet move that
// failed high earns history (the quiet moves searched before it lose some)
// and a killer slot.
void store_result(History& history, const Position& pos, SearchStack* ss, Key posKey, Value bestValue,
                  Value oldAlpha, Value beta, Depth depth, int ply, const Move searched[], int moveCount) {
  const ValueType bound = bound_of(bestValue, oldAlpha, beta);
  TT.store(posKey, value_to_table(bestValue, ply), bound, depth,
           bound == VALUE_TYPE_UPPER ? MOVE_NONE : ss->bestMove, ss->eval, ss->evalMargin);

  if (bestValue >= beta && !pos.move_is_capture_or_promotion(ss->bestMove)) {
    reward_quiet_cutoff(history, pos, ss->bestMove, depth, searched, moveCount);
    if (ss->bestMove != ss->killers[0]) {
      ss->killers[1] = ss->killers[0];
      ss->killers[0] = ss->bestMove;
    }
  }
}

template <NodeType NT>
class SplitNode;

// The moves of a node searched by the node's own thread, from its own picker:
// the node's bounds are its own. Every move handed out is counted and listed
// for the history (pruned ones too). After each searched move the node may
// split (step 23).
template <NodeType NT>
class NodeMoves {
 public:
  NodeMoves(SearchContext& c, Worker& w, Position& p, SearchStack* s, const NodeFacts& n, Value a)
      : cx(c),
        worker(w),
        pos(p),
        ss(s),
        node(n),
        mp(p, n.ttMove, n.depth, w.history, s, NT == NODE_PV ? -VALUE_INFINITE : n.beta, n.excludedMove),
        alpha(a) {}

  // Only right after construction: the node is in check with one legal move.
  bool single_evasion() const { return node.isCheck && mp.evasion_count() == 1; }

  Move first() { return next(); }
  Move after_pruning(Value bound) {
    bestValue = std::max(bestValue, bound);
    return next();
  }
  Move after_search(Move m, Value value) {
    merge_value<NT>(ss, m, value, node.beta, node.ply, bestValue, alpha);
    split_if_worth_it();
    return next();
  }

  Value alpha_now() const { return alpha; }
  Value best_value() const { return bestValue; }
  int move_count() const { return moveCount; }
  const Move* searched_moves() const { return searched; }

 private:
  Move next() {
    if (bestValue >= node.beta)
      return MOVE_NONE;
    const Move m = mp.get_next_move();
    if (!m || worker.stopped())
      return MOVE_NONE;
    searched[moveCount++] = m;
    return m;
  }

  // Step 23. Split: idle threads share the remaining moves, and alpha and
  // bestValue come back merged. Not in the last iteration a search can reach.
  void split_if_worth_it() {
    if (node.depth >= Depth(cx.settings.minSplitDepth * ONE_PLY) && cx.settings.threads > 1 &&
        bestValue < node.beta && worker.helper_available() && !worker.stopped() &&
        cx.root.iteration <= MaxIterations - 1)
      split();
  }

  // Out of line: the shared state, aligned to a cache line, stays out of the stack frame of every node.
  __attribute__((noinline)) void split() {
    SplitNode<NT> shared(cx, worker, pos, ss, node, mp, alpha, bestValue, moveCount);
    worker.nodes += worker.split(shared, node.depth, ss);
    alpha = shared.alpha;
    bestValue = shared.bestValue;
  }

  SearchContext& cx;
  Worker& worker;
  Position& pos;
  SearchStack* const ss;
  const NodeFacts& node;
  MovePicker mp;
  Value alpha;
  Value bestValue = -VALUE_INFINITE;
  int moveCount = 0;
  Move searched[MAX_MOVES];
};

// The work of a node at its split point: the master's picker, position and
// entry of the node, with the bounds and the move count that the participants
// share under the split point's lock. Made by the master on its own stack, it
// lives while the split point is open; the master's position stays unchanged.
template <NodeType NT>
class SplitNode final : public SplitWork {
 public:
  SplitNode(SearchContext& c, const Worker& w, const Position& p, SearchStack* s, const NodeFacts& n,
            MovePicker& m, Value a, Value b, int count)
      : cx(c),
        master(w),
        masterPos(p),
        masterEntry(s),
        facts(split_point_facts(n)),
        mp(m),
        alpha(a),
        bestValue(b),
        moveCount(count) {}

  void search(SplitPoint& sp, Worker& worker) override;
  void poll() override { cx.poll(master.nodes); }

  SearchContext& cx;
  const Worker& master;
  const Position& masterPos;
  SearchStack* const masterEntry;  // where the best move goes
  const NodeFacts facts;
  // Under the split point's lock; alpha is also read without it.
  MovePicker& mp;
  alignas(CACHE_LINE_SIZE) std::atomic<Value> alpha;  // changes only at PV nodes
  std::atomic<Value> bestValue;
  int moveCount;
};

// The moves of split point sp as one participant searches them, on its own
// copy of the position, whose entry of the node is ss: taken from the
// master's picker and merged into the node's shared bounds under the split
// point's lock, which is never held during a search. The move count is the
// shared one (futility reads it); the best value is the shared one as last
// seen under the lock, and alpha the shared one as it stands. The mate killer
// goes into the participant's entry, the best move into the master's too.
template <NodeType NT>
class SplitPointMoves {
 public:
  SplitPointMoves(SplitNode<NT>& n, SplitPoint& s, Worker& w, SearchStack* e)
      : shared(n), sp(s), worker(w), ss(e) {}

  Move first() {
    sp.lock.lock(worker.times.lockWait);
    bestValue = shared.bestValue;
    return next_or_leave();
  }
  // A bound of a pruned move above the shared best value raises it.
  Move after_pruning(Value bound) {
    sp.lock.lock(worker.times.lockWait);
    if (bound > shared.bestValue)
      shared.bestValue = bestValue = bound;
    return next_or_leave();
  }
  // A value merged after a split point of the chain stopped could be anything: it is dropped.
  Move after_search(Move m, Value value) {
    sp.lock.lock(worker.times.lockWait);
    bestValue = shared.bestValue;
    if (!worker.stopped()) {
      Value alpha = shared.alpha;
      const Merge merged =
          merge_value<NT>(ss, m, value, shared.facts.beta, shared.facts.ply, bestValue, alpha);
      shared.bestValue = bestValue;
      if (merged == Merge::BEST_MOVE)
        shared.alpha = alpha;
      if (merged == Merge::FAIL_HIGH)
        sp.stopRequest = true;
      if (merged == Merge::BEST_MOVE || merged == Merge::FAIL_HIGH)
        shared.masterEntry->bestMove = m;
    }
    return next_or_leave();
  }

  Value alpha_now() const { return shared.alpha; }
  Value best_value() const { return bestValue; }
  int move_count() const { return moveCount; }

 private:
  // With the lock held; releases it. Leaving, the thread adds its nodes, after
  // which the master may close the split point.
  Move next_or_leave() {
    assert(sp.lock.is_locked());
    if (bestValue < shared.facts.beta) {
      const Move m = shared.mp.get_next_move();
      assert(!m || m != shared.facts.excludedMove);
      if (m == MOVE_NONE)
        sp.movesLeft.store(false, std::memory_order_relaxed);
      else if (!worker.stopped()) {
        moveCount = ++shared.moveCount;
        sp.lock.unlock();
        return m;
      }
    }
    sp.leave(worker.id, worker.nodes);
    sp.lock.unlock();
    return MOVE_NONE;
  }

  SplitNode<NT>& shared;
  SplitPoint& sp;
  Worker& worker;
  SearchStack* const ss;
  Value bestValue = -VALUE_INFINITE;
  int moveCount = 0;
};

// Steps 16 to 22: the move loop of a node, over the moves of its own picker or
// of a split point, until they run out; each of the node's moves is examined,
// extended, pruned or searched by the same rules on both.
template <NodeType NT, typename Moves>
void search_move_loop(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss,
                      const NodeFacts& node, Moves& moves) {
  const CheckInfo ci(pos);
  StateInfo st;
  for (Move move = moves.first(); move;) {
    // Step 16. Extensions.
    MoveFacts mf = examine_move<NT>(cx.settings, pos, ci, node, move);

    // Step 17. Singular extension: the table move, when every other move
    // fails well below its value, is searched one ply deeper.
    if (move == node.singularMove && mf.ext < ONE_PLY && node.singularValue > -VALUE_KNOWN_WIN &&
        node.singularValue < VALUE_KNOWN_WIN &&
        table_move_is_singular(cx, worker, pos, ss, move, node.singularValue, node.depth, node.ply))
      mf.ext = ONE_PLY;
    const Depth newDepth = node.depth - ONE_PLY + mf.ext;
    ss->currentMove = move;

    // Step 18. Futility pruning of quiet moves that cannot reach beta.
    if constexpr (NT == NODE_NON_PV)
      if (const std::optional<Value> bound = futility_bound(worker.history, pos, ss, node, mf, newDepth,
                                                            moves.move_count(), moves.best_value())) {
        move = moves.after_pruning(*bound);
        continue;
      }

    // Step 19. Make the move.
    ++worker.nodes;
    pos.do_move(move, st, ci, mf.givesCheck);

    // Step 20. Search it.
    const Value value = search_move<NT>(
        cx, worker, pos, ss, mf, node.depth, newDepth, moves.move_count(),
        NT == NODE_PV && moves.move_count() == 1, [&moves] { return moves.alpha_now(); }, node.beta,
        node.ply);

    // Step 21. Take it back.
    pos.undo_move(move);

    // Step 22. A better move, and the next one.
    move = moves.after_search(move, value);
  }
}

// A participant's turn at split point sp: the node's moves on its own copy of
// the master's position. The turn counts its nodes from zero, to hand them to
// the split point as it leaves; the count of the search the thread came from
// waits meanwhile.
template <NodeType NT>
void SplitNode<NT>::search(SplitPoint& sp, Worker& worker) {
  const int64_t outerNodes = std::exchange(worker.nodes, 0);
  Position pos(masterPos, worker.id);
  pos.warm_pawn_entries_of(worker.evalTables->pawns.table_slots());
  SearchStack* ss = sp.node_entry(worker.id);
  ss->bestMove = MOVE_NONE;
  SplitPointMoves<NT> moves(*this, sp, worker, ss);
  search_move_loop<NT>(cx, worker, pos, ss, facts, moves);
  worker.nodes = outerNodes;
}

// Steps 13 to 27 of the node search: the move loop and the node's result.
template <NodeType NT>
Value search_moves(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha,
                   Value oldAlpha, NodeFacts& node, const TTEntry* tte) {
  // Step 13. Moves in order; a lone evasion is extended.
  NodeMoves<NT> moves(cx, worker, pos, ss, node, alpha);
  ss->bestMove = MOVE_NONE;
  node.singleEvasion = moves.single_evasion();

  // Step 14. A node whose table move may be singular: the entry's move and
  // value as read here, since the entry may be overwritten meanwhile.
  if (node.depth >= SingularExtensionDepth[NT] && tte && tte->move() && !node.excludedMove &&
      (tte->type() & VALUE_TYPE_LOWER) && tte->depth() >= node.depth - SingularEntryDepthSlack) {
    node.singularMove = tte->move();
    node.singularValue = value_from_table(tte->value(), node.ply);
  }

  // Step 15. The move loop, until a move fails high.
  search_move_loop<NT>(cx, worker, pos, ss, node, moves);
  const int moveCount = moves.move_count();
  const Value bestValue = moves.best_value();

  // Step 24. No move: mate or stalemate (or only the excluded move).
  if (!moveCount)
    return node.excludedMove ? oldAlpha : node.isCheck ? value_mated_in(node.ply) : VALUE_DRAW;

  // Step 25. A stopped search stores nothing: its value may be anything.
  if (worker.stopped())
    return bestValue;

  // Steps 26 and 27. Table, history and killers.
  store_result(worker.history, pos, ss, node.posKey, bestValue, oldAlpha, node.beta, node.depth, node.ply,
               moves.searched_moves(), moveCount);
  return bestValue;
}

// The full search of a node of at least one ply, a fail-soft alpha-beta
// search: steps 1 to 12 here, before the moves, in the order they run.
template <NodeType NT>
Value search_node(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha, Value beta,
                  Depth depth, int ply) {
  constexpr bool PvNode = NT == NODE_PV;
  assert(-VALUE_INFINITE <= alpha && alpha < beta && beta <= VALUE_INFINITE);
  assert(PvNode || alpha == beta - 1);
  assert(depth >= ONE_PLY);
  assert(0 <= ply && ply < PLY_MAX);

  const Value oldAlpha = alpha;

  // Step 1. Set up: no move yet, and no killers for the grandchildren to try.
  worker.reach_ply(ply);
  ss->currentMove = ss->bestMove = MOVE_NONE;
  (ss + 2)->mateKiller = (ss + 2)->killers[0] = (ss + 2)->killers[1] = MOVE_NONE;

  // Step 2. Poll the input and the clock now and then.
  if (worker.id == 0 && cx.poll_due())
    cx.poll(worker.nodes);

  // Step 3. An aborted search, a draw, or the end of the stack.
  if (worker.stopped() || is_draw(pos) || ply >= PLY_MAX - 1)
    return VALUE_DRAW;

  // Step 4. Mate-distance pruning: no line here can beat a shorter mate found already.
  alpha = std::max(value_mated_in(ply), alpha);
  beta = std::min(value_mate_in(ply + 1), beta);
  if (alpha >= beta)
    return alpha;

  // Step 5. Table probe; a singular test keeps its results under a key of its own.
  NodeFacts node{depth, beta, ply, pos.is_check()};
  node.excludedMove = ss->excludedMove;
  node.posKey = node.excludedMove ? pos.get_exclusion_key() : pos.get_key();
  TTEntry* tte = TT.retrieve(node.posKey);
  node.ttMove = tte ? tte->move() : MOVE_NONE;

  // Step 6. Table cutoff.
  if (tte)
    if (const std::optional<Value> v =
            table_value<NT>(cx.settings, tte, node.ttMove, depth, alpha, beta, ply)) {
      TT.renew(tte);
      ss->bestMove = node.ttMove;
      return *v;
    }

  // Step 7. Static evaluation.
  const Value refinedValue =
      evaluate_node<NT>(cx.evalWeights, worker, pos, ss, tte, node.posKey, node.isCheck, ply);

  // Steps 8 to 10. Razoring, static null-move pruning and the null move.
  if constexpr (!PvNode) {
    const EarlyPruning early = prune_before_moves(cx, worker, pos, ss, alpha, node, refinedValue);
    if (early.value)
      return *early.value;
    node.threatMove = early.threatMove;
    node.mateThreat = early.mateThreat;
  }

  // Step 11. Internal iterative deepening: with no table move, a shallower
  // search finds one to try first.
  if (!node.ttMove && (PvNode ? depth >= IIDDepth[1]
                              : depth >= IIDDepth[0] && !node.isCheck && ss->eval >= beta - IIDMargin)) {
    ss->skipNullMove = true;
    search<NT>(cx, worker, pos, ss, alpha, beta, PvNode ? depth - 2 * ONE_PLY : depth / 2, ply);
    ss->skipNullMove = false;
    node.ttMove = ss->bestMove;
    tte = TT.retrieve(node.posKey);
  }

  // Step 12. A PV node checks for a mate threat directly.
  if constexpr (PvNode) {
    int movesMade = 0;
    node.mateThreat = has_mate_threat(pos, movesMade);
    worker.nodes += movesMade;
  }

  return search_moves<NT>(cx, worker, pos, ss, alpha, oldAlpha, node, tte);
}

template <NodeType NT>
Value qsearch(SearchContext& cx, Worker& worker, Position& pos, SearchStack* ss, Value alpha, Value beta,
              Depth depth, int ply) {
  constexpr bool PvNode = NT == NODE_PV;
  assert(-VALUE_INFINITE <= alpha && alpha < beta && beta <= VALUE_INFINITE);
  assert(PvNode || alpha == beta - 1);
  assert(depth <= DEPTH_ZERO);
  assert(0 <= ply && ply < PLY_MAX);

  // Step 1. Set up; draws and the end of the stack.
  worker.reach_ply(ply);
  ss->currentMove = ss->bestMove = MOVE_NONE;
  const Value oldAlpha = alpha;
  if (is_draw(pos) || ply >= PLY_MAX - 1)
    return VALUE_DRAW;

  // Step 2. Table probe; checks are searched only in the first quiescence plies.
  const bool isCheck = pos.is_check();
  const Depth ttDepth = isCheck || depth >= DEPTH_QS_CHECKS ? DEPTH_QS_CHECKS : DEPTH_QS_NO_CHECKS;
  const TTEntry* tte = TT.retrieve(pos.get_key());
  const Move ttMove = tte ? tte->move() : MOVE_NONE;

  // Step 3. Table cutoff.
  if (tte)
    if (const std::optional<Value> v = table_value<NT>(cx.settings, tte, ttMove, ttDepth, alpha, beta, ply)) {
      ss->bestMove = ttMove;
      return *v;
    }

  // Step 4. Stand pat on the static evaluation.
  Value bestValue, futilityBase = -VALUE_INFINITE, evalMargin;
  bool enoughMaterial = false;
  if (isCheck) {
    bestValue = -VALUE_INFINITE;
    ss->eval = evalMargin = VALUE_NONE;
  } else {
    if (tte) {
      ss->eval = bestValue = tte->static_eval();
      evalMargin = tte->eval_margin();
    } else
      ss->eval = bestValue = evaluate(pos, evalMargin, cx.evalWeights, *worker.evalTables);
    record_gain(worker.history, pos, (ss - 1)->currentMove, (ss - 1)->eval, ss->eval);

    if (bestValue >= beta) {
      if (!tte)
        TT.store(pos.get_key(), value_to_table(bestValue, ply), VALUE_TYPE_LOWER, DEPTH_NONE, MOVE_NONE,
                 ss->eval, evalMargin);
      return bestValue;
    }
    if (PvNode && bestValue > alpha)
      alpha = bestValue;
    futilityBase = ss->eval + evalMargin + QSearchFutilityMargin;
    enoughMaterial = pos.non_pawn_material(pos.side_to_move()) > QSearchEnoughMaterial;
  }

  // Step 5. Captures, and quiet checks in the first plies; evasions in check.
  MovePicker mp(pos, ttMove, depth, worker.history, nullptr, -VALUE_INFINITE);
  const CheckInfo ci(pos);
  StateInfo st;
  Move move;

  // Step 6. The moves, until one fails high.
  while (alpha < beta && (move = mp.get_next_move()) != MOVE_NONE) {
    const bool moveIsCheck = pos.move_is_check(move, ci);

    if constexpr (!PvNode) {
      // Step 7. Futility (non-PV): a capture that cannot bring the score up to alpha.
      if (!isCheck && !moveIsCheck && move != ttMove && enoughMaterial && !move_is_promotion(move) &&
          !is_passed_pawn_push(pos, move)) {
        const Value fv = futilityBase + Position::PieceValueEndgame[pos.piece_on(move_to(move))] +
                         (move_is_ep(move) ? EnPassantBonus : VALUE_ZERO);
        if (fv < alpha) {
          bestValue = std::max(bestValue, fv);
          continue;
        }
      }

      // Step 8. Losing captures, and quiet evasions once castling no longer matters.
      const bool evasionPrunable =
          isCheck && bestValue > VALUE_MATED_IN_PLY_MAX && !pos.move_is_capture(move) &&
          !pos.can_castle_kingside(pos.side_to_move()) && !pos.can_castle_queenside(pos.side_to_move());
      if ((!isCheck || evasionPrunable) && move != ttMove && !move_is_promotion(move) &&
          pos.see_sign(move) < 0)
        continue;

      // Step 9. Quiet checks that lead nowhere.
      if (!isCheck && moveIsCheck && move != ttMove && !pos.move_is_capture_or_promotion(move) &&
          ss->eval + UselessCheckMargin < beta &&
          !check_may_be_decisive(pos, move, futilityBase, beta, &bestValue)) {
        bestValue = std::max(bestValue, ss->eval + UselessCheckMargin);
        continue;
      }
    }

    // Step 10. Make the move, search it a quiescence ply deeper, take it back.
    ss->currentMove = move;
    ++worker.nodes;
    pos.do_move(move, st, ci, moveIsCheck);
    const Value value = -qsearch<NT>(cx, worker, pos, ss + 1, -beta, -alpha, depth - ONE_PLY, ply + 1);
    pos.undo_move(move);

    // Step 11. A better move.
    if (value > bestValue) {
      bestValue = value;
      if (value > alpha) {
        alpha = value;
        ss->bestMove = move;
      }
    }
  }

  // Step 12. Mated: in check with no legal evasion.
  if (isCheck && bestValue == -VALUE_INFINITE)
    return value_mated_in(ply);

  // Step 13. Store the result.
  TT.store(pos.get_key(), value_to_table(bestValue, ply), bound_of(bestValue, oldAlpha, beta), ttDepth,
           ss->bestMove, ss->eval, evalMargin);
  return bestValue;
}

// Root driver

std::string move_text(const Position& pos, Move m) { return move_to_uci(m, pos.is_chess960()); }

void RootMove::extract_pv_from_tt(Worker& worker, Position& pos) {
  StateInfo states[SEARCH_STACK_SIZE];
  pos.do_move(pv[0], states[0]);
  int ply = 1;
  while (ply < PLY_MAX) {
    const TTEntry* tte = TT.retrieve(pos.get_key());
    const Move m = tte ? tte->move() : MOVE_NONE;
    if (!m || !move_is_legal(pos, m) || (ply > 1 && is_draw(pos)))
      break;
    pv[ply] = m;
    pos.do_move(m, states[ply++]);
  }
  worker.nodes += ply;
  pv[ply] = MOVE_NONE;
  while (ply)
    pos.undo_move(pv[--ply]);
}

std::string RootMove::pv_info_to_uci(SearchContext& cx, const ThreadsManager& threads, const Position& pos,
                                     Value alpha, Value beta, int pvLine) const {
  int length = 0;
  while (pv[length])
    length++;
  const ValueType bound = bound_of(pvScore, alpha, beta);
  const int64_t searched = threads.main_worker().nodes;

  std::ostringstream s;
  const int selDepth = std::max(threads.deepest_ply(), length);
  s << "info depth " << cx.root.iteration << " seldepth " << selDepth << " multipv " << pvLine + 1
    << " score " << value_to_uci(pvScore)
    << (bound == VALUE_TYPE_LOWER   ? " lowerbound"
        : bound == VALUE_TYPE_UPPER ? " upperbound"
                                    : "")
    << (cx.settings.showWDL ? " " + wdl_to_uci(win_draw_loss(pvScore, stage_material(pos))) : "") << " time "
    << cx.elapsed() << " nodes " << searched << " nps " << cx.nps(searched) << " hashfull " << TT.hashfull()
    << " pv ";
  for (int i = 0; pv[i]; i++)
    s << move_text(pos, pv[i]) << ' ';
  s << '\n';

  if (cx.log.is_open() && pvLine == 0)
    cx.log << pretty_pv(pos, cx.elapsed(), searched, cx.root.iteration, pvScore, bound, const_cast<Move*>(pv))
           << std::endl;
  return s.str();
}

void reset_search_stack(SearchStack ss[], bool killersToo) {
  for (int i = 0; i < SEARCH_STACK_SIZE; i++) {
    ss[i].excludedMove = MOVE_NONE;
    ss[i].skipNullMove = false;
    ss[i].reduction = DEPTH_ZERO;
    if (i < 3 && killersToo)
      ss[i].mateKiller = ss[i].killers[0] = ss[i].killers[1] = MOVE_NONE;
  }
}

// Puts the principal variations back into the table, so that the next
// iteration and the next search try them first.
void insert_pv_in_tt(const EvalWeights& w, Worker& worker, Position& pos, const Move pv[]) {
  StateInfo states[SEARCH_STACK_SIZE];
  int ply = 0;
  for (; pv[ply]; ply++) {
    const TTEntry* tte = TT.retrieve(pos.get_key());
    if (!tte || tte->move() != pv[ply]) {
      Value margin = VALUE_NONE;
      const Value v = pos.is_check() ? VALUE_NONE : evaluate(pos, margin, w, *worker.evalTables);
      TT.store(pos.get_key(), VALUE_NONE, VALUE_TYPE_NONE, DEPTH_NONE, pv[ply], v, margin);
    }
    pos.do_move(pv[ply], states[ply]);
  }
  worker.nodes += ply;
  while (ply)
    pos.undo_move(pv[--ply]);
}

// Tells the front end why the book it named gives no moves; the search goes on without it.
void report_unusable_book(Book& book, const std::string& name) {
  if (book.file_name().empty()) {
    std::cout << "info string Cannot open book file " + name + ": playing without a book\n";
    return;
  }
  const std::string fault = book.format_fault();
  if (!fault.empty())
    std::cout << "info string Book file " + name + " is not a Polyglot book: " + fault + "\n";
}

// The search log is a convenience: a file that cannot be opened leaves it off.
void open_log(SearchContext& cx, const Position& pos) {
  const SearchLimits& limits = cx.limits;
  cx.log.open(cx.settings.logFileName, std::ios::out | std::ios::app);
  if (!cx.log.is_open()) {
    cx.log.clear();
    std::cout << "info string Cannot open search log file " + cx.settings.logFileName +
                     ": searching without a log\n";
    return;
  }
  const Color us = pos.side_to_move();
  cx.log << "Searching: " << pos.to_fen() << "\ninfinite: " << limits.infinite << " ponder: " << limits.ponder
         << " time: " << limits.time[us] << " increment: " << limits.increment[us]
         << " moves to go: " << limits.movesToGo << std::endl;
}

void close_log(SearchContext& cx, const ThreadsManager& threads, Position& pos, Move best, Move ponder) {
  const int64_t nodes = threads.main_worker().nodes;
  cx.log << "\nNodes: " << nodes << "\nNodes/second: " << cx.nps(nodes)
         << "\nBest move: " << (best ? move_to_san(pos, best) : move_to_uci(MOVE_NONE, false));
  std::string ponderText = move_to_uci(MOVE_NONE, false);
  if (best) {
    StateInfo st;
    pos.do_move(best, st);
    if (ponder)
      ponderText = move_to_san(pos, ponder);
    pos.undo_move(best);
  }
  cx.log << "\nPonder move: " << ponderText << '\n';
  threads.report_times(cx.log, cx.elapsed());
  cx.log << std::endl;
  cx.log.close();
}

// The window of an iteration at the root: widened by the aspiration delta,
// doubling each time, while a move fails high or the whole iteration fails low.
struct RootWindow {
  Value alpha, beta;
  Value alphaStart;  // alpha at the start of the current round over the moves
  int failHighCount = 0, failLowCount = 0;
};

// The root moves' ordering keys among equal scores: the picker's order.
void order_root_moves(const History& history, const Position& pos, RootMoveList& rml) {
  MovePicker mp(pos, MOVE_NONE, ONE_PLY, history, nullptr, -VALUE_INFINITE);
  int k = 0;
  for (Move m; (m = mp.get_next_move()) != MOVE_NONE;) {
    k++;
    for (int i = 0; i < rml.size(); i++)
      if (rml[i].pv[0] == m)
        rml[i].nonPvScore = Value(-k);
  }
  rml.sort();
}

// Root move i searched at depth: the first MultiPV moves with the open window,
// the others principal-variation style with a reduction for a late quiet
// move; one that fails high is reported and searched again with a wider beta.
// The value, or whatever a stop left.
Value search_root_move(SearchContext& cx, Worker& worker, Position& pos, SearchStack ss[],
                       const CheckInfo& ci, RootMove& rm, int i, Depth depth, RootWindow& w) {
  MoveFacts mf;
  mf.move = rm.pv[0];
  mf.givesCheck = pos.move_is_check(mf.move, ci);
  mf.cop = pos.move_is_capture_or_promotion(mf.move);
  mf.ext = extension<NODE_PV>(cx.settings, pos, mf.move, mf.cop, mf.givesCheck, false, false, &mf.dangerous);
  const Depth newDepth = depth + mf.ext;
  // Counted from 2 after the moves searched with the open window.
  const int moveCount = i - cx.settings.multiPV + 2;
  Value value = -VALUE_INFINITE;

  while (true) {
    StateInfo st;
    ++worker.nodes;
    pos.do_move(mf.move, st, ci, mf.givesCheck);
    const bool fullWindow = i < cx.settings.multiPV || value > w.alpha;
    if (fullWindow && cx.settings.multiPV > 1)
      w.alpha = -VALUE_INFINITE;
    value = search_move<NODE_PV, Parent::ROOT>(
        cx, worker, pos, ss, mf, depth, newDepth, moveCount, fullWindow, [&w] { return w.alpha; }, w.beta, 0);
    pos.undo_move(mf.move);

    if (cx.signals.stopRequest || value < w.beta)
      return value;

    // Fail high: report it and search the move again with a wider window.
    rm.pvScore = value;
    ss[0].bestMove = mf.move;
    rm.extract_pv_from_tt(worker, pos);
    std::cout << rm.pv_info_to_uci(cx, *worker.pool, pos, w.alpha, w.beta, 0);
    w.beta = std::min(w.beta + (cx.root.aspirationDelta << w.failHighCount++), VALUE_INFINITE);
  }
}

// The value of root move i, searched to completion: a move outside the
// principal variations that failed low is marked as such; any other takes its
// place in the sorted list, its variation is reported, and alpha rises.
void record_root_move(SearchContext& cx, Worker& worker, Position& pos, SearchStack ss[], RootMoveList& rml,
                      int i, Value value, RootWindow& w) {
  RootMove& rm = rml[i];
  if (value <= w.alpha && i >= cx.settings.multiPV) {
    rm.pvScore = -VALUE_INFINITE;
    return;
  }
  rm.pvScore = value;
  ss[0].bestMove = rm.pv[0];
  rm.extract_pv_from_tt(worker, pos);
  if (cx.settings.multiPV == 1 && i > 0)
    cx.root.bestMoveChangesByIteration[cx.root.iteration]++;
  rml.sort_first(i + 1);

  std::string lines;
  for (int j = 0; j < std::min(cx.settings.multiPV, rml.size()); j++)
    lines += rml[j].pv_info_to_uci(cx, *worker.pool, pos, w.alpha, w.beta, j);
  std::cout << lines;

  w.alpha =
      cx.settings.multiPV == 1 ? std::max(w.alpha, value) : rml[std::min(i, cx.settings.multiPV - 1)].pvScore;
}

// One iteration over the root moves, widening the window until the result
// lies inside it. Returns the new alpha.
Value search_root_moves(SearchContext& cx, Worker& worker, Position& pos, SearchStack ss[], RootMoveList& rml,
                        Value alpha, Value beta) {
  const Depth depth = Depth((cx.root.iteration - 1) * ONE_PLY);
  const CheckInfo ci(pos);
  RootWindow w{alpha, beta, alpha};

  ss[0].currentMove = ss[0].bestMove = MOVE_NONE;
  ss[0].evalMargin = VALUE_NONE;
  ss[0].eval =
      pos.is_check() ? VALUE_NONE : evaluate(pos, ss[0].evalMargin, cx.evalWeights, *worker.evalTables);

  while (true) {
    order_root_moves(worker.history, pos, rml);

    for (int i = 0; i < rml.size() && !cx.signals.stopRequest; i++) {
      RootMove& rm = rml[i];
      cx.firstRootMove = i == 0;
      const int64_t nodesBefore = worker.nodes;

      // About once a second (the poll says when) the front end hears the node count.
      if (cx.sendSearchedNodes) {
        cx.sendSearchedNodes = false;
        std::cout << "info nodes " + std::to_string(nodesBefore) + " nps " +
                         std::to_string(cx.nps(nodesBefore)) + " time " + std::to_string(cx.elapsed()) +
                         " hashfull " + std::to_string(TT.hashfull()) + "\n";
      }

      ss[0].currentMove = rm.pv[0];
      if (cx.elapsed() > CurrmoveReportTime)
        std::cout << "info currmove " + move_text(pos, rm.pv[0]) + " currmovenumber " +
                         std::to_string(i + 1) + "\n";

      const Value value = search_root_move(cx, worker, pos, ss, ci, rm, i, depth, w);
      if (cx.signals.stopRequest)
        return w.alpha;

      rm.nodes += worker.nodes - nodesBefore;
      record_root_move(cx, worker, pos, ss, rml, i, value, w);

      cx.aspirationFailLow = w.alpha == w.alphaStart;
      if (cx.aspirationFailLow)
        cx.signals.stopOnPonderhit = false;
    }

    if (cx.signals.stopRequest || !cx.aspirationFailLow)
      return w.alpha;

    // Nothing raised alpha: widen it and search every move again.
    w.alpha = w.alphaStart =
        std::max(w.alpha - (cx.root.aspirationDelta << w.failLowCount++), -VALUE_INFINITE);
  }
}

// After an iteration of a timed search that has searched `nodes`: whether the time is up.
bool time_to_stop(SearchContext& cx, int64_t nodes, RootMoveList& rml, Value alpha, Move easyMove) {
  const int n = cx.root.iteration;
  if (n >= StopRulesIteration && n <= InstabilityLastIteration)
    cx.time.pv_instability(cx.root.bestMoveChangesByIteration[n], cx.root.bestMoveChangesByIteration[n - 1]);

  bool stop = false;
  if (n >= StopRulesIteration) {
    // A single legal move, or a mate found twice in a row.
    stop = rml.size() == 1 || (std::abs(alpha) >= VALUE_MATE_IN_PLY_MAX &&
                               std::abs(cx.root.valueByIteration[n - 1]) >= VALUE_MATE_IN_PLY_MAX);
    if (n >= EasyMoveIteration && rml[0].pv[0] == easyMove) {
      const int available = cx.time.available_time();
      for (const EasyMoveStop& rule : EasyMoveStops)
        if (rml[0].nodes > rule.nodes.of(nodes) && cx.elapsed() > rule.time.of(available)) {
          stop = true;
          break;
        }
    }
  }
  if (cx.elapsed() > NewIterationTime.of(cx.time.available_time()))
    stop = true;
  return stop;
}

// Iterative deepening over the root moves, up to maxDepth iterations (0: no
// limit); the list ends sorted, best first.
void iterate(SearchContext& cx, Worker& worker, Position& pos, SearchStack ss[], RootMoveList& rml,
             int maxDepth) {
  ThreadsManager& threads = *worker.pool;
  TT.new_search();
  threads.clear_histories();
  reset_search_stack(ss, true);
  cx.root.valueByIteration[1] = rml[0].pvScore;
  cx.root.iteration = 1;

  std::cout << "info depth 1\n" + rml[0].pv_info_to_uci(cx, threads, pos, -VALUE_INFINITE, VALUE_INFINITE, 0);

  Move easyMove =
      rml.size() == 1 || rml[0].pvScore > rml[1].pvScore + EasyMoveMargin ? rml[0].pv[0] : MOVE_NONE;
  // The window stays as the last iteration that computed one left it.
  Value windowAlpha = -VALUE_INFINITE, windowBeta = VALUE_INFINITE;

  while (cx.root.iteration < MaxIterations) {
    const int n = ++cx.root.iteration;
    cx.root.bestMoveChangesByIteration[n] = 0;
    threads.clear_deepest_ply();
    std::cout << "info depth " + std::to_string(n) + "\n";

    // Aspiration window around the last value, as wide as the values have been moving.
    if (cx.settings.multiPV == 1 && n >= AspirationIteration &&
        std::abs(cx.root.valueByIteration[n - 1]) < VALUE_KNOWN_WIN) {
      const int d1 = cx.root.valueByIteration[n - 1] - cx.root.valueByIteration[n - 2];
      const int d2 = cx.root.valueByIteration[n - 2] - cx.root.valueByIteration[n - 3];
      const int delta = std::max(std::abs(d1) + std::abs(d2) / 2, AspirationDeltaMin);
      cx.root.aspirationDelta = (delta + AspirationGrain - 1) / AspirationGrain * AspirationGrain;
      windowAlpha = std::max(cx.root.valueByIteration[n - 1] - cx.root.aspirationDelta, -VALUE_INFINITE);
      windowBeta = std::min(cx.root.valueByIteration[n - 1] + cx.root.aspirationDelta, VALUE_INFINITE);
    }

    const Value alpha = search_root_moves(cx, worker, pos, ss, rml, windowAlpha, windowBeta);
    rml.sort();
    for (int i = 0; i < std::min(cx.settings.multiPV, rml.size()); i++)
      insert_pv_in_tt(cx.evalWeights, worker, pos, rml[i].pv);

    if (cx.signals.stopRequest)
      break;

    cx.root.valueByIteration[n] = alpha;
    // "go mate N": a mate in N moves or fewer for the side to move is proved.
    if (cx.limits.mate && rml[0].pvScore >= value_mate_in(2 * cx.limits.mate - 1))
      break;
    if (rml[0].pv[0] != easyMove)
      easyMove = MOVE_NONE;

    if (cx.useTimeManagement && time_to_stop(cx, worker.nodes, rml, alpha, easyMove)) {
      if (!cx.signals.pondering)
        break;
      cx.signals.stopOnPonderhit = true;
    }
    if (maxDepth && n >= maxDepth)
      break;
  }
}

// The root move played below full strength: one of the best scored few, at random; else the best.
int chosen_root_move(const SearchContext& cx, RootMoveList& rml, const Skill& skill) {
  if (!skill.limits_strength())
    return 0;
  std::vector<Value> scores;
  for (int i = 0; i < std::min(cx.settings.multiPV, rml.size()); i++)
    scores.push_back(rml[i].pvScore);
  SkillDraws ownDraws;
  return skill.choose(scores, (cx.memory ? cx.memory->draws : ownDraws).next());
}

// The tighter of two iteration bounds, 0 meaning none.
int tighter_depth(int a, int b) { return a && b ? std::min(a, b) : std::max(a, b); }

// The one info line of a position without a legal move. Its game is over, so no model is asked:
// mated is a loss, stalemate a draw.
std::string game_over_info(const Position& pos, bool showWDL) {
  const bool mated = pos.is_check();
  const WinDrawLoss wdl = mated ? WinDrawLoss{0, 0, 1000} : WinDrawLoss{0, 1000, 0};
  return "info depth 1 score " + value_to_uci(mated ? -VALUE_MATE : VALUE_DRAW) +
         (showWDL ? " " + wdl_to_uci(wdl) : "") + "\n";
}

}  // namespace

void init_search() {
  for (int i = 1; i < 64; i++)
    for (int j = 1; j < 64; j++) {
      const double pvRed = std::log(double(i)) * std::log(double(j)) / 3.0;
      const double nonPvRed = 0.33 + std::log(double(i)) * std::log(double(j)) / 2.25;
      ReductionMatrix[NODE_PV][i][j] = int8_t(pvRed >= 1.0 ? std::floor(pvRed * int(ONE_PLY)) : 0);
      ReductionMatrix[NODE_NON_PV][i][j] = int8_t(nonPvRed >= 1.0 ? std::floor(nonPvRed * int(ONE_PLY)) : 0);
    }

  for (int d = 1; d < 16; d++)
    for (int mc = 0; mc < 64; mc++)
      FutilityMarginsMatrix[d][mc] =
          112 * int(std::log(double(d * d) / 2) / std::log(2.0) + 1.001) - 8 * mc + 45;

  FutilityMoveCountArray[0] = 3;
  for (int d = 1; d < 32; d++)
    FutilityMoveCountArray[d] = int(d * d * 0.25 + 3.001);
}

std::string value_to_uci(Value v) {
  if (!is_mate_score(v))
    return "cp " + std::to_string(to_centipawns(v));
  return "mate " + std::to_string(v > 0 ? (VALUE_MATE - v + 1) / 2 : -(int(v) + VALUE_MATE) / 2);
}

SearchSettings SearchSettings::from_options() {
  SearchSettings s;
  const auto pair = [](Depth* ext, OptionHandle<int> pvOption, OptionHandle<int> nonPvOption) {
    ext[NODE_PV] = Depth(Options[pvOption]);
    ext[NODE_NON_PV] = Depth(Options[nonPvOption]);
  };
  pair(s.checkExtension, OPT_CHECK_EXTENSION_PV, OPT_CHECK_EXTENSION_NON_PV);
  pair(s.singleEvasionExtension, OPT_SINGLE_EVASION_EXTENSION_PV, OPT_SINGLE_EVASION_EXTENSION_NON_PV);
  pair(s.pawnPushTo7thExtension, OPT_PAWN_PUSH_TO_7TH_EXTENSION_PV, OPT_PAWN_PUSH_TO_7TH_EXTENSION_NON_PV);
  pair(s.passedPawnExtension, OPT_PASSED_PAWN_EXTENSION_PV, OPT_PASSED_PAWN_EXTENSION_NON_PV);
  pair(s.pawnEndgameExtension, OPT_PAWN_ENDGAME_EXTENSION_PV, OPT_PAWN_ENDGAME_EXTENSION_NON_PV);
  pair(s.mateThreatExtension, OPT_MATE_THREAT_EXTENSION_PV, OPT_MATE_THREAT_EXTENSION_NON_PV);
  s.multiPV = Options[OPT_MULTI_PV];
  s.usePreserveHash = Options[OPT_PRESERVE_ANALYSIS];
  s.useLogFile = Options[OPT_USE_SEARCH_LOG];
  s.logFileName = Options[OPT_SEARCH_LOG_FILENAME];
  s.ownBook = Options[OPT_OWN_BOOK];
  s.bestBookMove = Options[OPT_BEST_BOOK_MOVE];
  s.bookFile = Options[OPT_BOOK_FILE];
  s.skillLevel =
      Skill::from_settings(Options[OPT_UCI_LIMIT_STRENGTH], Options[OPT_UCI_ELO], Options[OPT_SKILL_LEVEL])
          .value();
  s.time = {Options[OPT_EMERGENCY_MOVE_HORIZON], Options[OPT_EMERGENCY_BASE_TIME],
            Options[OPT_EMERGENCY_MOVE_TIME],    Options[OPT_MINIMUM_THINKING_TIME],
            Options[OPT_MOVE_OVERHEAD],          Options[OPT_PONDER]};
  s.threads = Options[OPT_THREADS];
  s.minSplitDepth = Options[OPT_MINIMUM_SPLIT_DEPTH];
  s.maxThreadsPerSplitPoint = Options[OPT_MAX_THREADS_PER_SPLIT_POINT];
  s.useSleepingThreads = Options[OPT_USE_SLEEPING_THREADS];
  s.showWDL = Options[OPT_UCI_SHOW_WDL];
  return s;
}

void SearchSignals::reset(bool ponder) {
  quitRequest = stopRequest = stopOnPonderhit = false;
  pondering = ponder;
}

int nodes_between_polls(int maxNodes, int myTime) {
  if (maxNodes)
    return std::min(maxNodes, 30000);
  if (myTime && myTime < 1000)
    return 1000;
  if (myTime && myTime < 5000)
    return 5000;
  return 30000;
}

namespace {

// The clock a search is polled by: a short move time is watched as closely as a short clock.
int poll_clock(const SearchLimits& limits, Color us) {
  const bool moveTimeFirst = limits.maxTime && (!limits.time[us] || limits.maxTime < limits.time[us]);
  return moveTimeFirst ? limits.maxTime : limits.time[us];
}

}  // namespace

SearchContext::SearchContext(const SearchLimits& l, const SearchSettings& s, SearchSignals& sig,
                             SearchInput& in, SearchMemory* m)
    : limits(l),
      settings(s),
      signals(sig),
      input(in),
      memory(m),
      useTimeManagement(l.use_time_management()),
      startTime(get_system_time()),
      nodesBetweenPolls(nodes_between_polls(l.maxNodes, 0)) {
  // A level below the full scores a few root moves to choose among.
  const Skill skill(settings.skillLevel);
  if (skill.limits_strength())
    settings.multiPV = std::max(settings.multiPV, skill.candidate_count());
}

// The millisecond clock wraps; the difference of two readings does not.
int SearchContext::elapsed() const { return int(uint32_t(get_system_time()) - uint32_t(startTime)); }

int SearchContext::nps(int64_t nodes) const { return nodes_per_second(nodes, elapsed()); }

void SearchContext::poll(int64_t nodes) {
  const int t = elapsed();

  input.read_pending(signals);
  if (signals.quitRequest)
    return;

  // About once a second the driver reports the nodes searched.
  if (t < 1000 || t < lastInfoTime)
    lastInfoTime = 0;
  else if (t - lastInfoTime >= 1000) {
    lastInfoTime = t;
    if (dbg_show_mean)
      dbg_print_mean();
    if (dbg_show_hit_rate)
      dbg_print_hit_rate();
    sendSearchedNodes = true;
  }

  // No time limit applies while pondering.
  if (signals.pondering)
    return;

  // A first root move that is still unresolved gets only the available time;
  // later moves may run to the maximum.
  const bool stillAtFirstMove = firstRootMove && !aspirationFailLow && t > time.available_time();
  const bool noMoreTime = t > time.maximumTime || stillAtFirstMove;

  if ((useTimeManagement && noMoreTime) || (limits.maxTime && t >= limits.maxTime) ||
      (limits.maxNodes && nodes >= limits.maxNodes))
    signals.stopRequest = true;
}

bool think(Position& pos, SearchContext& cx, ThreadsManager& threads) {
  const SearchLimits& limits = cx.limits;
  const SearchSettings& settings = cx.settings;
  cx.signals.reset(limits.ponder);
  // The node count, the speed and a node limit are this search's own, whatever the position
  // searched before.
  threads.main_worker().nodes = 0;
  threads.clear_deepest_ply();

  // The book answers only a game on the clock, not an analysis or a fixed search.
  if (cx.useTimeManagement && settings.ownBook && cx.memory) {
    Book& book = cx.memory->book;
    if (book.file_name() != settings.bookFile)
      book.open(settings.bookFile);
    if (cx.memory->checkBookAtNextUse) {
      cx.memory->checkBookAtNextUse = false;
      report_unusable_book(book, settings.bookFile);
    }
    const Move bookMove = book.get_move(pos, settings.bestBookMove);
    if (bookMove) {
      if (cx.signals.pondering)
        cx.input.wait_for_stop_or_ponderhit(cx.signals);
      std::cout << "bestmove " + move_text(pos, bookMove) + "\n";
      return !cx.signals.quitRequest;
    }
  }

  // A level below the full searches as deep as it may.
  const Skill skill(settings.skillLevel);
  cx.evalWeights = evaluation_weights(pos.side_to_move());
  threads.start_search(cx.signals.stopRequest, settings.threads, settings.maxThreadsPerSplitPoint,
                       settings.useSleepingThreads);
  Worker& worker = threads.main_worker();
  pos.warm_pawn_entries_of(worker.evalTables->pawns.table_slots());

  const Color us = pos.side_to_move();
  if (cx.useTimeManagement)
    cx.time.init(settings.time, limits.time[us], limits.increment[us], limits.movesToGo,
                 pos.startpos_ply_counter());
  cx.nodesBetweenPolls = nodes_between_polls(limits.maxNodes, poll_clock(limits, us));

  if (settings.useLogFile)
    open_log(cx, pos);

  SearchStack ss[SEARCH_STACK_SIZE];
  reset_search_stack(ss, true);
  ss[0].eval = ss[0].evalMargin = VALUE_NONE;

  // The legal root moves, scored by a quiescence search each.
  RootMoveList rml;
  MoveStack list[MAX_MOVES];
  const MoveStack* last = generate_moves(pos, list, false);
  const std::vector<Move>& searchMoves = limits.searchMoves;
  for (const MoveStack* p = list; p != last; ++p) {
    const Move m = p->move;
    if (!searchMoves.empty() && std::find(searchMoves.begin(), searchMoves.end(), m) == searchMoves.end())
      continue;
    RootMove rm;
    rm.pv[0] = m;
    StateInfo st;
    ++worker.nodes;
    pos.do_move(m, st);
    ss[0].currentMove = m;
    rm.pvScore = -qsearch<NODE_PV>(cx, worker, pos, ss + 1, -VALUE_INFINITE, VALUE_INFINITE, DEPTH_ZERO, 1);
    pos.undo_move(m);
    rml.moves.push_back(rm);
  }
  rml.sort();

  Move best = MOVE_NONE, ponderMove = MOVE_NONE;
  if (!rml.size())
    std::cout << game_over_info(pos, settings.showWDL);
  else {
    iterate(cx, worker, pos, ss, rml, tighter_depth(limits.maxDepth, skill.depth_limit()));
    const int chosen = chosen_root_move(cx, rml, skill);
    best = rml[chosen].pv[0];
    ponderMove = rml[chosen].pv[1];
  }

  std::cout << "info nodes " + std::to_string(worker.nodes) + " nps " + std::to_string(cx.nps(worker.nodes)) +
                   " time " + std::to_string(cx.elapsed()) + " hashfull " + std::to_string(TT.hashfull()) +
                   "\n";
  if (cx.log.is_open())
    close_log(cx, threads, pos, best, ponderMove);

  threads.end_search();
  pos.warm_pawn_entries_of(TableSlots());

  if (!cx.signals.stopRequest && (cx.signals.pondering || limits.infinite))
    cx.input.wait_for_stop_or_ponderhit(cx.signals);

  // The ponder part is optional in UCI, and strict clients take only a move there: without a move to
  // ponder on, it is left out.
  std::cout << "bestmove " + move_text(pos, best) +
                   (ponderMove ? " ponder " + move_text(pos, ponderMove) : "") + "\n";
  return !cx.signals.quitRequest;
}
