# Instruction-set target (VELTRANE_ARCH), profile-guided optimisation (VELTRANE_PGO) and the Windows link.
#
# veltrane_arch carries the target's compiler flags and the code choices they allow; everything
# of the engine links it. veltrane_cpu_check is the start-up check of the processor, compiled
# without those flags so that it can run on any x86 and refuse a processor that lacks them.
# On 64-bit ARM and in WebAssembly the bit-count instruction is in every processor: no check, and only
# generic (software bit counts) and popcnt (the instruction, WebAssembly's default) to choose from.

# Emscripten calls its target x86 for projects that test the name; WebAssembly has no check to make.
if(EMSCRIPTEN)
  set(arch_family wasm)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(arch_family x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(arch_family arm64)
else()
  set(arch_family other)
endif()
# WebAssembly's bit count (i64.popcnt) is in its base set, which every engine that runs it has.
if(arch_family STREQUAL "wasm")
  set(default_arch popcnt)
else()
  set(default_arch generic)
endif()
set(VELTRANE_ARCH ${default_arch} CACHE STRING
    "Instruction set: generic (any x86 or ARM64), popcnt (hardware bit counts), bmi2 (popcnt and PEXT sliding attacks, x86-64), native (this machine's, x86)")
set_property(CACHE VELTRANE_ARCH PROPERTY STRINGS generic popcnt bmi2 native)
if(NOT arch_family STREQUAL "x86" AND NOT VELTRANE_ARCH STREQUAL "generic"
   AND NOT (arch_family MATCHES "^(arm64|wasm)$" AND VELTRANE_ARCH STREQUAL "popcnt"))
  message(FATAL_ERROR "VELTRANE_ARCH=${VELTRANE_ARCH} is not for the processor ${CMAKE_SYSTEM_PROCESSOR}: "
                      "it takes generic, and popcnt on ARM64 and WebAssembly")
endif()
set(VELTRANE_PGO OFF CACHE STRING
    "Profile-guided optimisation step: OFF, generate (instrumented build to train) or use (build from the profile)")
set_property(CACHE VELTRANE_PGO PROPERTY STRINGS OFF generate use)

add_library(veltrane_arch INTERFACE)

# Processor features the binary needs, by the names __builtin_cpu_supports knows.
set(cpu_needs "")
if(VELTRANE_32BIT)
  # SSE2 floating point, not the x87 unit: the arithmetic of the 64-bit build.
  target_compile_options(veltrane_arch INTERFACE -msse2 -mfpmath=sse)
  list(APPEND cpu_needs sse2)
  # The kernel's asm headers serve both widths. Debian's gcc-multilib links them to /usr/include/asm for
  # -m32, but cannot be installed beside the ARM64 cross compiler: without it the build makes that
  # link itself, for every target (the GoogleTest built here too).
  if(NOT EXISTS /usr/include/asm AND EXISTS /usr/include/x86_64-linux-gnu/asm)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/include-32bit)
    file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${CMAKE_BINARY_DIR}/include-32bit/asm SYMBOLIC)
    add_compile_options(-idirafter ${CMAKE_BINARY_DIR}/include-32bit)
  endif()
endif()

if(VELTRANE_ARCH STREQUAL "generic")
elseif(VELTRANE_ARCH STREQUAL "popcnt" AND arch_family MATCHES "^(arm64|wasm)$")
  target_compile_definitions(veltrane_arch INTERFACE VELTRANE_POPCNT)
elseif(VELTRANE_ARCH STREQUAL "popcnt")
  target_compile_options(veltrane_arch INTERFACE -mpopcnt)
  target_compile_definitions(veltrane_arch INTERFACE VELTRANE_POPCNT)
  list(APPEND cpu_needs popcnt)
elseif(VELTRANE_ARCH STREQUAL "bmi2")
  if(VELTRANE_32BIT)
    message(FATAL_ERROR "VELTRANE_ARCH=bmi2 needs the 64-bit build; the 32-bit build offers generic and popcnt")
  endif()
  target_compile_options(veltrane_arch INTERFACE -mpopcnt -mbmi -mbmi2)
  target_compile_definitions(veltrane_arch INTERFACE VELTRANE_POPCNT VELTRANE_PEXT)
  list(APPEND cpu_needs popcnt bmi bmi2)
elseif(VELTRANE_ARCH STREQUAL "native")
  if(VELTRANE_32BIT)
    message(FATAL_ERROR "VELTRANE_ARCH=native needs the 64-bit build; the 32-bit build offers generic and popcnt")
  endif()
  target_compile_options(veltrane_arch INTERFACE -march=native)
  # What -march=native enables here, read from the compiler's predefined macros.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=native -dM -E -x c++ /dev/null
                  OUTPUT_VARIABLE native_macros RESULT_VARIABLE native_result)
  if(NOT native_result EQUAL 0)
    message(FATAL_ERROR "The compiler does not take -march=native")
  endif()
  # Every instruction set it enables that the check can test; the check's name is the macro's in
  # lower case (SSE4_1: sse4.1).
  foreach(macro SSE3 SSSE3 SSE4_1 SSE4_2 POPCNT LZCNT MOVBE AVX F16C FMA AVX2 BMI BMI2 ADX AES PCLMUL SHA
                GFNI VAES VPCLMULQDQ AVX512F AVX512CD AVX512BW AVX512DQ AVX512VL AVX512IFMA AVX512VBMI
                AVX512VBMI2 AVX512VNNI AVX512BITALG AVX512VPOPCNTDQ AVX512BF16)
    if(native_macros MATCHES "#define __${macro}__ 1")
      string(TOLOWER ${macro} feature)
      string(REPLACE "_" "." feature ${feature})
      list(APPEND cpu_needs ${feature})
    endif()
  endforeach()
  if(popcnt IN_LIST cpu_needs)
    target_compile_definitions(veltrane_arch INTERFACE VELTRANE_POPCNT)
  endif()
  # Zen 1 and Zen 2 (AMD family 17h) have BMI2, but run PEXT in slow microcode: magics are faster there.
  file(READ /proc/cpuinfo cpuinfo LIMIT 4096)
  if(cpuinfo MATCHES "AuthenticAMD" AND cpuinfo MATCHES "cpu family[ \t]*: 23\n")
    message(STATUS "AMD family 17h: native build keeps magic sliding attacks (slow PEXT)")
  elseif(bmi2 IN_LIST cpu_needs)
    target_compile_definitions(veltrane_arch INTERFACE VELTRANE_PEXT)
  endif()
else()
  message(FATAL_ERROR "VELTRANE_ARCH must be generic, popcnt, bmi2 or native, not ${VELTRANE_ARCH}")
endif()
message(STATUS "Instruction set: ${VELTRANE_ARCH} (processor needs: ${cpu_needs})")

set(arch_name ${VELTRANE_ARCH})
if(VELTRANE_32BIT)
  string(APPEND arch_name ", 32-bit")
endif()
set(cpu_needs_macro "")
foreach(feature ${cpu_needs})
  string(APPEND cpu_needs_macro " REQUIRE(\"${feature}\")")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/cpu_needs.h CONTENT
     "// Generated by CMake from VELTRANE_ARCH.\n#define VELTRANE_ARCH_NAME \"${arch_name}\"\n#define VELTRANE_CPU_NEEDS(REQUIRE)${cpu_needs_macro}\n")

if(arch_family STREQUAL "x86")
  add_library(veltrane_cpu_check OBJECT ${CMAKE_SOURCE_DIR}/src/cpu_check.cpp)
  target_include_directories(veltrane_cpu_check PRIVATE ${CMAKE_BINARY_DIR}/generated)
  # Kept out of link-time optimisation, so that its code is compiled here, for the plain target.
  set_target_properties(veltrane_cpu_check PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
else()
  add_library(veltrane_cpu_check INTERFACE)  # nothing to check
endif()

# Profile-guided optimisation, two steps in one build folder: "generate" builds an instrumented
# engine whose runs write profile files beside its object files; "use" rebuilds the same objects
# from them. Only the engine is instrumented, not the tests, and not the processor check.
add_library(veltrane_pgo INTERFACE)
if(VELTRANE_PGO STREQUAL "generate")
  target_compile_options(veltrane_pgo INTERFACE -fprofile-generate -fprofile-update=prefer-atomic)
  target_link_options(veltrane_pgo INTERFACE -fprofile-generate)
elseif(VELTRANE_PGO STREQUAL "use")
  file(GLOB_RECURSE profiles ${CMAKE_BINARY_DIR}/CMakeFiles/veltrane_core.dir/*.gcda)
  if(NOT profiles)
    message(FATAL_ERROR "VELTRANE_PGO=use finds no profile in ${CMAKE_BINARY_DIR}: configure this folder with "
                        "VELTRANE_PGO=generate first, build the engine and run its training (veltrane bench)")
  endif()
  target_compile_options(veltrane_pgo INTERFACE -fprofile-use -fprofile-correction -Wno-missing-profile
                      -Wno-error=coverage-mismatch)
elseif(NOT VELTRANE_PGO STREQUAL "OFF")
  message(FATAL_ERROR "VELTRANE_PGO must be OFF, generate or use, not ${VELTRANE_PGO}")
endif()

# On x86 Linux the engine is linked at a fixed address by default: a position-independent build
# reaches each of its many global tables through an extra address computation (8% more instructions
# on the bench). Libraries, stack and heap are still placed at random. The sanitizer builds keep the
# compiler's default.
option(VELTRANE_PIE "Position-independent executable on x86 Linux (the compiler's default there)" OFF)
if(arch_family STREQUAL "x86" AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT VELTRANE_PIE
   AND NOT VELTRANE_SANITIZE AND NOT VELTRANE_TSAN AND NOT VELTRANE_FUZZ)
  target_compile_options(veltrane_arch INTERFACE -fno-pie)
  target_link_options(veltrane_arch INTERFACE -no-pie)
endif()

# Windows: one program with no DLL of the compiler's beside it (its C++ library, its threads), and
# the stack size of a Linux thread for every thread, the search's recursion being the same.
if(WIN32)
  add_link_options(-static -Wl,--stack,8388608)
endif()
