// Keyboard use of the installer page: Tab reaches every enabled control in reading order (never
// the read-only path field), the information dialog opens from the keyboard and closes with its
// buttons, Escape and the backdrop, and a whole visit works with the keyboard alone (the focus
// never falls to the body, and every status change reaches a screen reader).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { recordAnnouncementsIn, takeAnnouncements, unannounced } from './support/announcements.js';
import { assertAccessible } from './support/axe.js';
import { launchBrowser, openPage } from './support/browser.js';
import { deferred, FakeService } from './support/fake_service.js';
import { idle, textIs } from './support/page_state.js';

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

// Where the keyboard focus is: the element's id (or a platform mark's name), whether it is shown,
// and whether it draws a focus ring (an outline, or the platform marks' ring of shadow). A
// control is a button or an element in the tab order; page titles are focused by the page itself.
const focusState = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (element === null || element === document.body) return { id: 'body' };
    const style = getComputedStyle(element);
    const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1;
    return {
      id: element.id || element.getAttribute('aria-label'),
      shown: element.checkVisibility({ visibilityProperty: true }) && element.getClientRects().length > 0,
      control: element.matches('button, [tabindex]:not([tabindex="-1"])'),
      ring: element.matches(':focus-visible') && (outline || style.boxShadow !== 'none'),
    };
  });

async function assertFocusShown(page, where) {
  const focus = await focusState(page);
  assert.notEqual(focus.id, 'body', `${where}: the focus fell to the body`);
  assert.equal(focus.shown, true, `${where}: the focused ${focus.id} is not shown`);
  if (focus.control) assert.equal(focus.ring, true, `${where}: ${focus.id} shows no focus ring`);
  return focus.id;
}

// Presses a key: "Enter", "Space", "Escape", or "Tab→id" / "Shift+Tab→id": Tab (or Shift+Tab)
// until the focus reaches the element, each stop shown with its ring.
async function press(page, key) {
  const [name, target] = key.split('→');
  if (target === undefined) return page.keyboard.press(name);
  for (let presses = 0; presses < 20; presses++) {
    await page.keyboard.press(name);
    if ((await assertFocusShown(page, `${key}, press ${presses + 1}`)) === target) return;
  }
  assert.fail(`${key}: not reached in 20 presses`);
}

const CHOSEN = 'D:\\Oyunlar\\MW';
const NOT_INSTALLED = { status: 'NotInstalled', exeSupported: true };
const INSTALLED = { status: 'Installed', exeSupported: true, detail: 'Türkçe yama kurulu.' };
const IN_USE = 'Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.';
const BUNDLE = 'Dorvex-MW19-destek-20261218-121500.zip';
const BUNDLE_NOT_WRITTEN =
  'Destek paketi kaydedilemedi. Masaüstüne yazılabildiğini ve diskte yer olduğunu kontrol edip yeniden deneyin.';
// Waits until `condition` holds in the page (a page function of `arg`), then until the page `id`
// is shown and no action runs.
async function settled(page, id, condition = () => true, arg = null) {
  await page.waitForFunction(condition, arg);
  await page.waitForFunction(
    (pageId) => !document.getElementById(pageId).hidden && document.getElementById('appWindow').getAttribute('aria-busy') === 'false',
    id,
  );
}

// One player's visit with the keyboard alone. Each step: `answers` sets how the fake service
// answers, `keys` are pressed (or `event` comes from the service), `until(page)`
// resolves when the step is over; then the focus must be on `focus`, shown, every status change of the
// step announced through a live region that was there before (and `announces` among them), and
// axe must find no serious violation. `until(page)` resolves when the step is over.
const journey = [
  {
    name: 'Yeniden Tara finds the game',
    answers: (service) => Object.assign(service, { detected: GAME, status: NOT_INSTALLED }),
    keys: ['Tab→btnDetect', 'Enter'],
    until: (page) => settled(page, 'setupPage', () => document.getElementById('gamePathInput').value !== ''),
    focus: 'btnDetect',
    announces: ['Oyun konumu otomatik bulundu', 'Oyun sürümü uyumlu · Kuruluma hazır'],
  },
  {
    name: 'Gözat: a folder chosen by hand',
    keys: ['Tab→btnBrowse', 'Space'],
    until: (page) => settled(page, 'setupPage', (chosen) => document.getElementById('gamePathInput').value === chosen, CHOSEN),
    focus: 'btnBrowse',
    announces: ['Oyun konumu elle seçildi', 'Oyun sürümü doğrulanıyor…', 'Oyun sürümü uyumlu · Kuruluma hazır'],
  },
  {
    name: 'installing',
    answers: (service) => {
      service.install = deferred();
    },
    keys: ['Tab→btnInstall', 'Enter'],
    until: (page) => page.waitForFunction(() => !document.getElementById('progressPage').hidden),
    focus: 'progressTitle',
  },
  {
    name: 'installing: a progress event',
    event: (service) => service.emit('patch:progress', { completed: 3, total: 8, message: 'Yedek alınıyor' }),
    until: (page) => textIs(page, 'progressMessage', 'Yedek alınıyor'),
    focus: 'progressTitle',
    announces: ['Yedek alınıyor'],
  },
  {
    name: 'installed',
    event: (service) => {
      service.status = INSTALLED;
      service.install.resolve([]);
    },
    until: (page) => settled(page, 'completePage'),
    focus: 'completeTitle',
    announces: ['Son kontrol yapılıyor…'],
  },
  {
    name: 'a failed launch in the toast',
    answers: (service) => {
      service.launchFailure = 'Oyun başlatılamadı.';
    },
    keys: ['Tab→btnLaunch', 'Space'],
    until: (page) => settled(page, 'completePage', () => document.getElementById('toastMessage').textContent !== ''),
    focus: 'btnLaunch',
    announces: ['Oyun başlatılamadı.'],
  },
  {
    name: 'launch',
    answers: (service) => {
      service.launchFailure = null;
    },
    keys: ['Enter'],
    until: (page) => settled(page, 'completePage', () => window.__closed === true),
    focus: 'btnLaunch',
  },
  {
    name: 'back to setup',
    keys: ['Shift+Tab→btnSetup', 'Enter'],
    until: (page) => settled(page, 'setupPage', () => document.activeElement?.id === 'setupTitle'),
    focus: 'setupTitle',
    announces: ['Türkçe yama kurulu.'],
  },
  {
    name: 'removed',
    answers: (service) => {
      service.uninstall = () => {
        service.status = NOT_INSTALLED;
      };
    },
    keys: ['Tab→btnUninstall', 'Enter'],
    until: (page) => settled(page, 'completePage'),
    focus: 'completeTitle',
  },
  {
    name: 'information dialog open',
    keys: ['Shift+Tab→btnSettings', 'Enter'],
    until: (page) => page.waitForFunction(() => document.getElementById('settingsModal').open),
    focus: 'btnDialogClose',
  },
  {
    name: 'information dialog: the website',
    keys: ['Tab→btnWebsite', 'Enter'],
    until: (page) => settled(page, 'completePage', () => window.__opened === true),
    focus: 'btnWebsite',
  },
  {
    name: 'information dialog: a support bundle that cannot be written',
    answers: (service) => {
      service.bundleFailure = BUNDLE_NOT_WRITTEN;
    },
    keys: ['Shift+Tab→btnSupportBundle', 'Enter'],
    until: (page) =>
      settled(page, 'completePage', (want) => document.getElementById('supportBundleStatus').textContent === want, BUNDLE_NOT_WRITTEN),
    focus: 'btnSupportBundle',
    announces: ['Destek paketi hazırlanıyor…', BUNDLE_NOT_WRITTEN],
  },
  {
    name: 'Escape closes the dialog',
    keys: ['Escape'],
    until: (page) => page.waitForFunction(() => !document.getElementById('settingsModal').open),
    focus: 'btnSettings',
  },
  {
    name: 'back to setup after the removal',
    keys: ['Tab→btnSetup', 'Enter'],
    until: (page) => settled(page, 'setupPage', () => document.activeElement?.id === 'setupTitle'),
    focus: 'setupTitle',
  },
  {
    name: 'install failed',
    answers: (service) => {
      service.install = { promise: Promise.reject(new Error(IN_USE)) };
      service.install.promise.catch(() => {});
    },
    keys: ['Tab→btnInstall', 'Space'],
    until: (page) => settled(page, 'progressPage', () => document.getElementById('progressPage').dataset.state === 'error'),
    focus: 'progressTitle',
    announces: [IN_USE],
  },
  {
    name: 'a support bundle beside the failure',
    answers: (service) => {
      service.bundleFailure = null;
    },
    keys: ['Tab→btnFailureSupportBundle', 'Enter'],
    until: (page) =>
      settled(page, 'progressPage', () => document.getElementById('failureSupportStatus').dataset.state === 'saved'),
    focus: 'btnFailureSupportBundle',
    announces: ['Destek paketi hazırlanıyor…', 'Destek paketi masaüstüne kaydedildi: ' + BUNDLE],
  },
  {
    name: 'the support bundle shown in Explorer',
    keys: ['Tab→btnFailureShowSupportBundle', 'Space'],
    until: (page) => settled(page, 'progressPage', () => window.__shown === true),
    focus: 'btnFailureShowSupportBundle',
  },
  {
    name: 'recovery after the failure',
    keys: ['Shift+Tab→btnRecovery', 'Enter'],
    until: (page) => settled(page, 'setupPage', () => document.activeElement?.id === 'setupTitle'),
    focus: 'setupTitle',
  },
  {
    name: 'detection failed',
    answers: (service) => {
      service.detected = new Error('Oyun klasörleri okunamadı.');
    },
    keys: ['Tab→btnDetect', 'Enter'],
    until: (page) => settled(page, 'setupPage', () => document.getElementById('toastMessage').textContent !== ''),
    focus: 'btnDetect',
    announces: ['Otomatik arama tamamlanamadı. Gözat ile klasör seçebilirsiniz.', 'Oyun klasörleri okunamadı.'],
  },
  {
    name: 'update notice',
    answers: (service) => {
      service.update = deferred();
    },
    keys: ['Tab→btnCheckPatchUpdate', 'Space'],
    // The answer comes a few frames after the check started (the button disabled meanwhile).
    event: async (service, page) => {
      await textIs(page, 'packageUpdateStatus', 'Yama sürümü kontrol ediliyor…');
      await page.waitForTimeout(100);
      service.update.resolve({ latestVersion: 'v1.0.11', hasUpdate: true });
    },
    until: (page) =>
      page.waitForFunction(
        () =>
          document.getElementById('packageUpdateStatus').textContent === 'Yeni yama: v1.0.11' &&
          !document.getElementById('btnCheckPatchUpdate').disabled,
      ),
    focus: 'btnCheckPatchUpdate',
    announces: ['Yama sürümü kontrol ediliyor…', 'Yeni yama: v1.0.11'],
  },
];

test('keyboard alone: install, launch, removal, the information dialog, failures and support bundles', async () => {
  const service = new FakeService({
    DetectGame: () => {
      if (service.detected instanceof Error) throw service.detected;
      return service.detected;
    },
    BrowseFolder: () => CHOSEN,
    CheckStatus: () => service.status,
    CheckPatchUpdate: () => service.update?.promise ?? null,
    Install: () => service.install.promise,
    Uninstall: () => service.uninstall(),
    LaunchGame: () => {
      if (service.launchFailure) throw new Error(service.launchFailure);
    },
    CloseApp: () => service.page.evaluate(() => (window.__closed = true)),
    OpenURL: () => service.page.evaluate(() => (window.__opened = true)),
    CreateSupportBundle: () => {
      if (service.bundleFailure) throw new Error(service.bundleFailure);
      return { path: 'C:\\Users\\oyuncu\\Desktop\\' + BUNDLE, fileName: BUNDLE, onDesktop: true };
    },
    ShowSupportBundle: () => service.page.evaluate(() => (window.__shown = true)),
  });
  Object.assign(service, { detected: '', status: NOT_INSTALLED, update: null, bundleFailure: null });
  const session = await openPage(browser, { service, beforeLoad: recordAnnouncementsIn });
  const { page } = session;
  try {
    await idle(page);
    await page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
    await assertAccessible(page, 'no game found');
    assert.deepEqual(unannounced(await takeAnnouncements(page)), []);
    for (const step of journey) {
      step.answers?.(service);
      for (const key of step.keys ?? []) await press(page, key);
      await step.event?.(service, page);
      await step.until(page);
      assert.equal(await assertFocusShown(page, step.name), step.focus, `${step.name}: focus`);
      const changes = await takeAnnouncements(page);
      assert.deepEqual(unannounced(changes), [], `${step.name}: a status appeared together with its live region`);
      const announced = changes.filter((change) => change.presentBefore).map((change) => change.text);
      for (const text of step.announces ?? []) assert.ok(announced.includes(text), `${step.name}: "${text}" not announced`);
      await assertAccessible(page, step.name);
    }
    assert.deepEqual(service.callsOf('LaunchGame').length, 2);
    assert.deepEqual(service.callsOf('OpenURL'), [['https://dorvex.example']]);
    assert.deepEqual(service.callsOf('CreateSupportBundle'), [[CHOSEN], [CHOSEN]]);
    assert.deepEqual(service.callsOf('ShowSupportBundle'), [[]]);
    assert.deepEqual(session.errors.map(String), []);
  } finally {
    await session.close();
  }
});
