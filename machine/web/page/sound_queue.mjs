// The page's sound queue: the FM chip's samples that the machine rendered
// (machine/web/web_host.cpp), each played at its own place in sample time.
// Sample n of a run plays at the player's frame start + n; a block that comes
// after its place has passed is dropped, a place without a sample plays
// silence, so the clock of the sound never waits and the machine, which is
// paced by that clock, never drifts from it. The worklet (sound_worklet.mjs)
// and the ScriptProcessor of the page's own thread (sound_player.mjs) play from it.
export class FmSampleQueue {
  constructor() {
    this.blocks = [];       // {first, samples (Int16Array)}, in order
    this.start = null;      // the player's frame of sample 0; null: nothing to play
    this.playing = false;   // the machine is running: a missing sample is a gap
    this.paused = false;    // the show is paused: silence, and no sample is due
    this.gaps = 0;          // samples that were due but had not come
    this.late = 0;          // samples that came after their place had passed
  }

  // A message from the machine at player frame `frame`: {start}, {ended}, {pause, start} or a
  // block {first, samples}. Going on after a pause moves sample 0's place by the pause's frames.
  take(message, frame) {
    if (message.pause !== undefined) {
      this.paused = message.pause;
      if (message.start !== undefined) this.start = message.start;
      return;
    }
    if (message.start !== undefined) {
      this.start = message.start;
      this.playing = true;
      return;
    }
    if (message.ended) {
      // The run is over (or a new one begins): what it left is not played.
      this.blocks = [];
      this.start = null;
      this.playing = false;
      this.paused = false;
      return;
    }
    if (!message.samples) return;
    if (this.start !== null && message.first + message.samples.length <= frame - this.start) {
      this.late += message.samples.length;
      return;
    }
    this.blocks.push(message);
  }

  // The samples for the player's frames from `frame` on, into out (silence where there are none).
  fill(out, frame) {
    out.fill(0);
    if (this.start === null || this.paused) return;
    let index = frame - this.start;
    for (let i = 0; i < out.length; ++i, ++index) {
      while (this.blocks.length && this.blocks[0].first + this.blocks[0].samples.length <= index) this.blocks.shift();
      const block = this.blocks[0];
      if (block && index >= block.first) {
        out[i] = block.samples[index - block.first] / 32768;
      } else if (index >= 0 && this.playing) {
        ++this.gaps;
      }
    }
  }

  figures(frame) {
    const index = this.start === null ? 0 : frame - this.start;
    let buffered = 0;
    for (const block of this.blocks) buffered += block.first + block.samples.length - Math.max(index, block.first);
    return { gaps: this.gaps, late: this.late, buffered };
  }
}

// How often a player tells the machine its frame count: the machine's clock between two tellings
// runs on real time, up to a telling's span.
export const TellEveryFrames = 2048;
