/** A score from the side to move's point of view: centipawns, or moves to mate (negative: mated). */
export interface Score {
  cp?: number;
  mate?: number;
  /** Set when the search failed high (lower) or low (upper) and the score is only a bound. */
  bound?: 'lower' | 'upper';
}

/** One parsed "info" line with a score. */
export interface Info {
  depth?: number;
  seldepth?: number;
  /** 1 for the best line, 2 for the next and so on. */
  multipv: number;
  score: Score;
  /** Win, draw and loss in permille, when the engine's UCI_ShowWDL option is on. */
  wdl?: [number, number, number];
  nodes?: number;
  nps?: number;
  /** Milliseconds since the search began. */
  time?: number;
  hashfull?: number;
  /** The line in UCI notation (e2e4, e7e8q; king to rook's square in Chess960). */
  pv: string[];
}

export interface GoOptions {
  /** The position; the start position when left out. */
  fen?: string;
  /** Moves played from it, in UCI notation. */
  moves?: string[];
  depth?: number;
  movetime?: number;
  nodes?: number;
  /** Searches until stop(), or until a later go() stops it. */
  infinite?: boolean;
  /** Lines to search; 1 when left out. */
  multipv?: number;
  /** Called with each info line that has a score, while the search runs. */
  onInfo?: (info: Info) => void;
}

export interface SearchResult {
  /** null when the side to move has no legal move. */
  bestmove: string | null;
  ponder: string | null;
  /** The last info of each line, ordered by multipv. */
  info: Info[];
}

export interface StartOptions {
  /** The search's threads; the processor count less one (1 to 16) when left out; 1 without isolation. */
  threads?: number;
  /** The transposition table in MB; 32 when left out. */
  hash?: number;
}

/** The engine with threads, or the one on one thread for a page without cross-origin isolation. */
export type Mode = 'threads' | 'one-thread';
export const Modes: {readonly threads: 'threads'; readonly oneThread: 'one-thread'};

export class Veltrane {
  /** False in a browser page that is not cross-origin isolated, where the engine runs on one thread. */
  static readonly isolated: boolean;
  /** The mode start() takes here. */
  static readonly mode: Mode;
  /** The thread count start() takes by default: the processor count less one, 1 to 16; 1 without isolation. */
  static readonly defaultThreads: number;
  /** Loads the engine in a Worker and resolves once it is ready. */
  static start(options?: StartOptions): Promise<Veltrane>;

  /** Which engine runs. */
  readonly mode: Mode;
  /** The threads the engine was started with: always 1 in the one-thread mode. */
  readonly threads: number;

  /**
   * Searches; a search still running is stopped first and resolves with its own result. Rejects
   * when the engine refuses the position (a bad FEN, an illegal move), with its reason.
   */
  go(options: GoOptions): Promise<SearchResult>;
  /** Stops the search; resolves with its result, or null when none runs. */
  stop(): Promise<SearchResult | null>;
  /** Resolves once the engine has taken every line sent before. */
  ready(): Promise<void>;
  /** Sends setoption; it takes effect in the next search. */
  setOption(name: string, value: string | number | boolean): void;
  /** Sends one raw UCI line. */
  send(line: string): void;
  /** Calls back with every line the engine prints; returns the function that unsubscribes. */
  onLine(callback: (line: string) => void): () => void;
  /** Ends the engine and its Worker; a search the engine has not answered by then rejects. */
  quit(): Promise<void>;
}

/** Parses an "info" line; null for one without a score. */
export function parseInfo(line: string): Info | null;
