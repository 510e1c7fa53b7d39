// Debian's Chromium, headless, driven by playwright-core (no browser download), and the page
// opened against a fake service and a chosen profile copy.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { FakeService } from './fake_service.js';
import { startPageServer } from './page_server.js';

const ROOT = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const CHROMIUM = process.env.DORVEX_CHROMIUM ?? '/usr/bin/chromium';

export function launchBrowser({ headless = true } = {}) {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless,
    args: ['--no-sandbox', '--disable-background-networking'],
  });
}

// The page's copy of the shipped profile, made by the build's own generator from
// games/mw19/game.json, with the website build setting filled in.
export function shippedProfile() {
  const folder = mkdtempSync(join(tmpdir(), 'dorvex-page-'));
  try {
    const out = join(folder, 'game.json');
    execFileSync('python3', [join(ROOT, 'tools/make_page_profile.py'), join(ROOT, 'games/mw19/game.json'), out]);
    const profile = JSON.parse(readFileSync(out, 'utf8'));
    profile.website = 'https://dorvex.example';
    profile.detailsUrl = 'https://dorvex.example/call-of-duty-modern-warfare-2019-turkce-yama';
    return profile;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Opens the page in a new context. `profile`: the profile copy (or {status} for a failed fetch);
// `service`: a FakeService, or null for no host at all; `viewport`: window size; `beforeLoad(page)`:
// runs before the page is loaded (init scripts, emulated media).
export async function openPage(
  browser,
  { profile = shippedProfile(), service = new FakeService(), viewport, beforeLoad } = {},
) {
  const server = await startPageServer({ profile: () => profile });
  const context = await browser.newContext({ viewport: viewport ?? { width: 1200, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (service) await service.attach(page);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(server.url + '/');
  return {
    page,
    service,
    server,
    errors,
    close: async () => {
      await context.close();
      await server.close();
    },
  };
}
