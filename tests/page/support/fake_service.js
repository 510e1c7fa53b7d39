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

// The installer service's methods and how many arguments each takes, as its dispatcher
// (installer/service/bridge_dispatcher.cpp) lists them; bridge.test.js compares the two.
export const SERVICE_METHODS = {
  DetectGame: 0,
  BrowseFolder: 0,
  CheckStatus: 1,
  Install: 1,
  InstallWithOptions: 4,
  Uninstall: 1,
  LaunchGame: 1,
  CheckPatchUpdate: 0,
  OpenURL: 1,
  OpenWebsite: 0,
  CreateSupportBundle: 1,
  ShowSupportBundle: 0,
  MinimizeApp: 0,
  CloseApp: 0,
};

export class FakeService {
  // `handlers`: method name → function(...args) returning the result (or a promise of it); a
  // thrown Error becomes {error: message}. A method without a handler answers null. A method the
  // service does not have, or a call with another number of arguments, fails as the dispatcher
  // fails it (and is recorded like any call).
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
    if (!Object.hasOwn(SERVICE_METHODS, method)) return { id, error: `bilinmeyen yöntem: "${method}"` };
    if (!Array.isArray(args) || args.length !== SERVICE_METHODS[method]) {
      const expected = SERVICE_METHODS[method];
      return { id, error: `${method}: ${expected} bağımsız değişken beklenir, ${args?.length} verildi` };
    }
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
