// Playing levels: the bounds of the search and the random choice among the best root moves.
#include "skill.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "misc.h"
#include "position.h"

namespace {

// Rating by whole level. The differences are those of 100-game self-play matches between levels four
// apart at 1 s + 0.01 s (413, 315, 346, 449 and 494 from the top down, rounded); the weakest level
// is set at 600. UCI_Elo reads the table backwards; its range is the table's first and last rating.
struct EloRow {
  double level;
  int elo;
};

constexpr EloRow EloByLevel[] = {{0, 600}, {4, 1090}, {8, 1540}, {12, 1890}, {16, 2200}, {20, 2600}};

// A move the search found losing no more than this, in pawns per level below the full, may be
// played; the spread of the choice is a smaller share of a pawn per level.
constexpr double MaxLossPerLevel = 0.25;
constexpr double SpreadPerLevel = 0.06;

// SplitMix64: one multiply-xorshift round per draw, every 64-bit state visited.
uint64_t split_mix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

Skill::Skill(double l) : level(std::clamp(l, 0.0, MaxLevel)) {}

Skill Skill::from_settings(bool limitStrength, int elo, int skillLevel) {
  return Skill(limitStrength ? level_for_elo(elo) : skillLevel);
}

int Skill::depth_limit() const { return limits_strength() ? 1 + int(level / 2) : 0; }

int Skill::candidate_count() const { return limits_strength() ? 4 + int((MaxLevel - level) / 5) : 1; }

int Skill::choose(const std::vector<Value>& scores, uint64_t draw) const {
  if (!limits_strength() || scores.size() < 2 || scores[0] >= VALUE_MATE_IN_PLY_MAX)
    return 0;

  // A move into a mate it saw, or one losing more than the level allows, is never played.
  const double below = MaxLevel - level;
  const double maxLoss = MaxLossPerLevel * below * int(PawnValueMidgame);
  const double spread = SpreadPerLevel * below * int(PawnValueMidgame);
  std::vector<double> weight;
  double total = 0;
  for (const Value v : scores) {
    const double loss = double(scores[0]) - double(v);
    if (v == -VALUE_INFINITE || v <= -VALUE_MATE_IN_PLY_MAX || loss > maxLoss)
      break;
    weight.push_back(std::exp(-loss / spread));
    total += weight.back();
  }

  // The draw's top 53 bits as a fraction in [0, 1).
  double x = double(draw >> 11) * 0x1.0p-53 * total;
  for (int i = 0; i < int(weight.size()); i++)
    if ((x -= weight[i]) < 0)
      return i;
  return 0;
}

double level_for_elo(int elo) {
  const EloRow* r = EloByLevel;
  const EloRow* const last = EloByLevel + std::size(EloByLevel) - 1;
  if (elo <= r->elo)
    return r->level;
  while (r + 1 < last && elo > r[1].elo)
    ++r;
  if (elo >= last->elo)
    return last->level;
  return r->level + (r[1].level - r->level) * (elo - r->elo) / double(r[1].elo - r->elo);
}

uint64_t SkillDraws::next() {
  if (!state)
    state = uint64_t(uint32_t(get_system_time())) * 0x2545F4914F6CDD1Dull + 1;
  return split_mix(state);
}
