// The event history search: the receiver's event journal by time range, unit, account, code and
// state, newest first, as the gateway answers it.
import { getJson } from './api.js';

const columns = ['received', 'unit', 'account', 'code', 'text', 'state', 'delivered', 'answer'];

export class HistoryView {
  constructor(root) {
    this.form = root.querySelector('#history-form');
    this.status = root.querySelector('#history-status');
    this.body = root.querySelector('#history-table tbody');
    this.form.addEventListener('submit', (e) => { e.preventDefault(); this.search(); });
  }

  shown() {
    if (!this.form.contains(document.activeElement)) this.form.elements.from.focus();
  }

  // The search's query: empty fields are left out, as the gateway takes them as "any".
  params() {
    const f = this.form.elements;
    const params = {};
    for (const name of ['from', 'to', 'unit', 'account', 'code', 'limit']) {
      const value = f[name].value.trim();
      if (value) params[name] = name === 'unit' ? value.toUpperCase().padStart(4, '0') : value;
    }
    if (f.state.value !== 'all') params.state = f.state.value;
    return params;
  }

  async search() {
    this.status.textContent = 'Searching...';
    let answer;
    try {
      answer = await getJson('/api/history', this.params());
    } catch (e) {
      this.status.textContent = `Search failed: ${e.message}`;
      return;
    }
    const rows = document.createDocumentFragment();
    for (const event of answer.rows) {
      const line = document.createElement('tr');
      line.className = `state-${event.state}`;
      for (const key of columns) {
        const cell = document.createElement('td');
        const value = String(event[key] ?? '');
        cell.textContent = key === 'received' || key === 'delivered' ? value.replace('T', ' ') : value;
        line.append(cell);
      }
      rows.append(line);
    }
    this.body.replaceChildren(rows);
    const n = answer.rows.length;
    this.status.textContent = `${n} event${n === 1 ? '' : 's'}${answer.more ? ', more are older: narrow the range' : ''}`;
  }
}
