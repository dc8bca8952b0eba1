// Static evaluation and the per-thread evaluation tables.
#include "evaluate.h"

#include "material.h"
#include "pawns.h"

void init_eval(int threads) {
  static_assert(PawnTableSlots == MaterialTableSlots, "one pawn and one material table per thread");
  for (int i = 0; i < PawnTableSlots; i++) {
    if (i < threads) {
      if (!PawnTable[i])
        PawnTable[i] = new PawnInfoTable();
      if (!MaterialTable[i])
        MaterialTable[i] = new MaterialInfoTable();
    } else {
      delete PawnTable[i];
      delete MaterialTable[i];
      PawnTable[i] = nullptr;
      MaterialTable[i] = nullptr;
    }
  }
}

void quit_eval() { init_eval(0); }
