// The board: chessground showing the game's shown position, the moves it allows, the engine's arrows,
// and a choice of piece when a pawn promotes.
import {Chessground} from 'chessground';
import {chessgroundDests, chessgroundMove} from 'chessops/compat';
import {makeFen} from 'chessops/fen';
import {parseSquare} from 'chessops/util';

const PromotionRoles = ['queen', 'knight', 'rook', 'bishop'];

export class Board {
  #ground;
  #promotion;
  #onMove;
  #pos = null;

  constructor(element, promotionElement, onMove) {
    this.#onMove = onMove;
    this.#promotion = promotionElement;
    this.#ground = Chessground(element, {
      premovable: {enabled: false},
      animation: {duration: 150},
      movable: {free: false, showDests: true, events: {after: (orig, dest) => this.#moved(orig, dest)}},
      drawable: {enabled: true},
    });
  }

  get orientation() {
    return this.#ground.state.orientation;
  }

  flip() {
    this.#ground.toggleOrientation();
  }

  setOrientation(color) {
    this.#ground.set({orientation: color});
  }

  // Shows a position; `movable` is the colour that may move on the board now, or undefined.
  show(pos, {lastMove, movable, chess960}) {
    this.#pos = pos;
    this.#cancelPromotion();
    this.#ground.set({
      fen: makeFen(pos.toSetup()),
      turnColor: pos.turn,
      check: pos.isCheck() ? pos.turn : false,
      lastMove: lastMove ? chessgroundMove(lastMove) : undefined,
      movable: {color: movable, dests: movable ? chessgroundDests(pos, {chess960}) : new Map(), rookCastle: true},
    });
  }

  // Arrows for the engine's moves: [{from, to, weight}] with weight 1 for the best line.
  setArrows(arrows) {
    this.#ground.setAutoShapes(arrows.map(({from, to, best}) => ({
      orig: from,
      dest: to,
      brush: best ? 'paleBlue' : 'paleGrey',
      modifiers: {lineWidth: best ? 12 : 7},
    })));
  }

  #moved(orig, dest) {
    const pos = this.#pos;
    const from = parseSquare(orig);
    const to = parseSquare(dest);
    const piece = pos.board.get(from);
    const lastRank = pos.turn === 'white' ? dest[1] === '8' : dest[1] === '1';
    if (piece?.role === 'pawn' && lastRank)
      this.#choosePromotion(to, (role) => this.#onMove({from, to, promotion: role}));
    else
      this.#onMove({from, to});
  }

  // The four pieces over the promotion file; Escape or a click beside them takes the move back.
  #choosePromotion(square, choose) {
    const box = this.#promotion;
    box.replaceChildren();
    const color = this.#pos.turn;
    PromotionRoles.forEach((role, row) => {
      const button = document.createElement('button');
      const piece = document.createElement('piece');
      piece.className = `${role} ${color}`;
      button.append(piece);
      button.type = 'button';
      button.className = 'promotion-piece';
      button.style.setProperty('--row', String(row));
      button.title = `Promote to a ${role}`;
      button.setAttribute('aria-label', `Promote to a ${role}`);
      button.addEventListener('click', (event) => {
        event.stopPropagation();
        this.#cancelPromotion();
        choose(role);
      });
      box.append(button);
    });
    const file = square & 7;
    const column = this.orientation === 'white' ? file : 7 - file;
    box.style.setProperty('--column', String(column));
    box.classList.toggle('from-bottom', color !== this.orientation);
    box.hidden = false;
    box.onclick = () => this.#abandonPromotion();
    box.querySelector('button').focus();
  }

  #abandonPromotion() {
    this.#cancelPromotion();
    this.#onMove(null);
  }

  #cancelPromotion() {
    this.#promotion.hidden = true;
    this.#promotion.replaceChildren();
  }

  // Escape while the choice is open takes the move back.
  handleKey(event) {
    if (this.#promotion.hidden || event.key !== 'Escape')
      return false;
    this.#abandonPromotion();
    return true;
  }
}
