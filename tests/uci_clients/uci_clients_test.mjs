// The engine driven through node-uci, a UCI client library as scripts use it, with chessops keeping
// the game: a client that reads UCI strictly must get an answer to every command it sends.
// Usage: node uci_clients_test.mjs <engine>
import assert from 'node:assert/strict';
import test from 'node:test';

import nodeUci from 'node-uci';
import { Chess } from 'chessops/chess';
import { makeFen } from 'chessops/fen';
import { makeUci, parseUci } from 'chessops/util';

const { Engine } = nodeUci;
const enginePath = process.argv[2];
if (!enginePath) {
  console.error('usage: node uci_clients_test.mjs <engine>');
  process.exit(2);
}

// A fresh engine process with one thread and a small table, so that tests running side by side on
// a small machine leave each other room; ended after the test whatever happened.
async function withEngine(t, run) {
  const engine = new Engine(enginePath);
  await engine.init();
  const { proc } = engine;
  t.after(() => proc.kill());
  await engine.setoption('Threads', '1');
  await engine.setoption('Hash', '16');
  await engine.isready();
  await run(engine);
  await engine.quit();
}

// A move of the engine's played on the game: false if it is not legal there.
function play(pos, text) {
  const move = parseUci(text);
  if (!move || !pos.isLegal(move))
    return false;
  pos.play(move);
  return true;
}

test('the mating move comes back, with no ponder move', { timeout: 20000 }, async (t) => {
  await withEngine(t, async (engine) => {
    await engine.position('r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 2 3');
    const result = await engine.go({ depth: 8 });
    assert.equal(result.bestmove, 'f3f7');
    assert.equal(result.ponder, undefined);
    const last = result.info.filter((i) => i.score).at(-1);
    assert.deepEqual(last.score, { unit: 'mate', value: 1 });
  });
});

test('MultiPV 3 gives three lines at each depth', { timeout: 20000 }, async (t) => {
  await withEngine(t, async (engine) => {
    await engine.setoption('MultiPV', '3');
    await engine.position('startpos');
    const result = await engine.go({ depth: 6 });
    const lines = result.info.filter((i) => i.depth === 6 && i.multipv);
    assert.deepEqual([...new Set(lines.map((i) => i.multipv))].sort(), [1, 2, 3]);
    const firsts = new Set(lines.filter((i) => i.pv).map((i) => i.pv.split(' ')[0]));
    assert.ok(firsts.size >= 3, `three different first moves, got ${[...firsts]}`);
    assert.ok(lines.every((i) => i.hashfull >= 0 && i.hashfull <= 1000));
    assert.ok(play(Chess.default(), result.bestmove), result.bestmove);
  });
});

test('a game against itself runs to its end with every move legal', { timeout: 120000 }, async (t) => {
  await withEngine(t, async (engine) => {
    await engine.ucinewgame();
    const pos = Chess.default();
    const moves = [];
    const seen = new Map();  // positions, for the threefold repetition
    let end = '';
    while (!end) {
      await engine.position('startpos', moves);
      const { bestmove } = await engine.go({ movetime: 5 });
      assert.ok(play(pos, bestmove), `illegal ${bestmove} after ${moves.join(' ')}`);
      moves.push(bestmove);
      const key = makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');
      seen.set(key, (seen.get(key) || 0) + 1);
      if (pos.isCheckmate())
        end = 'checkmate';
      else if (pos.isStalemate())
        end = 'stalemate';
      else if (pos.isInsufficientMaterial())
        end = 'insufficient material';
      else if (pos.halfmoves >= 100)
        end = 'fifty moves';
      else if (seen.get(key) >= 3)
        end = 'threefold repetition';
      assert.ok(moves.length < 1000, 'no end after 1000 plies');
    }
    console.log(`# the game ended by ${end} after ${moves.length} plies`);
    // The position is over for the engine too: no move after a mate or a stalemate.
    if (end === 'checkmate' || end === 'stalemate') {
      await engine.position('startpos', moves);
      assert.equal((await engine.go({ depth: 3 })).bestmove, '(none)');
    }
  });
});

test('go infinite runs until stop, then gives a legal move', { timeout: 20000 }, async (t) => {
  await withEngine(t, async (engine) => {
    await engine.position('startpos', ['e2e4', 'c7c5']);
    const infos = [];
    const emitter = engine.goInfinite();
    emitter.on('data', (d) => infos.push(d));
    await new Promise((resolve) => setTimeout(resolve, 500));
    const result = await engine.stop();
    const pos = Chess.default();
    play(pos, 'e2e4');
    play(pos, 'c7c5');
    assert.ok(play(pos, result.bestmove), result.bestmove);
    assert.ok(infos.some((i) => i.depth), 'info lines while it searched');
    assert.equal(makeUci(parseUci(result.bestmove)), result.bestmove);
  });
});
