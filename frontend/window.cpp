// Window thread. (Being written: stubs for now.)
#include "frontend/window_internal.h"

SDL_Window* g_win;
std::atomic<int> g_closed{0};
std::atomic<int> g_ready{0};
std::atomic<int> g_refit{0};
std::atomic<int> g_dirty{1};
std::atomic<int> g_present_state{0};
std::atomic<int> g_disp_mode{0};
std::atomic<FILE*> g_present_trace{nullptr};

int psp_window_start(const char*, int) { return -1; }
int psp_window_closed() { return g_closed.load(); }
void psp_window_request_close() { g_closed.store(1); }
int psp_window_take_escape() { return 0; }
void psp_window_set_display_mode(unsigned) {}
int psp_window_get_display_mode() { return 0; }
int pick_refresh_mode(SDL_Window*, SDL_DisplayMode*) { return 0; }
int pick_refresh_mode_from(const char*, const SDL_DisplayMode&, const SDL_DisplayMode*, int) { return -1; }
