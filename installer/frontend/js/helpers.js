// Small helpers the page's modules share.

// A value as text: absent or of another kind gives empty text.
export function text(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return '';
}

// The text of a failure: an Error's message, else the value as text.
export function failureText(error) {
  return error instanceof Error ? error.message : text(error);
}
