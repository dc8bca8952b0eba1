// The Node.js worker thread around the engine: the same messages as veltrane-worker.js. The engine's
// loader is a script written for a global scope, which is where it runs here, as its own threads
// run it.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parentPort, workerData} from 'node:worker_threads';

const loader = fileURLToPath(new URL(`engine/${workerData?.engine ?? 'veltrane.js'}`, import.meta.url));
let waiting = [];
let running = false;
let ended = false;

function handOver(line) {
  globalThis.Module.ccall('veltrane_input_line', null, ['string'], [line]);
}

parentPort.on('message', (message) => {
  if (ended)
    return;
  for (const line of String(message).split(/\r?\n/)) {
    if (running)
      handOver(line);
    else
      waiting.push(line);
  }
});

globalThis.Module = {
  arguments: [],
  inputFromStdin: false,
  mainScriptUrlOrBlob: loader,
  print: (line) => parentPort.postMessage(line),
  printErr: (line) => console.warn(line),
  onRuntimeInitialized: () => {
    running = true;
    waiting.forEach(handOver);
    waiting = [];
  },
  onAbort: (what) => parentPort.postMessage({error: `the engine stopped: ${what}`}),
  onExit: (code) => {
    running = false;
    ended = true;
    parentPort.postMessage({exited: code});
  },
};
// What a CommonJS module would see, which the loader expects under Node.js.
Object.assign(globalThis, {require: createRequire(loader), __filename: loader, __dirname: path.dirname(loader)});
// eslint-disable-next-line no-eval -- the loader needs the global scope, as its own threads give it
(0, eval)(fs.readFileSync(loader, 'utf8'));
