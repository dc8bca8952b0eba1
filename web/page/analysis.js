// The engine's lines as a player reads them: scores from White's side, win/draw/loss in per cent,
// the moves in SAN, an arrow for each line's first move, and the evaluation bar.
import {makeSquare} from 'chessops/util';

import {legalUci, numberedSan, sanLine} from './game.js';

// The engine scores for the side to move; the page shows every score from White's side.
export function whiteScore(score, turn) {
  if (!score)
    return null;
  const sign = turn === 'white' ? 1 : -1;
  return score.mate !== undefined ? {mate: sign * score.mate} : {cp: sign * score.cp};
}

export function whiteWdl(wdl, turn) {
  if (!wdl)
    return null;
  return turn === 'white' ? [...wdl] : [...wdl].reverse();
}

export function formatScore(score) {
  if (!score)
    return '';
  if (score.mate !== undefined)
    return score.mate === 0 ? '#' : `#${score.mate > 0 ? '' : '-'}${Math.abs(score.mate)}`;
  const pawns = score.cp / 100;
  return `${pawns > 0 ? '+' : ''}${pawns.toFixed(2)}`;
}

// White's winning chance (0 to 1) for a score from White's side: the usual logistic curve of
// centipawns; a mate counts as won or lost.
export function winChance(score) {
  if (score.mate !== undefined)
    return score.mate > 0 || (score.mate === 0 && score.winner === 'white') ? 1 : 0;
  return 1 / (1 + Math.exp(-0.00368208 * score.cp));
}

export function formatWdl(wdl) {
  const percent = (permille) => `${Math.round(permille / 10)}%`;
  return `White wins ${percent(wdl[0])}, draw ${percent(wdl[1])}, Black wins ${percent(wdl[2])}`;
}

// One line of the panel from the engine's info for the position `pos`.
export function describeLine(pos, info) {
  const sans = sanLine(pos, info.pv);
  return {
    multipv: info.multipv,
    depth: info.depth,
    seldepth: info.seldepth,
    score: whiteScore(info.score, pos.turn),
    bound: info.score?.bound,
    wdl: whiteWdl(info.wdl, pos.turn),
    nodes: info.nodes,
    nps: info.nps,
    san: sans,
    text: numberedSan(pos, sans),
    firstMove: info.pv.length ? legalUci(pos, info.pv[0]) : null,
  };
}

export function arrowsOf(lines) {
  return lines.filter((line) => line.firstMove).map((line, i) => ({
    from: makeSquare(line.firstMove.from),
    to: makeSquare(line.firstMove.to),
    best: i === 0,
  }));
}

function cell(text, className) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

// Draws the lines into the panel's list; `onPick` gets a line's SAN moves when one is clicked.
export function renderLines(list, lines, onPick) {
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    const bound = line.bound === 'lower' ? '≥' : line.bound === 'upper' ? '≤' : '';
    item.append(cell(bound + formatScore(line.score), 'line-score'), cell(line.text, 'line-moves'));
    item.title = `Line ${line.multipv}, depth ${line.depth}` + (line.wdl ? `; ${formatWdl(line.wdl)}` : '');
    item.addEventListener('click', () => onPick(line));
    return item;
  }));
}

// The figures of the best line: depth (selective), nodes per second, chances.
export function renderFigures({depth, nps, wdl}, best) {
  depth.textContent = best ? `${best.depth}/${best.seldepth ?? best.depth}` : '–';
  nps.textContent = best?.nps ? best.nps.toLocaleString('en') : '–';
  wdl.textContent = best?.wdl ? formatWdl(best.wdl) : '–';
}

// The bar's white part is White's winning chance.
export function renderEvalBar(bar, score) {
  const white = score ? winChance(score) : 0.5;
  bar.style.setProperty('--white', `${(white * 100).toFixed(1)}%`);
  bar.title = score ? `Evaluation ${formatScore(score)} (White's side)` : 'No evaluation';
  bar.setAttribute('aria-valuenow', String(Math.round(white * 100)));
}
