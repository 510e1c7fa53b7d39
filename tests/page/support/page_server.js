// A static server of the installer page's folder on 127.0.0.1, as the installer serves it: the
// page root "/" is the folder, "/" itself is index.html. "/game.json" is the profile copy the test
// gives (or a failure status), so each test picks its own profile.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const FRONTEND = resolve(fileURLToPath(new URL('../../../installer/frontend', import.meta.url)));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ttf': 'font/ttf',
};

// Starts the server. `profile()` gives the current "/game.json": an object (sent as JSON), or
// {status} for a failed response. `extra(request, response)` may answer other addresses first
// (returns true when it did). Resolves with {url, close, served}: `served` lists every path sent.
export async function startPageServer({ profile, extra } = {}) {
  const served = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (extra && (await extra(request, response, path))) return;
    served.push(path);
    if (path === '/game.json') {
      const current = profile ? profile() : { status: 404 };
      if (current && typeof current.status === 'number' && Object.keys(current).length === 1) {
        response.writeHead(current.status).end();
      } else {
        response.writeHead(200, { 'Content-Type': TYPES['.json'] }).end(JSON.stringify(current));
      }
      return;
    }
    const file = normalize(join(FRONTEND, path === '/' ? 'index.html' : path));
    if (!file.startsWith(FRONTEND)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    served,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(done);
      }),
  };
}
