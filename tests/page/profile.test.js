// The page's game-specific content from its profile copy: theme colours (with the brand colours
// the installer panel keeps), logo or text title, platforms, distribution and feature icons.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { assertAccessible } from './support/axe.js';
import { launchBrowser, openPage, shippedProfile } from './support/browser.js';
import { FakeService } from './support/fake_service.js';
import { idle } from './support/page_state.js';
import { coloursIn, contrast } from './support/pixels.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

// Opens the page with the shipped profile changed by `change`, once the profile is applied.
async function withProfile(change, body) {
  const profile = shippedProfile();
  change(profile);
  const session = await openPage(browser, {
    profile,
    service: new FakeService({ DetectGame: () => '' }),
  });
  try {
    await idle(session.page);
    await body(session.page);
    assert.deepEqual(session.errors.map(String), []);
    await assertAccessible(session.page, 'with the changed profile');
  } finally {
    await session.close();
  }
}

const rootToken = (page, token) =>
  page.evaluate((name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim(), token);
const style = (page, selector, property) =>
  page.$eval(selector, (element, name) => getComputedStyle(element)[name], property);
const shown = (page, id) => page.$eval('#' + id, (element) => !element.hidden && element.getClientRects().length > 0);

test('theme colours: six hex digits in either case apply, other forms keep the default', async () => {
  const cases = [
    { value: '#0d1012', want: '#0d1012' },
    { value: '#0D1012', want: '#0D1012' },
    { value: '#fff', want: '#75d59a' },
    { value: 'red', want: '#75d59a' },
    { value: '#0d1012ff', want: '#75d59a' },
    { value: 12, want: '#75d59a' },
  ];
  for (const { value, want } of cases) {
    await withProfile(
      (profile) => {
        profile.theme = { ok: value, border: value };
      },
      async (page) => {
        assert.equal(await rootToken(page, '--ok'), want, `ok ${value}`);
        assert.equal(await rootToken(page, '--border-subtle'), want === '#75d59a' ? '#293035' : want, `border ${value}`);
      },
    );
  }
});

test('a pure green accent recolours the title number and badge, not the installer controls', () =>
  withProfile(
    (profile) => {
      delete profile.logo;
      profile.theme = { accent: '#00FF00' };
    },
    async (page) => {
      const green = 'rgb(0, 255, 0)';
      const red = 'rgb(255, 24, 56)';
      assert.equal(await style(page, '#gameTitleNumber', 'color'), green);
      assert.equal(await style(page, '#gameBadge', 'backgroundColor'), green);
      assert.equal(await style(page, '#btnInstall', 'backgroundColor'), red);
      assert.equal(await style(page, '#stepIndicator1 .step-mark', 'color'), red);
      assert.equal(await style(page, '#stepIndicator1', 'borderBottomColor'), red);
      assert.equal(await style(page, '#headingHighlight', 'color'), red);
    },
  ));

test('the shipped theme: game accent on the badge, brand red kept on the controls', () =>
  withProfile(
    () => {},
    async (page) => {
      assert.equal(await style(page, '#gameBadge', 'backgroundColor'), 'rgb(183, 203, 215)');
      assert.equal(await style(page, '#btnInstall', 'backgroundColor'), 'rgb(255, 24, 56)');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.decor), 'tactical');
      assert.equal(await page.title(), 'Dorvex — Call of Duty: Modern Warfare');
    },
  ));

// axe cannot judge text over an image: the texts of the game panel are measured against every
// pixel of the banner and its shade behind them, with the texts themselves made transparent.
test('the shipped banner and theme: texts over the game panel reach 4.5:1 against every pixel behind them', () =>
  withProfile(
    () => {},
    async (page) => {
      const texts = await page.$$eval('#brandSlogan, .feat-title, .feat-sub', (elements) =>
        elements.map((element) => {
          const box = element.getBoundingClientRect();
          const colour = getComputedStyle(element).color.match(/\d+/g).map(Number);
          element.style.setProperty('color', 'transparent', 'important');
          return {
            name: `${element.className || element.id} "${element.textContent}"`,
            colour,
            box: { x: Math.floor(box.left), y: Math.floor(box.top), width: Math.ceil(box.width), height: Math.ceil(box.height) },
          };
        }),
      );
      assert.equal(texts.length, 7);
      const behind = await coloursIn(browser, await page.screenshot(), texts.map((text) => text.box));
      const weak = texts
        .map((text, index) => ({ name: text.name, lowest: Math.min(...behind[index].map((rgb) => contrast(text.colour, rgb))) }))
        .filter((text) => text.lowest < 4.5)
        .map((text) => `${text.name}: ${text.lowest.toFixed(2)}:1`);
      assert.deepEqual(weak, []);
    },
  ));

test('a logo replaces the text title; without one the title lines show', async () => {
  await withProfile(
    () => {},
    async (page) => {
      assert.equal(await shown(page, 'gameLogoImg'), true);
      assert.equal(await shown(page, 'gameTitleText'), false);
      assert.equal(await page.$eval('#gameLogoImg', (image) => new URL(image.src).pathname), '/mw19-logo.png');
      assert.equal(await page.$eval('#gameLogoImg', (image) => image.complete && image.naturalWidth > 0), true);
    },
  );
  await withProfile(
    (profile) => {
      delete profile.logo;
      delete profile.titleLine1;
    },
    async (page) => {
      assert.equal(await shown(page, 'gameLogoImg'), false);
      assert.equal(await shown(page, 'gameTitleText'), true);
      // Without "titleLine1" the first line is the title.
      assert.equal(await page.textContent('#gameTitleLine1'), 'Call of Duty: Modern Warfare');
      assert.equal(await page.textContent('#gameTitleNumber'), '2019');
    },
  );
});

test('platforms: known names become focusable marks, others plain text; an empty list hides', async () => {
  await withProfile(
    (profile) => {
      profile.supportedPlatforms = ['Steam', 'Epic', 'Battle.net', 'Korsan sürüm'];
    },
    async (page) => {
      const items = await page.$$eval('#metaPlatformList > li', (list) =>
        list.map((item) => {
          const mark = item.querySelector('.platform-mark');
          return mark ? { mark: mark.getAttribute('aria-label'), tab: mark.tabIndex } : { text: item.textContent };
        }),
      );
      assert.deepEqual(items, [
        { mark: 'Steam', tab: 0 },
        { text: 'Epic' },
        { mark: 'Battle.net', tab: 0 },
        { mark: 'Korsan sürüm', tab: 0 },
      ]);
      await page.focus('#metaPlatformList .platform-mark[aria-label="Battle.net"]');
      assert.equal(
        await style(page, '#metaPlatformList .platform-mark[aria-label="Battle.net"]', 'color'),
        'rgb(59, 192, 255)',
      );
    },
  );
  await withProfile(
    (profile) => {
      profile.supportedPlatforms = [];
    },
    async (page) => {
      assert.equal(await shown(page, 'metaPlatformList'), false);
    },
  );
});

test('distribution "pirated": badge, lower-cased notice, no setup note; none: the note', async () => {
  await withProfile(
    (profile) => {
      profile.distribution = 'pirated';
    },
    async (page) => {
      assert.equal(await shown(page, 'distributionBadge'), true);
      assert.equal(await page.textContent('#distributionBadge'), 'Korsan sürüm');
      assert.equal(
        await page.textContent('#distributionNotice'),
        'Bu paket korsan sürüm içindir. Yedekleme ve doğrulama otomatiktir.',
      );
      assert.equal(await shown(page, 'setupNote'), false);
    },
  );
  await withProfile(
    () => {},
    async (page) => {
      assert.equal(await shown(page, 'distributionBadge'), false);
      assert.equal(await shown(page, 'distributionNotice'), false);
      assert.equal(await shown(page, 'setupNote'), true);
    },
  );
});

test('features: one copy of the template each, an unknown icon gets the chat icon, no ids copied', () =>
  withProfile(
    (profile) => {
      profile.features = [
        { icon: 'rocket', title: 'Hızlı', subtitle: 'Başlangıç' },
        { icon: 'chat', title: 'Sohbet', subtitle: 'Diyalog' },
        { icon: 'shield', title: 'Güvenli', subtitle: 'Yedekli' },
        { icon: 'languages', title: 'Çeviri', subtitle: 'Menüler' },
      ];
    },
    async (page) => {
      const features = await page.$$eval('#featureStrip > li', (items) =>
        items.map((item) => ({
          drawing: item.querySelector('.feat-icon svg').innerHTML,
          title: item.querySelector('.feat-title').textContent,
          sub: item.querySelector('.feat-sub').textContent,
          ids: item.querySelectorAll('[id]').length,
        })),
      );
      assert.equal(features.length, 4);
      assert.deepEqual(
        features.map(({ title, sub, ids }) => [title, sub, ids]),
        [
          ['Hızlı', 'Başlangıç', 0],
          ['Sohbet', 'Diyalog', 0],
          ['Güvenli', 'Yedekli', 0],
          ['Çeviri', 'Menüler', 0],
        ],
      );
      assert.equal(features[0].drawing, features[1].drawing);
      assert.notEqual(features[2].drawing, features[1].drawing);
      assert.notEqual(features[3].drawing, features[2].drawing);
    },
  ));

test('texts with their fallbacks, and absent values as empty text', () =>
  withProfile(
    (profile) => {
      delete profile.headlinePrefix;
      delete profile.headlineHighlight;
      delete profile.steamBuildId;
      delete profile.compatibleNote;
      profile.badgeText = 'TÜRKÇE DUBLAJ';
    },
    async (page) => {
      assert.equal(await page.textContent('#headingPrefix'), 'Oyunu');
      assert.equal(await page.textContent('#headingHighlight'), 'Dorvex.');
      assert.equal(await page.textContent('#gameBadge'), 'TÜRKÇE DUBLAJ');
      assert.equal(await shown(page, 'metaSteamBuild'), false);
      assert.equal(await shown(page, 'metaRegionText'), false);
      assert.equal(await page.textContent('#metaVersionText'), 'v1.0.10');
      assert.equal(await page.textContent('#websiteLabel'), 'dorvex.example');
    },
  ));
