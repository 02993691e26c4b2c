// The out-of-line copies of the game's small inline functions, at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- ui_records.cpp ----
// Constructors that only store fixed values: each is a row of stores, run in
// order on the record in a0 (v0 = a0 on return).
enum InlineStoreWidth : uint8_t { INLINE_W32, INLINE_H16, INLINE_B8, INLINE_F32 /* f12 */ };
struct InlineFieldStore {
    uint16_t offset;
    uint8_t width;
    uint32_t value;
};
struct InlineRecordCtor {
    uint32_t address;  // guest address of the constructor
    bool f12_zero;     // f12 = 0.0 before the stores
    uint8_t count;
    InlineFieldStore stores[8];
};
void inline_construct_record(const InlineRecordCtor& ctor);
// The constructor of `ctors` registered at `address`.
void inline_construct_record_at(const InlineRecordCtor* ctors, size_t count, uint32_t address);
// Refused steps: buffer records whose allocation failed (no clear at 0), and
// node-at-index walks that ran off the end of their list.
uint32_t inline_unallocated_buffers();
uint32_t inline_short_index_walks();
void psp_func_000DFCE4(); void psp_func_000DFCF4(); void psp_func_000E0988(); void psp_func_000E1138();
void psp_func_000E1354(); void psp_func_000E1368(); void psp_func_000E1388(); void psp_func_000E14A8();
void psp_func_000E16E8(); void psp_func_000E1754(); void psp_func_000E1784(); void psp_func_000E17A8();
void psp_func_000E1990(); void psp_func_000E19C0(); void psp_func_000E1A58(); void psp_func_000E2058();
void psp_func_000E2094(); void psp_func_000E20A8(); void psp_func_000E2194(); void psp_func_000E219C();
void psp_func_000E21A8();
void psp_at_000DFD1C(); void psp_at_000E1168(); void psp_at_000E117C(); void psp_at_000E137C();
void psp_at_000E1390(); void psp_at_000E17D4(); void psp_at_000E19E4(); void psp_at_000E2088();

// ---- display_tables.cpp ----
void psp_func_000E2540(); void psp_func_000E25DC(); void psp_func_000E2C10(); void psp_func_000E2C20();
void psp_func_000E2C54(); void psp_func_000E2C64(); void psp_func_000E2CB0(); void psp_func_000E2CC8();
void psp_func_000E2CE8(); void psp_func_000E2D04(); void psp_func_000E3FF0(); void psp_func_000E4018();
void psp_func_000E433C();
void psp_at_000E2560(); void psp_at_000E2570(); void psp_at_000E2580(); void psp_at_000E2590();
void psp_at_000E2C44(); void psp_at_000E2C4C(); void psp_at_000E2C88(); void psp_at_000E2C90();
void psp_at_000E2D0C(); void psp_at_000E4004(); void psp_at_000E4040(); void psp_at_000E4058();

// ---- texture_sprite.cpp ----
// Refused steps: a sprite-pool slot or a two-word store at address 0.
uint32_t inline_texture_sprite_refusals();
void psp_body_000DE028(uint32_t entry); void psp_body_000DE060(uint32_t entry);
void psp_func_000DE028(); void psp_func_000DE060(); void psp_func_000DE1F8();
void psp_at_000DE040(); void psp_at_000DE088(); void psp_at_000DE0A0();

// ---- scene_object.cpp ----
// Refused steps: element constructors handed address 0.
uint32_t inline_scene_object_refusals();
// Deleting destructors that tear down members in place: a0 object (0:
// nothing), a1 flags (bit 0 frees the object). The class's table is stored
// first when `class_table` is set; each member's destructor gets a0 = object
// + offset, a1 = 2, in order. Frame: s0 (flags) at sp+0, s1 (object) at
// sp+4, ra at sp+8. Entries: the start and every call's return point.
struct InlineMemberDtor {
    uint32_t offset;
    uint32_t dtor;
    uint32_t ret;
};
struct InlineDeletingDtor {
    uint32_t address;
    uint32_t class_field;
    uint32_t class_table; // 0: no table stored
    uint32_t count;
    InlineMemberDtor members[2];
    uint32_t free_ret;
};
void inline_deleting_dtor_body(const InlineDeletingDtor& d, uint32_t entry);
// Deleting destructors that only store the class's table: a0 object (0:
// nothing), a1 flags; bit 0 frees. Frame: ra at sp+0. Entries: the start
// and the free's return point.
struct InlineTableDtor {
    uint32_t address;
    uint32_t table;
    uint32_t field;
    uint32_t ret;
};
void inline_table_dtor_body(const InlineTableDtor& d, uint32_t entry);
void psp_body_000DE720(uint32_t entry); void psp_body_000DECD0(uint32_t entry);
void psp_body_000DED0C(uint32_t entry); void psp_body_000DEFEC(uint32_t entry);
void psp_body_000DF078(uint32_t entry); void psp_body_000DF0B4(uint32_t entry);
void psp_body_000DF11C(uint32_t entry); void psp_body_000DF158(uint32_t entry);
void psp_body_000DF614(uint32_t entry); void psp_body_000DF654(uint32_t entry);
void psp_body_000DF670(uint32_t entry);
void psp_func_000DE674(); void psp_func_000DE720(); void psp_func_000DEA50(); void psp_func_000DECD0();
void psp_func_000DED0C(); void psp_func_000DEFEC(); void psp_func_000DF028(); void psp_func_000DF030();
void psp_func_000DF038(); void psp_func_000DF040(); void psp_func_000DF048(); void psp_func_000DF078();
void psp_func_000DF0B4(); void psp_func_000DF10C(); void psp_func_000DF114(); void psp_func_000DF11C();
void psp_func_000DF158(); void psp_func_000DF180(); void psp_func_000DF188(); void psp_func_000DF1B0();
void psp_func_000DF614(); void psp_func_000DF640(); void psp_func_000DF654(); void psp_func_000DF670();
void psp_func_000DF7EC(); void psp_func_000DF8A0();
void psp_at_000DE760(); void psp_at_000DE76C(); void psp_at_000DE784(); void psp_at_000DED00();
void psp_at_000DED3C(); void psp_at_000DF01C(); void psp_at_000DF0A8(); void psp_at_000DF0F0();
void psp_at_000DF0FC(); void psp_at_000DF14C(); void psp_at_000DF174(); void psp_at_000DF638();
void psp_at_000DF664(); void psp_at_000DF680();

// ---- step_state.cpp, lists.cpp, flags.cpp, counted_array.cpp ----
// The template copies: their parameter records, refusals and every host
// function, declared from one line per copy in the .def lists.
#include "guest/inline/copies.h"

// ---- player_actor.cpp ----
// Refused pushes into a PlayerActor array that already holds 18 elements.
uint32_t inline_player_actor_refusals();
void psp_func_000DF9A8(); void psp_func_000DF9B8(); void psp_func_000DFA00(); void psp_func_000DFA08();
void psp_func_000DFAD0(); void psp_func_000DFB10(); void psp_func_000DFB1C();
