// The bridge's preview transport against a stand-in of the loopback preview host (POST
// "/api/call", server-sent events from "/api/events", the run's token in "X-Dorvex-Token"), and
// the preview state when the page has no host at all.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { launchBrowser, openPage, shippedProfile } from './support/browser.js';
import { deferred, SERVICE_METHODS } from './support/fake_service.js';
import { startPageServer } from './support/page_server.js';
import { idle, snapshot, textIs } from './support/page_state.js';

const TOKEN = 'c2VjcmV0LXJ1bi10b2tlbg';
const GAME = 'C:\\Games\\Call of Duty Modern Warfare';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

// The preview host's API over the page server: answers calls with `handlers` and streams events.
function previewHost(handlers) {
  const host = { requests: [], calls: [], streams: [] };
  host.extra = async (request, response, path) => {
    if (!path.startsWith('/api/')) return false;
    const token = request.headers['x-dorvex-token'] ?? null;
    host.requests.push({ path, token });
    if (token !== TOKEN) {
      response.writeHead(403).end();
      return true;
    }
    if (path === '/api/events' && request.method === 'GET') {
      response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
      response.write(': verbunden\n\n');
      host.streams.push(response);
      return true;
    }
    if (path === '/api/call' && request.method === 'POST') {
      let body = '';
      for await (const chunk of request) body += chunk;
      const { id, method, args } = JSON.parse(body);
      host.calls.push({ method, args });
      let reply;
      try {
        reply = { id, result: handlers[method] ? ((await handlers[method](...args)) ?? null) : null };
      } catch (error) {
        reply = { id, error: error.message };
      }
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(reply));
      return true;
    }
    response.writeHead(404).end();
    return true;
  };
  // Sends one event to every open stream as two data lines with CRLF line ends, in two pieces cut
  // between a CR and its LF, as a stream may arrive.
  host.emit = async (event, data) => {
    const json = JSON.stringify({ event, data });
    const cut = json.indexOf(',') + 1;
    const text = `data: ${json.slice(0, cut)}\r\ndata: ${json.slice(cut)}\r\n\r\n`;
    const split = text.indexOf('\r') + 1;
    for (const stream of host.streams) stream.write(text.slice(0, split));
    await new Promise((resolve) => setTimeout(resolve, 100));
    for (const stream of host.streams) stream.write(text.slice(split));
  };
  return host;
}

test('preview host: token kept for the tab and sent on every request, calls and events work', async () => {
  let status = { status: 'NotInstalled', exeSupported: true };
  const install = deferred();
  const host = previewHost({
    DetectGame: () => GAME,
    CheckStatus: () => status,
    CheckPatchUpdate: () => ({ latestVersion: 'v1.0.11', hasUpdate: true }),
    Install: () => install.promise,
    BrowseFolder: () => {
      throw new Error('Klasör seçici açılamadı.');
    },
  });
  const server = await startPageServer({ profile: shippedProfile, extra: host.extra });
  const context = await browser.newContext({ viewport: { width: 1200, height: 700 } });
  const page = await context.newPage();
  try {
    await page.goto(`${server.url}/#token=${TOKEN}`);
    await idle(page);
    assert.equal(page.url(), `${server.url}/`);
    assert.equal((await snapshot(page)).hint, 'Oyun sürümü uyumlu · Kuruluma hazır');
    await textIs(page, 'packageUpdateStatus', 'Yeni yama: v1.0.11');

    // A failure reaches the toast with the service's own text.
    await page.click('#btnBrowse');
    await idle(page);
    assert.equal((await snapshot(page)).toast, 'Klasör seçici açılamadı.');

    // Progress events over the stream.
    await page.click('#btnInstall');
    await page.waitForFunction(() => !document.getElementById('progressPage').hidden);
    while (host.streams.length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
    await host.emit('patch:progress', { completed: 3, total: 8, message: 'Yedek alınıyor' });
    await textIs(page, 'progressPercent', '37%');
    status = { status: 'Installed', exeSupported: true };
    install.resolve([]);
    await page.waitForFunction(() => !document.getElementById('completePage').hidden);

    // A reload in the same tab keeps the token.
    await page.reload();
    await idle(page);
    assert.equal((await snapshot(page)).installText, 'Türkçe Yamayı Yeniden Kur');
    assert.deepEqual(
      host.calls.map((call) => call.method).filter((method) => method === 'DetectGame'),
      ['DetectGame', 'DetectGame'],
    );
    assert.deepEqual(host.calls.find((call) => call.method === 'Install').args, [GAME]);
    assert.ok(host.requests.some((request) => request.path === '/api/events'));
    assert.deepEqual(
      host.requests.filter((request) => request.token !== TOKEN),
      [],
      'every request carries the token',
    );
  } finally {
    await context.close();
    await server.close();
  }
});

test('no host: the preview state, buttons as loaded and no service request', async () => {
  const session = await openPage(browser, { service: null });
  try {
    await textIs(session.page, 'pathStatusHint', 'Arayüz önizlemesi');
    await session.page.waitForTimeout(200);
    const state = await snapshot(session.page);
    assert.equal(state.placeholder, 'Oyun konumu masaüstü uygulamasında seçilir');
    assert.equal(state.install, 'disabled');
    assert.equal(state.uninstall, 'disabled');
    assert.equal(state.browse, 'disabled');
    assert.equal(state.close, 'disabled');
    for (const id of ['btnMinimize', 'btnSupportBundle']) {
      assert.equal(await session.page.$eval(`#${id}`, (button) => button.disabled), true, id);
    }
    // The profile content is applied all the same.
    assert.equal(await session.page.textContent('#metaVersionText'), 'v1.0.10');
    assert.deepEqual(session.server.served.filter((path) => path.startsWith('/api/')), []);
  } finally {
    await session.close();
  }
});

// The fake service behind the other page tests refuses what the installer's dispatcher refuses: it
// must offer the same methods with the same number of arguments as the dispatcher's table.
test("the fake service offers the methods of the installer's dispatcher", () => {
  const dispatcher = new URL('../../installer/service/bridge_dispatcher.cpp', import.meta.url);
  const source = readFileSync(dispatcher, 'utf8');
  const start = source.indexOf('const Method kMethods[] = {');
  const table = source.slice(start, source.indexOf('\n};\n', start));
  // Each entry opens with {"Name", {kind, ...}: the name and the kinds of its arguments.
  const methods = {};
  for (const [, name, kinds] of table.matchAll(/\{"(\w+)",\s*\{([^}]*)\}/g)) {
    methods[name] = kinds.split(',').filter((kind) => kind.trim() !== '').length;
  }
  assert.deepEqual(SERVICE_METHODS, methods);
});
