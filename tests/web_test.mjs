// The web build's tests, outside CTest (the native builds have no web engine):
//   VELTRANE_WEB_BUILD=build-web node --test tests/web_test.mjs    (or: node tests/web_test.mjs build-web)
// Under Node.js, the engine's command line: the short bench's node count and a positions file read
// from the machine's files. In headless Chromium (Debian's /usr/bin/chromium, driven by playwright-core
// from the build's npm folder), the page as web/serve.js serves it, used as a player would: moves,
// analysis, a game against the engine, a review, PGN out and in, links, Chess960, the phone's width,
// and the page without the isolation headers. Screenshots go to the build folder.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {serve} from '../web/serve.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(repo, process.argv[2] || process.env.VELTRANE_WEB_BUILD || 'build-web');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const shortBenchNodes = Number(fs.readFileSync(path.join(repo, 'tests/data/short_bench_signature'), 'utf8').trim());
const reviewGame = fs.readFileSync(path.join(repo, 'tests/data/review_game.pgn'), 'utf8');

// chessops as the page bundles it, to check what the page shows.
const chessops = (name) => import(pathToFileURL(path.join(build, 'npm/node_modules/chessops/dist/esm', name)));
const {Chess} = await chessops('chess.js');
const {parseFen} = await chessops('fen.js');
const {parsePgn} = await chessops('pgn.js');
const {parseSan} = await chessops('san.js');

const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const limit = {timeout: 90000};

// Whether the SAN moves are legal one after the other from the position.
function legalSan(fen, sans) {
  const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  for (const san of sans) {
    const move = parseSan(pos, san);
    if (!move)
      return false;
    pos.play(move);
  }
  return true;
}

function runEngine(args, engine = 'veltrane.js') {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(build, engine), ...args],
                        {cwd: build, stdio: ['pipe', 'ignore', 'pipe']});
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => (stderr += text));
    child.stdin.end();
    child.on('close', (code) => resolve({code, stderr}));
  });
}

describe('the engine under Node.js', () => {
  for (const engine of ['veltrane.js', 'veltrane-single.js']) {
    test(`bench 16 1 6 searches the native tree (${engine})`, {timeout: 180000}, async () => {
      const {code, stderr} = await runEngine(['bench', '16', '1', '6'], engine);
      assert.equal(code, 0);
      assert.equal(Number(/Nodes searched\s*:\s*(\d+)/.exec(stderr)?.[1]), shortBenchNodes);
    });
  }

  test('bench reads a positions file of the machine', limit, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-web-'));
    try {
      const file = path.join(folder, 'two.fen');
      fs.writeFileSync(file, '8/8/8/8/8/5k2/8/4K2R w K - 0 1\n8/8/8/8/8/5k2/8/Q3K3 w - - 0 1\n');
      const {code, stderr} = await runEngine(['bench', '16', '1', '4', file]);
      assert.equal(code, 0, stderr);
      assert.match(stderr, /Bench position: 2\/2/);
    } finally {
      fs.rmSync(folder, {recursive: true, force: true});
    }
  });
});

let browser;
let isolatedServer;
let plainServer;
const urlOf = (server) => `http://127.0.0.1:${server.address().port}/index.html`;

describe('the page in Chromium', () => {
  before(async () => {
    const {chromium} = createRequire(path.join(build, 'npm', 'package.json'))('playwright-core');
    [browser, isolatedServer, plainServer] = await Promise.all([
      chromium.launch({executablePath: chromiumPath, headless: true}),
      serve(path.join(build, 'web'), 0),
      serve(path.join(build, 'web'), 0, {isolated: false}),
    ]);
  });

  after(async () => {
    await browser?.close();
    isolatedServer?.close();
    plainServer?.close();
  });

  // A fresh page, with its console errors collected; `ready` waits for the engine.
  async function openPage({hash = '', viewport = {width: 1280, height: 800}, server = isolatedServer,
                           ready = true} = {}) {
    const page = await browser.newPage({viewport});
    const problems = [];
    page.on('console', (message) => message.type() === 'error' && problems.push(`console: ${message.text()}`));
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.goto(urlOf(server) + hash);
    if (ready)
      await page.waitForFunction(() => window.veltrane?.state().ready, null, {timeout: 60000, polling: 50});
    page.problems = problems;
    return page;
  }

  async function closePage(page) {
    assert.deepEqual(page.problems, []);
    await page.close();
  }

  const state = (page) => page.evaluate(() => window.veltrane.state());
  const waitFor = (page, test, arg) => page.waitForFunction(test, arg, {timeout: 60000, polling: 50});

  // Clicks one square then another, whichever way the board is turned, and waits for the board to
  // take the move (chessground hands it over a moment later) or to offer the promotion choice.
  async function clickMove(page, from, to) {
    const before = (await state(page)).moves.join(' ');
    const box = await page.locator('#board').boundingBox();
    const white = (await page.locator('#board.orientation-white').count()) > 0;
    for (const square of [from, to]) {
      const file = square.charCodeAt(0) - 97;
      const rank = Number(square[1]) - 1;
      const column = white ? file : 7 - file;
      const row = white ? 7 - rank : rank;
      await page.mouse.click(box.x + ((column + 0.5) * box.width) / 8, box.y + ((row + 0.5) * box.height) / 8);
    }
    await waitFor(page, (moves) => window.veltrane.state().moves.join(' ') !== moves ||
                                   !document.getElementById('promotion').hidden, before);
  }

  // The number of bestmove lines the engine has printed: an answer arrived when it grows.
  const answers = (page) => page.evaluate(() => (document.getElementById('log').textContent.match(/^bestmove/gm) ?? [])
    .length);
  const answered = (page, count) => page.waitForFunction((seen) => {
    const now = document.getElementById('log').textContent.match(/^bestmove/gm) ?? [];
    return now.length > seen;
  }, count, {timeout: 60000, polling: 50});

  test('loads cross-origin isolated, threads from the package default, no hints before asked', limit, async () => {
    const page = await openPage();
    const threads = await page.inputValue('#threads');
    const expected = await page.evaluate(async () => (await import('./veltrane/veltrane.js')).Veltrane.defaultThreads);
    assert.equal(Number(threads), expected);
    assert.ok(await page.evaluate(() => window.crossOriginIsolated));
    assert.ok(await page.locator('#engine-note').isHidden());
    assert.deepEqual((await state(page)).lines, []);
    await closePage(page);
  });

  test('a game against the engine, played on the board, ends in a mate named as such', limit, async () => {
    // White's king and rook against the lone king: the engine (White) mates; Black's moves are clicked.
    const page = await openPage({hash: '#fen=k7/8/2K5/8/8/8/8/7R%20w%20-%20-%200%201'});
    await page.click('#analyse');  // the link analyses; a game needs none
    await page.click('#play-panel summary');
    await page.selectOption('#side', 'black');
    await page.fill('#movetime', '0.2');
    await page.click('#play-here');
    for (let turn = 0; turn < 12; turn++) {
      await waitFor(page, () => {
        const s = window.veltrane.state();
        return s.end || (!s.thinking && s.moves.length % 2 === 1);
      });
      const now = await state(page);
      if (now.end)
        break;
      assert.equal(now.lines.length, 0, 'engine lines shown during a game');
      assert.ok(await page.locator('#engine-output').isHidden());
      const reply = await page.evaluate(() => {
        const dests = [...document.querySelectorAll('#board square.move-dest')];
        return dests.length ? null : 'no destinations before a selection';
      });
      assert.equal(reply, 'no destinations before a selection');
      const move = blackKingMove(now.fen);
      await clickMove(page, move.slice(0, 2), move.slice(2, 4));
      await waitFor(page, (count) => window.veltrane.state().moves.length > count, now.moves.length);
    }
    const end = await state(page);
    assert.equal(end.end, 'Checkmate: White wins');
    assert.match(await page.textContent('#status'), /Checkmate: White wins/);
    assert.match(await page.textContent('#move-list'), /Checkmate: White wins/);
    await closePage(page);
  });

  // Black's first legal king move (the lone king has no other piece).
  function blackKingMove(fen) {
    const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
    const [from, dests] = [...pos.allDests()].find(([, squares]) => squares.nonEmpty());
    const name = (square) => `${'abcdefgh'[square & 7]}${(square >> 3) + 1}`;
    return name(from) + name([...dests][0]);
  }

  test('MultiPV 3 shows three lines of legal SAN, arrows and the bar, live, following the steps', limit, async () => {
    const page = await openPage({hash: '#fen=' + encodeURIComponent(StartFen) + '&moves=e2e4,e7e5,g1f3'});
    await page.selectOption('#multipv', '3');
    const opened = await state(page);
    assert.deepEqual(opened.sans, ['e4', 'e5', 'Nf3']);
    assert.ok(opened.analysing, 'a link analyses its position');
    const fenAfter = opened.fen;
    await waitFor(page, () => {
      const {lines} = window.veltrane.state();
      return lines.length === 3 && lines.every((line) => line.depth >= 6);
    });
    for (const line of (await state(page)).lines)
      assert.ok(line.san.length && legalSan(fenAfter, line.san), `line ${line.san.join(' ')}`);
    await page.locator('#lines li').nth(2).waitFor();
    assert.ok((await page.locator('#board .cg-shapes line').count()) >= 1, 'no arrows');
    await page.screenshot({path: path.join(build, 'web-test-1280x800.png')});
    assert.notEqual(await page.getAttribute('#eval-bar', 'aria-valuenow'), null);
    assert.match(await page.textContent('#status'), /after 2\. Nf3/);
    // A step back: the lines of the new position replace the old ones.
    await page.keyboard.press('ArrowLeft');
    const back = await state(page);
    assert.equal(back.ply, 2);
    await waitFor(page, () => window.veltrane.state().lines.length === 3);
    for (const line of (await state(page)).lines)
      assert.ok(legalSan(back.fen, line.san), `after the step: ${line.san.join(' ')}`);
    await page.click('#flip');
    assert.equal(await page.locator('#board.orientation-black').count(), 1);
    assert.match(await page.getAttribute('#eval-bar', 'class'), /flipped/);
    await page.click('#analyse');
    await waitFor(page, () => !window.veltrane.state().searching);
    await closePage(page);
  });

  test('neither New game nor a take-back nor a move during a search lets an old answer through', limit, async () => {
    const page = await openPage();
    await page.click('#play-panel summary');
    await page.fill('#movetime', '3');
    await page.click('#new-game');
    await clickMove(page, 'e2', 'e4');
    await waitFor(page, () => window.veltrane.state().thinking);
    let seen = await answers(page);
    await page.click('#new-game');
    await answered(page, seen);
    let now = await state(page);
    assert.deepEqual(now.moves, []);
    assert.doesNotMatch(now.status, /legal/);

    await clickMove(page, 'd2', 'd4');
    await waitFor(page, () => window.veltrane.state().thinking);
    seen = await answers(page);
    await page.click('#take-back');
    await answered(page, seen);
    now = await state(page);
    assert.deepEqual(now.moves, []);
    assert.equal(now.status, 'Your move.');

    // A step back while the engine thinks: its answer is still the reply to the game's last move.
    await page.fill('#movetime', '0.5');
    await clickMove(page, 'e2', 'e4');
    await waitFor(page, () => window.veltrane.state().thinking);
    await page.keyboard.press('ArrowLeft');
    await waitFor(page, () => window.veltrane.state().moves.length === 2);
    now = await state(page);
    assert.ok(legalSan(StartFen, now.sans), now.sans.join(' '));
    assert.equal(now.ply, 2);
    await page.click('#new-game');

    // Analysing, a move on the board: only lines of the new position appear.
    await page.click('#analyse');
    await waitFor(page, () => window.veltrane.state().lines.length > 0);
    await clickMove(page, 'g1', 'f3');
    const moved = await state(page);
    assert.deepEqual(moved.moves, ['g1f3']);
    // Whatever shows from the move on is of the new position, and lines of it come.
    await waitFor(page, () => window.veltrane.state().lines.length > 0);
    for (const line of [...moved.lines, ...(await state(page)).lines])
      assert.ok(legalSan(moved.fen, line.san), `line ${line.san.join(' ')}`);
    await closePage(page);
  });

  test('a game of 40 moves reviewed: the graph, the marks counted, a click on either goes there', {timeout: 120000},
       async () => {
    const page = await openPage();
    assert.equal(await page.evaluate((text) => window.veltrane.loadPgn(text), reviewGame), 80);
    const entries = await page.evaluate(() => window.veltrane.review({movetime: 60}));
    assert.equal(entries.length, 81);
    assert.deepEqual(entries.map((entry) => entry.ply), [...Array(81).keys()]);
    for (const entry of entries) {
      assert.ok(Number.isInteger(entry.score.cp) || Number.isInteger(entry.score.mate), JSON.stringify(entry));
      assert.ok(entry.judgement === null || ['inaccuracy', 'mistake', 'blunder'].includes(entry.judgement));
    }
    const judged = entries.filter((entry) => entry.judgement);
    assert.ok(judged.length > 0, 'no move marked in a game between unequal players');
    await page.click('#review-panel summary');
    assert.equal(await page.locator('#graph svg path').count(), 1);
    assert.equal(await page.locator('#graph .graph-mark').count(), judged.length);
    const counts = await page.$$eval('#counts td', (cells) => cells.map((cell) => Number(cell.textContent)));
    const counted = counts.reduce((sum, count) => sum + count, 0);
    assert.equal(counted, judged.length);
    await page.locator('#marks .mark').last().click();
    assert.equal((await state(page)).ply, judged.at(-1).ply);
    const box = await page.locator('#graph svg').boundingBox();
    await page.mouse.click(box.x + 2, box.y + box.height / 2);
    assert.equal((await state(page)).ply, 0);
    await closePage(page);
  });

  test('the exported PGN carries evaluations and marks, and imports again as the same game', limit, async () => {
    const page = await openPage();
    await page.evaluate((text) => window.veltrane.loadPgn(text), reviewGame);
    const imported = await state(page);
    const short = await page.evaluate(() => window.veltrane.review({movetime: 20}));
    const pgn = await page.evaluate(() => window.veltrane.exportPgn());
    assert.match(pgn, /\[White "Engine at Skill Level 16"\]/);
    assert.match(pgn, /\{ Played by the engine against itself, to be reviewed\. \}/);
    assert.match(pgn, /Ncxd4 (\$[246] )?\{ Two knights for a pawn and a queen that falls\. \[%eval /);
    assert.equal((pgn.match(/\[%eval [-#\d.]+\]/g) ?? []).length, 80);
    const nags = short.filter((entry) => entry.judgement).length;
    assert.equal((pgn.match(/ \$[246]\b/g) ?? []).length, nags);
    await assert.rejects(page.evaluate(() => window.veltrane.loadPgn('1. e4 e5 2. Ke3 Nc6')),
                         /The PGN's move 2\. Ke3 is not legal in its position/);
    assert.deepEqual((await state(page)).sans, imported.sans);
    const [game] = parsePgn(pgn);
    assert.deepEqual([...game.moves.mainline()].map((node) => node.san), imported.sans);
    await page.evaluate((text) => window.veltrane.loadPgn(text), pgn);
    assert.deepEqual((await state(page)).sans, imported.sans);
    assert.equal(await page.evaluate(() => window.veltrane.exportPgn()), pgn);
    await closePage(page);
  });

  test('Position: the typed FEN is what Analyse analyses; errors in words; a mate says so', limit, async () => {
    const page = await openPage();
    await page.evaluate(() => (location.hash = '#fen=8/8/8/8/8/8/8/8%20w%20-%20-%200%201'));
    await waitFor(page, () => /cannot be opened: That FEN is no legal position: the board is empty/
        .test(window.veltrane.state().status));
    await page.click('#position-panel summary');
    await page.fill('#fen', '6k1/5ppp/8/8/8/8/5PPP/3R2K1 x - - 0 1');
    await page.click('#set-up');
    assert.match(await page.textContent('#status'), /side to move must be w or b/);
    await page.fill('#fen', StartFen);
    await page.fill('#moves', 'e4 e5 Ke3');
    await page.click('#set-up');
    assert.match(await page.textContent('#status'), /"Ke3" is no legal move for White at move 2/);
    await page.fill('#moves', 'e4 e5 Nf3');
    await page.click('#set-up');
    assert.deepEqual((await state(page)).moves, ['e2e4', 'e7e5', 'g1f3']);
    // A FEN typed, then Analyse: the typed position is analysed (the back-rank mate in one).
    await page.fill('#fen', '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
    await page.click('#analyse');
    await waitFor(page, () => window.veltrane.state().lines[0]?.score?.mate === 1);
    const analysed = await state(page);
    assert.equal(analysed.startFen, '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
    assert.equal(analysed.lines[0].san[0], 'Rd8#');
    assert.match(await page.textContent('#status'), /Analysing the position set up/);
    await page.locator('#lines li').first().click();
    const mated = await state(page);
    assert.equal(mated.end, 'Checkmate: White wins');
    assert.match(mated.status, /Checkmate: White wins: there is nothing to analyse/);
    assert.deepEqual(mated.lines, []);
    await closePage(page);
  });

  test('a position the rules allow but the engine refuses is said so, and the engine goes on', limit, async () => {
    const page = await openPage({hash: '#fen=' + encodeURIComponent('4k3/pppppppp/pppppppp/8/8/8/8/4K3 w - - 0 1')});
    await waitFor(page, () => /would not analyse the position set up .*refused/.test(window.veltrane.state().status));
    await page.evaluate(() => (location.hash = '#fen=' + encodeURIComponent('6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1')));
    await waitFor(page, () => window.veltrane.state().lines[0]?.score?.mate === 1);
    assert.ok((await state(page)).ready);
    await closePage(page);
  });

  test('a pawn promotes to the piece chosen, Escape takes it back; the ends of games named', limit, async () => {
    const page = await openPage({hash: '#fen=' + encodeURIComponent('k7/2P5/1K6/8/8/8/8/8 w - - 0 1')});
    await clickMove(page, 'c7', 'c8');
    assert.equal(await page.locator('#promotion button').count(), 4);
    await page.keyboard.press('Escape');
    assert.deepEqual((await state(page)).sans, []);
    await clickMove(page, 'c7', 'c8');
    await page.click('#promotion button[aria-label="Promote to a knight"]');
    assert.deepEqual((await state(page)).sans, ['c8=N']);
    await page.click('#take-back');
    await clickMove(page, 'c7', 'c8');
    await page.click('#promotion button[aria-label="Promote to a rook"]');
    const mated = await state(page);
    assert.deepEqual(mated.sans, ['c8=R#']);
    assert.equal(mated.end, 'Checkmate: White wins');
    await page.evaluate(() => (location.hash = '#fen=' + encodeURIComponent('k7/8/1K6/8/8/8/8/2Q5 w - - 0 1')));
    await waitFor(page, () => window.veltrane.state().startFen.startsWith('k7/8/1K6/8/8/8/8/2Q5'));
    await clickMove(page, 'c1', 'c7');
    assert.equal((await state(page)).end, 'Stalemate: a draw');
    assert.match(await page.textContent('#status'), /Stalemate: a draw/);
    const ends = [
      [StartFen, 'g1f3,g8f6,f3g1,f6g8,g1f3,g8f6,f3g1,f6g8', 'Draw by threefold repetition'],
      ['8/8/8/4k3/8/8/8/R3K3 w - - 99 80', 'a1a2', 'Draw by the fifty-move rule'],
      ['8/8/8/4k3/8/8/8/R3K3 w - - 98 80', 'a1a2', null],
      ['k7/8/8/8/8/8/1r6/K1N5 w - - 0 1', 'a1b2', 'Draw by insufficient material'],
    ];
    for (const [fen, moves, end] of ends) {
      await page.evaluate(([f, m]) => (location.hash = `#fen=${encodeURIComponent(f)}&moves=${m}`), [fen, moves]);
      await waitFor(page, ([f, count]) => {
        const now = window.veltrane.state();
        return now.startFen === f && now.moves.length === count;
      }, [fen, moves.split(',').length]);
      assert.equal((await state(page)).end, end, `${fen} ${moves}`);
    }
    await closePage(page);
  });

  test('Chess960: a link opens it, the king takes its rook to castle, the engine analyses it', limit, async () => {
    const fen = 'rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w AGag - 0 1';
    const page = await openPage({hash: '#fen=' + encodeURIComponent(fen)});
    assert.ok((await state(page)).chess960);
    await page.click('#analyse');
    await waitFor(page, () => !window.veltrane.state().analysing);
    await clickMove(page, 'b1', 'g1');
    const castled = await state(page);
    assert.deepEqual(castled.sans, ['O-O']);
    assert.equal(castled.moves[0], 'b1g1');
    assert.match(castled.fen, /^rk4r1\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/R4RK1 b (kq|ag) /);
    await page.click('#analyse');
    await waitFor(page, () => window.veltrane.state().lines[0]?.depth >= 6);
    const line = (await state(page)).lines[0];
    assert.ok(legalSan(castled.fen, line.san), line.san.join(' '));
    await closePage(page);
  });

  test('at a phone\'s width the board fits and nothing scrolls sideways', limit, async () => {
    const page = await openPage({viewport: {width: 390, height: 844}});
    const box = await page.locator('#board').boundingBox();
    assert.ok(box.width >= 300 && box.x + box.width <= 390, `board ${JSON.stringify(box)}`);
    // Every panel open and filled: engine lines, a reviewed game, the log.
    await page.evaluate((text) => window.veltrane.loadPgn(text), reviewGame);
    await page.evaluate(() => window.veltrane.review({movetime: 10}));
    await page.$$eval('details', (panels) => panels.forEach((panel) => (panel.open = true)));
    await page.click('#last');
    await page.keyboard.press('ArrowLeft');
    await page.click('#analyse');
    await page.locator('#lines li').nth(2).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
    await page.screenshot({path: path.join(build, 'web-test-390x844.png'), fullPage: true});
    await closePage(page);
  });

  test('without the isolation headers: the page analyses on one thread and says why', limit, async () => {
    const page = await openPage({server: plainServer});
    assert.match(await page.textContent('#engine-note'),
                 /without cross-origin isolation, so the engine runs on one thread.*Cross-Origin-Opener-Policy: same-origin/);
    assert.equal((await state(page)).engineMode, 'one-thread');
    assert.equal(await page.inputValue('#threads'), '1');
    assert.ok(await page.isDisabled('#threads'));
    await clickMove(page, 'e2', 'e4');
    await page.click('#analyse');
    await waitFor(page, () => window.veltrane.state().lines.some((line) => line.depth >= 6));
    const {fen, lines} = await state(page);
    assert.ok(legalSan(fen, lines[0].san), lines[0].san.join(' '));
    await page.click('#analyse');
    await waitFor(page, () => !window.veltrane.state().searching);
    await closePage(page);
  });

  test('opened from a file, the page says how to serve it', limit, async () => {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.join(build, 'web', 'index.html')).href);
    assert.ok(await page.isVisible('#file-note'));
    assert.match(await page.textContent('#file-note'), /node web\/serve\.js build-web\/web/);
    await page.close();
  });
});
