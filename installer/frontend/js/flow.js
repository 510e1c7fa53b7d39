// The installer's three-step flow: find and verify the game root, install or remove the patch with
// live progress, show the result and offer to start the game. All state lives here; `render`
// turns it into the page after every change.

import { text } from './profile.js';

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

function failureText(error) {
  return error instanceof Error ? error.message : text(error);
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
  };
  const pages = [$('setupPage'), $('progressPage'), $('completePage')];

  const supported = () => state.status !== null && state.status.exeSupported;
  const canLaunch = () => state.operation === 'install' && state.status?.status === 'Installed' && supported();

  function render() {
    pages.forEach((page, index) => {
      page.hidden = index + 1 !== state.page;
    });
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
    $('appWindow').setAttribute('aria-busy', String(state.busy));
    $('progressPage').dataset.state = state.failed ? 'error' : 'working';
    $('btnInstallText').textContent = INSTALL_TEXTS[state.status?.status] ?? 'Türkçe Yamayı Kur';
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

  function setHint(message, hintState) {
    const hint = $('pathStatusHint');
    hint.textContent = message;
    if (hintState) hint.dataset.state = hintState;
    else delete hint.dataset.state;
  }

  function showToast(message) {
    $('toastMessage').textContent = message;
    $('statusToast').hidden = false;
  }

  function hideToast() {
    $('statusToast').hidden = true;
  }

  // Re-reads the status of the current path; a failure is passed on (the hint keeps its
  // "verifying" text and the status stays empty).
  async function refreshStatus() {
    state.status = null;
    render();
    const input = $('gamePathInput');
    input.value = state.path;
    input.title = state.path;
    setHint('', null);
    if (state.path === '') {
      setHint('Oyunu bulmak için Gözat’a tıklayın', null);
      return;
    }
    setHint('Oyun sürümü doğrulanıyor…', null);
    try {
      const report = statusReport(await service.call('CheckStatus', state.path));
      state.status = report;
      if (report.exeWarning) {
        setHint(
          report.status === 'NotInstalled'
            ? 'Doğrulanmamış sürüm · Oyun güncellenmiş olabilir, yama kurulabilir'
            : report.detail + ' · Doğrulanmamış sürüm',
          'warn',
        );
      } else if (report.exeSupported) {
        setHint(report.status === 'NotInstalled' ? 'Oyun sürümü uyumlu · Kuruluma hazır' : report.detail, 'ok');
      } else {
        setHint(report.exeNote, 'error');
      }
    } finally {
      render();
    }
  }

  // Runs a user action alone: ignored while another runs; its failure goes to the toast.
  async function exclusive(action) {
    if (state.busy) return;
    state.busy = true;
    render();
    try {
      await action();
    } catch (error) {
      showToast(failureText(error));
    } finally {
      state.busy = false;
      render();
    }
  }

  async function detect() {
    const line = $('detectionStatus');
    line.textContent = 'Oyun klasörleri otomatik taranıyor…';
    try {
      state.path = text(await service.call('DetectGame'));
      line.textContent = state.path
        ? 'Oyun konumu otomatik bulundu'
        : 'Oyun bulunamadı. Klasörü Gözat ile seçebilirsiniz.';
      await refreshStatus();
    } catch (error) {
      line.textContent = DETECTION_FAILED;
      throw error;
    }
  }

  async function browse() {
    const folder = text(await service.call('BrowseFolder'));
    if (folder === '') return;
    state.path = folder;
    $('detectionStatus').textContent = 'Oyun konumu elle seçildi';
    await refreshStatus();
  }

  async function operate(kind) {
    const allowed =
      kind === 'install' ? supported() : state.status !== null && state.status.status !== 'NotInstalled';
    if (state.busy || state.page !== 1 || state.path === '' || !allowed) return;
    const operation = OPERATIONS[kind];
    Object.assign(state, { busy: true, operation: kind, page: 2, failed: false });
    hideToast();
    const bar = $('operationProgress');
    bar.removeAttribute('value');
    $('progressPage').dataset.progress = 'pending';
    $('progressPercent').textContent = 'Hazırlanıyor';
    $('progressTitle').textContent = operation.title;
    $('progressMessage').textContent = 'Dosyalar hazırlanıyor…';
    render();
    $('progressTitle').focus();
    try {
      state.running = true;
      try {
        await service.call(operation.method, state.path);
      } finally {
        state.running = false;
      }
      $('progressMessage').textContent = 'Son kontrol yapılıyor…';
      await refreshStatus();
      const accepted =
        kind === 'install'
          ? state.status.status === 'Installed' && state.status.exeSupported
          : state.status.status === 'NotInstalled';
      if (!accepted) throw new Error(FINAL_CHECK_FAILED);
      $('completeTitle').textContent = operation.doneTitle;
      $('completeDescription').textContent = operation.doneDescription;
      $('completePath').textContent = state.path;
      state.page = 3;
    } catch (error) {
      state.failed = true;
      $('progressTitle').textContent = 'İşlem tamamlanamadı';
      $('progressMessage').textContent = failureText(error);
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
      const bar = $('operationProgress');
      bar.max = total;
      bar.value = completed;
      $('progressPercent').textContent = Math.floor((completed * 100) / total) + '%';
      $('progressPage').dataset.progress = 'determinate';
    }
    $('progressMessage').textContent = data.message;
  }

  async function backToSetup() {
    if (state.busy) return;
    Object.assign(state, { page: 1, operation: 'none', failed: false });
    hideToast();
    await exclusive(refreshStatus);
    $('setupTitle').focus();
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
