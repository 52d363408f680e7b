// Reports the rate the audio thread runs at, once it has rendered a few blocks.
class Probe extends AudioWorkletProcessor {
  constructor() {
    super();
    this.frames = 0;
    this.reported = false;
  }
  process(inputs, outputs) {
    this.frames += outputs[0][0].length;
    if (!this.reported && this.frames >= 1280) {
      this.port.postMessage({ sampleRate, frames: this.frames });
      this.reported = true;
    }
    return true;
  }
}
registerProcessor("probe", Probe);
