// The analysis board: a game on the board with its move list, the engine's lines live while it
// analyses, a game against the engine, and a review of a whole game from its PGN.
import {makeFen} from 'chessops/fen';

import {arrowsOf, renderEvalBar, renderFigures, renderLines} from './analysis.js';
import {Board} from './board.js';
import {defaultThreads} from './engine.js';
import {Game, GameError, describeEnd, legalUci} from './game.js';
import {renderMoves} from './moves.js';
import {JudgementMarks, countJudgements, publicEntries, renderReviewPanel, reviewGame} from './review.js';
import {createSearches} from './search.js';

const $ = (id) => document.getElementById(id);

const state = {
  game: new Game(),
  mode: 'analyse',        // 'analyse': either side moves; 'play': against the engine
  humanColor: 'white',
  analysing: false,       // the engine follows the shown position
  client: null,
  engineError: null,
  searching: false,
  thinking: false,        // the engine is choosing its move in a game
  lines: [],
  gameVersion: 0,         // counts changes of the game's moves; an old answer is for another game
  positionVersion: 0,     // counts changes of the shown position
  review: {entries: null, running: false, counts: null},
  typedPosition: false,   // the Position fields were edited since the last set-up
  readyMs: null,
};

function setStatus(text) {
  $('status').textContent = text;
}

// The engine's last lines, drawn at most once a frame: analysis prints many.
const logLines = [];
let logDrawn = true;

function log(line) {
  logLines.push(line);
  if (logLines.length > 300)
    logLines.shift();
  if (!logDrawn)
    return;
  logDrawn = false;
  requestAnimationFrame(() => {
    $('log').textContent = logLines.join('\n');
    logDrawn = true;
  });
}

// ---- What the board shows -----------------------------------------------------------------------

const board = new Board($('board'), $('promotion'), (move) => onBoardMove(move));

function movableColor() {
  const {game} = state;
  if (game.end())
    return undefined;
  if (state.mode === 'analyse')
    return game.pos.turn;
  const atEnd = game.ply === game.moves.length;
  return atEnd && !state.thinking && game.pos.turn === state.humanColor ? game.pos.turn : undefined;
}

function redraw() {
  const {game} = state;
  const last = game.ply ? game.moves[game.ply - 1].move : undefined;
  board.show(game.pos, {lastMove: last, movable: movableColor(), chess960: game.chess960});
  renderMoveList();
  renderEngine();
  $('take-back').disabled = !game.moves.length;
  $('link').href = `#${positionHash()}`;
  if (!$('fen').matches(':focus') && !state.typedPosition)
    $('fen').value = makeFen(game.pos.toSetup());
  $('chess960').checked = game.chess960;
  renderReview();
}

function positionHash() {
  const params = new URLSearchParams({fen: state.game.startFen});
  if (state.game.ply)
    params.set('moves', state.game.engineMoves().join(','));
  return params.toString();
}

function renderMoveList() {
  renderMoves($('move-list'), state.game, JudgementMarks);
}

function renderEngine() {
  const hidden = state.mode === 'play';
  $('engine-hidden').hidden = !hidden;
  $('engine-output').hidden = hidden;
  const lines = hidden ? [] : state.lines;
  renderLines($('lines'), lines, (line) => playLine(line));
  board.setArrows(arrowsOf(lines));
  const best = lines[0];
  renderEvalBar($('eval-bar'), best?.score ?? reviewScoreAt(state.game.ply));
  $('eval-bar').hidden = hidden;
  // White's part of the bar is on White's side of the board.
  $('eval-bar').classList.toggle('flipped', board.orientation === 'black');
  renderFigures({depth: $('depth'), nps: $('nps'), wdl: $('wdl')}, best);
  $('analyse').textContent = state.analysing ? 'Stop analysing' : 'Analyse';
  $('analyse').setAttribute('aria-pressed', String(state.analysing));
}

// The engine's lines drawn at most once a frame: at a low depth they come faster than that.
let engineDrawPending = false;

function renderEngineSoon() {
  if (engineDrawPending)
    return;
  engineDrawPending = true;
  requestAnimationFrame(() => {
    engineDrawPending = false;
    renderEngine();
  });
}

function reviewScoreAt(ply) {
  return state.review.entries?.[ply]?.rawScore ?? null;
}

// ---- Moves --------------------------------------------------------------------------------------

function onBoardMove(move) {
  const uci = move && `${squareName(move.from)}${squareName(move.to)}${promotionChar(move)}`;
  const legal = uci && legalUci(state.game.pos, uci);
  if (!legal) {
    redraw();
    return;
  }
  playMove(legal);
}

const squareName = (square) => `${'abcdefgh'[square & 7]}${(square >> 3) + 1}`;
const promotionChar = (move) => ({queen: 'q', rook: 'r', bishop: 'b', knight: 'n'})[move.promotion] ?? '';

function gameChanged() {
  state.gameVersion++;
  if (state.review.entries || state.review.running)
    state.review = {entries: null, running: false, counts: null};
  renderReview();
}

// A move on the board or a step is the player's latest word: the Position fields follow the board again.
function playMove(move) {
  state.typedPosition = false;
  state.game.play(move);
  gameChanged();
  positionChanged();
}

// Plays the first move of an engine line on the board.
function playLine(line) {
  if (line.firstMove && state.mode === 'analyse')
    playMove(line.firstMove);
}

function goTo(ply) {
  if (ply === state.game.ply || ply < 0 || ply > state.game.moves.length)
    return;
  state.typedPosition = false;
  state.game.goTo(ply);
  positionChanged();
}

function takeBack() {
  const {game} = state;
  // Against the engine, the engine's reply goes with the player's move.
  const plies = state.mode === 'play' && !state.thinking && game.moves.length >= 2 ? 2 : 1;
  stopEngine();
  for (let i = 0; i < plies; i++)
    game.takeBack();
  game.goTo(game.moves.length);
  gameChanged();
  positionChanged();
}

// After any change of the shown position: the old lines go, and the engine follows.
function positionChanged() {
  state.positionVersion++;
  state.lines = [];
  // In a game the engine thinks about the game's last position, whichever one is shown.
  if (state.mode !== 'play')
    state.thinking = false;
  redraw();
  const end = state.game.end();
  if (end) {
    stopEngine();
    setStatus(state.analysing ? `${describeEnd(end)}: there is nothing to analyse.` : describeEnd(end));
    return;
  }
  if (state.mode === 'play')
    return searches.playTurn();
  if (state.analysing)
    return searches.analyse();
  stopEngine();
  setStatus(`${sideToMove()} to move. Move on the board, or press Analyse.`);
}

function sideToMove() {
  return state.game.pos.turn === 'white' ? 'White' : 'Black';
}

// ---- The engine ---------------------------------------------------------------------------------

const searches = createSearches({
  state, field: $, setStatus, renderEngine, renderEngineSoon, redraw, log,
  playMove: (move) => playMove(move),
  positionChanged: () => positionChanged(),
});
const stopEngine = () => searches.stop();

// ---- Position, game and PGN ---------------------------------------------------------------------

function newGame(game, mode) {
  stopEngine();
  state.game = game;
  state.mode = mode;
  state.typedPosition = false;
  gameChanged();
  if (mode === 'play')
    board.setOrientation(state.humanColor);
  positionChanged();
}

// Sets up the position of the Position fields; false (the status saying why) when they are wrong.
function setUpTyped() {
  try {
    const game = Game.fromFen($('fen').value, {chess960: $('chess960').checked});
    game.playText($('moves').value);
    newGame(game, 'analyse');
    $('moves').value = '';
    return true;
  } catch (error) {
    if (!(error instanceof GameError))
      throw error;
    setStatus(error.message);
    return false;
  }
}

function loadPgn(text) {
  const game = Game.fromPgn(text);
  newGame(game, 'analyse');
  setStatus(`Game loaded: ${game.moves.length} plies${describePlayers(game)}. Step through it, or review it.`);
  return game;
}

function describePlayers(game) {
  const white = game.headers.get('White');
  const black = game.headers.get('Black');
  return white && black && white !== '?' ? `, ${white} against ${black}` : '';
}

function exportPgn() {
  return state.game.toPgn(state.review.entries);
}

function openHash() {
  const params = new URLSearchParams(location.hash.slice(1));
  if (!params.has('fen') && !params.has('moves'))
    return;
  try {
    const game = Game.fromFen(params.get('fen') ?? '');
    game.playText((params.get('moves') ?? '').replaceAll(',', ' '));
    state.analysing = !state.engineError;
    newGame(game, 'analyse');
  } catch (error) {
    if (!(error instanceof GameError))
      throw error;
    setStatus(`The link's position cannot be opened: ${error.message}`);
  }
}

// ---- Review -------------------------------------------------------------------------------------

async function review({movetime} = {}) {
  if (!state.client)
    throw new Error(state.engineError ?? 'the engine is still loading');
  const seconds = movetime ? movetime / 1000 : Math.max(0.05, Number($('review-time').value) || 0.5);
  const version = state.gameVersion;
  state.analysing = false;
  state.mode = 'analyse';
  stopEngine();
  // A later review (or a change of the game) makes this one's results nobody's.
  const run = {entries: [], running: true, counts: null};
  state.review = run;
  const current = () => state.review === run && version === state.gameVersion;
  renderReview();
  const total = state.game.moves.length + 1;
  const abandon = (error) => {
    if (current()) {
      state.review = {entries: null, running: false, counts: null};
      renderReview();
    }
    throw error;
  };
  const entries = await reviewGame(state.game, state.client, {
    movetime: seconds * 1000,
    isCancelled: () => !current(),
    onProgress: (partial) => {
      if (!current())
        return;
      state.review.entries = partial;
      setStatus(`Reviewing: ${partial.length} of ${total} positions searched.`);
      renderReview();
    },
  }).catch(abandon);
  if (!entries)
    abandon(new Error('the review was interrupted by another search or a change of the game'));
  state.review = {entries, running: false, counts: countJudgements(entries, state.game)};
  entries.forEach((entry) => entry.ply > 0 && (state.game.moves[entry.ply - 1].judgement = entry.judgement));
  setStatus('Review done: click the graph or a marked move to go there.');
  redraw();
  renderReview();
  return publicEntries(entries);
}

function renderReview() {
  renderReviewPanel({
    button: $('review'), results: $('review-results'), graph: $('graph'), marks: $('marks'),
    count: (side, name) => $(`count-${side}-${name}`),
  }, {...state.review, game: state.game, onPick: goTo});
}

// ---- Controls -----------------------------------------------------------------------------------

function reportErrors(action) {
  return async (...args) => {
    try {
      await action(...args);
    } catch (error) {
      setStatus(error instanceof GameError ? error.message : `That failed: ${error.message}`);
    }
  };
}

$('move-list').addEventListener('click', (event) => {
  const ply = event.target.closest('[data-ply]')?.dataset.ply;
  if (ply)
    goTo(Number(ply));
});
$('first').addEventListener('click', () => goTo(0));
$('previous').addEventListener('click', () => goTo(state.game.ply - 1));
$('next').addEventListener('click', () => goTo(state.game.ply + 1));
$('last').addEventListener('click', () => goTo(state.game.moves.length));
$('flip').addEventListener('click', () => {
  board.flip();
  renderEngine();
});
$('take-back').addEventListener('click', () => takeBack());

document.addEventListener('keydown', (event) => {
  if (board.handleKey(event))
    return;
  if (event.target.closest('input, textarea, select') || event.altKey || event.ctrlKey || event.metaKey)
    return;
  const steps = {ArrowLeft: state.game.ply - 1, ArrowRight: state.game.ply + 1, Home: 0, End: state.game.moves.length};
  if (event.key in steps) {
    event.preventDefault();
    goTo(steps[event.key]);
  }
});

$('analyse').addEventListener('click', () => {
  if (state.analysing) {
    state.analysing = false;
    stopEngine();
    state.lines = [];
    redraw();
    setStatus('Analysis stopped.');
    return;
  }
  state.analysing = true;
  // What was typed in the Position fields is what a player means to analyse.
  if (state.typedPosition) {
    if (!setUpTyped())
      state.analysing = false;
    return;
  }
  if (state.mode === 'play')
    state.mode = 'analyse';
  positionChanged();
});

$('multipv').addEventListener('change', () => state.analysing && positionChanged());
$('threads').addEventListener('change', () => state.analysing && positionChanged());

for (const id of ['fen', 'moves'])
  $(id).addEventListener('input', () => (state.typedPosition = true));
$('set-up').addEventListener('click', () => setUpTyped());
$('position-form').addEventListener('submit', (event) => {
  event.preventDefault();
  setUpTyped();
});

$('new-game').addEventListener('click', () => {
  state.humanColor = $('side').value;
  state.analysing = false;
  if (state.engineError)
    setStatus(state.engineError);
  newGame(new Game(), 'play');
});

// A game against the engine from the position on the board.
$('play-here').addEventListener('click', () => {
  const {game} = state;
  state.humanColor = $('side').value;
  state.analysing = false;
  const from = new Game(game.pos.clone(), {chess960: game.chess960});
  newGame(from, 'play');
});

$('strength-kind').addEventListener('change', () => {
  const elo = $('strength-kind').value === 'elo';
  $('elo-label').hidden = !elo;
  $('skill-label').hidden = elo;
});

$('load-pgn').addEventListener('click', reportErrors(() => loadPgn($('pgn').value)));
$('pgn-file').addEventListener('change', reportErrors(async () => {
  const file = $('pgn-file').files[0];
  if (file) {
    $('pgn').value = await file.text();
    loadPgn($('pgn').value);
  }
}));
$('review').addEventListener('click', reportErrors(() => review()));
$('export-pgn').addEventListener('click', () => {
  const text = exportPgn();
  $('pgn').value = text;
  const link = $('download-pgn');
  URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([text], {type: 'application/x-chess-pgn'}));
  link.hidden = false;
  setStatus('The PGN, with the review\'s evaluations and marks, is in the PGN field; download it with the link.');
});

window.addEventListener('hashchange', () => openHash());

// The page's hook for tests and automation.
window.veltrane = {
  get readyMs() {
    return state.readyMs;
  },
  state: () => ({
    startFen: state.game.startFen,
    chess960: state.game.chess960,
    moves: state.game.engineMoves(state.game.moves.length),
    sans: state.game.moves.map((entry) => entry.san),
    ply: state.game.ply,
    fen: makeFen(state.game.pos.toSetup()),
    mode: state.mode,
    analysing: state.analysing,
    searching: state.searching,
    thinking: state.thinking,
    ready: Boolean(state.client),
    engineError: state.engineError,
    engineMode: state.client?.mode ?? null,
    status: $('status').textContent,
    end: state.game.end() ? describeEnd(state.game.end()) : null,
    lines: state.lines.filter(Boolean).map(({multipv, depth, score, wdl, san}) => ({multipv, depth, score, wdl, san})),
    review: {running: state.review.running, positions: state.review.entries?.length ?? 0, counts: state.review.counts},
  }),
  loadPgn: (text) => loadPgn(text).moves.length,
  exportPgn,
  review,
};

$('threads').value = String(defaultThreads());
positionChanged();
openHash();
searches.start();
