// Start-up check that the processor has every instruction set this build was
// compiled for, so that a binary built for a newer processor says so instead of
// dying of an illegal instruction.
//
// This file alone is always compiled for the plain x86 target, and the check is
// a constructor of the first user priority: it runs before main and before the
// engine's static initialisers, which the compiler may already have given
// instructions of the build's target set.
#include <cstdio>
#include <cstdlib>

#include "cpu_needs.h"  // generated at configure time: VELTRANE_ARCH_NAME, VELTRANE_CPU_NEEDS

namespace {

[[maybe_unused]] void require(const char* feature, bool present) {
  if (present)
    return;
  std::fprintf(stderr,
               "This veltrane build (VELTRANE_ARCH=%s) needs the processor feature %s, which this processor "
               "lacks; build veltrane for this processor (README: Builds for your processor).\n",
               VELTRANE_ARCH_NAME, feature);
  std::exit(1);
}

#define VELTRANE_REQUIRE(feature) require(feature, __builtin_cpu_supports(feature));

__attribute__((constructor(101))) void check_processor() {
  __builtin_cpu_init();  // a constructor runs before the feature data is otherwise set up
  VELTRANE_CPU_NEEDS(VELTRANE_REQUIRE)
}

}  // namespace
