// The information dialog: opened by the settings button, closed by its two buttons and by a click
// on the backdrop outside its card.

export function wireDialog(doc) {
  const dialog = doc.getElementById('settingsModal');
  const close = () => dialog.close();
  doc.getElementById('btnSettings').addEventListener('click', () => dialog.showModal());
  doc.getElementById('btnDialogClose').addEventListener('click', close);
  doc.getElementById('btnDialogOK').addEventListener('click', close);
  // The card fills the dialog element, so a click that lands on the element itself is outside it.
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) close();
  });
}
