// The "All Devices" tab: a window onto the gateway's devices table. Only the rows in sight are
// fetched (in blocks) and drawn, so 65,535 units scroll as lightly as ten. The gateway sorts and
// filters; the page keeps the sort column and direction, the filter text and the current cell.
import { getJson } from './api.js';
import { copyWithNote } from './clipboard.js';
import { columnCount, columnWidths, kColUnitId, makeCell, troubleClass } from './device_cells.js';

const rowHeight = 20;
const blockSize = 100;
// The windows wait 1.5 s after the last key stroke before filtering, 0.1 s once the box is empty.
const filterWaitMs = 1500;
const filterClearMs = 100;

export class DevicesView {
  // onMenu(row, x, y) opens the unit-command menu for a row; onStatus(text) writes the status bar.
  constructor(root, { onMenu, onStatus }) {
    this.onMenu = onMenu;
    this.onStatus = onStatus;
    this.grid = root.querySelector('#device-grid');
    // The grid scrolls as a whole; its title row sticks to the top.
    this.head = this.grid.querySelector('.grid-head');
    this.canvas = this.grid.querySelector('.grid-canvas');
    this.rowsBox = this.grid.querySelector('.grid-rows');
    this.filterBox = root.querySelector('#device-filter');
    this.exportLink = root.querySelector('#device-export');
    this.countText = root.querySelector('#device-count');

    this.sortColumn = 0;
    this.descending = false;
    this.filter = '';
    this.version = null;
    this.filtered = 0;
    this.total = 0;
    this.blocks = new Map();   // block number -> rows, for the current query and version
    this.loading = new Set();  // block numbers asked for
    this.current = 0;          // row index of the current row
    this.currentColumn = 0;
    this.titles = [];

    this.grid.style.setProperty('--columns', columnWidths.map((w) => `${w}px`).join(' '));
    this.grid.addEventListener('scroll', () => this.scheduleDraw());
    this.rowsBox.addEventListener('click', (e) => this.onCellClick(e));
    this.rowsBox.addEventListener('dblclick', (e) => this.onCellDoubleClick(e));
    this.rowsBox.addEventListener('contextmenu', (e) => this.onContextMenu(e));
    this.grid.addEventListener('keydown', (e) => this.onKey(e));
    this.filterBox.addEventListener('input', () => this.onFilterTyped());
    this.filterBox.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') this.applyFilter();
    });
    root.querySelector('#device-refresh').addEventListener('click', () => this.reload());
    this.updateExportLink();
  }

  // Called when the tab is shown: the first window is fetched then, not before.
  shown() {
    if (this.version === null) this.reload();
    else this.scheduleDraw();
  }

  // A new table arrived at the gateway (push "devices").
  tableChanged(version) {
    if (version === this.version) return;
    this.dropRows();
    if (!this.grid.closest('[hidden]')) this.ensureBlocks();
  }

  reload() {
    this.dropRows();
    this.ensureBlocks();
  }

  dropRows() {
    this.dirty = true;
    this.blocks.clear();
    this.loading.clear();
    this.query = `${this.sortColumn}|${this.descending ? 1 : 0}|${this.filter}`;
  }

  queryParams(offset, limit) {
    return { offset, limit, sort: this.sortColumn, desc: this.descending ? 1 : 0, filter: this.filter };
  }

  // Fetches the blocks that the visible rows (and a screen beyond) need.
  ensureBlocks() {
    const { first, last } = this.visibleRange();
    const firstBlock = Math.floor(Math.max(0, first - 20) / blockSize);
    const lastBlock = Math.floor((last + 20) / blockSize);
    for (let b = firstBlock; b <= lastBlock; b += 1) {
      if (this.version !== null && b * blockSize >= Math.max(this.filtered, 1)) break;
      if (!this.blocks.has(b) && !this.loading.has(b)) this.fetchBlock(b);
    }
  }

  async fetchBlock(block) {
    const query = this.query;
    this.loading.add(block);
    try {
      const answer = await getJson('/api/devices', this.queryParams(block * blockSize, blockSize));
      if (query !== this.query) return;
      const fresh = answer.version !== this.version;
      if (fresh) {
        this.blocks.clear();
        this.version = answer.version;
      }
      const counts = answer.filtered !== this.filtered || answer.total !== this.total;
      this.titles = answer.columns || this.titles;
      this.filtered = answer.filtered;
      this.total = answer.total;
      this.blocks.set(block, answer.rows);
      this.drawHead();
      // Rows beyond the screen wait in the cache: redrawing for them would only cost time.
      const { first, last } = this.visibleRange();
      const inSight = block * blockSize < last && (block + 1) * blockSize > first;
      if (fresh || counts || this.dirty || inSight) this.draw();
      this.ensureBlocks();
    } catch (e) {
      if (query === this.query) this.onStatus(`Devices table not loaded: ${e.message}`);
    } finally {
      if (query === this.query) this.loading.delete(block);
    }
  }

  rowAt(index) {
    const block = this.blocks.get(Math.floor(index / blockSize));
    return block ? block[index % blockSize] : undefined;
  }

  // Height of the rows' part of the grid (the title row covers the top of it).
  rowsHeight() { return this.grid.clientHeight - this.head.offsetHeight; }

  visibleRange() {
    const first = Math.floor(this.grid.scrollTop / rowHeight);
    const count = Math.ceil(this.rowsHeight() / rowHeight) + 1;
    return { first, last: first + count };
  }

  scheduleDraw() {
    if (this.drawPending) return;
    this.drawPending = true;
    requestAnimationFrame(() => {
      this.drawPending = false;
      const { first, last } = this.visibleRange();
      if (this.dirty || first !== this.drawnFirst || last !== this.drawnLast) this.draw();
      this.ensureBlocks();
    });
  }

  drawHead() {
    if (this.head.childElementCount === columnCount + 1) {
      this.head.querySelectorAll('.title').forEach((t, i) => this.labelTitle(t, i));
      return;
    }
    const corner = document.createElement('div');
    corner.className = 'indicator';
    this.head.replaceChildren(corner);
    for (let i = 0; i < columnCount; i += 1) {
      const title = document.createElement('button');
      title.type = 'button';
      title.className = 'title';
      title.setAttribute('role', 'columnheader');
      title.addEventListener('click', () => this.sortBy(i));
      this.labelTitle(title, i);
      this.head.append(title);
    }
  }

  labelTitle(title, i) {
    const sorted = i === this.sortColumn && (i !== kColUnitId || this.descending);
    title.textContent = this.titles[i] ?? '';
    title.dataset.sort = sorted ? (this.descending ? 'desc' : 'asc') : '';
    title.setAttribute('aria-sort', sorted ? (this.descending ? 'descending' : 'ascending') : 'none');
  }

  // Rebuilds the rows in sight; called when rows arrive or the view scrolls to other rows.
  draw() {
    this.dirty = false;
    this.canvas.style.height = `${this.filtered * rowHeight}px`;
    this.grid.setAttribute('aria-rowcount', String(this.filtered));
    this.countText.textContent = this.filter ? `${this.filtered} of ${this.total} units` : `${this.total} units`;
    const { first, last } = this.visibleRange();
    this.drawnFirst = first;
    this.drawnLast = last;
    const end = Math.min(last, this.filtered);
    const rows = document.createDocumentFragment();
    for (let i = first; i < end; i += 1) rows.append(this.makeRow(i));
    this.rowsBox.style.transform = `translateY(${first * rowHeight}px)`;
    this.rowsBox.replaceChildren(rows);
  }

  // Moves the current-row and current-cell marks without redrawing the rows.
  markCurrent() {
    for (const old of this.rowsBox.querySelectorAll('.current, .current-cell')) {
      old.classList.remove('current', 'current-cell');
      if (old.classList.contains('row')) old.firstChild.textContent = '';
    }
    const line = this.rowsBox.querySelector(`.row[data-index="${this.current}"][data-unit]`);
    if (!line) return;
    line.classList.add('current');
    line.firstChild.textContent = '\u25B6';
    line.children[this.currentColumn + 1].classList.add('current-cell');
  }

  makeRow(index) {
    const row = this.rowAt(index);
    const line = document.createElement('div');
    line.setAttribute('role', 'row');
    line.setAttribute('aria-rowindex', String(index + 1));
    line.dataset.index = String(index);
    const indicator = document.createElement('div');
    indicator.className = 'indicator';
    line.append(indicator);
    if (!row) {
      line.className = 'row loading';
      return line;
    }
    line.className = `row ${troubleClass(row.trouble)}`;
    line.dataset.unit = row.id;
    if (index === this.current) {
      line.classList.add('current');
      indicator.textContent = '\u25B6';
    }
    for (let c = 0; c < columnCount; c += 1) {
      const cell = makeCell(row, c);
      if (index === this.current && c === this.currentColumn) cell.classList.add('current-cell');
      line.append(cell);
    }
    return line;
  }

  // Index and column of the cell under an event, or null.
  cellOf(event) {
    const cell = event.target.closest('.cell');
    const line = event.target.closest('.row');
    if (!line || !line.dataset.unit) return null;
    const column = cell ? Array.prototype.indexOf.call(line.children, cell) - 1 : this.currentColumn;
    return { index: Number(line.dataset.index), column: Math.max(0, column) };
  }

  moveTo(index, column = this.currentColumn) {
    if (this.filtered === 0) return;
    this.current = Math.max(0, Math.min(index, this.filtered - 1));
    this.currentColumn = Math.max(0, Math.min(column, columnCount - 1));
    const top = this.current * rowHeight;
    if (top < this.grid.scrollTop) this.grid.scrollTop = top;
    else if (top + rowHeight > this.grid.scrollTop + this.rowsHeight()) {
      this.grid.scrollTop = top + rowHeight - this.rowsHeight();
    }
    this.markCurrent();
    this.scheduleDraw();
  }

  onCellClick(event) {
    const at = this.cellOf(event);
    if (at) this.moveTo(at.index, at.column);
    this.grid.focus({ preventScroll: true });
  }

  onCellDoubleClick(event) {
    const at = this.cellOf(event);
    if (!at) return;
    this.copyCell(at.index, at.column, event.clientX, event.clientY);
  }

  copyCell(index, column, x, y) {
    const row = this.rowAt(index);
    if (row) copyWithNote(row.copy[column] ?? '', x, y);
  }

  onContextMenu(event) {
    const at = this.cellOf(event);
    if (!at) return;
    event.preventDefault();
    this.moveTo(at.index, at.column);
    this.onMenu(this.rowAt(at.index), event.clientX, event.clientY);
  }

  // Where a menu or note opened from the keyboard goes: at the current cell.
  currentCellPoint() {
    const cell = this.rowsBox.querySelector('.current-cell') || this.rowsBox.querySelector('.current');
    const box = (cell || this.grid).getBoundingClientRect();
    return { x: box.left + 4, y: box.bottom };
  }

  onKey(event) {
    const page = Math.max(1, Math.floor(this.rowsHeight() / rowHeight) - 1);
    const moves = {
      ArrowDown: () => this.moveTo(this.current + 1),
      ArrowUp: () => this.moveTo(this.current - 1),
      PageDown: () => this.moveTo(this.current + page),
      PageUp: () => this.moveTo(this.current - page),
      Home: () => this.moveTo(event.ctrlKey ? 0 : this.current, event.ctrlKey ? this.currentColumn : 0),
      End: () => this.moveTo(event.ctrlKey ? this.filtered - 1 : this.current, event.ctrlKey ? this.currentColumn : columnCount - 1),
      ArrowLeft: () => this.moveTo(this.current, this.currentColumn - 1),
      ArrowRight: () => this.moveTo(this.current, this.currentColumn + 1),
    };
    if (moves[event.key]) {
      event.preventDefault();
      moves[event.key]();
      return;
    }
    const row = this.rowAt(this.current);
    if (!row) return;
    if (event.key === 'ContextMenu' || event.key === 'Enter' || (event.key === 'F10' && event.shiftKey)) {
      event.preventDefault();
      const { x, y } = this.currentCellPoint();
      this.onMenu(row, x, y);
    } else if (event.key.toLowerCase() === 'c' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      const { x, y } = this.currentCellPoint();
      this.copyCell(this.current, this.currentColumn, x, y);
    }
  }

  // A title click sorts by that column; the same column again turns the order round.
  sortBy(column) {
    this.descending = column === this.sortColumn ? !this.descending : false;
    this.sortColumn = column;
    this.restart();
  }

  onFilterTyped() {
    const text = this.filterBox.value.trim();
    this.filterBox.classList.toggle('active', text !== '');
    clearTimeout(this.filterTimer);
    this.filterTimer = setTimeout(() => this.applyFilter(), text ? filterWaitMs : filterClearMs);
  }

  applyFilter() {
    clearTimeout(this.filterTimer);
    const text = this.filterBox.value.trim();
    if (text === this.filter) return;
    this.filter = text;
    this.restart();
  }

  // A new sort or filter: back to the first row, rows fetched anew.
  restart() {
    this.current = 0;
    this.grid.scrollTop = 0;
    this.updateExportLink();
    this.drawHead();
    this.reload();
  }

  updateExportLink() {
    const params = new URLSearchParams({ sort: this.sortColumn, desc: this.descending ? 1 : 0, filter: this.filter });
    this.exportLink.href = `/api/devices.csv?${params}`;
  }
}
