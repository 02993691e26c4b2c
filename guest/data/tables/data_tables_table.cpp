// Registration table of the game database's tables.
#include "guest/register.h"
#include "guest/data/tables/tables.h"

#include <initializer_list>

namespace {

// Pairs guest code addresses with the host functions that stand in for them, so a call or jump to
// a guest address can reach its C++ body. Rows marked false are routine starts; the psp_at_ rows
// marked true enter item_map.cpp's routines at a case label, where a group case expects the
// dispatcher's frame already pushed. Macros paste the same hex digits into address and symbol:
// DT_GROUP_CASE(0008C850) would give {0x0008C850, psp_at_0008C850, true}. Rows follow source
// files, not addresses (0x0008CDF8 comes after 0x0008DF04), so a search may not assume sorted
// order.
const std::initializer_list<PspRecompEntry> k_data_tables_table = {
    // ---- boot_pair.cpp ----
    {0x0008B20C, psp_func_0008B20C, false},
    {0x0008B2B8, psp_func_0008B2B8, false},
    {0x0008B398, psp_func_0008B398, false},
    {0x0008B414, psp_func_0008B414, false},
    {0x0008B468, psp_func_0008B468, false},
    {0x0008B4BC, psp_func_0008B4BC, false},
    // ---- play_files.cpp ----
    {0x0008B614, psp_func_0008B614, false},
    {0x0008B6A0, psp_func_0008B6A0, false},
    {0x0008B7A0, psp_func_0008B7A0, false},
    {0x0008B84C, psp_func_0008B84C, false},
    {0x0008B8C0, psp_func_0008B8C0, false},
    {0x0008B924, psp_func_0008B924, false},
    {0x0008BA18, psp_func_0008BA18, false},
    {0x0008BA3C, psp_func_0008BA3C, false},
    {0x0008BAB4, psp_func_0008BAB4, false},
    {0x0008BAF4, psp_func_0008BAF4, false},
    {0x0008BB18, psp_func_0008BB18, false},
    {0x0008BB4C, psp_func_0008BB4C, false},
    {0x0008BB60, psp_func_0008BB60, false},
    {0x0008BBA0, psp_func_0008BBA0, false},
    {0x0008BBC4, psp_func_0008BBC4, false},
    // ---- boot_tables.cpp ----
    {0x0008BBF4, psp_func_0008BBF4, false},
    {0x0008BC6C, psp_func_0008BC6C, false},
    {0x0008BCF0, psp_func_0008BCF0, false},
    {0x0008BD40, psp_func_0008BD40, false},
    {0x0008BD48, psp_func_0008BD48, false},
    {0x0008BD50, psp_func_0008BD50, false},
    {0x0008BDBC, psp_func_0008BDBC, false},
    {0x0008BE34, psp_func_0008BE34, false},
    {0x0008BEC0, psp_func_0008BEC0, false},
    {0x0008BF20, psp_func_0008BF20, false},
    {0x0008BF90, psp_func_0008BF90, false},
    {0x0008C04C, psp_func_0008C04C, false},
    {0x0008C0C4, psp_func_0008C0C4, false},
    {0x0008C19C, psp_func_0008C19C, false},
    {0x0008C1EC, psp_func_0008C1EC, false},
    {0x0008C250, psp_func_0008C250, false},
    {0x0008C2C8, psp_func_0008C2C8, false},
    {0x0008C350, psp_func_0008C350, false},
    {0x0008C3A0, psp_func_0008C3A0, false},
    // ---- item_map.cpp ----
#define DT_ITEM_GROUP(fn, n, table, first, base) {0x##fn, psp_func_##fn, false},
#define DT_ITEM_CASE(fn, at) {0x##at, psp_at_##at, true},
#define DT_GROUP_CASE(at) {0x##at, psp_at_##at, true},
#include "guest/data/tables/item_map.def"
#undef DT_ITEM_GROUP
#undef DT_ITEM_CASE
#undef DT_GROUP_CASE
    {0x0008C7B8, psp_func_0008C7B8, false},
    {0x0008C820, psp_func_0008C820, false},
    // ---- record_name.cpp ----
    {0x0008C9F8, psp_func_0008C9F8, false},
    // ---- archive_set.cpp ----
    {0x0008CAC4, psp_func_0008CAC4, false},
    {0x0008CFE4, psp_func_0008CFE4, false},
    {0x0008D144, psp_func_0008D144, false},
    {0x0008D210, psp_func_0008D210, false},
    {0x0008D584, psp_func_0008D584, false},
    {0x0008D8B0, psp_func_0008D8B0, false},
    {0x0008DD5C, psp_func_0008DD5C, false},
    {0x0008DDC0, psp_func_0008DDC0, false},
    {0x0008DE24, psp_func_0008DE24, false},
    {0x0008DF04, psp_func_0008DF04, false},
    // ---- archive_slots.cpp ----
    {0x0008CDF8, psp_func_0008CDF8, false},
    {0x0008CF00, psp_func_0008CF00, false},
    {0x0008CF50, psp_func_0008CF50, false},
    {0x0008D850, psp_func_0008D850, false},
    {0x0008D9EC, psp_func_0008D9EC, false},
    {0x0008DA2C, psp_func_0008DA2C, false},
    {0x0008DB48, psp_func_0008DB48, false},
    {0x0008DC28, psp_func_0008DC28, false},
    {0x0008DCCC, psp_func_0008DCCC, false},
#define DT_ROW(a) {0x##a, psp_func_##a, false},
    // ---- play_data.cpp, ranks.cpp, link_profile.cpp, defaults.cpp ----
    DT_PLAY_DATA_FUNCS(DT_ROW) DT_PLAY_DATA_PIECES(DT_ROW)
    DT_RANK_FUNCS(DT_ROW) DT_RANK_PIECES(DT_ROW)
    DT_LINK_FUNCS(DT_ROW) DT_LINK_PIECES(DT_ROW)
    DT_DEFAULT_FUNCS(DT_ROW) DT_DEFAULT_PIECES(DT_ROW)
#undef DT_ROW
};

} // namespace

// Hands out the whole table under its directory name. A routine added to item_map.def or to one of
// the DT_ lists expanded through DT_ROW appears here by itself, while one defined by hand, such as
// 0x0008C7B8, needs its own row above.
GuestTable guest_data_tables_table() {
    // begin() points into the array behind the list, and because the list is a namespace-scope
    // constant that array lasts for the whole program, so the pointer stays valid after the
    // return; a list local to this function would leave it dangling. size() counts the rows after
    // macro expansion, so the count follows the .def file and the lists without a number to
    // maintain.
    return {"guest/data/tables", k_data_tables_table.begin(), k_data_tables_table.size()};
}
