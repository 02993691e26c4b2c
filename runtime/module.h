// Loading the game module into guest memory and starting it.
#pragma once

#include <cstdint>

struct ModuleInfo {
    uint32_t load_address;
    uint32_t segment0_end;
    uint32_t highest_end;
    uint32_t entry;
    uint32_t gp;
    uint32_t ctor_table;
    uint32_t ctor_count;
};

int psp_module_load(const char* path, uint32_t span, ModuleInfo* info);
// The line the last failed psp_module_load logged, without its newline
// ("" after a success), so that start-up can say why even when the log is off.
const char* psp_module_load_error();
uint32_t psp_module_start(const ModuleInfo* info);
int psp_ctors_find(uint32_t from, uint32_t to, uint32_t low, uint32_t high,
                   uint32_t* table, uint32_t* count);
int psp_ctors_run(uint32_t table);
