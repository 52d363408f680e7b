// The machine's clock in its worker: the frames the sound's player has played
// (it tells them through its port), real time where there is no sound. A run
// holds at its first pace point until the sound begins (or is given up on);
// from then on the machine runs up to this clock and a lead. The samples the
// machine renders go to the player through the same port.
import { FmSampleRate, PitHz, TimerCyclesPerFmSample } from "./page_constants.mjs";

// A sound that has not begun by then is not waited for. Firefox takes up to 2 s to start the
// sound of a page loaded again (while the last page's sound is let go).
export const SoundWaitMs = 4000;
// Sample 0 plays a little after the player's present frame: the audio thread is ahead of
// the count the machine has by up to a device buffer and a telling (TellEveryFrames), and the
// first samples are not to come late.
export const StartMarginSamples = 4096;
// A count that stands this long while the page is shown: the sound stopped (a device gone).
export const StillMs = 500;

// now(): milliseconds; said(mode): the clock's mode changed (waiting, sound, wall).
export function makeSoundClock(now, said) {
  const s = {
    port: null,                 // the player's
    stepMs: 0,                  // its count moves by steps of up to this long
    failed: false,              // no sound on this page: real time paces the machine
    played: 0,                  // the player's count of frames played, as last told
    mode: "none",               // waiting (for the sound to begin), sound, wall
    waitingSince: 0,
    start: 0,                   // the player's frame of the run's sample 0
    lastTime: -1, lastStepAt: 0,
    wallAnchor: 0, cyclesAnchor: 0,
    reached: 0,                 // the clock never goes back
    pending: [],                // blocks rendered while waiting for the sound to begin
    paused: false,
    pausedAt: 0, pausedFrame: 0,
    hidden: false,              // the page is hidden: a count that stands is no stopped sound
  };

  function send(message, transfer) {
    if (s.port) s.port.postMessage(message, transfer || []);
  }

  function setMode(mode) {
    s.mode = mode;
    said(mode);
  }

  function clockFrom(mode, at) {
    setMode(mode);
    if (mode === "wall") {
      s.wallAnchor = at;
      s.cyclesAnchor = s.reached;
      return;
    }
    s.lastTime = s.played;
    s.start = s.lastTime + StartMarginSamples;
    s.lastStepAt = at;
    send({ start: s.start });
    for (const block of s.pending) send(block, [block.samples.buffer]);
    s.pending = [];
  }

  return {
    state: s,
    // The player's port (null: no sound on this page) and its step.
    setPlayer(port, stepMs) {
      if (!port) {
        s.failed = true;
        return;
      }
      s.port = port;
      s.stepMs = stepMs;
      port.onmessage = (event) => {
        if (event.data.played !== undefined) s.played = event.data.played;
      };
    },
    setHidden(hidden) { s.hidden = hidden; },
    // A run begins: what the last one left is not played.
    startRun() {
      send({ ended: true });
      s.reached = 0;
      s.pending = [];
      s.paused = false;
      s.waitingSince = now();
      setMode("waiting");
    },
    endRun() {
      send({ ended: true });
      s.paused = false;
    },
    // A slice's samples (a copy is made: they stand in the machine's memory).
    sound(samples, first) {
      if (s.mode === "wall") return;
      const block = { first, samples: new Int16Array(samples) };
      if (s.mode === "waiting") s.pending.push(block);
      else send(block, [block.samples.buffer]);
    },
    // Pause stops the clock and the sound: the player plays silence, and on again the run's
    // samples go on from where they stood, sample 0's place moved on by the frames the pause lasted.
    setPaused(paused) {
      if (paused === s.paused) return;
      s.paused = paused;
      const at = now();
      const playing = s.mode === "sound";
      if (paused) {
        s.pausedAt = at;
        if (playing) {
          s.pausedFrame = s.played;
          send({ pause: true });
        }
        return;
      }
      const stood = at - s.pausedAt;
      s.waitingSince += stood;
      s.wallAnchor += stood;
      s.lastStepAt = at;
      if (playing) {
        s.start += s.played - s.pausedFrame;
        s.lastTime = s.played;
        send({ pause: false, start: s.start });
      }
    },
    // The machine time the sound has reached (timer cycles), real time without sound, -1 before either began.
    cycles() {
      if (s.paused) return s.mode === "waiting" ? -1 : s.reached;
      const at = now();
      if (s.mode === "waiting") {
        if (s.port && s.played > 0) clockFrom("sound", at);
        else if (s.failed || at - s.waitingSince > SoundWaitMs) clockFrom("wall", at);
        else return -1;
      }
      let cycles = s.reached;
      if (s.mode === "sound") {
        const frame = s.played;
        if (frame !== s.lastTime) {
          s.lastTime = frame;
          s.lastStepAt = at;
        } else if (at - s.lastStepAt > StillMs && !s.hidden) {
          clockFrom("wall", at);
        }
        // The count moves a step at a time; between two steps, real time, up to one step.
        const samples = frame - s.start + (Math.min(at - s.lastStepAt, s.stepMs) * FmSampleRate) / 1000;
        if (s.mode === "sound") cycles = samples * TimerCyclesPerFmSample;
      }
      if (s.mode === "wall") cycles = s.cyclesAnchor + ((at - s.wallAnchor) * PitHz) / 1000;
      s.reached = Math.max(s.reached, cycles);
      return s.reached;
    },
  };
}
