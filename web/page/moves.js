// The move list: the game's moves in SAN with their numbers, the shown one marked, the end named.
import {describeEnd} from './game.js';

// "12. Nf3" or "12... Nc6": the move that led to `ply`.
export function moveLabel(game, ply) {
  const mover = game.positionAt(ply - 1);
  return `${mover.fullmoves}${mover.turn === 'white' ? '.' : '...'} ${game.moves[ply - 1].san}`;
}

function span(className, text = '') {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

// Three columns: number, White's move, Black's move. Each move is a button carrying its ply.
export function renderMoves(list, game, marks) {
  const items = [];
  game.moves.forEach((entry, i) => {
    const mover = game.positionAt(i);
    const white = mover.turn === 'white';
    if (white)
      items.push(span('move-number', `${mover.fullmoves}.`));
    else if (i === 0)
      items.push(span('move-number', `${mover.fullmoves}...`), span(''));
    const button = document.createElement('button');
    button.type = 'button';
    button.className = ['move', i + 1 === game.ply && 'current', entry.judgement].filter(Boolean).join(' ');
    button.textContent = entry.san + (entry.judgement ? marks[entry.judgement] : '');
    button.dataset.ply = String(i + 1);
    items.push(button);
  });
  const end = game.end(game.moves.length);
  if (end)
    items.push(span('move-result', describeEnd(end)));
  list.replaceChildren(...items);
  // The list scrolls to the shown move; the page itself stays where it is.
  const current = list.querySelector('.current');
  const hidden = current && (current.offsetTop < list.scrollTop ||
                             current.offsetTop + current.offsetHeight > list.scrollTop + list.clientHeight);
  if (hidden)
    list.scrollTop = current.offsetTop - list.clientHeight / 2;
}
