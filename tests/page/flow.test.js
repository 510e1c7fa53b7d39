// The installer page's flow against a fake service: detection and status, the operations with
// their progress and final check, the result page, the toast, the window buttons and the update
// notice. axe checks the page in the state each test leaves it in, and while an install runs.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { assertAccessible } from './support/axe.js';
import { launchBrowser, openPage, shippedProfile } from './support/browser.js';
import { deferred, FakeService } from './support/fake_service.js';
import { idle, snapshot, textIs } from './support/page_state.js';

const GAME = 'C:\\Games\\Call of Duty Modern Warfare';
const FINAL_CHECK_FAILED =
  'Dosya işlemleri son kontrolde doğrulanamadı. Oyun konumunu kontrol edip yeniden deneyin.';

function report(fields) {
  return {
    status: 'NotInstalled',
    detail: '',
    exeSupported: true,
    exeWarning: false,
    exeStatus: 'supported',
    exeNote: '',
    detectedPath: GAME,
    ...fields,
  };
}

// A service with a game found at GAME whose status is `status` (changed by the test as it goes).
function serviceFor(status, extra = {}) {
  const service = new FakeService({
    DetectGame: () => GAME,
    CheckStatus: () => service.status,
    ...extra,
  });
  service.status = status;
  return service;
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

async function withPage(options, body) {
  const session = await openPage(browser, options);
  try {
    await body(session);
    assert.deepEqual(session.errors.map(String), []);
    await assertAccessible(session.page, 'as the test left it');
  } finally {
    await session.close();
  }
}

describe('setup page', () => {
  test('detection that finds nothing keeps the placeholder and both actions disabled', () =>
    withPage({ service: new FakeService({ DetectGame: () => '' }) }, async ({ page, service }) => {
      await idle(page);
      const state = await snapshot(page);
      assert.equal(state.path, '');
      assert.equal(state.placeholder, 'Oyun kurulum konumu aranıyor…');
      assert.equal(state.detection, 'Oyun bulunamadı. Klasörü Gözat ile seçebilirsiniz.');
      assert.equal(state.hint, 'Oyunu bulmak için Gözat’a tıklayın');
      assert.equal(state.hintState, null);
      assert.equal(state.install, 'disabled');
      assert.equal(state.uninstall, 'disabled');
      assert.deepEqual(service.callsOf('CheckStatus'), []);
    }));

  const statusCases = [
    {
      name: 'NotInstalled, supported',
      report: report({}),
      want: { install: 'enabled', uninstall: 'disabled', installText: 'Türkçe Yamayı Kur', hint: 'Oyun sürümü uyumlu · Kuruluma hazır', hintState: 'ok' },
    },
    {
      name: 'Installed, unsupported: removal stays possible',
      report: report({ status: 'Installed', exeSupported: false, exeNote: 'Bu oyun sürümü desteklenmiyor.' }),
      want: { install: 'disabled', uninstall: 'enabled', installText: 'Türkçe Yamayı Yeniden Kur', hint: 'Bu oyun sürümü desteklenmiyor.', hintState: 'error' },
    },
    {
      name: 'Outdated, supported',
      report: report({ status: 'Outdated', detail: 'Eski yama sürümü kurulu.' }),
      want: { install: 'enabled', uninstall: 'enabled', installText: 'Türkçe Yamayı Güncelle', hint: 'Eski yama sürümü kurulu.', hintState: 'ok' },
    },
    {
      name: 'Corrupt with an unverified build',
      report: report({ status: 'Corrupt', detail: 'Yama dosyaları bozuk.', exeSupported: true, exeWarning: true }),
      want: { install: 'enabled', uninstall: 'enabled', installText: 'Onar ve Yeniden Kur', hint: 'Yama dosyaları bozuk. · Doğrulanmamış sürüm', hintState: 'warn' },
    },
    {
      name: 'NotInstalled with an unverified build',
      report: report({ exeWarning: true }),
      want: { install: 'enabled', uninstall: 'disabled', installText: 'Türkçe Yamayı Kur', hint: 'Doğrulanmamış sürüm · Oyun güncellenmiş olabilir, yama kurulabilir', hintState: 'warn' },
    },
    {
      name: 'a report with no fields',
      report: {},
      want: { install: 'disabled', uninstall: 'enabled', installText: 'Türkçe Yamayı Kur', hint: '', hintState: 'error' },
    },
  ];
  for (const { name, report: status, want } of statusCases) {
    test(`status ${name}`, () =>
      withPage({ service: serviceFor(status) }, async ({ page, service }) => {
        await idle(page);
        const state = await snapshot(page);
        const { install, uninstall, installText, hint, hintState } = state;
        assert.deepEqual({ install, uninstall, installText, hint, hintState }, want);
        assert.equal(state.path, GAME);
        assert.equal(state.pathTooltip, GAME);
        assert.equal(state.detection, 'Oyun konumu otomatik bulundu');
        assert.deepEqual(service.callsOf('CheckStatus'), [[GAME]]);
      }));
  }

  const failedChecks = [
    { name: 'a failed status check', answer: () => { throw new Error('Durum okunamadı: erişim yok.'); }, toast: 'Durum okunamadı: erişim yok.' },
    { name: 'a status check that yields nothing', answer: () => null, toast: 'Oyun durumu okunamadı.' },
  ];
  for (const { name, answer, toast } of failedChecks) {
    test(`${name} leaves both actions disabled, keeps the hint and shows the toast`, () =>
      withPage({ service: new FakeService({ DetectGame: () => GAME, CheckStatus: answer }) }, async ({ page }) => {
        await idle(page);
        const state = await snapshot(page);
        assert.equal(state.install, 'disabled');
        assert.equal(state.uninstall, 'disabled');
        assert.equal(state.hint, 'Oyun sürümü doğrulanıyor…');
        assert.equal(state.detection, 'Otomatik arama tamamlanamadı. Gözat ile klasör seçebilirsiniz.');
        assert.equal(state.toast, toast);
      }));
  }

  test('browse: a cancelled dialog changes nothing; a chosen folder is checked', async () => {
    const chosen = 'D:\\Oyunlar\\MW';
    const answers = ['', chosen];
    const service = serviceFor(report({}), { DetectGame: () => '', BrowseFolder: () => answers.shift() });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnBrowse');
      await idle(page);
      assert.equal((await snapshot(page)).detection, 'Oyun bulunamadı. Klasörü Gözat ile seçebilirsiniz.');
      assert.deepEqual(service.callsOf('CheckStatus'), []);
      await page.click('#btnBrowse');
      await textIs(page, 'pathStatusHint', 'Oyun sürümü uyumlu · Kuruluma hazır');
      const state = await snapshot(page);
      assert.equal(state.detection, 'Oyun konumu elle seçildi');
      assert.equal(state.path, chosen);
      assert.deepEqual(service.callsOf('CheckStatus'), [[chosen]]);
    });
  });
});

describe('operations', () => {
  test('install: progress events, final check, result page, launch then close', async () => {
    const install = deferred();
    const service = serviceFor(report({}), { Install: () => install.promise });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnInstall');
      await page.waitForFunction(() => !document.getElementById('progressPage').hidden);
      let state = await snapshot(page);
      assert.equal(state.page, 2);
      assert.equal(state.busy, 'true');
      assert.equal(state.progressTitle, 'Türkçe yama kuruluyor');
      assert.equal(state.percent, 'Hazırlanıyor');
      assert.equal(state.message, 'Dosyalar hazırlanıyor…');
      assert.equal(state.progressForm, 'pending');
      assert.equal(state.bar.value, null);
      assert.equal(state.focus, 'progressTitle');
      assert.equal(state.close, 'disabled');
      assert.deepEqual(state.steps, ['is-done', 'is-active current', '']);
      assert.equal(state.stepHint, 'İşlem sürüyor');
      await assertAccessible(page, 'installing');

      // Closing is refused while files change.
      await page.$eval('#btnClose', (button) => {
        button.disabled = false;
        button.click();
      });

      await service.emit('patch:progress', { completed: 3, total: 8, message: 'Yedek alınıyor' });
      await textIs(page, 'progressMessage', 'Yedek alınıyor');
      state = await snapshot(page);
      assert.equal(state.percent, '37%');
      assert.deepEqual(state.bar, { value: '3', max: 8 });
      assert.equal(state.progressForm, 'determinate');

      // total 0: only the message; no message: ignored entirely.
      await service.emit('patch:progress', { completed: 0, total: 0, message: 'Dosyalar yazılıyor' });
      await service.emit('patch:progress', { completed: 7, total: 8 });
      await service.emit('patch:progress', { completed: 9, total: 8, message: 'Sayım dışı' });
      await textIs(page, 'progressMessage', 'Sayım dışı');
      state = await snapshot(page);
      assert.equal(state.percent, '37%');
      assert.deepEqual(state.bar, { value: '3', max: 8 });

      await service.emit('patch:progress', { completed: 29, total: 100, message: 'Yazılıyor' });
      await textIs(page, 'progressPercent', '29%');

      service.status = report({ status: 'Installed', detail: 'Türkçe yama kurulu.' });
      install.resolve([]);
      await idle(page);
      state = await snapshot(page);
      assert.equal(state.page, 3);
      assert.equal(state.completeTitle, 'Türkçe yama hazır!');
      assert.equal(
        state.completeDescription,
        'Türkçe yama kuruldu ve dosya bütünlüğü doğrulandı. Artık oyunu başlatabilirsiniz.',
      );
      assert.equal(state.completePath, GAME);
      assert.equal(state.launch, true);
      assert.equal(state.focus, 'completeTitle');
      assert.deepEqual(state.steps, ['is-done', 'is-done', 'is-done current']);

      // An event after the operation changes nothing.
      await service.emit('patch:progress', { completed: 8, total: 8, message: 'Geç olay' });
      assert.equal((await snapshot(page)).message, state.message);

      await page.click('#btnLaunch');
      await idle(page);
      assert.deepEqual(service.callsOf('LaunchGame'), [[GAME]]);
      assert.deepEqual(
        service.calls.map((call) => call.method).filter((method) => ['LaunchGame', 'CloseApp'].includes(method)),
        ['LaunchGame', 'CloseApp'],
      );
      assert.deepEqual(service.callsOf('Install'), [[GAME]]);
    });
  });

  test('install twice quickly starts one operation', async () => {
    const install = deferred();
    const service = serviceFor(report({}), { Install: () => install.promise });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.$eval('#btnInstall', (button) => {
        button.click();
        button.click();
      });
      service.status = report({ status: 'Installed' });
      install.resolve([]);
      await idle(page);
      assert.deepEqual(service.callsOf('Install'), [[GAME]]);
    });
  });

  test('an install whose final status is Installed but unsupported fails with the final-check text', async () => {
    const service = serviceFor(report({}), {
      Install: () => {
        service.status = report({ status: 'Installed', exeSupported: false, exeNote: 'Desteklenmeyen sürüm.' });
        return [];
      },
    });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnInstall');
      await page.waitForFunction(() => document.getElementById('progressPage').dataset.state === 'error');
      await idle(page);
      const state = await snapshot(page);
      assert.equal(state.page, 2);
      assert.equal(state.progressTitle, 'İşlem tamamlanamadı');
      assert.equal(state.message, FINAL_CHECK_FAILED);
      assert.equal(state.recovery, true);
      assert.equal(state.launch, false);
      assert.deepEqual(state.steps, ['is-done', 'is-active is-error current', '']);
      assert.equal(state.stepHint, 'Kontrol gerekli');
      assert.equal(state.focus, 'progressTitle');
      assert.equal(state.toast, null);
    });
  });

  test('a failed install shows the service text; recovery goes back to setup and checks again', async () => {
    const service = serviceFor(report({}), {
      Install: () => {
        throw new Error('Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.');
      },
    });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnInstall');
      await page.waitForFunction(() => document.getElementById('progressPage').dataset.state === 'error');
      await idle(page);
      assert.equal(
        (await snapshot(page)).message,
        'Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.',
      );
      const checks = service.callsOf('CheckStatus').length;
      await page.click('#btnRecovery');
      await page.waitForFunction(() => document.activeElement?.id === 'setupTitle');
      const state = await snapshot(page);
      assert.equal(state.page, 1);
      assert.equal(state.recovery, false);
      assert.equal(state.install, 'enabled');
      assert.deepEqual(state.steps, ['is-active current', '', '']);
      assert.equal(service.callsOf('CheckStatus').length, checks + 1);
    });
  });

  test('uninstall: result page without a launch button, back to setup', async () => {
    const service = serviceFor(report({ status: 'Installed' }), {
      Uninstall: () => {
        service.status = report({});
        return [];
      },
    });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnUninstall');
      await page.waitForFunction(() => !document.getElementById('completePage').hidden);
      await idle(page);
      const state = await snapshot(page);
      assert.equal(state.completeTitle, 'Yama başarıyla kaldırıldı.');
      assert.equal(state.completeDescription, 'Yama dosyaları kaldırıldı ve varsa orijinal dosya yedekleri geri yüklendi.');
      assert.equal(state.launch, false);
      assert.equal(state.stepLabel, 'Kaldırma');
      assert.equal(await page.$eval('.launch-row', (row) => getComputedStyle(row).display), 'none');
      assert.deepEqual(service.callsOf('Uninstall'), [[GAME]]);

      await page.click('#btnSetup');
      await page.waitForFunction(() => document.activeElement?.id === 'setupTitle');
      const back = await snapshot(page);
      assert.equal(back.page, 1);
      assert.equal(back.stepLabel, 'Kurulum');
      assert.equal(back.uninstall, 'disabled');
    });
  });

  test('the toast shows a failed action and clears when an operation starts', async () => {
    const install = deferred();
    const service = serviceFor(report({}), {
      BrowseFolder: () => {
        throw new Error('Klasör seçici açılamadı.');
      },
      Install: () => install.promise,
    });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnBrowse');
      await idle(page);
      assert.equal((await snapshot(page)).toast, 'Klasör seçici açılamadı.');
      await page.click('#btnInstall');
      await page.waitForFunction(() => !document.getElementById('progressPage').hidden);
      assert.equal((await snapshot(page)).toast, null);
      install.resolve([]);
      await idle(page);
    });
  });

  test('window and link buttons call the service, the top strip drags; close is refused while busy', async () => {
    const detect = deferred();
    const service = serviceFor(report({}), { DetectGame: () => detect.promise });
    await withPage({ service }, async ({ page }) => {
      // Start-up detection still running: close is disabled and refused, minimise works.
      await page.waitForFunction(() => !document.getElementById('btnMinimize').disabled);
      assert.equal((await snapshot(page)).close, 'disabled');
      await page.$eval('#btnClose', (button) => {
        button.disabled = false;
        button.click();
      });
      await page.click('#btnMinimize');
      detect.resolve(GAME);
      await idle(page);
      assert.deepEqual(service.callsOf('CloseApp'), []);
      assert.deepEqual(service.callsOf('MinimizeApp'), [[]]);
      // The top strip moves the window; its buttons do not.
      await page.click('.top-bar', { position: { x: 20, y: 12 } });
      assert.deepEqual(service.windowRequests, ['drag']);

      await page.click('#btnDetails');
      await idle(page);
      await page.click('#btnSettings');
      await assertAccessible(page, 'information dialog open');
      await page.click('#btnWebsite');
      await idle(page);
      assert.deepEqual(service.callsOf('OpenURL'), [
        ['https://dorvex.example/call-of-duty-modern-warfare-2019-turkce-yama'],
        ['https://dorvex.example'],
      ]);
      await page.click('#btnDialogOK');
      await page.click('#btnClose');
      await idle(page);
      assert.deepEqual(service.callsOf('CloseApp'), [[]]);
    });
  });
});

describe('support bundle', () => {
  const FILE = 'Dorvex-MW19-destek-20261218-121500.zip';
  const NOT_WRITTEN =
    'Destek paketi kaydedilemedi. Masaüstüne yazılabildiğini ve diskte yer olduğunu kontrol edip yeniden deneyin.';
  const IN_USE = 'Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.';

  // One place's button and status line: `create` and `show` are 'enabled', 'disabled' or 'hidden'.
  const place = (page, ids) =>
    page.evaluate(([create, status, show]) => {
      const $ = (id) => document.getElementById(id);
      const button = (id) => {
        if (!$(id).checkVisibility({ visibilityProperty: true })) return 'hidden';
        return $(id).disabled ? 'disabled' : 'enabled';
      };
      return { create: button(create), status: $(status).textContent, show: button(show) };
    }, ids);
  const DIALOG = ['btnSupportBundle', 'supportBundleStatus', 'btnShowSupportBundle'];
  const FAILURE = ['btnFailureSupportBundle', 'failureSupportStatus', 'btnFailureShowSupportBundle'];

  const answers = [
    {
      name: 'written to the Desktop',
      answer: () => ({ path: 'C:\\Users\\oyuncu\\Desktop\\' + FILE, fileName: FILE, onDesktop: true }),
      want: { create: 'enabled', status: 'Destek paketi masaüstüne kaydedildi: ' + FILE, show: 'enabled' },
    },
    {
      name: 'written to Downloads (no Desktop)',
      answer: () => ({ path: 'C:\\Users\\oyuncu\\Downloads\\' + FILE, fileName: FILE, onDesktop: false }),
      want: {
        create: 'enabled',
        status: 'Destek paketi İndirilenler klasörüne kaydedildi: ' + FILE,
        show: 'enabled',
      },
    },
    {
      name: 'not written',
      answer: () => {
        throw new Error(NOT_WRITTEN);
      },
      want: { create: 'enabled', status: NOT_WRITTEN, show: 'hidden' },
    },
  ];
  for (const { name, answer, want } of answers) {
    test(`from the information dialog: ${name}`, async () => {
      const bundle = deferred();
      const service = serviceFor(report({}), { CreateSupportBundle: () => bundle.promise });
      await withPage({ service }, async ({ page }) => {
        await idle(page);
        await page.click('#btnSettings');
        assert.deepEqual(await place(page, DIALOG), { create: 'enabled', status: '', show: 'hidden' });
        await page.click('#btnSupportBundle');
        // While it is written every action waits, the dialog's website button too.
        await textIs(page, 'supportBundleStatus', 'Destek paketi hazırlanıyor…');
        assert.deepEqual(await place(page, DIALOG), {
          create: 'disabled',
          status: 'Destek paketi hazırlanıyor…',
          show: 'hidden',
        });
        assert.equal(await page.$eval('#btnWebsite', (button) => button.disabled), true);
        assert.equal((await snapshot(page)).busy, 'true');
        Promise.resolve().then(answer).then(bundle.resolve, bundle.reject);
        await idle(page);
        assert.deepEqual(await place(page, DIALOG), want);
        assert.deepEqual(service.callsOf('CreateSupportBundle'), [[GAME]]);
        // The focus comes back to the button, the failure never reaches the toast.
        const state = await snapshot(page);
        assert.equal(state.focus, 'btnSupportBundle');
        assert.equal(state.toast, null);
        await assertAccessible(page, `support bundle ${name}`);
        if (want.show === 'enabled') {
          await page.click('#btnShowSupportBundle');
          await idle(page);
          assert.deepEqual(service.callsOf('ShowSupportBundle'), [[]]);
          assert.deepEqual(await place(page, DIALOG), want);
        }
      });
    });
  }

  test('beside a failed operation: written, shown, a failed showing; cleared by the next operation', async () => {
    const install = deferred();
    const service = serviceFor(report({}), {
      Install: () => install.promise,
      CreateSupportBundle: () => ({ path: 'C:\\Users\\oyuncu\\Desktop\\' + FILE, fileName: FILE, onDesktop: true }),
      ShowSupportBundle: () => {
        throw new Error('Destek paketinin klasörü açılamadı.');
      },
    });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.click('#btnInstall');
      await page.waitForFunction(() => !document.getElementById('progressPage').hidden);
      // While the operation runs: no bundle button on the page, the dialog's disabled.
      assert.equal((await place(page, FAILURE)).create, 'hidden');
      assert.equal(await page.$eval('#btnSupportBundle', (button) => button.disabled), true);
      install.reject(new Error(IN_USE));
      await idle(page);
      assert.deepEqual(await place(page, FAILURE), { create: 'enabled', status: '', show: 'hidden' });
      assert.equal((await snapshot(page)).message, IN_USE);

      await page.click('#btnFailureSupportBundle');
      await idle(page);
      assert.deepEqual(await place(page, FAILURE), {
        create: 'enabled',
        status: 'Destek paketi masaüstüne kaydedildi: ' + FILE,
        show: 'enabled',
      });
      // The dialog keeps its own line.
      assert.equal((await place(page, DIALOG)).status, '');
      await assertAccessible(page, 'support bundle beside a failure');
      await page.click('#btnFailureShowSupportBundle');
      await idle(page);
      assert.deepEqual(service.callsOf('ShowSupportBundle'), [[]]);
      assert.deepEqual(await place(page, FAILURE), {
        create: 'enabled',
        status: 'Destek paketinin klasörü açılamadı.',
        show: 'enabled',
      });
      assert.equal((await snapshot(page)).focus, 'btnFailureShowSupportBundle');

      // A new operation that fails again starts with an empty line.
      await page.click('#btnRecovery');
      await idle(page);
      service.handlers.Install = () => {
        throw new Error(IN_USE);
      };
      await page.click('#btnInstall');
      await page.waitForFunction(() => document.getElementById('progressPage').dataset.state === 'error');
      await idle(page);
      assert.deepEqual(await place(page, FAILURE), { create: 'enabled', status: '', show: 'hidden' });
      assert.deepEqual(service.callsOf('CreateSupportBundle'), [[GAME]]);
    });
  });
});

describe('update notice', () => {
  const automaticCases = [
    { name: 'a newer patch', answer: { latestVersion: 'v1.0.11', hasUpdate: true }, notice: 'Yeni yama: v1.0.11', available: true, details: 'Yama sayfasını aç' },
    { name: 'no release', answer: null, notice: '', available: false, details: 'Detaylar' },
    { name: 'up to date', answer: { latestVersion: 'v1.0.10', hasUpdate: false }, notice: '', available: false, details: 'Detaylar' },
  ];
  for (const { name, answer, notice, available, details } of automaticCases) {
    test(`automatic check: ${name}`, async () => {
      const checked = deferred();
      const service = serviceFor(report({}), {
        CheckPatchUpdate: () => {
          checked.resolve();
          return answer;
        },
      });
      await withPage({ service }, async ({ page }) => {
        await idle(page);
        await checked.promise;
        await page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
        const state = await snapshot(page);
        assert.deepEqual(
          { notice: state.notice, available: state.noticeAvailable, details: state.detailsText },
          { notice, available, details },
        );
        assert.equal(state.updateButton, true);
        assert.equal(service.callsOf('CheckPatchUpdate').length, 1);
      });
    });
  }

  test('manual checks: up to date, no release, failure; never the toast', async () => {
    const answers = [
      null, // automatic, silent
      { latestVersion: 'v1.0.10', hasUpdate: false },
      null,
      new Error('bağlantı kurulamadı'),
      { latestVersion: 'v2.0.0', hasUpdate: true },
    ];
    const service = serviceFor(report({}), {
      CheckPatchUpdate: () => {
        const answer = answers.shift();
        if (answer instanceof Error) throw answer;
        return answer;
      },
    });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      await page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
      for (const want of ['Bu paket güncel.', 'Yayımlanmış sürüm yok.', 'Güncelleme kontrol edilemedi.', 'Yeni yama: v2.0.0']) {
        await page.click('#btnCheckPatchUpdate');
        await textIs(page, 'packageUpdateStatus', want);
        await page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
      }
      const state = await snapshot(page);
      assert.equal(state.detailsText, 'Yama sayfasını aç');
      assert.equal(state.toast, null);
      assert.equal(service.callsOf('CheckPatchUpdate').length, 5);
    });
  });

  test('a second check is refused while one runs', async () => {
    const pending = deferred();
    const service = serviceFor(report({}), { CheckPatchUpdate: () => pending.promise });
    await withPage({ service }, async ({ page }) => {
      await idle(page);
      assert.equal(await page.$eval('#btnCheckPatchUpdate', (button) => button.disabled), true);
      await page.$eval('#btnCheckPatchUpdate', (button) => {
        button.disabled = false;
        button.click();
      });
      pending.resolve(null);
      await page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
      assert.equal(service.callsOf('CheckPatchUpdate').length, 1);
    });
  });

  test('without "updateSlug": no button and no call', async () => {
    const profile = shippedProfile();
    delete profile.updateSlug;
    const service = serviceFor(report({}));
    await withPage({ profile, service }, async ({ page }) => {
      await idle(page);
      const state = await snapshot(page);
      assert.equal(state.updateButton, false);
      assert.equal(state.notice, '');
      assert.deepEqual(service.callsOf('CheckPatchUpdate'), []);
    });
  });
});

describe('start-up failures end in the hint line', () => {
  const cases = [
    { name: 'a failed fetch of /game.json', profile: { status: 404 }, hint: 'Oyun paketi yüklenemedi.' },
    { name: 'a profile copy that is not an object', profile: null, hint: 'Oyun paketi yüklenemedi.' },
    { name: 'distribution "retail"', profile: { ...shippedProfile(), distribution: 'retail' }, hint: 'Geçersiz dağıtım türü: retail' },
  ];
  for (const { name, profile, hint } of cases) {
    test(name, async () => {
      const service = serviceFor(report({}));
      await withPage({ profile, service }, async ({ page }) => {
        await textIs(page, 'pathStatusHint', hint);
        await page.waitForTimeout(100);
        const state = await snapshot(page);
        assert.equal(state.install, 'disabled');
        assert.equal(state.browse, 'disabled');
        assert.deepEqual(service.calls, []);
      });
    });
  }
});
