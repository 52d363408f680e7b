// The page's sound on the browser's audio thread: an AudioWorklet that plays
// the queue (sound_queue.mjs). The machine's worker (machine_worker.mjs)
// sends it the samples and the run's start, pause and end straight through a
// port of their own, so the sound goes on whatever the page's main thread is
// doing; the worklet tells the machine the frames it has played, which is the
// machine's clock. Once a second it tells the page its figures (gaps, late).
import { FmSampleQueue, TellEveryFrames } from "./sound_queue.mjs";

class FmSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = new FmSampleQueue();
    this.reportedAt = 0;
    this.toldAt = 0;
    this.machine = null;  // the port to the machine's worker
    this.port.onmessage = (event) => {
      if (!event.data.machine) return;
      this.machine = event.data.machine;
      this.machine.onmessage = (message) => this.queue.take(message.data, currentFrame);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    this.queue.fill(out, currentFrame);
    const played = currentFrame + out.length;
    if (this.machine && played - this.toldAt >= TellEveryFrames) {
      this.toldAt = played;
      this.machine.postMessage({ played });
    }
    if (currentFrame - this.reportedAt >= sampleRate) {
      this.reportedAt = currentFrame;
      this.port.postMessage(this.queue.figures(played));
    }
    return true;
  }
}
registerProcessor("fm-sound", FmSound);
