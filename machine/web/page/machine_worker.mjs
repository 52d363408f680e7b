// The machine in a worker of its own (the program, intro.js and intro.wasm,
// on the web host of machine/web/web_host.cpp): it runs in slices, up to the
// sound's clock and a lead, and renders the FM chip's samples, which it sends
// straight to the sound's player (sound_clock.mjs); so neither the machine nor
// its sound waits on the page's main thread. The page (intro_page.mjs) sends
// it the program, the query, the runs' starts, keys and pauses; the worker
// sends the page, at each of the machine's waits, what happened (one message:
// lights, lines, frames, the end) and the picture, in one of two buffers that
// the page hands back once it has drawn it.
import { KeyEndsScreen } from "./page_constants.mjs";
import { makeSoundClock } from "./sound_clock.mjs";

// The machine's next slice after this long (the page's animation frames' pace).
const SliceMs = 16;
// The page's picture buffers: one drawn, one on its way.
const PictureBuffers = 2;

let compiled = null;     // the WebAssembly module, compiled once for every run
let query = [];          // the address's query: name and value by turns
let run = 0;             // the page's number of the present run
let machine = null;      // the running machine's module
let prepared = null;     // the first run's module, made while the cover waits
let showEnded = false;
let exited = false;
let events = [];         // for the page, sent at the machine's next wait
const told = { frames: -1, textMode: -1, kept: -1 };
const freePictures = [];
let picturesOut = 0;
let endedTimer = 0;

// The program itself, where this worker was started from the folder build (the single file puts it first).
if (typeof createIntro !== "function") importScripts("intro.js");

const clock = makeSoundClock(() => performance.now(), (mode) => events.push(["clock", mode]));

function base64(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The picture, when it changed and the page has a buffer free for it.
function offerPicture() {
  if (!machine || picturesOut >= PictureBuffers || !machine._web_draw()) return;
  const width = machine._web_picture_width(), height = machine._web_picture_height(), size = width * height * 4;
  let buffer = freePictures.pop();
  if (!buffer || buffer.byteLength !== size) buffer = new ArrayBuffer(size);
  const at = machine._web_picture();
  new Uint8Array(buffer).set(machine.HEAPU8.subarray(at, at + size));
  ++picturesOut;
  postMessage({ picture: buffer, width, height, textMode: machine._web_picture_text_mode() === 1, run }, [buffer]);
}

// What happened since the last wait, to the page.
function flush() {
  offerPicture();
  const status = machine ? { frames: machine._web_frames_presented(), textMode: machine._web_text_mode(),
                             kept: machine._web_kept_sample_count() } : told;
  if (!events.length && status.frames === told.frames && status.textMode === told.textMode && status.kept === told.kept) return;
  Object.assign(told, status);
  postMessage({ run, events, frames: status.frames, textMode: status.textMode === 1, kept: status.kept });
  events = [];
}

// What the web host calls (web_host.cpp), bound to one run.
function pageSide(number) {
  const current = () => number === run;
  return {
    frame(n, crc, time) { if (current()) events.push(["frame", crc, time]); },
    lights(bits) { if (current()) events.push(["lights", bits]); },
    sound(samples, first) { if (current()) clock.sound(samples, first); },
    lines(time, lines, newest) { if (current()) events.push(["lines", time, lines, newest]); },
    clock: () => clock.cycles(),
    showEnded() {
      if (!current()) return;
      showEnded = true;
      events.push(["showEnded"]);
    },
    exit(code) {
      if (!current()) return;
      exited = true;
      clock.endRun();
      events.push(["exit", code, machine._web_frames_presented()]);
      // The final picture still blinks.
      endedTimer = setInterval(flush, 50);
    },
    failed(message) { if (current()) events.push(["failed", message]); },
    nextSlice() {
      flush();
      return new Promise((resolve) => setTimeout(resolve, SliceMs));
    },
    wait(ms) {
      flush();
      return new Promise((resolve) => setTimeout(resolve, ms));
    },
    waitForever() {
      flush();
      return new Promise(() => {});
    },
  };
}

// A module of the program for run `number`, its machine not yet started.
function createMachine(number) {
  // What the program prints is its messages (a runtime error, a host's failure), for the page's cover.
  const said = (line) => { if (number === run) events.push(["said", line]); };
  return createIntro({
    page: pageSide(number),
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
    print: said,
    printErr: said,
    onAbort: (what) => postMessage({ run, events: [["abort", String(what)]] }),
  });
}

// The query read as the program reads its command line (page_options.cpp), before the click:
// null for a run, else {help, message}.
function checkQuery(module) {
  const encoded = ["korvel", ...query].map((arg) => new TextEncoder().encode(arg));
  const size = encoded.reduce((n, bytes) => n + 4 + bytes.length, 0);
  if (size > module._web_arguments_size()) return { help: false, message: "korvel: the address's query is too long" };
  // Each part as its length and its bytes (page_options.h): a NUL in a value is read, not taken for its end.
  let at = module._web_arguments();
  for (const bytes of encoded) {
    new DataView(module.HEAPU8.buffer).setUint32(at, bytes.length, true);
    module.HEAPU8.set(bytes, at + 4);
    at += 4 + bytes.length;
  }
  const answer = module._web_check_arguments(encoded.length);
  return answer === 0 ? null : { help: answer === 1, message: module.UTF8ToString(module._web_message()) };
}

async function load(message) {
  query = message.query;
  try {
    compiled = await WebAssembly.compile(message.program);
    prepared = await createMachine(1);
  } catch (error) {
    return postMessage({ loadFailed: String(error) });
  }
  postMessage({ loaded: true, problem: checkQuery(prepared) });
}

async function start(message) {
  run = message.start;
  showEnded = false;
  exited = false;
  clearInterval(endedTimer);
  events = [];
  const module = prepared || await createMachine(run);
  prepared = null;
  if (message.start !== run) return;
  machine = module;
  Object.assign(told, { frames: -1, textMode: -1, kept: -1 });
  module._web_configure(message.locks);
  clock.startRun();
  module.callMain(query);
}

// A key to the machine (web_keys.cpp), by its KeyboardEvent.code, written where the machine reads it.
function key({ code, down, repeat, modifiers }) {
  if (!machine) return;
  const at = machine._web_key_code(), name = code.slice(0, 31);
  for (let i = 0; i < name.length; ++i) machine.HEAPU8[at + i] = name.charCodeAt(i) & 0x7F;
  machine.HEAPU8[at + name.length] = 0;
  const answer = machine._web_key(down, repeat ? 1 : 0, modifiers);
  // A key after the end plays again: the final screen takes it first, a run that has ended at once.
  if (down && (answer & KeyEndsScreen)) {
    if (exited) postMessage({ run, events: [["again"]] });
    else if (showEnded) machine._web_key_after_end();
  }
}

const answers = {
  samples() {
    if (!machine) return null;
    const at = machine._web_kept_samples(), count = machine._web_kept_sample_count();
    return base64(machine.HEAPU8.subarray(at, at + count * 2));
  },
  textMemory() {
    if (!machine) return null;
    return base64(machine.HEAPU8.subarray(machine._web_text_memory(), machine._web_text_memory() + 4000));
  },
};

onmessage = (event) => {
  const m = event.data;
  if (m.program) load(m);
  else if (m.start !== undefined) start(m);
  else if (m.key) key(m.key);
  else if (m.pictureBack) {
    --picturesOut;
    freePictures.push(m.pictureBack);
    offerPicture();
  } else if (m.player !== undefined) clock.setPlayer(m.player, m.stepMs);
  else if (m.pause !== undefined) {
    if (!machine || exited) return;
    clock.setPaused(m.pause);
    machine._web_pause(m.pause ? 1 : 0);
  } else if (m.quit) {
    if (machine && !exited) machine._web_quit();
  } else if (m.release) {
    if (machine) machine._web_release_keys();
  } else if (m.hidden !== undefined) clock.setHidden(m.hidden);
  else if (m.ask) postMessage({ answer: m.id, value: answers[m.ask]() });
};
