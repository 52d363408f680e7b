// The cover over the picture (what to do to start, a failure, the help) and
// the strip's caption (paused, muted, the volume, a run's end), worded for
// the page's user: taps for a touch screen's, keys for anyone else's.
export const CaptionWords = {
  // Each short enough for the strip under a phone's picture (390 px wide): [keyboard, touch].
  none: ["", ""],
  showEnded: ["the show has ended: press a key to play again", "the show has ended: tap to play again"],
  runEnded: ["the run has ended: press a key to play again", "the run has ended: tap to play again"],
  paused: ["paused: Alt+Pause or Ctrl+F8 goes on", "paused"],
  volume: ["volume %", "volume %"],
  muted: ["muted: Ctrl+F10 for sound", "muted"],
};
const NoticeMs = 2000;

// A run's error: what the program said, and the code it ended with. memoryKb: the query's
// ?memory-kb, or null.
export function runError(said, code, memoryKb) {
  const lines = said.filter((line) => line.trim() !== "");
  let text = "korvel: the show stopped" + (code === null ? "" : " with code " + code) + ": " + lines.slice(-3).join(" ");
  // Turbo Pascal's runtime error 203 was the heap's: too little memory for the depth buffer.
  if (/Runtime error 203/.test(text)) {
    text += " (out of memory: " + (memoryKb !== null ? "?memory-kb=" + memoryKb + " gives" : "the machine gives") +
            " the show less than it needs; 512, the default, is enough)";
  }
  return text;
}

// Where a line of the help wraps to: its text column ("  name=VALUE    what it does"), or its indent.
export function helpIndent(line) {
  const lead = /^ */.exec(line)[0].length;
  // A row: two spaces, its name, then its words; any other line wraps at its own indent.
  if (lead !== 2) return lead;
  // Its name may be two ("Alt+Pause, Ctrl+F8"): the words begin after two spaces or more.
  const row = /^ {2}\S.*?\S {2,}(?=\S)/.exec(line);
  return row ? row[0].length : lead;
}

// intro: the page's figures (state, paused, sound.volume); touch(): the user is a touch user;
// upright(): a phone held upright; exited(): the run is over (its program has exited), not only the show.
export function makeCover({ intro, cover, caption, touch, upright, exited }) {
  let notice = null;       // {name, until}: the volume shown for a moment over the state's caption

  function captionText(name) {
    return CaptionWords[name][touch() ? 1 : 0].replace("%", String(intro.sound.volume));
  }

  // The caption of the moment: paused, a volume just changed, or the run's state.
  function showCaption() {
    let name = "none";
    if (notice && performance.now() < notice.until) name = notice.name;
    else if (intro.paused) name = "paused";
    else if (intro.state === "ended") name = intro.showEnded && !exited() ? "showEnded" : "runEnded";
    caption.textContent = captionText(name);
  }

  return {
    captionText,
    showCaption,
    showNotice(name) {
      notice = { name, until: performance.now() + NoticeMs };
      showCaption();
      setTimeout(showCaption, NoticeMs + 10);
    },
    endNotice() { notice = null; },
    showCover() {
      if (intro.state !== "ready") return;
      cover.className = "";
      cover.innerHTML = touch()
        ? "tap to start<small>tap to end the credits, then touch and hold</small>"
        : "click to start<small>press a key to end the credits, then hold Shift &middot; double-click for fullscreen</small>";
      // A phone held upright shows the 4:3 picture at a third of its screen.
      if (upright()) cover.insertAdjacentHTML("beforeend", '<small class="turn">turn the phone on its side for a larger picture</small>');
    },
    hide() { cover.classList.add("hidden"); },
    showFailure(message) {
      intro.state = "failed";
      intro.message = message;
      cover.className = "";
      cover.textContent = message;
    },
    // The page's help: a list to read, from the top of the picture, scrolled there if it is longer.
    // A row's words wrap under its own text column, not into the first.
    showHelp(message) {
      intro.state = "help";
      intro.message = message;
      cover.className = "help";
      const text = document.createElement("pre");
      for (const line of message.replace(/\n$/, "").split("\n")) {
        const row = document.createElement("span");
        const indent = helpIndent(line);
        row.style.paddingLeft = indent + "ch";
        row.style.textIndent = -indent + "ch";
        row.textContent = line || " ";
        text.append(row);
      }
      cover.replaceChildren(text);
    },
  };
}
