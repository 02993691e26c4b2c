// The present thread "psp_present": shows the newest display snapshot in the
// window with the overlay menu laid over it, either through the SDL renderer
// (copy path) or by asking the Vulkan renderer to present into its own
// swapchain (direct path). It also keeps the overlay hooks.
#include "frontend/window_internal.h"

#include "graphics/vk_present.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"
#include "runtime/threadman.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The largest snapshot the display publishes (a supersampled read-back).
constexpr size_t kMaxPixels = 8355840;
// Bounds each snapshot wait, so both loops come round to look at g_closed, g_refit and g_dirty
// even when no new frame is published.
constexpr int kWaitMs = 100;
constexpr int kDirectRetryMs = 20;
constexpr int kVkPollMs = 2;
constexpr size_t kShotPath = 1100;

// Other threads may swap these hooks at any moment, so each user loads one into a local first and
// then tests and calls that same value.
std::atomic<PspOverlayDraw> g_draw{nullptr};
std::atomic<PspOverlayGen> g_gen{nullptr};
std::atomic<PspPresentProbe> g_probe{nullptr};

// Present-thread state; nothing else touches it. Plain pointers that only
// this thread frees: the process may exit while the thread still runs, and
// an exit-time destructor would free the buffers under it.
uint32_t* g_snapbuf = nullptr;
uint32_t* g_compbuf = nullptr;
// Keeps a failed allocation of g_compbuf from being tried again on each frame; release_copy_path
// clears it.
bool g_comp_tried = false;
uint32_t* g_plane_a = nullptr;
uint32_t* g_plane_b = nullptr;
// Its a and b point at g_plane_a and g_plane_b and do not own them, so it has to be reset whenever
// the planes are freed.
PresentLayer g_layer{};
// Sequence of the last frame taken. Finished frames have even numbers, two apart; an odd number is
// not taken as a new frame.
uint32_t g_last_seq = 0;

SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_tex = nullptr;
// Size of g_tex and also the frame size compose works with, so both values change together with
// the texture.
int g_tex_w = 0, g_tex_h = 0;
SDL_Texture* g_mid = nullptr;
int g_mid_w = 0, g_mid_h = 0;

// The self-check and the overlay shots of QUORVANTIL_OVERLAY_SHOT.
const char* g_shot = nullptr;
unsigned long long g_shot_every = 0;
uint32_t* g_checkbuf = nullptr;
size_t g_checkbuf_px = 0;
unsigned long long g_checks = 0, g_check_pixels = 0;
int g_check_worst = 0;
// Starts at -1 so that slot 0, the first period, already counts as a new one.
long long g_shot_slot = -1;
bool g_shot_done = false;

// Channel i of an ABGR8888 pixel: 0 is red in the lowest byte, 1 green, 2 blue, 3 alpha.
inline uint32_t chan(uint32_t p, int i) { return (p >> (8 * i)) & 0xFFu; }

// Integer scaling is on only when the output is an exact multiple of the frame on both axes. A
// 480x272 frame in 960x544 qualifies; in 1920x1080 it does not, since 1080 % 272 is 264, and
// integer scaling would then leave a wide border. Callers hold g_win_lock.
void measure_output() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
    const bool whole = ow > 0 && oh > 0 && g_tex_w > 0 && g_tex_h > 0 && ow % g_tex_w == 0 &&
                       oh % g_tex_h == 0;
    SDL_RenderSetIntegerScale(g_renderer, whole ? SDL_TRUE : SDL_FALSE);
}

SDL_Texture* make_frame_texture(int w, int h) {
    // SDL reads this hint when a texture is created. It is set to nearest each time because
    // sharp_copy leaves it at linear.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    return SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
}

// Frame size as the snapshot now reports it; the texture follows when it can.
void follow_frame_size() {
    int w = 0, h = 0;
    psp_display_size(&w, &h);
    // The bound matches the size of the snapshot and composition buffers; a larger texture would
    // make SDL_UpdateTexture read past their end.
    if (w <= 0 || h <= 0 || (size_t)w * (size_t)h > kMaxPixels) return;
    if (w == g_tex_w && h == g_tex_h) return;
    SDL_Texture* fresh = make_frame_texture(w, h);
    if (!fresh) return; // keep showing at the old size
    // The old texture goes only after the new one exists, and the stored size must be updated
    // before measure_output, which divides by it.
    SDL_DestroyTexture(g_tex);
    g_tex = fresh;
    g_tex_w = w;
    g_tex_h = h;
    SDL_RenderSetLogicalSize(g_renderer, w, h);
    measure_output();
}

void drop(uint32_t*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

bool ensure_planes(int w, int h) {
    // Testing g_plane_a alone is enough: a failed allocation of either plane drops both. A change
    // of size discards the layer with its generation, so compose has to draw it anew.
    if (g_plane_a && g_layer.w == w && g_layer.h == h) return true;
    drop(g_plane_a);
    drop(g_plane_b);
    g_layer = PresentLayer{};
    const size_t n = (size_t)w * (size_t)h;
    g_plane_a = new (std::nothrow) uint32_t[n];
    g_plane_b = new (std::nothrow) uint32_t[n];
    if (!g_plane_a || !g_plane_b) {
        drop(g_plane_a);
        drop(g_plane_b);
        return false;
    }
    g_layer.a = g_plane_a;
    g_layer.b = g_plane_b;
    g_layer.w = w;
    g_layer.h = h;
    return true;
}

// Draws the overlay straight onto g_checkbuf, which holds the frame as it was before blending, and
// compares that with the blended result. Alpha is ignored. The overlay's draw hook therefore runs
// once more per frame while the check is on.
void check_against_direct(PspOverlayDraw draw, const uint32_t* composed, int w, int h) {
    const size_t n = (size_t)w * (size_t)h;
    unsigned long long differ = 0;
    int worst = 0;
    draw(g_checkbuf, w, h);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = g_checkbuf[i], q = composed[i];
        if (((p ^ q) & 0x00FFFFFFu) == 0) continue;
        ++differ;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs((int)chan(p, c) - (int)chan(q, c)));
    }
    ++g_checks;
    g_check_pixels += differ;
    g_check_worst = std::max(g_check_worst, worst);
    // Logs the 1st, 65th, 129th check and so on; the totals still cover the checks in between.
    if ((g_checks - 1) % 64 == 0)
        psp_log("overlay check: layer vs direct, frame %llu: %llu pixels differ, max %d (worst so far %d, "
                "%llu pixels over %llu frames)\n",
                g_checks, differ, worst, g_check_worst, g_check_pixels, g_checks);
}

bool write_shot(const char* path, const uint32_t* px, int w, int h) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[(size_t)w * 3]);
    for (int y = 0; row && y < h; ++y) {
        const uint32_t* src = px + (size_t)y * w;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = (uint8_t)chan(src[x], 0);
            row[3 * x + 1] = (uint8_t)chan(src[x], 1);
            row[3 * x + 2] = (uint8_t)chan(src[x], 2);
        }
        std::fwrite(row.get(), 3, (size_t)w, f);
    }
    std::fclose(f);
    return true;
}

// With an interval, writes one numbered shot per period of vblanks: at an interval of 60, vblank
// 59 is in slot 0 and vblank 60 opens slot 1. Without one, a single shot is taken, and tried again
// on later frames until the file could be opened.
void overlay_shot(const uint32_t* px, int w, int h) {
    if (!g_shot || !g_shot[0]) return;
    char path[kShotPath];
    int n;
    if (g_shot_every > 0) {
        const unsigned long long v = psp_display_vblanks();
        const long long slot = (long long)(v / g_shot_every);
        if (slot == g_shot_slot) return;
        // Noted before the write, so a file that cannot be opened is not retried until the next
        // period.
        g_shot_slot = slot;
        n = std::snprintf(path, sizeof path, "%s.%llu.ppm", g_shot, v);
    } else {
        if (g_shot_done) return;
        n = std::snprintf(path, sizeof path, "%s", g_shot);
    }
    // A cut-off name would write some other file.
    if (n < 0 || (size_t)n >= sizeof path) return;
    if (write_shot(path, px, w, h) && g_shot_every == 0) g_shot_done = true;
}

// Lays the overlay over the newest frame, which it copies into the
// composition buffer; returns the pixels to show.
const uint32_t* compose(PspOverlayDraw draw) {
    if (!g_compbuf && !g_comp_tried) {
        g_comp_tried = true;
        g_compbuf = new (std::nothrow) uint32_t[kMaxPixels];
    }
    // Without a composition buffer the plain frame is shown and the overlay is left out.
    if (!g_compbuf) {
        psp_display_snapshot(g_snapbuf, kMaxPixels, &g_last_seq);
        return g_snapbuf;
    }
    uint32_t* frame = g_compbuf;
    // A redraw may come with no new frame, and the buffer still has the previous overlay mixed in,
    // so a clean copy is fetched each time.
    psp_display_copy_latest(frame, kMaxPixels, &g_last_seq);
    const int w = g_tex_w, h = g_tex_h;
    const PspOverlayGen gen = g_gen.load();
    // A nonzero generation lets the drawn overlay be kept as a layer and reused until the number
    // changes. Zero means it cannot be cached, and the overlay is drawn directly onto the frame
    // below.
    const uint64_t g = gen ? gen() : 0;
    int drawn = 0;
    bool layered = false;
    if (g != 0) {
        const bool valid = g_plane_a && g_layer.w == w && g_layer.h == h && g_layer.gen == g;
        if (valid || ensure_planes(w, h)) {
            layered = true;
            if (!valid) {
                const size_t n = (size_t)w * (size_t)h;
                // The overlay is drawn once over black and once over white;
                // psp_present_layer_merge gets the opacity from the difference. If the first pass
                // reports nothing drawn, the second is skipped, and that empty result is cached
                // for this generation too.
                std::memset(g_layer.a, 0, n * 4);
                g_layer.gen = g;
                g_layer.drawn = draw(g_layer.a, w, h) != 0;
                if (g_layer.drawn) {
                    std::memset(g_layer.b, 0xFF, n * 4);
                    draw(g_layer.b, w, h);
                    psp_present_layer_merge(&g_layer);
                }
            }
        }
    }
    if (!layered) {
        drawn = draw(frame, w, h) != 0;
    } else {
        const size_t n = (size_t)w * (size_t)h;
        // Set but empty, the variable still turns the check on, while overlay_shot writes nothing.
        const bool check = g_shot != nullptr;
        if (check && g_checkbuf_px != n) {
            drop(g_checkbuf);
            g_checkbuf = new (std::nothrow) uint32_t[n];
            g_checkbuf_px = g_checkbuf ? n : 0;
        }
        // Has to come before the blend, as the check needs the untouched frame.
        if (check && g_checkbuf) std::memcpy(g_checkbuf, frame, n * 4);
        if (g_layer.drawn) {
            drawn = 1;
            psp_present_layer_blend(&g_layer, frame);
        }
        if (check && g_checkbuf) check_against_direct(draw, frame, w, h);
    }
    if (drawn) overlay_shot(frame, w, h);
    return frame;
}

// Scales in two steps when the window is no exact multiple of the frame: nearest by the whole
// factor k into g_mid, then linear from g_mid to the window. Pixel edges stay crisp without uneven
// pixel widths. For 480x272 in 1920x1080, k is 4, g_mid is 1920x1088, and the second step shrinks
// it slightly.
void sharp_copy() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
    const int k = psp_present_sharp_factor(ow, oh, g_tex_w, g_tex_h);
    if (k == 0) {
        SDL_RenderCopy(g_renderer, g_tex, nullptr, nullptr);
        return;
    }
    const int mw = g_tex_w * k, mh = g_tex_h * k;
    if (!g_mid || g_mid_w != mw || g_mid_h != mh) {
        if (g_mid) SDL_DestroyTexture(g_mid);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        g_mid = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, mw, mh);
        // A failed creation stores size 0, so the next frame tries again and this one falls back
        // to the plain copy.
        g_mid_w = g_mid ? mw : 0;
        g_mid_h = g_mid ? mh : 0;
    }
    if (!g_mid) {
        SDL_RenderCopy(g_renderer, g_tex, nullptr, nullptr);
        return;
    }
    // With the logical size off, the copy fills the whole of g_mid. It is set again only after the
    // target is back to the window, so that the letterboxing is worked out for the window.
    SDL_RenderSetLogicalSize(g_renderer, 0, 0);
    SDL_SetRenderTarget(g_renderer, g_mid);
    SDL_RenderCopy(g_renderer, g_tex, nullptr, nullptr);
    SDL_SetRenderTarget(g_renderer, nullptr);
    SDL_RenderSetLogicalSize(g_renderer, g_tex_w, g_tex_h);
    SDL_RenderCopy(g_renderer, g_mid, nullptr, nullptr);
}

// The display may publish a frame larger than the buffers; such a frame is
// passed over (its sequence counts as seen) instead of being retried, and
// waited on, in a busy loop.
bool skip_oversized_frame() {
    static bool told = false;
    int w = 0, h = 0;
    psp_display_size(&w, &h);
    if ((size_t)std::max(w, 0) * (size_t)std::max(h, 0) <= kMaxPixels) return false;
    const uint32_t s = psp_display_seq();
    // An odd number is never stored, which keeps g_last_seq even for the comparisons and the
    // skipped-frame count in copy_loop.
    if ((s & 1u) == 0) g_last_seq = s;
    if (!told) {
        told = true;
        psp_log("window: a %dx%d frame is larger than the present buffer; not shown\n", w, h);
    }
    return true;
}

void copy_loop() {
    while (!g_closed.load()) {
        // The exchange takes the request and clears it in one step, so one that arrives during the
        // work is kept for the next pass. The same holds for g_dirty below.
        if (g_refit.exchange(0)) {
            std::lock_guard<std::mutex> hold(g_win_lock);
            measure_output();
        }
        const uint32_t prev = g_last_seq;
        // Loaded once per pass, so the freshness test and the later choice between compose and
        // g_snapbuf agree even if the hook is swapped meanwhile.
        const PspOverlayDraw draw = g_draw.load();
        bool fresh;
        if (skip_oversized_frame()) {
            fresh = false;
        } else if (draw) {
            // With an overlay only the sequence is looked at here; compose fetches the pixels
            // itself. Without one, the snapshot goes straight into g_snapbuf.
            const uint32_t s = psp_display_seq();
            fresh = (s & 1u) == 0 && s != g_last_seq;
        } else {
            fresh = psp_display_snapshot(g_snapbuf, kMaxPixels, &g_last_seq) == 1;
        }
        const bool redraw = g_dirty.exchange(0) != 0;
        if (fresh || redraw) {
            // The window's mode stays put from the first renderer call to
            // the present; the snapshot wait below is outside.
            std::lock_guard<std::mutex> hold(g_win_lock);
            // Must run before compose, which takes the frame's width and height from g_tex_w and
            // g_tex_h.
            follow_frame_size();
            SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
            SDL_RenderClear(g_renderer);
            const uint32_t* src = draw ? compose(draw) : g_snapbuf;
            SDL_UpdateTexture(g_tex, nullptr, src, g_tex_w * 4);
            SDL_GetRendererOutputSize(g_renderer, &psp_present_out_w, &psp_present_out_h);
            sharp_copy();
            FILE* trace = g_present_trace.load();
            const uint64_t before = psp_host_mono_us();
            SDL_RenderPresent(g_renderer);
            const uint64_t after = psp_host_mono_us();
            if (trace && fresh) {
                // The last figure is the number of frames passed over since the previous one: from
                // sequence 10 to 16 gives 6 / 2 - 1 = 2.
                std::fprintf(trace, "P %llu %llu %llu %u\n", (unsigned long long)before,
                             (unsigned long long)after, (unsigned long long)psp_display_snap_us(),
                             (unsigned)((g_last_seq - prev) / 2 - 1));
                std::fflush(trace);
            }
            // Runs on this thread with g_win_lock held, so a probe that locked it again would
            // deadlock.
            if (PspPresentProbe probe = g_probe.load()) probe(g_renderer, g_last_seq);
        }
        psp_display_wait_snapshot(g_last_seq, kWaitMs);
    }
}

void direct_loop() {
    uint32_t last = 0;
    while (!g_closed.load()) {
        const uint32_t s = psp_display_seq();
        const int refit = g_refit.exchange(0);
        const int redraw = g_dirty.exchange(0);
        if (redraw || refit || s != last) {
            // Bit 0 asks for a refit and bit 1 says there is a new frame; a redraw alone passes 0.
            const int r = psp_render_direct_present((refit ? 1 : 0) | (s != last ? 2 : 0));
            if (r < 0) {
                // The requests taken above are put back, so the next pass tries again after the
                // delay even if no new frame arrives.
                if (refit) g_refit.store(1);
                g_dirty.store(1);
                SDL_Delay(kDirectRetryMs);
            }
            last = s;
        } else {
            psp_display_wait_snapshot(last, kWaitMs);
        }
    }
}

// Takes g_win_lock itself, so callers must not hold it. It copes with a start that got only part
// of the way. Textures go before the renderer, because destroying the renderer frees its textures
// and their pointers would dangle.
void release_copy_path() {
    std::lock_guard<std::mutex> hold(g_win_lock);
    if (g_mid) SDL_DestroyTexture(g_mid);
    if (g_tex) SDL_DestroyTexture(g_tex);
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    g_mid = nullptr;
    g_tex = nullptr;
    g_renderer = nullptr;
    g_mid_w = g_mid_h = g_tex_w = g_tex_h = 0;
    drop(g_snapbuf);
    drop(g_compbuf);
    g_comp_tried = false;
    drop(g_plane_a);
    drop(g_plane_b);
    g_layer = PresentLayer{};
    drop(g_checkbuf);
    g_checkbuf_px = 0;
}

// A failed start: the window thread waits for the state on an ordinary
// window; a Vulkan window was reported ready already and has to close.
void start_failed(bool vulkan_window, const char* why) {
    psp_window_note_start_failure("corvandel: cannot open a window: %s\n", why);
    release_copy_path();
    if (vulkan_window) {
        g_closed.store(1);
        psp_display_wake();
    } else {
        // Set last, so whoever sees the failure finds the message noted and the renderer gone.
        g_present_state.store(-1);
    }
}

// t = F x (255 - a) stays below 2^16, so t / 255 rounds as (u + (u >> 8)) >> 8
// with u = t + 128, in 16-bit lanes. An opaque layer pixel (a = 255) gives
// r = 0 and a pixel the overlay left untouched (L = 0, a = 0) gives F itself,
// so neither needs a branch of its own.
inline uint32_t blend_pixel(uint32_t lp, uint32_t fp) {
    const uint32_t inv = 255u - (lp >> 24);
    // Red and blue as two lanes of one word, green alone.
    uint32_t rb = (fp & 0x00FF00FFu) * inv + 0x00800080u;
    // For F = 200 and a = 155, t = 200 x 100 = 20000, u = 20128, and (20128 + 78) >> 8 = 78, the
    // rounded 78.4. The inner mask keeps blue's low bits out of the red lane.
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t g = ((fp >> 8) & 0xFFu) * inv + 0x80u;
    g = (g + (g >> 8)) >> 8;
    // The layer was drawn over black, so its colour is already weighted by its opacity and is
    // simply added.
    rb += lp & 0x00FF00FFu;
    // Clamps at 255 without a branch: 78 + 200 = 278 sets bit 8 of its lane, and that bit times
    // 0xFF fills the low byte. The empty byte above each lane catches the carry, so red cannot
    // spill into blue.
    rb |= ((rb >> 8) & 0x00010001u) * 0xFFu;
    g += (lp >> 8) & 0xFFu;
    g |= (g >> 8) * 0xFFu;
    return (rb & 0x00FF00FFu) | (g & 0xFFu) << 8 | 0xFF000000u;
}

#if defined(__SSE2__)
// Two pixels' channels in eight 16-bit lanes, times their 255 - a.
inline __m128i blend_half(__m128i f16, __m128i inv16) {
    // The low half of the product is enough, as 255 x 255 + 128 = 65153 still fits 16 bits
    // unsigned.
    const __m128i u = _mm_add_epi16(_mm_mullo_epi16(f16, inv16), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, 8)), 8);
}

// Four pixels at a time, the same arithmetic as blend_pixel.
int blend_row_simd(const uint32_t* l, uint32_t* f, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i opaque = _mm_set1_epi32((int)0xFF000000u);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i lp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x));
        const __m128i fp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + x));
        const __m128i inv = _mm_sub_epi32(full, _mm_srli_epi32(lp, 24));
        // Puts each pixel's 255 - a in both halves of its 32-bit lane; the unpacks below then
        // double that lane, giving one factor for each of the four channels.
        const __m128i inv2 = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
        const __m128i lo = blend_half(_mm_unpacklo_epi8(fp, zero), _mm_unpacklo_epi32(inv2, inv2));
        const __m128i hi = blend_half(_mm_unpackhi_epi8(fp, zero), _mm_unpackhi_epi32(inv2, inv2));
        // The saturating add does the clamping that blend_pixel does by hand.
        const __m128i out = _mm_adds_epu8(_mm_packus_epi16(lo, hi), lp);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(f + x), _mm_or_si128(out, opaque));
    }
    // Number of pixels done, a multiple of four; the caller finishes the remaining zero to three
    // with blend_pixel.
    return x;
}
#else
// Reports no pixels done, so the caller's scalar loop takes the whole row.
int blend_row_simd(const uint32_t*, uint32_t*, int) { return 0; }
#endif


} // namespace

void psp_window_set_overlay(PspOverlayDraw draw) { g_draw.store(draw); }
void psp_window_set_overlay_gen(PspOverlayGen gen) { g_gen.store(gen); }
void psp_present_set_probe(PspPresentProbe probe) { g_probe.store(probe); }

// Draws the overlay directly into the caller's pixels, bypassing the cached layer. Returns 1 only
// if the hook reports that it drew something.
int psp_window_overlay_apply(uint32_t* pixels, int width, int height) {
    const PspOverlayDraw draw = g_draw.load();
    if (!draw || !pixels || width <= 0 || height <= 0) return 0;
    return draw(pixels, width, height) != 0 ? 1 : 0;
}

uint64_t psp_window_overlay_gen() {
    const PspOverlayGen gen = g_gen.load();
    return gen ? gen() : 0;
}

// The overlay registers no hooks of these kinds.
int psp_window_overlay_needs_frame() { return 0; }
int psp_window_overlay_rects(void*, int) { return 0; }

// Turns the two drawings into colour plus alpha, in place in layer->a, and finds the half-open box
// around the touched pixels. Over white a pixel gains 255 - a compared with black. With 50 over
// black and 205 over white in each channel, d = 465, d / 3 = 155 and alpha is 100.
void psp_present_layer_merge(PresentLayer* layer) {
    const int w = layer->w, h = layer->h;
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y) {
        uint32_t* a = layer->a + (size_t)y * w;
        const uint32_t* b = layer->b + (size_t)y * w;
        for (int x = 0; x < w; ++x) {
            const uint32_t u = a[x], v = b[x];
            int d = 0;
            for (int c = 0; c < 3; ++c) d += (int)((chan(v, c) - chan(u, c)) & 0xFFu);
            const uint32_t rgb = u & 0x00FFFFFFu;
            a[x] = rgb | (uint32_t)(255 - d / 3) << 24;
            // Black over black and white over white means the overlay did not touch the pixel.
            // Translucent black also has rgb 0 but a smaller d, so it stays in the box.
            if (rgb == 0 && d == 765) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
        }
    }
    // The box starts inverted, so it is still empty here if no pixel was touched, and the layer
    // then counts as not drawn.
    if (x1 <= x0 || y1 <= y0) {
        layer->drawn = 0;
        x0 = y0 = x1 = y1 = 0;
    }
    layer->x0 = x0;
    layer->y0 = y0;
    layer->x1 = x1;
    layer->y1 = y1;
}

// Needs a merged layer and a frame of the same width, which serves as the row stride for both.
// Only the box is visited.
void psp_present_layer_blend(const PresentLayer* layer, uint32_t* frame) {
    const int w = layer->w, n = layer->x1 - layer->x0;
    for (int y = layer->y0; y < layer->y1; ++y) {
        const uint32_t* l = layer->a + (size_t)y * w + layer->x0;
        uint32_t* f = frame + (size_t)y * w + layer->x0;
        for (int x = blend_row_simd(l, f, n); x < n; ++x) f[x] = blend_pixel(l[x], f[x]);
    }
}

// Returns 0 when a plain copy will do, for an exact multiple or an empty size. Otherwise it takes
// the smaller of the two rounded-up ratios, since that axis limits the picture: 480x272 in
// 2000x544 gives min(5, 2) = 2.
int psp_present_sharp_factor(int ow, int oh, int w, int h) {
    if (ow <= 0 || oh <= 0 || w <= 0 || h <= 0) return 0;
    if (ow % w == 0 && oh % h == 0) return 0;
    const int k = std::min((ow + w - 1) / w, (oh + h - 1) / h);
    return k < 2 ? 1 : k;
}

int psp_present_thread(void*) {
    const bool vulkan_window = psp_window_vk_flagged() != 0;
    if (vulkan_window) {
        // Reported before the direct path is decided, so the start does not wait for the Vulkan
        // renderer.
        g_present_state.store(1);
        int state = 0;
        while (!g_closed.load() && (state = psp_window_direct_state_get()) == 0) SDL_Delay(kVkPollMs);
        if (g_closed.load()) return 0;
        // State 1 selects the direct path, which needs none of the SDL set-up below; another
        // nonzero state falls through to the copy path.
        if (state == 1) {
            direct_loop();
            return 0;
        }
        psp_log("window: no direct present, using the SDL renderer\n");
    }

    g_shot = std::getenv("QUORVANTIL_OVERLAY_SHOT");
    const char* every = std::getenv("QUORVANTIL_OVERLAY_SHOT_EVERY");
    // Unset or not a number gives 0, which means a single shot.
    g_shot_every = every ? std::strtoull(every, nullptr, 10) : 0;
    g_shot_slot = -1;
    g_shot_done = false;
    g_checks = g_check_pixels = 0;
    g_check_worst = 0;
    g_last_seq = 0;

    const char* vsync = std::getenv("QUORVANTIL_VSYNC");
    const Uint32 flags = (vsync && vsync[0] == '0') ? SDL_RENDERER_ACCELERATED
                                                    : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    int w = 0, h = 0;
    psp_display_size(&w, &h);
    {
        std::unique_lock<std::mutex> hold(g_win_lock);
        g_renderer = SDL_CreateRenderer(g_win, -1, flags);
        // The software renderer is the fallback when no accelerated one can be created.
        if (!g_renderer) g_renderer = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
        // A display size that is not positive leaves g_tex null and ends in the failed start
        // below.
        if (g_renderer && w > 0 && h > 0) g_tex = make_frame_texture(w, h);
        if (!g_renderer || !g_tex) {
            // The error text is per thread; the teardown takes the lock again.
            const std::string why = SDL_GetError();
            hold.unlock();
            start_failed(vulkan_window, why.c_str());
            return 0;
        }
        g_tex_w = w;
        g_tex_h = h;
        SDL_RenderSetLogicalSize(g_renderer, w, h);
        measure_output();
    }
    g_snapbuf = new (std::nothrow) uint32_t[kMaxPixels];
    if (!g_snapbuf) {
        start_failed(vulkan_window, "out of memory");
        return 0;
    }
    // Ready is reported only once renderer, texture and snapshot buffer exist. The composition
    // buffer is left to compose, as going without it costs only the overlay.
    g_present_state.store(1);

    copy_loop();
    release_copy_path();
    return 0;
}
