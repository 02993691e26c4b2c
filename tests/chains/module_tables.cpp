#include "chains/module_tables.h"

#include <initializer_list>
#include <utility>

namespace chain {

namespace {

// The functions that construct the game's static objects and register their
// destructors: the heap, the pad, the random generator, the system object,
// the file cache and the file manager, the install manager, the sound
// objects, the link object and the link layer, the game object, the layer
// table, flow B's text records and the play's sound control. The module's
// order and priorities are not known; none of these reads what another
// constructs, so any order serves: a priority of its own for each (1 to
// 14), rising in address order.
constexpr uint32_t kStaticInitialisers[] = {
    0x00001108, 0x000014F0, 0x00001840, 0x00002BBC, 0x0000FDF8, 0x000133C8, 0x000159A0,
    0x00017D6C, 0x00019D30, 0x0001AB00, 0x0001D374, 0x00069C10, 0x00082C98, 0x0008B1E0,
};

// A class's virtual table: 8-byte entries {s16 this-adjustment, s16, u32
// function} at the given byte offsets; the entries no Part names stay
// poisoned, so a call through one of them fails loudly.
void class_table(ModuleImage& m, uint32_t table, std::initializer_list<std::pair<uint32_t, uint32_t>> slots) {
    for (const auto& [slot, fn] : slots) m.put_words(table + slot, {0, fn});
}

} // namespace

void static_initialiser_table(ModuleImage& m) {
    uint32_t at = 0x000F7498, priority = 1;
    for (uint32_t fn : kStaticInitialisers) {
        m.put_words(at, {fn, priority++});
        at += 8;
    }
    m.put_words(at, {0, 0});
}

void display_list_library_data(ModuleImage& m) {
    // The library's globals read as the module's image holds them before the
    // first start-up: not initialised, no frame-buffer hooks; the words
    // start-up writes are zero until it writes them.
    m.zero(0x000FD1B4, 0x000FD72C - 0x000FD1B4);
    // The event flag's name: any text serves the firmware.
    m.put_text(0x000F20FC, "GeListFlag");
    // The ready-made initial command list goes to the GE unchanged; its
    // contents are the module's and not given, so the least list: finish
    // and end.
    m.put_words(0x000F2C34, {0x0F000000, 0x0C000000});

    // Closing variant per list kind: kind 0 must move the immediate list's
    // stall address, kind 4 must end with finish and end; kinds 1 to 3 are
    // never opened and take the other variants, one each: of the five rows
    // only kinds 1 and 4 share one, there being four variants.
    m.put_words(0x000F2FFC, {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0});
    // The list-argument record handed to the GE with the immediate list:
    // none of its words are given; zero is no context and no stack.
    m.zero(0x000F2F84, 16);
    // The one-time defaults of a list start: the dither table and the float
    // are the module's. The table's 16 entries each their own 4-bit value,
    // -8 to 7 row by row (the renderers do not dither).
    for (uint32_t e = 0; e < 16; ++e) m.put32(0x000F2FA0 + 4 * e, (uint32_t)((int32_t)e - 8));
    m.put_f32(0x000F2FE0, 0.0f);
    // The viewport and depth factors: the scale and centre halve the extents
    // (y grows downward on the screen), the depth centre halves near + far.
    m.put_f32(0x000F2FE4, 0.5f);
    m.put_f32(0x000F2FE8, -0.5f);
    m.put_f32(0x000F2FF4, 0.5f);
    m.put_f32(0x000F2FF8, 0.5f);
    // Synchronisation by mode: the game waits with mode 0 for the drawing to
    // end; the other modes are never used: modes 1 to 3 take the other three
    // variants (none, the immediate list's, the last sent list's), mode 4
    // waits for nothing too, there being four variants for five modes.
    m.put_words(0x000F3010, {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C2C});
    // Render states 0 to 21 in the order the case entries lie in memory.
    const uint32_t states[22] = {0x000D7424, 0x000D7440, 0x000D744C, 0x000D74E4, 0x000D74F0, 0x000D74FC,
                                 0x000D7508, 0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544,
                                 0x000D7550, 0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C,
                                 0x000D7598, 0x000D75A4, 0x000D75B0, 0x000D75BC};
    for (uint32_t n = 0; n < 22; ++n) m.put32(0x000F3024 + 4 * n, states[n]);
    // Light colour by component mask: none, ambient, diffuse, both, specular,
    // ambient and specular (no case writes it), diffuse and specular: only
    // masks 0 and 5 share a case entry, there being six for seven masks.
    m.put_words(0x000F307C, {0x000D8190, 0x000D8100, 0x000D812C, 0x000D813C, 0x000D8180, 0x000D8190, 0x000D8198});
}

void file_manager_state_table(ModuleImage& m) {
    // Case block per request state 0 to 12; state 3 is never given to a
    // request, so its row takes the block that runs no job.
    m.put_words(0x000E6600,
                {0x00012324, 0x00012338, 0x0001234C, 0x00012418, 0x00012374, 0x00012388, 0x0001239C, 0x000123B0,
                 0x000123C4, 0x000123D8, 0x000123E4, 0x000123F8, 0x0001240C});
}

void stream_player_state_table(ModuleImage& m) {
    // Arm per state 0 to 7: idle, open wait, head read, second read, fade-in
    // wait, fade-out wait, and the two failure states, which are the
    // module's: state 6 the error release, state 7 nothing but the common
    // tail, so that no two states share an arm.
    m.put_words(0x000E6738,
                {0x00016794, 0x0001651C, 0x00016570, 0x00016670, 0x00016714, 0x0001673C, 0x0001687C, 0x000168AC});
}

void sound_thread_names(ModuleImage& m) {
    // The names the stream player's decode thread and the sound system's
    // audio thread are created with. The module's names are not given: the
    // tests' own.
    m.put_texts({{0x000E6708, "StreamDecode"}, {0x000E6758, "SoundOutput"}});
}

void screen_fader_tables(ModuleImage& m) {
    // Colour masks by colour index, then the fade durations in frames by
    // preset number. The module's values are not given: mask 0, the one the
    // game fades with, lets the alpha through (the cover's colour bytes are
    // always 0), as a fade-out that darkens the screen needs; every preset
    // the game names (0 to 7) takes a short fade of a length no other preset
    // has, so that a fade timed by the wrong row shows. Some of the lengths
    // do not divide 255 x 1024, so that the step's truncation shows in the
    // levels.
    m.put_words(0x000E5348, {kFadeMasks[0], kFadeMasks[1]});
    for (uint32_t preset = 0; preset < 8; ++preset) m.put32(0x000E5350 + 4 * preset, kFadeFrames[preset]);
}

void pcm_channel_library_data(ModuleImage& m) {
    // The PCM library's initialised flag (0xFA974), which the module holds
    // as 0 and which its start-up reads first: any other value and the
    // start-up reserves no hardware channel, so the sound thread's output
    // slot keeps the channel word the image holds (0xFBC14 + 4 x slot).
    // The library's other words up to 0xFBC1F are written by the start-up
    // before anything reads them (the two buffer pointers, the mixer's and
    // the three slots' channels, the cleared channel records) or are read by
    // the mixer thread alone, which nothing starts; they stay poisoned.
    m.put32(0x000FA974, 0);
}

void sas_layer_flag(ModuleImage& m) {
    // The SAS layer's initialised flag (0xFBC20), 0 in the module until its
    // start-up succeeds: any other value and the start-up answers "already
    // set up" without setting up the firmware or the voices, and every
    // wrapper after it calls the firmware on a core never set up.
    m.put32(0x000FBC20, 0);
}

void default_texture_texel(ModuleImage& m) {
    // One texel of pixel format 0 (5:6:5). The module's value is not given:
    // white, so that a sprite drawn without a texture of its own shows its
    // vertex colour.
    m.put16(0x000F29C0, kDefaultTexel);
}

void notice_panel_part_table(ModuleImage& m) {
    for (uint32_t r = 0; r < 19; ++r) {
        const NoticePart& p = kNoticePanelParts[r];
        m.put_words(0x000F5B28 + 12 * r, {p.w | (uint32_t)p.h << 16, p.u | (uint32_t)p.v << 16, p.w | (uint32_t)p.h << 16});
    }
}

void scene_case_table(ModuleImage& m) {
    // Case entry per scene id 0 to 10, as the scene list of the shell gives
    // them: 0 builds nothing, 1 the start-up save scene, 2 the gameplay
    // scene, 3 the multiplayer scene, 4 and 6 the two plain scenes (in their
    // address order: the list does not say which is which), 5 the party
    // map, 7 the menu hub, 8 the play module, 9 the link set-up and 10 the
    // play set-up.
    m.put_words(0x000E6CF8,
                {0x0001D6AC, 0x0001D6B4, 0x0001D6F0, 0x0001D72C, 0x0001D76C, 0x0001D7E8, 0x0001D824, 0x0001D8A0,
                 0x0001D8DC, 0x0001D918, 0x0001D954});
}

void startup_save_scene_data(ModuleImage& m) {
    // Deleting destructor, enter, leave, update, draw.
    class_table(m, 0x000F6DD8,
                {{8, 0x0001F778}, {16, 0x0001F7B4}, {24, 0x0001F7CC}, {32, 0x0001F7DC}, {40, 0x0001F7D4}});
    // Handler per state 0 to 30; state 13 is never entered and takes the
    // update's common return.
    m.put_words(0x000E6EB8,
                {0x0001F820, 0x0001F884, 0x0001FAD0, 0x0001FD30, 0x0001FDEC, 0x0001FAFC, 0x0001FBA4, 0x0001FC58,
                 0x0001FC80, 0x0001FE6C, 0x0001FEB4, 0x0001FF70, 0x0001FFD8, 0x00020978, 0x00020080, 0x00020148,
                 0x000201A4, 0x00020208, 0x000207AC, 0x000207D4, 0x00020220, 0x000202B0, 0x000203D0, 0x00020484,
                 0x000204CC, 0x000204FC, 0x0002065C, 0x000206A8, 0x0002070C, 0x00020770, 0x000208A0});
}

void working_message_second_line(ModuleImage& m) {
    // The second line of the message the start-up shows while it loads the
    // record sets: the one message that has one, which is what keeps it
    // shown until the game ends it. The module's text is not given: the
    // tests' own, not empty, in the eight bytes before the next message's
    // text at 0xE55C0.
    m.put_text(0x000E55B8, "Loading");
}

void graphics_data_pools(ModuleImage& m) {
    // Current pool and pool list of allocators 0 to 2: none before the
    // first allocation.
    m.zero(0x000FA95C, 24);
}

void install_manager_step_table(ModuleImage& m) {
    // Step entry per state 0 to 17, 16 bytes apart.
    for (uint32_t k = 0; k < 18; ++k) m.put32(0x000E66B8 + 4 * k, 0x00014F0C + 16 * k);
}

void save_request_arm_table(ModuleImage& m) {
    // Arm per request status -3 to 4; status -1 is never set, and its row
    // takes the one arm no status names.
    m.put_words(0x000E6CD8,
                {0x0001CAD0, 0x0001CB20, 0x0001CEB4, 0x0001CC60, 0x0001CF94, 0x0001D0B4, 0x0001D1BC, 0x0001D2D8});
}

void menu_hub_scene_data(ModuleImage& m) {
    // Deleting destructor, enter, leave, update, draw, file request by
    // index, adopt and release the shared request; +56 keeps the layered
    // scene's operation, which nothing calls.
    class_table(m, 0x000F6E28,
                {{8, 0x000209D4},
                 {16, 0x00020A34},
                 {24, 0x00020B28},
                 {32, 0x00020BF0},
                 {40, 0x00020D98},
                 {48, 0x00020DB4},
                 {64, 0x00020DE0},
                 {72, 0x00020E64}});
}

void progress_model_data(ModuleImage& m) {
    // The size line the progress set-up prints: its format text is the
    // module's and not given; an empty format prints nothing.
    m.put_text(0x000EE7D0, "");
    // The 64-bit mask a new save block's flag word starts with (low word,
    // then high word), which the block's last eight bytes keep. The
    // module's bits are not given: the lowest and the highest, so that a
    // save shows both words and their order.
    m.put_words(0x000EE7E8, {0x00000001, 0x80000000});
}

void progress_state_reset_mask(ModuleImage& m) {
    // The bits the progress state reset clears in the save block's flag word
    // (low word, then high word). The module's bits are not given: the
    // highest only, one of the two a new block starts with, so that a save
    // shows a reset ran and that it keeps the bits outside its mask.
    m.put_words(0x000EE820, {0x00000000, 0x80000000});
}

void progress_step_name_formats(ModuleImage& m) {
    // The names the progress steps' procedures form (each into a 20-byte
    // buffer) and hash: an item's name from its number; a step's name from
    // its two numbers, or from its first alone, below 100 and from 100; a
    // step result's from its number, cleared or not, below 100 and from
    // 100. The module's texts are not given: the tests' own, each of its
    // own, so that a wrong format shows in the hash.
    m.put_texts({{0x000EE810, "item%02d"},
                 {0x000EE840, "st%02d_%d"},
                 {0x000EE850, "st%02d"},
                 {0x000EE85C, "st%03d_%d"},
                 {0x000EE86C, "st%03d"},
                 {0x000EE878, "clr%02d"},
                 {0x000EE884, "clr%03d"},
                 {0x000EE890, "try%02d"},
                 {0x000EE89C, "try%03d"}});
}

void element_extension_tables(ModuleImage& m) {
    // Rows {create, draw} by extension kind. Which kind selects which pair
    // is the module's: kind 0 (every object's kind until it is set) has no
    // extension, kind 1 the slot extension, kind 2 the object extension.
    m.put_words(0x000F3D28, {0, 0, 0x000690A4, 0x0006910C, 0x00069120, 0x00069168});
    // No extension object table; no cue hook until the game sets one.
    m.put32(0x000F3D48, 0);
    m.put32(0x000F3D20, 0);
}

void fallback_text(ModuleImage& m) {
    // The UTF-16 text the text find answers for a name no table holds. The
    // module's text is not given: the least, an empty one.
    m.put16(0x000E6290, 0);
}

// Which letter selects which colour is the module's and is not given.
// Every row must name one of the nine colour targets (the eight colours in
// their address order, then the one that leaves the colour as it is), so
// no more than nine rows can differ: the rows take them in turn, B to J
// the nine, K to S again, T to Y the first six. Each row differs from its
// neighbours, so a letter read one row off changes the colour.
uint32_t text_colour_target(char letter) {
    constexpr uint32_t kTargets[9] = {0x000081C4, 0x000081D8, 0x000081EC, 0x00008200, 0x00008214,
                                      0x00008228, 0x00008238, 0x0000824C, 0x0000825C};
    return kTargets[(uint32_t)(letter - 'B') % 9];
}

void text_colour_table(ModuleImage& m) {
    for (char letter = 'B'; letter <= 'Y'; ++letter)
        m.put32(0x000E62A8 + 4 * (uint32_t)(letter - 'B'), text_colour_target(letter));
}

void flow_restart_masks(ModuleImage& m, bool match) {
    // The module's constants are not given. A zero mask makes every flag
    // word match; with no mask bit and an expected 1, none does.
    m.put_words(0x000EE828, {0, 0});
    m.put_words(0x000EE830, {match ? 0u : 1u, 0});
    // The bits the finished course's step sets in the save's flag word:
    // the tests' own, a distinct bit in each word.
    m.put_words(0x000EE838, {0x00000100, 0x00000001});
}

void screen_factory_slot_table(ModuleImage& m) {
    // Slot k names the creator at 0x44640 + 0x38 k, in the creators' order
    // in the code.
    for (uint32_t k = 0; k < 13; ++k) m.put32(0x000E8128 + 4 * k, 0x00044640 + 0x38 * k);
}

void start_up_data(ModuleImage& m) {
    static_initialiser_table(m);
    display_list_library_data(m);
    file_manager_state_table(m);
    stream_player_state_table(m);
    sound_thread_names(m);
    screen_fader_tables(m);
    pcm_channel_library_data(m);
    sas_layer_flag(m);
    default_texture_texel(m);
    notice_panel_part_table(m);
    scene_case_table(m);
    startup_save_scene_data(m);
    working_message_second_line(m);
    graphics_data_pools(m);
    install_manager_step_table(m);
    save_request_arm_table(m);
    menu_hub_scene_data(m);
    progress_model_data(m);
    progress_state_reset_mask(m);
    progress_step_name_formats(m);
    element_extension_tables(m);
    fallback_text(m);
    text_colour_table(m);
}

} // namespace chain
