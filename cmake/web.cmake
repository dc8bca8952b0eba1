# The web build (WebAssembly with threads, Debian's emscripten 3.1.6), configured by
#   emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release && cmake --build build-web -j2
# veltrane.js, with veltrane.wasm and veltrane.worker.js (the pthreads' Worker) beside it, is the
# command-line engine under Node.js (node build-web/veltrane.js [bench ...]) and the engine a page's
# Worker loads (web/veltrane-worker.js, copied with the page into build-web/web/).

# Every object is compiled for shared memory and atomics, which std::thread needs there.
target_compile_options(veltrane_arch INTERFACE -pthread)
target_link_options(veltrane_arch INTERFACE -pthread)
# The sources are kept free of g++'s warnings. Emscripten's clang adds three kinds that g++ leaves
# out: sign changes under -Wconversion, inline helpers that only assertions use (unused under
# NDEBUG), and arithmetic between an enumeration and a double.
target_compile_options(veltrane_arch INTERFACE -Wno-sign-conversion -Wno-unused-function -Wno-enum-float-conversion)

# The WebAssembly memory grows as the engine asks, up to this; the transposition table lives in it,
# so a Hash of 1024 MB fits and 2048 MB is refused ("Cannot allocate"), the engine keeping its table.
set(WEB_MAXIMUM_MEMORY 2GB)

target_link_options(veltrane PRIVATE
  # main() runs on a thread of its own, so that the runtime's JavaScript thread (Node.js's, or the
  # page's Worker) is never blocked: it hands the input lines over and passes the output on while
  # the command loop waits or a search runs.
  -sPROXY_TO_PTHREAD=1
  -sEXIT_RUNTIME=1
  # Growing shared memory slows JavaScript's reads of it, which here are only the lines in and out.
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=${WEB_MAXIMUM_MEMORY} -Wno-pthreads-mem-growth
  # The search recurses as deeply as natively, where a thread gets 8 MB.
  -sTOTAL_STACK=8MB -sDEFAULT_PTHREAD_STACK_SIZE=8MB
  -sEXPORTED_FUNCTIONS=_main,_veltrane_input_line,_veltrane_input_end
  -sEXPORTED_RUNTIME_METHODS=ccall
  # The machine's files under Node.js (src/platform.pre.js).
  -lnodefs.js
  --pre-js ${CMAKE_SOURCE_DIR}/src/platform.pre.js)
set_property(TARGET veltrane APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform.pre.js)
# Debian's emscripten optimises the JavaScript at the link with the system's acorn, which Node.js finds
# only through NODE_PATH; the link gets it, so the build needs nothing set beforehand.
if(EXISTS /usr/share/nodejs/acorn)
  set_property(TARGET veltrane PROPERTY CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# build-web/web/: the page, the engine's Worker and the engine, with the board (chessground) and the
# rules (chessops) from npm, installed by `npm ci` from web/package-lock.json into build-web/npm/.
find_program(NPM_PROGRAM npm)
if(NOT NPM_PROGRAM)
  message(FATAL_ERROR "The web page needs npm (Debian package npm, or Node.js's own) for its board and rules")
endif()
set(WEB_SOURCE ${CMAKE_SOURCE_DIR}/web)
set(WEB_NPM ${CMAKE_BINARY_DIR}/npm)
set(WEB_OUT ${CMAKE_BINARY_DIR}/web)
set(WEB_MODULES ${WEB_NPM}/node_modules)
add_custom_command(
  OUTPUT ${WEB_MODULES}/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_NPM}
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SOURCE}/package.json ${WEB_SOURCE}/package-lock.json ${WEB_NPM}
  # The lock's exact versions; one package's engine field asks for a newer Node.js than the page needs.
  COMMAND ${NPM_PROGRAM} ci --prefix ${WEB_NPM} --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${WEB_SOURCE}/package.json ${WEB_SOURCE}/package-lock.json
  COMMENT "npm ci: the page's board and rules"
  VERBATIM)
set(WEB_PAGE_FILES index.html page.css app.js veltrane-worker.js)
list(TRANSFORM WEB_PAGE_FILES PREPEND ${WEB_SOURCE}/ OUTPUT_VARIABLE web_page_sources)
add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_OUT}/vendor/chessground ${WEB_OUT}/vendor/chessops
          ${WEB_OUT}/vendor/badrap-result
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_page_sources} ${WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:veltrane>/veltrane.js
          $<TARGET_FILE_DIR:veltrane>/veltrane.wasm $<TARGET_FILE_DIR:veltrane>/veltrane.worker.js ${WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_MODULES}/chessground/dist/chessground.min.js
          ${WEB_MODULES}/chessground/assets/chessground.base.css ${WEB_MODULES}/chessground/assets/chessground.brown.css
          ${WEB_MODULES}/chessground/assets/chessground.cburnett.css ${WEB_MODULES}/chessground/LICENSE
          ${WEB_OUT}/vendor/chessground
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${WEB_MODULES}/chessops/dist/esm ${WEB_OUT}/vendor/chessops
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_MODULES}/chessops/LICENSE.txt ${WEB_OUT}/vendor/chessops
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_MODULES}/@badrap/result/dist/mjs/index.mjs
          ${WEB_MODULES}/@badrap/result/LICENSE ${WEB_OUT}/vendor/badrap-result
  DEPENDS veltrane ${WEB_MODULES}/.package-lock.json ${web_page_sources}
  COMMENT "The page in ${WEB_OUT}"
  VERBATIM)
