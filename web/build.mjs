// Lays out the web build from the engine that emscripten linked:
//   node web/build.mjs BUILD_FOLDER NODE_MODULES
// BUILD_FOLDER/package/ is the npm package (npm pack there makes its tarball); BUILD_FOLDER/web/ is
// the page: index.html, page.css, app.js bundled by esbuild from web/page/main.js with the board and
// rules from NODE_MODULES (npm ci of web/package-lock.json), chessground.css, and the package under
// veltrane/, which app.js loads at run time.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const webSource = path.dirname(fileURLToPath(import.meta.url));
const repo = path.dirname(webSource);
const [buildArg, modulesArg] = process.argv.slice(2);
if (!buildArg || !modulesArg) {
  console.error('usage: node web/build.mjs BUILD_FOLDER NODE_MODULES');
  process.exit(1);
}
const build = path.resolve(buildArg);
const modules = path.resolve(modulesArg);
const esbuild = createRequire(path.join(modules, '..', 'package.json'))('esbuild');
const EngineFiles = ['veltrane.js', 'veltrane.wasm', 'veltrane.worker.js', 'veltrane-single.js', 'veltrane-single.wasm'];

function fresh(folder) {
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder, {recursive: true});
}

function layPackage(folder) {
  fresh(folder);
  fs.cpSync(path.join(webSource, 'package'), folder, {recursive: true});
  for (const file of EngineFiles)
    fs.copyFileSync(path.join(build, file), path.join(folder, 'engine', file));
  fs.copyFileSync(path.join(repo, 'COPYING'), path.join(folder, 'COPYING'));
}

// The page reaches the engine as a user of the package would ('veltrane'), or by the path it has in
// the served folder; either way it stays a file of its own, loaded at run time.
const enginePackageExternal = {
  name: 'veltrane-external',
  setup(build) {
    build.onResolve({filter: /^veltrane$|(^|\/)veltrane\/veltrane\.js$/}, () => ({
      path: './veltrane/veltrane.js',
      external: true,
    }));
  },
};

async function layPage(folder) {
  fresh(folder);
  for (const file of ['index.html', 'page.css']) {
    if (fs.existsSync(path.join(webSource, file)))
      fs.copyFileSync(path.join(webSource, file), path.join(folder, file));
  }
  const shared = {bundle: true, minify: true, nodePaths: [modules], logLevel: 'warning', legalComments: 'linked'};
  const entry = path.join(webSource, 'page', 'main.js');
  if (fs.existsSync(entry)) {
    await esbuild.build({
      ...shared,
      entryPoints: [entry],
      outfile: path.join(folder, 'app.js'),
      format: 'esm',
      target: 'es2022',
      sourcemap: true,
      plugins: [enginePackageExternal],
    });
  } else {
    console.warn(`web/build.mjs: no ${path.relative(repo, entry)}, so no page bundle (app.js)`);
  }
  const themes = ['base', 'brown', 'cburnett'].map((name) => `@import "chessground/assets/chessground.${name}.css";`);
  await esbuild.build({
    ...shared,
    stdin: {contents: themes.join('\n'), loader: 'css', resolveDir: webSource},
    outfile: path.join(folder, 'chessground.css'),
  });
  fs.cpSync(path.join(build, 'package'), path.join(folder, 'veltrane'), {recursive: true});
}

layPackage(path.join(build, 'package'));
await layPage(path.join(build, 'web'));
