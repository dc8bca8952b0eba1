// Runs the engine's start-up initialisation once, then every unit test.
#include <gtest/gtest.h>

#include "uci.h"

int main(int argc, char** argv) {
  init_engine();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  quit_engine();
  return result;
}
