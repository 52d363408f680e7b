// The keys, clicks and touches of the page. A host key is the page's own
// (key_table.mjs); any other key of the machine's goes to it. Touch: a tap is
// a keystroke (the space bar); a touch held longer than HoldMs is the left
// Shift key, held until the touch ends. One touch at a time; others are let be.
import { keyOf, modifiersOf } from "./key_table.mjs";

const HoldMs = 300;

// page: state() (the run's state: ready, running, ...), running() (a machine to take keys),
// start(at), key(code, down, repeat, modifiers), hostKey(action), locks(event), release(),
// canvasClick(), touchUser(); touch: the figures of touches taken (taps, holds, holding).
export function listenForInput({ stage, canvas, cover, fullscreenButton, page, touch }) {
  const hostKeysHeld = new Set();  // a host key's release is the page's too, whatever is held by then
  const touching = { id: null, timer: 0, held: false };

  function onKey(event, down) {
    page.locks(event);
    if (page.state() === "ready") {
      if (down && !event.repeat) page.start(event.timeStamp);
      event.preventDefault();
      return;
    }
    if (!page.running()) return;
    if (!down && hostKeysHeld.delete(event.code)) return void event.preventDefault();
    const modifiers = modifiersOf(event);
    const kind = keyOf(event.code, modifiers);
    if (kind && kind.host) {
      if (down) {
        hostKeysHeld.add(event.code);
        if (!event.repeat) page.hostKey(kind.host);
      }
      return void event.preventDefault();
    }
    if (!kind) return;
    page.key(event.code, down, event.repeat, modifiers);
    if (kind.keep) event.preventDefault();
  }

  function onTouchDown(event) {
    if (event.pointerType === "mouse" || touching.id !== null || event.target === fullscreenButton) return;
    page.touchUser();
    touching.id = event.pointerId;
    touching.held = false;
    if (!page.running() || page.state() === "ready") return;
    touching.timer = setTimeout(() => {
      touching.held = true;
      touch.holding = true;
      ++touch.holds;
      page.key("ShiftLeft", 1, false, 0);
    }, HoldMs);
  }

  function onTouchUp(event, cancelled) {
    if (event.pointerId !== touching.id) return;
    touching.id = null;
    clearTimeout(touching.timer);
    if (page.state() === "ready") {
      if (!cancelled) page.start(event.timeStamp);
      return;
    }
    if (!page.running()) return;
    if (touching.held) {
      touch.holding = false;
      page.key("ShiftLeft", 0, false, 0);
    } else if (!cancelled) {
      ++touch.taps;
      page.key("Space", 1, false, 0);
      page.key("Space", 0, false, 0);
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  addEventListener("keydown", (event) => onKey(event, 1));
  addEventListener("keyup", (event) => onKey(event, 0));
  // Keys held while the page loses the keyboard would stay down in the machine.
  addEventListener("blur", () => page.release());
  cover.addEventListener("click", (event) => { page.locks(event); page.start(event.timeStamp); });
  canvas.addEventListener("click", (event) => { page.locks(event); page.canvasClick(); });
  stage.addEventListener("dblclick", (event) => { if (event.target !== cover) toggleFullscreen(); });
  stage.addEventListener("pointerdown", onTouchDown);
  stage.addEventListener("pointerup", (event) => onTouchUp(event, false));
  stage.addEventListener("pointercancel", (event) => onTouchUp(event, true));
  // The stage is no document to scroll, zoom or select in; nor does a touch make a click of its
  // own. The help is a text to scroll and select.
  for (const type of ["touchstart", "touchmove", "touchend"]) {
    stage.addEventListener(type, (event) => {
      if (event.cancelable && event.target !== fullscreenButton && page.state() !== "help") event.preventDefault();
    }, { passive: false });
  }
  fullscreenButton.addEventListener("click", (event) => { toggleFullscreen(); event.currentTarget.blur(); });
  stage.tabIndex = -1;
}
