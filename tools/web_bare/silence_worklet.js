// The bare page's sound: a worklet that plays silence, a block each call, on the audio thread.
class Silence extends AudioWorkletProcessor {
  process(inputs, outputs) {
    outputs[0][0].fill(0);
    return true;
  }
}
registerProcessor("silence", Silence);
