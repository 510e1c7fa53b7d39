// The installer's three-step flow: find and verify the game root, install or remove the patch with
// live progress, show the result and offer to start the game. All state lives here but the support
// bundle's status lines (support_bundle.js); `render` turns it into the page after every change,
// the support bundle's part included, and nothing else writes to the page.

import { keepFocus } from './focus.js';
import { failureText, text } from './helpers.js';
import { createSupportBundle } from './support_bundle.js';

const INSTALL_TEXTS = {
  Installed: 'Türkçe Yamayı Yeniden Kur',
  Outdated: 'Türkçe Yamayı Güncelle',
  Corrupt: 'Onar ve Yeniden Kur',
};
const FINAL_CHECK_FAILED =
  'Dosya işlemleri son kontrolde doğrulanamadı. Oyun konumunu kontrol edip yeniden deneyin.';
const DETECTION_FAILED = 'Otomatik arama tamamlanamadı. Gözat ile klasör seçebilirsiniz.';
const OPERATIONS = {
  install: {
    method: 'Install',
    title: 'Türkçe yama kuruluyor',
    doneTitle: 'Türkçe yama hazır!',
    doneDescription: 'Türkçe yama kuruldu ve dosya bütünlüğü doğrulandı. Artık oyunu başlatabilirsiniz.',
  },
  uninstall: {
    method: 'Uninstall',
    title: 'Yama kaldırılıyor',
    doneTitle: 'Yama başarıyla kaldırıldı.',
    doneDescription: 'Yama dosyaları kaldırıldı ve varsa orijinal dosya yedekleri geri yüklendi.',
  },
};

// The fields of a status report the page reads; missing ones are empty text or false.
function statusReport(report) {
  if (!report || typeof report !== 'object') throw new Error('Oyun durumu okunamadı.');
  return {
    status: text(report.status),
    detail: text(report.detail),
    exeSupported: report.exeSupported === true,
    exeWarning: report.exeWarning === true,
    exeNote: text(report.exeNote),
  };
}

export function createFlow(doc, service, profile) {
  const $ = (id) => doc.getElementById(id);
  const state = {
    path: '',
    status: null,
    page: 1,
    busy: false,
    operation: 'none',
    failed: false,
    // The install or removal call has been sent and has not returned: progress events count.
    running: false,
    // The texts below start as the page was served, so the first render changes none of them.
    // The line under the game path: its text and its kind ('ok', 'warn', 'error' or null).
    hint: { message: $('pathStatusHint').textContent, kind: null },
    // The line about the automatic search.
    detection: $('detectionStatus').textContent,
    // The failure shown in the toast; null while it is hidden (empty).
    toast: null,
    // The progress page: its title and message, and the step counts of the last progress event
    // (null until one came).
    progress: {
      title: $('progressTitle').textContent,
      message: $('progressMessage').textContent,
      completed: null,
      total: null,
    },
    // The result page's texts.
    complete: { title: $('completeTitle').textContent, description: $('completeDescription').textContent },
  };
  const pages = [$('setupPage'), $('progressPage'), $('completePage')];
  const support = createSupportBundle(doc, service, {
    run: (action) => exclusive(action),
    root: () => state.path,
    changed: () => render(),
  });

  const supported = () => state.status !== null && state.status.exeSupported;
  const canLaunch = () => state.operation === 'install' && state.status?.status === 'Installed' && supported();

  function renderButtons() {
    $('btnInstall').disabled = state.busy || state.page !== 1 || !supported();
    $('btnUninstall').disabled =
      state.busy || state.page !== 1 || state.status === null || state.status.status === 'NotInstalled';
    for (const id of ['btnBrowse', 'btnDetect', 'btnClose', 'btnSetup', 'btnRecovery', 'btnDetails', 'btnWebsite']) {
      $(id).disabled = state.busy;
    }
    $('btnMinimize').disabled = false;
    $('btnLaunch').hidden = !canLaunch();
    $('btnLaunch').disabled = state.busy;
    $('btnRecovery').hidden = !state.failed;
    $('btnInstallText').textContent = INSTALL_TEXTS[state.status?.status] ?? 'Türkçe Yamayı Kur';
  }

  function renderSteps() {
    $('stepActionLabel').textContent = state.operation === 'uninstall' ? 'Kaldırma' : 'Kurulum';
    $('stepActionHint').textContent =
      state.page === 2 ? (state.failed ? 'Kontrol gerekli' : 'İşlem sürüyor') : 'Dosya işlemleri';
    for (let n = 1; n <= 3; n++) {
      const card = $('stepIndicator' + n);
      const done = n < state.page || state.page === 3;
      card.classList.toggle('is-done', done);
      card.classList.toggle('is-active', !done && n === state.page);
      card.classList.toggle('is-error', state.failed && n === state.page);
      card.setAttribute('aria-current', n === state.page ? 'step' : 'false');
    }
  }

  function renderSetup() {
    const input = $('gamePathInput');
    input.value = state.path;
    input.title = state.path;
    const hint = $('pathStatusHint');
    hint.textContent = state.hint.message;
    if (state.hint.kind) hint.dataset.state = state.hint.kind;
    else delete hint.dataset.state;
    $('detectionStatus').textContent = state.detection;
    // Only the message changes: the toast's live region stays in the page, empty while hidden.
    $('toastMessage').textContent = state.toast ?? '';
  }

  function renderProgress() {
    const { title, message, completed, total } = state.progress;
    $('progressPage').dataset.state = state.failed ? 'error' : 'working';
    $('progressTitle').textContent = title;
    $('progressMessage').textContent = message;
    const bar = $('operationProgress');
    if (total === null) {
      bar.removeAttribute('value');
      $('progressPage').dataset.progress = 'pending';
      $('progressPercent').textContent = 'Hazırlanıyor';
    } else {
      bar.max = total;
      bar.value = completed;
      $('progressPage').dataset.progress = 'determinate';
      $('progressPercent').textContent = Math.floor((completed * 100) / total) + '%';
    }
    $('completeTitle').textContent = state.complete.title;
    $('completeDescription').textContent = state.complete.description;
    $('completePath').textContent = state.path;
  }

  function render() {
    pages.forEach((page, index) => {
      page.hidden = index + 1 !== state.page;
    });
    $('appWindow').setAttribute('aria-busy', String(state.busy));
    renderButtons();
    renderSteps();
    renderSetup();
    renderProgress();
    support.render(state.busy);
  }

  function setHint(message, kind) {
    state.hint = { message, kind };
    render();
  }

  function showToast(message) {
    state.toast = message;
    render();
  }

  // Re-reads the status of the current path; a failure is passed on (the hint keeps its
  // "verifying" text and the status stays empty).
  async function refreshStatus() {
    state.status = null;
    if (state.path === '') {
      setHint('Oyunu bulmak için Gözat’a tıklayın', null);
      return;
    }
    setHint('Oyun sürümü doğrulanıyor…', null);
    try {
      const report = statusReport(await service.call('CheckStatus', state.path));
      state.status = report;
      if (report.exeWarning) {
        state.hint = {
          message:
            report.status === 'NotInstalled'
              ? 'Doğrulanmamış sürüm · Oyun güncellenmiş olabilir, yama kurulabilir'
              : report.detail + ' · Doğrulanmamış sürüm',
          kind: 'warn',
        };
      } else if (report.exeSupported) {
        state.hint = {
          message: report.status === 'NotInstalled' ? 'Oyun sürümü uyumlu · Kuruluma hazır' : report.detail,
          kind: 'ok',
        };
      } else {
        state.hint = { message: report.exeNote, kind: 'error' };
      }
    } finally {
      render();
    }
  }

  // Runs a user action alone: ignored while another runs; its failure goes to the toast. The
  // controls are disabled meanwhile; afterwards the focus goes to `focusAfter()` when given, else
  // back to the control that started the action (or the next one when it cannot take it).
  async function exclusive(action, focusAfter = null) {
    if (state.busy) return;
    const restoreFocus = keepFocus(doc);
    state.busy = true;
    render();
    try {
      await action();
    } catch (error) {
      state.toast = failureText(error);
    } finally {
      state.busy = false;
      render();
      if (focusAfter) focusAfter().focus();
      else restoreFocus();
    }
  }

  async function detect() {
    state.detection = 'Oyun klasörleri otomatik taranıyor…';
    render();
    try {
      state.path = text(await service.call('DetectGame'));
      state.detection = state.path
        ? 'Oyun konumu otomatik bulundu'
        : 'Oyun bulunamadı. Klasörü Gözat ile seçebilirsiniz.';
      await refreshStatus();
    } catch (error) {
      state.detection = DETECTION_FAILED;
      throw error;
    }
  }

  async function browse() {
    const folder = text(await service.call('BrowseFolder'));
    if (folder === '') return;
    state.path = folder;
    state.detection = 'Oyun konumu elle seçildi';
    await refreshStatus();
  }

  async function operate(kind) {
    const allowed =
      kind === 'install' ? supported() : state.status !== null && state.status.status !== 'NotInstalled';
    if (state.busy || state.page !== 1 || state.path === '' || !allowed) return;
    const operation = OPERATIONS[kind];
    Object.assign(state, {
      busy: true,
      operation: kind,
      page: 2,
      failed: false,
      toast: null,
      progress: { title: operation.title, message: 'Dosyalar hazırlanıyor…', completed: null, total: null },
    });
    support.clear('failure');
    render();
    $('progressTitle').focus();
    try {
      state.running = true;
      try {
        await service.call(operation.method, state.path);
      } finally {
        state.running = false;
      }
      state.progress.message = 'Son kontrol yapılıyor…';
      await refreshStatus();
      const accepted =
        kind === 'install'
          ? state.status.status === 'Installed' && state.status.exeSupported
          : state.status.status === 'NotInstalled';
      if (!accepted) throw new Error(FINAL_CHECK_FAILED);
      state.complete = { title: operation.doneTitle, description: operation.doneDescription };
      state.page = 3;
    } catch (error) {
      state.failed = true;
      state.progress.title = 'İşlem tamamlanamadı';
      state.progress.message = failureText(error);
      await refreshStatus().catch(() => {});
    } finally {
      state.busy = false;
      render();
      $(state.page === 3 ? 'completeTitle' : 'progressTitle').focus();
    }
  }

  // A "patch:progress" event; only while the install or removal call runs, and only with a message.
  function progress(data) {
    if (state.page !== 2 || !state.busy || !state.running) return;
    if (!data || typeof data.message !== 'string') return;
    const { completed, total } = data;
    if (Number.isInteger(total) && total > 0 && Number.isInteger(completed) && completed >= 0 && completed <= total) {
      Object.assign(state.progress, { completed, total });
    }
    state.progress.message = data.message;
    render();
  }

  async function backToSetup() {
    if (state.busy) return;
    Object.assign(state, { page: 1, operation: 'none', failed: false, toast: null });
    await exclusive(refreshStatus, () => $('setupTitle'));
  }

  function launch() {
    if (state.page !== 3 || !canLaunch()) return;
    exclusive(async () => {
      await service.call('LaunchGame', state.path);
      await service.call('CloseApp');
    });
  }

  function openAddress(address) {
    exclusive(() => service.call('OpenURL', address));
  }

  function wire() {
    const on = (id, handler) => $(id).addEventListener('click', handler);
    on('btnDetect', () => exclusive(detect));
    on('btnBrowse', () => exclusive(browse));
    on('btnInstall', () => operate('install'));
    on('btnUninstall', () => operate('uninstall'));
    on('btnSetup', backToSetup);
    on('btnRecovery', backToSetup);
    on('btnLaunch', launch);
    on('btnClose', () => {
      if (!state.busy) service.call('CloseApp').catch((error) => showToast(failureText(error)));
    });
    on('btnMinimize', () => service.call('MinimizeApp').catch((error) => showToast(failureText(error))));
    on('btnDetails', () => openAddress(text(profile.detailsUrl) || text(profile.website)));
    on('btnWebsite', () => openAddress(text(profile.website)));
    support.wire();
  }

  return {
    // Subscribes to progress, wires the buttons, renders and runs the start-up detection.
    start() {
      service.on('patch:progress', progress);
      wire();
      render();
      return exclusive(detect);
    },
  };
}
