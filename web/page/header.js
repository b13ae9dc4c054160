// The console's header: the receiver's counters and start time, the link state ("Vantor Comm
// St:") and the three LEDs. The Important message and Errors LEDs are the page's own: a line of
// their kind switches one on, showing its tab switches it off.

export class Header {
  constructor(root) {
    this.received = root.querySelector('#counter-received');
    this.sent = root.querySelector('#counter-sent');
    this.pending = root.querySelector('#counter-pending');
    this.started = root.querySelector('#app-started');
    this.linkState = root.querySelector('#link-state');
    this.user = root.querySelector('#session-user');
    this.leds = {
      important: root.querySelector('#led-important'),
      errors: root.querySelector('#led-errors'),
      online: root.querySelector('#led-online'),
    };
  }

  showUser(user) { this.user.textContent = user; }

  showHello(message) { this.started.textContent = message.appStarted || ''; }

  showCounters(message) {
    this.received.textContent = String(message.received ?? 0);
    this.sent.textContent = String(message.sent ?? 0);
    this.pending.textContent = String(message.pending ?? 0);
  }

  // The receiver's link as the gateway reports it; `null` while the page's own feed is down.
  showLink(message) {
    if (!message) {
      this.linkState.textContent = 'web console offline';
      this.linkState.className = 'state-down';
      return;
    }
    this.linkState.textContent = message.state;
    this.linkState.className = message.up ? 'state-up' : 'state-down';
  }

  setLed(name, on) {
    const led = this.leds[name];
    led.classList.toggle('on', on);
    led.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}
