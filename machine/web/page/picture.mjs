// The picture and the strip under it: the largest 4:3 picture in the middle
// of the page with the strip right under it, as the window places them; the
// pictures the machine's worker sends, put on the canvas at the next
// animation frame (their buffers handed back once drawn); the lock lights.
import { CapsLight, LightStrip, NumLight, ScrollLight } from "./page_constants.mjs";

export function makePicture({ stage, canvas, cover, strip, caption, fullscreenButton, giveBack }) {
  // Desynchronized: each picture goes to the screen without waiting on the page's own frame work.
  const context2d = canvas.getContext("2d", { alpha: false, desynchronized: true });
  const lights = [["num-light", NumLight], ["caps-light", CapsLight], ["scroll-light", ScrollLight]].map(
    ([id, bit]) => ({ element: document.getElementById(id), bit }));
  let waiting = null;   // the newest picture not yet drawn: {picture, width, height, textMode}

  function layout() {
    const width = stage.clientWidth, height = stage.clientHeight - LightStrip;
    const w = 4 * Math.max(1, Math.floor(Math.min(width / 4, height / 3)));
    const h = (w / 4) * 3;
    const left = Math.floor((width - w) / 2), top = Math.floor((height - h) / 2);
    for (const element of [canvas, cover]) {
      Object.assign(element.style, { left: left + "px", top: top + "px", width: w + "px", height: h + "px" });
    }
    strip.style.top = (top + h) + "px";
    // Num, Caps, Scroll from left to right, as on the keyboard, below the picture's right edge.
    lights.forEach((light, i) => { light.element.style.left = (left + w - 8 - (3 - i) * 22) + "px"; });
    fullscreenButton.style.marginLeft = left + "px";
    // The caption from the button to a little before the Num light.
    caption.style.maxWidth = Math.max(0, w - 8 - 3 * 22 - 8 - fullscreenButton.offsetWidth) + "px";
  }

  return {
    layout,
    // A picture from the machine: the older one not yet drawn goes back undrawn.
    take(message) {
      if (waiting) giveBack(waiting.picture);
      waiting = message;
    },
    // At an animation frame: true when a picture was drawn, with its text mode.
    draw() {
      if (!waiting) return null;
      const { picture, width, height, textMode } = waiting;
      waiting = null;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      canvas.classList.toggle("text", textMode);
      context2d.putImageData(new ImageData(new Uint8ClampedArray(picture), width, height), 0, 0);
      giveBack(picture);
      return { textMode };
    },
    // The canvas's own pixels (not as the page scales them): {width, height, rgba (bytes)}.
    pixels() {
      const image = context2d.getImageData(0, 0, canvas.width, canvas.height);
      return { width: image.width, height: image.height, rgba: new Uint8Array(image.data.buffer) };
    },
    setLights(bits) {
      for (const light of lights) light.element.classList.toggle("lit", (bits & light.bit) !== 0);
    },
  };
}
