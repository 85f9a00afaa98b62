// The first thing the page runs, from its head: the program's compile and
// the read of the kept work start while the rest of the page still loads
// (page.js takes both from here), and the sample save and game are loaded
// with the page, since nothing is fetched once it has loaded.
'use strict';
{
const compiled = WebAssembly.compileStreaming(fetch('plimedit.wasm')).catch(async () => {
  // A server that does not call it application/wasm.
  const response = await fetch('plimedit.wasm');
  return WebAssembly.compile(await response.arrayBuffer());
});
window.plimBoot = {
  compiled,
  // The sample (sample/files.txt names its files): a Map of path to bytes,
  // empty where the site has none.
  sample: (async () => {
    const files = new Map();
    try {
      // After the program, which the page needs first.
      await compiled;
      const list = await fetch('sample/files.txt');
      if (!list.ok) return files;
      for (const name of (await list.text()).split('\n').filter(Boolean)) {
        const response = await fetch(`sample/${name}`);
        if (response.ok) files.set(name, new Uint8Array(await response.arrayBuffer()));
      }
    } catch (e) { /* no sample */ }
    return files;
  })(),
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
}
