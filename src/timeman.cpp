// The time budget of a move on the clock.
#include "timeman.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Moves over which the remaining time is planned.
constexpr int MoveHorizon = 50;
// The maximum time may take up to three times a move's own share and steal
// a third of the shares of the moves after it.
constexpr float MaxRatio = 3.0f;
constexpr float StealRatio = 0.33f;

// The importance curve is a monotone cubic (Fritsch-Carlson) through measured
// rows: smooth, exact at every row and never increasing between them.
struct Row {
  int ply, weight;
};

constexpr Row ImportanceRows[] = {{0, 7780},   {19, 7780}, {20, 7778}, {30, 7757},  {40, 7627},  {50, 7308},
                                  {60, 6841},  {70, 6152}, {80, 5364}, {100, 3765}, {120, 2538}, {140, 1702},
                                  {160, 1160}, {200, 591}, {250, 247}, {300, 105},  {350, 41},   {400, 15},
                                  {450, 6},    {500, 2},   {505, 1},   {511, 1}};

constexpr int RowCount = sizeof(ImportanceRows) / sizeof(ImportanceRows[0]);

struct ImportanceTable {
  int weight[512];
};

constexpr ImportanceTable build_importance() {
  double slope[RowCount - 1] = {};
  for (int i = 0; i + 1 < RowCount; i++)
    slope[i] = double(ImportanceRows[i + 1].weight - ImportanceRows[i].weight) /
               (ImportanceRows[i + 1].ply - ImportanceRows[i].ply);

  // Tangents: zero at the ends and wherever the curve is flat on one side,
  // else a weighted harmonic mean of the neighbouring slopes.
  double tangent[RowCount] = {};
  for (int i = 1; i + 1 < RowCount; i++)
    if (slope[i - 1] * slope[i] > 0) {
      const double h0 = ImportanceRows[i].ply - ImportanceRows[i - 1].ply;
      const double h1 = ImportanceRows[i + 1].ply - ImportanceRows[i].ply;
      const double w0 = 2 * h1 + h0, w1 = h1 + 2 * h0;
      tangent[i] = (w0 + w1) / (w0 / slope[i - 1] + w1 / slope[i]);
    }

  ImportanceTable table = {};
  int row = 0;
  for (int ply = 0; ply < 512; ply++) {
    while (row + 2 < RowCount && ply >= ImportanceRows[row + 1].ply)
      row++;
    const Row a = ImportanceRows[row], b = ImportanceRows[row + 1];
    const double h = b.ply - a.ply, t = (ply - a.ply) / h, t2 = t * t, t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * a.weight + (t3 - 2 * t2 + t) * h * tangent[row] +
                     (3 * t2 - 2 * t3) * b.weight + (t3 - t2) * h * tangent[row + 1];
    table.weight[ply] = int(v + 0.5);
  }
  return table;
}

constexpr ImportanceTable MoveImportance = build_importance();

static_assert(MoveImportance.weight[0] == 7780 && MoveImportance.weight[100] == 3765 &&
                  MoveImportance.weight[511] == 1,
              "the importance curve passes through its rows");

int64_t clamp_to_int(int64_t v) { return std::clamp<int64_t>(v, 0, INT_MAX); }

// Share of the remaining time for this move, single precision.
float time_share(int thisWeight, int otherWeight, float maxRatio, float stealRatio) {
  const float self = float(thisWeight), other = float(otherWeight);
  const float r1 = maxRatio * self / (maxRatio * self + other);
  const float r2 = (self + stealRatio * other) / float(thisWeight + otherWeight);
  return std::min(r1, r2);
}

// floor(time * share), saturated before it is converted back to an integer.
int64_t scaled_time(int64_t time, float share) {
  const float t = std::floor(float(time) * share);
  return t >= float(INT_MAX) ? INT_MAX : int64_t(t);
}

}  // namespace

int move_importance(int ply) { return MoveImportance.weight[std::clamp(ply, 0, 511)]; }

// Every value is computed in 64 bits: large clocks and increments would
// otherwise overflow, and the results are kept within [0, INT_MAX].
void TimeManager::init(const TimeOptions& options, int myTime, int myInc, int movesToGo, int currentPly) {
  const int64_t emergencyMoveHorizon = options.emergencyMoveHorizon;
  const int64_t emergencyBaseTime = options.emergencyBaseTime;
  const int64_t emergencyMoveTime = options.emergencyMoveTime;
  const int64_t minThinkingTime = options.minThinkingTime;
  // Time the front end loses around each move, which our clock never sees.
  const int64_t moveOverhead = options.moveOverhead;

  unstablePvExtraTime = 0;
  // This move's own overhead is never ours to use.
  int64_t optimum = int64_t(myTime) - moveOverhead, maximum = optimum;

  // Plan for every possible number of moves left and keep the most cautious.
  const int horizon = movesToGo > 0 ? std::min(movesToGo, MoveHorizon) : MoveHorizon;
  const int thisWeight = move_importance(currentPly);
  int otherWeight = 0;
  for (int h = 1; h <= horizon; h++) {
    if (h > 1)
      otherWeight += move_importance(currentPly + 2 * (h - 1));
    const int64_t hypTime = std::max<int64_t>(
        int64_t(myTime) + int64_t(myInc) * (h - 1) - emergencyBaseTime -
            emergencyMoveTime * std::min<int64_t>(h, emergencyMoveHorizon) - moveOverhead * h,
        0);
    const int64_t t1 =
        minThinkingTime + scaled_time(hypTime, time_share(thisWeight, otherWeight, 1.0f, 0.0f));
    const int64_t t2 =
        minThinkingTime + scaled_time(hypTime, time_share(thisWeight, otherWeight, MaxRatio, StealRatio));
    optimum = std::min(optimum, t1);
    maximum = std::min(maximum, t2);
  }

  // When pondering, part of the thinking happens on the opponent's time.
  if (options.ponder)
    optimum += optimum / 4;
  optimum = std::min(optimum, maximum);

  optimumTime = int(clamp_to_int(optimum));
  maximumTime = int(clamp_to_int(maximum));
}

void TimeManager::pv_instability(int curChanges, int prevChanges) {
  unstablePvExtraTime =
      int(clamp_to_int(int64_t(curChanges) * (optimumTime / 2) + int64_t(prevChanges) * (optimumTime / 3)));
}

int TimeManager::available_time() const {
  return int(clamp_to_int(int64_t(optimumTime) + unstablePvExtraTime));
}

int nodes_per_second(int64_t nodes, int elapsedMs) {
  return elapsedMs > 0 ? int(std::min<int64_t>(nodes * 1000 / elapsedMs, INT_MAX)) : 0;
}
