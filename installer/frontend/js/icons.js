// The page's drawn icons: the feature line icons (24 × 24 outlines) and the platform marks.
// Markup is built only from the constant drawings below, never from profile text.

const SVG_NS = 'http://www.w3.org/2000/svg';

// Feature icons by the profile's "icon" name; an unknown name gets "chat".
const FEATURE_ICONS = {
  languages: '<path d="M3.5 5.5h9M8 3.5v2M5.5 5.5c.7 3.2 2.8 5.6 6 7M10.5 5.5c-.8 3.6-3.2 6.4-7 8"/>' +
    '<path d="M12.5 20.5l4-9.5 4 9.5M14 17h5"/>',
  package: '<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/>' +
    '<path d="M14.5 15.5l1.5 1.5 3-3"/>',
  'file-lock': '<path d="M13.5 3.5H6.5a1.5 1.5 0 0 0-1.5 1.5v14a1.5 1.5 0 0 0 1.5 1.5h4"/>' +
    '<path d="M13.5 3.5L18.5 8.5V11M13.5 3.5v5h5"/><rect x="13" y="15" width="7.5" height="5.5" rx="1"/>' +
    '<path d="M14.8 15v-1.5a1.95 1.95 0 0 1 3.9 0V15"/>',
  translate: '<circle cx="12" cy="12" r="8.5"/><path d="M3.5 12h17"/>' +
    '<path d="M12 3.5c2.5 2.6 3.5 5.4 3.5 8.5s-1 5.9-3.5 8.5c-2.5-2.6-3.5-5.4-3.5-8.5s1-5.9 3.5-8.5z"/>',
  download: '<path d="M12 3.5v11M7.5 10l4.5 4.5 4.5-4.5"/><path d="M4 14.5v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4"/>',
  undo: '<path d="M9 5.5L4.5 10 9 14.5"/><path d="M4.5 10h10a5 5 0 0 1 0 10H11"/>',
  install: '<path d="M7 3.5v14M3.5 14l3.5 3.5 3.5-3.5"/><path d="M17 20.5v-14M13.5 10L17 6.5l3.5 3.5"/>',
  chat: '<path d="M4.5 5.5h15a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H10l-4.5 3.5v-3.5h-1a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1z"/>',
  gear: '<circle cx="12" cy="12" r="3"/><path d="M12 2.8v2.6M12 18.6v2.6M2.8 12h2.6M18.6 12h2.6M5.5 5.5l1.8 1.8M16.7 16.7l1.8 1.8' +
    'M5.5 18.5l1.8-1.8M16.7 7.3l1.8-1.8"/><circle cx="12" cy="12" r="6.3"/>',
  shield: '<path d="M12 3l7 3v5.5c0 4.4-3 7.8-7 9.5-4-1.7-7-5.1-7-9.5V6z"/><path d="M9 12l2 2 4-4"/>',
  sync: '<path d="M19.5 11a7.5 7.5 0 0 0-13.2-4.3L4.5 8.5M4.5 4v4.5H9"/>' +
    '<path d="M4.5 13a7.5 7.5 0 0 0 13.2 4.3l1.8-1.8M19.5 20v-4.5H15"/>',
};

// Platform marks (23 × 22) with the colour they take on hover and focus.
const PLATFORMS = {
  Steam: {
    colour: '#f5f5f7',
    drawing: '<circle cx="11.5" cy="11" r="9.5"/><circle cx="14.5" cy="8.5" r="2.8"/>' +
      '<circle cx="8" cy="14.5" r="2"/><path d="M2.5 12.5l5.5 2M9.8 13.5l2.8-3"/>',
  },
  'Battle.net': {
    colour: '#3bc0ff',
    drawing: '<path d="M6 17.5c-3.5-5 .5-13.5 5-14.5 1.5 2.5-1.5 9-5 14.5z"/>' +
      '<path d="M4.5 9.5c5-2 13-.5 15 3-3 3-11 2-15-3z"/><path d="M9 19.5c2.5-2 9-8 9.5-14"/>',
  },
  'Xbox PC / Game Pass': {
    colour: '#4ade80',
    drawing: '<circle cx="11.5" cy="11" r="9.5"/><path d="M6 4.5c3 1.5 8 8 10.5 14M17 4.5c-3 1.5-8 8-10.5 14"/>',
  },
  'Korsan sürüm': {
    colour: '#ff8a99',
    drawing: '<path d="M11.5 2.5c-4.4 0-7.5 3-7.5 7 0 2.4 1.2 4 2.8 5v3h9.4v-3c1.6-1 2.8-2.6 2.8-5 0-4-3.1-7-7.5-7z"/>' +
      '<circle cx="8.5" cy="10" r="1.8"/><circle cx="14.5" cy="10" r="1.8"/><path d="M11.5 12.5l-1 2h2zM9.5 17.5v3M13.5 17.5v3"/>',
  },
};

function svg(width, height, viewBox, drawing) {
  const element = document.createElementNS(SVG_NS, 'svg');
  element.setAttribute('width', String(width));
  element.setAttribute('height', String(height));
  element.setAttribute('viewBox', viewBox);
  element.setAttribute('aria-hidden', 'true');
  element.innerHTML = drawing;
  return element;
}

// The 24 × 24 line icon for a feature's "icon" name.
export function featureIcon(name) {
  const drawing = Object.hasOwn(FEATURE_ICONS, name) ? FEATURE_ICONS[name] : FEATURE_ICONS.chat;
  const icon = svg(24, 24, '0 0 24 24', drawing);
  icon.setAttribute('data-icon', Object.hasOwn(FEATURE_ICONS, name) ? name : 'chat');
  return icon;
}

// The mark of a known platform name with its highlight colour, or null for any other name.
export function platformMark(name) {
  if (!Object.hasOwn(PLATFORMS, name)) return null;
  const platform = PLATFORMS[name];
  return { colour: platform.colour, icon: svg(23, 22, '0 0 23 22', platform.drawing) };
}
