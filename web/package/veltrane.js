// veltrane in a page or a Node.js program: the engine runs in a Worker (worker_threads under Node.js)
// and this module hides its UCI lines behind promises. One search runs at a time; a new go() stops
// the running one first, so an answer always belongs to the position it was asked about.

const MaxThreads = 16;
const DefaultHash = 32;

const inNode = typeof process === 'object' && typeof process.versions?.node === 'string';

function processorCount() {
  if (typeof navigator === 'object' && navigator.hardwareConcurrency)
    return navigator.hardwareConcurrency;
  const os = inNode ? process.getBuiltinModule?.('node:os') : null;
  return os ? (os.availableParallelism?.() ?? os.cpus().length) : 1;
}

// The engine's threads share WebAssembly memory, which needs SharedArrayBuffer: a browser gives it
// only to a cross-origin isolated page. Elsewhere the one-thread engine runs.
function isIsolated() {
  return typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated !== false;
}

export const Modes = Object.freeze({threads: 'threads', oneThread: 'one-thread'});

const currentMode = () => (isIsolated() ? Modes.threads : Modes.oneThread);

// The engine's loader in engine/ for each mode.
const EngineScripts = {[Modes.threads]: 'veltrane.js', [Modes.oneThread]: 'veltrane-single.js'};

// The Worker that hosts the engine, as one interface over the browser's and Node.js's.
async function openWorker(mode) {
  const engine = EngineScripts[mode];
  if (inNode) {
    const {Worker} = await nodeModule('worker_threads');
    const worker = new Worker(new URL('./node-worker.js', import.meta.url), {workerData: {engine}});
    return {
      post: (line) => worker.postMessage(line),
      listen: (onMessage, onError) => {
        worker.on('message', onMessage);
        worker.on('error', onError);
      },
      close: () => worker.terminate(),
    };
  }
  const url = new URL('./veltrane-worker.js', import.meta.url);
  url.searchParams.set('engine', engine);
  const worker = new Worker(url);
  return {
    post: (line) => worker.postMessage(line),
    listen: (onMessage, onError) => {
      worker.onmessage = (event) => onMessage(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        onError(new Error(event.message || 'the engine Worker failed to load'));
      };
    },
    close: () => worker.terminate(),
  };
}

// Parses one "info" line that carries a score; other info lines give null.
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info' || !words.includes('score'))
    return null;
  const info = {pv: []};
  const integer = (i) => Number.parseInt(words[i], 10);
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    switch (word) {
      case 'depth':
      case 'seldepth':
      case 'multipv':
      case 'nodes':
      case 'nps':
      case 'time':
      case 'hashfull':
        info[word] = integer(++i);
        break;
      case 'score':
        info.score = {[words[i + 1]]: integer(i + 2)};
        i += 2;
        if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound')
          info.score.bound = words[++i].replace('bound', '');
        break;
      case 'wdl':
        info.wdl = [integer(i + 1), integer(i + 2), integer(i + 3)];
        i += 3;
        break;
      case 'pv':
        info.pv = words.slice(i + 1);
        i = words.length;
        break;
      default:
        break;
    }
  }
  info.multipv ??= 1;
  return info;
}

function goCommand({depth, movetime, nodes, infinite}) {
  if (infinite)
    return 'go infinite';
  const limits = Object.entries({depth, movetime, nodes}).filter(([, value]) => value !== undefined);
  if (!limits.length)
    throw new Error('go needs one of depth, movetime, nodes or infinite');
  return ['go', ...limits.map(([name, value]) => `${name} ${Math.max(0, Math.round(value))}`)].join(' ');
}

function positionCommand({fen, moves = []}) {
  const base = fen ? `position fen ${fen.trim()}` : 'position startpos';
  return moves.length ? `${base} moves ${moves.join(' ')}` : base;
}

export class Veltrane {
  #worker;
  #listeners = new Set();
  #waiters = [];
  #queue = [];
  #running = null;
  #closed = null;
  // Modes.threads or Modes.oneThread, and the threads the engine was started with.
  mode;
  threads;

  constructor(worker, mode) {
    this.#worker = worker;
    this.mode = mode;
    worker.listen((message) => this.#receive(message), (error) => this.#fail(error));
  }

  // Whether the engine's threads can run here: false in a browser page without cross-origin
  // isolation, where the engine runs on one thread.
  static get isolated() {
    return isIsolated();
  }

  // The mode start() takes here: Modes.threads, or Modes.oneThread without isolation.
  static get mode() {
    return currentMode();
  }

  // The thread count start() uses by default: one processor is left to the page or program.
  static get defaultThreads() {
    if (!isIsolated())
      return 1;
    return Math.min(MaxThreads, Math.max(1, processorCount() - 1));
  }

  static async start({threads, hash = DefaultHash} = {}) {
    const mode = currentMode();
    const count = mode === Modes.threads ? (threads ?? Veltrane.defaultThreads) : 1;
    const engine = new Veltrane(await openWorker(mode), mode);
    engine.threads = count;
    try {
      engine.send('uci');
      await engine.#waitFor((line) => line === 'uciok');
      engine.setOption('Threads', count);
      engine.setOption('Hash', hash);
      await engine.ready();
    } catch (error) {
      engine.#worker.close();
      throw error;
    }
    return engine;
  }

  // Resolves once the engine has taken every line sent before (isready, readyok).
  async ready() {
    this.send('isready');
    await this.#waitFor((line) => line === 'readyok');
  }

  setOption(name, value) {
    this.send(`setoption name ${name} value ${value}`);
  }

  send(line) {
    if (this.#closed)
      throw this.#closed;
    this.#worker.post(String(line));
  }

  // Calls back with every line the engine prints; returns the function that stops it.
  onLine(callback) {
    this.#listeners.add(callback);
    return () => this.#listeners.delete(callback);
  }

  // Searches a position; resolves {bestmove, ponder, info} when the search ends.
  go(options = {}) {
    if (this.#closed)
      return Promise.reject(this.#closed);
    let command;
    try {
      command = goCommand(options);
    } catch (error) {
      return Promise.reject(error);
    }
    const search = {options, command, stopped: false, info: [], notes: []};
    search.promise = new Promise((resolve, reject) => Object.assign(search, {resolve, reject}));
    this.#stopAll();
    this.#queue.push(search);
    this.#next();
    return search.promise;
  }

  // Stops the search (and any waiting behind it); resolves with the result of the last one, or null.
  stop() {
    const last = this.#queue.at(-1) ?? this.#running;
    this.#stopAll();
    return last ? last.promise : Promise.resolve(null);
  }

  // Ends the engine; pending searches reject.
  async quit() {
    if (this.#closed)
      return;
    this.#worker.post('quit');
    const exited = this.#waitFor(() => false).catch(() => {});
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 1000))]);
    this.#fail(new Error('the engine has quit'));
  }

  #stopAll() {
    for (const search of this.#queue)
      search.stopped = true;
    if (this.#running && !this.#running.stopped) {
      this.#running.stopped = true;
      this.#worker.post('stop');
    }
  }

  #next() {
    if (this.#running || !this.#queue.length)
      return;
    const search = this.#queue.shift();
    this.#running = search;
    this.#worker.post(`setoption name MultiPV value ${search.options.multipv ?? 1}`);
    this.#worker.post(positionCommand(search.options));
    this.#worker.post(search.command);
    if (search.stopped)
      this.#worker.post('stop');
  }

  #receive(message) {
    if (typeof message !== 'string') {
      if (message?.exited !== undefined)
        this.#fail(new Error('the engine has quit'));
      else if (message?.error)
        this.#fail(new Error(message.error));
      return;
    }
    for (const callback of this.#listeners)
      callback(message);
    const met = this.#waiters.filter((waiter) => waiter.test(message));
    this.#waiters = this.#waiters.filter((waiter) => !met.includes(waiter));
    met.forEach((waiter) => waiter.resolve());
    if (this.#running)
      this.#searchLine(this.#running, message);
  }

  #searchLine(search, line) {
    if (line.startsWith('info string ')) {
      search.notes.push(line.slice('info string '.length));
    } else if (line.startsWith('info')) {
      const info = parseInfo(line);
      if (!info)
        return;
      search.info[info.multipv - 1] = info;
      search.options.onInfo?.(info);
    } else if (line.startsWith('bestmove')) {
      const [, best, , ponder] = line.split(/\s+/);
      const known = (move) => (move && move !== '(none)' ? move : null);
      this.#running = null;
      // The engine answers a position it refused with no move and says why in info strings.
      const refusals = search.notes.filter((note) => /refused/.test(note));
      if (!known(best) && refusals.length)
        search.reject(new Error(refusals.join('; ')));
      else
        search.resolve({bestmove: known(best), ponder: known(ponder), info: search.info.filter(Boolean)});
      this.#next();
    }
  }

  #waitFor(test) {
    if (this.#closed)
      return Promise.reject(this.#closed);
    return new Promise((resolve, reject) => this.#waiters.push({test, resolve, reject}));
  }

  #fail(error) {
    if (this.#closed)
      return;
    this.#closed = error;
    this.#worker.close();
    for (const waiter of this.#waiters)
      waiter.reject(error);
    for (const search of [this.#running, ...this.#queue].filter(Boolean))
      search.reject(error);
    this.#waiters = [];
    this.#queue = [];
    this.#running = null;
  }
}

// A computed name keeps browser bundlers from trying to resolve Node.js's modules.
function nodeModule(name) {
  const specifier = `node:${name}`;
  return import(specifier);
}

