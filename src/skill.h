// Playing strength below the full: the level the options ask for, how that level bounds the search,
// and the choice of the move to play among the best few root moves, at random and more loosely the
// lower the level.
#ifndef VELTRANE_SKILL_H
#define VELTRANE_SKILL_H

#include <cstdint>
#include <vector>

#include "types.h"

// A playing level from 0 (weakest) to 20 (full strength); "UCI_Elo" may ask for a level between two
// whole ones.
class Skill {
 public:
  static constexpr double MaxLevel = 20;

  explicit Skill(double level);
  // The level a player asks for: by rating (`elo`, as "UCI_Elo") when `limitStrength` is on (as
  // "UCI_LimitStrength"), else by `skillLevel` (as "Skill Level"). The caller reads the options.
  static Skill from_settings(bool limitStrength, int elo, int skillLevel);

  bool limits_strength() const { return level < MaxLevel; }
  double value() const { return level; }

  // Iterations the search may run (0: no bound of its own); the driver keeps any smaller "go depth".
  int depth_limit() const;
  // Root moves searched with an exact score, so that the choice has several to pick from.
  int candidate_count() const;

  // Which of the root moves to play, given their scores best first (-VALUE_INFINITE for a move not
  // searched to an exact score) and a random draw. Always a valid index; 0 at full strength, for a
  // single scored move, and when the best move mates.
  int choose(const std::vector<Value>& scores, uint64_t draw) const;

 private:
  double level;
};

// The level "UCI_Elo" stands for, from the self-play ladder: between whole levels where the rating
// falls between theirs.
double level_for_elo(int elo);

// A sequence of random draws for the choice of a move, seeded from the clock at its first draw so
// that games from the same position differ, or from a given seed for a repeatable run.
class SkillDraws {
 public:
  SkillDraws() = default;
  explicit SkillDraws(uint64_t seed) : state(seed ? seed : 1) {}
  uint64_t next();

 private:
  uint64_t state = 0;  // 0 until the first draw seeds it
};

#endif  // VELTRANE_SKILL_H
