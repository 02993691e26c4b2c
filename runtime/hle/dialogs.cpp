#include "runtime/hle/dialogs.h"

#include "runtime/guest.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/hle/savedata.h"
#include "runtime/log.h"

#include <deque>
#include <string>

namespace {

// The game reads its result at +28; +44 is the header's result word, which
// it never reads. Both are written, so the answer is where any reader looks.
constexpr uint32_t kOffResult = 28;
constexpr uint32_t kOffHeaderResult = 44;

constexpr uint32_t kOffMsgButton = 576;
// Nobody is there to press a button. The first one is the answer the game
// can live with for every question it asks: the default button would answer
// its start-up questions with "no" and ask again for ever, and decline every
// save that finds its file.
constexpr uint32_t kButtonFirst = 1;
// The second text of a message. The game gives one only to the message it
// shows while it works (the record set's load at start-up), which it ends
// itself once the work is done; an answer would cancel the work, and the
// start-up would offer it again for ever. Such a message stays shown, with
// no button pressed, until the game aborts it or shuts it down.
constexpr uint32_t kOffMsgSecondText = 644;
constexpr uint32_t kNoButton = 0;

constexpr uint32_t kOffOskFieldCount = 48;
constexpr uint32_t kOffOskFields = 52;
constexpr uint32_t kOffFieldTextLength = 36;
constexpr uint32_t kOffFieldText = 40;
constexpr uint32_t kOffFieldResult = 44;
constexpr uint32_t kFieldChanged = 2;
// The player's name, typed when no test asked for a text.
constexpr std::u16string_view kOskAnswer = u"RIVO";

// Tells the game that no network connection could be set up.
constexpr uint32_t kNetconfNoConnection = 0x80110601;

enum Dialog { kMsgDialog, kInstall, kOsk, kNetconf, kDialogCount };

uint32_t g_status[kDialogCount] = {};

void write_result(uint32_t params, uint32_t result) {
    psp_write32(params + kOffResult, result);
    psp_write32(params + kOffHeaderResult, result);
}

// Answers a test asked for, taken first to last.
std::deque<uint32_t> g_test_buttons;
// The message dialog shown now has no answer: updates leave it shown.
bool g_msg_unanswered = false;

void msg_answer(uint32_t params) {
    write_result(params, 0);
    g_msg_unanswered = psp_read8(params + kOffMsgSecondText) != 0;
    if (g_msg_unanswered) {
        psp_write32(params + kOffMsgButton, kNoButton);
        return;
    }
    uint32_t button = kButtonFirst;
    if (!g_test_buttons.empty()) {
        button = g_test_buttons.front();
        g_test_buttons.pop_front();
    }
    psp_write32(params + kOffMsgButton, button);
}

// The results the next game-data installs end with, for tests; after them
// every install succeeds.
std::deque<uint32_t> g_test_install_results;

void install_answer(uint32_t params) {
    uint32_t result = 0;
    if (!g_test_install_results.empty()) {
        result = g_test_install_results.front();
        g_test_install_results.pop_front();
    }
    write_result(params, result);
    if (trace_enabled("RIVO2_TRACE_UTIL") != 0) psp_log("util: GamedataInstall ended with 0x%08X\n", result);
}

// Texts a test asked the keyboard to type, taken first to last.
std::deque<std::u16string> g_test_texts;

void osk_answer(uint32_t params) {
    write_result(params, 0);
    if (psp_read32(params + kOffOskFieldCount) == 0) return;
    const uint32_t field = psp_read32(params + kOffOskFields);
    if (field == 0) return;
    std::u16string answer(kOskAnswer);
    if (!g_test_texts.empty()) {
        answer = g_test_texts.front();
        g_test_texts.pop_front();
    }
    const uint32_t units = (uint32_t)answer.size() + 1;
    const uint32_t text = psp_read32(field + kOffFieldText);
    const uint32_t length = psp_read32(field + kOffFieldTextLength);
    // The whole answer or nothing: a half-written name has no terminator.
    if (text != 0 && length >= units && hle_guest_range_ok(text, 2 * units)) {
        for (uint32_t i = 0; i < units; ++i) psp_write16(text + 2 * i, i < answer.size() ? answer[i] : 0);
    }
    psp_write32(field + kOffFieldResult, kFieldChanged);
}

void netconf_answer(uint32_t params) { write_result(params, kNetconfNoConnection); }

using Answer = void (*)(uint32_t params);

// Indexed by Dialog.
static const Answer kAnswers[kDialogCount] = {msg_answer, install_answer, osk_answer, netconf_answer};

void dialog_init_start(Dialog d) {
    const uint32_t params = psp_cpu.gpr[PSP_A0];
    if (params != 0) kAnswers[d](params);
    utility_status_init_start(&g_status[d]);
    psp_cpu.gpr[PSP_V0] = 0;
}

void dialog_update(Dialog d) {
    if (d != kMsgDialog || !g_msg_unanswered) utility_status_update(&g_status[d]);
    psp_cpu.gpr[PSP_V0] = 0;
}

void dialog_shutdown_start(Dialog d) {
    if (d == kMsgDialog) g_msg_unanswered = false;
    utility_status_shutdown(&g_status[d]);
    psp_cpu.gpr[PSP_V0] = 0;
}

void dialog_get_status(Dialog d) { psp_cpu.gpr[PSP_V0] = utility_status_report(&g_status[d]); }

} // namespace

// The four handlers of each dialog, bound to its row.
#define DIALOG_HANDLERS(name, dialog)                              \
    void hle_##name##InitStart() { dialog_init_start(dialog); }         \
    void hle_##name##Update() { dialog_update(dialog); }                \
    void hle_##name##ShutdownStart() { dialog_shutdown_start(dialog); } \
    void hle_##name##GetStatus() { dialog_get_status(dialog); }

DIALOG_HANDLERS(MsgDialog, kMsgDialog)
DIALOG_HANDLERS(Install, kInstall)
DIALOG_HANDLERS(Osk, kOsk)
DIALOG_HANDLERS(Netconf, kNetconf)

#undef DIALOG_HANDLERS

void psp_dialogs_answer_for_tests(std::initializer_list<uint32_t> buttons) { g_test_buttons.assign(buttons); }
void psp_dialogs_install_results_for_tests(std::initializer_list<uint32_t> results) {
    g_test_install_results.assign(results);
}

void psp_dialogs_type_for_tests(std::initializer_list<std::u16string_view> texts) {
    g_test_texts.assign(texts.begin(), texts.end());
}

void hle_MsgDialogAbort() {
    g_msg_unanswered = false;
    utility_status_abort(&g_status[kMsgDialog]);
    psp_cpu.gpr[PSP_V0] = 0;
}
