// The JavaScript side of the platform module's web form, run by the loader before anything else
// (--pre-js, cmake/web.cmake).

// Node.js 20 has a fetch of its own, which the loader of emscripten 3.1.6 takes for a browser's: it
// fetches the .wasm file by its path, which fails. This variable hides it from the loader there (a
// CommonJS module's own variable), which then reads the file; elsewhere it is the global fetch.
var fetch = typeof process == 'object' && typeof process.versions == 'object' && process.versions.node
    ? undefined
    : globalThis.fetch;

// Under Node.js the engine sees the machine's files as a native program does (a book, a positions
// file for bench, the search log): each folder at the top of the machine's file system is mounted
// at its own name over the engine's file system in memory, and the current folder is the process's.
function mountHostFiles() {
  require('fs').readdirSync('/', {withFileTypes: true}).forEach(function(entry) {
    if (!entry.isDirectory() || ['dev', 'proc', 'sys'].indexOf(entry.name) >= 0)
      return;
    var folder = '/' + entry.name;
    if (!FS.analyzePath(folder).exists)
      FS.mkdir(folder);
    FS.mount(NODEFS, {root: folder}, folder);
  });
  FS.chdir(process.cwd());
}

// Under Node.js the command loop's lines come from standard input, read here on the runtime's own
// thread without blocking it, so that the engine's output, which passes through it, always flows.
// A page's Worker (web/veltrane-worker.js) sets Module.inputFromStdin to false and hands its
// messages over itself; pthread Workers hand nothing over. The one-thread engine has no
// ENVIRONMENT_IS_PTHREAD.
function readStandardInput() {
  var pending = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', function(text) {
    var lines = (pending + text).split('\n');
    pending = lines.pop();
    lines.forEach(function(line) {
      ccall('veltrane_input_line', null, ['string'], [line.replace(/\r$/, '')]);
    });
  });
  process.stdin.on('end', function() {
    if (pending)
      ccall('veltrane_input_line', null, ['string'], [pending.replace(/\r$/, '')]);
    ccall('veltrane_input_end', null, [], []);
  });
}

Module['preRun'] = [].concat(Module['preRun'] || [], function() {
  var isPthread = typeof ENVIRONMENT_IS_PTHREAD != 'undefined' && ENVIRONMENT_IS_PTHREAD;
  if (!ENVIRONMENT_IS_NODE || isPthread || Module['inputFromStdin'] === false)
    return;
  mountHostFiles();
  readStandardInput();
});
