// The small modal boxes of the unit commands: an input box, a Yes/No question and a warning with
// OK, as the windows show them. Enter takes the default button, Escape cancels. One at a time.

const dialog = () => document.getElementById('dialog');

// Shows the box and resolves with the `value` of the button pressed, or `cancelValue` on Escape.
function showBox({ title, text, input, buttons, cancelValue, focus = 0 }) {
  const box = dialog();
  box.querySelector('#dialog-title').textContent = title;
  box.querySelector('#dialog-text').textContent = text;
  const field = box.querySelector('#dialog-input');
  field.hidden = input === undefined;
  field.value = input ?? '';
  const row = box.querySelector('#dialog-buttons');
  row.replaceChildren();
  const opener = document.activeElement;
  return new Promise((resolve) => {
    const finish = (value) => {
      box.removeEventListener('cancel', onCancel);
      box.close();
      if (opener && opener.isConnected) opener.focus();
      resolve(value);
    };
    const onCancel = (e) => { e.preventDefault(); finish(cancelValue); };
    box.addEventListener('cancel', onCancel);
    buttons.forEach(({ label, value }, i) => {
      const button = document.createElement('button');
      button.type = i === 0 ? 'submit' : 'button';
      button.textContent = label;
      button.addEventListener('click', (e) => { e.preventDefault(); finish(value === 'input' ? field.value : value); });
      row.append(button);
    });
    box.showModal();
    if (input !== undefined) field.select();
    else row.children[focus].focus();
  });
}

// An input box: resolves with the typed text, or null when cancelled.
export function askText(title, prompt, preset) {
  return showBox({
    title, text: prompt, input: preset,
    buttons: [{ label: 'OK', value: 'input' }, { label: 'Cancel', value: null }], cancelValue: null,
  });
}

// A Yes/No question: resolves true for Yes. No has the focus: these questions guard deletions,
// which a stray Enter must not confirm.
export function askYesNo(title, text) {
  return showBox({
    title, text, buttons: [{ label: 'Yes', value: true }, { label: 'No', value: false }], cancelValue: false, focus: 1,
  });
}

// A warning with an OK button.
export function warn(title, text) {
  return showBox({ title, text, buttons: [{ label: 'OK', value: undefined }], cancelValue: undefined });
}
