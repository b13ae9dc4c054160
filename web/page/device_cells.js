// How one row of the devices table is drawn: the background by the unit's trouble bits, the
// transport mark before the address, the GSM level bars and the bold or coloured columns (the
// active SIM's CCID among them), as the viewer draws them. Like the viewer, the page marks no bad
// firmware: the list of bad versions is the receiver's own setting, and the link's rows do not say.

export const kColUnitId = 0;
export const kColAccount = 1;
export const kColAddress = 2;
export const kColGsm = 8;
export const kColCmd = 12;
export const kColIccid1 = 14;
export const kColIccid2 = 15;
export const columnCount = 17;

// The windows' column widths, a fifth wider for the browser's fonts, in pixels, in column order.
export const columnWidths = [40, 85, 135, 115, 95, 115, 100, 70, 29, 60, 60, 60, 29, 120, 170, 170, 80].map((w) => Math.round(w * 1.2));

// Columns whose text is centred (the rest start at the left).
const centred = new Set([0, 1, 9, 10, 11, 12, 13, 14, 15, 16]);

// The row's background class by trouble bits: none, the first only, the second (with or without
// the first), the third.
export function troubleClass(bits) {
  if (bits <= 0) return 'tb0';
  if (bits === 1) return 'tb1';
  if (bits <= 3) return 'tb2';
  return 'tb4';
}

function gsmBars(level) {
  const bars = document.createElement('span');
  bars.className = 'gsm';
  bars.title = `GSM level ${level}`;
  for (let i = 0; i < 4; i += 1) {
    const bar = document.createElement('i');
    if (i < level) bar.className = 'lit';
    bars.append(bar);
  }
  return bars;
}

function addressCell(cell, row, text) {
  if (row.channel === 1 || row.channel === 2) {
    const mark = document.createElement('span');
    mark.className = row.channel === 1 ? 'proto tcp' : 'proto udp';
    mark.textContent = row.channel === 1 ? 'T' : 'U';
    mark.title = row.channel === 1 ? 'TCP' : 'UDP';
    cell.append(mark);
  }
  const address = document.createElement('span');
  address.className = 'addr';
  address.textContent = text;
  cell.append(address);
  // The port stands in a column of its own, 100 pixels right of the address. SMS units have none.
  if (row.channel !== 3 && Number.isInteger(row.port)) {
    const shown = document.createElement('span');
    shown.className = 'port';
    shown.textContent = `:${row.port}`;
    cell.append(shown);
  }
}

// One cell's element for column `column` of `row` (a row of /api/devices).
export function makeCell(row, column) {
  const cell = document.createElement('div');
  cell.className = centred.has(column) ? 'cell c' : 'cell';
  cell.setAttribute('role', 'gridcell');
  const text = row.cells[column] ?? '';
  switch (column) {
    case kColAccount:
      cell.classList.add('account');
      cell.textContent = text;
      break;
    case kColAddress:
      addressCell(cell, row, text);
      break;
    case kColGsm:
      if (/^[0-4]$/.test(row.gsm)) cell.append(gsmBars(Number(row.gsm)));
      break;
    case kColCmd:
      cell.classList.add('cmd');
      cell.textContent = text;
      break;
    case kColIccid1:
    case kColIccid2:
      // The SIM the unit uses, bold as in the windows (activeSim 1 or 2; 0 unknown).
      if (row.activeSim === column - kColIccid1 + 1) cell.classList.add('active-sim');
      cell.textContent = text;
      break;
    default:
      cell.textContent = text;
  }
  return cell;
}
