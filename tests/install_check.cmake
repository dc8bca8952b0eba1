# Installs the build into a fresh PREFIX and checks what lands there: the engine answers "uci"
# with "uciok" and ends on "quit", and the README and the licence are in the documentation folder.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(doc README.md COPYING)
  if(NOT EXISTS ${PREFIX}/share/doc/veltrane/${doc})
    message(FATAL_ERROR "no ${doc} in ${PREFIX}/share/doc/veltrane")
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
