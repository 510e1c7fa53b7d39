// The bridge to the installer service: the only code that knows how calls and events travel.
//
// Every call is the message {id, method, args} with the service method's name and positional
// arguments; the answer is {id, result} or {id, error}; events arrive as {event, data}. Two
// transports carry these messages:
//   - the web view's host messages (window.chrome.webview), inside the installer's window;
//   - the loopback preview host: POST "/api/call" for calls, server-sent events from "/api/events"
//     for events, each request carrying the run's secret in the "X-Dorvex-Token" header. The page
//     is opened at an address ending in "#token=<secret>"; the token is kept for the tab and taken
//     out of the address bar.

const TOKEN_KEY = 'dorvex-preview-token';
const TOKEN_HEADER = 'X-Dorvex-Token';
const UNREACHABLE = 'Yükleyici hizmetine ulaşılamadı.';
const EVENT_RETRY_MS = 1000;

// The failure of a call: the service's own text (a string, or an object with "message").
function failure(error) {
  if (typeof error === 'string' && error !== '') return new Error(error);
  if (error && typeof error.message === 'string' && error.message !== '') return new Error(error.message);
  return new Error(UNREACHABLE);
}

// Calls in flight by id, and event handlers by name; shared by both transports.
class Channel {
  constructor(send) {
    this.send = send;
    this.nextId = 1;
    this.pending = new Map();
    this.handlers = new Map();
  }

  call(method, args) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      Promise.resolve()
        .then(() => this.send({ id, method, args }))
        .catch((error) => this.settle({ id, error: error instanceof Error ? error.message : error }));
    });
  }

  // Routes one message from the host: an answer to a call or an event.
  receive(message) {
    if (typeof message === 'string') {
      try {
        message = JSON.parse(message);
      } catch {
        return;
      }
    }
    if (!message || typeof message !== 'object') return;
    if (typeof message.event === 'string') {
      for (const handler of this.handlers.get(message.event) ?? []) handler(message.data);
    } else if ('id' in message) {
      this.settle(message);
    }
  }

  settle(message) {
    const waiting = this.pending.get(message.id);
    if (!waiting) return;
    this.pending.delete(message.id);
    if ('error' in message && message.error !== null && message.error !== undefined) {
      waiting.reject(failure(message.error));
    } else {
      waiting.resolve(message.result ?? null);
    }
  }

  on(event, handler) {
    if (!this.handlers.has(event)) this.handlers.set(event, []);
    this.handlers.get(event).push(handler);
  }
}

function webViewTransport(webview) {
  const channel = new Channel((message) => webview.postMessage(message));
  webview.addEventListener('message', (event) => channel.receive(event.data));
  // The window has no frame: the host moves it while the mouse button that pressed the page's top
  // strip is held.
  channel.startWindowDrag = () => webview.postMessage({ window: 'drag' });
  return channel;
}

// The run's token: from the address fragment (then stored for the tab and removed from the address
// bar), else the one stored earlier in this tab; empty when there is none.
function previewToken(window) {
  const fragment = new URLSearchParams(window.location.hash.replace(/^#/, ''));
  const fromAddress = fragment.get('token');
  if (fromAddress) {
    window.sessionStorage.setItem(TOKEN_KEY, fromAddress);
    window.history.replaceState(null, '', window.location.pathname + window.location.search);
    return fromAddress;
  }
  return window.sessionStorage.getItem(TOKEN_KEY) ?? '';
}

// Splits a server-sent event stream into the data of its events.
class EventStreamParser {
  constructor(onData) {
    this.onData = onData;
    this.buffer = '';
    this.data = [];
  }

  push(text) {
    this.buffer += text;
    let end;
    while ((end = this.buffer.search(/\r\n|\r|\n/)) >= 0) {
      // A final "\r" may be the first half of "\r\n": wait for the next piece.
      if (end === this.buffer.length - 1 && this.buffer[end] === '\r') break;
      const line = this.buffer.slice(0, end);
      const separator = this.buffer.startsWith('\r\n', end) ? 2 : 1;
      this.buffer = this.buffer.slice(end + separator);
      this.line(line);
    }
  }

  line(line) {
    if (line === '') {
      if (this.data.length > 0) this.onData(this.data.join('\n'));
      this.data = [];
    } else if (line.startsWith('data:')) {
      this.data.push(line.slice(line.startsWith('data: ') ? 6 : 5));
    }
  }
}

function previewTransport(window, token) {
  const headers = { [TOKEN_HEADER]: token };
  const channel = new Channel(async (message) => {
    let reply;
    try {
      const response = await window.fetch('/api/call', {
        method: 'POST',
        headers: { ...headers, 'Content-Type': 'application/json' },
        body: JSON.stringify(message),
      });
      reply = await response.json();
    } catch {
      throw new Error(UNREACHABLE);
    }
    channel.receive({ ...reply, id: message.id });
  });

  // One event stream for the life of the page, read with fetch because EventSource cannot send
  // the token header; reopened after a pause when it ends.
  let listening = false;
  async function listen() {
    for (;;) {
      try {
        const response = await window.fetch('/api/events', { headers, cache: 'no-store' });
        if (response.ok && response.body) {
          const parser = new EventStreamParser((data) => channel.receive(data));
          const decoder = new TextDecoder();
          const reader = response.body.getReader();
          for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            parser.push(decoder.decode(value, { stream: true }));
          }
        }
      } catch {
        // Reopened below.
      }
      await new Promise((resolve) => window.setTimeout(resolve, EVENT_RETRY_MS));
    }
  }
  const on = channel.on.bind(channel);
  channel.on = (event, handler) => {
    on(event, handler);
    if (!listening) {
      listening = true;
      listen();
    }
  };
  return channel;
}

// The service as the page sees it, or null when the page runs outside the installer (neither
// transport present).
export function connectService(window) {
  let channel = null;
  if (window.chrome?.webview) {
    channel = webViewTransport(window.chrome.webview);
  } else {
    const token = previewToken(window);
    if (token) channel = previewTransport(window, token);
  }
  if (!channel) return null;
  return {
    // Calls a service method by name; resolves with its result, rejects with its failure text.
    call: (method, ...args) => channel.call(method, args),
    // Subscribes to a service event ("patch:progress").
    on: (event, handler) => channel.on(event, handler),
    // Starts moving the installer's window; a browser tab (preview host) has no window of ours.
    startWindowDrag: () => channel.startWindowDrag?.(),
  };
}
