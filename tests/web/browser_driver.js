// One browser for the page's checks, driven by puppeteer-core: Debian's
// chromium over the DevTools protocol or firefox-esr over WebDriver BiDi, with
// no browser of puppeteer's own. web_check.py starts it and talks to it in
// JSON lines on stdin and stdout:
//
//   node browser_driver.js ENGINE WIDTH HEIGHT TOUCH PROFILE_DIR
//     -> {"ready": true, "pid": N, "version": "..."}
//   {"id": 1, "op": "evaluate", "expression": "1 + 1"}  -> {"id": 1, "value": 2}
//   a failure                                          -> {"id": 1, "error": "..."}
//
// ENGINE is chromium or firefox; TOUCH 1 gives the page a touch screen. The
// operations are those of web_check.Browser; each has its own time limit.
"use strict";
const path = require("path");
const readline = require("readline");
const puppeteer = require(path.join(__dirname, "node_modules", "puppeteer-core"));

const [engine, width, height, touch, profile] = process.argv.slice(2);
const Executables = { chromium: "/usr/bin/chromium", firefox: "/usr/bin/firefox-esr" };

// WebDriver's key table has no lock keys (Caps, Num and Scroll Lock): for Firefox they are
// events the page makes itself, which its handlers take as any other (the answer says so).
const LockKeys = { CapsLock: "CapsLock", NumLock: "NumLock", ScrollLock: "ScrollLock" };
// The key values WebDriver knows for the codes the checks use.
const FirefoxKeys = { Space: " " };

let browser, page;
const messages = [];  // the page's console lines and uncaught errors, oldest first

function send(message) {
  process.stdout.write(JSON.stringify(message) + "\n");
}

function withTimeout(promise, seconds, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer in ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

async function setViewport(w, h, hasTouch) {
  await page.setViewport({ width: w, height: h, deviceScaleFactor: 1, hasTouch, isMobile: false });
}

async function pageKey(kind, name) {
  // An untrusted KeyboardEvent, as close to the browser's own as a page can make it.
  await page.evaluate((kind, code) => {
    const event = new KeyboardEvent(kind === "down" ? "keydown" : "keyup", { code, key: code, bubbles: true, cancelable: true });
    (document.activeElement || document.body).dispatchEvent(event);
  }, kind, name);
}

async function key(kind, name) {
  if (engine === "firefox" && LockKeys[name]) {
    if (kind !== "up") await pageKey("down", name);
    if (kind !== "down") await pageKey("up", name);
    return { synthetic: true };
  }
  const value = engine === "firefox" && FirefoxKeys[name] ? FirefoxKeys[name] : name;
  if (kind === "down") await page.keyboard.down(value);
  else if (kind === "up") await page.keyboard.up(value);
  else await page.keyboard.press(value);
  return { synthetic: false };
}

const operations = {
  async open({ url }) {
    await page.goto(url, { waitUntil: "load" });
    return null;
  },
  async evaluate({ expression }) {
    return page.evaluate(expression);
  },
  key: ({ kind, name }) => key(kind, name),
  async click({ x, y }) {
    await page.mouse.click(x, y);
    return null;
  },
  async touch({ kind, x, y }) {
    if (kind === "start") await page.touchscreen.touchStart(x, y);
    else if (kind === "move") await page.touchscreen.touchMove(x, y);
    else if (kind === "end") await page.touchscreen.touchEnd();
    else await page.touchscreen.tap(x, y);
    return null;
  },
  async screenshot() {
    return page.screenshot({ encoding: "base64", type: "png" });
  },
  async viewport({ width, height, touch }) {
    await setViewport(width, height, touch);
    return null;
  },
  async messages({ since }) {
    return messages.slice(since || 0);
  },
  async metrics() {
    return engine === "chromium" ? page.metrics() : null;
  },
  // Chromium: the page's web app manifest as the browser read it, and what keeps it from installing.
  async app() {
    if (engine !== "chromium") return null;
    const session = await page.createCDPSession();
    try {
      const manifest = await session.send("Page.getAppManifest");
      const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
      return { url: manifest.url, errors: manifest.errors, data: manifest.data, installabilityErrors };
    } finally {
      await session.detach();
    }
  },
  // The network off (or on again) for the page and its workers.
  async offline({ on }) {
    await page.setOfflineMode(on);
    return null;
  },
  async close() {
    await browser.close();
    return null;
  },
};

async function main() {
  const args = engine === "chromium"
    ? ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
       "--disable-component-update", "--disable-sync", "--disable-default-apps", "--no-default-browser-check",
       `--window-size=${width},${height}`, ...(process.getuid() === 0 ? ["--no-sandbox"] : [])]
    : [`--width=${width}`, `--height=${height}`];
  browser = await puppeteer.launch({
    browser: engine === "firefox" ? "firefox" : "chrome",
    executablePath: Executables[engine],
    headless: true,
    userDataDir: profile,
    args,
    defaultViewport: null,
    // Firefox: a touch screen for the page when asked, and nothing fetched from the network.
    extraPrefsFirefox: {
      "dom.w3c_touch_events.enabled": touch === "1" ? 1 : 0,
      "dom.maxtouchpoints.testing.value": touch === "1" ? 5 : 0,
      "app.update.enabled": false,
      "browser.shell.checkDefaultBrowser": false,
    },
    handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
  });
  const pages = await browser.pages();
  page = pages[0] || await browser.newPage();
  await setViewport(Number(width), Number(height), touch === "1");
  page.on("console", (message) => messages.push({ type: message.type(), text: message.text(), url: message.location().url || "" }));
  page.on("pageerror", (error) => messages.push({ type: "pageerror", text: String(error && error.message || error) }));
  send({ ready: true, pid: browser.process().pid, version: await browser.version() });

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    let request;
    try {
      request = JSON.parse(line);
    } catch (error) {
      send({ id: null, error: `not a request: ${line}` });
      continue;
    }
    const operation = operations[request.op];
    try {
      if (!operation) throw new Error(`no operation ${request.op}`);
      const value = await withTimeout(operation(request), request.timeout || 30, request.op);
      send({ id: request.id, value: value === undefined ? null : value });
    } catch (error) {
      send({ id: request.id, error: String(error && error.message || error) });
    }
    if (request.op === "close") break;
  }
  // The other side has gone or asked to close: the browser goes with us.
  await browser.close().catch(() => {});
  process.exit(0);
}

main().catch((error) => {
  send({ ready: false, error: String(error && error.stack || error) });
  if (browser) browser.close().catch(() => {});
  process.exit(1);
});
