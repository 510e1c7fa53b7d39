// Screenshots of the page's states for review, saved under the build tree
// (build/page-screenshots/, or $DORVEX_PAGE_SCREENSHOTS): the setup, progress (determinate and
// error) and result pages and the information dialog at the window size 1200 × 700, the setup page
// in a narrow window, and the setup page, a failed install and the dialog in a small work area; the
// failure and the dialog with a support bundle written. Each state is also checked for content that
// overflows the window, and by axe; the dialog and the failure for parts that overlap.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { assertAccessible } from './support/axe.js';
import { launchBrowser, openPage } from './support/browser.js';
import { deferred, FakeService } from './support/fake_service.js';
import { idle, textIs } from './support/page_state.js';
import { coloursAt } from './support/pixels.js';
import { saveScreenshot } from './support/screenshots.js';

const GAME = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Call of Duty Modern Warfare';
const IN_USE = 'Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.';
const BUNDLE = 'Dorvex-MW19-destek-20261218-121500.zip';
const bundleWritten = () => ({ path: 'C:\\Users\\oyuncu\\Desktop\\' + BUNDLE, fileName: BUNDLE, onDesktop: true });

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

// Parts of the page among `selector` (those shown) that stick out of the window, overlap one
// another, or cut their own text.
const layoutFaults = (page, selector) =>
  page.evaluate((parts) => {
    const shown = [...document.querySelectorAll(parts)].filter(
      (element) => element.getClientRects().length > 0 && element.checkVisibility({ visibilityProperty: true }),
    );
    const boxes = shown.map((element) => ({
      name: element.id || element.className,
      box: element.getBoundingClientRect(),
      element,
    }));
    const faults = [];
    for (const { name, box, element } of boxes) {
      const outside = box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight;
      if (outside) faults.push(`${name} outside the window`);
      if (element.scrollWidth > element.clientWidth + 1) faults.push(`${name} cuts its text`);
    }
    boxes.forEach((a, i) =>
      boxes.slice(i + 1).forEach((b) => {
        const across = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
        const down = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
        if (across > 0.5 && down > 0.5) faults.push(`${a.name} overlaps ${b.name}`);
      }),
    );
    return faults;
  }, selector);

const DIALOG_PARTS = [
  '.dialog-head',
  '.dialog-section',
  '#btnSupportBundle',
  '#supportBundleStatus',
  '#btnShowSupportBundle',
  '#btnWebsite',
  '#btnDialogOK',
].join(', ');
const FAILURE_PARTS = [
  '#progressTitle',
  '.progress-line',
  '#btnRecovery',
  '#btnFailureSupportBundle',
  '#failureSupportStatus',
  '#btnFailureShowSupportBundle',
  '.package',
].join(', ');

// The information dialog with a support bundle written from it: screenshot, axe, layout; closed
// again afterwards.
async function dialogWithBundle(page, name) {
  await page.click('#btnSettings');
  await page.click('#btnSupportBundle');
  await idle(page);
  await textIs(page, 'supportBundleStatus', 'Destek paketi masaüstüne kaydedildi: ' + BUNDLE);
  await shot(page, name);
  assert.deepEqual(await layoutFaults(page, '#settingsModal'), []);
  assert.deepEqual(await layoutFaults(page, DIALOG_PARTS), []);
  await page.keyboard.press('Escape');
}

// A failed install with a support bundle written beside its message.
async function failureWithBundle(page, install, name) {
  await page.click('#btnInstall');
  install.reject(new Error(IN_USE));
  await page.waitForFunction(() => document.getElementById('progressPage').dataset.state === 'error');
  await idle(page);
  await page.click('#btnFailureSupportBundle');
  await idle(page);
  await textIs(page, 'failureSupportStatus', 'Destek paketi masaüstüne kaydedildi: ' + BUNDLE);
  await shot(page, name);
  assert.deepEqual(await overflowing(page), []);
  assert.deepEqual(await layoutFaults(page, FAILURE_PARTS), []);
}

// Resolves when the progress bar's fill covers `fraction` of its track, to a pixel, read from
// screenshots of the track: the fill grows there in a short transition, and a screenshot taken
// during it shows a shorter bar (or none).
async function fillSettled(page, fraction) {
  const track = await page.$('.progress-track');
  let filled = null;
  for (let reads = 0; reads < 20; reads++) {
    const { width, height } = await track.boundingBox();
    const columns = Array.from({ length: Math.floor(width) }, (_, x) => [x, Math.floor(height / 2)]);
    const colours = await coloursAt(browser, await track.screenshot(), columns);
    // The fill is the brand red's gradient; the empty track is a faint grey.
    filled = colours.filter(([r, g, b]) => r > 150 && g < 90 && b < 110).length / columns.length;
    if (Math.abs(filled - fraction) <= 1 / columns.length + 0.005) return;
  }
  assert.fail(`the bar's fill stayed at ${filled}, not ${fraction}`);
}

async function withFlow(viewport, body) {
  const install = deferred();
  const service = new FakeService({
    DetectGame: () => GAME,
    CheckStatus: () => service.status,
    CheckPatchUpdate: () => ({ latestVersion: 'v1.0.11', hasUpdate: true }),
    Install: () => install.promise,
    CreateSupportBundle: bundleWritten,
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
    await dialogWithBundle(page, 'dialog-support-bundle-1200x700.png');

    await page.click('#btnInstall');
    await service.emit('patch:progress', { completed: 5, total: 8, message: 'Yama dosyası yazılıyor: bink2w64.dll' });
    await textIs(page, 'progressPercent', '62%');
    await fillSettled(page, 5 / 8);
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
      throw new Error(IN_USE);
    },
    CreateSupportBundle: bundleWritten,
  });
  const session = await openPage(browser, { service });
  try {
    await idle(session.page);
    await session.page.click('#btnInstall');
    await session.page.waitForFunction(() => document.getElementById('progressPage').dataset.state === 'error');
    await idle(session.page);
    await shot(session.page, 'progress-error-1200x700.png');
    assert.deepEqual(await overflowing(session.page), []);
    assert.deepEqual(await layoutFaults(session.page, FAILURE_PARTS), []);
    await session.page.click('#btnFailureSupportBundle');
    await idle(session.page);
    await textIs(session.page, 'failureSupportStatus', 'Destek paketi masaüstüne kaydedildi: ' + BUNDLE);
    await shot(session.page, 'progress-error-support-bundle-1200x700.png');
    assert.deepEqual(await overflowing(session.page), []);
    assert.deepEqual(await layoutFaults(session.page, FAILURE_PARTS), []);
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
// inside it, without scrolling; so do the information dialog and a failed install, each with a
// support bundle written.
test('900 × 560: window clamped to a small work area', () =>
  withFlow({ width: 900, height: 560 }, async (page, service, install) => {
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

    await dialogWithBundle(page, 'dialog-support-bundle-900x560.png');
    await failureWithBundle(page, install, 'progress-error-support-bundle-900x560.png');
  }));
