// Small helpers shared by the test runner, the unit tests and the speed program.
#ifndef VELTRANE_TESTS_TEST_SUPPORT_H
#define VELTRANE_TESTS_TEST_SUPPORT_H

#include <initializer_list>

#include "bitbase.h"
#include "bitboard.h"
#include "evaluate.h"
#include "position.h"
#include "ucioption.h"

// The set of the listed squares.
inline Bitboard squares(std::initializer_list<Square> list) {
  Bitboard b = 0;
  for (Square s : list)
    b |= SetMaskBB[s];
  return b;
}

#endif  // VELTRANE_TESTS_TEST_SUPPORT_H
