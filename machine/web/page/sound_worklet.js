// The page's sound on the browser's audio thread: plays the FM chip's samples
// that the machine rendered (machine/web/web_host.cpp), each at its own place
// in sample time. Sample n of a run plays at the context's frame start + n; a
// block that comes after its place has passed is dropped, a place without a
// sample plays silence, so the clock of the sound never waits and the machine,
// which is paced by that clock, never drifts from it.
class FmSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];       // {first, samples (Int16Array)}, in order
    this.start = null;      // the context frame of sample 0; null: nothing to play
    this.playing = false;   // the machine is running: a missing sample is a gap
    this.gaps = 0;          // samples that were due but had not come
    this.late = 0;          // samples that came after their place had passed
    this.reportedAt = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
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
      return;
    }
    const end = message.first + message.samples.length;
    if (this.start !== null && end <= currentFrame - this.start) {
      this.late += message.samples.length;
      return;
    }
    this.blocks.push(message);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.start === null) return true;
    let index = currentFrame - this.start;
    for (let i = 0; i < out.length; ++i, ++index) {
      while (this.blocks.length && this.blocks[0].first + this.blocks[0].samples.length <= index) this.blocks.shift();
      const block = this.blocks[0];
      if (block && index >= block.first) {
        out[i] = block.samples[index - block.first] / 32768;
      } else if (index >= 0 && this.playing) {
        ++this.gaps;
      }
    }
    // Once a second, for the page's own figures.
    if (currentFrame - this.reportedAt >= sampleRate) {
      this.reportedAt = currentFrame;
      this.port.postMessage({ gaps: this.gaps, late: this.late, buffered: this.buffered(index) });
    }
    return true;
  }

  buffered(index) {
    let n = 0;
    for (const block of this.blocks) n += block.first + block.samples.length - Math.max(index, block.first);
    return n;
  }
}
registerProcessor("fm-sound", FmSound);
