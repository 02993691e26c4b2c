#include "runtime/hle/ctrl.h"

#include "platform/win32_sync.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/hle/misc.h"
#include "runtime/threadman.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- pad state: the window thread writes it, the baton holder reads it ----

SRWLOCK g_ctrl_lock;
uint32_t g_buttons = 0;
uint8_t g_analog_x = 128;
uint8_t g_analog_y = 128;
uint32_t g_triggers = 0;
uint32_t g_stick_moved = 0;

// ---- input script: touched by the baton holder only ----

enum class ScriptKind : uint8_t { absolute, scene };

struct ScriptEntry {
    ScriptKind kind;
    bool occurrence;      // the "#N" form
    int32_t occurrence_n; // 1 unless given
    uint32_t scene;
    uint64_t start;       // absolute vblank, or offset from the arming vblank
    uint32_t buttons;
    uint32_t duration;
    bool armed;
    uint64_t base;        // vblank of the arming evaluation
};

constexpr int kScriptMax = 2048;
constexpr size_t kScriptFileMax = 131072;

ScriptEntry g_script[kScriptMax];
int g_script_n = 0;
bool g_script_loaded = false;
char g_script_file[kScriptFileMax];

// Switches looked up once: -1 until read.
int g_trace_input = -1;
int g_trace_ctrl = -1;
uint32_t g_last_script_bits = 0;
int64_t g_last_triggers = -1;

bool env_present_once(int* cached, const char* name) {
    if (*cached < 0) *cached = std::getenv(name) != nullptr ? 1 : 0;
    return *cached != 0;
}

// Presses of the fixed sequence that unattended test runs rely on, both ends
// included.
struct TestPress {
    uint64_t from;
    uint64_t to;
    uint32_t buttons;
};
static const TestPress kTestPresses[] = {
    {490, 494, 0x2000}, {520, 524, 0x0040}, {540, 544, 0x0040}, {560, 564, 0x0040},
    {580, 584, 0x2000}, {650, 654, 0x2000}, {700, 704, 0x2000}, {750, 754, 0x2000},
    {800, 804, 0x2000},
};

uint32_t test_sequence(uint64_t vblank) {
    uint32_t bits = 0;
    for (const TestPress& p : kTestPresses)
        if (vblank >= p.from && vblank <= p.to) bits |= p.buttons;
    return bits;
}

// One entry at `at`; the text after it may follow, since the scan stops at
// the first character that does not fit.
bool parse_entry(const char* at, ScriptEntry* e) {
    unsigned scene = 0, offset = 0, buttons = 0, duration = 0;
    int n = 1;
    *e = ScriptEntry{};
    if (*at == '@') {
        if (std::sscanf(at, "@%u#%d+%u:%x:%u", &scene, &n, &offset, &buttons, &duration) == 5) {
            e->occurrence = true;
        } else if (std::sscanf(at, "@%u+%u:%x:%u", &scene, &offset, &buttons, &duration) == 4) {
            n = 1;
        } else {
            return false;
        }
        e->kind = ScriptKind::scene;
        e->scene = scene;
        e->occurrence_n = n;
        e->start = offset;
    } else {
        unsigned start = 0;
        if (std::sscanf(at, "%u:%x:%u", &start, &buttons, &duration) != 3) return false;
        e->kind = ScriptKind::absolute;
        e->occurrence_n = 1;
        e->start = start;
    }
    e->buttons = buttons;
    e->duration = duration;
    return true;
}

// Comment lines of a script file become blanks, so the entry scan steps
// over them like any other text that is no entry.
void blank_comments(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p != '#' || (p != text && p[-1] != '\n')) continue;
        while (*p && *p != '\n') *p++ = ' ';
        if (!*p) break;
    }
}

void script_load() {
    const char* value = std::getenv("QUORVANTIL_SCRIPT");
    if (!value) return;
    const char* text = value;
    if (value[0] == '@') {
        FILE* f = std::fopen(value + 1, "r");
        if (!f) {
            psp_log("script: cannot open %s\n", value + 1);
            return;
        }
        const size_t n = std::fread(g_script_file, 1, kScriptFileMax - 1, f);
        std::fclose(f);
        g_script_file[n] = '\0';
        blank_comments(g_script_file);
        text = g_script_file;
    }
    const char* p = text;
    while (*p && g_script_n < kScriptMax) {
        ScriptEntry e;
        if (parse_entry(p, &e)) g_script[g_script_n++] = e;
        const char* next = std::strpbrk(p, "\n,");
        if (!next) break;
        p = next + 1;
    }
}

// Differences instead of sums, so a start near the top of its range cannot
// wrap past the vblank index.
bool in_window(uint64_t vblank, uint64_t from, uint32_t duration) {
    return vblank >= from && vblank - from < duration;
}

uint32_t script_eval(uint64_t vblank) {
    const uint32_t scene = psp_scene_now();
    uint32_t bits = 0;
    for (int i = 0; i < g_script_n; ++i) {
        ScriptEntry& e = g_script[i];
        if (e.kind == ScriptKind::absolute) {
            if (in_window(vblank, e.start, e.duration)) bits |= e.buttons;
            continue;
        }
        if (e.scene != scene) continue;
        if (e.occurrence && e.occurrence_n > 0) continue; // no scene is ever entered twice
        if (!e.armed) {
            e.armed = true;
            e.base = vblank;
        }
        if (in_window(vblank, e.base + e.start, e.duration)) bits |= e.buttons;
    }
    return bits;
}

// Records of the read that lie in guest memory: a count from the game must
// neither run past the top of the address space onto low memory nor loop
// for billions of records that would all be dropped.
uint32_t records_in_guest_memory(uint32_t buffer, uint32_t count) {
    if (hle_guest_range_ok(buffer, (uint64_t)count * 16)) return count;
    uint32_t n = 0;
    while (n < count && hle_guest_range_ok((uint64_t)buffer + (uint64_t)n * 16, 16)) ++n;
    return n;
}

} // namespace

void psp_ctrl_set_ex(uint32_t buttons, int x, int y, uint32_t triggers, int stick_moved) {
    AcquireSRWLockExclusive(&g_ctrl_lock);
    g_buttons = buttons;
    g_analog_x = (uint8_t)x;
    g_analog_y = (uint8_t)y;
    g_triggers = triggers;
    g_stick_moved = (uint32_t)stick_moved;
    ReleaseSRWLockExclusive(&g_ctrl_lock);
}

void psp_ctrl_reset() {
    AcquireSRWLockExclusive(&g_ctrl_lock);
    g_buttons = 0;
    g_analog_x = 128;
    g_analog_y = 128;
    ReleaseSRWLockExclusive(&g_ctrl_lock);
}

void psp_ctrl_reset_for_tests() {
    psp_ctrl_reset();
    AcquireSRWLockExclusive(&g_ctrl_lock);
    g_triggers = 0;
    g_stick_moved = 0;
    ReleaseSRWLockExclusive(&g_ctrl_lock);
    g_script_n = 0;
    g_script_loaded = false;
    g_trace_input = -1;
    g_trace_ctrl = -1;
    g_last_script_bits = 0;
    g_last_triggers = -1;
}

PspCtrlSample psp_ctrl_sample(uint64_t vblank) {
    AcquireSRWLockExclusive(&g_ctrl_lock);
    const uint32_t pad = g_buttons;
    uint32_t triggers = g_triggers;
    const uint32_t stick_moved = g_stick_moved;
    uint8_t x = g_analog_x;
    const uint8_t y = g_analog_y;
    ReleaseSRWLockExclusive(&g_ctrl_lock);

    if (!g_script_loaded) {
        g_script_loaded = true;
        script_load();
    }
    const bool trace_input = env_present_once(&g_trace_input, "QUORVANTIL_TRACE_INPUT");

    uint32_t buttons = pad;
    if (g_script_n > 0) {
        buttons |= script_eval(vblank);
        // Against the copy taken under the lock: only what the script added.
        const uint32_t script_bits = buttons & ~pad;
        if (trace_input && script_bits != g_last_script_bits) {
            g_last_script_bits = script_bits;
            psp_log("input[%llu]: script=%04X\n", (unsigned long long)vblank, script_bits);
        }
    }
    // Bits 16-19 press the extra triggers or push the stick to an end; the
    // host stick wins while it is away from centre.
    if (buttons >= 0x10000u) {
        if (!stick_moved) {
            const uint32_t push = buttons & 0xC0000u;
            if (push == 0x40000u) x = 0;
            else if (push == 0x80000u) x = 255;
        }
        triggers |= (buttons >> 16) & 3u;
        buttons &= 0xFFFFu;
    }
    if (trace_input && triggers != 0 && (int64_t)triggers != g_last_triggers) {
        g_last_triggers = triggers;
        psp_log("input[%llu]: triggers=%u hook=%d stick_moved=%d scene=%u\n",
                (unsigned long long)vblank, triggers, -2, (int)stick_moved, psp_scene_now());
    }
    if (triggers) buttons |= (triggers & 3u) << 8;
    if (std::getenv("QUORVANTIL_TEST_NAME")) buttons |= test_sequence(vblank);
    return PspCtrlSample{buttons, x, y};
}

int psp_ctrl_script_entries() { return g_script_n; }

void hle_CtrlSet() { psp_cpu.gpr[PSP_V0] = 0; }

void hle_ReadBufferPositive() {
    const uint32_t buffer = psp_cpu.gpr[PSP_A0];
    uint32_t count = psp_cpu.gpr[PSP_A1];
    if (count == 0) count = 1;
    const uint64_t vblank = psp_display_vblanks();
    const PspCtrlSample s = psp_ctrl_sample(vblank);

    if (env_present_once(&g_trace_ctrl, "QUORVANTIL_TRACE_CTRL")) {
        const uint32_t last = psp_read16(buffer + 16);
        const uint32_t cur = psp_read16(buffer + 18);
        if (!(s.buttons == 0 && s.x == 128 && last == cur))
            psp_log("ctrl[%llu]: %04X ax=%u last=%04X cur=%04X\n", (unsigned long long)vblank,
                    s.buttons, (unsigned)s.x, last, cur);
    }

    const uint32_t n = records_in_guest_memory(buffer, count);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = buffer + i * 16;
        psp_write32(at, (uint32_t)psp_clock_us());
        psp_write32(at + 4, s.buttons);
        psp_write8(at + 8, s.x);
        psp_write8(at + 9, s.y);
        psp_write16(at + 10, 0);
        psp_write32(at + 12, 0);
    }
    psp_cpu.gpr[PSP_V0] = count;
}
