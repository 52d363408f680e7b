// The player of the sound, on the page's side: an AudioContext at the chip's
// own rate, the volume (a gain), a level meter for tests, and the player
// itself, an AudioWorklet where the page may have one (a secure context:
// https or this computer) or else a ScriptProcessor on the page's thread.
// The machine's worker talks to the player through a port of their own
// (openPlayer's `port`): samples to it, its played frames back.
import { FmSampleRate } from "./page_constants.mjs";
import { FmSampleQueue, TellEveryFrames } from "./sound_queue.mjs";

const ScriptBufferSamples = 1024;

// The volume as set (0-100, on a square law, as a volume knob is heard), 0 when muted.
export function gainOf(volume, muted) {
  return muted ? 0 : (volume / 100) ** 2;
}

// {context, gain, meter, port, kind, stepMs}; throws where there is no sound to have.
// workletSource: the worklet module's address; figures(f): the player's figures now and then.
export async function openPlayer({ workletSource, useWorklet, metered, figures }) {
  const context = new AudioContext({ sampleRate: FmSampleRate, latencyHint: "interactive" });
  const resumed = context.resume();
  const gain = context.createGain();
  gain.connect(context.destination);
  let meter = null;
  if (metered) {
    meter = context.createAnalyser();
    gain.connect(meter);
  }
  const channel = new MessageChannel();
  const player = { context, gain, meter, port: channel.port2, kind: null, stepMs: 0, keep: null };
  let worklet = false;
  if (context.audioWorklet && useWorklet) {
    try {
      await context.audioWorklet.addModule(workletSource);
      worklet = true;
    } catch (error) {
      console.warn("korvel: no sound worklet (" + error + "); a ScriptProcessor plays the sound");
    }
  }
  if (worklet) {
    const node = new AudioWorkletNode(context, "fm-sound", { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
    node.connect(gain);
    node.port.onmessage = (event) => figures(event.data);
    node.port.postMessage({ machine: channel.port1 }, [channel.port1]);
    player.kind = "worklet";
    // The count moves by tellings, a little over one apart.
    player.stepMs = (TellEveryFrames * 1000) / FmSampleRate + 2;
  } else {
    const queue = new FmSampleQueue();
    const node = context.createScriptProcessor(ScriptBufferSamples, 0, 1);
    // The player's frames are the samples it has handed out, one buffer after another, as
    // the window's sound device counts them: a late call of the page's thread moves them on
    // by a buffer all the same, so the sound's clock is what was played, never ahead of it.
    let handedOut = 0;
    const machine = channel.port1;
    machine.onmessage = (event) => queue.take(event.data, handedOut);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer.getChannelData(0);
      queue.fill(out, handedOut);
      handedOut += out.length;
      machine.postMessage({ played: handedOut });
      figures(queue.figures(handedOut));
    };
    node.connect(gain);
    player.keep = node;  // a node nothing holds stops being called
    player.kind = "script";
    player.stepMs = (ScriptBufferSamples * 1000) / FmSampleRate;
  }
  await resumed;
  return player;
}

// The level played now (RMS, 0-1), from the meter.
export function levelOf(meter) {
  if (!meter) return null;
  const samples = new Float32Array(meter.fftSize);
  meter.getFloatTimeDomainData(samples);
  let sum = 0;
  for (const v of samples) sum += v * v;
  return Math.sqrt(sum / samples.length);
}
