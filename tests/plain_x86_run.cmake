# Runs the engine on QEMU's plain x86-64 processor (no popcnt, no BMI, no AVX) and checks the
# outcome: the generic build answers "quit" normally, every other build stops at start-up with
# its one-line message on standard error and exit status 1, before printing anything else.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/plain_x86_input.txt "quit\n")
execute_process(COMMAND ${QEMU} -cpu qemu64 ${ENGINE} INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/plain_x86_input.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(ARCH STREQUAL "generic")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^Veltrane ")
    message(FATAL_ERROR "generic build on plain x86-64: status ${rc}, output '${out}', errors '${err}'")
  endif()
  return()
endif()
set(expected "^This veltrane build \\(VELTRANE_ARCH=${ARCH}\\) needs the processor feature [a-z0-9.]+, which this processor lacks; build veltrane for this processor \\(README: Builds for your processor\\).\n$")
if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "${expected}")
  message(FATAL_ERROR "${ARCH} build on plain x86-64: status ${rc}, output '${out}', errors '${err}'")
endif()
