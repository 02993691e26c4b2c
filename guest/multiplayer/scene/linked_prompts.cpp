// The two-choice questions of the linked modes in the scene's message
// window. The window is read again before each call; a scene without one
// (its allocation failed) gets no prompt rather than calls through 0.
#include "guest/multiplayer/scene/linked.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace linked;

namespace {

constexpr uint32_t kPrompt = 0x2464C;

uint32_t text_of(uint32_t prompt) {
    switch (prompt) {
    case 1: return LK_PROMPT_TEXT_1;
    case 2: case 11: return LK_PROMPT_TEXT_2;
    case 10: return LK_PROMPT_TEXT_10;
    default: return 0;
    }
}

bool hash(uint32_t string, uint32_t site) {
    psp_set_args(string, 0xFFFFFFFFu);
    return psp_call_site(sys::NAME_HASH, kPrompt, site);
}

} // namespace

// prompt (a0 scene, a1 prompt number 1, 2, 10 or 11).
void psp_func_0002464C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], text = text_of(r[PSP_A1]);
    if (text == 0) { psp_return(); return; }
    uint32_t window = psp_read32(scene + SC_MESSAGE_WINDOW);
    if (window != 0) {
        psp_set_args(window, 2);
        if (psp_call_site(ui_layers::WINDOW_OPEN, kPrompt, 1)) return;
    }
    window = psp_read32(scene + SC_MESSAGE_WINDOW);
    if (window != 0) {
        if (hash(text, 2)) return;
        psp_set_args(psp_read32(scene + SC_MESSAGE_WINDOW), 0, psp_v0());
        if (psp_call_site(ui_windows::WINDOW_SET_TEXTS, kPrompt, 3)) return;
    }
    if (psp_read32(scene + SC_MESSAGE_WINDOW) != 0) {
        if (hash(LK_CHOICE_FIRST, 4)) return;
        const uint32_t first = psp_v0();
        if (hash(LK_CHOICE_SECOND, 5)) return;
        const uint32_t second = psp_v0();
        psp_set_args(psp_read32(scene + SC_MESSAGE_WINDOW), first, second, 0);
        if (psp_call_site(ui_windows::WINDOW_SET_CHOICES, kPrompt, 6)) return;
    } else {
        linked_refuse(R_NO_WINDOW, "no message window, prompt not shown");
    }
    psp_return_to(ra);
}
