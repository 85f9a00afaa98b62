// The first thing the page runs, from its head: the program's compile starts
// while the rest of the page still loads (page.js takes it from here).
'use strict';
window.plimBoot = {
  compiled: WebAssembly.compileStreaming(fetch('plimedit.wasm')).catch(async () => {
    // A server that does not call it application/wasm.
    const response = await fetch('plimedit.wasm');
    return WebAssembly.compile(await response.arrayBuffer());
  }),
};
