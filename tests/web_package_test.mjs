// The npm package of the web build, as a user gets it: `npm pack` in the build's package/ folder, the
// tarball installed into a scratch project, and the engine driven there through its API under
// Node.js (worker threads); and the package's browser Worker in headless Chromium (Debian's, driven
// by playwright-core), served with and without cross-origin isolation.
//   VELTRANE_WEB_BUILD=build-web node --test tests/web_package_test.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {serve} from '../web/serve.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(repo, process.env.VELTRANE_WEB_BUILD || 'build-web');
const chessops = (name) => import(pathToFileURL(path.join(build, 'npm/node_modules/chessops/dist/esm', name)));
const {Chess} = await chessops('chess.js');
const {parseFen} = await chessops('fen.js');
const {parseUci} = await chessops('util.js');

const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const BackRankMate = '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1';
const limit = {timeout: 60000};

// Whether the moves, one after the other, are legal from the position.
function legalLine(fen, moves) {
  const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  for (const uci of moves) {
    const move = parseUci(uci);
    if (!move || !pos.isLegal(move))
      return false;
    pos.play(move);
  }
  return true;
}

let scratch;
let Veltrane;

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-package-'));
  const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], {cwd, encoding: 'utf8'});
  const tarball = npm(['pack', '--pack-destination', scratch], path.join(build, 'package')).trim().split('\n').pop();
  fs.writeFileSync(path.join(scratch, 'package.json'), JSON.stringify({name: 'scratch', private: true, type: 'module'}));
  npm(['install', '--offline', path.join(scratch, tarball)], scratch);
  // Imported by its name from inside the project, so that the package's exports are what resolves it.
  fs.writeFileSync(path.join(scratch, 'engine.js'), "export {Veltrane} from 'veltrane';\n");
}, limit);

after(() => fs.rmSync(scratch, {recursive: true, force: true}));

// A started engine for the body, quit afterwards whatever happens.
async function withEngine(body) {
  Veltrane ??= (await import(pathToFileURL(path.join(scratch, 'engine.js')))).Veltrane;
  const engine = await Veltrane.start({threads: 2, hash: 16});
  try {
    return await body(engine);
  } finally {
    await engine.quit();
  }
}

describe('the installed package', () => {
  test('declares its name, licence, entry and types', () => {
    const folder = path.join(scratch, 'node_modules', 'veltrane');
    const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    assert.equal(manifest.name, 'veltrane');
    assert.equal(manifest.license, 'GPL-3.0-or-later');
    for (const file of [manifest.exports['.'].default, manifest.types, 'engine/veltrane.wasm', 'README.md', 'COPYING'])
      assert.ok(fs.existsSync(path.join(folder, file)), `${file} is missing`);
  });

  test('finds a mate in one and reports it as a mate score', limit, () => withEngine(async (engine) => {
    const seen = [];
    const result = await engine.go({fen: BackRankMate, depth: 8, onInfo: (info) => seen.push(info)});
    assert.equal(result.bestmove, 'd1d8');
    assert.equal(result.info.length, 1);
    assert.deepEqual(result.info[0].score, {mate: 1});
    assert.deepEqual(result.info[0].pv, ['d1d8']);
    assert.ok(seen.length > 0 && seen.every((info) => info.depth >= 1 && Array.isArray(info.pv)));
  }));

  test('MultiPV gives one legal line per multipv, best first', limit, () => withEngine(async (engine) => {
    const moves = ['e2e4', 'e7e5'];
    const fen = StartFen;
    const result = await engine.go({fen, moves, depth: 8, multipv: 3});
    const afterMoves = (line) => legalLine(fen, [...moves, ...line]);
    assert.deepEqual(result.info.map((info) => info.multipv), [1, 2, 3]);
    assert.ok(result.info.every((info) => info.pv.length > 0 && afterMoves(info.pv)), JSON.stringify(result.info));
    assert.equal(new Set(result.info.map((info) => info.pv[0])).size, 3, 'the lines start with the same move');
    assert.equal(result.bestmove, result.info[0].pv[0]);
    const scores = result.info.map((info) => info.score.cp);
    assert.ok(scores[0] >= scores[1] && scores[1] >= scores[2], `scores ${scores}`);
  }));

  test('go infinite holds until stop, which resolves with its result', limit, () => withEngine(async (engine) => {
    let deep;
    const reached = new Promise((resolve) => (deep = resolve));
    let settled = false;
    const search = engine.go({infinite: true, onInfo: (info) => info.depth >= 6 && deep()});
    search.then(() => (settled = true));
    await reached;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(settled, false, 'the infinite search ended by itself');
    const stopped = await engine.stop();
    assert.equal(await search, stopped);
    assert.ok(legalLine(StartFen, [stopped.bestmove]), stopped.bestmove);
    assert.equal(await engine.stop(), null);
  }));

  test('a new go stops the old search, each answering for its own position', limit, () => withEngine(async (engine) => {
    const old = engine.go({infinite: true});
    await new Promise((resolve) => setTimeout(resolve, 300));
    const fresh = engine.go({moves: ['e2e4'], depth: 6});
    const [oldResult, freshResult] = await Promise.all([old, fresh]);
    assert.ok(legalLine(StartFen, [oldResult.bestmove]), `old ${oldResult.bestmove}`);
    assert.ok(legalLine(StartFen, ['e2e4', freshResult.bestmove]), `new ${freshResult.bestmove}`);
  }));

  test('raw lines: onLine sees every line until unsubscribed, send passes one through', limit, () => withEngine(async (engine) => {
    const lines = [];
    const unsubscribe = engine.onLine((line) => lines.push(line));
    engine.send('uci');
    await engine.ready();
    assert.ok(lines.includes('uciok') && lines.includes('readyok'), lines.join('|'));
    unsubscribe();
    await engine.ready();
    assert.equal(lines.filter((line) => line === 'readyok').length, 1);
  }));

  test('a mated side has no best move; a refused position rejects, saying why', limit, () => withEngine(async (engine) => {
    const result = await engine.go({fen: '3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1', depth: 4});
    assert.equal(result.bestmove, null);
    await assert.rejects(engine.go({fen: '8/8/8/8 w - - 0 1', depth: 4}), /refused/);
    await assert.rejects(engine.go({moves: ['e2e4', 'e2e4'], depth: 4}), /Illegal move e2e4.*refused/);
    assert.ok(legalLine(StartFen, [(await engine.go({depth: 4})).bestmove]), 'the engine went on');
  }));

  test('errors: a go without a limit rejects, and so does any go after quit', limit, () => withEngine(async (engine) => {
    await assert.rejects(engine.go({fen: StartFen}), /depth, movetime, nodes or infinite/);
    assert.ok((await engine.go({depth: 2})).bestmove, 'the engine went on after the bad go');
    await engine.quit();
    await assert.rejects(engine.go({depth: 1}), /quit/);
    assert.throws(() => engine.send('isready'), /quit/);
  }));

  test('without isolation, the one-thread engine: a mate in one, Threads held to 1', limit, async () => {
    Veltrane ??= (await import(pathToFileURL(path.join(scratch, 'engine.js')))).Veltrane;
    globalThis.crossOriginIsolated = false;
    try {
      assert.equal(Veltrane.isolated, false);
      const engine = await Veltrane.start({threads: 4});
      const lines = [];
      engine.onLine((line) => lines.push(line));
      engine.setOption('Threads', 4);
      const mate = await engine.go({fen: BackRankMate, depth: 6});
      await engine.quit();
      assert.deepEqual({mode: engine.mode, threads: engine.threads, bestmove: mate.bestmove, score: mate.info[0].score},
                       {mode: 'one-thread', threads: 1, bestmove: 'd1d8', score: {mate: 1}});
      assert.ok(lines.includes('info string Threads 4 held to 1: no more threads can run here'), lines.join('\n'));
    } finally {
      delete globalThis.crossOriginIsolated;
    }
  });
});

// The package's folder served as a page would serve it, and a page of that origin to run code in.
async function withBrowserPage(isolated, body) {
  const {chromium} = createRequire(path.join(build, 'npm', 'package.json'))('playwright-core');
  const server = await serve(path.join(build, 'package'), 0, {isolated});
  const browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true});
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/package.json`);
    await body(page);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
}

describe('the package in Chromium', () => {
  // A mate in one, then go infinite stopped; the engine's mode and threads with it.
  const mateThenStop = (page) => page.evaluate(async (fen) => {
    const {Veltrane: Engine} = await import('/veltrane.js');
    const engine = await Engine.start({threads: 2});
    const mate = await engine.go({fen, depth: 6});
    const search = engine.go({infinite: true});
    await new Promise((resolve) => setTimeout(resolve, 500));
    const stopped = await engine.stop();
    const same = stopped === (await search);
    await engine.quit();
    return {mode: engine.mode, threads: engine.threads, bestmove: mate.bestmove, score: mate.info[0].score, same,
            stopped: stopped.bestmove, depth: stopped.info[0]?.depth};
  }, BackRankMate);

  for (const [isolated, mode, threads] of [[true, 'threads', 2], [false, 'one-thread', 1]]) {
    const name = isolated ? 'a cross-origin isolated page' : 'a page without isolation, on one thread';
    test(`${name}: a mate in one, then go infinite until stop`, limit, () => withBrowserPage(isolated, async (page) => {
      const found = await mateThenStop(page);
      assert.deepEqual({mode: found.mode, threads: found.threads, bestmove: found.bestmove, score: found.score, same: found.same},
                       {mode, threads, bestmove: 'd1d8', score: {mate: 1}, same: true});
      assert.ok(legalLine(StartFen, [found.stopped]), found.stopped);
      assert.ok(found.depth >= 4, `the infinite search reached depth ${found.depth} only`);
    }));
  }
});
