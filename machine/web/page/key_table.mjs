// What a key is to the page, from the machine's own tables (web_key_table.h,
// written into page_constants.mjs at the build): one of the page's host keys
// (its action), one of the machine's keys (sent to the machine), or a key the
// page leaves to the browser.
import { HostKeys, MachineKeyCodes, ModifierAlt, ModifierCtrl, ModifierMeta } from "./page_constants.mjs";

const machineKeys = new Set(MachineKeyCodes);

// Keys the browser keeps for itself though the machine takes them too: reload, fullscreen, its tools.
export const BrowserKeys = new Set(["F5", "F11", "F12"]);

// The modifiers an event says are held, as the tables have them.
export function modifiersOf(event) {
  return (event.ctrlKey ? ModifierCtrl : 0) | (event.altKey ? ModifierAlt : 0) | (event.metaKey ? ModifierMeta : 0);
}

// {host: action} for a host key (exactly its modifier, Ctrl or Alt, not both, no Meta: Ctrl+Alt+F9
// stays the show's); {machine: true, keep} for a key of the machine's, keep meaning the browser
// is not to act on it as well (no key the browser keeps, nothing with Ctrl or Meta); null otherwise.
export function keyOf(code, modifiers) {
  const held = modifiers & (ModifierCtrl | ModifierAlt | ModifierMeta);
  for (const row of HostKeys) {
    if (row.code === code && row.modifier === held) return { host: row.action };
  }
  if (!machineKeys.has(code)) return null;
  return { machine: true, keep: !BrowserKeys.has(code) && (modifiers & (ModifierCtrl | ModifierMeta)) === 0 };
}
