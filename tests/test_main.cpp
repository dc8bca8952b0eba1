// Runs the engine's start-up initialisation once, then every unit test.
#include <gtest/gtest.h>

#include "bitboard.h"
#include "position.h"
#include "ucioption.h"

int main(int argc, char** argv) {
  init_bitboards();
  init_uci_options();
  Position::init_zobrist();
  Position::init_piece_square_tables();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
