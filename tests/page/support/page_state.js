// What the page shows, read in one go so that tests compare whole states.

// Resolves when the page is idle: the start-up has rendered (minimise enabled) and no exclusive
// action or operation runs.
export function idle(page) {
  return page.waitForFunction(
    () =>
      !document.getElementById('btnMinimize').disabled &&
      document.getElementById('appWindow').getAttribute('aria-busy') === 'false',
  );
}

// Resolves when the element's text equals `text`.
export function textIs(page, id, text) {
  return page.waitForFunction(([elementId, want]) => document.getElementById(elementId).textContent === want, [
    id,
    text,
  ]);
}

export function snapshot(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const visible = (id) => {
      const element = $(id);
      return !element.hidden && element.getClientRects().length > 0;
    };
    // The toast's live region stays in the page; it shows only while it holds a message.
    const drawn = (id) => visible(id) && $(id).getBoundingClientRect().height > 0;
    return {
      page: ['setupPage', 'progressPage', 'completePage'].findIndex(visible) + 1,
      busy: $('appWindow').getAttribute('aria-busy'),
      path: $('gamePathInput').value,
      pathTooltip: $('gamePathInput').title,
      placeholder: $('gamePathInput').placeholder,
      detection: $('detectionStatus').textContent,
      hint: $('pathStatusHint').textContent,
      hintState: $('pathStatusHint').dataset.state ?? null,
      install: $('btnInstall').disabled ? 'disabled' : 'enabled',
      installText: $('btnInstallText').textContent,
      uninstall: $('btnUninstall').disabled ? 'disabled' : 'enabled',
      browse: $('btnBrowse').disabled ? 'disabled' : 'enabled',
      close: $('btnClose').disabled ? 'disabled' : 'enabled',
      progressState: $('progressPage').dataset.state,
      progressForm: $('progressPage').dataset.progress,
      progressTitle: $('progressTitle').textContent,
      percent: $('progressPercent').textContent,
      message: $('progressMessage').textContent,
      bar: { value: $('operationProgress').getAttribute('value'), max: $('operationProgress').max },
      recovery: visible('btnRecovery'),
      launch: visible('btnLaunch'),
      completeTitle: $('completeTitle').textContent,
      completeDescription: $('completeDescription').textContent,
      completePath: $('completePath').textContent,
      toast: drawn('statusToast') ? $('toastMessage').textContent : null,
      steps: [1, 2, 3].map((n) => {
        const card = $('stepIndicator' + n);
        return ['is-active', 'is-done', 'is-error']
          .filter((name) => card.classList.contains(name))
          .concat(card.getAttribute('aria-current') === 'step' ? ['current'] : [])
          .join(' ');
      }),
      stepLabel: $('stepActionLabel').textContent,
      stepHint: $('stepActionHint').textContent,
      notice: $('packageUpdateStatus').textContent,
      noticeAvailable: $('packageUpdateStatus').classList.contains('is-available'),
      detailsText: $('btnDetailsText').textContent,
      updateButton: visible('btnCheckPatchUpdate'),
      focus: document.activeElement?.id ?? null,
    };
  });
}
