// Serves the web build (build-web/web/ by default) on 127.0.0.1 with the two headers that make a page
// cross-origin isolated, without which a browser gives it no SharedArrayBuffer and the engine no
// threads. Node.js's standard library only.
//   node web/serve.js [folder] [port = 8080] [--no-isolation]     (port 0: any free port, printed)
// --no-isolation leaves the headers out, as a plain static server would.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.map': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

const isolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
};

// The file a request names, or null for one outside the folder.
function fileFor(root, url) {
  let name;
  try {
    name = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (name.endsWith('/'))
    name += 'index.html';
  const file = path.resolve(root, '.' + name);
  return file.startsWith(root + path.sep) ? file : null;
}

function answer(root, headers, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, headers).end();
    return;
  }
  const file = fileFor(root, request.url);
  fs.readFile(file || '', (error, data) => {
    if (!file || error) {
      response.writeHead(404, {...headers, 'Content-Type': types['.txt']}).end('Not found\n');
      return;
    }
    const type = types[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, {...headers, 'Content-Type': type, 'Content-Length': data.length});
    response.end(request.method === 'HEAD' ? undefined : data);
  });
}

// Starts serving `folder`; resolves to the server once it listens.
export function serve(folder, port, {isolated = true} = {}) {
  const root = path.resolve(folder);
  const headers = {'Cache-Control': 'no-cache', ...(isolated ? isolationHeaders : {})};
  const server = http.createServer((request, response) => answer(root, headers, request, response));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

function main(args) {
  const isolated = !args.includes('--no-isolation');
  const [folderArg, portArg] = args.filter((arg) => !arg.startsWith('--'));
  const folder = folderArg || path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'build-web', 'web');
  const port = Number(portArg || 8080);
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`No index.html in ${folder}: build the web engine first (npm run build in web/)`);
    process.exit(1);
  }
  serve(folder, port, {isolated}).then((server) => {
    const note = isolated ? '' : ' without the cross-origin isolation headers';
    console.log(`Serving ${path.resolve(folder)} at http://127.0.0.1:${server.address().port}/${note}`);
  }, (error) => {
    console.error(`Cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url))
  main(process.argv.slice(2));
