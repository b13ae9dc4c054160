// Copy of a table value and the "copied.." note beside the pointer for half a second, as the
// windows show it. An empty value empties the clipboard.

const noteMs = 500;
let noteTimer = 0;

async function writeClipboard(text) {
  if (navigator.clipboard && window.isSecureContext) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // Not allowed here (no focus, no permission): the older way below still works.
    }
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  const focused = document.activeElement;
  area.select();
  document.execCommand('copy');
  area.remove();
  if (focused) focused.focus();
}

// Copies `text` and shows the note at 20 pixels right of and 10 below (x, y).
export function copyWithNote(text, x, y) {
  writeClipboard(text);
  const note = document.getElementById('copied-note');
  note.style.left = `${x + 20}px`;
  note.style.top = `${y + 10}px`;
  note.hidden = false;
  clearTimeout(noteTimer);
  noteTimer = setTimeout(() => { note.hidden = true; }, noteMs);
}
