// The installer's own window against the real web-view runtime, on Windows, from the check kit
// (dx-check.exe runs it with node's test runner): the real dorvex-installer.exe started natively,
// its runtime's debugging port opened through WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, the page
// attached over the DevTools protocol; the scenario's steps against the stand-in game, with the
// checks only the real runtime can answer after the first step, before anything is clicked.
// Screenshots go to DX_SCREENSHOTS (the kit's report folder) or build/window-screenshots.
//
// The installer keeps its web-view profile in the user's local application data
// (Dorvex\WebView), as it does for a player; a profile this run made is removed afterwards.

import { existsSync, rmSync } from 'node:fs';
import { after } from 'node:test';
import { join } from 'node:path';

import { ON_WINDOWS, ROOT, Scenario, STEPS } from './scenario.js';
import { stepTests } from './step_tests.js';
import { WINDOW_CHECKS } from './window_checks.js';

const shots = process.env.DX_SCREENSHOTS ?? join(ROOT, 'build/window-screenshots');
const skip = ON_WINDOWS ? undefined : "the installer's own window needs Windows and its web-view runtime";
const profile = ON_WINDOWS ? join(process.env.LOCALAPPDATA ?? '', 'Dorvex', 'WebView') : null;
const profileExisted = profile !== null && existsSync(profile);

if (!skip) {
  after(() => {
    if (!profileExisted) rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 500 });
  });
}
stepTests(skip ? null : new Scenario({ headless: false, shots, attach: 'window' }), [STEPS[0], ...WINDOW_CHECKS, ...STEPS.slice(1)], {
  skip,
});
