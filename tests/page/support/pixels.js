// Colours read from screenshots, for what the page's styles cannot tell: text over an image, a
// bar drawn by the system's colours. The PNG is decoded by the browser in a blank page of its own
// (the installer page's policy forbids data: images).

// WCAG contrast ratio of two sRGB colours ([r, g, b], 0-255).
export function contrast(first, second) {
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

// Runs `read(drawing, arg)` in a blank page on a 2D canvas holding the PNG.
async function onCanvas(browser, png, read, arg) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    return await page.evaluate(
      async ([data, source, value]) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + data;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const drawing = canvas.getContext('2d');
        drawing.drawImage(image, 0, 0);
        // The reader comes as source text: a function cannot cross into the page otherwise.
        return new Function('return ' + source)()(drawing, value);
      },
      [png.toString('base64'), read.toString(), arg],
    );
  } finally {
    await context.close();
  }
}

// The colours [r, g, b] of the PNG at the points [x, y].
export function coloursAt(browser, png, points) {
  return onCanvas(
    browser,
    png,
    (drawing, at) => at.map(([x, y]) => [...drawing.getImageData(x, y, 1, 1).data.slice(0, 3)]),
    points,
  );
}

// Every distinct colour [r, g, b] of the PNG inside each box {x, y, width, height}.
export function coloursIn(browser, png, boxes) {
  return onCanvas(
    browser,
    png,
    (drawing, areas) =>
      areas.map(({ x, y, width, height }) => {
        const data = drawing.getImageData(x, y, width, height).data;
        const colours = new Map();
        for (let i = 0; i < data.length; i += 4) colours.set((data[i] << 16) | (data[i + 1] << 8) | data[i + 2], i);
        return [...colours.keys()].map((rgb) => [rgb >> 16, (rgb >> 8) & 255, rgb & 255]);
      }),
    boxes,
  );
}
