#!/usr/bin/env node
// Serves the web build (build-web/web/ by default) on 127.0.0.1 with the two headers that make a page
// cross-origin isolated, without which a browser gives it no SharedArrayBuffer and the engine no
// threads. Node.js's standard library only.
//   node web/serve.js [folder] [port = 8080]     (port 0: any free port, printed)
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const Types = {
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

const IsolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'Cache-Control': 'no-cache',
};

// The file a request names, or null for one outside the folder.
function file_for(root, url) {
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
  const file = file_for(root, request.url);
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, headers).end();
    return;
  }
  fs.readFile(file || '', (error, data) => {
    if (!file || error) {
      response.writeHead(404, {...headers, 'Content-Type': Types['.txt']}).end('Not found\n');
      return;
    }
    const type = Types[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, {...headers, 'Content-Type': type, 'Content-Length': data.length});
    response.end(request.method === 'HEAD' ? undefined : data);
  });
}

// Starts serving `folder`; resolves to the server once it listens. Without `isolated` the headers are
// left out, as a plain server would, for the test of what the page says then.
function serve(folder, port, {isolated = true} = {}) {
  const root = path.resolve(folder);
  const headers = isolated ? IsolationHeaders : {'Cache-Control': 'no-cache'};
  const server = http.createServer((request, response) => answer(root, headers, request, response));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = {serve};

if (require.main === module) {
  const folder = process.argv[2] || path.join(__dirname, '..', 'build-web', 'web');
  const port = Number(process.argv[3] || 8080);
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`No index.html in ${folder}: build the web engine first (README: In the browser)`);
    process.exit(1);
  }
  serve(folder, port).then((server) => {
    console.log(`Serving ${path.resolve(folder)} at http://127.0.0.1:${server.address().port}/`);
  }, (error) => {
    console.error(`Cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}
