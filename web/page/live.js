// The live push from the gateway (WebSocket /api/live): hands each message to the handler of its
// type, keeps the socket alive with pings and opens it again after a loss, a little later each time.
import { getToken } from './api.js';

const pingMs = 25000;
const retryMs = [500, 1000, 2000, 5000, 10000];

export class LiveFeed {
  // handlers: {hello, log, counters, station, link, devices} by message type; onState(open: bool)
  // tells whether the feed is connected; onRefused() is called when the gateway refuses the session.
  constructor(handlers, onState, onRefused) {
    this.handlers = handlers;
    this.onState = onState;
    this.onRefused = onRefused;
    this.socket = null;
    this.failures = 0;
    this.stopped = true;
  }

  start() {
    this.stopped = false;
    this.open();
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.retryTimer);
    clearInterval(this.pingTimer);
    if (this.socket) this.socket.close();
    this.socket = null;
  }

  open() {
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    const socket = new WebSocket(`${scheme}://${location.host}/api/live?token=${encodeURIComponent(getToken())}`);
    this.socket = socket;
    let opened = false;
    socket.addEventListener('open', () => {
      opened = true;
      this.failures = 0;
      this.onState(true);
      this.pingTimer = setInterval(() => socket.send('{"type":"ping"}'), pingMs);
    });
    socket.addEventListener('message', (event) => this.dispatch(event.data));
    socket.addEventListener('close', () => {
      clearInterval(this.pingTimer);
      if (this.socket !== socket || this.stopped) return;
      this.onState(false);
      // An upgrade refused at once may mean the session has ended: the owner checks and decides.
      if (!opened && this.failures >= 1) this.onRefused();
      const wait = retryMs[Math.min(this.failures, retryMs.length - 1)];
      this.failures += 1;
      this.retryTimer = setTimeout(() => { if (!this.stopped) this.open(); }, wait);
    });
  }

  dispatch(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    const handler = message && this.handlers[message.type];
    if (handler) handler(message);
  }
}
