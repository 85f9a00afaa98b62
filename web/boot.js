// The first thing the page runs, from its head: the program's compile and
// the read of the kept work start while the rest of the page still loads
// (page.js takes both from here).
'use strict';
window.plimBoot = {
  compiled: WebAssembly.compileStreaming(fetch('plimedit.wasm')).catch(async () => {
    // A server that does not call it application/wasm.
    const response = await fetch('plimedit.wasm');
    return WebAssembly.compile(await response.arrayBuffer());
  }),
  // The work kept in IndexedDB: { db, saved } (db null where there is no storage).
  kept: new Promise((resolve) => {
    const none = () => resolve({ db: null, saved: null });
    if (!window.indexedDB) return none();
    const request = indexedDB.open('plimedit', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('work');
    request.onerror = none;
    request.onsuccess = () => {
      const db = request.result;
      const get = db.transaction('work').objectStore('work').get('current');
      get.onsuccess = () => resolve({ db, saved: get.result || null });
      get.onerror = () => resolve({ db, saved: null });
    };
  }),
};
