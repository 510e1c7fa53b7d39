// Fills the page's game-specific content from the page's copy of the game profile ("/game.json"):
// texts, platforms, images, theme colours and feature items.

import { text } from './helpers.js';
import { featureIcon, platformMark } from './icons.js';

const DISTRIBUTION_LABELS = { official: 'Resmî sürüm', pirated: 'Korsan sürüm' };

// Theme key → style token on the document root.
const THEME_TOKENS = {
  bg: '--bg-deep',
  card: '--bg-card',
  border: '--border-subtle',
  accent: '--brand-red',
  accentHover: '--brand-red-dark',
  gameAccent: '--game-accent',
  text: '--text-main',
  muted: '--text-muted',
  ok: '--ok',
  warn: '--warn',
};
const COLOUR = /^#[0-9a-fA-F]{6}$/;

function list(value) {
  return Array.isArray(value) ? value : [];
}

function applyDistribution(doc, profile) {
  const value = text(profile.distribution);
  if (value !== '' && !Object.hasOwn(DISTRIBUTION_LABELS, value)) {
    throw new Error('Geçersiz dağıtım türü: ' + value);
  }
  const label = DISTRIBUTION_LABELS[value] ?? '';
  const badge = doc.getElementById('distributionBadge');
  const notice = doc.getElementById('distributionNotice');
  badge.textContent = label;
  notice.textContent = label
    ? 'Bu paket ' + label.toLocaleLowerCase('tr') + ' içindir. Yedekleme ve doğrulama otomatiktir.'
    : '';
  badge.hidden = notice.hidden = label === '';
  doc.getElementById('setupNote').hidden = label !== '';
}

function applyTexts(doc, profile) {
  const set = (id, value) => {
    doc.getElementById(id).textContent = value;
  };
  set('brandSlogan', text(profile.slogan));
  set('gameTitleLine1', text(profile.titleLine1) || text(profile.title));
  set('gameTitleLine2', text(profile.titleLine2));
  set('gameTitleNumber', text(profile.titleNumber));
  set('gameBadge', text(profile.badgeText) || 'TÜRKÇE YAMA');
  set('headingPrefix', text(profile.headlinePrefix) || 'Oyunu');
  set('headingHighlight', text(profile.headlineHighlight) || 'Dorvex.');
  set('gameDescription', text(profile.description));
  set('metaVersionText', text(profile.version));
  set('metaUpdateText', text(profile.lastUpdated));
  set('metaPlatformText', text(profile.gameVersion));

  const steamBuild = doc.getElementById('metaSteamBuild');
  steamBuild.textContent = 'Steam Build ID: ' + text(profile.steamBuildId);
  steamBuild.hidden = text(profile.steamBuildId) === '';
  const region = doc.getElementById('metaRegionText');
  region.textContent = text(profile.compatibleNote);
  region.hidden = region.textContent === '';

  doc.title = 'Dorvex — ' + text(profile.title);

  // The website button is labelled with the product website's domain name.
  const website = text(profile.website);
  let domain = website;
  try {
    domain = new URL(website).host;
  } catch {
    // Not an address: its text is the label.
  }
  set('websiteLabel', domain);
}

function applyPlatforms(doc, profile) {
  const platforms = doc.getElementById('metaPlatformList');
  platforms.replaceChildren();
  for (const entry of list(profile.supportedPlatforms)) {
    const name = text(entry);
    const item = doc.createElement('li');
    const mark = platformMark(name);
    if (mark) {
      const icon = doc.createElement('span');
      icon.className = 'platform-mark';
      icon.tabIndex = 0;
      icon.setAttribute('role', 'img');
      icon.setAttribute('aria-label', name);
      icon.dataset.name = name;
      icon.style.setProperty('--platform-colour', mark.colour);
      icon.append(mark.icon);
      item.append(icon);
    } else {
      item.className = 'platform-text';
      item.textContent = name;
    }
    platforms.append(item);
  }
  platforms.hidden = platforms.childElementCount === 0;
}

function applyImages(doc, profile) {
  const images = { gameBannerImg: profile.banner, metaThumbnailImg: profile.thumbnail, gameLogoImg: profile.logo };
  for (const [id, value] of Object.entries(images)) {
    const image = doc.getElementById(id);
    const file = text(value);
    image.hidden = file === '';
    if (file !== '') image.src = '/' + file;
    image.alt = text(profile.title);
  }
  doc.getElementById('gameTitleText').hidden = text(profile.logo) !== '';
}

function applyTheme(doc, profile) {
  const theme = profile.theme && typeof profile.theme === 'object' ? profile.theme : {};
  const root = doc.documentElement;
  for (const [key, token] of Object.entries(THEME_TOKENS)) {
    const value = theme[key];
    if (typeof value === 'string' && COLOUR.test(value)) root.style.setProperty(token, value);
  }
  if (text(theme.decor) !== '') root.dataset.decor = text(theme.decor);
  if (text(profile.id) !== '') root.dataset.game = text(profile.id);
}

function applyFeatures(doc, profile) {
  const strip = doc.getElementById('featureStrip');
  const template = strip.firstElementChild;
  strip.replaceChildren();
  for (const feature of list(profile.features)) {
    const item = template.cloneNode(true);
    const entry = feature && typeof feature === 'object' ? feature : {};
    item.querySelector('.feat-icon').replaceChildren(featureIcon(text(entry.icon)));
    item.querySelector('.feat-title').textContent = text(entry.title);
    item.querySelector('.feat-sub').textContent = text(entry.subtitle);
    for (const element of item.querySelectorAll('[id]')) element.removeAttribute('id');
    strip.append(item);
  }
}

// Applies the profile copy to the page. Fails on a distribution other than the two known ones.
export function applyProfile(doc, profile) {
  if (!profile || typeof profile !== 'object' || Array.isArray(profile)) throw new Error('Oyun paketi yüklenemedi.');
  applyDistribution(doc, profile);
  applyTexts(doc, profile);
  applyPlatforms(doc, profile);
  applyImages(doc, profile);
  applyTheme(doc, profile);
  applyFeatures(doc, profile);
}
