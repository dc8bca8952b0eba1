// The page: a board (chessground) with the rules of chess (chessops), and the engine in its Worker
// (veltrane-worker.js), to play against it or analyse a position.
import {Chessground} from 'chessground';
import {Chess} from 'chessops/chess.js';
import {chessgroundDests} from 'chessops/compat.js';
import {INITIAL_FEN, makeFen, parseFen} from 'chessops/fen.js';
import {makeSan} from 'chessops/san.js';
import {makeUci, parseUci} from 'chessops/util.js';

const $ = (id) => document.getElementById(id);

const game = {
  startFen: INITIAL_FEN,
  moves: [],       // UCI moves from startFen
  pos: Chess.default(),
  mode: 'play',    // 'play' against the engine, or 'analyse' (either side moves)
  version: 0,      // counts position changes, so that an old search's move is not played
};

const engine = {
  worker: null,
  ready: false,
  searching: null,  // what the running search is for: {purpose, version, turn}
  afterStop: null,  // what to do once the stopped search has answered
  threads: null,    // the Threads value last sent
  showsWdl: false,  // the engine offers UCI_ShowWDL
  log: [],
};

// Page load to the engine's first readyok, in milliseconds (for the test and the curious).
window.veltrane = {
  readyMs: null,
  state: () => ({startFen: game.startFen, moves: [...game.moves], fen: makeFen(game.pos.toSetup()),
                 mode: game.mode, searching: Boolean(engine.searching), ready: engine.ready}),
};

function set_status(text) {
  $('status').textContent = text;
}

function log(line) {
  engine.log.push(line);
  if (engine.log.length > 300)
    engine.log.shift();
  $('log').textContent = engine.log.join('\n');
}

function send(line) {
  log('> ' + line);
  engine.worker.postMessage(line);
}

// ---- The board -----------------------------------------------------------------------------------

const board = Chessground($('board'), {
  fen: INITIAL_FEN,
  premovable: {enabled: false},
  movable: {free: false, showDests: true, events: {after: (orig, dest) => user_move(orig, dest)}},
});

function human_color() {
  return $('side').value;
}

// Who may move on the board now: in play only the human, on their turn, and not during the engine's move.
function movable_color() {
  if (game.pos.isEnd())
    return undefined;
  if (game.mode === 'analyse')
    return game.pos.turn;
  return game.pos.turn === human_color() && !engine.searching ? game.pos.turn : undefined;
}

function redraw() {
  const last = game.moves.length ? game.moves[game.moves.length - 1] : null;
  board.set({
    fen: makeFen(game.pos.toSetup()),
    orientation: game.mode === 'play' ? human_color() : board.state.orientation,
    turnColor: game.pos.turn,
    check: game.pos.isCheck() ? game.pos.turn : false,
    lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
    movable: {color: movable_color(), dests: chessgroundDests(game.pos)},
  });
  $('moves').textContent = game.moves.join(' ');
  if (game.pos.isEnd())
    set_status(outcome_text());
}

function outcome_text() {
  const outcome = game.pos.outcome();
  if (!outcome || !outcome.winner)
    return 'Game over: draw';
  return 'Game over: ' + (outcome.winner === 'white' ? 'White' : 'Black') + ' wins';
}

// A move, already known legal, played on the game.
function play(move) {
  game.moves.push(makeUci(move));
  game.pos.play(move);
  game.version++;
  redraw();
}

function user_move(orig, dest) {
  const piece = game.pos.board.get(parse_square(orig));
  const lastRank = dest[1] === '8' || dest[1] === '1';
  // A pawn promotes to a queen on the board; the moves field of Analyse takes any promotion.
  const uci = orig + dest + (piece && piece.role === 'pawn' && lastRank ? 'q' : '');
  const move = parseUci(uci);
  if (!move || !game.pos.isLegal(move)) {
    redraw();
    return;
  }
  play(move);
  after_position_change();
}

function parse_square(name) {
  return name.charCodeAt(0) - 97 + 8 * (name.charCodeAt(1) - 49);
}

// The engine answers a move in play, and starts again on the new position in analysis.
function after_position_change() {
  if (game.pos.isEnd())
    return stop_search();
  if (game.mode === 'play' && game.pos.turn !== human_color())
    return start_search('play');
  if (game.mode === 'analyse' && engine.searching)
    return start_search('analyse');
  set_status(game.mode === 'play' ? 'Your move' : 'Analysis: move on the board, or press Analyse');
}

// ---- The engine ----------------------------------------------------------------------------------

function strength_options() {
  if (game.mode !== 'play')
    return ['setoption name UCI_LimitStrength value false', 'setoption name Skill Level value 20',
            'setoption name UCI_AnalyseMode value true'];
  const analyse = 'setoption name UCI_AnalyseMode value false';
  if ($('strength-kind').value === 'elo')
    return ['setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value ' + $('elo').value, analyse];
  return ['setoption name UCI_LimitStrength value false', 'setoption name Skill Level value ' + $('skill').value,
          analyse];
}

// A search for the game as it is now; a running one is stopped first, and this waits for its answer.
function start_search(purpose) {
  if (!engine.ready)
    return;
  if (engine.searching) {
    engine.afterStop = () => start_search(purpose);
    send('stop');
    return;
  }
  const threads = $('threads').value;
  if (threads && threads !== engine.threads) {
    send('setoption name Threads value ' + threads);
    engine.threads = threads;
  }
  strength_options().forEach(send);
  const moves = game.moves.length ? ' moves ' + game.moves.join(' ') : '';
  send('position fen ' + game.startFen + moves);
  const seconds = Math.max(0.1, Number($('movetime').value) || 1);
  send(purpose === 'play' ? 'go movetime ' + Math.round(seconds * 1000) : 'go infinite');
  engine.searching = {purpose, version: game.version, turn: game.pos.turn};
  $('stop').disabled = false;
  set_status(purpose === 'play' ? 'The engine is thinking…' : 'Analysing…');
  redraw();
}

function stop_search() {
  engine.afterStop = null;
  if (engine.searching)
    send('stop');
}

function on_bestmove(words) {
  const search = engine.searching;
  engine.searching = null;
  $('stop').disabled = true;
  const next = engine.afterStop;
  engine.afterStop = null;
  if (next)
    return next();
  const move = parseUci(words[1] || '');
  if (search && search.purpose === 'play' && search.version === game.version && move && game.pos.isLegal(move)) {
    play(move);
    set_status(game.pos.isEnd() ? outcome_text() : 'Your move');
    return;
  }
  if (search && search.purpose === 'play' && words[1] !== '(none)')
    set_status('The engine answered ' + words[1] + ', which is no legal move here');
  else
    set_status(game.mode === 'play' ? 'Your move' : 'Analysis stopped');
  redraw();
}

// "info ... score cp 35 ... pv e2e4 e7e5": the side to move's score, shown from White's side.
function on_info(words) {
  const search = engine.searching;
  if (!search || !words.includes('pv'))
    return;
  const value = (key, count = 1) => {
    const at = words.indexOf(key);
    return at < 0 ? null : words.slice(at + 1, at + 1 + count);
  };
  const sign = search.turn === 'white' ? 1 : -1;
  const depth = value('depth');
  const score = value('score', 2);
  const wdl = value('wdl', 3);
  const nps = value('nps');
  if (depth)
    $('depth').textContent = depth[0] + (value('seldepth') ? '/' + value('seldepth')[0] : '');
  if (score && score[0] === 'cp')
    $('score').textContent = ((sign * Number(score[1])) / 100).toFixed(2);
  if (score && score[0] === 'mate')
    $('score').textContent = '#' + sign * Number(score[1]);
  $('wdl-row').hidden = !wdl;
  if (wdl)
    $('wdl').textContent = (sign > 0 ? wdl : [...wdl].reverse()).map((n) => (Number(n) / 10).toFixed(1) + '%').join(' / ');
  if (nps)
    $('nps').textContent = Number(nps[0]).toLocaleString('en');
  if (search.version === game.version)
    $('pv').textContent = pv_san(words.slice(words.indexOf('pv') + 1));
}

function pv_san(line) {
  const pos = game.pos.clone();
  const sans = [];
  for (const uci of line) {
    const move = parseUci(uci);
    if (!move || !pos.isLegal(move))
      break;
    sans.push(makeSan(pos, move));
    pos.play(move);
  }
  return sans.join(' ');
}

function on_engine_line(line) {
  log(line);
  const words = line.trim().split(/\s+/);
  if (words[0] === 'info')
    return on_info(words);
  if (words[0] === 'bestmove')
    return on_bestmove(words);
  if (words[0] === 'option' && line.startsWith('option name Threads ') && !$('threads').value)
    $('threads').value = words[words.indexOf('default') + 1];
  if (line.startsWith('option name UCI_ShowWDL '))
    engine.showsWdl = true;
  if (words[0] === 'uciok') {
    send('setoption name OwnBook value false');
    if (engine.showsWdl)
      send('setoption name UCI_ShowWDL value true');
    send('isready');
  }
  if (words[0] === 'readyok' && !engine.ready) {
    engine.ready = true;
    engine.threads = $('threads').value;
    window.veltrane.readyMs = performance.now();
    set_status('Ready: your move');
    after_position_change();
  }
}

function start_engine() {
  if (!window.crossOriginIsolated || typeof SharedArrayBuffer === 'undefined') {
    const warning = $('threads-warning');
    warning.hidden = false;
    warning.textContent = 'This browser cannot run the engine here: the page is not cross-origin isolated, so ' +
        'it has no SharedArrayBuffer and no threads. Serve it with the headers Cross-Origin-Opener-Policy: ' +
        'same-origin and Cross-Origin-Embedder-Policy: require-corp (node web/serve.js does).';
    set_status('No engine: the browser gives this page no threads');
    return;
  }
  engine.worker = new Worker('veltrane-worker.js');
  engine.worker.onmessage = (event) => on_engine_line(String(event.data));
  engine.worker.onerror = (event) => set_status('The engine failed: ' + event.message);
  send('uci');
}

// ---- The controls --------------------------------------------------------------------------------

function set_up(fen, moveText) {
  let setup;
  let pos;
  try {
    setup = parseFen(fen || INITIAL_FEN).unwrap();
    pos = Chess.fromSetup(setup).unwrap();
  } catch (error) {
    set_status('That FEN cannot be set up: ' + error.message);
    return false;
  }
  const moves = [];
  for (const uci of moveText.trim().split(/\s+/).filter(Boolean)) {
    const move = parseUci(uci);
    if (!move || !pos.isLegal(move)) {
      set_status('The move ' + uci + ' is not legal there');
      return false;
    }
    moves.push(makeUci(move));
    pos.play(move);
  }
  stop_search();
  game.startFen = makeFen(setup);
  game.moves = moves;
  game.pos = pos;
  game.version++;
  return true;
}

$('new-game').addEventListener('click', () => {
  set_up('', '');
  game.mode = 'play';
  redraw();
  after_position_change();
});

$('set-position').addEventListener('click', () => {
  if (!set_up($('fen').value.trim(), $('move-list').value))
    return;
  game.mode = 'analyse';
  redraw();
  set_status('Position set up: move on the board, or press Analyse');
});

$('analyse').addEventListener('click', () => {
  game.mode = 'analyse';
  if (!game.pos.isEnd())
    start_search('analyse');
});

$('stop').addEventListener('click', () => stop_search());

$('strength-kind').addEventListener('change', () => {
  const elo = $('strength-kind').value === 'elo';
  $('elo-label').hidden = !elo;
  $('skill-label').hidden = elo;
});

$('side').addEventListener('change', () => {
  if (game.mode !== 'play')
    return;
  redraw();
  after_position_change();
});

redraw();
start_engine();
