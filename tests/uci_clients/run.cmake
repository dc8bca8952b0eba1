# Runs uci_clients_test.mjs against the engine: the client libraries, pinned by package-lock.json,
# are installed with "npm ci" into a folder of the build (again only when the lock file changed),
# never into the sources. Without Node.js or npm the test says it is skipped.
# -DNODE=... -DNPM=... -DSOURCE_DIR=<tests/uci_clients> -DWORK_DIR=<folder in the build> -DENGINE=...
if(NOT NODE OR NOT NPM)
  message("Skipped: Node.js and npm (Debian packages nodejs and npm) are needed to drive the engine through node-uci")
  return()
endif()

file(MAKE_DIRECTORY ${WORK_DIR})
foreach(f package.json package-lock.json uci_clients_test.mjs)
  configure_file(${SOURCE_DIR}/${f} ${WORK_DIR}/${f} COPYONLY)
endforeach()

file(SHA256 ${WORK_DIR}/package-lock.json lock_hash)
set(stamp ${WORK_DIR}/node_modules/.installed-from-lock)
set(installed "")
if(EXISTS ${stamp})
  file(READ ${stamp} installed)
endif()
if(NOT installed STREQUAL lock_hash)
  execute_process(COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WORK_DIR} (status ${status})")
  endif()
  file(WRITE ${stamp} ${lock_hash})
endif()

execute_process(COMMAND ${NODE} uci_clients_test.mjs ${ENGINE} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the UCI client test failed (status ${status})")
endif()
