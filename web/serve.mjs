// SPDX-License-Identifier: Apache-2.0
// A small static file server for the playground: WebAssembly does not load
// from file:// pages. Listens on 127.0.0.1 only.
// Usage: node serve.mjs [--port N]   (default 8080; 0 picks a free port)
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.inkml': 'application/inkml+xml; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ts': 'text/plain; charset=utf-8',
};

/** Serves `root` on host:port; resolves to the listening server and its URL. */
export function startServer({ root = fileURLToPath(new URL('.', import.meta.url)), port = 8080, host = '127.0.0.1' } = {}) {
  const base = resolve(root);
  const server = createServer(async (request, response) => {
    const fail = (status, text) => {
      response.writeHead(status, { 'content-type': 'text/plain; charset=utf-8' });
      response.end(`${text}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'method not allowed');
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      return fail(400, 'bad request');
    }
    if (path.includes('\0')) return fail(400, 'bad request');
    if (path.endsWith('/')) path += 'index.html';
    const file = resolve(join(base, normalize(path)));
    // Nothing outside the served folder, and no dependencies or dot files.
    if (!file.startsWith(base + sep) || file.split(sep).some((part) => part.startsWith('.') || part === 'node_modules')) {
      return fail(404, 'not found');
    }
    try {
      const info = await stat(file);
      if (!info.isFile()) return fail(404, 'not found');
      response.writeHead(200, {
        'content-type': TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
        'content-length': info.size,
        'cache-control': 'no-cache',
        'x-content-type-options': 'nosniff',
      });
      if (request.method === 'HEAD') return response.end();
      createReadStream(file).pipe(response);
    } catch {
      fail(404, 'not found');
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const address = server.address();
      resolvePromise({ server, url: `http://${host}:${address.port}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--port');
  const port = at > 0 ? Number(process.argv[at + 1]) : Number(process.env.PORT ?? 8080);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node serve.mjs [--port N]');
    process.exit(2);
  }
  try {
    const { url } = await startServer({ port });
    console.log(`Vardelo playground: ${url}  (Ctrl+C stops)`);
  } catch (error) {
    console.error(`cannot serve on 127.0.0.1:${port}: ${error.code ?? error.message} (PORT=… picks another port)`);
    process.exit(1);
  }
}
