// Nodes per second of the native engine, the web engine under Node.js and in headless Chromium, one
// after the other on the same searches (a fixed time on each of three positions, Hash 64), for each
// thread count given; and the page's time from load to readyok. Prints figures, checks nothing.
//   node tests/web_speed.mjs NATIVE_ENGINE [web build folder = build-web] [seconds = 5] [threads = 1,4]
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [native, buildArg, secondsArg, threadsArg] = process.argv.slice(2);
if (!native) {
  console.error('usage: node tests/web_speed.mjs NATIVE_ENGINE [web build folder] [seconds] [threads,...]');
  process.exit(1);
}
const build = path.resolve(buildArg || path.join(repo, 'build-web'));
const seconds = Number(secondsArg || 5);
const threadCounts = (threadsArg || '1,4').split(',').map(Number);
const requireFromBuild = createRequire(path.join(build, 'npm', 'package.json'));
const {serve} = createRequire(import.meta.url)(path.join(repo, 'web', 'serve.js'));

const Positions = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
];

// The UCI lines of one sitting: the searches one after the other, each ended by its bestmove.
function script(threads) {
  const lines = ['uci', `setoption name Threads value ${threads}`, 'setoption name Hash value 64', 'isready'];
  return lines.concat(...Positions.map((fen) => ['ucinewgame', `position fen ${fen}`, `go movetime ${seconds * 1000}`]));
}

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

// A process speaking UCI on its standard streams: the script, then the lines until the last bestmove.
function run_process(command, args, threads) {
  return new Promise((resolve) => {
    const child = spawn(command, args, {stdio: ['pipe', 'pipe', 'ignore']});
    const lines = [];
    let pending = '';
    let answers = 0;
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      const parts = (pending + text).split('\n');
      pending = parts.pop();
      for (const line of parts) {
        lines.push(line);
        if (line.startsWith('bestmove') && ++answers === Positions.length) {
          child.stdin.end('quit\n');
          resolve(lines);
        }
      }
    });
    child.stdin.write(script(threads).join('\n') + '\n');
  });
}

async function run_chromium(page, threads) {
  return page.evaluate(([lines, searches]) => new Promise((resolve) => {
    const worker = new Worker('veltrane-worker.js');
    const out = [];
    let answers = 0;
    worker.onmessage = (event) => {
      out.push(String(event.data));
      if (out[out.length - 1].startsWith('bestmove') && ++answers === searches) {
        worker.terminate();
        resolve(out);
      }
    };
    lines.forEach((line) => worker.postMessage(line));
  }), [script(threads), Positions.length]);
}

const {chromium} = requireFromBuild('playwright-core');
const server = await serve(path.join(build, 'web'), 0);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true});
const page = await browser.newPage();
await page.goto(url + 'index.html');
await page.waitForFunction(() => window.veltrane.readyMs !== null, null, {timeout: 60000});
console.log(`page load to readyok: ${Math.round(await page.evaluate(() => window.veltrane.readyMs))} ms`);
await page.goto(url + 'veltrane-worker.js');  // an empty page of the same origin for the Worker
for (const threads of threadCounts) {
  const figures = {
    native: speed(await run_process(native, [], threads)),
    'Node.js': speed(await run_process(process.execPath, [path.join(build, 'veltrane.js')], threads)),
    Chromium: speed(await run_chromium(page, threads)),
  };
  const text = Object.entries(figures).map(([name, nps]) => `${name} ${(nps / 1e6).toFixed(2)} M`);
  console.log(`${threads} thread${threads > 1 ? 's' : ''}: ${text.join(', ')} nodes per second ` +
              `(web/native: Node.js ${(figures['Node.js'] / figures.native).toFixed(2)}, ` +
              `Chromium ${(figures.Chromium / figures.native).toFixed(2)})`);
}
await browser.close();
server.close();
