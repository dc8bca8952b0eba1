# The web build (WebAssembly, Debian's emscripten 3.1.6), configured by
#   emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release && cmake --build build-web -j2
# veltrane.js, with veltrane.wasm and veltrane.worker.js (the pthreads' Worker) beside it, is the
# command-line engine under Node.js (node build-web/veltrane.js [bench ...]) and the engine that the
# npm package's Workers load. veltrane-single.js and veltrane-single.wasm are the same engine on one
# thread, for a page without shared memory (one not cross-origin isolated).

# WebAssembly's integers are 64 bits wide, though its pointers are 32: the engine's 64-bit arithmetic
# (sliding-attack multipliers, bit scans) is the fast one there (types.h).
target_compile_definitions(veltrane_arch INTERFACE VELTRANE_64BIT_INTEGERS)
# Link-time optimisation: the engine's hot paths cross its modules (the table, the picker, the
# evaluation), and the web build has no other inlining across them. About 5% more nodes per second.
target_compile_options(veltrane_arch INTERFACE -flto)
target_link_options(veltrane_arch INTERFACE -flto)
# The sources are kept free of g++'s warnings. Emscripten's clang adds three kinds that g++ leaves
# out: sign changes under -Wconversion, inline helpers that only assertions use (unused under
# NDEBUG), and arithmetic between an enumeration and a double.
target_compile_options(veltrane_arch INTERFACE -Wno-sign-conversion -Wno-unused-function -Wno-enum-float-conversion)

# The WebAssembly memory grows as the engine asks, up to this; the transposition table lives in it,
# so a Hash of 1024 MB fits and 2048 MB is refused ("Cannot allocate"), the engine keeping its table.
set(WEB_MAXIMUM_MEMORY 2GB)

# The threaded engine's objects are compiled for shared memory and atomics, which std::thread needs
# there.
target_compile_options(veltrane_core PUBLIC -pthread)
target_link_options(veltrane_core PUBLIC -pthread)

# The one-thread engine: the same sources without shared memory, which a browser gives only to a
# cross-origin isolated page. Its platform module starts no thread (thread_limit).
add_library(veltrane_core_single STATIC ${VELTRANE_SOURCES})
target_include_directories(veltrane_core_single PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(veltrane_core_single PUBLIC VELTRANE_VERSION="${VELTRANE_VERSION}")
target_link_libraries(veltrane_core_single PUBLIC veltrane_arch)
add_executable(veltrane-single ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(veltrane-single PRIVATE veltrane_core_single)

# Both engines.
set(web_link_options
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=${WEB_MAXIMUM_MEMORY}
  # The search recurses as deeply as natively, where a thread gets 8 MB.
  -sTOTAL_STACK=8MB
  -sEXPORTED_FUNCTIONS=_main,_veltrane_input_line,_veltrane_input_end
  -sEXPORTED_RUNTIME_METHODS=ccall
  # The machine's files under Node.js (src/platform.pre.js).
  -lnodefs.js
  --pre-js ${CMAKE_SOURCE_DIR}/src/platform.pre.js)
target_link_options(veltrane PRIVATE ${web_link_options}
  # main() runs on a thread of its own, so that the runtime's JavaScript thread (Node.js's, or the
  # page's Worker) is never blocked: it hands the input lines over and passes the output on while
  # the command loop waits or a search runs.
  -sPROXY_TO_PTHREAD=1
  -sDEFAULT_PTHREAD_STACK_SIZE=8MB
  # Growing shared memory slows JavaScript's reads of it, which here are only the lines in and out.
  -Wno-pthreads-mem-growth)
target_link_options(veltrane-single PRIVATE ${web_link_options}
  # main() runs on the runtime's JavaScript thread, and hands it back while it waits for a line or a
  # search polls for one (emscripten_sleep in src/platform.cpp): Asyncify unwinds the stack to the
  # event loop and winds it up again, saving the search's frames, however deep, in this buffer.
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=1048576)
foreach(engine veltrane veltrane-single)
  set_property(TARGET ${engine} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform.pre.js)
  # Debian's emscripten optimises the JavaScript at the link with the system's acorn, which Node.js
  # finds only through NODE_PATH; the link gets it, so the build needs nothing set beforehand.
  if(EXISTS /usr/share/nodejs/acorn)
    set_property(TARGET ${engine} PROPERTY CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  endif()
endforeach()

# build-web/package/ (the npm package: the engine, its Workers and the promise-based API of
# web/package/) and build-web/web/ (the page, bundled by esbuild, with the package under veltrane/),
# laid out by web/build.mjs with the tools and libraries that `npm ci` installs from
# web/package-lock.json into build-web/npm/.
find_program(NODE_PROGRAM node)
find_program(NPM_PROGRAM npm)
if(NOT NODE_PROGRAM OR NOT NPM_PROGRAM)
  message(FATAL_ERROR "The web build needs Node.js and npm (Node.js's own, or Debian's nodejs and npm)")
endif()
set(WEB_SOURCE ${CMAKE_SOURCE_DIR}/web)
set(WEB_NPM ${CMAKE_BINARY_DIR}/npm)
set(WEB_MODULES ${WEB_NPM}/node_modules)
add_custom_command(
  OUTPUT ${WEB_MODULES}/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_NPM}
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SOURCE}/package.json ${WEB_SOURCE}/package-lock.json ${WEB_NPM}
  COMMAND ${NPM_PROGRAM} ci --prefix ${WEB_NPM} --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${WEB_SOURCE}/package.json ${WEB_SOURCE}/package-lock.json
  COMMENT "npm ci: the page's libraries and the web tooling"
  VERBATIM)
file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${WEB_SOURCE}/page/* ${WEB_SOURCE}/package/*)
list(APPEND web_sources ${WEB_SOURCE}/index.html ${WEB_SOURCE}/page.css ${WEB_SOURCE}/build.mjs)
add_custom_target(web_page ALL
  COMMAND ${NODE_PROGRAM} ${WEB_SOURCE}/build.mjs ${CMAKE_BINARY_DIR} ${WEB_MODULES}
  DEPENDS veltrane veltrane-single ${WEB_MODULES}/.package-lock.json ${web_sources}
  COMMENT "The npm package in ${CMAKE_BINARY_DIR}/package, the page in ${CMAKE_BINARY_DIR}/web"
  VERBATIM)
