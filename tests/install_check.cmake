# Installs the build into a fresh PREFIX and checks what lands there: the engine answers "uci"
# with "uciok" and ends on "quit", the README, a report it links and the licence are in the
# documentation folder, and the manual page in section 6.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(doc doc/veltrane/README.md doc/veltrane/COPYING doc/veltrane/doc/threads.md man/man6/veltrane.6)
  if(NOT EXISTS ${PREFIX}/share/${doc})
    message(FATAL_ERROR "no ${doc} in ${PREFIX}/share")
  endif()
endforeach()

set(input ${PREFIX}/uci-session.txt)
file(WRITE ${input} "uci\nquit\n")
execute_process(COMMAND ${PREFIX}/bin/veltrane INPUT_FILE ${input} OUTPUT_VARIABLE output
                RESULT_VARIABLE result TIMEOUT 30)
if(NOT result EQUAL 0 OR NOT output MATCHES "\nuciok\n")
  message(FATAL_ERROR "${PREFIX}/bin/veltrane answered \"uci\" with status ${result} and:\n${output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
