// The import stubs through which guest code calls the firmware: call one
// like any guest function, psp_call_guest_fn(psp_import_000E4838, ret).
// Each hands its NID to psp_hle_call.
#pragma once

#include <cstddef>
#include <cstdint>

#define PSP_IMPORT(stub, nid, library, function) void stub();
#include "runtime/imports.def"

struct PspImport {
    void (*stub)();
    uint32_t nid;
    const char* library;
    const char* function; // nullptr when this system does not know its name
};

// Every stub with its NID; *count receives the number of rows.
const PspImport* psp_import_rows(size_t* count);
