// Attaching to an installer page that runs in a browser engine started elsewhere, over the Chrome
// DevTools Protocol (playwright-core's connectOverCDP): the real installer window, whose web-view
// runtime opens its debugging port when WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS asks it to, or here
// a Chromium started with the same switch on the preview host's page.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// playwright-core as the page tests install it (tests/page/node_modules), which the kit carries.
const { chromium } = createRequire(new URL('../page/package.json', import.meta.url))('playwright-core');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A port nothing listens on now.
export function freePort() {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once('error', failed);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// The extra browser switches the web-view runtime reads from the environment of the program that
// creates it: here, the debugging port on the loopback address only.
export function debuggingEnvironment(port) {
  return { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: `--remote-debugging-port=${port} --remote-debugging-address=127.0.0.1` };
}

// Connects to the browser engine listening on `port` (retrying while it starts) and resolves with
// the browser and the first page for which `wanted(url)` holds. `ended()` returning a text stops
// the wait with that text (the program that should have opened the page has ended).
export async function attachToPage(port, { wanted, ended = () => null, ms = 90_000 }) {
  const end = Date.now() + ms;
  let browser;
  let lastError = 'nothing listened';
  while (!browser) {
    const stop = ended();
    if (stop) throw new Error(stop);
    try {
      browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 5_000 });
    } catch (error) {
      lastError = error.message.split('\n')[0];
      if (Date.now() > end) throw new Error(`no browser engine on port ${port} within ${ms / 1000} s: ${lastError}`);
      await sleep(500);
    }
  }
  for (;;) {
    const page = browser.contexts().flatMap((context) => context.pages()).find((candidate) => wanted(candidate.url()));
    if (page) return { browser, page };
    const stop = ended();
    if (stop || Date.now() > end) {
      const urls = browser.contexts().flatMap((context) => context.pages()).map((candidate) => candidate.url());
      await browser.close().catch(() => {});
      throw new Error(stop ?? `the engine on port ${port} shows no installer page (pages: ${urls.join(', ') || 'none'})`);
    }
    await sleep(250);
  }
}

// Chromium started on `address` with its debugging port open, as a stand-in for the web view of
// the installer's own window: a window of the installer's size, no first-run questions.
export function startChromiumOn(address, port, { executablePath, headless }) {
  const profile = mkdtempSync(join(tmpdir(), 'dorvex-attach-'));
  const args = [
    `--remote-debugging-port=${port}`,
    '--remote-debugging-address=127.0.0.1',
    `--user-data-dir=${profile}`,
    '--no-sandbox',
    '--no-first-run',
    '--disable-background-networking',
    '--window-size=1200,700',
    ...(headless ? ['--headless=new'] : []),
    `--app=${address}`,
  ];
  // A process group of its own, so that stopping it also ends its helper processes, which
  // otherwise go on writing into the profile for a while after the browser process has ended.
  const child = spawn(executablePath, args, { stdio: 'ignore', detached: true });
  const exited = new Promise((done) => child.once('exit', done));
  const signalGroup = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // the group has ended already
    }
  };
  return {
    child,
    // Ends Chromium and its helpers, then removes its profile. A profile that still cannot be
    // removed is left in the temporary folder: it says nothing about the installer.
    async stop() {
      signalGroup('SIGTERM');
      const ended = await Promise.race([exited.then(() => true), sleep(10_000).then(() => false)]);
      if (!ended) signalGroup('SIGKILL');
      await Promise.race([exited, sleep(5_000)]);
      signalGroup('SIGKILL');
      try {
        rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.warn(`# left ${profile}: ${error.message}`);
      }
    },
  };
}
