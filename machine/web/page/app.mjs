// The page as an app, where it is served with the app's files beside it (the
// folder build, korvel-web.zip on a static host): the web app manifest
// (korvel.webmanifest: its name, icons, full-screen display, linked by
// index.html), which lets a phone or a desktop install it, and the service worker (service_worker.js),
// which keeps the page, its code and the song for a start without the network.
// Opened from a disk, the page stays the one file it is: no worker is allowed
// there and nothing beside it is fetched.
export async function offerApp() {
  if (!/^https?:$/.test(location.protocol) || !("serviceWorker" in navigator)) return;
  // korvel.html may stand alone on a host, without the app's files: a page, not an app. The
  // manifest's link stands in the page itself (a link a script adds, chromium read again and
  // again, 60 times a second), its address given only when served (from a disk it is refused).
  const manifest = document.querySelector('link[rel="manifest"]');
  if (!manifest) return;
  manifest.href = manifest.dataset.href;
  try {
    await navigator.serviceWorker.register("service_worker.js");
  } catch (error) {
    console.warn("korvel: the page cannot be kept for a start without the network (" + error + ")");
  }
}
