// The help's rows wrap under their own text column; the run's error on the cover.
import assert from "node:assert/strict";
import { test } from "node:test";
import { helpIndent, runError } from "./cover.mjs";

const column = " ".repeat(28);
const indents = [
  ["  timer-seed=N" + " ".repeat(14) + "the colours' tint, 0-65535", 28],
  ["  Ctrl+F9" + " ".repeat(19) + "ends the run", 28],
  ["  Alt+Pause, Ctrl+F8" + " ".repeat(8) + "pauses or resumes", 28],
  [column + "a line that goes on under the first", 28],
  ["  index.html?timer-seed=3&key-at=120&shift-at=12.5", 2],
  ["The page's address takes the host options as its query, name=value", 0],
  ["", 0],
];
for (const [line, indent] of indents) {
  test(`the help's line ${JSON.stringify(line.slice(0, 40))} wraps at column ${indent}`, () => {
    assert.equal(helpIndent(line), indent);
  });
}

test("a run's error: the program's last three lines, and what runtime error 203 means", () => {
  const said = ["", "one", "two", "Runtime error 203 at 0000:01A2.", " "];
  assert.equal(runError(said, 1, "1"),
    "korvel: the show stopped with code 1: one two Runtime error 203 at 0000:01A2. (out of memory: ?memory-kb=1 gives " +
    "the show less than it needs; 512, the default, is enough)");
  assert.equal(runError(["a"], null, null), "korvel: the show stopped: a");
});
