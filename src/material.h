// Material and game phase: the per-thread material hash table, imbalance,
// scale factors, space weight and the choice of endgame function.
#ifndef VELTRANE_MATERIAL_H
#define VELTRANE_MATERIAL_H

#include "endgame.h"
#include "position.h"

// One cached material configuration, filled by MaterialInfoTable on a miss.
struct MaterialInfo {
  Score imbalance_score() const { return make_score(imbalance, imbalance); }
  bool has_evaluator() const { return evaluator != nullptr; }
  // The specialised evaluation, from the side to move's view.
  Value evaluate(const Position& pos) const { return evaluator->apply(pos); }
  // Scale factor for colour c as the stronger side.
  ScaleFactor scale_for(const Position& pos, Color c) const {
    if (scaler[c]) {
      const ScaleFactor sf = scaler[c]->apply(pos);
      if (sf != SCALE_FACTOR_NONE)
        return sf;
    }
    return ScaleFactor(scale[c]);
  }
  int space_factor() const { return spaceFactor; }
  Phase phase_of() const { return phase; }

  Key key;
  int16_t imbalance;
  uint8_t scale[2];
  const EndgameFunctionBase<Value>* evaluator;
  const EndgameFunctionBase<ScaleFactor>* scaler[2];
  int spaceFactor;
  Phase phase;
};

static_assert(sizeof(MaterialInfo) == (sizeof(void*) == 8 ? 48 : 32), "material entry layout");

// A fixed-size table of material entries for one search thread, with its own endgame registry.
class MaterialInfoTable {
 public:
  // A search meets thousands of material configurations, most of them in the quiescence search's
  // captures; fewer slots keep evicting entries that come back.
  static constexpr int Size = 8192;

  MaterialInfoTable();
  ~MaterialInfoTable();
  MaterialInfoTable(const MaterialInfoTable&) = delete;
  MaterialInfoTable& operator=(const MaterialInfoTable&) = delete;

  // Entry for the material configuration of pos, computed on a miss. Inline, so that a hit costs
  // no call.
  MaterialInfo* get_material_info(const Position& pos) {
    const Key key = pos.get_material_key();
    MaterialInfo* mi = entries + (key & (Size - 1));
    return mi->key == key ? mi : compute_entry(pos, key, mi);
  }
  // Phase from the non-pawn material: 128 in the middlegame down to 0.
  static Phase game_phase(const Position& pos);

 private:
  // Fills slot mi with the entry of pos's material configuration, whose key is `key`.
  MaterialInfo* compute_entry(const Position& pos, Key key, MaterialInfo* mi);

  MaterialInfo* entries;
  EndgameFunctions* funcs;
};

#endif  // VELTRANE_MATERIAL_H
