// The page's service worker (app.mjs registers it): keeps the page's files,
// the program and the song inside it, in a cache named for their build, so
// the page starts with the network off; a new build's worker keeps the new
// files and lets the old ones go. tools/web_single_file.py fills in the
// files and the build's name for the folder build and for korvel-web.zip
// (service_worker.js in each).
"use strict";
const Files = ["@FILES@"];
const Cache = "korvel-@BUILD@";

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(Cache).then((cache) => cache.addAll(Files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("korvel-") && name !== Cache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The kept file first (the page's query is its options, not another page), else the network;
// a fetch that fails (no network, or the page gone on meanwhile) fails as it would without the worker.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(Cache)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request))
    .catch(() => Response.error()));
});
