// The overlay label's set-up over a three-row synthetic database of texts
// (lengths 0, 263 and 300 units), the name rule, and the label left hidden.
#include "controller_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <cstdio>
#include <cstring>

namespace {

using cc::call;

constexpr uint32_t kOv = 0x09318000;
constexpr uint32_t kTexts = 0x09580000;  // text of key k at kTexts + 0x1000 * row
constexpr uint32_t kLayoutRes = 0x09590000;
constexpr uint32_t kLabelObj = 0x09591000;
constexpr uint32_t kLayout = 0x09592000;

// Database rows: key, text length (units). Keys not listed have no record.
struct DbRow { uint32_t key; uint32_t units; };
// The lengths lie around the limit of 263 units plus a final zero: 0 is the empty text, 263 just
// fits and 300 has to be cut.
constexpr DbRow kDb[3] = {{5, 0}, {7, 263}, {9, 300}};

// Returns the row index, or -1 when the key has no record. The database actions turn that into "no
// key", length 0 or a null text.
int db_row(uint32_t key) {
    for (int i = 0; i < 3; ++i)
        if (kDb[i].key == key) return i;
    return -1;
}

// What a text call was given, copied while the call ran. The last field is unit 263 of the buffer,
// where the final zero of a text of full length belongs.
struct Drawn { uint32_t fn; std::vector<uint16_t> text; uint32_t after; };
std::vector<Drawn> g_drawn;
// Read by the actions at call time, so a test can clear one of them after planting.
bool g_resource = true, g_object = true;
std::vector<std::string> g_names;

void plant_label_play(uint32_t id, uint32_t row, int16_t ax, int16_t ay) {
    g_drawn.clear();
    g_names.clear();
    g_resource = g_object = true;
    // The overlay is filled with 0x55 and not zero, so a field that set-up must clear and one that
    // it must leave alone can both be checked.
    kit::fill(kOv, OV_SIZE, 0x55);
    kit::plant32(kOv + OV_STATE, {cc::kPsr, cc::kSetup});
    kit::plant32(cc::kSetup + play_context::play_config_record::PLAY_ID, {id});
    kit::plant32(cc::kSetup + PCR_PARAMETER_ROW, {row});
    kit::plant32(cc::kPsr + play_context::play_state_record::FRAME_ROOT, {kLayout});
    kit::plant16(cc::kPsr + play_context::play_state_record::LABEL_ANCHOR, {(uint16_t)ax, (uint16_t)ay});
    kit::plant32(shell::globals::BOOT_HANDLES, {0x1234});
    kit::plant32(shell::globals::BOOT_GROUP, {0x5678});
    kit::plant32(gfx_bundles::globals::LAYER_TABLE, {0x095A0000});
    kit::plant_str(CTL_NAME_FORMAT_EVENT, "EV_%03d");
    kit::plant_str(CTL_NAME_FORMAT, "SONG %d");
    for (int i = 0; i < 3; ++i)
        for (uint32_t u = 0; u < kDb[i].units; ++u) kit::plant16(kTexts + 0x1000 * i + 2 * u, {(uint16_t)(0x100 * (i + 1) + u)});
    cc::g_action[play_aux::THEME_HIGHLIGHT_COLOUR] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 13 ? 0xFF241CED : 0xFF00FFFF; };
    // Compares the full word of the key, while the two text actions below use its low 16 bits. An
    // id such as 0x10007 would find no record here.
    cc::g_action[data_tables::RECORD_SET_HAS_KEY] = [] { psp_cpu.gpr[PSP_V0] = db_row(psp_cpu.gpr[PSP_A2]) >= 0 ? 1 : 0; };
    cc::g_action[data_tables::ENTRY_TEXT_LENGTH] = [] {
        const int i = db_row(psp_cpu.gpr[PSP_A1] & 0xFFFF);
        psp_cpu.gpr[PSP_V0] = i < 0 ? 0 : kDb[i].units;
    };
    cc::g_action[data_tables::ENTRY_TEXT] = [] {
        const int i = db_row(psp_cpu.gpr[PSP_A1] & 0xFFFF);
        psp_cpu.gpr[PSP_V0] = i < 0 ? 0 : kTexts + 0x1000 * (uint32_t)i;
    };
    // Formats with the planted format string and one signed integer argument, keeps the name for
    // the tests and writes it to the guest buffer, where the hash action reads it.
    cc::g_action[crt::SPRINTF] = [] {
        char out[64];
        std::snprintf(out, sizeof out, kit::str(psp_cpu.gpr[PSP_A1]).c_str(), (int)psp_cpu.gpr[PSP_A2]);
        g_names.push_back(out);
        kit::plant_str(psp_cpu.gpr[PSP_A0], out);
    };
    cc::g_action[sys::NAME_HASH] = [] { psp_cpu.gpr[PSP_V0] = kit::name_hash(kit::str(psp_cpu.gpr[PSP_A0])); };
    cc::g_action[ui_dialogs::PLACE_TEXT_BY_NAME] = [] { g_drawn.push_back({ui_dialogs::PLACE_TEXT_BY_NAME, {}, 0}); };
    cc::g_action[ui_dialogs::PLACE_TEXT] = [] {
        Drawn d{ui_dialogs::PLACE_TEXT, {}, 0};
        uint32_t p = psp_cpu.gpr[PSP_A2];
        // Stops at the first zero or after 264 units. A text without its final zero would come out
        // longer than the 263 units allowed and fail the comparison.
        for (uint32_t u = 0; u < 264 && psp_read16(p) != 0; ++u, p += 2) d.text.push_back((uint16_t)psp_read16(p));
        d.after = psp_read16(psp_cpu.gpr[PSP_A2] + 2 * 263);
        g_drawn.push_back(d);
    };
    cc::g_action[ui_dialogs::CACHE_FIND_FONT] = [] { psp_cpu.gpr[PSP_V0] = g_resource ? kLayoutRes : 0; };
    cc::g_action[ui_dialogs::FIND_TEXT_OBJECT] = [] { psp_cpu.gpr[PSP_V0] = g_object ? kLabelObj : 0; };
    cc::g_action[ui_text::SET_SCALE] = [] {
        EXPECT_EQ(psp_read_f32(psp_cpu.gpr[PSP_A1]), 0.8f);
        EXPECT_EQ(psp_read_f32(psp_cpu.gpr[PSP_A1] + 4), 1.0f);
    };
}

TEST(PlayControllerLabel, SetUpImage) {
    cc::setup();
    plant_label_play(42, 13, 240, 136);
    call(0x0007A5E0, {kOv});
    // The anchor is raised on the screen by 8, from 136 to 128. The lookup has no action here, so
    // the planted position stands as its result.
    EXPECT_EQ(psp_read16(cc::kPsr + play_context::play_state_record::LABEL_ANCHOR + 2), 128u);
    const uint32_t d = kOv + OV_TEXT3;
    EXPECT_EQ(cc::w(d + 0), 0x1234u);
    EXPECT_EQ(cc::w(d + 4), 0x5678u);
    EXPECT_EQ(cc::w(d + 8), 0x3C7343CAu);
    EXPECT_EQ(cc::w(d + 12), kit::name_hash("SONG 42"));
    // The first two values are the anchor after the change by 8, converted to floats, so the
    // descriptor has to be filled after the anchor is adjusted.
    const float want[] = {240.0f, 128.0f, 2560.0f, -100.0f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(psp_read_f32(d + 16 + 4 * i), want[i]) << i;
    }
    EXPECT_EQ(cc::w(d + 36), 0x55555555u); // the sixth value is kept
    const float rest[] = {1.0f, 1.0f, 140.0f, 128.0f, 200.0f, 20.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(psp_read_f32(d + 40 + 4 * i), rest[i]) << i;
    }
    EXPECT_EQ(cc::w(d + 72), 0xFF241CEDu);
    EXPECT_EQ(cc::w(kOv + OV_LABEL), kLabelObj);
    // The fill left 0x55555555 here, so zero shows that set-up switches the label off explicitly.
    EXPECT_EQ(cc::w(kOv + OV_LABEL_ON), 0u);
    EXPECT_EQ(cc::w(kOv + OV_LABEL_COLOUR), 0xFF241CEDu);
    // Key 42 has no database row, so the text is placed by name. The lookup by labelled position
    // comes before the placing, because the descriptor needs the anchor.
    EXPECT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{play_aux::THEME_HIGHLIGHT_COLOUR, crt::SPRINTF, sys::NAME_HASH, gfx_display::LABELLED_CHILD_POSITION,
                                                     data_tables::RECORD_SET_HAS_KEY, ui_dialogs::PLACE_TEXT_BY_NAME,
                                                     ui_dialogs::CACHE_FIND_FONT,
                                                     ui_dialogs::FIND_TEXT_OBJECT, ui_text::SET_SCALE,
                                                     ui_text::SCROLL_CENTRED, ui_text::APPLY,
                                                     ui_text::SET_SHOWN}));
    for (const cc::Seen& s : cc::g_seen) {
        if (s.fn == play_aux::THEME_HIGHLIGHT_COLOUR) {
            EXPECT_EQ(s.a0, cc::sub(7));
        }
        if (s.fn == gfx_display::LABELLED_CHILD_POSITION) {
            EXPECT_EQ((std::vector<uint32_t>{s.a0, s.a1, s.a2, s.a3, s.t0}),
                      (std::vector<uint32_t>{0x095A0000, kLayout, 408,
                                             cc::kPsr + play_context::play_state_record::LABEL_ANCHOR, 1}));
        }
        if (s.fn == ui_dialogs::PLACE_TEXT_BY_NAME) {
            EXPECT_EQ(s.a0, sys::globals::RESOURCE_CACHE);
            EXPECT_EQ(s.a1, d);
        }
        if (s.fn == data_tables::RECORD_SET_HAS_KEY) {
            EXPECT_EQ((std::vector<uint32_t>{s.a0, s.a1, s.a2}),
                      (std::vector<uint32_t>{data_tables::globals::GAME_DATABASE, 1, 42}));
        }
        if (s.fn == ui_dialogs::CACHE_FIND_FONT) {
            EXPECT_EQ(s.a1, 0x5678u);
        }
        if (s.fn == ui_dialogs::FIND_TEXT_OBJECT) {
            EXPECT_EQ(s.a0, kLayoutRes);
            EXPECT_EQ(s.a1, 0x3C7343CAu);
        }
        if (s.fn == ui_text::SET_SHOWN) {
            EXPECT_EQ(s.a0, kLabelObj);
            // The label object is passed a shown value of zero, which agrees with the cleared word
            // in the overlay.
            EXPECT_EQ(s.a1, 0u);
        }
    }
    // Other rows take the other colour; a second run lowers the anchor again.
    cc::g_seen.clear();
    kit::plant32(cc::kSetup + PCR_PARAMETER_ROW, {12});
    call(0x0007A5E0, {kOv});
    // The change is applied to the stored value again: 128 becomes 120. Running set-up twice
    // without a fresh position from the lookup therefore moves the label further.
    EXPECT_EQ(psp_read16(cc::kPsr + play_context::play_state_record::LABEL_ANCHOR + 2), 120u);
    EXPECT_EQ(cc::w(d + 72), 0xFF00FFFFu);
}

TEST(PlayControllerLabel, DatabaseTexts) {
    struct Row { uint32_t id; size_t units; uint32_t refusals; };
    // Key 5: an empty text; 7: 263 units with the final zero; 9: 300 units cut to 263.
    for (const Row& c : {Row{5, 0, 0}, Row{0x10007, 263, 0}, Row{9, 263, 1}}) {
        cc::setup();
        plant_label_play(c.id, 0, 0, 0);
        if (c.id == 0x10007) {
            // The key test sees 0x10007, which the table does not hold, so the answer is forced to
            // yes. The text calls must then ask for the low 16 bits, key 7.
            cc::g_action[data_tables::RECORD_SET_HAS_KEY] = [] { psp_cpu.gpr[PSP_V0] = 1; }; // the whole word is the key
        }
        call(0x0007A5E0, {kOv});
        ASSERT_EQ(g_drawn.size(), 1u) << c.id;
        EXPECT_EQ(g_drawn[0].fn, ui_dialogs::PLACE_TEXT);
        const int i = db_row(c.id & 0xFFFF);
        std::vector<uint16_t> want;
        for (size_t u = 0; u < c.units; ++u) want.push_back((uint16_t)(0x100 * (i + 1) + u));
        EXPECT_EQ(g_drawn[0].text, want) << c.id;
        // With 263 units the text fills positions 0 to 262, so position 263 must hold the final
        // zero. For key 9 this also shows that the cut leaves room for it.
        EXPECT_EQ(g_drawn[0].after, 0u);
        EXPECT_EQ(play_controller_guard_count(CTL_GUARD_LONG_TEXT), c.refusals);
        for (const cc::Seen& s : cc::g_seen) {
            if (s.fn == data_tables::ENTRY_TEXT_LENGTH || s.fn == data_tables::ENTRY_TEXT) {
                EXPECT_EQ(s.a1, c.id & 0xFFFF);
                EXPECT_EQ(s.a2, 1u);
            }
        }
    }
}

TEST(PlayControllerLabel, NameRule) {
    struct Row { uint32_t id; const char* name; };
    // Ids 2001 to 2005 use the event format. Other ids are read as signed 16-bit values and capped
    // at 106, so 107, 2000 and 2006 give 106. 0x10005 is cut to 5, and 0xFFFF and 0x8000 stay
    // negative, as the cap has no lower bound.
    const Row rows[] = {
        {2001, "EV_2001"}, {2005, "EV_2005"}, {2000, "SONG 106"}, {2006, "SONG 106"}, {106, "SONG 106"},
        {107, "SONG 106"}, {0, "SONG 0"}, {0xFFFF, "SONG -1"}, {0x10005, "SONG 5"}, {0x8000, "SONG -32768"},
    };
    for (const Row& c : rows) {
        cc::setup();
        plant_label_play(0, 0, 0, 0);
        // The id is the second argument. The first is an arbitrary value that must not affect the
        // name.
        EXPECT_EQ(call(0x0007A54C, {0xDEAD, c.id}), kit::name_hash(c.name)) << c.id;
        ASSERT_EQ(g_names.size(), 1u);
        EXPECT_EQ(g_names[0], c.name);
    }
}

// No layout resource, or no label object: the label calls are skipped.
TEST(PlayControllerLabel, MissingLabel) {
    for (int missing : {0, 1}) {
        cc::setup();
        plant_label_play(42, 0, 0, 0);
        // Must follow plant_label_play, which sets both flags to true again.
        if (missing == 0) g_resource = false;
        else g_object = false;
        call(0x0007A5E0, {kOv});
        std::vector<uint32_t> want = {play_aux::THEME_HIGHLIGHT_COLOUR, crt::SPRINTF, sys::NAME_HASH,
                                      gfx_display::LABELLED_CHILD_POSITION,
                                      data_tables::RECORD_SET_HAS_KEY, ui_dialogs::PLACE_TEXT_BY_NAME,
                                      ui_dialogs::CACHE_FIND_FONT};
        if (missing == 1) want.push_back(ui_dialogs::FIND_TEXT_OBJECT);
        EXPECT_EQ(cc::seen_fns(), want) << missing;
        // The label word is zero and no longer the fill pattern, so a later user does not find a
        // stale pointer. The colour is still recorded, and the guard counts one missing label in
        // both cases.
        EXPECT_EQ(cc::w(kOv + OV_LABEL), 0u);
        EXPECT_EQ(cc::w(kOv + OV_LABEL_ON), 0u);
        EXPECT_EQ(cc::w(kOv + OV_LABEL_COLOUR), 0xFF00FFFFu);
        EXPECT_EQ(play_controller_guard_count(CTL_GUARD_NO_LABEL), 1u);
    }
}

} // namespace
