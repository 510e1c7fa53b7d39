// Where the page tests save their screenshots for review: build/page-screenshots/ in the
// repository, or $DORVEX_PAGE_SCREENSHOTS.

import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SCREENSHOTS =
  process.env.DORVEX_PAGE_SCREENSHOTS ??
  resolve(fileURLToPath(new URL('../../../build/page-screenshots', import.meta.url)));

// Saves the whole page as SCREENSHOTS/name, with animations stopped.
export function saveScreenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  return page.screenshot({ path: join(SCREENSHOTS, name), fullPage: true, animations: 'disabled' });
}
