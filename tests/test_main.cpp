// Runs the engine's start-up initialisation once, then every unit test.
#include <gtest/gtest.h>

#include "bitbase.h"
#include "bitboard.h"
#include "evaluate.h"
#include "position.h"
#include "ucioption.h"

int main(int argc, char** argv) {
  init_bitboards();
  init_uci_options();
  Position::init_zobrist();
  Position::init_piece_square_tables();
  init_eval(1);
  init_bitbases();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  quit_eval();
  return result;
}
