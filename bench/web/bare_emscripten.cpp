// The web benchmark's bare emscripten program: one 320 x 240 frame put into
// the page's canvas, and the time of it kept for the benchmark.
#include <emscripten.h>

#include <cstdint>

EM_JS(void, show, (const uint8_t* rgba), {
  const canvas = document.getElementById('screen');
  const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 240 * 4);
  canvas.getContext('2d').putImageData(new ImageData(pixels, 320, 240), 0, 0);
  window.firstFrame = performance.now();
});

static uint32_t frame[320 * 240];

int main() {
  for (int i = 0; i < 320 * 240; ++i) frame[i] = 0xFFA0A0A0u;
  show(reinterpret_cast<const uint8_t*>(frame));
  return 0;
}
