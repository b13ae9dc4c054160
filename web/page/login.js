// The login form: sends the user's login to the gateway, which lets the receiver check it, and
// shows why a login was refused (wrong password, throttled, receiver unreachable).
import { postJson } from './api.js';

const reasons = {
  400: 'The login could not be read.',
  401: 'Wrong login or password.',
  429: 'Too many failed logins from this address: wait a little and try again.',
  503: 'The receiver cannot be reached.',
};

export class LoginView {
  // onLoggedIn(session) is called with {user, token} after a successful login.
  constructor(root, onLoggedIn) {
    this.root = root;
    this.form = root.querySelector('#login-form');
    this.user = root.querySelector('#login-user');
    this.password = root.querySelector('#login-password');
    this.error = root.querySelector('#login-error');
    this.button = root.querySelector('#login-submit');
    this.form.addEventListener('submit', (e) => { e.preventDefault(); this.submit(onLoggedIn); });
  }

  show(message = '') {
    this.root.hidden = false;
    this.error.textContent = message;
    this.password.value = '';
    (this.user.value ? this.password : this.user).focus();
  }

  hide() { this.root.hidden = true; }

  async submit(onLoggedIn) {
    this.error.textContent = '';
    this.button.disabled = true;
    try {
      const session = await postJson('/api/login', { user: this.user.value.trim(), password: this.password.value });
      this.password.value = '';
      onLoggedIn(session);
    } catch (e) {
      const known = reasons[e.status];
      const plain = (text) => text.toLowerCase().replace(/[^a-z0-9 ]/g, '');
      const detail = e.serverText && !(known && plain(known).includes(plain(e.serverText))) ? e.serverText : '';
      this.error.textContent = known ? (detail ? `${known} (${detail})` : known) : (detail || e.message);
      this.password.select();
      this.password.focus();
    } finally {
      this.button.disabled = false;
    }
  }
}
