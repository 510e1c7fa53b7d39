// The support bundle, offered in the information dialog and beside the message of a failed
// operation. "Destek paketi oluştur" has the service write the bundle (to the Desktop, else to
// Downloads); the status line under the button then names the file and where it went, with a
// button that shows it selected in Explorer, or gives the service's text when it could not be
// written. Each place keeps its own line. Both buttons run as the flow's exclusive actions, so they
// are disabled while an operation or any other action runs.

import { failureText, text } from './helpers.js';

const PLACES = {
  dialog: { create: 'btnSupportBundle', status: 'supportBundleStatus', show: 'btnShowSupportBundle' },
  failure: {
    create: 'btnFailureSupportBundle',
    status: 'failureSupportStatus',
    show: 'btnFailureShowSupportBundle',
  },
};
const PREPARING = 'Destek paketi hazırlanıyor…';
const NOT_WRITTEN = 'Destek paketi kaydedilemedi.';

// The line for a written bundle: its file name and the folder it went to.
function savedText(result) {
  const where = result.onDesktop === false ? 'İndirilenler klasörüne' : 'masaüstüne';
  return `Destek paketi ${where} kaydedildi: ${text(result.fileName)}`;
}

// `flow`: `run(action)` runs an action as the flow's exclusive action, `root()` gives the game folder
// (empty when none is known), `changed()` renders the page after a line changed.
export function createSupportBundle(doc, service, flow) {
  const $ = (id) => doc.getElementById(id);
  // Per place: the status line's text and kind ('pending', 'saved', 'error' or null), and whether
  // the bundle it names can be shown.
  const lines = {};
  for (const place of Object.keys(PLACES)) lines[place] = { message: '', kind: null, saved: false };

  function set(place, line) {
    Object.assign(lines[place], line);
    flow.changed();
  }

  // A failure is the place's line, never the toast.
  async function create(place) {
    set(place, { message: PREPARING, kind: 'pending', saved: false });
    try {
      const result = await service.call('CreateSupportBundle', flow.root());
      if (!result || typeof result !== 'object' || text(result.fileName) === '') throw new Error(NOT_WRITTEN);
      set(place, { message: savedText(result), kind: 'saved', saved: true });
    } catch (error) {
      set(place, { message: failureText(error), kind: 'error', saved: false });
    }
  }

  // Shows the last bundle written, selected in Explorer; a failure replaces the place's line.
  async function show(place) {
    try {
      await service.call('ShowSupportBundle');
    } catch (error) {
      set(place, { message: failureText(error), kind: 'error' });
    }
  }

  return {
    wire() {
      for (const [place, ids] of Object.entries(PLACES)) {
        $(ids.create).addEventListener('click', () => flow.run(() => create(place)));
        $(ids.show).addEventListener('click', () => flow.run(() => show(place)));
      }
    },

    // Empties the place's line (a new operation starts).
    clear(place) {
      Object.assign(lines[place], { message: '', kind: null, saved: false });
    },

    // Writes the lines into the page; the buttons are disabled while `busy`.
    render(busy) {
      for (const [place, ids] of Object.entries(PLACES)) {
        const line = lines[place];
        $(ids.create).disabled = busy;
        $(ids.show).disabled = busy;
        $(ids.show).hidden = !line.saved;
        $(ids.status).textContent = line.message;
        if (line.kind) $(ids.status).dataset.state = line.kind;
        else delete $(ids.status).dataset.state;
      }
    },
  };
}
