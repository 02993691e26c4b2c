// A small world for the exit menu: display objects from a pool, the menu
// bundle's locators, the resource cache's text objects, the cursor
// steppers, the controller and the sound cues, all as recording fakes.
#pragma once

#include "params_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <map>

namespace ek {

// Builds the guest-side surroundings an exit menu needs and records what the menu asks of them.
// SetUp plants pointers, strings and jump tables, replaces the callees with fakes, and then runs
// two menu routines on a block filled with a pattern. A test sends events through event() or
// frame(), which enter the guest dispatcher, and reads the recording vectors and the menu's phase
// and state bytes. The faked animations do not finish by themselves, so a test ends them with
// end_animation.
constexpr uint32_t kScene = 0x09000000;
constexpr uint32_t kMenu = kScene + 3928;
constexpr uint32_t kController = 0x09010000;
constexpr uint32_t kPc = 0x09020000;
constexpr uint32_t kObjects = 0x09100000;   // display objects, 0x400 apart
constexpr uint32_t kTexts = 0x09200000;     // text objects, 0x100 apart
constexpr uint32_t kGroup = 0x09300000;
constexpr uint32_t kGroupKey = 0x4711, kLayoutKey = 0x815;
constexpr uint32_t kBundle = 0x09310000;

struct Placed {
    uint32_t obj, element, order;
};

// The fakes capture this fixture, so they are usable only while it lives. The base SetUp retires
// those left by earlier cases before new ones go in.
struct World : pk::Fixture {
    std::vector<Placed> placed;
    uint32_t next_object = 0;
    int fail_placements = 0;                    // the next n placements find no object
    std::map<uint32_t, std::pair<int16_t, int16_t>> locators;   // key -> x, y
    std::map<uint32_t, uint32_t> texts;         // name hash -> text object
    uint32_t next_text = 0;
    std::vector<std::array<uint8_t, 76>> specs; // specs handed to the text item
    std::vector<std::pair<uint32_t, uint32_t>> parts, anims, colours;   // (obj, key/colour)
    std::vector<uint32_t> unlinked, removed, cues, bundles, centred;
    std::vector<int> formatted;
    uint32_t controller_test = 1;

    // Reads argument i of the guest call being faked, straight from the register. It is static so
    // that lambdas without a capture can use it too.
    static uint32_t a(int i) { return psp_cpu.gpr[kit::kArgRegs[i]]; }

    // Cases that run several scripts call SetUp again for each.
    void SetUp() override {
        // The base set-up must come first: it resets guest memory and retires the old fakes, so
        // whatever was planted or faked before it would be lost.
        pk::Fixture::SetUp();
        placed.clear();
        next_object = 0;
        fail_placements = 0;
        locators.clear();
        texts.clear();
        next_text = 0;
        specs.clear();
        for (auto* v : {&parts, &anims, &colours}) v->clear();
        for (auto* v : {&unlinked, &removed, &cues, &bundles, &centred}) v->clear();
        formatted.clear();
        controller_test = 1;
        kit::plant32(play_context::globals::PLAY_CONTROLLER_PTR, {kController});
        kit::plant32(PLAY_CONTEXT_PTR, {kPc});
        kit::plant32(PP_MENU_BUNDLE, {kBundle});
        kit::plant32(shell::globals::BOOT_HANDLES, {kLayoutKey});
        kit::plant32(shell::globals::BOOT_GROUP, {kGroupKey});
        kit::plant_str(PP_ENTRY_NAME_FORMAT, "exit_%d");
        for (uint32_t p : {0xEE200u, 0xEE20Cu, 0xEE218u}) kit::plant_str(p, "pkg");
        kit::fake(gfx_bundles::LAYER_TABLE_MOVE, 0, [this] {
            EXPECT_EQ(a(0), gfx_bundles::globals::LAYER_TABLE);
            EXPECT_EQ(a(1), 0u);
            EXPECT_EQ(a(2), 0x26u);
            EXPECT_EQ(a(5), 0u);
            EXPECT_EQ(a(6), 0u);
            // A forced failure returns 0 and leaves before an object is taken or recorded, so the
            // addresses and the placed list count successful placements only.
            if (fail_placements > 0) {
                --fail_placements;
                psp_cpu.gpr[PSP_V0] = 0;
                return;
            }
            // Objects come from a counter and are never reused: the first is 0x09100000, the
            // second 0x09100400. The order of placement therefore fixes the address.
            const uint32_t o = kObjects + 0x400 * next_object++;
            kit::fill(o, 0x400, 0);
            psp_write16(o + gfx_display::display_object::FLAGS, 0x4000);
            psp_write16(o + gfx_display::display_object::VALUE, 40);
            psp_write32(o + gfx_display::display_object::RECT1_W, (uint32_t)-33);
            psp_write32(o + gfx_display::display_object::RECT1_H, 65);
            psp_write32(o + gfx_display::display_object::PLACE, 0x00070005); // x 5, y 7
            placed.push_back({o, a(3), a(4)});
            psp_cpu.gpr[PSP_V0] = o;
        });
        // Starting a part clears the finished and playing flags and sets bit 0, so an object whose
        // animation was ended earlier counts as running again.
        auto start_anim = [](uint32_t o) {
            psp_write16(o + gfx_display::display_object::FLAGS,
                        (psp_read16(o + gfx_display::display_object::FLAGS) &
                         ~(gfx_display::display_object::FLAG_FINISHED | gfx_display::display_object::FLAG_PLAYING)) |
                            1);
        };
        kit::fake(gfx_display::SHOW_LABELLED_PART, 0, [this, start_anim] {
            EXPECT_EQ(a(0), kBundle);
            parts.push_back({a(1), a(2)});
            start_anim(a(1));
        });
        kit::fake(gfx_display::SHOW_PART, 0, [this, start_anim] {
            EXPECT_EQ(a(0), kBundle);
            anims.push_back({a(1), a(2)});
            start_anim(a(1));
        });
        kit::fake(gfx_display::UPDATE_OBJECT);
        kit::fake(gfx_display::UNLINK_OBJECT, 0, [this] { unlinked.push_back(a(1)); });
        kit::fake(gfx_display::LABELLED_CHILD_POSITION, 0, [this] {
            const auto it = locators.find(a(2));
            // A null object or an unknown key returns -1 and leaves the output untouched.
            // Otherwise the key alone picks the position, whichever object was passed, and x and y
            // are written as two halfwords.
            if (a(1) == 0 || it == locators.end()) {
                psp_cpu.gpr[PSP_V0] = 0xFFFFFFFF;
                return;
            }
            psp_write16(a(3), (uint16_t)it->second.first);
            psp_write16(a(3) + 2, (uint16_t)it->second.second);
            psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
        });
        kit::fake(ui_dialogs::CACHE_FIND_FONT, 0, [] { psp_cpu.gpr[PSP_V0] = a(1) == kGroupKey ? kGroup : 0; });
        kit::fake(ui_dialogs::FIND_TEXT_OBJECT, 0, [this] {
            const auto it = texts.find(a(1));
            psp_cpu.gpr[PSP_V0] = it == texts.end() ? 0 : it->second;
        });
        kit::fake(ui_dialogs::DISCARD_TEXT_OBJECT, 0, [this] {
            removed.push_back(a(1));
            // Forgetting the name makes later lookups return 0, and placing it again hands out a
            // new address, so a use of the old object shows up.
            texts.erase(a(1));
        });
        kit::fake(ui_dialogs::PLACE_TEXT_BY_NAME, 0, [this] {
            std::array<uint8_t, 76> s{};
            // The 76 bytes are copied during the call, so the record survives if the guest reuses
            // that memory for its next spec.
            for (uint32_t i = 0; i < 76; ++i) s[i] = (uint8_t)psp_read8(a(1) + i);
            specs.push_back(s);
            const uint32_t name = psp_read32(a(1) + ui_dialogs::text_placement::OBJECT);
            // Placing a name that already exists keeps its object and uses up no new address.
            if (!texts.count(name)) texts[name] = kTexts + 0x100 * next_text++;
        });
        kit::fake(ui_text::CENTRE_X, 0, [this] { centred.push_back(a(0)); });
        kit::fake(ui_text::APPLY);
        kit::fake(ui_text::SET_COLOUR, 0, [this] { colours.push_back({a(0), a(1)}); });
        // Hashes the actual guest string, so a name formatted as exit_3 finds the text object
        // stored under the hash of exit_3.
        kit::fake(sys::NAME_HASH, 0, [] { psp_cpu.gpr[PSP_V0] = kit::name_hash(kit::str(a(0))); });
        kit::fake(crt::SPRINTF, 0, [this] {
            formatted.push_back((int)a(2));
            // Only the first value is passed on, with 0 as the second, so formats with a single
            // integer work here.
            const std::string s = pk::host_format(a(1), a(2), 0);
            kit::plant_str(a(0), s);
        });
        kit::fake(inlined::LAYOUT_DRAW_PARAMS_CTOR, 0, [] {
            const uint32_t s = a(0);
            kit::fill(s, 76, 0);
            // Floats at +24, +40 and +44 start at 1 and the word at +72 at all ones; the rest is
            // zero. A spec field the menu does not set is recorded with these values.
            for (uint32_t off : {24u, 40u, 44u}) psp_write_f32(s + off, 1.0f);
            psp_write32(s + 72, 0xFFFFFFFF);
            psp_cpu.gpr[PSP_V0] = s;
        });
        kit::fake(sys::LIST_CURSOR_CTOR, 0, [] { psp_write32(a(0) + 80, 0xF6B78); });
        kit::fake(sys::LIST_CURSOR_DTOR);
        kit::fake(sys::LIST_CURSOR_SETUP, 0, [] {
            const uint32_t k = a(0);
            psp_write32(k + 36, a(2));
            psp_write32(k + 40, a(4));
            // The ninth argument no longer fits the eight argument registers and is read from the
            // stack. It is the wrap flag that move tests at +68.
            psp_write32(k + 68, psp_read32(psp_cpu.gpr[PSP_SP]));
            psp_write32(k + STEPPER_ROW, 0);
            psp_write32(k + STEPPER_CHANGED, 0);
        });
        // Steps one row and reports whether the row changed. With 3 rows and wrap 1, forward from
        // row 2 gives row 0 and back from row 0 gives row 2. With wrap 0 the row stays put and the
        // changed word is 0, as it is with a single row.
        auto move = [](int d) {
            const uint32_t k = a(0), rows = psp_read32(k + 36);
            const uint32_t row = psp_read32(k + STEPPER_ROW);
            uint32_t next = row;
            if (d > 0) next = row + 1 < rows ? row + 1 : (psp_read32(k + 68) == 1 ? 0 : row);
            else next = row > 0 ? row - 1 : (psp_read32(k + 68) == 1 ? rows - 1 : row);
            psp_write32(k + STEPPER_ROW, next);
            psp_write32(k + STEPPER_CHANGED, next != row ? 1 : 0);
        };
        kit::fake(sys::LIST_CURSOR_FORWARD1, 0, [move] { move(1); });
        kit::fake(sys::LIST_CURSOR_BACK1, 0, [move] { move(-1); });
        kit::fake(play_judge::SET_GUIDE_OBJECT, 0, [] { psp_write32(a(0) + 3836, a(1)); });
        kit::fake(play_judge::PLAY_CLEARED, 0, [this] {
            // Checks that the controller planted above is the one asked, then answers with
            // controller_test, which a test can change between frames.
            EXPECT_EQ(a(0), kController);
            psp_cpu.gpr[PSP_V0] = controller_test;
        });
        kit::fake(audio_sound::PLAY_SYSTEM_SOUND, 0, [this] {
            EXPECT_EQ(a(0), audio_sound::globals::BGM);
            cues.push_back(a(1));
        });
        kit::fake(gfx_bundles::CREATE_BUNDLE, 0, [this] {
            EXPECT_EQ(a(0), gfx_bundles::globals::LAYER_TABLE);
            EXPECT_EQ(a(2), 0x26u);
            bundles.push_back(a(1));
        });
        // The jump tables of the five switches: 0 init, 1 load, 2 start,
        // 4 update, 7 finish, the others to the return.
        const uint32_t sws[5] = {0x89C38, 0x89E48, 0x8A058, 0x8A268, 0x8A448};
        for (uint32_t m = 0; m < 5; ++m) {
            const uint32_t s = sws[m], ret = s + SW_RETURN;
            // Eight four-byte entries make the 32-byte stride between tables. The arms are
            // numbered without gaps while the codes are not: code 4 takes arm 3 and code 7 takes
            // arm 4.
            kit::plant32(PP_MODE_JUMP_TABLES + 32 * m,
                         {sw_arm(s, 0), sw_arm(s, 1), sw_arm(s, 2), ret, sw_arm(s, 3), ret, ret, sw_arm(s, 4)});
        }
        // The 0xCD pattern keeps fields that the two routines leave unset from looking like a
        // valid zero. The fakes and jump tables must be in place by now, because guest code runs
        // from here on.
        kit::fill(kMenu, EM_SIZE, 0xCD);
        kit::call(0x88C38, {kMenu});
        kit::call(0x88CE4, {kMenu});
    }

    void set_mode(uint32_t m) {
        kit::plant8(data_progress::globals::PLAY_REQUEST + data_progress::play_request::EXIT_MODE, {(uint8_t)m});
    }
    void event(uint32_t code) { kit::call(0x8A4D8, {kMenu, code}); }
    // Both pad words are rewritten on every call, so a press lasts one frame and frame() without
    // arguments means no input. The input has to be planted before event 4, the update, is sent.
    void frame(uint32_t pressed = 0, uint32_t repeat = 0) {
        kit::plant32(sys::globals::PAD_PRESSED, {pressed});
        kit::plant32(sys::globals::PAD_REPEAT, {repeat});
        event(4);
    }
    uint32_t phase() const { return pk::b(kMenu + EM_PHASE); }
    uint32_t state() const { return pk::b(kMenu + EM_PANEL_STATE); }
    // Stands in for the animation reaching its end, since the faked object update does nothing.
    // The flag stays set until a part is started on the object again.
    static void end_animation(uint32_t obj) { pp_flags_or(obj, gfx_display::display_object::FLAG_FINISHED); }
};

} // namespace ek
