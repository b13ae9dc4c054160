// The log views (All Msg, Imp Msg, Errors, Command): each keeps its newest lines only, so a
// console left open all day stays light, and follows the newest line unless the operator has
// scrolled up to read.

// Kinds as the gateway sends them: 0 system, 1 important, 2 errors, 3 commands.
export const kSystem = 0;
export const kImportant = 1;
export const kErrors = 2;
export const kCommands = 3;

export const maxLines = 2000;

export class LogView {
  constructor(element) {
    this.element = element;
    this.count = 0;
  }

  append(lines) {
    if (!lines.length) return;
    const el = this.element;
    const following = el.scrollHeight - el.scrollTop - el.clientHeight < 8;
    const batch = document.createDocumentFragment();
    for (const line of lines.slice(-maxLines)) {
      const div = document.createElement('div');
      div.className = 'log-line';
      div.textContent = line;
      batch.append(div);
    }
    el.append(batch);
    this.count += Math.min(lines.length, maxLines);
    while (this.count > maxLines) {
      el.firstChild.remove();
      this.count -= 1;
    }
    if (following) el.scrollTop = el.scrollHeight;
  }
}

// The four views and where each kind of line goes ("All Msg" holds every kind, as in the windows).
export class LogViews {
  constructor(root) {
    this.all = new LogView(root.querySelector('#panel-all'));
    this.byKind = {
      [kImportant]: new LogView(root.querySelector('#panel-imp')),
      [kErrors]: new LogView(root.querySelector('#panel-errors')),
      [kCommands]: new LogView(root.querySelector('#panel-cmd')),
    };
  }

  append(kind, lines) {
    this.all.append(lines);
    const view = this.byKind[kind];
    if (view) view.append(lines);
  }
}
