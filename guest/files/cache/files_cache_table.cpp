// Registration table of the resident file cache, the sprite pool and the DEFLATE decoder.
#include "guest/register.h"
#include "guest/files/cache/cache.h"

#include <initializer_list>

namespace {

const std::initializer_list<PspRecompEntry> k_files_cache_table = {
};

} // namespace

GuestTable guest_files_cache_table() { return {"files/cache", k_files_cache_table.begin(), k_files_cache_table.size()}; }
