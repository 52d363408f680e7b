// The page around the machine (intro.js, intro.wasm): the cover that waits
// for a click or a tap (browsers start sound only after one), the canvas drawn
// at each animation frame, the lock lights, the keyboard and touch, the
// sound's clock, and a new machine when the show is played again.
//
// The same script runs in the folder build, served (index.html beside
// intro.js, intro.wasm and sound_worklet.js), and in the single file
// korvel.html (tools/web_single_file.py), which holds the program as base64
// in #intro-wasm and the worklet's source in #sound-worklet.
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
// Ctrl+F11 and Ctrl+F12 the volume) are the page's: web_keys.cpp names them.
// What a test reads is in window.intro (below).
"use strict";
(() => {
  const FmRate = 49716;             // the chip's own rate: one sample every 24 timer cycles
  const CyclesPerSample = 24;
  const PitHz = 1193182;
  const Strip = 16;                 // the strip below the picture: the lights, the caption
  const VolumeStep = 10;
  const embeddedProgram = document.getElementById("intro-wasm");
  const embeddedWorklet = document.getElementById("sound-worklet");

  const query = new URLSearchParams(location.search);
  const virtualClock = query.get("clock") === "virtual";
  const keepSeconds = Number(query.get("keep-samples") || 0);
  // The level meter (intro.sound.level()) is for tests: the pages they open keep samples.
  const metered = keepSeconds > 0;

  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  // Desynchronized: each picture goes to the screen without waiting on the page's own frame work.
  const context2d = canvas.getContext("2d", { alpha: false, desynchronized: true });
  const cover = document.getElementById("cover");
  const caption = document.getElementById("caption");
  const linesRegion = document.getElementById("lines");
  const strip = document.getElementById("strip");
  const fullscreenButton = document.getElementById("fullscreen");
  const lightsShown = [["num-light", 2], ["caps-light", 4], ["scroll-light", 1]].map(
    ([id, bit]) => ({ element: document.getElementById(id), bit }));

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
             level: () => soundLevel(),              // with keep-samples, the level played now (RMS, 0-1)
             },
    paused: false,
    said: [],             // what the program printed (its messages), oldest first
    drawn: 0,             // pictures put on the canvas
    // Frames the program has presented in this run.
    framesPresented: () => (machine ? machine._web_frames_presented() : 0),
    // The captions the strip may show to this page's user, by name (for the checks of their fit).
    captions: () => Object.fromEntries(Object.keys(CaptionWords).map((name) => [name, captionText(name)])),
    // The machine's display is the text screen (textMode follows once it is drawn).
    machineTextMode: () => !!machine && machine._web_text_mode() === 1,
    textMemory: () => machine && base64(machine.HEAPU8.subarray(machine._web_text_memory(), machine._web_text_memory() + 4000)),
    // The canvas's own pixels (not as the page scales them): {width, height, rgba (base64)}.
    canvasPixels: () => {
      const image = context2d.getImageData(0, 0, canvas.width, canvas.height);
      return { width: image.width, height: image.height, rgba: base64(new Uint8Array(image.data.buffer)) };
    },
    samples: () => {
      if (!machine) return null;
      const at = machine._web_kept_samples(), count = machine._web_kept_sample_count();
      return base64(machine.HEAPU8.subarray(at, at + count * 2));
    },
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

  // --- the sound and its clock ---

  const sound = {
    context: null, node: null,
    failed: false,               // no sound on this page: real time paces the machine
    mode: "none",                // waiting (for the sound to begin), sound, wall
    waitingSince: 0,
    start: 0,                    // the context frame of the run's sample 0
    lastTime: -1, lastStepAt: 0, // the player's frame count as last read, and when it last moved
    wallAnchor: 0, cyclesAnchor: 0,
    reached: 0,                  // the clock never goes back
    pending: [],                 // blocks rendered while waiting for the sound to begin
    ready: false,                // the player is there
    send: null,                  // a message to the player: (message, transfer)
    playedFrame: null,           // the player's count of frames played
    stepMs: 0,                   // the count moves by steps of up to this long
    keep: null,
    gain: null,                  // the volume, between the player and the speakers
    meter: null,                 // an AnalyserNode after the gain, for tests
    pausedAt: 0,                 // when the pause began (performance.now())
    pausedFrame: 0,              // the player's frame count then
  };
  // A sound that has not begun by then is not waited for. Firefox takes up to 2 s to start the
  // sound of a page loaded again (while the last page's sound is let go).
  const SoundWaitMs = 4000;
  const StartMarginSamples = 1024;
  const ScriptBufferSamples = 1024;

  // The player of the sound: an AudioWorklet where the page may have one (a secure
  // context: https or this computer), a ScriptProcessor on the page's thread elsewhere,
  // or where the worklet cannot be loaded.
  async function openSound() {
    if (sound.context || sound.failed) return;
    try {
      const context = new AudioContext({ sampleRate: FmRate, latencyHint: "interactive" });
      sound.context = context;
      const resumed = context.resume();
      sound.gain = context.createGain();
      sound.gain.connect(context.destination);
      if (metered) {
        sound.meter = context.createAnalyser();
        sound.gain.connect(sound.meter);
      }
      setGain();
      let worklet = false;
      if (context.audioWorklet && query.get("sound") !== "script") {
        try {
          await context.audioWorklet.addModule(workletSource());
          worklet = true;
        } catch (error) {
          console.warn("korvel: no sound worklet (" + error + "); a ScriptProcessor plays the sound");
        }
      }
      if (worklet) {
        const node = new AudioWorkletNode(context, "fm-sound", { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
        node.connect(sound.gain);
        node.port.onmessage = (event) => Object.assign(intro.sound, event.data);
        sound.send = (message, transfer) => node.port.postMessage(message, transfer);
        // The worklet plays the context's frames as they come: its time is the player's frame count.
        sound.playedFrame = () => Math.round(context.currentTime * FmRate);
        sound.stepMs = 12;
        intro.sound.player = "worklet";
      } else {
        if (typeof FmSampleQueue !== "function") await loadScript(workletSource());
        const queue = new FmSampleQueue();
        const node = context.createScriptProcessor(ScriptBufferSamples, 0, 1);
        // The player's frames are the samples it has handed out, one buffer after another, as
        // the window's sound device counts them: a late call of the page's thread moves them on
        // by a buffer all the same, so the sound's clock is what was played, never ahead of it.
        let handedOut = 0;
        node.onaudioprocess = (event) => {
          const out = event.outputBuffer.getChannelData(0);
          queue.fill(out, handedOut);
          handedOut += out.length;
          Object.assign(intro.sound, queue.figures(handedOut));
        };
        node.connect(sound.gain);
        sound.keep = node;  // a node nothing holds stops being called
        sound.send = (message) => queue.take(message, handedOut);
        sound.playedFrame = () => handedOut;
        sound.stepMs = (ScriptBufferSamples * 1000) / FmRate;
        intro.sound.player = "script";
      }
      await resumed;
      intro.sound.rate = context.sampleRate;
      sound.ready = true;
    } catch (error) {
      sound.failed = true;
      console.warn("korvel: no sound (" + error + "); the show runs silently");
    }
  }

  // The worklet's module: the file beside the page, or the source the single file holds as a
  // data: address (chromium loads no worklet from a Blob of a page opened from a disk, whose
  // origin is opaque: "a dependency or cross-origin script failed to load").
  function workletSource() {
    if (!embeddedWorklet) return "sound_worklet.js";
    return "data:text/javascript;charset=utf-8," + encodeURIComponent(embeddedWorklet.textContent);
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error("cannot load " + src));
      document.head.appendChild(script);
    });
  }

  // The volume as set (0-100, on a square law, as a volume knob is heard), 0 when muted.
  function setGain() {
    const level = intro.sound.muted ? 0 : (intro.sound.volume / 100) ** 2;
    intro.sound.gain = level;
    if (sound.gain) sound.gain.gain.value = level;
  }

  function soundLevel() {
    if (!sound.meter) return null;
    const samples = new Float32Array(sound.meter.fftSize);
    sound.meter.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const v of samples) sum += v * v;
    return Math.sqrt(sum / samples.length);
  }

  // Pause stops the machine (web_pause), the sound's clock and the sound itself: the player
  // plays silence, and on again the run's samples go on from where they stood, sample 0's
  // place moved on by the frames the pause lasted. (The audio context itself goes on:
  // chromium's did not always run again after a suspend.)
  function setPaused(paused) {
    if (paused === intro.paused || !machine) return;
    intro.paused = paused;
    const now = performance.now();
    const playing = sound.mode === "sound";
    if (paused) {
      sound.pausedAt = now;
      if (playing) {
        sound.pausedFrame = sound.playedFrame();
        sound.send({ pause: true });
      }
    } else {
      const stood = now - sound.pausedAt;
      sound.waitingSince += stood;
      sound.wallAnchor += stood;
      sound.lastStepAt = now;
      if (playing) {
        const frame = sound.playedFrame();
        sound.start += frame - sound.pausedFrame;
        sound.lastTime = frame;
        sound.send({ pause: false, start: sound.start });
      }
    }
    machine._web_pause(paused ? 1 : 0);
    showCaption();
  }

  // A run's clock: the sound's from its first sample on; the machine holds at its first pace point till then.
  function startClock() {
    sound.reached = 0;
    sound.pending = [];
    sound.mode = "waiting";
    sound.waitingSince = performance.now();
    intro.sound.clock = "waiting";
  }

  function clockFrom(mode, now) {
    sound.mode = mode;
    intro.sound.clock = mode;
    if (mode === "wall") {
      sound.wallAnchor = now;
      sound.cyclesAnchor = sound.reached;
      return;
    }
    // Sample 0 plays a little after the player's present frame: the audio thread is ahead of
    // the count the page reads by up to a device buffer, and the first samples are not to come late.
    sound.lastTime = sound.playedFrame();
    sound.start = sound.lastTime + StartMarginSamples;
    sound.lastStepAt = now;
    sound.send({ start: sound.start });
    for (const block of sound.pending) sound.send(block, [block.samples.buffer]);
    sound.pending = [];
  }

  // The machine time the sound has reached (timer cycles), real time without sound, -1 before either began.
  function clockCycles() {
    if (intro.paused) return sound.mode === "waiting" ? -1 : sound.reached;
    const now = performance.now();
    if (sound.mode === "waiting") {
      const context = sound.context;
      if (sound.ready && context.state === "running" && context.sampleRate === FmRate && sound.playedFrame() > 0) {
        clockFrom("sound", now);
      } else if (sound.failed || now - sound.waitingSince > SoundWaitMs) {
        clockFrom("wall", now);
      } else {
        return -1;
      }
    }
    let cycles;
    if (sound.mode === "sound") {
      const frame = sound.playedFrame();
      if (frame !== sound.lastTime) {
        sound.lastTime = frame;
        sound.lastStepAt = now;
      } else if (now - sound.lastStepAt > 500 && !document.hidden) {
        // The sound stopped moving (a device gone): real time from here on.
        clockFrom("wall", now);
      }
      // The count moves a buffer at a time; between two moves, real time, up to one step.
      const samples = frame - sound.start + Math.min(now - sound.lastStepAt, sound.stepMs) * FmRate / 1000;
      if (sound.mode === "sound") cycles = samples * CyclesPerSample;
    }
    if (sound.mode === "wall") cycles = sound.cyclesAnchor + (now - sound.wallAnchor) * PitHz / 1000;
    sound.reached = Math.max(sound.reached, cycles);
    return sound.reached;
  }

  // --- the machine ---

  let compiled = null;     // the WebAssembly module, compiled once for every run
  let browserLocks = 0;    // the keyboard's lock states as the last event told them, as lock lights
  let machine = null;      // the running machine's module
  let prepared = null;     // the first run's module, made while the cover waits
  let exited = false;      // the program has ended: a key plays the show again

  const NeedsServer = "korvel: opened from a disk, this page cannot load intro.wasm: open korvel.html beside it instead, " +
                      "or serve this folder (tools/serve_web.sh)";

  function compile() {
    if (embeddedProgram) {
      const text = atob(embeddedProgram.textContent.trim());
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      compiled = WebAssembly.compile(bytes);
    } else if (location.protocol === "file:") {
      // A browser fetches nothing beside a page opened from a disk.
      compiled = Promise.reject(new Error(NeedsServer));
    } else {
      const plain = () => fetch("intro.wasm").then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
      // A server that does not call it application/wasm still serves it.
      compiled = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch("intro.wasm")).catch(plain) : plain();
    }
    return compiled;
  }

  // A module of the program for run `run`, its machine not yet started.
  async function createMachine(run) {
    const wasm = await compiled;
    // What the program prints is its messages (a runtime error, a host's failure): kept for
    // the cover, which shows them if the run ends with an error.
    const said = (line) => { if (run === intro.runs) intro.said.push(line); };
    return createIntro({
      page: pageSide(run),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
        return {};
      },
      print: said,
      printErr: said,
      onAbort: (what) => pageError("the program stopped: " + what),
    });
  }

  // The query read as the program reads its command line (page_options.cpp), before the click:
  // null for a run, else {help, message}.
  function checkQuery(module) {
    const args = ["korvel", ...queryParts()];
    const encoded = args.map((arg) => new TextEncoder().encode(arg));
    const size = encoded.reduce((n, bytes) => n + bytes.length + 1, 0);
    if (size > module._web_arguments_size()) return { help: false, message: "korvel: the address's query is too long" };
    let at = module._web_arguments();
    for (const bytes of encoded) {
      module.HEAPU8.set(bytes, at);
      module.HEAPU8[at + bytes.length] = 0;
      at += bytes.length + 1;
    }
    const answer = module._web_check_arguments(args.length);
    return answer === 0 ? null : { help: answer === 1, message: module.UTF8ToString(module._web_message()) };
  }

  // What the web host calls (web_host.cpp), bound to one run.
  function pageSide(run) {
    const current = () => run === intro.runs;
    return {
      frame(number, crc, time) {
        if (!current()) return;
        intro.frames.push(crc);
        intro.frameTimes.push(time);
      },
      nextSlice,
      lights(bits) {
        if (!current()) return;
        intro.lights = bits;
        for (const light of lightsShown) light.element.classList.toggle("lit", (bits & light.bit) !== 0);
      },
      sound(samples, first) {
        if (!current() || sound.mode === "wall") return;
        const block = { first, samples: new Int16Array(samples) };
        if (sound.mode === "waiting") sound.pending.push(block);
        else sound.send(block, [block.samples.buffer]);
      },
      lines(time, lines, newest) {
        if (!current()) return;
        intro.lines.push([time, lines, newest]);
        // One line at a time for a screen reader: the one that just came, nothing once they have gone.
        if (newest || !lines) linesRegion.textContent = newest;
      },
      clock: clockCycles,
      showEnded() {
        if (!current()) return;
        intro.showEnded = true;
        intro.state = "ended";
        // The show prints only when it stops on an error (a runtime error), in text mode.
        if (intro.said.length) return void showFailure(runError(null));
        showCaption();
      },
      exit(code) {
        if (!current()) return;
        intro.exitCode = code;
        intro.ends.push({ run, code, frames: intro.framesPresented() });
        intro.state = "ended";
        exited = true;
        if (sound.ready) sound.send({ ended: true });
        setPaused(false);
        notice = null;
        // What the program said before it ended with an error (a runtime error) is the run's news.
        if (code !== 0 && intro.said.length) return void (intro.state !== "failed" && showFailure(runError(code)));
        // A key after the show's own end has been pressed already: play again at once.
        if (intro.showEnded) return void setTimeout(playAgain, 0);
        showCaption();
      },
      failed(message) {
        if (!current()) return;
        showFailure(message);
      },
    };
  }

  async function startMachine() {
    const run = ++intro.runs;
    Object.assign(intro, { frames: [], frameTimes: [], lines: [], exitCode: null, showEnded: false, state: "running", said: [] });
    linesRegion.textContent = "";
    intro.timing.firstFrame = null;
    exited = false;
    showCaption();
    const module = prepared || await createMachine(run);
    prepared = null;
    if (run !== intro.runs) return;
    machine = module;
    module._web_configure(browserLocks);
    startClock();
    if (sound.ready) sound.send({ ended: true });
    intro.timing.main = performance.now();
    module.callMain(queryParts());
  }

  // The click or key on the cover; `at` is when the event came (its time stamp).
  async function start(at) {
    if (intro.state !== "ready") return;
    intro.state = "starting";
    intro.timing.start = at;
    cover.classList.add("hidden");
    stage.focus();
    // The sound is opened once the first frame stands (draw): opening it takes the page's
    // thread for a while, and the machine's clock waits for it (startClock).
    if (virtualClock) sound.failed = true;
    await startMachine();
  }

  function playAgain() {
    if (!exited) return;
    intro.timing.start = performance.now();
    startMachine();
  }

  // The end of the machine's slice (web_host.cpp): the picture it left is drawn, and it goes
  // on at the next animation frame (frame, below). A hidden page has no animation frames:
  // there it goes on after a moment.
  let sliceWaiting = null;
  function nextSlice() {
    draw();
    return new Promise((resolve) => {
      sliceWaiting = resolve;
      if (document.hidden) setTimeout(endSliceWait, HiddenSliceMs);
    });
  }
  const HiddenSliceMs = 40;
  function endSliceWait() {
    const resolve = sliceWaiting;
    sliceWaiting = null;
    if (resolve) resolve();
  }
  // A page hidden while the machine waits for an animation frame would wait till it is shown.
  document.addEventListener("visibilitychange", () => { if (document.hidden) setTimeout(endSliceWait, HiddenSliceMs); });

  // --- the picture ---

  // The largest 4:3 picture in the middle of the page with the strip right under it, as the
  // window places them; again whenever the stage's size changes.
  function layout() {
    const width = stage.clientWidth, height = stage.clientHeight - Strip;
    const w = 4 * Math.max(1, Math.floor(Math.min(width / 4, height / 3)));
    const h = (w / 4) * 3;
    const left = Math.floor((width - w) / 2), top = Math.floor((height - h) / 2);
    for (const element of [canvas, cover]) {
      Object.assign(element.style, { left: left + "px", top: top + "px", width: w + "px", height: h + "px" });
    }
    strip.style.top = (top + h) + "px";
    // Num, Caps, Scroll from left to right, as on the keyboard, below the picture's right edge.
    lightsShown.forEach((light, i) => { light.element.style.left = (left + w - 8 - (3 - i) * 22) + "px"; });
    fullscreenButton.style.marginLeft = left + "px";
    // The caption from the button to a little before the Num light.
    caption.style.maxWidth = Math.max(0, w - 8 - 3 * 22 - 8 - fullscreenButton.offsetWidth) + "px";
  }

  // Each animation frame: a machine waiting for it runs its slice (once this callback has
  // returned, as the promise's continuation), which draws at its end; otherwise the picture
  // as it stands (a machine on virtual time, or one that has ended).
  function frame() {
    requestAnimationFrame(frame);
    if (sliceWaiting) endSliceWait();
    else draw();
  }

  let picture = null;       // the ImageData over the machine's picture, made again when it moves
  function draw() {
    if (!machine) return;
    if (!machine._web_draw()) return;
    const width = machine._web_picture_width(), height = machine._web_picture_height();
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    intro.textMode = machine._web_text_mode() === 1;
    canvas.classList.toggle("text", intro.textMode);
    const at = machine._web_picture();
    // The picture's memory stays where it is while its size does (the heap may grow and move).
    if (!picture || picture.data.buffer !== machine.HEAPU8.buffer || picture.at !== at || picture.width !== width ||
        picture.height !== height) {
      picture = new ImageData(new Uint8ClampedArray(machine.HEAPU8.buffer, at, width * height * 4), width, height);
      picture.at = at;
    }
    context2d.putImageData(picture, 0, 0);
    ++intro.drawn;
    if (intro.timing.firstFrame === null && intro.framesPresented() > 0) {
      intro.timing.firstFrame = performance.now();
      // Still within the click's activation, which lets sound begin.
      if (!sound.context && !sound.failed) setTimeout(openSound, 0);
    }
  }

  // --- the caption and the cover ---

  // A touch screen's user is told of taps; anyone else of keys (a first touch changes it).
  let touchUser = navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches;

  // The strip's captions, each short enough for the strip under a phone's picture (390 px wide):
  // [for a keyboard's user, for a touch user].
  const CaptionWords = {
    none: ["", ""],
    showEnded: ["the show has ended: press a key to play again", "the show has ended: tap to play again"],
    runEnded: ["the run has ended: press a key to play again", "the run has ended: tap to play again"],
    paused: ["paused: Alt+Pause or Ctrl+F8 goes on", "paused"],
    volume: ["volume %", "volume %"],
    muted: ["muted: Ctrl+F10 for sound", "muted"],
  };
  const NoticeMs = 2000;
  let notice = null;       // {name, until}: the volume shown for a moment over the state's caption

  function captionText(name) {
    return CaptionWords[name][touchUser ? 1 : 0].replace("%", String(intro.sound.volume));
  }

  // The caption of the moment: paused, a volume just changed, or the run's state.
  function showCaption() {
    let name = "none";
    if (notice && performance.now() < notice.until) name = notice.name;
    else if (intro.paused) name = "paused";
    else if (intro.state === "ended") name = intro.showEnded && !exited ? "showEnded" : "runEnded";
    caption.textContent = captionText(name);
  }

  function showNotice(name) {
    notice = { name, until: performance.now() + NoticeMs };
    showCaption();
    setTimeout(showCaption, NoticeMs + 10);
  }

  function showCover() {
    if (intro.state !== "ready") return;
    cover.className = "";
    cover.innerHTML = touchUser
      ? "tap to start<small>tap to end the credits, then touch and hold</small>"
      : "click to start<small>press a key to end the credits, then hold Shift &middot; double-click for fullscreen</small>";
  }

  // A run's error: what the program said, and the code it ended with.
  function runError(code) {
    const lines = intro.said.filter((line) => line.trim() !== "");
    let text = "korvel: the show stopped" + (code === null ? "" : " with code " + code) + ": " + lines.slice(-3).join(" ");
    // Turbo Pascal's runtime error 203 was the heap's: too little memory for the depth buffer.
    if (/Runtime error 203/.test(text)) {
      text += " (out of memory: " + (query.has("memory-kb") ? "?memory-kb=" + query.get("memory-kb") + " gives" :
                                     "the machine gives") + " the show less than it needs; 512, the default, is enough)";
    }
    return text;
  }

  // An error of the page's own script or of the program: on the cover, so that a person sees it.
  function pageError(what) {
    if (intro.state === "failed") return;
    showFailure("korvel: the page stopped: " + what);
  }
  addEventListener("error", (event) => pageError(event.message || String(event.error)));
  addEventListener("unhandledrejection", (event) => pageError(String(event.reason && event.reason.message || event.reason)));

  function showFailure(message) {
    intro.state = "failed";
    intro.message = message;
    cover.className = "";
    cover.textContent = message;
  }

  // The page's help: a list to read, from the top of the picture, scrolled there if it is longer.
  function showHelp(message) {
    intro.state = "help";
    intro.message = message;
    cover.className = "help";
    const text = document.createElement("pre");
    text.textContent = message;
    cover.replaceChildren(text);
  }

  // --- keys, clicks, touch, fullscreen ---

  // Keys the browser keeps for itself: reload, fullscreen, its tools, and anything with Ctrl or Meta.
  const BrowserKeys = new Set(["F5", "F11", "F12"]);

  // The host keys' answers from web_key (web_keys.cpp), above its bits 1 and 2.
  const HostKeyShift = 4;
  const HostActions = [null, quit, togglePause, toggleMute, () => changeVolume(-VolumeStep), () => changeVolume(VolumeStep)];
  const hostKeysHeld = new Set();  // a host key's release is the page's too, whatever is held by then

  function quit() {
    if (!exited) machine._web_quit();
  }

  function togglePause() {
    if (!exited) setPaused(!intro.paused);
  }

  function toggleMute() {
    intro.sound.muted = !intro.sound.muted;
    setGain();
    showNotice(intro.sound.muted ? "muted" : "volume");
  }

  function changeVolume(by) {
    intro.sound.volume = Math.max(0, Math.min(100, intro.sound.volume + by));
    intro.sound.muted = false;
    setGain();
    showNotice("volume");
  }

  // A key to the machine (web_keys.cpp), by its KeyboardEvent.code: written where the machine
  // reads it. Answers the machine's bits: 1 taken, 2 a key that may end a screen left standing,
  // and a host key's action above them, which the show never sees.
  function machineKey(code, down, repeat, modifiers = 0) {
    const at = machine._web_key_code(), name = code.slice(0, 31);
    for (let i = 0; i < name.length; ++i) machine.HEAPU8[at + i] = name.charCodeAt(i) & 0x7F;
    machine.HEAPU8[at + name.length] = 0;
    const answer = machine._web_key(down, repeat ? 1 : 0, modifiers);
    const action = answer >> HostKeyShift;
    if (action) {
      if (down && !repeat) HostActions[action]();
      return answer;
    }
    // A key after the end plays again: the final screen takes it first, a run that has ended at once.
    if (down && (answer & 2) && intro.state === "ended") {
      if (exited) playAgain();
      else machine._web_key_after_end();
    }
    return answer;
  }

  // The lock states the browser knows at an event: the machine starts with them (web_configure).
  function noteLocks(event) {
    if (!event.getModifierState) return;
    browserLocks = (event.getModifierState("ScrollLock") ? 1 : 0) | (event.getModifierState("NumLock") ? 2 : 0) |
                   (event.getModifierState("CapsLock") ? 4 : 0);
  }

  function onKey(event, down) {
    noteLocks(event);
    if (intro.state === "ready") {
      if (down && !event.repeat) start(event.timeStamp);
      event.preventDefault();
      return;
    }
    if (!machine || intro.state === "failed") return;
    if (!down && hostKeysHeld.delete(event.code)) return void event.preventDefault();
    const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0);
    const answer = machineKey(event.code, down, event.repeat, modifiers);
    if (answer >> HostKeyShift) {
      if (down) hostKeysHeld.add(event.code);
      return void event.preventDefault();
    }
    if ((answer & 1) && !BrowserKeys.has(event.code) && !event.ctrlKey && !event.metaKey) event.preventDefault();
  }

  // Touch: a tap is a keystroke (the space bar); a touch held longer than HoldMs is the left
  // Shift key, held until the touch ends. One touch at a time; others are let be.
  const HoldMs = 300;
  const touching = { id: null, timer: 0, held: false };

  function onTouchDown(event) {
    if (event.pointerType === "mouse" || touching.id !== null || event.target === fullscreenButton) return;
    touchUser = true;
    touching.id = event.pointerId;
    touching.held = false;
    if (!machine || intro.state === "failed" || intro.state === "ready") return;
    touching.timer = setTimeout(() => {
      touching.held = true;
      intro.touch.holding = true;
      ++intro.touch.holds;
      if (machine) machineKey("ShiftLeft", 1, false);
    }, HoldMs);
  }

  function onTouchUp(event, cancelled) {
    if (event.pointerId !== touching.id) return;
    touching.id = null;
    clearTimeout(touching.timer);
    if (intro.state === "ready") {
      if (!cancelled) start(event.timeStamp);
      return;
    }
    if (!machine || intro.state === "failed") return;
    if (touching.held) {
      intro.touch.holding = false;
      machineKey("ShiftLeft", 0, false);
    } else if (!cancelled) {
      ++intro.touch.taps;
      machineKey("Space", 1, false);
      machineKey("Space", 0, false);
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  addEventListener("keydown", (event) => onKey(event, 1));
  addEventListener("keyup", (event) => onKey(event, 0));
  // Keys held while the page loses the keyboard would stay down in the machine.
  addEventListener("blur", () => { if (machine) machine._web_release_keys(); });
  cover.addEventListener("click", (event) => { noteLocks(event); start(event.timeStamp); });
  canvas.addEventListener("click", (event) => { noteLocks(event); if (intro.state === "ended" && exited) playAgain(); });
  stage.addEventListener("dblclick", (event) => { if (event.target !== cover) toggleFullscreen(); });
  stage.addEventListener("pointerdown", onTouchDown);
  stage.addEventListener("pointerup", (event) => onTouchUp(event, false));
  stage.addEventListener("pointercancel", (event) => onTouchUp(event, true));
  // The stage is no document to scroll, zoom or select in; nor does a touch make a click of its
  // own. The help is a text to scroll and select.
  for (const type of ["touchstart", "touchmove", "touchend"]) {
    stage.addEventListener(type, (event) => {
      if (event.cancelable && event.target !== fullscreenButton && intro.state !== "help") event.preventDefault();
    }, { passive: false });
  }
  fullscreenButton.addEventListener("click", (event) => { toggleFullscreen(); event.currentTarget.blur(); });
  stage.tabIndex = -1;

  compile().then(() => createMachine(1)).then((module) => {
    intro.timing.loaded = performance.now();
    const problem = checkQuery(module);
    if (problem && problem.help) return showHelp(problem.message);
    if (problem) return showFailure(problem.message);
    prepared = module;
    intro.state = "ready";
    showCover();
  }, (error) => {
    showFailure(error.message === NeedsServer ? NeedsServer : "korvel: cannot load intro.wasm (" + error + ")");
  });
  new ResizeObserver(layout).observe(stage);
  layout();
  intro.sound.volume = query.has("volume") ? Number(query.get("volume")) : 100;
  setGain();
  requestAnimationFrame(frame);
})();
