// The web build's tests, outside CTest (the native builds have no web engine):
//   node tests/web_test.mjs [build folder = build-web] [--node-only]
// Under Node.js: the short bench's node count, a positions file read, a piped UCI session, a Hash beyond the WebAssembly
// memory refused, "go infinite" held until "stop" with 4 threads. In headless Chromium (Debian's
// /usr/bin/chromium, driven by playwright-core from the build's npm folder), on the page served as
// web/serve.js serves it: the Worker's uci, isready, a search with Threads 4 and "go infinite" until
// "stop"; the page loading without errors, a move on the board answered by a legal move, a screenshot
// (web-test-screenshot.png in the build folder), a FEN analysed until Stop; and, served without the isolation headers, the page
// saying that it cannot run threads. Each check has a time limit; the last line counts them.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const nodeOnly = args.includes('--node-only');
const build = path.resolve(args.find((a) => !a.startsWith('--')) || path.join(repo, 'build-web'));
const requireFromBuild = createRequire(path.join(build, 'npm', 'package.json'));
// chessops as the page loads it (its CommonJS form does not load under Node.js 20).
const chessops = (name) => import(pathToFileURL(path.join(build, 'npm/node_modules/chessops/dist/esm', name)));
const {Chess} = await chessops('chess.js');
const {parseFen} = await chessops('fen.js');
const {parseUci} = await chessops('util.js');
const {serve} = createRequire(import.meta.url)(path.join(repo, 'web', 'serve.js'));

const ShortBenchNodes = 621210;
const Chromium = process.env.CHROMIUM || '/usr/bin/chromium';

let passed = 0;
let failed = 0;

// Runs one check within its time limit; a failure is named with its reason and the run goes on.
async function check(name, seconds, body) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no result within ${seconds} s`)), seconds * 1000);
  });
  const started = Date.now();
  try {
    await Promise.race([body(), limit]);
    passed++;
    console.log(`=== web: ${name}: ok (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    failed++;
    console.log(`=== web: ${name}: FAILED: ${error.message}`);
  } finally {
    clearTimeout(timer);
  }
}

function expect(condition, message) {
  if (!condition)
    throw new Error(message);
}

// Whether `uci` is a legal move after `moves` from the start position.
function legal_after(moves, uci) {
  const pos = Chess.fromSetup(parseFen('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1').unwrap()).unwrap();
  for (const m of moves)
    pos.play(parseUci(m));
  const move = parseUci(uci);
  return Boolean(move) && pos.isLegal(move);
}

// ---- Node.js ---------------------------------------------------------------------------------------

// The engine under Node.js as a child process with its lines collected, killed when the check ends.
class NodeEngine {
  constructor(engineArgs = []) {
    this.lines = [];
    this.stderr = '';
    this.waiters = [];
    this.child = spawn(process.execPath, [path.join(build, 'veltrane.js'), ...engineArgs],
                       {cwd: build, stdio: ['pipe', 'pipe', 'pipe']});  // its bench.txt there
    let pending = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (text) => {
      const parts = (pending + text).split('\n');
      pending = parts.pop();
      this.lines.push(...parts);
      this.waiters.forEach((w) => w());
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text) => (this.stderr += text));
    // Once its output is read to the end as well.
    this.exited = new Promise((resolve) => this.child.on('close', (code) => resolve(code)));
  }

  send(line) {
    this.child.stdin.write(line + '\n');
  }

  // The index of the first line from `from` on that matches, once there is one.
  wait_for(pattern, from = 0) {
    return new Promise((resolve) => {
      const look = () => {
        const at = this.lines.findIndex((l, i) => i >= from && pattern.test(l));
        if (at >= 0) {
          this.waiters = this.waiters.filter((w) => w !== look);
          resolve(at);
        }
      };
      this.waiters.push(look);
      look();
    });
  }

  kill() {
    this.child.kill('SIGKILL');
  }
}

async function with_engine(engineArgs, body) {
  const engine = new NodeEngine(engineArgs);
  try {
    return await body(engine);
  } finally {
    engine.kill();
  }
}

function bestmove_of(line) {
  return line.split(/\s+/)[1];
}

async function node_checks() {
  await check('Node.js: bench 16 1 6 searches the native tree', 120, () => with_engine(['bench', '16', '1', '6'], async (e) => {
    e.child.stdin.end();
    const code = await e.exited;
    const nodes = /Nodes searched\s*:\s*(\d+)/.exec(e.stderr);
    expect(code === 0, `exit status ${code}`);
    expect(nodes && Number(nodes[1]) === ShortBenchNodes, `nodes ${nodes && nodes[1]}, not ${ShortBenchNodes}`);
  }));

  await check('Node.js: bench reads a positions file of the machine', 60, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-web-'));
    try {
      fs.writeFileSync(path.join(folder, 'two.fen'), '8/8/8/8/8/5k2/8/4K2R w K - 0 1\n8/8/8/8/8/5k2/8/Q3K3 w - - 0 1\n');
      await with_engine(['bench', '16', '1', '4', path.join(folder, 'two.fen')], async (e) => {
        e.child.stdin.end();
        const code = await e.exited;
        expect(code === 0, `exit status ${code}: ${e.stderr}`);
        expect(/Bench position: 2\/2/.test(e.stderr) && !/Unable to open/.test(e.stderr), e.stderr.slice(-300));
      });
    } finally {
      fs.rmSync(folder, {recursive: true, force: true});
    }
  });

  await check('Node.js: a piped session answers uciok, readyok and a legal bestmove', 60, () => with_engine([], async (e) => {
    for (const line of ['uci', 'isready', 'position startpos moves e2e4', 'go depth 8', 'quit'])
      e.send(line);
    e.child.stdin.end();
    const code = await e.exited;
    const best = e.lines.find((l) => l.startsWith('bestmove'));
    expect(code === 0, `exit status ${code}`);
    expect(e.lines.includes('uciok') && e.lines.includes('readyok'), 'no uciok or readyok');
    expect(best && legal_after(['e2e4'], bestmove_of(best)), `no legal bestmove: ${best}`);
  }));

  await check('Node.js: a Hash beyond the memory is refused, the table kept', 60, () => with_engine([], async (e) => {
    e.send('setoption name Hash value 2048');
    e.send('isready');
    await e.wait_for(/^readyok$/);
    const refusal = e.lines.find((l) => l.startsWith('info string Cannot allocate 2048 MB'));
    expect(refusal && refusal.endsWith('keeping 32 MB'), `no refusal keeping 32 MB: ${refusal}`);
  }));

  await check('Node.js: go infinite with 4 threads holds until stop', 60, () => with_engine([], async (e) => {
    e.send('setoption name Threads value 4');
    e.send('position startpos');
    e.send('go infinite');
    await e.wait_for(/^info depth 6/);
    await new Promise((r) => setTimeout(r, 1500));
    expect(!e.lines.some((l) => l.startsWith('bestmove')), 'bestmove before stop');
    const from = e.lines.length;
    e.send('stop');
    const at = await e.wait_for(/^bestmove/, from);
    expect(legal_after([], bestmove_of(e.lines[at])), `illegal ${e.lines[at]}`);
  }));
}

// ---- Chromium --------------------------------------------------------------------------------------

async function worker_checks(browser, url) {
  const page = await browser.newPage();
  try {
    await page.goto(url + 'index.html');
    await page.evaluate(() => {
      window.testLines = [];
      window.testWorker = new Worker('veltrane-worker.js');
      window.testWorker.onmessage = (event) => window.testLines.push(String(event.data));
    });
    const send = (line) => page.evaluate((l) => window.testWorker.postMessage(l), line);
    const count = () => page.evaluate(() => window.testLines.length);
    const lines = () => page.evaluate(() => window.testLines);
    const wait_for = (pattern, from, seconds) => page.waitForFunction(
        ([source, start]) => window.testLines.slice(start).some((l) => new RegExp(source).test(l)),
        [pattern.source, from], {timeout: seconds * 1000, polling: 50});

    await check('Chromium Worker: answers uci and isready', 60, async () => {
      await send('uci');
      await wait_for(/^uciok$/, 0, 50);
      await send('isready');
      await wait_for(/^readyok$/, 0, 10);
    });
    await check('Chromium Worker: searches with Threads 4', 60, async () => {
      const from = await count();
      await send('setoption name Threads value 4');
      await send('position startpos moves e2e4');
      await send('go depth 12');
      await wait_for(/^bestmove/, from, 50);
      const best = (await lines()).slice(from).find((l) => l.startsWith('bestmove'));
      expect(legal_after(['e2e4'], bestmove_of(best)), `illegal ${best}`);
    });
    await check('Chromium Worker: go infinite holds until stop', 60, async () => {
      let from = await count();
      await send('position startpos');
      await send('go infinite');
      await wait_for(/^info depth 8/, from, 30);
      await page.waitForTimeout(1500);
      expect(!(await lines()).slice(from).some((l) => l.startsWith('bestmove')), 'bestmove before stop');
      from = await count();
      await send('stop');
      await wait_for(/^bestmove/, from, 10);
    });
  } finally {
    await page.close();
  }
}

// The square's centre on the board, White at the bottom.
async function square_centre(page, square) {
  const box = await page.locator('#board').boundingBox();
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]);
  return {x: box.x + ((file + 0.5) * box.width) / 8, y: box.y + ((8 - rank + 0.5) * box.height) / 8};
}

async function page_checks(browser, url) {
  const page = await browser.newPage({viewport: {width: 1200, height: 800}});
  const problems = [];
  page.on('console', (message) => message.type() === 'error' && problems.push('console: ' + message.text()));
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  try {
    let readyMs = null;
    await check('Chromium page: loads without errors and the engine gets ready', 60, async () => {
      await page.goto(url + 'index.html');
      await page.waitForFunction(() => window.veltrane && window.veltrane.readyMs !== null, null,
                                 {timeout: 50000, polling: 50});
      readyMs = await page.evaluate(() => window.veltrane.readyMs);
      expect(await page.evaluate(() => window.crossOriginIsolated), 'the page is not cross-origin isolated');
      expect(await page.locator('#threads-warning').isHidden(), 'the page shows the no-threads warning');
      expect(problems.length === 0, problems.join('; '));
    });
    if (readyMs !== null)
      console.log(`=== web: page load to readyok: ${Math.round(readyMs)} ms`);
    await check('Chromium page: a move on the board gets a legal reply', 60, async () => {
      await page.fill('#movetime', '0.5');
      for (const square of ['e2', 'e4']) {
        const at = await square_centre(page, square);
        await page.mouse.click(at.x, at.y);
      }
      await page.waitForFunction(() => window.veltrane.state().moves.length >= 2, null,
                                 {timeout: 30000, polling: 50});
      const {moves} = await page.evaluate(() => window.veltrane.state());
      expect(moves[0] === 'e2e4', `the board played ${moves[0]}`);
      expect(moves.length === 2 && legal_after(['e2e4'], moves[1]), `reply ${moves.slice(1)}`);
      await page.waitForTimeout(300);  // the reply's animation
      await page.screenshot({path: path.join(build, 'web-test-screenshot.png')});
      expect(problems.length === 0, problems.join('; '));
    });
    await check('Chromium page: analyses a FEN live until Stop', 60, async () => {
      await page.fill('#fen', '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
      await page.fill('#move-list', '');
      await page.click('#set-position');
      await page.click('#analyse');
      // The back-rank mate: depth, score and best line shown while the search runs.
      await page.waitForFunction(() => document.getElementById('score').textContent === '#1', null,
                                 {timeout: 20000, polling: 50});
      expect((await page.textContent('#pv')).startsWith('Rd8#'), `best line ${await page.textContent('#pv')}`);
      expect(await page.evaluate(() => window.veltrane.state().searching), 'the search ended before Stop');
      await page.click('#stop');
      await page.waitForFunction(() => !window.veltrane.state().searching, null, {timeout: 10000, polling: 50});
      expect(problems.length === 0, problems.join('; '));
    });
  } finally {
    await page.close();
  }
}

async function no_threads_check(browser) {
  const server = await serve(path.join(build, 'web'), 0, {isolated: false});
  const page = await browser.newPage();
  try {
    await check('Chromium page without isolation: says it cannot run threads', 30, async () => {
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
      const warning = page.locator('#threads-warning');
      await warning.waitFor({state: 'visible', timeout: 20000});
      expect(/no SharedArrayBuffer and no threads/.test(await warning.textContent()), 'the warning says otherwise');
    });
  } finally {
    await page.close();
    server.close();
  }
}

async function browser_checks() {
  const {chromium} = requireFromBuild('playwright-core');
  const server = await serve(path.join(build, 'web'), 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  let browser = null;
  try {
    await check('Chromium starts', 60, async () => {
      browser = await chromium.launch({executablePath: Chromium, headless: true});
    });
    if (!browser)
      return;
    await worker_checks(browser, url);
    await page_checks(browser, url);
    await no_threads_check(browser);
  } finally {
    if (browser)
      await browser.close();
    server.close();
  }
}

await node_checks();
if (!nodeOnly)
  await browser_checks();
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
