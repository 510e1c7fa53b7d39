// The page under the player's display settings: a Windows high-contrast theme (forced colours),
// where every control keeps a border and a focus ring and the progress bar stays readable, and a
// request for reduced motion, which stops the page's animations and transitions. The forced
// colours screenshots are saved with the others for review.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, openPage } from './support/browser.js';
import { deferred, FakeService } from './support/fake_service.js';
import { idle, textIs } from './support/page_state.js';
import { coloursAt, contrast } from './support/pixels.js';
import { saveScreenshot } from './support/screenshots.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

const GAME = 'C:\\Games\\MW';

// A game with the patch installed (install and removal both enabled) whose install waits for the
// test; the update check finds a newer patch.
function installedGame() {
  const install = deferred();
  const service = new FakeService({
    DetectGame: () => GAME,
    CheckStatus: () => ({ status: 'Installed', exeSupported: true, detail: 'Türkçe yama kurulu.' }),
    CheckPatchUpdate: () => ({ latestVersion: 'v1.0.11', hasUpdate: true }),
    Install: () => install.promise,
  });
  return { service, install };
}

async function withPage(media, body) {
  const { service, install } = installedGame();
  const session = await openPage(browser, { service, beforeLoad: (page) => page.emulateMedia(media) });
  try {
    await idle(session.page);
    await session.page.waitForFunction(() => !document.getElementById('btnCheckPatchUpdate').disabled);
    await session.page.evaluate(() => document.fonts.ready);
    await body(session.page, service, install);
    assert.deepEqual(session.errors.map(String), []);
  } finally {
    await session.close();
  }
}

// The shown buttons (of the open dialog when one is open) without a border of at least 1 px on
// every side.
const borderless = (page) =>
  page.evaluate(() => {
    const scope = document.querySelector('dialog[open]') ?? document;
    return [...scope.querySelectorAll('button')]
      .filter((button) => button.checkVisibility())
      .filter((button) => {
        const style = getComputedStyle(button);
        return ['Top', 'Right', 'Bottom', 'Left'].some(
          (side) => style[`border${side}Style`] === 'none' || parseFloat(style[`border${side}Width`]) < 1,
        );
      })
      .map((button) => button.id);
  });

// From the focused control (if any), Tab through the controls until the focus leaves the last one
// or comes round again: the ids (or names) of those that show no outline of at least 2 px while
// focused (forced colours drop shadows, so a ring must be an outline), and how many were visited.
async function withoutRing(page) {
  const missing = [];
  const seen = new Set();
  for (let presses = 0; presses <= 40; presses++) {
    const focus = await page.evaluate(() => {
      const element = document.activeElement;
      if (element === null || element === document.body) return null;
      const style = getComputedStyle(element);
      return {
        id: element.id || element.getAttribute('aria-label') || element.tagName,
        ring: element.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
      };
    });
    if (focus !== null) {
      if (seen.has(focus.id)) break;
      seen.add(focus.id);
      if (!focus.ring) missing.push(focus.id);
    } else if (presses > 0) {
      break;
    }
    await page.keyboard.press('Tab');
  }
  return { missing, visited: seen.size };
}

test('forced colours: every control keeps a border and a focus ring, the progress bar stays readable', () =>
  withPage({ forcedColors: 'active' }, async (page, service) => {
    assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
    assert.deepEqual(await borderless(page), []);
    await page.mouse.click(200, 300);
    const setup = await withoutRing(page);
    assert.deepEqual(setup.missing, []);
    assert.ok(setup.visited >= 10, `only ${setup.visited} controls reached`);
    await page.focus('#btnDetect');
    await saveScreenshot(page, 'forced-colours-setup-1200x700.png');

    await page.focus('#btnSettings');
    await page.keyboard.press('Enter');
    assert.deepEqual(await borderless(page), []);
    const dialog = await withoutRing(page);
    assert.deepEqual(dialog, { missing: [], visited: 4 });
    await saveScreenshot(page, 'forced-colours-dialog-1200x700.png');
    await page.keyboard.press('Escape');

    await page.focus('#btnInstall');
    await page.keyboard.press('Enter');
    await service.emit('patch:progress', { completed: 3, total: 8, message: 'Yedek alınıyor' });
    await textIs(page, 'progressPercent', '37%');
    await saveScreenshot(page, 'forced-colours-progress-1200x700.png');
    // The filled part of the bar (3/8) stands out from the empty rest by at least 3:1.
    const track = await page.$('.progress-track');
    const box = await track.boundingBox();
    const middle = Math.floor(box.height / 2);
    const [filled, empty] = await coloursAt(browser, await track.screenshot(), [
      [Math.floor(box.width * 0.15), middle],
      [Math.floor(box.width * 0.85), middle],
    ]);
    assert.ok(contrast(filled, empty) >= 3, `filled ${filled} against empty ${empty}`);
  }));

// Elements (class and pseudo-element) that move while an install waits in its pending form: an
// animation, or a transition of some duration.
const moving = (page) =>
  page.evaluate(() => {
    const found = new Set();
    const lasts = (durations) => durations.split(',').some((duration) => parseFloat(duration) > 0);
    for (const element of document.querySelectorAll('*')) {
      for (const pseudo of [null, '::before', '::after']) {
        const style = getComputedStyle(element, pseudo);
        if ((style.animationName !== 'none' && lasts(style.animationDuration)) || lasts(style.transitionDuration)) {
          found.add(`${element.id ? '#' + element.id : '.' + element.classList[0]}${pseudo ?? ''}`);
        }
      }
    }
    return [...found].sort();
  });

const motionCases = [
  { reducedMotion: 'no-preference', want: ['.platform-mark::after', '.progress-track::after'] },
  { reducedMotion: 'reduce', want: [] },
];
for (const { reducedMotion, want } of motionCases) {
  test(`reduced motion "${reducedMotion}": what moves during a pending install`, () =>
    withPage({ reducedMotion }, async (page) => {
      await page.click('#btnInstall');
      await page.waitForFunction(() => document.getElementById('progressPage').dataset.progress === 'pending');
      assert.deepEqual(await moving(page), want);
    }));
}
