// A fake installer service behind the page's web-view transport: the page sees a
// window.chrome.webview whose postMessage hands each {id, method, args} to a handler in the test
// (through a Playwright binding), and whose "message" events carry the answers {id, result} /
// {id, error} and the events {event, data} the test sends.

// Runs in the page before its scripts.
function installWebView() {
  const listeners = [];
  const deliver = (data) => {
    for (const listener of listeners) listener({ data });
  };
  window.chrome = window.chrome ?? {};
  window.chrome.webview = {
    postMessage(message) {
      window.__dorvexHost(message).then(deliver);
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
  };
  window.__dorvexEmit = (event, data) => deliver({ event, data });
}

// A promise with its resolve and reject, for a call the test answers later.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export class FakeService {
  // `handlers`: method name → function(...args) returning the result (or a promise of it); a
  // thrown Error becomes {error: message}. A method without a handler answers null.
  constructor(handlers = {}) {
    this.handlers = { ...handlers };
    this.calls = [];
    this.windowRequests = [];
    this.page = null;
  }

  async attach(page) {
    this.page = page;
    await page.exposeFunction('__dorvexHost', (message) => this.answer(message));
    await page.addInitScript(installWebView);
  }

  async answer(message) {
    // A request to the window itself ({window: "drag"}) is no call and gets no answer.
    if (message.window !== undefined) {
      this.windowRequests.push(message.window);
      return undefined;
    }
    const { id, method, args } = message;
    this.calls.push({ method, args });
    const handler = this.handlers[method];
    try {
      return { id, result: handler ? ((await handler(...args)) ?? null) : null };
    } catch (error) {
      return { id, error: error.message };
    }
  }

  // The calls of one method, in order (their argument lists).
  callsOf(method) {
    return this.calls.filter((call) => call.method === method).map((call) => call.args);
  }

  emit(event, data) {
    return this.page.evaluate(([name, value]) => window.__dorvexEmit(name, value), [event, data]);
  }
}
