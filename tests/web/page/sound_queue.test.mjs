// The sound queue the worklet and the ScriptProcessor play from: each sample at its place.
import assert from "node:assert/strict";
import { test } from "node:test";
import { FmSampleQueue } from "./sound_queue.mjs";

const block = (first, ...values) => ({ first, samples: Int16Array.from(values) });
// What fill gives for `count` frames from `frame`, as the samples' own numbers (x 32768).
function played(queue, frame, count) {
  const out = new Float32Array(count);
  queue.fill(out, frame);
  return Array.from(out, (v) => Math.round(v * 32768));
}

test("sample n plays at the start's frame + n, silence before it", () => {
  const queue = new FmSampleQueue();
  queue.take({ start: 100 }, 90);
  queue.take(block(0, 1, 2, 3), 90);
  queue.take(block(3, 4, 5), 90);
  assert.deepEqual(played(queue, 98, 4), [0, 0, 1, 2]);
  assert.deepEqual(played(queue, 102, 4), [3, 4, 5, 0]);
  assert.equal(queue.gaps, 1, "the one frame after the last block was due and missing");
});

test("a block that comes after its place has passed is dropped as late; one partly due plays its rest", () => {
  const queue = new FmSampleQueue();
  queue.take({ start: 0 }, 0);
  queue.take(block(0, 1, 2), 10);      // ends at 2, the frame is 10: all of it late
  queue.take(block(8, 7, 8, 9, 10), 10);
  assert.equal(queue.late, 2);
  assert.deepEqual(played(queue, 10, 3), [9, 10, 0]);
});

// Which frames count as gaps: only while a run plays, from sample 0 on, never paused.
const gapCases = [
  { name: "before sample 0's place", messages: [{ start: 100 }], frame: 90, gaps: 0 },
  { name: "after sample 0's place", messages: [{ start: 100 }], frame: 100, gaps: 4 },
  { name: "with no run", messages: [], frame: 100, gaps: 0 },
  { name: "paused", messages: [{ start: 100 }, { pause: true }], frame: 100, gaps: 0 },
  { name: "after the run's end", messages: [{ start: 100 }, { ended: true }], frame: 100, gaps: 0 },
];
for (const c of gapCases) {
  test(`frames without samples ${c.name}: ${c.gaps} gaps`, () => {
    const queue = new FmSampleQueue();
    for (const m of c.messages) queue.take(m, 0);
    assert.deepEqual(played(queue, c.frame, 4), [0, 0, 0, 0]);
    assert.equal(queue.gaps, c.gaps);
  });
}

test("a pause plays silence; going on moves sample 0's place by the pause's frames", () => {
  const queue = new FmSampleQueue();
  queue.take({ start: 0 }, 0);
  queue.take(block(0, 1, 2, 3, 4, 5, 6), 0);
  assert.deepEqual(played(queue, 0, 2), [1, 2]);
  queue.take({ pause: true }, 2);
  assert.deepEqual(played(queue, 2, 3), [0, 0, 0]);
  queue.take({ pause: false, start: 3 }, 5);   // paused for frames 2-4: sample 2 plays at frame 5
  assert.deepEqual(played(queue, 5, 4), [3, 4, 5, 6]);
  assert.equal(queue.gaps, 0);
  assert.equal(queue.late, 0);
});

test("a run's end forgets what it left: a new run's samples play from its own start", () => {
  const queue = new FmSampleQueue();
  queue.take({ start: 0 }, 0);
  queue.take(block(0, 1, 2, 3, 4), 0);
  queue.take({ ended: true }, 1);
  assert.deepEqual(played(queue, 1, 2), [0, 0]);
  queue.take({ start: 10 }, 3);
  queue.take(block(0, 9, 8), 3);
  assert.deepEqual(played(queue, 10, 3), [9, 8, 0]);
});

test("the figures: samples buffered ahead of the frame, gaps and late ones", () => {
  const queue = new FmSampleQueue();
  queue.take({ start: 0 }, 0);
  queue.take(block(0, 1, 2, 3), 0);
  queue.take(block(3, 4, 5), 0);
  assert.deepEqual(queue.figures(1), { gaps: 0, late: 0, buffered: 4 });
  played(queue, 0, 5);
  assert.deepEqual(queue.figures(5), { gaps: 0, late: 0, buffered: 0 });
});
