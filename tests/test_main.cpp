// Runs the engine's start-up initialisation once, then every unit test.
#include <gtest/gtest.h>

#include "bitboard.h"
#include "ucioption.h"

int main(int argc, char** argv) {
  init_bitboards();
  init_uci_options();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
