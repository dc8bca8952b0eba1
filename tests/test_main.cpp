// Runs the engine's start-up initialisation once, then every unit test.
#include <gtest/gtest.h>

#include "evaluate.h"
#include "position.h"
#include "test_support.h"

int main(int argc, char** argv) {
  init_engine_tables();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  quit_eval();
  return result;
}
