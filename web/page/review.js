// Game review: every position of the main line searched for a fixed time, each move judged by the
// winning chance it lost for the side that played it, and the evaluation over the game as a graph.
import {formatScore, whiteScore, whiteWdl, winChance} from './analysis.js';
import {moveLabel} from './moves.js';

// Loss of the mover's winning chance, in points of 0 to 1, from which a move is marked.
const Judgements = [
  {name: 'blunder', loss: 0.15, mark: '??'},
  {name: 'mistake', loss: 0.1, mark: '?'},
  {name: 'inaccuracy', loss: 0.05, mark: '?!'},
];
export const JudgementNames = Judgements.map((judgement) => judgement.name).reverse();
export const JudgementMarks = Object.fromEntries(Judgements.map(({name, mark}) => [name, mark]));

const SvgNs = 'http://www.w3.org/2000/svg';
const GraphWidth = 600;
const GraphHeight = 120;

// The score of a finished position, which the engine has no move to search.
function finalScore(end) {
  if (end.reason === 'checkmate')
    return {mate: 0, winner: end.winner};
  return {cp: 0};
}

function judge(before, after, mover) {
  const chance = (score) => (mover === 'white' ? winChance(score) : 1 - winChance(score));
  const loss = chance(before) - chance(after);
  return Judgements.find((judgement) => loss >= judgement.loss)?.name ?? null;
}

// Searches each position of the game for `movetime` ms; resolves one entry per position from the
// start (ply 0) to the end, scores from White's side. `onProgress(entries)` follows it; `isCancelled()`
// ends it early (resolving null).
export async function reviewGame(game, client, {movetime, onProgress, isCancelled}) {
  const entries = [];
  for (let ply = 0; ply <= game.moves.length; ply++) {
    const pos = game.positionAt(ply);
    const end = game.end(ply);
    let score;
    let wdl = null;
    if (end) {
      score = finalScore(end);
    } else {
      const result = await client.search({
        fen: game.startFen, moves: game.engineMoves(ply), movetime, multipv: 1,
        options: {UCI_Chess960: game.chess960, UCI_AnalyseMode: true, UCI_LimitStrength: false, 'Skill Level': 20},
      });
      if (!result.current || isCancelled())
        return null;
      if (result.refused)
        throw new Error(`the engine would not search the position at ply ${ply}: ${result.refused}`);
      const info = result.info[0];
      score = whiteScore(info?.score, pos.turn) ?? {cp: 0};
      wdl = whiteWdl(info?.wdl, pos.turn);
    }
    const previous = entries.at(-1);
    const mover = ply > 0 ? game.positionAt(ply - 1).turn : null;
    entries.push({
      ply,
      san: ply > 0 ? game.moves[ply - 1].san : null,
      score: score.winner ? {mate: 0} : score,
      wdl,
      judgement: previous ? judge(previous.rawScore, score, mover) : null,
      rawScore: score,
    });
    onProgress?.(entries);
  }
  return entries;
}

// What the hook hands out: no internal fields.
export function publicEntries(entries) {
  return entries.map(({ply, san, score, wdl, judgement}) => ({ply, san, score, wdl, judgement}));
}

// Marks counted per side: {white: {inaccuracy, mistake, blunder}, black: {...}}.
export function countJudgements(entries, game) {
  const counts = {white: {}, black: {}};
  for (const side of Object.values(counts))
    JudgementNames.forEach((name) => (side[name] = 0));
  for (const entry of entries) {
    if (entry.judgement)
      counts[game.positionAt(entry.ply - 1).turn][entry.judgement]++;
  }
  return counts;
}

function svg(name, attributes) {
  const element = document.createElementNS(SvgNs, name);
  for (const [key, value] of Object.entries(attributes))
    element.setAttribute(key, String(value));
  return element;
}

// Draws White's winning chance over the game: the area above is Black's, below White's; marks as
// dots on the moves judged; `ply` the cursor. A click anywhere on it calls `onPick(ply)`.
export function renderGraph(container, entries, {plies, ply, onPick}) {
  const step = GraphWidth / Math.max(1, plies);
  const x = (at) => at * step;
  const y = (score) => GraphHeight * (1 - winChance(score));
  const graph = svg('svg', {viewBox: `0 0 ${GraphWidth} ${GraphHeight}`, preserveAspectRatio: 'none',
                            role: 'img', class: 'eval-graph'});
  graph.append(svg('title', {}));
  graph.firstChild.textContent = "White's winning chance over the game";
  graph.append(svg('rect', {x: 0, y: 0, width: GraphWidth, height: GraphHeight, class: 'graph-black'}));
  if (entries.length) {
    const points = entries.map((entry) => `${x(entry.ply).toFixed(1)},${y(entry.rawScore).toFixed(1)}`);
    const last = x(entries.at(-1).ply).toFixed(1);
    const area = `M0,${GraphHeight} L${points.join(' L')} L${last},${GraphHeight} Z`;
    graph.append(svg('path', {d: area, class: 'graph-white'}));
  }
  graph.append(svg('line', {x1: 0, y1: GraphHeight / 2, x2: GraphWidth, y2: GraphHeight / 2, class: 'graph-middle'}));
  graph.append(svg('line', {x1: x(ply), y1: 0, x2: x(ply), y2: GraphHeight, class: 'graph-cursor'}));
  for (const entry of entries.filter((e) => e.judgement)) {
    const dot = svg('circle', {cx: x(entry.ply), cy: y(entry.rawScore), r: 4, class: `graph-mark ${entry.judgement}`,
                               'data-ply': entry.ply});
    dot.append(svg('title', {}));
    const mark = `${entry.san}${JudgementMarks[entry.judgement]}`;
    dot.firstChild.textContent = `${mark} (${entry.judgement}), ${formatScore(entry.score)}`;
    graph.append(dot);
  }
  graph.addEventListener('click', (event) => {
    const box = graph.getBoundingClientRect();
    const at = Math.round(((event.clientX - box.left) / box.width) * GraphWidth / step);
    onPick(Math.max(0, Math.min(plies, at)));
  });
  container.replaceChildren(graph);
}

// The review's part of the page: the graph, the counts per side and a button per marked move.
export function renderReviewPanel(parts, {entries, counts, running, game, onPick}) {
  parts.button.disabled = running;
  parts.results.hidden = !entries;
  if (!entries)
    return;
  renderGraph(parts.graph, entries, {plies: game.moves.length, ply: game.ply, onPick});
  for (const side of ['white', 'black']) {
    for (const name of JudgementNames)
      parts.count(side, name).textContent = counts ? String(counts[side][name]) : '…';
  }
  parts.marks.replaceChildren(...entries.filter((entry) => entry.judgement).map((entry) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `mark ${entry.judgement}`;
    button.textContent = `${moveLabel(game, entry.ply)}${JudgementMarks[entry.judgement]} ${formatScore(entry.score)}`;
    button.title = entry.judgement;
    button.addEventListener('click', () => onPick(entry.ply));
    return button;
  }));
}
