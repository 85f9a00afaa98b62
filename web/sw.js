// The page's service worker: it keeps the page's own files on the first
// visit, so that later visits load and work with no network, and answers
// from them first. The build writes the site's version below (a digest of
// its files): a changed site is a changed worker, which fetches the files
// anew and drops the old copy. The sample is kept once it has been fetched.
// As it answers a load of the page, it also reads the work the page keeps
// in IndexedDB and hands it to the page (web/boot.js): its connection is
// open already, where the page's own would take some milliseconds to open.
'use strict';
const VERSION = /*@PLIM_SITE_VERSION@*/ 'unbuilt';
const CACHE = `plimedit-${VERSION}`;
const FILES = ['./', 'index.html', 'style.css', 'page.js', 'plimedit.js', 'plimedit.wasm', 'manifest.webmanifest',
               'icon.svg'];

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

// The page's kept work, as web/boot.js reads it: the record "last" names,
// or null; undefined when it cannot be read (the page reads it itself).
let database = null;
function openDatabase() {
  if (!database) {
    database = new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open('plimedit', 1);
      } catch (e) {
        return resolve(null);
      }
      request.onupgradeneeded = () => request.result.createObjectStore('work');
      request.onerror = () => resolve(null);
      request.onsuccess = () => {
        const db = request.result;
        // Never in the way of the page's own connections.
        db.onversionchange = db.onclose = () => {
          db.close();
          database = null;
        };
        resolve(db);
      };
    });
  }
  return database;
}
async function readKept() {
  const db = await openDatabase();
  if (!db) return undefined;
  return new Promise((resolve) => {
    try {
      const store = db.transaction('work').objectStore('work');
      const last = store.get('last');
      last.onsuccess = () => {
        const id = last.result || 'current';
        const get = store.get(id);
        get.onsuccess = () => resolve(get.result ? { ...get.result, id } : null);
        get.onerror = () => resolve(undefined);
      };
      last.onerror = () => resolve(undefined);
    } catch (e) {
      database = null;
      resolve(undefined);
    }
  });
}
async function sendKept(clientId) {
  const [kept, client] = await Promise.all([readKept(), self.clients.get(clientId)]);
  if (client && kept !== undefined) client.postMessage({ kept });
}

const PAGE = new URL('./', self.location.href).pathname;
let opened = null;   // the cache, once opened
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  if (request.mode === 'navigate' && event.resultingClientId &&
      (url.pathname === PAGE || url.pathname === `${PAGE}index.html`)) {
    event.waitUntil(sendKept(event.resultingClientId).catch(() => {}));
  }
  event.respondWith((async () => {
    const cache = await (opened || (opened = caches.open(CACHE)));
    // A key's own entry is found at once; a search over the entries only
    // for an address with a query.
    const kept = await cache.match(request, url.search ? { ignoreSearch: true } : undefined);
    if (kept) return kept;
    const response = await fetch(request);
    if (response.ok && url.pathname.includes('/sample/')) {
      try { await cache.put(request, response.clone()); } catch (e) { /* no room: fetched again next time */ }
    }
    return response;
  })());
});
