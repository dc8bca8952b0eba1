// Nodes per second of the native engine and of the web engine's npm package under Node.js and in
// headless Chromium, one after the other on the same searches (a fixed time on each of three
// positions, Hash 64), for each thread count given, with the ratios web/native; then the package's
// one-thread engine (that of a page without cross-origin isolation) against the threaded one on one
// thread. Prints figures, checks nothing.
//   node tests/web_speed.mjs NATIVE_ENGINE [web build folder = build-web] [seconds = 5] [threads = 1,4]
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {serve} from '../web/serve.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [native, buildArg, secondsArg, threadsArg] = process.argv.slice(2);
if (!native) {
  console.error('usage: node tests/web_speed.mjs NATIVE_ENGINE [web build folder] [seconds] [threads,...]');
  process.exit(1);
}
const build = path.resolve(buildArg || path.join(repo, 'build-web'));
const seconds = Number(secondsArg || 5);
const threadCounts = (threadsArg || '1,4').split(',').map(Number);
const {chromium} = createRequire(path.join(build, 'npm', 'package.json'))('playwright-core');
const {Veltrane} = await import(pathToFileURL(path.join(build, 'package', 'veltrane.js')));

const positions = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
];

// Total nodes over total milliseconds, from the last "info ... nodes N ... time T" before each bestmove.
function speed(lines) {
  let nodes = 0;
  let ms = 0;
  let last = null;
  for (const line of lines) {
    if (line.startsWith('info') && / nodes \d+/.test(line) && / time \d+/.test(line))
      last = line;
    if (line.startsWith('bestmove') && last) {
      nodes += Number(/ nodes (\d+)/.exec(last)[1]);
      ms += Number(/ time (\d+)/.exec(last)[1]);
      last = null;
    }
  }
  return (nodes / ms) * 1000;
}

// The native engine through its standard streams: the searches one after the other.
function runNative(threads) {
  const script = ['uci', `setoption name Threads value ${threads}`, 'setoption name Hash value 64', 'isready'];
  for (const fen of positions)
    script.push('ucinewgame', `position fen ${fen}`, `go movetime ${seconds * 1000}`);
  return new Promise((resolve) => {
    const child = spawn(native, [], {stdio: ['pipe', 'pipe', 'ignore']});
    const lines = [];
    let pending = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      const parts = (pending + text).split('\n');
      pending = parts.pop();
      for (const line of parts) {
        lines.push(line);
        if (line.startsWith('bestmove') && lines.filter((l) => l.startsWith('bestmove')).length === positions.length) {
          child.stdin.end('quit\n');
          resolve(lines);
        }
      }
    });
    child.stdin.write(script.join('\n') + '\n');
  });
}

// The same searches through the package's API, wherever Veltrane comes from; resolves with the
// lines and the milliseconds start() took.
async function runPackage(Engine, threads, fens, movetime) {
  const started = performance.now();
  const engine = await Engine.start({threads, hash: 64});
  const startMs = performance.now() - started;
  const lines = [];
  engine.onLine((line) => lines.push(line));
  for (const fen of fens) {
    engine.send('ucinewgame');
    await engine.go({fen, movetime});
  }
  await engine.quit();
  return {lines, startMs};
}

const server = await serve(path.join(build, 'web'), 0);
const plainServer = await serve(path.join(build, 'web'), 0, {isolated: false});
const browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true});
// Any page of the origin; the package is loaded from it as the page loads it.
async function openPage(origin) {
  const opened = await browser.newPage();
  await opened.goto(`http://127.0.0.1:${origin.address().port}/veltrane/package.json`);
  return opened;
}
const page = await openPage(server);
const runChromium = (threads, on = page) => on.evaluate(async ([source, count, fens, movetime]) => {
  const {Veltrane: Engine} = await import('/veltrane/veltrane.js');
  const run = new Function(`return ${source}`)();
  return run(Engine, count, fens, movetime);
}, [runPackage.toString(), threads, positions, seconds * 1000]);

for (const threads of threadCounts) {
  const nativeNps = speed(await runNative(threads));
  const node = await runPackage(Veltrane, threads, positions, seconds * 1000);
  const browserRun = await runChromium(threads);
  const nodeNps = speed(node.lines);
  const chromiumNps = speed(browserRun.lines);
  const million = (nps) => `${(nps / 1e6).toFixed(2)} M`;
  console.log(`${threads} thread${threads > 1 ? 's' : ''}: native ${million(nativeNps)}, Node.js ${million(nodeNps)}, ` +
              `Chromium ${million(chromiumNps)} nodes per second (web/native: Node.js ` +
              `${(nodeNps / nativeNps).toFixed(2)}, Chromium ${(chromiumNps / nativeNps).toFixed(2)}); ` +
              `start() to ready: Node.js ${Math.round(node.startMs)} ms, Chromium ${Math.round(browserRun.startMs)} ms`);
}
// Without isolation the package takes its one-thread engine: so it does under Node.js too when told
// the page is not isolated.
globalThis.crossOriginIsolated = false;
const oneThreadNode = speed((await runPackage(Veltrane, 1, positions, seconds * 1000)).lines);
delete globalThis.crossOriginIsolated;
const threadedNode = speed((await runPackage(Veltrane, 1, positions, seconds * 1000)).lines);
const oneThreadChromium = speed((await runChromium(1, await openPage(plainServer))).lines);
const threadedChromium = speed((await runChromium(1)).lines);
const ratio = (a, b) => (a / b).toFixed(2);
console.log(`the one-thread engine against the threaded one on one thread: Node.js ${(oneThreadNode / 1e6).toFixed(2)} M ` +
            `against ${(threadedNode / 1e6).toFixed(2)} M (${ratio(oneThreadNode, threadedNode)}), Chromium ` +
            `${(oneThreadChromium / 1e6).toFixed(2)} M against ${(threadedChromium / 1e6).toFixed(2)} M ` +
            `(${ratio(oneThreadChromium, threadedChromium)})`);
await browser.close();
server.close();
plainServer.close();
