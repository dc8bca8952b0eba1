// The engine for the page: the veltrane package started in its Worker, with the options the page
// needs set before a search only when they changed (and never during one).
import {Modes, Veltrane} from './veltrane/veltrane.js';

const ServeHint = 'node web/serve.js build-web/web, then open http://127.0.0.1:8080/';

// Why the engine cannot start on this page, or null when it can.
export function engineUnavailable() {
  if (location.protocol === 'file:')
    return 'Opened from a file, the page cannot load the engine (browsers refuse its Worker there). ' +
           `Serve the folder: ${ServeHint}`;
  return null;
}

// Why the engine runs on one thread here, or null when it has all of them.
export function oneThreadNote() {
  if (Veltrane.mode !== Modes.oneThread)
    return null;
  return 'The page is served without cross-origin isolation, so the engine runs on one thread. The headers ' +
         'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp give it all ' +
         `threads (${ServeHint}).`;
}

export const defaultThreads = () => Veltrane.defaultThreads;

export class EngineClient {
  #engine;
  #options = new Map();
  #requests = 0;

  constructor(engine) {
    this.#engine = engine;
  }

  // The package's mode: Modes.threads, or Modes.oneThread on a page without isolation.
  get mode() {
    return this.#engine.mode;
  }

  static async start({threads}) {
    const engine = await Veltrane.start({threads});
    const client = new EngineClient(engine);
    client.#options.set('Threads', threads);
    await client.#configure({OwnBook: false, UCI_ShowWDL: true});
    return client;
  }

  // Sets options that differ from those sent; a running search is stopped first, since the engine
  // reads its options when a search starts.
  async #configure(options) {
    const changed = Object.entries(options).filter(([name, value]) => this.#options.get(name) !== value);
    if (!changed.length)
      return;
    await this.#settled(this.#engine.stop());
    for (const [name, value] of changed) {
      this.#engine.setOption(name, value);
      this.#options.set(name, value);
    }
  }

  // Searches and resolves {bestmove, info, current, refused}: `current` is false when a later
  // search or a stop came after this one, whose answer then belongs to a position no longer asked
  // about; `refused` is the engine's reason when it would not take the position. Rejects only when
  // the engine is gone.
  async search({options = {}, ...go}) {
    const request = ++this.#requests;
    await this.#configure(options);
    if (request !== this.#requests)
      return {bestmove: null, info: [], current: false};
    const onInfo = go.onInfo && ((info) => request === this.#requests && go.onInfo(info));
    // An infinite search of a refused position would wait for a stop before it answered.
    const unsubscribe = go.infinite && this.#engine.onLine((line) => {
      if (request === this.#requests && /^info string .*refused/.test(line))
        this.#settled(this.#engine.stop());
    });
    try {
      const result = await this.#engine.go({...go, onInfo});
      return {...result, current: request === this.#requests};
    } catch (error) {
      await this.#engine.ready();  // rejects in turn when the engine itself failed
      return {bestmove: null, info: [], current: request === this.#requests, refused: error.message};
    } finally {
      if (unsubscribe)
        unsubscribe();
    }
  }

  // Waits for a stopped search's end, whatever its answer was (its own caller hears of a refusal).
  async #settled(search) {
    try {
      await search;
    } catch {
      await this.#engine.ready();
    }
  }

  onLine(callback) {
    return this.#engine.onLine(callback);
  }

  async stop() {
    this.#requests++;
    await this.#settled(this.#engine.stop());
  }
}
