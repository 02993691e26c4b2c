// The code reader: the name-entry screen's code mode hands it the code text
// that the player typed. Which script words a code sets, and to what, is
// not known, so a code is read (to its zero unit, within the text's 17
// units) and reported, and the script words stay as they are: a code then
// changes nothing, where guessing at its words could corrupt the script's
// state and the save.
#include "guest/register.h"
#include "guest/ui/text/text.h"

namespace {

uint32_t g_unread;
const GuestHostState k_host_state([] { g_unread = 0; });

} // namespace

uint32_t txt_codes_unread() { return g_unread; }

// a0 = the game object.
void psp_func_0001C768() {
    const uint32_t app = psp_cpu.gpr[PSP_A0];
    if (app != shell::globals::GAME_APP) {
        txt_refuse(TXT_REFUSE_CODE_OWNER, app, shell::globals::GAME_APP);
        psp_return();
        return;
    }
    char shown[TXT_CODE_UNITS + 1];
    uint32_t n = 0;
    while (n < TXT_CODE_UNITS) {
        const uint32_t unit = psp_read16(shell::globals::CODE_TEXT + 2 * n);
        if (unit == 0) break;
        shown[n++] = unit >= 0x20 && unit < 0x7F ? (char)unit : '?';
        psp_preempt_check();
    }
    shown[n] = 0;
    if (g_unread++ == 0)
        psp_log("text: code \"%s\" (%u units) entered; entered codes are not interpreted, "
                "the script words stay as they are\n",
                shown, n);
    psp_return();
}
