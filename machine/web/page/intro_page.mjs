// The page around the machine: the cover that waits for a click or a tap
// (browsers start sound only after one), the canvas drawn at each animation
// frame, the lock lights, the keyboard and touch, the sound's player, and a
// new machine when the show is played again. The machine itself runs in a
// worker (machine_worker.mjs) and sends its sound straight to the player, so
// a busy main thread holds up neither.
//
// The same script runs in the folder build, served (index.html beside
// intro_page.js, machine_worker.js, intro.js, intro.wasm and sound_worklet.js),
// and in the single file korvel.html (tools/web_single_file.py), which holds
// the program gzipped as base64 in #intro-wasm, the worker's source (intro.js
// and machine_worker.js) in #machine-worker and the worklet's in #sound-worklet.
// tools/web_join.py joins each from its modules.
//
// The address's query holds host options as the command line has them,
// `name=value` for `--name=value` and `name` alone for a flag:
//   index.html?timer-seed=3&key-at=120&shift-at=12.5&frames=700
// and a few of the page's own: volume=N, and for tests
//   clock=virtual      the machine on virtual time as fast as it goes, without sound
//   keep-samples=S     the first S seconds of the rendered samples kept for intro.samples()
//   frame-list         each frame's CRC and time kept in intro.frames and intro.frameTimes
//   sound=script       the sound played by a ScriptProcessor, as where worklets are not allowed
// `help` shows the options a page takes (page_options.cpp), which reads and
// checks the whole query, the page's own parameters too, as soon as the
// program is loaded: a mistake shows on the cover at once.
// The host keys (Ctrl+F9 quit, Alt+Pause or Ctrl+F8 pause, Ctrl+F10 mute,
// Ctrl+F11 and Ctrl+F12 the volume) are the page's: web_key_table.h names them.
// What a test reads is in window.intro (below).
import { CapsLight, FmSampleRate, NumLight, ScrollLight, VolumeStep } from "./page_constants.mjs";
import { offerApp } from "./app.mjs";
import { CaptionWords, makeCover, runError } from "./cover.mjs";
import { listenForInput } from "./input.mjs";
import { makePicture } from "./picture.mjs";
import { gainOf, levelOf, openPlayer } from "./sound_player.mjs";

const embeddedProgram = document.getElementById("intro-wasm");
const embeddedWorker = document.getElementById("machine-worker");
const embeddedWorklet = document.getElementById("sound-worklet");

const query = new URLSearchParams(location.search);
const virtualClock = query.get("clock") === "virtual";
// The level meter (intro.sound.level()) is for tests: the pages they open keep samples.
const metered = Number(query.get("keep-samples") || 0) > 0;

const stage = document.getElementById("stage");
const canvas = document.getElementById("screen");
const cover = document.getElementById("cover");
const caption = document.getElementById("caption");
const linesRegion = document.getElementById("lines");
const strip = document.getElementById("strip");
const fullscreenButton = document.getElementById("fullscreen");

let running = false;     // a machine has started in the worker
let exited = false;      // the program has ended: a key plays the show again
let browserLocks = 0;    // the keyboard's lock states as the last event told them, as lock lights
let player = null;       // the sound's (sound_player.mjs)
let soundFailed = virtualClock;
let framesPresented = 0;
let machineTextMode = false;
let asked = 0;
const answers = new Map();

// What the page shows of a run, for the person watching and for tests.
const intro = window.intro = {
  state: "loading",     // loading, ready (the cover waits), running, ended, failed, help
  message: "",
  runs: 0,
  frames: [],           // with ?frame-list, frames[n - 1]: the CRC-32 of frame n's 64,000 bytes, as the trace has it
  frameTimes: [],       // with ?frame-list, frameTimes[n - 1]: the machine time frame n was presented at
  lights: 0,
  lines: [],            // each change of the credit lines on screen: [machine time, the lines, the newest or ""]
  exitCode: null,
  ends: [],             // every run's end, oldest first: {run, code, frames}
  textMode: false,      // the picture is the text screen
  touch: { taps: 0, holds: 0, holding: false },  // what touches the page took as keys
  showEnded: false,     // the show ended by itself: its final screen stands
  timing: { loaded: null, start: null, main: null, firstFrame: null },
  sound: { rate: null, player: null, gaps: 0, late: 0, buffered: 0, clock: "none",
           volume: 100, muted: false, gain: null,   // gain: the gain node's value as set
           level: () => levelOf(player && player.meter),  // with keep-samples, the level played now (RMS, 0-1)
           kept: 0,                                      // with keep-samples, the samples kept so far
           },
  paused: false,
  said: [],             // what the program printed (its messages), oldest first
  drawn: 0,             // pictures put on the canvas
  // Frames the program has presented in this run (as its worker last told).
  framesPresented: () => framesPresented,
  // The captions the strip may show to this page's user, by name (for the checks of their fit).
  captions: () => Object.fromEntries(Object.keys(CaptionWords).map((name) => [name, coverShown.captionText(name)])),
  // The machine's display is the text screen (textMode follows once it is drawn).
  machineTextMode: () => running && machineTextMode,
  // The 4,000 bytes of text memory, base64 (a promise: the worker has them).
  textMemory: () => ask("textMemory"),
  // The canvas's own pixels (not as the page scales them): {width, height, rgba (base64)}.
  canvasPixels: () => {
    const { width, height, rgba } = picture.pixels();
    return { width, height, rgba: base64(rgba) };
  },
  // The samples kept, base64 (a promise).
  samples: () => ask("samples"),
};

function base64(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The query's parts, name and value by turns, as the program reads them (page_options.cpp).
function queryParts() {
  const parts = [];
  for (const [name, value] of query) parts.push(name, value);
  return parts;
}

// --- the worker ---

const NeedsServer = "korvel: opened from a disk, this page cannot load intro.wasm: open korvel.html beside it instead, " +
                    "or serve this folder (tools/serve_web.sh)";

// A script the single file holds, as an address a worker or worklet loads: a data: address
// (chromium loads no worklet from a Blob of a page opened from a disk, whose origin is opaque:
// "a dependency or cross-origin script failed to load").
function embeddedAddress(element) {
  return "data:text/javascript;charset=utf-8," + encodeURIComponent(element.textContent);
}

function startWorker() {
  if (!embeddedWorker) return new Worker("machine_worker.js");
  return new Worker(URL.createObjectURL(new Blob([embeddedWorker.textContent], { type: "text/javascript" })));
}

// The program's bytes: unpacked from the single file, or fetched beside the page.
async function programBytes() {
  if (embeddedProgram) {
    const text = atob(embeddedProgram.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    if (embeddedProgram.dataset.packing !== "gzip") return bytes.buffer;
    return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();
  }
  // A browser fetches nothing beside a page opened from a disk.
  if (!worker) throw new Error(NeedsServer);
  const response = await fetch("intro.wasm");
  if (!response.ok) throw new Error("HTTP " + response.status);
  return response.arrayBuffer();
}

// A browser loads no worker beside a page opened from a disk.
const worker = embeddedWorker || location.protocol !== "file:" ? startWorker() : null;
if (worker) worker.onerror = (event) => pageError(event.message || "the machine's worker failed");
// A message to the machine's worker.
function tell(message, transfer) {
  if (worker) worker.postMessage(message, transfer || []);
}

function ask(what) {
  const id = ++asked;
  return new Promise((resolve) => {
    answers.set(id, resolve);
    tell({ ask: what, id });
  });
}

const fromWorker = (event) => {
  const m = event.data;
  if (m.picture) {
    if (m.run === intro.runs) picture.take(m);
    else tell({ pictureBack: m.picture }, [m.picture]);
  } else if (m.events) {
    if (m.run !== intro.runs) return;
    if (m.frames !== undefined) {
      framesPresented = m.frames;
      machineTextMode = m.textMode;
      intro.sound.kept = m.kept;
    }
    for (const e of m.events) machineEvent(e);
  } else if (m.answer) {
    const resolve = answers.get(m.answer);
    answers.delete(m.answer);
    if (resolve) resolve(m.value);
  } else if (m.loaded) {
    intro.timing.loaded = performance.now();
    if (m.problem && m.problem.help) return coverShown.showHelp(m.problem.message);
    if (m.problem) return coverShown.showFailure(m.problem.message);
    intro.state = "ready";
    coverShown.showCover();
  } else if (m.loadFailed) {
    coverShown.showFailure("korvel: cannot load intro.wasm (" + m.loadFailed + ")");
  }
};

if (worker) worker.onmessage = fromWorker;

// What the machine's worker says happened.
function machineEvent([what, ...args]) {
  switch (what) {
    case "frame":
      intro.frames.push(args[0]);
      intro.frameTimes.push(args[1]);
      break;
    case "lights":
      intro.lights = args[0];
      picture.setLights(args[0]);
      break;
    case "lines": {
      const [time, lines, newest] = args;
      intro.lines.push([time, lines, newest]);
      // One line at a time for a screen reader: the one that just came, nothing once they have gone.
      if (newest || !lines) linesRegion.textContent = newest;
      break;
    }
    case "clock":
      intro.sound.clock = args[0];
      break;
    case "said":
      intro.said.push(args[0]);
      break;
    case "showEnded":
      intro.showEnded = true;
      intro.state = "ended";
      // The show prints only when it stops on an error (a runtime error), in text mode.
      if (intro.said.length) return void coverShown.showFailure(runError(intro.said, null, memoryKb()));
      coverShown.showCaption();
      break;
    case "exit": {
      const [code, frames] = args;
      intro.exitCode = code;
      intro.ends.push({ run: intro.runs, code, frames });
      framesPresented = frames;
      intro.state = "ended";
      exited = true;
      intro.paused = false;
      coverShown.endNotice();
      // What the program said before it ended with an error (a runtime error) is the run's news.
      if (code !== 0 && intro.said.length) {
        if (intro.state !== "failed") coverShown.showFailure(runError(intro.said, code, memoryKb()));
        return;
      }
      // A key after the show's own end has been pressed already: play again at once.
      if (intro.showEnded) return void setTimeout(playAgain, 0);
      coverShown.showCaption();
      break;
    }
    case "again":
      if (intro.state === "ended" && exited) playAgain();
      break;
    case "failed":
      coverShown.showFailure(args[0]);
      break;
    case "abort":
      pageError("the program stopped: " + args[0]);
      break;
  }
}

function memoryKb() {
  return query.has("memory-kb") ? query.get("memory-kb") : null;
}

// --- the sound ---

async function openSound() {
  if (player || soundFailed) return;
  soundFailed = true;   // once
  try {
    const opened = await openPlayer({
      workletSource: embeddedWorklet ? embeddedAddress(embeddedWorklet) : "sound_worklet.js",
      useWorklet: query.get("sound") !== "script",
      metered,
      figures: (figures) => Object.assign(intro.sound, figures),
    });
    intro.sound.rate = opened.context.sampleRate;
    // A context at another rate would play the samples at the wrong pitch.
    if (opened.context.sampleRate !== FmSampleRate) throw new Error("the sound runs at " + opened.context.sampleRate + " Hz");
    player = opened;
    intro.sound.player = player.kind;
    setGain();
    tell({ player: player.port, stepMs: player.stepMs }, [player.port]);
  } catch (error) {
    console.warn("korvel: no sound (" + error + "); the show runs silently");
    tell({ player: null });
  }
}

function setGain() {
  const level = gainOf(intro.sound.volume, intro.sound.muted);
  intro.sound.gain = level;
  if (player) player.gain.gain.value = level;
}

// --- the run ---

function startMachine() {
  const run = ++intro.runs;
  Object.assign(intro, { frames: [], frameTimes: [], lines: [], exitCode: null, showEnded: false, state: "running", said: [] });
  framesPresented = 0;
  machineTextMode = false;
  linesRegion.textContent = "";
  intro.timing.firstFrame = null;
  exited = false;
  running = true;
  coverShown.showCaption();
  intro.timing.main = performance.now();
  tell({ start: run, locks: browserLocks });
}

// The click or key on the cover; `at` is when the event came (its time stamp).
function start(at) {
  if (intro.state !== "ready") return;
  intro.state = "starting";
  intro.timing.start = at;
  coverShown.hide();
  stage.focus();
  // The sound is opened once the first frame stands (frame, below): the machine's clock waits for it.
  if (virtualClock) tell({ player: null });
  startMachine();
}

function playAgain() {
  if (!exited) return;
  intro.timing.start = performance.now();
  startMachine();
}

function setPaused(paused) {
  if (paused === intro.paused || !running || exited) return;
  intro.paused = paused;
  tell({ pause: paused });
  coverShown.showCaption();
}

const hostActions = {
  quit: () => { if (!exited) tell({ quit: true }); },
  pause: () => setPaused(!intro.paused),
  mute: () => {
    intro.sound.muted = !intro.sound.muted;
    setGain();
    coverShown.showNotice(intro.sound.muted ? "muted" : "volume");
  },
  volumeDown: () => changeVolume(-VolumeStep),
  volumeUp: () => changeVolume(VolumeStep),
};

function changeVolume(by) {
  intro.sound.volume = Math.max(0, Math.min(100, intro.sound.volume + by));
  intro.sound.muted = false;
  setGain();
  coverShown.showNotice("volume");
}

// --- the picture, the cover, the keys ---

// A touch screen's user is told of taps; anyone else of keys (a first touch changes it).
let touchUser = navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches;

const picture = makePicture({ stage, canvas, cover, strip, caption, fullscreenButton,
                              giveBack: (buffer) => tell({ pictureBack: buffer }, [buffer]) });
const portrait = matchMedia("(orientation: portrait)");
const coverShown = makeCover({ intro, cover, caption, touch: () => touchUser, upright: () => touchUser && portrait.matches,
                               exited: () => exited });
// Turned while the cover waits: the hint comes or goes.
portrait.addEventListener("change", () => coverShown.showCover());

// An error of the page's own script or of the program: on the cover, so that a person sees it.
function pageError(what) {
  if (intro.state === "failed") return;
  coverShown.showFailure("korvel: the page stopped: " + what);
}
addEventListener("error", (event) => pageError(event.message || String(event.error)));
addEventListener("unhandledrejection", (event) => pageError(String(event.reason && event.reason.message || event.reason)));

// Each animation frame: the newest picture the machine sent.
function frame() {
  requestAnimationFrame(frame);
offerApp();
  const drawn = picture.draw();
  if (!drawn) return;
  intro.textMode = drawn.textMode;
  ++intro.drawn;
  if (intro.timing.firstFrame === null && framesPresented > 0) {
    intro.timing.firstFrame = performance.now();
    // Still within the click's activation, which lets sound begin.
    if (!player && !soundFailed) setTimeout(openSound, 0);
  }
}

listenForInput({
  stage, canvas, cover, fullscreenButton, touch: intro.touch,
  page: {
    state: () => intro.state,
    running: () => running && intro.state !== "failed",
    start,
    key: (code, down, repeat, modifiers) => tell({ key: { code, down, repeat, modifiers } }),
    hostKey: (action) => hostActions[action](),
    // The lock states the browser knows at an event: the machine starts with them.
    locks: (event) => {
      if (!event.getModifierState) return;
      browserLocks = (event.getModifierState("ScrollLock") ? ScrollLight : 0) |
                     (event.getModifierState("NumLock") ? NumLight : 0) | (event.getModifierState("CapsLock") ? CapsLight : 0);
    },
    release: () => { if (running) tell({ release: true }); },
    canvasClick: () => { if (intro.state === "ended" && exited) playAgain(); },
    touchUser: () => { touchUser = true; },
  },
});
document.addEventListener("visibilitychange", () => tell({ hidden: document.hidden }));

programBytes().then((program) => tell({ program, query: queryParts() }, [program]), (error) => {
  coverShown.showFailure(error.message === NeedsServer ? NeedsServer : "korvel: cannot load intro.wasm (" + error + ")");
});
new ResizeObserver(picture.layout).observe(stage);
picture.layout();
intro.sound.volume = query.has("volume") ? Number(query.get("volume")) : 100;
setGain();
requestAnimationFrame(frame);
offerApp();
