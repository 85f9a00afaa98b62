// The first thing the page runs, from its head: the program's compile, the
// read of the kept work and the claim of its save's lock start while the rest
// of the page still loads (page.js takes them from here). The sample is
// fetched only when asked for.
'use strict';
{
const compiled = WebAssembly.compileStreaming(fetch('plimedit.wasm')).catch(async () => {
  // A server that does not call it application/wasm.
  const response = await fetch('plimedit.wasm');
  return WebAssembly.compile(await response.arrayBuffer());
});
compiled.catch(() => {});   // page.js says why

// The work kept in IndexedDB, one record a save: "last" names the record of
// the save last written; a record kept before there were several is
// "current". The page's own connection (null where there is no storage)
// takes the writes.
const db = new Promise((resolve) => {
  if (!window.indexedDB) return resolve(null);
  let request;
  try {
    request = indexedDB.open('plimedit', 1);
  } catch (e) {
    return resolve(null);
  }
  request.onupgradeneeded = () => request.result.createObjectStore('work');
  request.onerror = () => resolve(null);
  request.onsuccess = () => resolve(request.result);
});
const readLast = (database) => new Promise((resolve) => {
  if (!database) return resolve(null);
  try {
    const store = database.transaction('work').objectStore('work');
    const last = store.get('last');
    last.onsuccess = () => {
      const id = last.result || 'current';
      const get = store.get(id);
      get.onsuccess = () => resolve(get.result ? { ...get.result, id } : null);
      get.onerror = () => resolve(null);
    };
    last.onerror = () => resolve(null);
  } catch (e) {
    resolve(null);
  }
});
// The service worker reads the same record while it answers this page's
// load (sw.js), sooner than the page can open the database itself: the first
// of the two reads is the one taken.
const worker = navigator.serviceWorker;
const fromWorker = worker && worker.controller ? new Promise((resolve) => {
  worker.addEventListener('message', function taken(event) {
    if (!event.data || !('kept' in event.data)) return;
    worker.removeEventListener('message', taken);
    resolve(event.data.kept);
  });
  worker.startMessages();
}) : null;
const read = db.then(readLast);
const saved = fromWorker ? Promise.race([fromWorker, read]) : read;

// The kept save's lock, taken if no other tab holds it: { id, release }, or
// null. page.js lets it go if it does not edit that save. The save last
// written is named in localStorage too (page.js, noteWrite): its lock is
// asked for at once, beside the read, and let go if the record read names
// another.
const take = (id) => new Promise((resolve) => {
  navigator.locks.request(`plimedit:${id}`, { ifAvailable: true }, (lock) => {
    if (!lock) return resolve(null);
    return new Promise((release) => resolve({ id, release }));
  }).catch(() => resolve(null));
});
let lastId = null;
try {
  const last = JSON.parse(localStorage.getItem('plimedit-last') || 'null');
  if (last && typeof last.id === 'string') lastId = last.id;
} catch (e) { /* no local storage: the lock waits for the read */ }
const guess = lastId && navigator.locks ? take(lastId) : null;
const lock = saved.then((record) => {
  if (guess && record && record.save && record.id === lastId) return guess;
  if (guess) guess.then((held) => held && held.release());
  if (!record || !record.save || !navigator.locks) return null;
  return take(record.id);
});

window.plimBoot = { compiled, db, saved, lock };
}
