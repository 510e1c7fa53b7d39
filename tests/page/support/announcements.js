// What a screen reader would announce: a script installed before the page's own records every
// change of a live region's text, and whether the region was in the page (rendered) before the
// change. A region that appears together with its new text is not announced by screen readers;
// the exception is a view of the page (a workflow page, a dialog) that appears as a whole, whose
// regions' texts are its content, read from the focus the page moves into it.

// Runs in the page before its scripts.
function recordAnnouncements() {
  const REGIONS = '[role="status"], [role="alert"], [role="log"], [aria-live]:not([aria-live="off"])';
  const VIEWS = '.page, dialog';
  const known = new Map();
  const rendered = (element) =>
    element.checkVisibility({ visibilityProperty: true }) && element.closest('[aria-hidden="true"]') === null;
  window.__dorvexAnnouncements = [];
  const scan = () => {
    for (const region of document.querySelectorAll(REGIONS)) {
      const view = region.closest(VIEWS) ?? document.body;
      const text = region.textContent.replace(/\s+/g, ' ').trim();
      const now = { text, rendered: rendered(region), viewRendered: rendered(view) };
      const before = known.get(region);
      // A new region's first text is its content, not a change; an emptied region says nothing.
      if (before && text !== before.text && text !== '' && now.rendered) {
        window.__dorvexAnnouncements.push({
          region: region.id,
          text,
          presentBefore: before.rendered,
          viewAppeared: !before.viewRendered,
        });
      }
      known.set(region, now);
    }
  };
  new MutationObserver(scan).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

export async function recordAnnouncementsIn(page) {
  await page.addInitScript(recordAnnouncements);
}

// The changes recorded since the last call, in order: {region, text, presentBefore, viewAppeared}.
export function takeAnnouncements(page) {
  return page.evaluate(() => window.__dorvexAnnouncements.splice(0));
}

// The changes that no screen reader announces: the region appeared with its text while its view
// was already shown.
export const unannounced = (changes) => changes.filter((change) => !change.presentBefore && !change.viewAppeared);
