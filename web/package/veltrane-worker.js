// The browser's Worker around the engine (a classic script, which the engine's loader needs): each
// message to it is a UCI line, each line the engine prints comes back as a message, and a failure
// comes back as {error}. veltrane.js starts it, naming the engine's loader in engine/ beside it
// (?engine=veltrane.js with threads, veltrane-single.js on one thread).
'use strict';

const engineFolder = new URL('engine/', self.location.href).href;
const threaded = new URL(self.location.href).searchParams.get('engine') !== 'veltrane-single.js';
const engineScript = threaded ? 'veltrane.js' : 'veltrane-single.js';
let waiting = [];
let running = false;
let ended = false;

function handOver(line) {
  self.Module.ccall('veltrane_input_line', null, ['string'], [line]);
}

self.onmessage = (event) => {
  if (ended)
    return;
  for (const line of String(event.data).split(/\r?\n/)) {
    if (running)
      handOver(line);
    else
      waiting.push(line);
  }
};

self.Module = {
  arguments: [],
  // The lines come from the messages, not from standard input.
  inputFromStdin: false,
  locateFile: (file) => engineFolder + file,
  // The engine's own threads load the engine, not this script.
  mainScriptUrlOrBlob: engineFolder + engineScript,
  print: (line) => self.postMessage(line),
  printErr: (line) => console.warn(line),
  onRuntimeInitialized: () => {
    running = true;
    waiting.forEach(handOver);
    waiting = [];
  },
  onAbort: (what) => self.postMessage({error: `the engine stopped: ${what}`}),
  onExit: (code) => {
    running = false;
    ended = true;
    self.postMessage({exited: code});
  },
};

if (threaded && typeof SharedArrayBuffer === 'undefined')
  self.postMessage({error: 'no SharedArrayBuffer here (the page is not cross-origin isolated)'});
else
  self.importScripts(engineFolder + engineScript);
