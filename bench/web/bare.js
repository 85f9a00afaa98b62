// The bare page's work, chosen by the URL's hash (#mode=...&width=PX):
//   mode=idle          one frame drawn, then nothing
//   mode=blink&ms=MS   a 4 x 1 cursor drawn and cleared every MS milliseconds
//   mode=pointer       a 16 x 16 pointer drawn where each pointer event puts it
// width sets the canvas's size on the page, as the editor's page has it.
// window.bare.changes counts what it drew.
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  context.fillStyle = '#a0a0a0';
  context.fillRect(0, 0, 320, 240);
  const bare = { changes: 0 };
  window.bare = bare;
  const params = new URLSearchParams(location.hash.slice(1));
  const mode = params.get('mode'), width = Number(params.get('width') || 960);
  canvas.style.width = `${width}px`;
  canvas.style.height = `${width * 3 / 4}px`;
  if (mode === 'blink') {
    let on = false;
    setInterval(() => {
      on = !on;
      context.fillStyle = on ? '#000' : '#a0a0a0';
      context.fillRect(150, 120, 4, 1);
      ++bare.changes;
    }, Number(params.get('ms')));
  } else if (mode === 'pointer') {
    let last = null;
    canvas.addEventListener('pointermove', (event) => {
      const box = canvas.getBoundingClientRect();
      const x = Math.floor((event.clientX - box.left) * 320 / box.width);
      const y = Math.floor((event.clientY - box.top) * 240 / box.height);
      if (last) {
        context.fillStyle = '#a0a0a0';
        context.fillRect(last[0], last[1], 16, 16);
      }
      context.fillStyle = '#fff';
      context.fillRect(x, y, 16, 16);
      last = [x, y];
      ++bare.changes;
    });
  }
})();
