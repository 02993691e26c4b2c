/*
 * Expands one import list twice, into a stub function and a table row per entry, so stubs and rows
 * cannot drift apart.
 */
#include "runtime/imports.h"

#include "runtime/hle.h"

#define PSP_IMPORT(stub, nid, library, function) \
    void stub() { psp_hle_call(nid); }
#include "runtime/imports.def"

static const PspImport psp_import_table[] = {
#define PSP_IMPORT(stub, nid, library, function) {stub, nid, library, function},
#include "runtime/imports.def"
};

const PspImport* psp_import_rows(size_t* count) {
    if (count) *count = sizeof psp_import_table / sizeof psp_import_table[0];
    return psp_import_table;
}
