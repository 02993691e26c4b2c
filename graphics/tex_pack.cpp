// Texture packs. (Being written: stubs for now.)
#include "graphics/tex_pack.h"

char g_pack_dir[512]; uint64_t g_pack_limit; PackJob g_pj[PACK_MAX_JOBS]; int g_pj_n;
PackJob g_pa[PACK_MAX_ADDED]; int g_pa_n; int g_pj_pending; int g_pack_want_threads = 3; uint64_t g_pack_t0;
std::mutex g_pack_m; std::condition_variable g_pack_cv; PackMark g_pack_mark; PackEntry g_pack[PACK_TABLE];

void pack_scan() {}
void pack_worker() {}
bool pack_job_cmp(const PackJob& a, const PackJob& b) { return a.key < b.key; }
const PackEntry* pack_lookup(uint64_t, int, int) { return nullptr; }
int pack_name_key(const char*, uint64_t*, uint32_t*) { return 0; }
void pack_watch_check() {}
