// The installer end to end under Wine, shared by the end-to-end test and scripts/demo: the built
// installer serves its page through the preview host, Chromium drives the page, the stand-in game
// (build 2, the build the profile accepts) sits on an extra drive letter of the build tree's
// private prefix. Each step throws an Error that says what was expected and what was seen.
//
// Two more ways to reach the page run the same steps (attach.js): attached over the DevTools
// protocol to a Chromium started on the preview host's page ("chromium", here), and to the web
// view of the installer's own window ("window", on Windows from the check kit: the real installer
// started natively with its runtime's debugging port open, the stand-in game on a drive letter
// that `subst` maps to a folder of the kit).
//
// The installer starts the game without arguments; the stand-in game then reads its commands from
// DX_STANDIN_COMMANDS, which the installer passes on with the rest of its environment: it lays out
// its texts, appends what it prints to a file here, and runs until the test sets its exit event
// (through standin-signal.exe, as the game's events are Windows objects; their names stop opening
// once the game has ended).

import { execFile, spawn } from 'node:child_process';
import { copyFileSync, existsSync, lstatSync, mkdirSync, readFileSync, rmSync, symlinkSync, unlinkSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { CHROMIUM, launchBrowser } from '../page/support/browser.js';
import { idle, snapshot } from '../page/support/page_state.js';
import { attachToPage, debuggingEnvironment, freePort, startChromiumOn } from './attach.js';

const run = promisify(execFile);
// Natively on Windows (the check kit's window mode); under Wine everywhere else.
export const ON_WINDOWS = process.platform === 'win32';
export const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const BUILD = join(ROOT, 'build/windows');
export const PREFIX = join(BUILD, 'wine-prefix');
const WINE_RUN = join(ROOT, 'scripts/wine-run');
export const WINE_SESSION = join(ROOT, 'scripts/wine-session');
// The built programs the scenario runs, as the build names them (tests/e2e/CMakeLists.txt, whose
// target `demo` builds them all): installer, game, videoLibrary, signal, resourcesTest.
// The check kit writes the paths relative to ROOT.
const PROGRAMS_FILE = join(BUILD, 'e2e-programs.json');
const PROGRAMS = Object.fromEntries(
  Object.entries(existsSync(PROGRAMS_FILE) ? JSON.parse(readFileSync(PROGRAMS_FILE, 'utf8')) : {}).map(([key, path]) => [
    key,
    resolve(ROOT, path),
  ]),
);
const INSTALLER = PROGRAMS.installer;
const GAME_EXE = PROGRAMS.game;
const GAME_VIDEO_LIBRARY = PROGRAMS.videoLibrary;
const SIGNAL = PROGRAMS.signal;
const RESOURCES_TEST = PROGRAMS.resourcesTest;
const PROFILE = JSON.parse(readFileSync(join(ROOT, 'games/mw19/game.json'), 'utf8'));
const GAME_FOLDER_NAME = PROFILE.gameFolderNames[0];

// The main-menu entries of the stand-in game (indices into its text list) and their Turkish texts
// in the sample translation (loader/resources/catalog/mw19_tr.po).
const MAIN_MENU = [
  { index: 0, english: 'Campaign', turkish: ['Harekât', 'HAREKÂT'] },
  { index: 1, english: 'Multiplayer', turkish: ['Çok Oyunculu', 'ÇOK OYUNCULU'] },
  { index: 2, english: 'CO-OP', turkish: ['ORTAK GÖREV'] },
];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `probe` until it returns a value other than undefined/false; throws `what` after `ms`.
async function waitFor(what, ms, probe, every = 250) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms / 1000} s waiting for ${what}`);
    await sleep(every);
  }
}

// Runs a built Windows program to its end: natively on Windows, in the prefix under Wine.
function runProgram(program, args = []) {
  return ON_WINDOWS ? run(program, args) : run(WINE_RUN, ['--prefix', PREFIX, program, ...args]);
}

// The loader's log in the local application data the game was given (Windows), or the prefix
// user's (Wine).
function loaderLog(scenario) {
  if (ON_WINDOWS) return join(scenario.appData, 'Dorvex/MW19/loader.log');
  const users = join(PREFIX, 'drive_c/users');
  for (const user of [process.env.USER, 'root'].filter(Boolean)) {
    const path = join(users, user, 'AppData/Local/Dorvex/MW19/loader.log');
    if (existsSync(join(users, user))) return path;
  }
  return join(users, 'root', 'AppData/Local/Dorvex/MW19/loader.log');
}

// Mean brightness (0 to 1) of the X display `display`, captured into `path`.
async function displayBrightness(display, path) {
  await run('import', ['-display', display, '-window', 'root', path]);
  const { stdout } = await run('identify', ['-format', '%[fx:mean]', path]);
  return Number(stdout);
}

// Resolves as `promise` does; throws when it takes longer than `ms`.
function within(what, ms, promise) {
  let timer;
  const late = new Promise((_, failed) => {
    timer = setTimeout(() => failed(new Error(`timed out after ${ms / 1000} s waiting for ${what}`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The Windows name of a host path: Z: is the prefix's drive for "/".
const windowsPath = (path) => (ON_WINDOWS ? path : 'Z:' + path.replaceAll('/', '\\'));

function readText(path) {
  return existsSync(path) ? readFileSync(path, 'latin1') : '';
}

// Starts the installer's preview host under Wine; resolves with the process and its address.
export function startInstaller(env = {}) {
  const child = spawn(WINE_RUN, [INSTALLER, '--preview', '--no-browser'], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const address = new Promise((done, failed) => {
    const timer = setTimeout(() => failed(new Error('the installer printed no address within 90 s')), 90_000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (/^http:\/\/127\.0\.0\.1:\d+\/#token=[0-9A-Za-z_-]+$/.test(line.trim())) {
        clearTimeout(timer);
        done(line.trim());
      }
    });
    exited.then(({ code }) => {
      clearTimeout(timer);
      failed(new Error(`the installer ended (status ${code}) before printing its address: ${stderr}`));
    });
  });
  return { child, exited, address, stderr: () => stderr };
}

export class Scenario {
  // headless: Chromium without a window; shots: folder for the screenshots; attach: how the page
  // is reached (see the head of this file): undefined (Chromium launched by playwright), "chromium"
  // or "window".
  constructor({ headless = true, shots, attach }) {
    this.headless = headless;
    this.shots = shots;
    this.attach = attach;
    if (attach === 'window' && !ON_WINDOWS) throw new Error("the installer's own window needs Windows");
    this.work = join(ROOT, 'build/e2e');
    this.drive = join(this.work, 'drive');
    this.game = join(this.drive, 'Games', GAME_FOLDER_NAME);
    this.output = join(this.work, 'game-output.txt');
    // The local application data of the installer and the game on Windows (the loader's log).
    this.appData = join(this.work, 'appdata');
    const tag = `dorvex-e2e-${process.pid}`;
    this.events = { show: `${tag}-show`, calm: `${tag}-calm`, exit: `${tag}-exit` };
    this.shotCount = 0;
  }

  async start() {
    if (!existsSync(PROGRAMS_FILE)) throw new Error(`${PROGRAMS_FILE} is missing: configure the windows preset first`);
    for (const file of Object.values(PROGRAMS))
      if (!existsSync(file)) throw new Error(`${file} is missing: build the target demo of the windows preset first`);
    rmSync(this.work, { recursive: true, force: true });
    mkdirSync(this.game, { recursive: true });
    mkdirSync(this.shots, { recursive: true });
    copyFileSync(GAME_EXE, join(this.game, 'ModernWarfare.exe'));
    copyFileSync(GAME_VIDEO_LIBRARY, join(this.game, 'bink2w64.dll'));
    this.originalLibrary = readFileSync(GAME_VIDEO_LIBRARY);

    if (ON_WINDOWS) return this.mapWindowsDrive();
    await run(WINE_SESSION, ['start', PREFIX]);
    this.display = ':' + readFileSync(PREFIX + '.session/display', 'utf8').trim();
    // A free drive letter from M on, linked in the prefix's dosdevices folder.
    const devices = join(PREFIX, 'dosdevices');
    for (const letter of 'mnopqrstuvwxy') {
      // lstat: a link left by an interrupted run may point nowhere and still hold its letter.
      if ([':', '::'].some((end) => lstatSync(join(devices, letter + end), { throwIfNoEntry: false }))) continue;
      symlinkSync(this.drive, join(devices, letter + ':'));
      this.link = join(devices, letter + ':');
      this.gamePath = `${letter.toUpperCase()}:\\Games\\${GAME_FOLDER_NAME}`;
      break;
    }
    if (!this.link) throw new Error(`no free drive letter in ${devices}`);
    if (!this.attach) this.browser = await launchBrowser({ headless: this.headless });
  }

  // Windows: a free drive letter from M on, mapped by `subst` (for this logon only, no rights
  // needed) to the folder holding Games\<game folder>, which the installer's search of the fixed
  // drives finds.
  async mapWindowsDrive() {
    mkdirSync(this.appData, { recursive: true });
    for (const letter of 'MNOPQRSTUVWXY') {
      if (existsSync(`${letter}:\\`)) continue;
      await run('subst', [`${letter}:`, this.drive]);
      this.substDrive = `${letter}:`;
      this.gamePath = `${letter}:\\Games\\${GAME_FOLDER_NAME}`;
      return;
    }
    throw new Error('no free drive letter from M to Y');
  }

  // Stops everything the scenario started: the browser, the installer, the game (its exit event),
  // the drive letter, and the Wine session (scripts/test and the demo expect none left running).
  async stop() {
    await this.browser?.close().catch(() => {});
    await this.attached?.browser.close().catch(() => {});
    await this.chromium?.stop().catch(() => {});
    if (this.installer && this.installer.child.exitCode === null && this.installer.child.signalCode === null)
      this.installer.child.kill();
    await runProgram(SIGNAL, [this.events.calm, this.events.exit]).catch(() => {});
    if (this.link) unlinkSync(this.link);
    if (this.substDrive) await run('subst', [this.substDrive, '/D']).catch(() => {});
    if (!ON_WINDOWS) await run(WINE_SESSION, ['stop', PREFIX]).catch(() => {});
  }

  async screenshot(name) {
    const path = join(this.shots, `${String(++this.shotCount).padStart(2, '0')}-${name}.png`);
    await this.page.screenshot({ path });
    return path;
  }

  // Starts the installer and opens its page; resolves once the page is idle.
  async openInstaller() {
    const env = {
      DX_STANDIN_COMMANDS: `output "${windowsPath(this.output)}" world ${this.events.show} ${this.events.calm} wait ${this.events.exit}`,
    };
    this.pageErrors = [];
    if (this.attach === 'window') {
      this.page = await this.openWindow(env);
    } else if (this.attach === 'chromium') {
      this.installer = startInstaller(env);
      const address = await this.installer.address;
      const port = await freePort();
      this.chromium = startChromiumOn(address, port, { executablePath: CHROMIUM, headless: this.headless });
      const origin = new URL(address).origin;
      this.attached = await attachToPage(port, {
        wanted: (url) => url.startsWith(origin),
        ended: () => this.chromium.child.exitCode !== null && 'Chromium ended before it showed the page',
      });
      this.page = this.attached.page;
    } else {
      this.installer = startInstaller(env);
      const address = await this.installer.address;
      const context = await this.browser.newContext({ viewport: { width: 1200, height: 700 } });
      this.page = await context.newPage();
      this.page.on('pageerror', (error) => this.pageErrors.push(String(error)));
      await this.page.goto(address);
    }
    if (this.attach) this.page.on('pageerror', (error) => this.pageErrors.push(String(error)));
    await idle(this.page);
  }

  // The installer's own window (Windows): started without options, so it opens its web view, with
  // the runtime's debugging port open; resolves with its page.
  async openWindow(env) {
    const port = await freePort();
    const child = spawn(INSTALLER, [], {
      env: { ...process.env, ...env, ...debuggingEnvironment(port), LOCALAPPDATA: this.appData },
      stdio: 'ignore',
    });
    const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
    this.installer = { child, exited, stderr: () => '' };
    this.attached = await attachToPage(port, {
      wanted: (url) => /^[a-z]+:/.test(url) && !url.startsWith('about:') && !url.startsWith('devtools:'),
      ended: () =>
        child.exitCode !== null &&
        `the installer ended (status ${child.exitCode}) before its page showed: is the WebView2 runtime installed?`,
    });
    return this.attached.page;
  }

  async installerEnds() {
    const { code } = await within('the installer to end after the page closed it', 30_000, this.installer.exited);
    if (code !== 0) throw new Error(`the installer ended with status ${code}: ${this.installer.stderr()}`);
    if (this.attach) {
      await this.attached.browser.close().catch(() => {});
      this.attached = null;
      await this.chromium?.stop();
      this.chromium = null;
    } else {
      await this.page.context().close();
    }
  }

  // Asks the running game what it shows; resolves with {index: text}.
  async shown() {
    const before = readText(this.output).split('\nshown').length;
    await runProgram(SIGNAL, [this.events.show]);
    const text = await waitFor('the game to print what it shows', 20_000, () => {
      const out = readText(this.output);
      return out.split('\nshown').length > before && out;
    });
    const last = text.lastIndexOf('\nshown');
    const block = text.slice(text.lastIndexOf('\nshown', last - 1) + 1, last);
    const texts = {};
    for (const line of block.split(/\r?\n/)) {
      const match = /^show (\d+) .* ([0-9a-f]*)$/.exec(line.trim());
      if (match) texts[match[1]] = Buffer.from(match[2], 'hex').toString('utf8');
    }
    return texts;
  }
}

// Windows: no display to measure from here (splash_window_test checks the window natively); the
// installed program runs, stays up while it shows its window and closes itself with status 0.
async function splashRunsNatively(s) {
  const started = Date.now();
  const splash = spawn(join(s.game, 'Dorvex-MW19-Splash.exe'), [], { stdio: 'ignore' });
  const code = await within('the splash to close by itself', 60_000, new Promise((done) => splash.once('exit', done)));
  const shown = (Date.now() - started) / 1000;
  if (code !== 0) throw new Error(`the splash program ended with status ${code}`);
  if (shown < 1) throw new Error(`the splash program ended after ${shown} s, before it could show its window`);
  return `closed itself after ${shown.toFixed(1)} s`;
}

function expectEqual(what, seen, want) {
  if (seen !== want) throw new Error(`${what}: expected ${JSON.stringify(want)}, saw ${JSON.stringify(seen)}`);
}

// The steps in order; each needs the ones before it.
export const STEPS = [
  {
    name: 'detection finds the stand-in game on the extra drive and accepts its version',
    async run(s) {
      await s.openInstaller();
      const state = await snapshot(s.page);
      expectEqual('detected game folder', state.path, s.gamePath);
      expectEqual('hint', state.hint, 'Oyun sürümü uyumlu · Kuruluma hazır');
      expectEqual('install button', state.install, 'enabled');
      return s.screenshot('detected');
    },
  },
  {
    name: 'install shows progress to 100 % and "Türkçe yama hazır!"',
    async run(s) {
      // Every percentage the page shows, recorded as it changes.
      await s.page.evaluate(() => {
        window.dxPercents = [];
        const percent = document.getElementById('progressPercent');
        new MutationObserver(() => window.dxPercents.push(percent.textContent)).observe(percent, {
          childList: true,
          characterData: true,
          subtree: true,
        });
      });
      await s.page.click('#btnInstall');
      await s.page.waitForFunction(() => !document.getElementById('progressPage').hidden, null, { timeout: 30_000 });
      const shots = [await s.screenshot('installing')];
      await s.page.waitForFunction(() => !document.getElementById('completePage').hidden, null, { timeout: 120_000 });
      await idle(s.page);
      const state = await snapshot(s.page);
      const percents = await s.page.evaluate(() => window.dxPercents);
      // The percentage changes only on progress events; the last one leaves it at 100%.
      if (state.percent !== '100%' || percents.length < 2)
        throw new Error(`the progress went ${percents.join(', ')} and ended at ${state.percent}, not 100%`);
      expectEqual('result title', state.completeTitle, 'Türkçe yama hazır!');
      expectEqual('result folder', state.completePath, s.gamePath);
      if (readFileSync(join(s.game, 'bink2w64.dll')).equals(s.originalLibrary))
        throw new Error("the game's bink2w64.dll is still its own after the install");
      shots.push(await s.screenshot('installed'));
      return `progress ${percents.join(' ')}; ${shots.join(', ')}`;
    },
  },
  {
    // What Explorer, the taskbar and the system's warnings show of the files a player runs: the
    // test program that checks the built files, run on the installer and on what it installed.
    name: 'the installer and the installed splash program carry their manifest, icon and version',
    async run(s) {
      const files = { installer: INSTALLER, splash: join(s.game, 'Dorvex-MW19-Splash.exe') };
      const args = Object.entries(files).map(([name, path]) => `--${name}=${windowsPath(path)}`);
      const { stdout } = await runProgram(RESOURCES_TEST, args).catch((error) => {
        throw new Error(`the installed files' resources differ from the profile:\n${error.stdout}${error.stderr}`);
      });
      const passed = /\[  PASSED  \] (\d+) tests?/.exec(stdout);
      if (!passed) throw new Error(`the resource check printed no result:\n${stdout}`);
      return `${passed[1]} checks passed on ${Object.values(files).join(', ')}`;
    },
  },
  {
    name: '"Oyunu Başlat" starts the game under Wine and the loader identifies its build',
    async run(s) {
      const logAt = readText(loaderLog(s)).length;
      await s.page.click('#btnLaunch');
      await s.installerEnds();
      await waitFor('the game to start (its first line "game build 2")', 60_000, () =>
        readText(s.output).includes('game build 2'),
      );
      return waitFor(`the loader's "event=game_profile" in ${loaderLog(s)}`, 60_000, () => {
        const lines = readText(loaderLog(s)).slice(logAt).split('\n');
        return lines.find((line) => line.includes('event=game_profile'));
      });
    },
  },
  {
    name: 'the game shows its main-menu texts in Turkish',
    async run(s) {
      await waitFor('the game to lay out its texts ("world ready")', 60_000, () =>
        readText(s.output).includes('world ready'),
      );
      let texts = {};
      await waitFor('the main menu in Turkish', 60_000, async () => {
        texts = await s.shown();
        return MAIN_MENU.every(({ index, turkish }) => turkish.includes(texts[index]));
      }, 500).catch((error) => {
        const seen = MAIN_MENU.map(({ index, english }) => `${english} → ${texts[index]}`).join(', ');
        throw new Error(`${error.message}; the game shows ${seen}`);
      });
      return MAIN_MENU.map(({ index }) => texts[index]).join(' · ');
    },
  },
  {
    // The loader starts the splash itself for the Steam build and for the Xbox build inside its
    // package only; the stand-in build 2 (the Xbox row) runs unpackaged under Wine, so here the
    // installed splash program is started the way the loader would start it.
    name: 'the installed splash program shows its window under Xvfb',
    async run(s) {
      if (ON_WINDOWS) return splashRunsNatively(s);
      const path = join(s.shots, `${String(++s.shotCount).padStart(2, '0')}-splash.png`);
      // How bright the display is without the splash (other programs may have windows there).
      const before = await displayBrightness(s.display, path);
      const started = Date.now();
      const splash = spawn(WINE_RUN, ['--prefix', PREFIX, join(s.game, 'Dorvex-MW19-Splash.exe')], { stdio: 'ignore' });
      let exitCode;
      const ended = new Promise((done) => splash.once('exit', (code) => done((exitCode = code))));
      let brightness = before;
      await waitFor(`the splash window on display ${s.display}`, 60_000, async () => {
        if (exitCode !== undefined) throw new Error(`the splash program ended (status ${exitCode}) before its window appeared`);
        brightness = await displayBrightness(s.display, path);
        return brightness > before + 0.002;
      }, 300);
      const code = await within('the splash to close by itself', 60_000, ended);
      if (code !== 0) throw new Error(`the splash program ended with status ${code}`);
      const shown = ((Date.now() - started) / 1000).toFixed(1);
      return `${path} (display brightness ${before.toFixed(4)} → ${brightness.toFixed(4)}; closed itself after ${shown} s)`;
    },
  },
  {
    name: 'back on setup the hint shows the installed state',
    async run(s) {
      await s.openInstaller();
      const state = await snapshot(s.page);
      expectEqual('detected game folder', state.path, s.gamePath);
      expectEqual('hint', state.hint, `Kurulu ve doğrulandı (${PROFILE.version})`);
      expectEqual('install button text', state.installText, 'Türkçe Yamayı Yeniden Kur');
      expectEqual('uninstall button', state.uninstall, 'enabled');
      return s.screenshot('installed-state');
    },
  },
  {
    name: "uninstall restores the game's own bink2w64.dll byte for byte",
    async run(s) {
      // The game holds the loader; it ends first, as a player closes the game before removing.
      await runProgram(SIGNAL, [s.events.calm, s.events.exit]).catch(() => {}); // ended already
      // The game's events live as long as the game: once it has ended they cannot be opened.
      await waitFor('the game to end', 30_000, () =>
        runProgram(SIGNAL, [s.events.calm]).then(
          () => false,
          () => true,
        ),
      );
      await s.page.click('#btnUninstall');
      await s.page.waitForFunction(() => !document.getElementById('completePage').hidden, null, { timeout: 120_000 });
      await idle(s.page);
      expectEqual('result title', (await snapshot(s.page)).completeTitle, 'Yama başarıyla kaldırıldı.');
      const shot = await s.screenshot('uninstalled');
      if (!readFileSync(join(s.game, 'bink2w64.dll')).equals(s.originalLibrary))
        throw new Error("bink2w64.dll after the removal is not the game's own file");
      if (existsSync(join(s.game, 'Dorvex-MW19-Splash.exe'))) throw new Error('the splash program is still in the game folder');
      await s.page.click('#btnClose');
      await s.installerEnds();
      if (s.pageErrors.length) throw new Error(`page errors: ${s.pageErrors.join('; ')}`);
      return shot;
    },
  },
];
