// What only the web view of the installer's own window can show, checked right after it opened
// (before anything was clicked): keyboard focus in the page, the browser's own keys switched off,
// and the window's size at the monitor's scale. Keys are sent through the DevTools protocol, the
// path the page's own keyboard events take, which the runtime's accelerator handling also sees; a
// key the runtime kept would reload the page, print or open the developer tools.

import { readFileSync } from 'node:fs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The installer's window in CSS pixels: 1200×700 design coordinates, scaled by the monitor.
const WINDOW = { width: 1200, height: 700 };

// Width and height of a PNG image.
function pngSize(bytes) {
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

export const WINDOW_CHECKS = [
  {
    name: 'the page has keyboard focus at start: Tab reaches the install button without a click',
    async run(s) {
      if (!(await s.page.evaluate(() => document.hasFocus())))
        throw new Error('the page does not have the keyboard focus after the window opened');
      for (let presses = 1; presses <= 30; ++presses) {
        await s.page.keyboard.press('Tab');
        if ((await s.page.evaluate(() => document.activeElement?.id)) === 'btnInstall')
          return `Tab pressed ${presses} times reached #btnInstall`;
      }
      throw new Error('30 presses of Tab did not reach #btnInstall');
    },
  },
  {
    name: 'F5, Ctrl+R, Ctrl+P and the developer-tools keys do nothing',
    async run(s) {
      await s.page.evaluate(() => {
        window.dxLoaded = true;
        window.dxPrints = 0;
        addEventListener('beforeprint', () => window.dxPrints++);
      });
      const cdp = await s.attached.browser.newBrowserCDPSession();
      const targets = async () => (await cdp.send('Target.getTargets')).targetInfos.map((t) => `${t.type} ${t.url}`);
      const before = await targets();
      const keys = ['F5', 'Control+R', 'Control+Shift+R', 'Control+P', 'F12', 'Control+Shift+I', 'Control+Shift+J', 'Control+Shift+C'];
      for (const key of keys) {
        await s.page.keyboard.press(key);
        await sleep(700);
        await s.page.keyboard.press('Escape');
      }
      const state = await s.page.evaluate(() => ({ loaded: window.dxLoaded === true, prints: window.dxPrints }));
      const added = (await targets()).filter((target) => !before.includes(target));
      await cdp.detach();
      const faults = [];
      if (!state.loaded) faults.push('the page was loaded again');
      if (state.prints) faults.push('printing started');
      if (added.length) faults.push(`new targets appeared: ${added.join(', ')}`);
      if (faults.length) throw new Error(`after ${keys.join(', ')}: ${faults.join('; ')}`);
      return `${keys.join(', ')}: no reload, no printing, no developer tools`;
    },
  },
  {
    name: "the window is 1200×700 design pixels at the monitor's scale",
    async run(s) {
      const view = await s.page.evaluate(() => ({ width: innerWidth, height: innerHeight, scale: devicePixelRatio }));
      const percent = Math.round(view.scale * 100);
      const shot = await s.screenshot(`window-at-${percent}-percent`);
      const image = pngSize(readFileSync(shot));
      const want = { width: Math.round(WINDOW.width * view.scale), height: Math.round(WINDOW.height * view.scale) };
      if (view.width !== WINDOW.width || view.height !== WINDOW.height)
        throw new Error(`the page is ${view.width}×${view.height} CSS pixels at ${percent} %, not ${WINDOW.width}×${WINDOW.height}`);
      if (Math.abs(image.width - want.width) > 1 || Math.abs(image.height - want.height) > 1)
        throw new Error(`the screenshot is ${image.width}×${image.height} pixels, not ${want.width}×${want.height} at ${percent} %`);
      return `${view.width}×${view.height} at ${percent} % (${image.width}×${image.height} pixels): ${shot}`;
    },
  },
];
