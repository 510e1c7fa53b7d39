// Screenshots of the page's states for review, saved under the build tree
// (build/page-screenshots/, or $DORVEX_PAGE_SCREENSHOTS): the setup, progress (determinate and
// error) and result pages at the window size 1200 × 700, and the setup page in a narrow window.
// Each state is also checked for content that overflows the window, and by axe.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { assertAccessible } from './support/axe.js';
import { launchBrowser, openPage } from './support/browser.js';
import { deferred, FakeService } from './support/fake_service.js';
import { idle, textIs } from './support/page_state.js';
import { saveScreenshot } from './support/screenshots.js';

const GAME = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Call of Duty Modern Warfare';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

// Elements of the visible page that stick out of the window at 1200 × 700 (the window does not
// scroll there; the installer panel may, but should not need to).
const overflowing = (page) =>
  page.evaluate(() => {
    const panel = document.querySelector('.right-panel');
    return panel.scrollHeight > panel.clientHeight + 1 ? ['right-panel'] : [];
  });

async function withFlow(viewport, body) {
  const install = deferred();
  const service = new FakeService({
    DetectGame: () => GAME,
    CheckStatus: () => service.status,
    CheckPatchUpdate: () => ({ latestVersion: 'v1.0.11', hasUpdate: true }),
    Install: () => install.promise,
  });
  service.status = { status: 'NotInstalled', exeSupported: true };
  const session = await openPage(browser, { service, viewport });
  try {
    await idle(session.page);
    await textIs(session.page, 'packageUpdateStatus', 'Yeni yama: v1.0.11');
    await session.page.evaluate(() => document.fonts.ready);
    await body(session.page, service, install);
    assert.deepEqual(session.errors.map(String), []);
  } finally {
    await session.close();
  }
}

async function shot(page, name) {
  await saveScreenshot(page, name);
  await assertAccessible(page, name);
}

test('1200 × 700: setup, progress, result', () =>
  withFlow({ width: 1200, height: 700 }, async (page, service, install) => {
    await shot(page, 'setup-1200x700.png');
    assert.deepEqual(await overflowing(page), []);

    await page.click('#btnInstall');
    await service.emit('patch:progress', { completed: 5, total: 8, message: 'Yama dosyası yazılıyor: bink2w64.dll' });
    await textIs(page, 'progressPercent', '62%');
    await shot(page, 'progress-determinate-1200x700.png');
    assert.deepEqual(await overflowing(page), []);

    service.status = { status: 'Installed', exeSupported: true, detail: 'Türkçe yama kurulu.' };
    install.resolve([]);
    await idle(page);
    await shot(page, 'result-1200x700.png');
    assert.deepEqual(await overflowing(page), []);
  }));

test('1200 × 700: progress error', async () => {
  const service = new FakeService({
    DetectGame: () => GAME,
    CheckStatus: () => ({ status: 'NotInstalled', exeSupported: true }),
    Install: () => {
      throw new Error('Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.');
    },
  });
  const session = await openPage(browser, { service });
  try {
    await idle(session.page);
    await session.page.click('#btnInstall');
    await session.page.waitForFunction(() => document.getElementById('progressPage').dataset.state === 'error');
    await idle(session.page);
    await shot(session.page, 'progress-error-1200x700.png');
    assert.deepEqual(await overflowing(session.page), []);
  } finally {
    await session.close();
  }
});

test('760 × 900: one column', () =>
  withFlow({ width: 760, height: 900 }, async (page) => {
    await shot(page, 'setup-760x900.png');
    const layout = await page.evaluate(() => ({
      gamePanel: document.querySelector('.game-panel').getBoundingClientRect().height,
      topBar: getComputedStyle(document.querySelector('.top-bar')).display,
      thumbnail: getComputedStyle(document.getElementById('metaThumbnailImg')).display,
      columns: getComputedStyle(document.getElementById('appWindow')).gridTemplateColumns.split(' ').length,
    }));
    assert.deepEqual(layout, { gamePanel: 570, topBar: 'none', thumbnail: 'none', columns: 1 });
  }));

// A work area smaller than the window (a 1024 × 600 screen less its taskbar): the window is
// clamped to it, and the page keeps two columns with every control and the update notice whole
// inside it, without scrolling.
test('900 × 560: window clamped to a small work area', () =>
  withFlow({ width: 900, height: 560 }, async (page) => {
    await shot(page, 'setup-900x560.png');
    assert.deepEqual(await overflowing(page), []);
    const cut = await page.evaluate(() => {
      const { innerWidth, innerHeight } = window;
      const panel = document.querySelector('.right-panel').getBoundingClientRect();
      return [...document.querySelectorAll('button, .feature-strip, .heading, .hint, .package-grid, .update-status')]
        .filter((element) => element.getClientRects().length > 0)
        .filter((element) => {
          const box = element.getBoundingClientRect();
          const outside = box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight;
          const inPanel = element.closest('.right-panel') !== null;
          const pastPanel = inPanel && (box.left < panel.left || box.right > panel.right);
          return outside || pastPanel || element.scrollWidth > element.clientWidth;
        })
        .map((element) => element.id || element.className);
    });
    assert.deepEqual(cut, []);
  }));
