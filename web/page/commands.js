// A devices-table row's menu of unit commands and what follows a choice: the input box of a
// change command, the gateway's Yes/No question or refusal, and the note that a command was sent.
// The rules themselves are the gateway's (the viewer's shared planner); the page only asks.
import { getJson, postJson } from './api.js';
import { askText, askYesNo, warn } from './dialogs.js';

export class CommandMenu {
  // onStatus(text) writes the status bar.
  constructor(menu, onStatus) {
    this.menu = menu;
    this.onStatus = onStatus;
    this.commands = null;
    this.row = null;
    menu.addEventListener('keydown', (e) => this.onKey(e));
    menu.addEventListener('click', (e) => {
      const item = e.target.closest('[role=menuitem]');
      if (item) this.choose(Number(item.dataset.index));
    });
    document.addEventListener('mousedown', (e) => {
      if (!this.menu.hidden && !this.menu.contains(e.target)) this.close();
    });
  }

  async load() {
    if (!this.commands) this.commands = (await getJson('/api/commands')).commands;
    return this.commands;
  }

  // Opens the menu for a row of /api/devices at the viewport point (x, y).
  async open(row, x, y) {
    let commands;
    try {
      commands = await this.load();
    } catch (e) {
      this.onStatus(`Unit commands not loaded: ${e.message}`);
      return;
    }
    this.row = row;
    this.opener = document.activeElement;
    const items = commands.map((c, i) => {
      const item = document.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      item.tabIndex = -1;
      item.dataset.index = String(i);
      const caption = c.caption || c.name;
      item.textContent = c.input ? `${caption}...` : caption;
      return item;
    });
    const head = document.createElement('div');
    head.className = 'menu-head';
    head.textContent = `Unit ${row.id}`;
    this.menu.replaceChildren(head, ...items);
    this.menu.hidden = false;
    const box = this.menu.getBoundingClientRect();
    this.menu.style.left = `${Math.max(0, Math.min(x, window.innerWidth - box.width - 4))}px`;
    this.menu.style.top = `${Math.max(0, Math.min(y, window.innerHeight - box.height - 4))}px`;
    items[0]?.focus();
  }

  close() {
    if (this.menu.hidden) return;
    this.menu.hidden = true;
    if (this.opener && this.opener.isConnected) this.opener.focus();
  }

  onKey(event) {
    const items = [...this.menu.querySelectorAll('[role=menuitem]')];
    const at = items.indexOf(document.activeElement);
    const go = (i) => items[(i + items.length) % items.length].focus();
    const keys = {
      ArrowDown: () => go(at + 1),
      ArrowUp: () => go(at - 1),
      Home: () => go(0),
      End: () => go(items.length - 1),
      Escape: () => this.close(),
      Tab: () => this.close(),
    };
    if (keys[event.key]) {
      event.preventDefault();
      keys[event.key]();
    }
  }

  async choose(index) {
    const command = this.commands[index];
    const row = this.row;
    this.close();
    await this.run(command, row);
  }

  // Asks for the command's input when it has one, then sends it; a question from the gateway is
  // put to the operator and the command sent again with the answer.
  async run(command, row) {
    const body = { command: command.name, confirmed: false };
    if (command.input) {
      const preset = command.input.preset === 'unit' ? row.id : (command.input.preset === 'account' ? row.cells[1] : '');
      const typed = await askText(command.input.title, command.input.prompt, preset);
      if (typed === null) return;
      body.input = typed;
    }
    try {
      let answer = await postJson(`/api/units/${row.id}/command`, body);
      if (answer.result === 'confirm') {
        if (!await askYesNo('Confirm', answer.text)) return;
        answer = await postJson(`/api/units/${row.id}/command`, { ...body, confirmed: true });
      }
      if (answer.result === 'refused') {
        await warn('Warning', answer.text);
      } else if (answer.result === 'sent') {
        this.onStatus(`"${command.caption || command.name}" sent to unit ${row.id}; the answer appears in the Command tab.`);
      }
    } catch (e) {
      await warn('Error', `"${command.caption || command.name}" for unit ${row.id} was not sent: ${e.message}`);
    }
  }
}
