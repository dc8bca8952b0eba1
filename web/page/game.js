// The game on the board: a starting position and a main line of moves, with a cursor (the ply
// shown), the rules from chessops, and the game's PGN in and out.
import {Chess, castlingSide, normalizeMove} from 'chessops/chess';
import {INITIAL_FEN, makeFen, parseFen} from 'chessops/fen';
import {ChildNode, makeComment, makePgn, parseComment, parsePgn} from 'chessops/pgn';
import {makeSan, parseSan} from 'chessops/san';
import {makeSquare, makeUci, parseUci, squareFile} from 'chessops/util';

// chessops names what is wrong with a FEN by a code; a player reads this instead.
const FenProblems = {
  ERR_FEN: 'it needs the board and the side to move, at least',
  ERR_BOARD: 'the board part is malformed (eight ranks of eight squares, pieces PNBRQK and pnbrqk)',
  ERR_TURN: 'the side to move must be w or b',
  ERR_CASTLING: 'the castling rights do not match the kings and rooks on the board',
  ERR_EP_SQUARE: 'the en passant square is not a square on the third or sixth rank',
  ERR_HALFMOVES: 'the halfmove clock is not a number',
  ERR_FULLMOVES: 'the move number is not a number',
  ERR_EMPTY: 'the board is empty',
  ERR_OPPOSITE_CHECK: 'the side that is not to move is in check',
  ERR_PAWNS_ON_BACKRANK: 'a pawn stands on the first or last rank',
  ERR_KINGS: 'each side needs exactly one king',
};

const Nags = {inaccuracy: 6, mistake: 2, blunder: 4};
const NagJudgements = Object.fromEntries(Object.entries(Nags).map(([name, nag]) => [nag, name]));

export class GameError extends Error {}

function fenProblem(error) {
  return FenProblems[error.message] ?? error.message;
}

// The position of a FEN, or a GameError saying in words what is wrong with it.
export function positionFromFen(fen) {
  const text = fen.trim() || INITIAL_FEN;
  const setup = parseFen(text);
  if (setup.isErr)
    throw new GameError(`That FEN cannot be read: ${fenProblem(setup.error)}.`);
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr)
    throw new GameError(`That FEN is no legal position: ${fenProblem(pos.error)}.`);
  return pos.value;
}

// Whether the castling rights need Chess960 to be played: a king off the e-file or a castling rook
// off the corners.
export function needsChess960(pos) {
  for (const color of ['white', 'black']) {
    const rooks = Object.values(pos.castles.rook[color]).filter((square) => square !== undefined);
    if (!rooks.length)
      continue;
    const king = pos.board.kingOf(color);
    if (king === undefined || squareFile(king) !== 4 || rooks.some((square) => ![0, 7].includes(squareFile(square))))
      return true;
  }
  return false;
}

export function fenOf(pos) {
  return makeFen(pos.toSetup());
}

// The move as the engine reads it: castling as the king's two-square step, except in Chess960,
// where the king takes its own rook.
export function engineUci(pos, move, chess960) {
  const side = castlingSide(pos, move);
  if (!side || chess960)
    return makeUci(normalizeMove(pos, move));
  const rank = pos.turn === 'white' ? '1' : '8';
  return `${makeSquare(move.from)}${side === 'h' ? 'g' : 'c'}${rank}`;
}

// A move typed or sent in UCI notation, or null when it is none or not legal here.
export function legalUci(pos, uci) {
  const move = parseUci(uci);
  if (!move || !pos.isLegal(move))
    return null;
  return normalizeMove(pos, move);
}

// Repetition counts the position as the rules do: the pieces, the side to move, the castling rights
// and a capturable en passant pawn, not the clocks.
function repetitionKey(pos) {
  return fenOf(pos).split(' ').slice(0, 4).join(' ');
}

// The end of the game at a position, named, or null while it goes on.
export function endOf(positions) {
  const pos = positions.at(-1);
  if (pos.isCheckmate())
    return {winner: pos.turn === 'white' ? 'black' : 'white', reason: 'checkmate'};
  if (pos.isStalemate())
    return {winner: null, reason: 'stalemate'};
  if (pos.isInsufficientMaterial())
    return {winner: null, reason: 'insufficient material'};
  if (pos.halfmoves >= 100)
    return {winner: null, reason: 'the fifty-move rule'};
  const key = repetitionKey(pos);
  if (positions.filter((other) => repetitionKey(other) === key).length >= 3)
    return {winner: null, reason: 'threefold repetition'};
  return null;
}

export function describeEnd(end) {
  if (end.reason === 'checkmate')
    return `Checkmate: ${end.winner === 'white' ? 'White' : 'Black'} wins`;
  if (end.reason === 'stalemate')
    return 'Stalemate: a draw';
  return `Draw by ${end.reason}`;
}

// Moves in SAN from a position, numbered: "12. Nf3 Nc6 13. Bb5" or "12... Nc6 13. Bb5".
export function numberedSan(pos, sans) {
  let number = pos.fullmoves;
  let white = pos.turn === 'white';
  const words = [];
  sans.forEach((san, i) => {
    if (white)
      words.push(`${number}.`);
    else if (i === 0)
      words.push(`${number}...`);
    words.push(san);
    if (!white)
      number++;
    white = !white;
  });
  return words.join(' ');
}

// A line of UCI moves in SAN from a position, cut at the first move that is not legal there.
export function sanLine(pos, ucis) {
  const board = pos.clone();
  const sans = [];
  for (const uci of ucis) {
    const move = legalUci(board, uci);
    if (!move)
      break;
    sans.push(makeSan(board, move));
    board.play(move);
  }
  return sans;
}

export class Game {
  constructor(start = Chess.default(), {chess960 = false, headers = new Map()} = {}) {
    this.start = start;
    this.chess960 = chess960 || needsChess960(start);
    this.headers = headers;
    this.moves = [];  // {move, san, uci, pos (after the move), nags, judgement, evaluation, comment}
    this.comments = [];
    this.ply = 0;     // the position shown: 0 the start, n after the nth move
  }

  static fromFen(fen, {chess960 = false} = {}) {
    return new Game(positionFromFen(fen), {chess960});
  }

  get startFen() {
    return fenOf(this.start);
  }

  // The position after `ply` moves (the shown one by default); do not change it, clone it.
  positionAt(ply = this.ply) {
    return ply === 0 ? this.start : this.moves[ply - 1].pos;
  }

  get pos() {
    return this.positionAt();
  }

  // The moves up to `ply`, as the engine reads them.
  engineMoves(ply = this.ply) {
    return this.moves.slice(0, ply).map((entry) => entry.uci);
  }

  end(ply = this.ply) {
    const positions = [this.start, ...this.moves.slice(0, ply).map((entry) => entry.pos)];
    return endOf(positions.slice(this.lastIrreversible(ply)));
  }

  // The first ply from which a position can repeat (none before a capture or pawn move).
  lastIrreversible(ply) {
    return Math.max(0, ply - this.positionAt(ply).halfmoves);
  }

  // Plays a legal move at the shown position; moves after it (if the cursor was back) are dropped.
  play(move) {
    const before = this.pos;
    const normal = normalizeMove(before, move);
    const pos = before.clone();
    const entry = {move: normal, san: makeSan(before, normal), uci: engineUci(before, normal, this.chess960)};
    pos.play(normal);
    this.moves.length = this.ply;
    this.moves.push({...entry, pos, nags: []});
    this.ply++;
    return entry;
  }

  takeBack() {
    if (!this.moves.length)
      return false;
    this.moves.pop();
    this.ply = Math.min(this.ply, this.moves.length);
    return true;
  }

  goTo(ply) {
    this.ply = Math.max(0, Math.min(this.moves.length, ply));
  }

  // Plays moves typed in UCI (e2e4) or SAN (e4, Nf3), separated by blanks; move numbers are skipped.
  playText(text) {
    for (const word of text.trim().split(/[\s,]+/).filter(Boolean)) {
      const token = word.replace(/^\d+\.+/, '');
      if (!token)
        continue;
      const move = legalUci(this.pos, token) ?? parseSan(this.pos, token);
      if (!move) {
        const side = this.pos.turn === 'white' ? 'White' : 'Black';
        throw new GameError(`"${token}" is no legal move for ${side} at move ${this.pos.fullmoves} ` +
                            '(moves are read in SAN, like Nf3, or UCI, like g1f3).');
      }
      this.play(move);
    }
  }

  // The first game of a PGN text, its main line played out with its comments, NAGs and [%eval]s;
  // variations are read past.
  static fromPgn(text) {
    const games = parsePgn(text);
    const source = games.find((game) => game.moves.children.length) ?? games[0];
    if (!source)
      throw new GameError('That PGN holds no game.');
    const headers = source.headers;
    const variant = (headers.get('Variant') ?? '').toLowerCase();
    const chess960 = /960|fischer/.test(variant);
    if (variant && !chess960 && !['standard', 'chess', 'from position'].includes(variant))
      throw new GameError(`That PGN is of the variant ${headers.get('Variant')}, which this board does not play.`);
    const game = new Game(positionFromFen(headers.get('FEN') ?? ''), {chess960, headers});
    for (const node of source.moves.mainlineNodes()) {
      const move = parseSan(game.pos, node.data.san);
      if (!move) {
        const number = `${game.pos.fullmoves}${game.pos.turn === 'white' ? '.' : '...'}`;
        throw new GameError(`The PGN's move ${number} ${node.data.san} is not legal in its position.`);
      }
      game.play(move);
      const nags = node.data.nags ?? [];
      const comments = (node.data.comments ?? []).map(parseComment);
      Object.assign(game.moves.at(-1), {
        nags: nags.filter((nag) => !NagJudgements[nag]),
        judgement: nags.map((nag) => NagJudgements[nag]).find(Boolean),
        evaluation: comments.map((comment) => comment.evaluation).find(Boolean),
        comment: comments.map((comment) => comment.text.trim()).filter(Boolean).join(' '),
      });
    }
    game.comments = source.comments ?? [];
    game.ply = 0;
    return game;
  }

  // The game as PGN; `review` (one entry per position, from the review) adds [%eval] comments and
  // the judgements as NAGs.
  toPgn(review = null) {
    const headers = new Map(this.headers);
    for (const name of ['Event', 'Site', 'Date', 'Round', 'White', 'Black'])
      headers.set(name, headers.get(name) ?? '?');
    const end = this.end(this.moves.length);
    headers.set('Result', end ? (end.winner === 'white' ? '1-0' : end.winner === 'black' ? '0-1' : '1/2-1/2')
                             : (headers.get('Result') ?? '*'));
    if (this.startFen !== INITIAL_FEN || this.chess960) {
      headers.set('SetUp', '1');
      headers.set('FEN', this.startFen);
    }
    if (this.chess960)
      headers.set('Variant', 'Chess960');
    const root = {children: []};
    let parent = root;
    this.moves.forEach((entry, i) => {
      const reviewed = review?.[i + 1];
      const judgement = reviewed ? reviewed.judgement : entry.judgement;
      const evaluation = reviewed ? pgnEvaluation(reviewed.score) : entry.evaluation;
      const data = {san: entry.san, nags: [...(judgement ? [Nags[judgement]] : []), ...entry.nags]};
      if (evaluation || entry.comment)
        data.comments = [makeComment({text: entry.comment || undefined, evaluation})];
      const node = new ChildNode(data);
      parent.children.push(node);
      parent = node;
    });
    return makePgn({headers, comments: this.comments, moves: root});
  }
}

// A score from White's side as PGN's [%eval]: pawns, or the moves to mate.
function pgnEvaluation(score) {
  if (!score)
    return undefined;
  return score.mate !== undefined ? {mate: score.mate} : {pawns: score.cp / 100};
}
