// Installer start to its first rendered page through the preview host, under Wine: the built
// installer is started with --preview --no-browser, Chromium opens the address it prints, and the
// figure is taken when the page has rendered its first state from the real service (the minimise
// button enabled) and again when start-up detection and the status check have settled. Prints
// figures only.
//
//   node tests/e2e/startup_benchmark.js [RUNS]

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { launchBrowser } from '../page/support/browser.js';
import { idle } from '../page/support/page_state.js';
import { PREFIX, startInstaller, WINE_SESSION } from './scenario.js';

const RUNS = Number(process.argv[2] ?? 5);
const run = promisify(execFile);

// The value at quantile q (0.5: the median) of `values`.
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function stats(values) {
  const at = (q) => quantile(values, q);
  return `median ${at(0.5).toFixed(0)} ms, min ${at(0).toFixed(0)} ms, max ${at(1).toFixed(0)} ms`;
}

await run(WINE_SESSION, ['start', PREFIX]);
const browser = await launchBrowser();
const figures = { address: [], firstRender: [], settled: [] };
try {
  for (let i = 0; i < RUNS; ++i) {
    const began = performance.now();
    const installer = startInstaller();
    const address = await installer.address;
    figures.address.push(performance.now() - began);
    const page = await browser.newPage({ viewport: { width: 1200, height: 700 } });
    await page.goto(address, { waitUntil: 'commit' });
    await page.waitForFunction(() => !document.getElementById('btnMinimize').disabled, null, { timeout: 60_000 });
    figures.firstRender.push(performance.now() - began);
    await idle(page);
    figures.settled.push(performance.now() - began);
    await page.click('#btnClose');
    await installer.exited;
    await page.close();
  }
} finally {
  await browser.close();
  await run(WINE_SESSION, ['stop', PREFIX]).catch(() => {});
}
console.log(`installer start to address printed (${RUNS} runs): ${stats(figures.address)}`);
console.log(`installer start to first rendered page: ${stats(figures.firstRender)}`);
console.log(`installer start to page settled (detection and status check done): ${stats(figures.settled)}`);
console.log(
  `ratio page settled / address printed (medians): ${(quantile(figures.settled, 0.5) / quantile(figures.address, 0.5)).toFixed(2)}`,
);
