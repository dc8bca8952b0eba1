// Specialised endgame functions: evaluations that replace the whole
// evaluation and scale factors for the endgame half, and the registry that
// finds them by material key.
#ifndef VELTRANE_ENDGAME_H
#define VELTRANE_ENDGAME_H

#include <map>
#include <string>
#include <utility>

#include "position.h"
#include "types.h"

enum EndgameType {
  // Evaluation functions
  KXK,    // any material with mating force against a bare king
  KBNK,   // bishop and knight against a bare king
  KPK,    // pawn against a bare king, by the bitbase
  KRKP,   // rook against pawn
  KRKB,   // rook against bishop
  KRKN,   // rook against knight
  KQKR,   // queen against rook
  KBBKN,  // two bishops against knight
  KNNK,   // two knights against a bare king: a draw
  KmmKm,  // at most two minors against at most two minors: a draw
  // Scaling functions
  KBPsK,    // bishop and pawns: rook pawns whose queening square the bishop misses
  KQKRPs,   // queen against a rook fortress with pawns
  KRPKR,    // rook and pawn against rook
  KRPPKRP,  // rook and two pawns against rook and pawn
  KPsK,     // pawns against a bare king: rook pawns may draw
  KBPKB,    // bishop and pawn against bishop
  KBPPKB,   // bishop and two pawns against bishop
  KBPKN,    // bishop and pawn against knight
  KNPK,     // knight and pawn against a bare king
  KPKP      // pawn against pawn, by the bitbase
};

// A function written for one stronger side; T is Value or ScaleFactor.
template <typename T>
class EndgameFunctionBase {
 public:
  explicit EndgameFunctionBase(Color c) : strongSide(c), weakSide(opposite_color(c)) {}
  virtual ~EndgameFunctionBase() = default;
  // Evaluation from the side to move's view, or the scale factor for the strong side.
  virtual T apply(const Position& pos) const = 0;
  Color strong_side() const { return strongSide; }

 protected:
  Color strongSide, weakSide;
};

template <EndgameType E>
class EvaluationFunction : public EndgameFunctionBase<Value> {
 public:
  typedef EndgameFunctionBase<Value> Base;
  explicit EvaluationFunction(Color c) : EndgameFunctionBase<Value>(c) {}
  Value apply(const Position& pos) const override;
};

template <EndgameType E>
class ScalingFunction : public EndgameFunctionBase<ScaleFactor> {
 public:
  typedef EndgameFunctionBase<ScaleFactor> Base;
  explicit ScalingFunction(Color c) : EndgameFunctionBase<ScaleFactor>(c) {}
  ScaleFactor apply(const Position& pos) const override;
};

// Generic functions installed by material rule, shared by all threads;
// element 0 has White as the strong side, element 1 Black.
extern const EvaluationFunction<KXK> EvaluateKXK[2];
extern const EvaluationFunction<KmmKm> EvaluateKmmKm[2];
extern const ScalingFunction<KBPsK> ScaleKBPsK[2];
extern const ScalingFunction<KQKRPs> ScaleKQKRPs[2];
extern const ScalingFunction<KPsK> ScaleKPsK[2];
extern const ScalingFunction<KPKP> ScaleKPKP[2];

// Functions for exact material signatures, keyed by material key; owns them.
class EndgameFunctions {
 public:
  typedef std::map<Key, EndgameFunctionBase<Value>*> EFMap;
  typedef std::map<Key, EndgameFunctionBase<ScaleFactor>*> SFMap;

  EndgameFunctions();
  ~EndgameFunctions();
  EndgameFunctions(const EndgameFunctions&) = delete;
  EndgameFunctions& operator=(const EndgameFunctions&) = delete;

  // The map of evaluation (B = EndgameFunctionBase<Value>) or scaling functions.
  template <class B>
  const std::map<Key, B*>& get() const;

  // "KBNK" -> "KKBN": the weaker side's part first.
  static std::string swapColors(const std::string& keyCode);
  // Material key of a signature such as "KRPKR" (stronger side first, as White).
  static Key buildKey(const std::string& keyCode);

 private:
  template <class F>
  void add(const std::string& keyCode);
  template <class B>
  std::map<Key, B*>& map();

  std::pair<EFMap, SFMap> maps;
};

#endif  // VELTRANE_ENDGAME_H
