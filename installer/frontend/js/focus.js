// Keeps the keyboard focus in the page across an action that disables the controls while it runs:
// the browser takes the focus from a button when it is disabled and leaves it on the page's body,
// where the next Tab would start again from the top of the page.

const CONTROLS = 'button, [tabindex]:not([tabindex="-1"])';

// The element can take the focus now: shown and not disabled.
function usable(element) {
  return element.isConnected && !element.disabled && element.checkVisibility({ visibilityProperty: true });
}

// The focus has no sensible place: nowhere, the body, or an element that can no longer take it.
function lost(doc) {
  const active = doc.activeElement;
  return active === null || active === doc.body || !usable(active);
}

// The control after `origin` in document order that can take the focus, else the last one before
// it; looked for inside the open dialog when `origin` is in one (the rest of the page is inert).
function nextUsable(doc, origin) {
  const scope = origin.closest('dialog') ?? doc;
  const controls = [...scope.querySelectorAll(CONTROLS)].filter(usable);
  const after = controls.find((control) => origin.compareDocumentPosition(control) & Node.DOCUMENT_POSITION_FOLLOWING);
  return after ?? controls.at(-1) ?? null;
}

// Notes the focused element before an action. The function it returns, called when the action is
// over, gives the focus back to that element when the focus was lost meanwhile, or to the next
// control that can take it when that one is gone, hidden or disabled. A focus that the action or
// the user moved elsewhere stays where it is; an action started with nothing focused restores
// nothing.
export function keepFocus(doc) {
  const origin = doc.activeElement;
  return () => {
    if (origin === null || origin === doc.body || !lost(doc)) return;
    const target = usable(origin) ? origin : nextUsable(doc, origin);
    target?.focus();
  };
}
