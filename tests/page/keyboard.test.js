// Keyboard use of the installer page: Tab reaches every enabled control in reading order (never
// the read-only path field), and the information dialog opens from the keyboard and closes with
// its buttons, Escape and the backdrop.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, openPage } from './support/browser.js';
import { FakeService } from './support/fake_service.js';
import { idle } from './support/page_state.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

const GAME = 'C:\\Games\\MW';
// A game with the patch installed; a reinstall keeps it so.
const service = () =>
  new FakeService({
    DetectGame: () => GAME,
    CheckStatus: () => ({ status: 'Installed', exeSupported: true, detail: 'Türkçe yama kurulu.' }),
    Install: () => [],
  });
const PACKAGE_CONTROLS = ['btnCheckPatchUpdate', 'btnDetails', 'Steam', 'Xbox PC / Game Pass', 'Korsan sürüm'];

// The ids (or platform names) focused by `count` presses of Tab from the start of the page (a
// click on the game panel, which holds no control, moves the keyboard's starting point there).
async function tabOrder(page, count) {
  await page.mouse.click(200, 300);
  const order = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.getAttribute('aria-label')));
  }
  return order;
}

test('Tab walks the enabled controls in order and skips the path field', async () => {
  const session = await openPage(browser, { service: service() });
  const { page } = session;
  try {
    await idle(page);
    await page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
    assert.deepEqual(await tabOrder(page, 12), [
      'btnSettings',
      'btnMinimize',
      'btnClose',
      'btnDetect',
      'btnBrowse',
      'btnInstall',
      'btnUninstall',
      ...PACKAGE_CONTROLS,
    ]);
    // The path field takes no focus from the mouse either.
    await page.click('#gamePathInput');
    assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'gamePathInput');

    // The result page after an install, reached and left with the keyboard.
    await page.focus('#btnInstall');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'completeTitle');
    await idle(page);
    assert.deepEqual(await tabOrder(page, 10), [
      'btnSettings',
      'btnMinimize',
      'btnClose',
      'btnSetup',
      'btnLaunch',
      ...PACKAGE_CONTROLS,
    ]);
    await page.focus('#btnSetup');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'setupTitle');
  } finally {
    await session.close();
  }
});

test('the information dialog closes with its buttons, Escape and the backdrop', async () => {
  const session = await openPage(browser, { service: service() });
  const { page } = session;
  const open = () => page.$eval('#settingsModal', (dialog) => dialog.open);
  try {
    await idle(page);
    const closers = [
      () => page.click('#btnDialogClose'),
      () => page.click('#btnDialogOK'),
      () => page.keyboard.press('Escape'),
      () => page.mouse.click(10, 10),
    ];
    for (const close of closers) {
      await page.focus('#btnSettings');
      await page.keyboard.press('Enter');
      assert.equal(await open(), true);
      // Inside the dialog, the keyboard stays on its controls.
      const inside = await page.evaluate(() => document.getElementById('settingsModal').contains(document.activeElement));
      assert.equal(inside, true);
      await close();
      assert.equal(await open(), false, String(close));
    }
    // A click inside the card keeps it open.
    await page.click('#btnSettings');
    await page.click('.dialog-section p');
    assert.equal(await open(), true);
  } finally {
    await session.close();
  }
});
