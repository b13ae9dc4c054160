// The web console's start: the login, then the console (header, tabs, live feed, views), and
// back to the login when the session ends. Each view lives in a module of its own.
import { ApiError, getJson, postJson, setToken } from './api.js';
import { CommandMenu } from './commands.js';
import { DevicesView } from './devices.js';
import { Header } from './header.js';
import { HistoryView } from './history.js';
import { LiveFeed } from './live.js';
import { LoginView } from './login.js';
import { kErrors, kImportant, LogViews } from './logs.js';

const $ = (selector) => document.querySelector(selector);

class Console {
  constructor(onSessionEnded) {
    this.root = $('#console-view');
    this.onSessionEnded = onSessionEnded;
    this.statusBar = $('#status-bar');
    const status = (text) => { this.statusBar.textContent = text; };
    this.header = new Header(this.root);
    this.logs = new LogViews(this.root);
    this.menu = new CommandMenu($('#command-menu'), status);
    this.devices = new DevicesView(this.root, { onMenu: (row, x, y) => this.menu.open(row, x, y), onStatus: status });
    this.history = new HistoryView(this.root);
    this.tabs = [...this.root.querySelectorAll('[role=tab]')];
    this.tabs.forEach((tab) => {
      tab.addEventListener('click', () => this.showTab(tab.id.slice(4)));
      tab.addEventListener('keydown', (e) => this.onTabKey(e, tab));
    });
    for (const led of this.root.querySelectorAll('button.led')) {
      led.addEventListener('click', () => this.showTab(led.dataset.tab));
    }
    $('#logout').addEventListener('click', () => this.logout());
    document.addEventListener('visibilitychange', () => this.switchOffShownLed());
    this.feed = new LiveFeed({
      hello: (m) => this.header.showHello(m),
      log: (m) => this.onLog(m),
      counters: (m) => this.header.showCounters(m),
      station: (m) => this.header.setLed('online', m.online),
      link: (m) => this.header.showLink(m),
      devices: (m) => this.devices.tableChanged(m.version),
    }, (open) => this.onFeedState(open), () => this.checkSession());
    this.active = 'all';
  }

  start(session) {
    this.header.showUser(session.user);
    this.root.hidden = false;
    this.showTab(this.active);
    this.feed.start();
  }

  stop() {
    this.feed.stop();
    this.menu.close();
    this.root.hidden = true;
  }

  showTab(name) {
    this.active = name;
    for (const tab of this.tabs) {
      const on = tab.id === `tab-${name}`;
      tab.setAttribute('aria-selected', on ? 'true' : 'false');
      tab.tabIndex = on ? 0 : -1;
      document.getElementById(tab.getAttribute('aria-controls')).hidden = !on;
    }
    this.switchOffShownLed();
    if (name === 'devices') this.devices.shown();
    if (name === 'history') this.history.shown();
  }

  // Left and right move between the tabs, as in a tab strip of the windows.
  onTabKey(event, tab) {
    const i = this.tabs.indexOf(tab);
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    const next = this.tabs[(i + step + this.tabs.length) % this.tabs.length];
    this.showTab(next.id.slice(4));
    next.focus();
  }

  // A tab the operator is looking at needs no LED.
  switchOffShownLed() {
    if (document.visibilityState !== 'visible') return;
    if (this.active === 'imp') this.header.setLed('important', false);
    if (this.active === 'errors') this.header.setLed('errors', false);
  }

  onLog(message) {
    this.logs.append(message.kind, message.lines || []);
    if (message.kind === kImportant) this.header.setLed('important', true);
    if (message.kind === kErrors) this.header.setLed('errors', true);
    this.switchOffShownLed();
  }

  onFeedState(open) {
    if (open) {
      this.statusBar.textContent = '';
    } else {
      this.header.showLink(null);
      this.statusBar.textContent = 'Live feed lost: connecting again...';
    }
  }

  async checkSession() {
    try {
      await getJson('/api/session');
    } catch (e) {
      if (e instanceof ApiError && e.status === 401) this.onSessionEnded('The session has ended: please log in again.');
    }
  }

  async logout() {
    try {
      await postJson('/api/logout');
    } finally {
      this.onSessionEnded('');
    }
  }
}

function main() {
  const login = new LoginView($('#login-view'), (session) => enter(session));
  const consoleView = new Console((message) => {
    consoleView.stop();
    setToken('');
    login.show(message);
  });
  function enter(session) {
    setToken(session.token);
    login.hide();
    consoleView.start(session);
  }
  getJson('/api/session').then(enter, () => login.show());
}

main();
