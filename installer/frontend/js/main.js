// Start-up of the installer page: loads the page's copy of the game profile, fills the page,
// connects to the installer service and starts the flow. Outside the installer (no service) the
// page stays in its preview state. A start-up failure is written into the hint line.

import { connectService } from './bridge.js';
import { wireDialog } from './dialog.js';
import { createFlow } from './flow.js';
import { text } from './helpers.js';
import { applyProfile } from './profile.js';
import { createUpdateNotice } from './update_notice.js';

const PROFILE_FAILED = 'Oyun paketi yüklenemedi.';

// The page behaves like a window, not a document: no selection, dragging or context menu; the
// path field is read-only and cannot be focused or selected with the mouse.
function suppressDocumentGestures(doc) {
  for (const type of ['selectstart', 'dragstart', 'contextmenu']) {
    doc.addEventListener(type, (event) => event.preventDefault());
  }
  doc.getElementById('gamePathInput').addEventListener('mousedown', (event) => event.preventDefault());
}

async function loadProfile(window) {
  let response;
  try {
    response = await window.fetch('/game.json');
  } catch {
    throw new Error(PROFILE_FAILED);
  }
  if (!response.ok) throw new Error(PROFILE_FAILED);
  try {
    return await response.json();
  } catch {
    throw new Error(PROFILE_FAILED);
  }
}

async function start(window) {
  const doc = window.document;
  suppressDocumentGestures(doc);
  const profile = await loadProfile(window);
  applyProfile(doc, profile);
  wireDialog(doc);

  const service = connectService(window);
  if (!service) {
    doc.getElementById('pathStatusHint').textContent = 'Arayüz önizlemesi';
    doc.getElementById('gamePathInput').placeholder = 'Oyun konumu masaüstü uygulamasında seçilir';
    return;
  }
  doc.querySelector('.top-bar').addEventListener('mousedown', (event) => {
    if (event.button === 0 && !event.target.closest('button')) service.startWindowDrag();
  });
  const flow = createFlow(doc, service, profile);
  if (text(profile.updateSlug) !== '') createUpdateNotice(doc, service).start();
  await flow.start();
}

start(window).catch((error) => {
  document.getElementById('pathStatusHint').textContent = error instanceof Error ? error.message : String(error);
});
