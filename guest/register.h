// The registration table of each guest directory.
#pragma once

#include "runtime/guest.h"

#include <cstddef>

struct GuestTable {
    const char* directory;
    const PspRecompEntry* rows;
    size_t count;
};

GuestTable guest_crt_table();
GuestTable guest_system_table();
GuestTable guest_inline_table();
GuestTable guest_shell_table();
GuestTable guest_files_cache_table();
GuestTable guest_files_manager_table();
GuestTable guest_gfx_displaylist_table();
GuestTable guest_gfx_matrix_table();
GuestTable guest_audio_sound_table();

// Registers the run-time start-up code at the loaded module's entry, which
// no table can list; does nothing while no module is loaded.
void guest_crt_register_entry();

// Every directory's table, in registration order; *count receives how many.
const GuestTable* guest_tables(size_t* count);
