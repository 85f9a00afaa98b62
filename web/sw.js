// The page's service worker: it keeps the page's own files on the first
// visit, so that later visits load and work with no network, and answers
// from them first. The build writes the site's version below (a digest of
// its files): a changed site is a changed worker, which fetches the files
// anew and drops the old copy. The sample is kept once it has been fetched.
'use strict';
const VERSION = /*@PLIM_SITE_VERSION@*/ 'unbuilt';
const CACHE = `plimedit-${VERSION}`;
const FILES = ['./', 'index.html', 'style.css', 'boot.js', 'page.js', 'plimedit.js', 'plimedit.wasm',
               'manifest.webmanifest', 'icon.svg'];

// Past the browser's HTTP cache, so that one version's files are never mixed with another's.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith('plimedit-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    const response = await fetch(request);
    if (response.ok && url.pathname.includes('/sample/')) {
      try { await cache.put(request, response.clone()); } catch (e) { /* no room: fetched again next time */ }
    }
    return response;
  })());
});
