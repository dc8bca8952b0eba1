// veltrane as a Worker that speaks UCI by messages, as web front ends expect: each message to it is
// a UCI line (a string), and each line the engine prints comes back as a message. Start it with
// new Worker("veltrane-worker.js") from a page in this folder. Its threads need the page to be
// cross-origin isolated (served with Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp): without that the browser has no SharedArrayBuffer,
// and the Worker answers only with an "info string" saying so.
'use strict';

// Lines that arrive before the engine is loaded wait here, in their order.
let waiting = [];
let running = false;
let ended = false;

function hand_over(line) {
  Module.ccall('veltrane_input_line', null, ['string'], [line]);
}

onmessage = (event) => {
  if (ended)
    return;
  for (const line of String(event.data).replace(/\r?\n$/, '').split(/\r?\n/)) {
    if (running)
      hand_over(line);
    else
      waiting.push(line);
  }
};

var Module = {
  arguments: [],
  // The lines come from the messages, not from standard input (src/platform.pre.js).
  inputFromStdin: false,
  // The engine's own threads load the engine, not this script.
  mainScriptUrlOrBlob: 'veltrane.js',
  print: (line) => postMessage(line),
  printErr: (line) => console.warn(line),
  onRuntimeInitialized: () => {
    running = true;
    waiting.forEach(hand_over);
    waiting = [];
  },
  // After "quit" the engine is gone; later messages are dropped.
  onExit: () => {
    running = false;
    ended = true;
  },
};

if (typeof SharedArrayBuffer === 'undefined') {
  ended = true;
  postMessage('info string This browser gives this page no SharedArrayBuffer (it is not cross-origin ' +
              'isolated), so the engine cannot run its threads and does not start');
} else {
  importScripts('veltrane.js');
}
