// The machine's clock in its worker: waiting for the sound, the sound's frames, real time without it, pauses.
import assert from "node:assert/strict";
import { test } from "node:test";
import { FmSampleRate, PitHz, TimerCyclesPerFmSample } from "./page_constants.mjs";
import { makeSoundClock, SoundWaitMs, StartMarginSamples, StillMs } from "./sound_clock.mjs";

// A clock on a time of the test's, with a player port that keeps what it is sent.
function rig() {
  const time = { now: 0 };
  const modes = [];
  const clock = makeSoundClock(() => time.now, (mode) => modes.push(mode));
  const port = { sent: [], onmessage: null, postMessage(m) { this.sent.push(m); } };
  const tell = (played) => port.onmessage({ data: { played } });
  return { time, modes, clock, port, tell };
}

test("a run waits (-1) for the sound; its first told frame starts it a margin later, the waiting blocks sent", () => {
  const { time, clock, port, tell, modes } = rig();
  clock.setPlayer(port, 12);
  clock.startRun();
  clock.sound(Int16Array.from([1, 2, 3]), 0);
  assert.equal(clock.cycles(), -1);
  time.now = 100;
  tell(5000);
  assert.equal(clock.cycles(), 0);
  assert.deepEqual(modes, ["waiting", "sound"]);
  assert.deepEqual(port.sent.map((m) => Object.keys(m).join()), ["ended", "start", "first,samples"]);
  assert.equal(port.sent[1].start, 5000 + StartMarginSamples);
  // Played frames past sample 0's place are machine time; between tellings, real time up to a step.
  tell(5000 + StartMarginSamples + 100);
  time.now = 105;
  assert.equal(clock.cycles(), 100 * TimerCyclesPerFmSample);
  time.now = 110;
  assert.equal(clock.cycles(), (100 + 5 * FmSampleRate / 1000) * TimerCyclesPerFmSample);
  time.now = 200;
  assert.equal(clock.cycles(), (100 + 12 * FmSampleRate / 1000) * TimerCyclesPerFmSample);
});

test("no sound: real time from the start; a sound that never begins: real time after the wait", () => {
  const silent = rig();
  silent.clock.setPlayer(null);
  silent.clock.startRun();
  silent.time.now = 1000;
  assert.equal(silent.clock.cycles(), 0);
  silent.time.now = 2000;
  assert.equal(silent.clock.cycles(), PitHz);
  const late = rig();
  late.clock.setPlayer(late.port, 12);
  late.clock.startRun();
  late.time.now = SoundWaitMs;
  assert.equal(late.clock.cycles(), -1);
  late.time.now = SoundWaitMs + 1;
  assert.equal(late.clock.cycles(), 0);
  assert.deepEqual(late.modes, ["waiting", "wall"]);
});

test("a count that stands while the page is shown: real time from there, never going back", () => {
  const { time, clock, port, tell, modes } = rig();
  clock.setPlayer(port, 12);
  clock.startRun();
  tell(1);
  clock.cycles();
  tell(1 + StartMarginSamples + 1000);
  const reached = clock.cycles();
  time.now = StillMs + 1;
  const atWall = clock.cycles();
  assert.deepEqual(modes, ["waiting", "sound", "wall"]);
  assert.ok(atWall >= reached);
  time.now += 1000;
  assert.equal(clock.cycles(), atWall + PitHz);
});

test("a pause holds the clock and the player; going on moves sample 0's place by the frames played meanwhile", () => {
  const { time, clock, port, tell } = rig();
  clock.setPlayer(port, 12);
  clock.startRun();
  tell(1);
  clock.cycles();
  const start = 1 + StartMarginSamples;
  tell(start + 500);
  const before = clock.cycles();
  clock.setPaused(true);
  tell(start + 5500);
  time.now = 3000;
  assert.equal(clock.cycles(), before);
  clock.setPaused(false);
  assert.deepEqual(port.sent.slice(-2), [{ pause: true }, { pause: false, start: start + 5000 }]);
  assert.equal(clock.cycles(), 500 * TimerCyclesPerFmSample);
});
