// The patch update notice of the package information block: the automatic check at start-up and
// the manual check of "Güncellemeyi kontrol et". Update checks never touch the busy state and never
// reach the toast.

import { keepFocus } from './focus.js';
import { text } from './helpers.js';

export function createUpdateNotice(doc, service) {
  const status = doc.getElementById('packageUpdateStatus');
  const button = doc.getElementById('btnCheckPatchUpdate');
  const detailsText = doc.getElementById('btnDetailsText');
  let checking = false;

  function show(message, available) {
    status.textContent = message;
    status.title = message;
    status.classList.toggle('is-available', available);
    detailsText.textContent = available ? 'Yama sayfasını aç' : 'Detaylar';
  }

  async function check(manual) {
    if (checking) return;
    const restoreFocus = keepFocus(doc);
    checking = true;
    button.disabled = true;
    if (manual) show('Yama sürümü kontrol ediliyor…', false);
    try {
      const update = await service.call('CheckPatchUpdate');
      if (update && update.hasUpdate === true) {
        show('Yeni yama: ' + text(update.latestVersion), true);
      } else if (manual) {
        show(update ? 'Bu paket güncel.' : 'Yayımlanmış sürüm yok.', false);
      }
    } catch {
      if (manual) show('Güncelleme kontrol edilemedi.', false);
    } finally {
      checking = false;
      button.disabled = false;
      restoreFocus();
    }
  }

  return {
    // Shows the manual check button and starts the automatic check (not awaited).
    start() {
      button.hidden = false;
      button.addEventListener('click', () => check(true));
      check(false);
    },
  };
}
