// The engine's work for the page: it analyses the shown position while analysis is on, and finds
// its move in a game. Each answer is checked to be for the position still shown before it is used.
import {describeLine} from './analysis.js';
import {EngineClient, defaultThreads, engineUnavailable, oneThreadNote} from './engine.js';
import {Game, legalUci} from './game.js';
import {moveLabel} from './moves.js';

// `page` holds the state and what draws it: {state, field, setStatus, renderEngine,
// renderEngineSoon, redraw, log, playMove, positionChanged}.
export function createSearches(page) {
  const {state, field, setStatus} = page;

  function threads() {
    const value = Number(field('threads').value);
    if (Number.isInteger(value) && value >= 1 && value <= 16)
      return value;
    field('threads').value = String(defaultThreads());
    return defaultThreads();
  }

  function engineOptions() {
    const common = {Threads: threads(), UCI_Chess960: state.game.chess960};
    if (state.mode !== 'play')
      return {...common, UCI_AnalyseMode: true, UCI_LimitStrength: false, 'Skill Level': 20};
    if (field('strength-kind').value === 'elo')
      return {...common, UCI_AnalyseMode: false, UCI_LimitStrength: true, UCI_Elo: Number(field('elo').value)};
    return {...common, UCI_AnalyseMode: false, UCI_LimitStrength: false, 'Skill Level': Number(field('skill').value)};
  }

  function searchOptions() {
    const {game} = state;
    return {fen: game.startFen, moves: game.engineMoves(), options: engineOptions()};
  }

  // A search that failed (the engine's Worker died) ends the page's use of the engine, saying why.
  async function guarded(search) {
    try {
      return await search;
    } catch (error) {
      state.engineError = `The engine stopped working: ${error.message}. Reload the page to start it again.`;
      state.client = null;
      state.searching = false;
      state.thinking = false;
      setStatus(state.engineError);
      return {bestmove: null, info: [], current: false};
    }
  }

  function describePosition() {
    const {game} = state;
    const side = `${game.pos.turn === 'white' ? 'White' : 'Black'} to move`;
    if (!game.ply)
      return game.startFen === new Game().startFen ? `the start position (${side})` : `the position set up (${side})`;
    return `the position after ${moveLabel(game, game.ply)} (${side})`;
  }

  // Analyses the shown position until the position changes or analysis stops.
  async function analyse() {
    if (!state.client) {
      // Still loading: the analysis starts once the engine is ready.
      state.analysing = !state.engineError;
      setStatus(state.engineError ?? `The engine is loading; then it analyses ${describePosition()}.`);
      page.renderEngine();
      return;
    }
    const version = state.positionVersion;
    const pos = state.game.pos;
    const multipv = Number(field('multipv').value);
    state.searching = true;
    setStatus(`Analysing ${describePosition()}.`);
    const result = await guarded(state.client.search({
      ...searchOptions(), infinite: true, multipv,
      onInfo: (info) => {
        if (version !== state.positionVersion || state.mode !== 'analyse')
          return;
        state.lines[info.multipv - 1] = describeLine(pos, info);
        state.lines.length = Math.min(state.lines.length, multipv);
        page.renderEngineSoon();
      },
    }));
    if (!result.current || version !== state.positionVersion)
      return;
    state.searching = false;
    if (result.refused)
      setStatus(`The engine would not analyse ${describePosition()}: ${result.refused}`);
  }

  // In a game: the player's turn, or the engine's move, at the game's last position.
  async function playTurn() {
    const {game} = state;
    const atEnd = game.ply === game.moves.length;
    const last = game.positionAt(game.moves.length);
    if (last.turn === state.humanColor) {
      setStatus(atEnd ? 'Your move.' : 'Your move: step to the last move to play it.');
      return;
    }
    if (state.thinking) {
      setStatus('The engine is thinking…');
      return;
    }
    if (!state.client) {
      setStatus(state.engineError ?? 'The engine is still loading…');
      return;
    }
    const version = state.gameVersion;
    state.thinking = true;
    state.searching = true;
    page.redraw();
    setStatus('The engine is thinking…');
    const seconds = Math.min(600, Math.max(0.1, Number(field('movetime').value) || 1));
    const result = await guarded(state.client.search({
      ...searchOptions(), moves: game.engineMoves(game.moves.length), movetime: seconds * 1000,
    }));
    // A game changed meanwhile (New game, a take-back, a position set up): that answer is for another one.
    if (!result.current || version !== state.gameVersion || state.mode !== 'play')
      return;
    state.thinking = false;
    state.searching = false;
    const move = result.bestmove && legalUci(last, result.bestmove);
    if (!move) {
      setStatus(result.refused ? `The engine would not play from this position: ${result.refused}`
                               : `The engine answered ${result.bestmove ?? 'nothing'}, which is no legal move here.`);
      page.redraw();
      return;
    }
    game.goTo(game.moves.length);
    page.playMove(move);
  }

  function stop() {
    if (!state.client || (!state.searching && !state.thinking))
      return;
    state.searching = false;
    state.thinking = false;
    guarded(state.client.stop());
  }

  async function start() {
    const reason = engineUnavailable();
    if (reason) {
      state.engineError = reason;
      field('engine-note').textContent = reason;
      field('engine-note').hidden = false;
      field('analyse').disabled = true;
      setStatus('No engine here (see the note above); the board works without it.');
      return;
    }
    const note = oneThreadNote();
    if (note) {
      field('engine-note').textContent = note;
      field('engine-note').hidden = false;
      field('threads').value = '1';
      field('threads').disabled = true;
    }
    try {
      state.client = await EngineClient.start({threads: threads()});
    } catch (error) {
      state.engineError = `The engine failed to start: ${error.message}`;
      setStatus(state.engineError);
      return;
    }
    state.client.onLine(page.log);
    state.readyMs = performance.now();
    if (state.analysing || state.mode === 'play')
      page.positionChanged();
  }

  return {analyse, playTurn, stop, start};
}
