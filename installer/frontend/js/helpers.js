// Small helpers the page's modules share.

// A value as text: absent or of another kind gives empty text.
export function text(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return '';
}
