// SPDX-License-Identifier: Apache-2.0
// The playground's static server: types the browser insists on, and nothing
// outside the served folder.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startServer } from '../serve.mjs';

let folder;
let server;
let url;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'vardelo-serve-'));
  const root = join(folder, 'site');
  mkdirSync(join(root, 'node_modules', 'x'), { recursive: true });
  writeFileSync(join(root, 'index.html'), '<!doctype html>');
  writeFileSync(join(root, 'vardelo.wasm'), Buffer.from([0, 97, 115, 109, 1, 0, 0, 0]));
  writeFileSync(join(root, 'app.js'), 'export {};');
  writeFileSync(join(root, '.npmrc'), 'secret');
  writeFileSync(join(root, 'node_modules', 'x', 'index.js'), '');
  writeFileSync(join(folder, 'outside.txt'), 'outside');
  ({ server, url } = await startServer({ root, port: 0 }));
});

after(() => {
  server?.close();
  rmSync(folder, { recursive: true, force: true });
});

// Raw paths: no client-side normalisation of "..".
function get(path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const { hostname, port } = new URL(url);
    const req = request({ hostname, port, path, method }, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({ status: response.statusCode, type: response.headers['content-type'], body }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('serve', () => {
  it('listens on the loopback address only', () => {
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  });

  const served = [
    { path: '/', type: 'text/html; charset=utf-8' },
    { path: '/vardelo.wasm', type: 'application/wasm' },
    { path: '/app.js?v=2', type: 'text/javascript; charset=utf-8' },
  ];
  for (const c of served) {
    it(`serves ${c.path} as ${c.type}`, async () => {
      const response = await get(c.path);
      assert.equal(response.status, 200);
      assert.equal(response.type, c.type);
    });
  }

  const refused = [
    { name: 'a parent folder', path: '/../outside.txt', status: 404 },
    { name: 'an encoded parent folder', path: '/%2e%2e/outside.txt', status: 404 },
    { name: 'an encoded separator', path: '/..%2foutside.txt', status: 404 },
    { name: 'a dot file', path: '/.npmrc', status: 404 },
    { name: 'installed dependencies', path: '/node_modules/x/index.js', status: 404 },
    { name: 'a missing file', path: '/nothing.js', status: 404 },
    { name: 'a bad escape', path: '/%E0%A4%A', status: 400 },
    { name: 'a NUL byte', path: '/index.html%00.js', status: 400 },
  ];
  for (const c of refused) {
    it(`refuses ${c.name}`, async () => {
      const response = await get(c.path);
      assert.equal(response.status, c.status);
      assert.doesNotMatch(response.body, /outside|secret/);
    });
  }

  it('refuses to change anything', async () => {
    assert.equal((await get('/index.html', 'POST')).status, 405);
    assert.equal((await get('/index.html', 'DELETE')).status, 405);
  });
});
