// --test-overlay: the menu's built-in checks, run without a window or the
// game. They drive the real menu functions on a scratch controls file under
// "work/" (made when missing, and removed again with every folder the checks
// made) and end with the save profiles' own checks.
#include "frontend/controls_config.h"
#include "frontend/input.h"
#include "frontend/overlay.h"
#include "frontend/overlay_internal.h"
#include "runtime/hle/audio_out.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int s_passed = 0;
int s_failed = 0;

// line identifies the check in a failure report.
void check(bool ok, const char* text, int line) {
    if (ok) {
        ++s_passed;
        return;
    }
    ++s_failed;
    std::fprintf(stderr, "FAIL: %s (line %d)\n", text, line);
}

// A macro, so that __LINE__ gives the line of the check itself and not one inside check().
#define OV_CHECK(cond, text) check((cond), (text), __LINE__)

// The folders the checks write into, outermost first: "work/" for the
// scratch controls file, the rest made by the save profiles' writer.
constexpr const char* kScratchFolders[] = {
    "work",
    "work/_test_save_tmp",
    "work/_test_save_tmp/ms",
    "work/_test_save_tmp/ms/PSP",
    "work/_test_save_tmp/ms/PSP/SAVEDATA",
    "work/_test_save_tmp/ms/PSP/SAVEDATA/QKTZ04183",
};
constexpr size_t kScratchCount = sizeof kScratchFolders / sizeof kScratchFolders[0];

// The checks run in a folder of the user's: what was there stays, and
// what they made goes again. rmdir never takes a folder that still holds
// anything.
struct ScratchFolders {
    // Filled before anything is created, with the same index as kScratchFolders; the destructor
    // relies on it to tell the user's folders from its own.
    bool existed[kScratchCount];
    ScratchFolders() {
        for (size_t i = 0; i < kScratchCount; ++i) {
            struct stat st;
            existed[i] = stat(kScratchFolders[i], &st) == 0;
        }
        if (!existed[0]) (void)mkdir(kScratchFolders[0], 0755);
    }
    ~ScratchFolders() {
        // Innermost first, because a parent can't be removed while its child is there. The test
        // i-- > 0 runs the index from 5 down to 0 without wrapping the unsigned counter.
        for (size_t i = kScratchCount; i-- > 0;)
            if (!existed[i]) (void)rmdir(kScratchFolders[i]);
    }
};

// Returns a whole copy taken under the lock, so the checks can compare several fields without
// holding it.
ControlsConfig cfg_copy() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_ov_cfg;
}

uint32_t current_page() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_page;
}

int32_t current_sel() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_sel;
}

} // namespace

// The checks run as one sequence on shared menu state, so their order matters: the offsets and
// volume set early are what the reload check expects later, and the Escape checks need the page
// the steps before them left open. Returns 1 if any check failed, else 0.
int rivo_overlay_run_self_tests() {
    s_passed = 0;
    s_failed = 0;
    // Declared first so that it is destroyed last: the scratch file is removed near the end of the
    // function, and only then can rmdir take the empty "work" folder.
    const ScratchFolders scratch;

    ControlsConfig defaults;
    rivo_input_default_config(&defaults);
    {
        // The block ends the lock before the calls below, which go into the input layer and the
        // menu's own locking functions.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_ov_cfg = defaults;
        std::snprintf(g_cfg_path, sizeof g_cfg_path, "%s", "work/_test_overlay_controls.cfg");
    }
    rivo_input_update_config(&defaults);
    // Starts from a closed menu, so that the first Escape has to open it.
    g_open.store(0);

    rivo_overlay_on_escape();
    OV_CHECK(g_open.load() == 1, "Esc opens overlay");
    OV_CHECK(current_page() == 0 && current_sel() == 0, "Overlay starts at Main Menu item 0");

    for (uint32_t page = 0; page < OV_PAGES; ++page) {
        const int count = page_item_count(page);
        for (int i = 0; i < count; ++i) {
            const OverlayItem item = get_page_item(page, i);
            OV_CHECK(item.help && std::strlen(item.help) >= 16, "Item has contextual help text");
        }
    }

    // Item 200 gets a plain and a shifted step, which together must come to 6; item 201 gets one
    // plain step down. The checks look at the stored config and at the live values, since a change
    // has to reach both.
    goto_page(4);
    activate_item(200, +1, false);
    activate_item(200, +1, true);
    activate_item(201, -1, false);
    ControlsConfig cfg = cfg_copy();
    OV_CHECK(cfg.audio_offset_ms == 6, "Audio Offset increments independently (+6 ms)");
    OV_CHECK(cfg.visual_offset_ms == -1, "Visual Offset decrements by 1 (-1 ms)");
    OV_CHECK(psp_audio_get_bgm_offset_ms() == 6, "Audio Offset propagates live to audio_hist");
    OV_CHECK(g_visual_offset_ms.load() == -1, "Visual Offset propagates live");
    OV_CHECK(rivo_overlay_apply_visual_offset(1000) == 990,
             "Visual Offset -1ms + (-9ms base) shifts 1000ms -> 990ms");
    // Here 0 - 1 - 9 would be -10, so the result must stop at 0.
    OV_CHECK(rivo_overlay_apply_visual_offset(0) == 0, "Visual Offset clamps >= 0 (no underflow)");

    // Sets the live value alone and leaves g_ov_cfg as it is, to try other offsets without marking
    // the config as changed.
    g_visual_offset_ms.store(0);
    OV_CHECK(rivo_overlay_apply_visual_offset(1000) == 991,
             "Visual Offset 0ms applies calibrated -9ms base (1000ms -> 991ms)");
    g_visual_offset_ms.store(20);
    OV_CHECK(rivo_overlay_apply_visual_offset(1000) == 1011,
             "Visual Offset +20ms + (-9ms base) shifts 1000ms -> 1011ms");
    // Back to the value that g_ov_cfg still holds, so live state and config agree again.
    g_visual_offset_ms.store(-1);

    goto_page(5);
    activate_item(220, -1, false);
    cfg = cfg_copy();
    OV_CHECK(cfg.master_volume == 99 && psp_audio_get_master_volume() == 99,
             "Master volume updates live by 1% (99%)");
    char path[OV_CFG_PATH_SIZE];
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        std::memcpy(path, g_cfg_path, sizeof path);
    }
    // exchange reads and clears the flag in one step. The file is written here only if an earlier
    // change raised the flag; otherwise the reload below would see just what the path already
    // held.
    if (g_cfg_dirty.exchange(0)) {
        const ControlsConfig dirty = cfg_copy();
        rivo_input_save_config(&dirty, path);
    }

    ControlsConfig reread;
    OV_CHECK(rivo_input_load_config(&reread, path, 0) == 0, "Saved controls.cfg reloads with 0 invalid entries");
    OV_CHECK(reread.audio_offset_ms == 6 && reread.visual_offset_ms == -1 && reread.master_volume == 99,
             "Roundtrip preserves audio_offset_ms, visual_offset_ms, master_volume");

    {
        // The layer starts all zero, so every nonzero pixel was drawn. The limit of 50000 is well
        // over a third of the 130560 pixels. This has to come before the Escapes below, as a
        // closed menu draws nothing.
        std::vector<uint32_t> layer((size_t)480 * 272, 0);
        const int drawn = overlay_draw_cb(layer.data(), 480, 272);
        size_t nonzero = 0;
        for (uint32_t p : layer) nonzero += p != 0;
        OV_CHECK(drawn != 0 && nonzero > 50000, "Overlay renders onto 480x272 RGBA8 buffer");
    }

    // Page 5 is still open here, so the first Escape leads to page 0 and only the second closes
    // the menu.
    rivo_overlay_on_escape();
    OV_CHECK(current_page() == 0 && g_open.load() == 1, "Esc from submenu returns to Main");
    rivo_overlay_on_escape();
    OV_CHECK(g_open.load() == 0, "Esc from Main closes overlay");

    // The save profiles' whole run counts as a single check in the totals printed below.
    OV_CHECK(rivo_save_run_self_tests() == 0, "Save Manager 5-slot + Full Unlock + MapInit.arc self-tests pass");

    std::remove(path);
    std::printf("rivo_overlay self-tests: %d passed, %d failed\n", s_passed, s_failed);
    return s_failed ? 1 : 0;
}
