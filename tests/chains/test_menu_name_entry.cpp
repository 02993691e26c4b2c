// The name-entry screen (factory slot 10) from the menu hub: the firmware's
// keyboard and message dialogs are the project's stand-ins, told by the
// test what to type and which button to press. The screen reads no pad:
// the keyboard and the dialogs are the firmware's.
#include "chains/menu_checks.h"
#include "chains/menu_name_entry.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Script global word 208, which mode 4's keyboard start sets to 3.
constexpr uint32_t kWord208 = 0x001879C0;
// The screen's step state (level 0) and its mode.
constexpr uint32_t kScreenState = 8, kScreenMode = 40;
// The player name in the save block, the local profile record (the name's
// 14 bytes, then the console's network address) and the code text.
constexpr uint32_t kPlayerName = 0x00133C78, kProfile = 0x0014C414, kCodeText = 0x00187BA8;
// What the network address stand-in answers.
const std::vector<uint8_t> kNetworkAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

std::vector<uint8_t> guest_bytes(uint32_t at, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(psp_read8(at + i));
    return out;
}

// A 16-bit text with its zero unit, as little-endian bytes.
std::vector<uint8_t> units(const std::u16string& text) {
    std::vector<uint8_t> out;
    for (char16_t c : text + u'\0') {
        out.push_back((uint8_t)c);
        out.push_back((uint8_t)(c >> 8));
    }
    return out;
}

// What a chain snapshots once the page is there and the hub has settled.
struct Before {
    std::vector<chain::ArenaUse> heap;
    uint32_t elements;
};

Before run_to_settled_page(chain::ChainHost& host) {
    EXPECT_TRUE(chain::run_to_title_page(host));
    EXPECT_TRUE(host.run_until(psp_display_vblanks() + 600, chain::hub_settled));
    return {chain::heap_use(), chain::bound_elements()};
}

// The screen's states and modes, in the order the host thread saw them,
// until the page's screen has closed.
struct Trail {
    std::vector<uint32_t> states, modes;
    bool operator()() {
        const uint32_t screen = chain::page_screen();
        if (screen != 0 && !chain::page_screen_closed()) {
            const uint32_t s = psp_read32(screen + kScreenState);
            if (states.empty() || states.back() != s) states.push_back(s);
            const uint32_t m = psp_read32(screen + kScreenMode);
            if (modes.empty() || modes.back() != m) modes.push_back(m);
        }
        return chain::page_screen_closed();
    }
};

// Opens the screen through gate word `gate` (the script sets the screen's
// mode before it opens it) and runs it until it has closed.
Trail run_screen(chain::ChainHost& host, int16_t gate) {
    psp_write32(chain::kGateWord, (uint32_t)gate);
    Trail trail;
    EXPECT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return chain::page_screen() != 0; }));
    EXPECT_TRUE(host.run_until(psp_display_vblanks() + 600, std::ref(trail))) << "the screen did not close";
    return trail;
}

// After a screen's exit: the flow took exit code 1 (the screen's only one)
// from the state the screen ran in, the flow's count `depth`; nothing
// faulted, the heap holds what it held before the screen (the sound
// arena once the title's bank has been finished) and the page's layer
// manager binds what it bound.
void expect_closed_cleanly(chain::ChainHost& host, Before& before, size_t depth) {
    EXPECT_EQ(chain::exit_code_seen(depth), 1) << "the exit code, as the flow took it";
    host.run_frames(psp_display_vblanks() + 10);
    host.expect_no_faults();
    chain::note_title_bank(before.heap);
    EXPECT_EQ(chain::heap_use(), before.heap);
    EXPECT_EQ(chain::bound_elements(), before.elements);
}

// Mode 0: a text with the forbidden word is rejected (state 7) and the
// keyboard comes again; the next name is declined at the confirmation
// (state 6, button 2) and the keyboard comes again; the third is confirmed
// and goes, with its zero unit, into the save block's name field, whose
// first 14 bytes and the network address go into the local profile.
TEST(NameEntryScreen, Mode0StoresTheConfirmedNameWithTheNetworkAddress) {
    chain::ChainHost host;
    chain::plant_name_entry(host, {0});
    host.in_child([&] {
        host.start();
        Before before = run_to_settled_page(host);
        psp_dialogs_type_for_tests({u"ＸＸＡ", u"ＫＥＮ", u"ＲＩＶＯ"});
        psp_dialogs_answer_for_tests({1, 2, 1});
        const Trail trail = run_screen(host, 1);
        EXPECT_EQ(trail.modes, std::vector<uint32_t>{0});
        // Loading, settling, the keyboard, the rejection, the keyboard
        // again, the declined confirmation, the keyboard, the confirmation
        // and the exit.
        EXPECT_TRUE(chain::in_order_within(trail.states, std::vector<uint32_t>{0, 1, 2, 7, 1, 2, 6, 1, 2, 6, 3}))
            << ::testing::PrintToString(trail.states);

        // Each keyboard run types the next text: the third is stored.
        EXPECT_EQ(guest_bytes(kPlayerName, 10), units(u"ＲＩＶＯ"));
        EXPECT_EQ(guest_bytes(kProfile, 14), guest_bytes(kPlayerName, 14));
        EXPECT_EQ(guest_bytes(kProfile + 14, 6), kNetworkAddress);
        expect_closed_cleanly(host, before, 1);
        psp_write32(chain::kGateWord, 2);
    });
}

// Mode 4 starts the keyboard on the code text and sets script word 208 to
// 3, but stores nothing; mode 1 starts no keyboard and hands the text of
// that last run to the code reader through the code text.
TEST(NameEntryScreen, Mode1HandsTheLastKeyboardTextToTheCodeReader) {
    chain::ChainHost host;
    chain::plant_name_entry(host, {4, 1});
    host.in_child([&] {
        host.start();
        Before before = run_to_settled_page(host);
        const std::vector<uint8_t> code_before = guest_bytes(kCodeText, 34);
        psp_dialogs_type_for_tests({u"ABC123"});

        const Trail typed = run_screen(host, 1);
        EXPECT_EQ(typed.modes, std::vector<uint32_t>{4});
        const std::vector<uint32_t> straight = {0, 1, 2, 3}; // loading, settling, the keyboard, the exit
        EXPECT_TRUE(chain::in_order_within(typed.states, straight)) << ::testing::PrintToString(typed.states);
        EXPECT_EQ(psp_read32(kWord208), 3u);
        EXPECT_EQ(guest_bytes(kCodeText, 34), code_before) << "mode 4 stores no text";
        expect_closed_cleanly(host, before, 1);

        const Trail read = run_screen(host, 2);
        EXPECT_EQ(read.modes, std::vector<uint32_t>{1});
        EXPECT_TRUE(chain::in_order_within(read.states, straight)) << ::testing::PrintToString(read.states);
        EXPECT_EQ(guest_bytes(kCodeText, 14), units(u"ABC123"));
        EXPECT_NE(host.log().find("text: code \"ABC123\" (6 units)"), std::string::npos)
            << "the code reader read the code text";
        expect_closed_cleanly(host, before, 2);
        psp_write32(chain::kGateWord, 3);
    });
}

} // namespace
