// The page's key table, as generated from the machine's tables: host keys, the machine's keys, the browser's.
import assert from "node:assert/strict";
import { test } from "node:test";
import { keyOf, modifiersOf } from "./key_table.mjs";
import { HostKeys, MachineKeyCodes, ModifierAlt, ModifierCtrl, ModifierMeta } from "./page_constants.mjs";

const Ctrl = ModifierCtrl, Alt = ModifierAlt, Meta = ModifierMeta;

const cases = [
  // [code, modifiers, what the page makes of it]
  ["F9", Ctrl, { host: "quit" }],
  ["Pause", Alt, { host: "pause" }],
  ["F8", Ctrl, { host: "pause" }],
  ["F10", Ctrl, { host: "mute" }],
  ["F11", Ctrl, { host: "volumeDown" }],
  ["F12", Ctrl, { host: "volumeUp" }],
  // Not exactly the host key's modifier: the show's key (the browser may act on it too).
  ["F9", Ctrl | Alt, { machine: true, keep: false }],
  ["F9", Ctrl | Meta, { machine: true, keep: false }],
  ["F9", Alt, { machine: true, keep: true }],
  ["F9", 0, { machine: true, keep: true }],
  ["Pause", Ctrl, null],
  ["Pause", 0, null],
  // The machine's keys; the browser keeps reload, fullscreen and its tools, and anything with Ctrl or Meta.
  ["KeyA", 0, { machine: true, keep: true }],
  ["Space", 0, { machine: true, keep: true }],
  ["ShiftLeft", 0, { machine: true, keep: true }],
  ["ScrollLock", 0, { machine: true, keep: true }],
  ["F5", 0, { machine: true, keep: false }],
  ["F11", 0, { machine: true, keep: false }],
  ["KeyR", Ctrl, { machine: true, keep: false }],
  ["KeyQ", Meta, { machine: true, keep: false }],
  ["KeyA", Alt, { machine: true, keep: true }],
  // Keys the PC keyboard did not have.
  ["MetaLeft", 0, null],
  ["MediaPlayPause", 0, null],
  ["", 0, null],
];
for (const [code, modifiers, wanted] of cases) {
  test(`${code || "no code"} with modifiers ${modifiers}: ${JSON.stringify(wanted)}`, () => {
    assert.deepEqual(keyOf(code, modifiers), wanted);
  });
}

test("every host key of the machine's table answers its action with its modifier, Shift or not", () => {
  assert.ok(HostKeys.length >= 6);
  for (const row of HostKeys) {
    const event = { ctrlKey: row.modifier === Ctrl, altKey: row.modifier === Alt, metaKey: false, shiftKey: true };
    assert.deepEqual(keyOf(row.code, modifiersOf(event)), { host: row.action });
  }
});

test("the machine's table: each code once, every one the machine's on its own", () => {
  assert.equal(new Set(MachineKeyCodes).size, MachineKeyCodes.length);
  for (const code of MachineKeyCodes) assert.equal(keyOf(code, 0).machine, true, code);
});

test("modifiersOf reads Ctrl, Alt and Meta, not Shift", () => {
  assert.equal(modifiersOf({ ctrlKey: true, altKey: true, metaKey: true, shiftKey: true }), Ctrl | Alt | Meta);
  assert.equal(modifiersOf({ shiftKey: true }), 0);
});
