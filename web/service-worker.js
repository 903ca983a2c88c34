// The page offline: this worker keeps every file of one build in a cache named for that build, fetched when
// it installs, and answers the page's requests from it, so that once loaded the page plays with the network
// gone. The build writes the list of files with their contents' hashes into BUILD below: a new build is a new
// worker with a new cache, which replaces the old cache whole (and deletes it) when it takes over.
'use strict';

const BUILD = {cache: 'zorvante-unbuilt', files: [], wasm: {simd: 'zorvante-simd.wasm', plain: 'zorvante.wasm'}};  // @BUILD@

// The module this browser runs (index.html's test): the other one is never fetched, so not kept.
const simd = (() => {
  try {
    return WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10,
                                                10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]));
  } catch (e) {
    return false;
  }
})();
const unused = simd ? BUILD.wasm.plain : BUILD.wasm.simd;
const kept = new Set(BUILD.files.map(([name]) => name).filter((name) => name !== unused));

self.addEventListener('install', (event) => {
  // Revalidated against the browser's cache, which the page's first load has just filled: a 304 each.
  event.waitUntil(caches.open(BUILD.cache)
    .then((cache) => cache.addAll([...kept].map((name) => new Request(name, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zorvante-') && n !== BUILD.cache)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || request.headers.has('range')) return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The page under any query (its options) is index.html.
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!kept.has(name)) return;
  event.respondWith(caches.open(BUILD.cache)
    .then((cache) => cache.match(name))
    .then((response) => response || fetch(request)));
});
