// Installer page benchmark, run by hand (prints figures, fails on none):
//   node tests/page/benchmark.js [loads]
// - first render: from DOMContentLoaded to the first rendered state (the minimise button enabled
//   by the first render), with a fake service inside the page that answers every call at once;
// - page weight: the bytes of every file the page loads.

import { launchBrowser, shippedProfile } from './support/browser.js';
import { startPageServer } from './support/page_server.js';

const LOADS = Number(process.argv[2] ?? 30);

// Runs in the page before its scripts: a web view host answering from a fixed table in the next
// microtask, and a watcher that notes when the first render enables the minimise button.
function installInstantHost() {
  const answers = {
    DetectGame: 'C:\\Games\\Call of Duty Modern Warfare',
    CheckStatus: { status: 'NotInstalled', exeSupported: true },
    CheckPatchUpdate: null,
  };
  const listeners = [];
  window.chrome = window.chrome ?? {};
  window.chrome.webview = {
    postMessage({ id, method }) {
      queueMicrotask(() => listeners.forEach((listener) => listener({ data: { id, result: answers[method] ?? null } })));
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
  };
  new MutationObserver((changes, observer) => {
    const minimize = document.getElementById('btnMinimize');
    if (minimize && !minimize.disabled) {
      window.__firstRender = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
}

// The value at quantile q (0.5: the median) of `values`.
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function stats(values) {
  const at = (q) => quantile(values, q);
  return `median ${at(0.5).toFixed(1)} ms, min ${at(0).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms`;
}

const profile = shippedProfile();
const server = await startPageServer({ profile: () => profile });
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 700 } });
  await context.addInitScript(installInstantHost);

  // Page weight, from a first load with an empty cache.
  const page = await context.newPage();
  const files = [];
  page.on('response', async (response) => {
    const body = await response.body().catch(() => Buffer.alloc(0));
    files.push({ path: new URL(response.url()).pathname, bytes: body.length });
  });
  await page.goto(server.url + '/');
  await page.waitForFunction(() => window.__firstRender !== undefined);
  await page.waitForLoadState('networkidle');
  const total = files.reduce((sum, file) => sum + file.bytes, 0);
  for (const file of files.sort((a, b) => b.bytes - a.bytes)) {
    console.log(`  ${String(file.bytes).padStart(8)}  ${file.path}`);
  }
  console.log(`page weight: ${total} bytes (${(total / 1024 / 1024).toFixed(2)} MiB) in ${files.length} files`);
  await page.close();

  // First render, over repeated loads (files cached, as the installer serves them from memory).
  const times = [];
  for (let i = 0; i < LOADS; i++) {
    const run = await context.newPage();
    await run.goto(server.url + '/');
    await run.waitForFunction(() => window.__firstRender !== undefined);
    times.push(
      await run.evaluate(
        () => window.__firstRender - performance.getEntriesByType('navigation')[0].domContentLoadedEventStart,
      ),
    );
    await run.close();
  }
  console.log(`first render after DOMContentLoaded (${LOADS} loads): ${stats(times)}`);
  console.log(`ratio first render median / one 60 Hz frame (16.7 ms): ${(quantile(times, 0.5) / (1000 / 60)).toFixed(2)}`);
} finally {
  await browser.close();
  await server.close();
}
