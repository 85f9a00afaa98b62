// The first thing the page runs, from its head: the program's compile, the
// read of the kept work and the claim of its save's lock start while the rest
// of the page still loads (page.js takes all three from here). The sample is
// fetched only when asked for.
'use strict';
{
const compiled = WebAssembly.compileStreaming(fetch('plimedit.wasm')).catch(async () => {
  // A server that does not call it application/wasm.
  const response = await fetch('plimedit.wasm');
  return WebAssembly.compile(await response.arrayBuffer());
});
compiled.catch(() => {});   // page.js says why
const boot = window.plimBoot = {
  compiled,
  // The work kept in IndexedDB: { db, saved } (db null where there is no
  // storage). "last" names the record of the save last written, one record
  // a save; a record kept before there were several is "current".
  kept: new Promise((resolve) => {
    const none = () => resolve({ db: null, saved: null });
    if (!window.indexedDB) return none();
    let request;
    try {
      request = indexedDB.open('plimedit', 1);
    } catch (e) {
      return none();
    }
    request.onupgradeneeded = () => request.result.createObjectStore('work');
    request.onerror = none;
    request.onsuccess = () => {
      const db = request.result;
      try {
        const store = db.transaction('work').objectStore('work');
        const last = store.get('last');
        last.onsuccess = () => {
          const id = last.result || 'current';
          const get = store.get(id);
          get.onsuccess = () => resolve({ db, saved: get.result ? { ...get.result, id } : null });
          get.onerror = () => resolve({ db, saved: null });
        };
        last.onerror = () => resolve({ db, saved: null });
      } catch (e) {
        resolve({ db, saved: null });
      }
    };
  }),
};
// The kept save's lock, taken if no other tab holds it: { id, release },
// or null. page.js lets it go if it does not edit that save.
boot.lock = boot.kept.then(({ saved }) => {
  if (!saved || !saved.save || !navigator.locks) return null;
  return new Promise((resolve) => {
    navigator.locks.request(`plimedit:${saved.id}`, { ifAvailable: true }, (lock) => {
      if (!lock) return resolve(null);
      return new Promise((release) => resolve({ id: saved.id, release }));
    }).catch(() => resolve(null));
  });
});
}
