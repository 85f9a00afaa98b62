// The least a program can do with an SDL2 window of the editor's size: the
// reference that the window benchmark measures plimedit against.
//
//   bare_window wait                 show one frame, then only wait for events
//   bare_window rect N WIDTH HEIGHT  change a WIDTH x HEIGHT square of the 320 x 240
//                                    picture N times a second and push only it
//                                    through the window surface
//   bare_window whole N              present the whole picture N times a second
//                                    through a streaming texture and a renderer
//
// The window is 320 x 240 at scale 3 (960 x 720). PLIM_FRAME_LOG=FILE appends
// "NANOSECONDS PIXELS" for every frame sent, on the wall clock, as plimedit
// does. Closing the window or SIGTERM ends it.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int W = 320, H = 240, SCALE = 3;

volatile std::sig_atomic_t stop = 0;
extern "C" void on_term(int) { stop = 1; }

FILE* frame_log = nullptr;

void log_frame(long pixels) {
  if (!frame_log) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(frame_log, "%lld %ld\n", static_cast<long long>(ns.count()), pixels);
  std::fflush(frame_log);
}

// Waits for events until the deadline; false once the program is to end.
bool wait_until(Clock::time_point deadline) {
  for (;;) {
    if (stop) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return true;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(left, 100))) &&
        (e.type == SDL_QUIT ||
         (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)))
      return false;
  }
}

void fill_square(SDL_Surface* s, int x, int y, int w, int h, uint32_t colour) {
  SDL_Rect r{x * SCALE, y * SCALE, w * SCALE, h * SCALE};
  SDL_FillRect(s, &r, colour);
}

int run_surface(SDL_Window* window, double per_second, int w, int h) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return 3;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 170, 170, 170));
  SDL_UpdateWindowSurface(window);
  log_frame(long{s->w} * s->h);
  if (per_second <= 0) {
    while (wait_until(Clock::now() + std::chrono::hours(1))) {
    }
    return 0;
  }
  auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / per_second));
  auto next = Clock::now() + period;
  bool on = false;
  while (wait_until(next)) {
    next += period;
    on = !on;
    s = SDL_GetWindowSurface(window);
    if (!s) return 3;
    fill_square(s, 100, 100, w, h, on ? SDL_MapRGB(s->format, 0, 0, 0) : SDL_MapRGB(s->format, 170, 170, 170));
    SDL_Rect r{100 * SCALE, 100 * SCALE, w * SCALE, h * SCALE};
    SDL_UpdateWindowSurfaceRects(window, &r, 1);
    log_frame(long{r.w} * r.h);
  }
  return 0;
}

int run_texture(SDL_Window* window, double per_second) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return 3;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
  if (!texture) return 3;
  auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / per_second));
  auto next = Clock::now();
  uint32_t shade = 0;
  do {
    next += period;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return 3;
    shade = (shade + 1) & 255;
    for (int y = 0; y < H; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      for (int x = 0; x < W; ++x) row[x] = 0xFF000000u | (shade << 16) | (uint32_t(x) << 8) | uint32_t(y);
    }
    SDL_UnlockTexture(texture);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    log_frame(long{W} * SCALE * H * SCALE);
  } while (wait_until(next));
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  double per_second = argc > 2 ? std::atof(argv[2]) : 0;
  int w = argc > 3 ? std::atoi(argv[3]) : 0, h = argc > 4 ? std::atoi(argv[4]) : 0;
  bool valid = mode == "wait" || (mode == "whole" && per_second > 0) ||
               (mode == "rect" && per_second > 0 && w > 0 && h > 0 && w <= W - 100 && h <= H - 100);
  if (!valid) {
    std::fprintf(stderr, "usage: bare_window wait | rect N WIDTH HEIGHT | whole N\n");
    return 64;
  }
  std::signal(SIGTERM, on_term);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
  if (const char* log = std::getenv("PLIM_FRAME_LOG")) frame_log = std::fopen(log, "a");
  SDL_Window* window = SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        W * SCALE, H * SCALE, 0);
  if (!window) return 2;
  int status = mode == "whole" ? run_texture(window, per_second) : run_surface(window, per_second, w, h);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
