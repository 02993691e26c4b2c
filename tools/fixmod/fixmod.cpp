// qv_fixmod: the module relocation tool.
//
// Reads a whole ELF32 little-endian PSP module, applies every PRX relocation
// record (blocks of type 0x700000A0) for load address 0 and writes the image
// back with nothing but the named words changed. Every bound check on a value
// from the file is made in 64-bit arithmetic, so no offset, size or count can
// wrap past it, and no byte is read outside the image buffer.
#include "tools/fixmod/fixmod.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#define QV_FIXMOD_HAVE_FSYNC 1
#endif

namespace {

constexpr uint32_t kElfMagic = 0x464C457Fu; // 0x7F 'E' 'L' 'F'
constexpr uint64_t kElfHeaderSize = 52;
constexpr uint64_t kPhdrBytes = 24;
constexpr uint64_t kShdrBytes = 40;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPrxReloc = 0x700000A0u;
constexpr uint32_t kPrxRelocCompressed = 0x700000A1u;

const char kOutOfMemory[] = "qv_fixmod: out of memory\n";
const char kNotElf[] = "qv_fixmod: not an ELF\n";
const char kCompressed[] = "qv_fixmod: compressed PRX relocations (0x700000A1) are not supported yet\n";

// ---------------------------------------------------------------------------
// Allocation (with the test hook)
// ---------------------------------------------------------------------------

long g_fail_allocation = -1; // number of the allocation that fails; < 0 = none
long g_allocation_count = 0; // allocations counted since the hook was set

bool allocation_refused() {
    if (g_fail_allocation < 0) return false;
    return g_allocation_count++ == g_fail_allocation;
}

void* qv_malloc(std::size_t n) { return allocation_refused() ? nullptr : std::malloc(n); }
void* qv_realloc(void* p, std::size_t n) { return allocation_refused() ? nullptr : std::realloc(p, n); }

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A list of plain records that grows by doubling from `first` entries.
template <class T, std::size_t first>
class List {
public:
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { std::free(data_); }

    bool push(const T& v) {
        if (size_ == cap_) {
            const std::size_t cap = cap_ ? cap_ * 2 : first;
            if (cap < cap_ || cap > SIZE_MAX / sizeof(T)) return false;
            T* grown = static_cast<T*>(qv_realloc(data_, cap * sizeof(T)));
            if (!grown) return false;
            data_ = grown;
            cap_ = cap;
        }
        data_[size_++] = v;
        return true;
    }
    std::size_t size() const { return size_; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* data() const { return data_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0, cap_ = 0;
};

struct Block {
    uint32_t offset, size;
};
struct Reloc {
    uint32_t r_offset, r_info;
};

// ---------------------------------------------------------------------------
// Image access; callers have checked at + width <= image size.
// ---------------------------------------------------------------------------

uint16_t rd16(const uint8_t* p, uint64_t at) { return (uint16_t)(p[at] | (uint16_t)p[at + 1] << 8); }
uint32_t rd32(const uint8_t* p, uint64_t at) {
    return (uint32_t)p[at] | (uint32_t)p[at + 1] << 8 | (uint32_t)p[at + 2] << 16 | (uint32_t)p[at + 3] << 24;
}
void wr32(uint8_t* p, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = (uint8_t)(v >> (8 * i));
}

uint32_t rel_type(uint32_t info) { return info & 0xFFu; }
uint32_t rel_offset_segment(uint32_t info) { return (info >> 8) & 0xFFu; }
uint32_t rel_value_segment(uint32_t info) { return (info >> 16) & 0xFFu; }

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

// What perror(path) prints, with the error text given.
void path_error_text(std::FILE* err, const char* path, const char* text) {
    if (path && *path)
        std::fprintf(err, "%s: %s\n", path, text);
    else
        std::fprintf(err, "%s\n", text);
}
void path_error(std::FILE* err, const char* path, int e) { path_error_text(err, path, std::strerror(e)); }

// ---------------------------------------------------------------------------
// Reading the input
// ---------------------------------------------------------------------------

// Reads the whole file into a fresh buffer. Returns false after a message.
bool read_input(const char* path, std::unique_ptr<uint8_t, FreeDeleter>& image, uint64_t& size,
                std::FILE* err) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        path_error(err, path, errno);
        return false;
    }
    auto fail_sys = [&](int e) {
        std::fclose(in);
        path_error(err, path, e);
        return false;
    };
    if (std::fseek(in, 0, SEEK_END) != 0) return fail_sys(errno);
    errno = 0;
    const long end = std::ftell(in);
    if (end < 0) return fail_sys(errno ? errno : EIO);
    // The position is a signed 32-bit value: anything beyond is a failure.
    if ((unsigned long)end > (unsigned long)INT32_MAX) return fail_sys(EOVERFLOW);
    if (std::fseek(in, 0, SEEK_SET) != 0) return fail_sys(errno);

    const std::size_t n = (std::size_t)end;
    image.reset(static_cast<uint8_t*>(qv_malloc(n ? n : 1)));
    if (!image) {
        std::fclose(in);
        std::fputs(kOutOfMemory, err);
        return false;
    }
    if (n == 0) {
        std::fclose(in);
        std::fputs(kNotElf, err);
        return false;
    }
    if (std::fread(image.get(), 1, n, in) != n) {
        std::fclose(in);
        std::fprintf(err, "qv_fixmod: failed to read %s\n", path);
        return false;
    }
    std::fclose(in);
    size = n;
    return true;
}

// ---------------------------------------------------------------------------
// Writing the output
// ---------------------------------------------------------------------------

// Writes straight to the path, as fopen(path, "wb") does: used for outputs
// that exist but are not regular files (devices, pipes, directories), which
// cannot be replaced by a rename.
int write_direct(const char* path, const uint8_t* data, std::size_t size, std::FILE* err) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        path_error(err, path, errno);
        return 1;
    }
    std::setvbuf(out, nullptr, _IONBF, 0); // the one write call reaches the file
    if (std::fwrite(data, 1, size, out) != size) {
        std::fprintf(err, "qv_fixmod: failed to write %s\n", path);
        std::fclose(out);
        return 1;
    }
    if (std::fclose(out) != 0) {
        path_error(err, path, errno);
        return 1;
    }
    return 0;
}

std::filesystem::path temp_name(const std::filesystem::path& dir) {
    static std::atomic<unsigned> counter{0};
    const unsigned long long t =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
    char name[64];
    std::snprintf(name, sizeof name, ".qv_fixmod-%llx-%x.tmp", t & 0xFFFFFFFFFFull, counter++);
    return dir / name;
}

// Writes the image to a new file beside the output and renames it over the
// output, so the output is only ever replaced whole; the temporary file is
// removed on every failure. Messages name the output path as given.
int write_output(const char* out_path, const uint8_t* data, std::size_t size, std::FILE* err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path out(out_path);
    const fs::file_status st = fs::status(out, ec);
    if (st.type() != fs::file_type::regular && st.type() != fs::file_type::not_found)
        return write_direct(out_path, data, size, err);
    fs::path dest = out;
    if (fs::is_symlink(fs::symlink_status(out, ec))) {
        // Replace the file the link names, not the link.
        if (st.type() != fs::file_type::regular) return write_direct(out_path, data, size, err);
        dest = fs::canonical(out, ec);
        if (ec) return write_direct(out_path, data, size, err);
    }

    fs::path tmp;
    std::FILE* f = nullptr;
    for (int attempt = 0; attempt < 100 && !f; ++attempt) {
        tmp = temp_name(dest.parent_path());
        errno = 0;
        f = std::fopen(tmp.string().c_str(), "wbx");
        if (!f && errno != EEXIST) break;
    }
    if (!f) {
        path_error(err, out_path, errno ? errno : EEXIST);
        return 1;
    }
    auto discard = [&tmp] {
        std::error_code ignored;
        fs::remove(tmp, ignored);
    };
    std::setvbuf(f, nullptr, _IONBF, 0); // the one write call reaches the file
    if (st.type() == fs::file_type::regular) {
        std::error_code ignored; // keep the old file's mode where possible
        fs::permissions(tmp, fs::status(dest, ignored).permissions(), ignored);
    }
    if (std::fwrite(data, 1, size, f) != size) {
        std::fprintf(err, "qv_fixmod: failed to write %s\n", out_path);
        std::fclose(f);
        discard();
        return 1;
    }
#ifdef QV_FIXMOD_HAVE_FSYNC
    if (::fsync(fileno(f)) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        std::fclose(f);
        discard();
        path_error(err, out_path, e);
        return 1;
    }
#endif
    if (std::fclose(f) != 0) {
        const int e = errno;
        discard();
        path_error(err, out_path, e);
        return 1;
    }
    fs::rename(tmp, dest, ec);
    if (ec) {
        discard();
        path_error_text(err, out_path, ec.message().c_str());
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The tool
// ---------------------------------------------------------------------------

int run(int argc, char** argv, std::FILE* err) {
    if (argc != 3) {
        const char* self = argc > 0 && argv && argv[0] ? argv[0] : "qv_fixmod";
        std::fprintf(err, "usage: %s <in.elf> <out.elf>\n", self);
        return 2;
    }
    const char* in_path = argv[1];
    const char* out_path = argv[2];

    // 2. Read the input.
    std::unique_ptr<uint8_t, FreeDeleter> image_buf;
    uint64_t size = 0;
    if (!read_input(in_path, image_buf, size, err)) return 1;
    uint8_t* const image = image_buf.get();

    // 3. Check the header.
    if (size < kElfHeaderSize || rd32(image, 0) != kElfMagic) {
        std::fputs(kNotElf, err);
        return 1;
    }
    const uint64_t phoff = rd32(image, 28);
    const uint64_t shoff = rd32(image, 32);
    const uint64_t phentsize = rd16(image, 42);
    const uint64_t phnum = rd16(image, 44);
    const uint64_t shentsize = rd16(image, 46);
    const uint64_t shnum = rd16(image, 48);

    List<QvFixmodSegment, 4> segments;
    List<Block, 4> blocks;
    List<Reloc, 64> relocs;

    // 4. Program headers.
    for (uint64_t k = 0; k < phnum; ++k) {
        const uint64_t at = phoff + k * phentsize;
        if (phentsize < kPhdrBytes || at + kPhdrBytes > size) {
            std::fputs("qv_fixmod: truncated program header\n", err);
            return 1;
        }
        const uint32_t p_type = rd32(image, at);
        bool ok = true;
        if (p_type == kPtLoad)
            ok = segments.push({rd32(image, at + 4), rd32(image, at + 8), rd32(image, at + 16)});
        else if (p_type == kPrxReloc)
            ok = blocks.push({rd32(image, at + 4), rd32(image, at + 16)});
        else if (p_type == kPrxRelocCompressed) {
            std::fputs(kCompressed, err);
            return 1;
        }
        if (!ok) {
            std::fputs(kOutOfMemory, err);
            return 1;
        }
    }

    // 5. Section headers, only without a relocation block in the program headers.
    if (blocks.size() == 0 && shoff != 0 && shnum != 0) {
        for (uint64_t k = 0; k < shnum; ++k) {
            const uint64_t at = shoff + k * shentsize;
            if (shentsize < kShdrBytes || at + kShdrBytes > size) break;
            const uint32_t sh_type = rd32(image, at + 4);
            if (sh_type == kPrxReloc) {
                if (!blocks.push({rd32(image, at + 16), rd32(image, at + 20)})) {
                    std::fputs(kOutOfMemory, err);
                    return 1;
                }
            } else if (sh_type == kPrxRelocCompressed) {
                std::fputs(kCompressed, err);
                return 1;
            }
        }
    }

    // 6.
    const std::size_t nseg = segments.size();
    if (nseg == 0) {
        std::fputs("qv_fixmod: no PT_LOAD segments\n", err);
        return 1;
    }

    // 7. Without a relocation block the output is a plain copy.
    if (blocks.size() != 0) {
        // 8. Collect every record before applying any.
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const uint64_t off = blocks[b].offset;
            const uint64_t bytes = blocks[b].size & ~uint64_t(7);
            if (off + bytes > size) {
                std::fputs("qv_fixmod: relocation block out of file bounds\n", err);
                return 1;
            }
            for (uint64_t r = off; r < off + bytes; r += 8) {
                if (!relocs.push({rd32(image, r), rd32(image, r + 4)})) {
                    std::fputs(kOutOfMemory, err);
                    return 1;
                }
            }
        }

        // 9. Apply them in order.
        const std::size_t n = relocs.size();
        std::size_t lo_cursor = 0; // first type-6 record after the last HI16 looked at, or n
        for (std::size_t i = 0; i < n; ++i) {
            const Reloc& rel = relocs[i];
            const uint32_t oseg = rel_offset_segment(rel.r_info);
            const uint32_t vseg = rel_value_segment(rel.r_info);
            if (oseg >= nseg || vseg >= nseg) {
                std::fprintf(err, "qv_fixmod: relocation %zu names segment %u, module has %zu\n", i,
                             oseg > vseg ? oseg : vseg, nseg);
                return 1;
            }
            const uint32_t target = rel.r_offset + segments[oseg].vaddr;
            const uint32_t base = segments[vseg].vaddr;
            uint64_t at = 0;
            if (qv_fixmod_file_off(segments.data(), nseg, target, size, &at, err) != 0) return 1;
            if (base == 0) continue;
            const uint32_t type = rel_type(rel.r_info);
            if (type == 3 || type > 6) {
                std::fprintf(err, "qv_fixmod: unsupported relocation type %u at 0x%08X\n", type,
                             rel.r_offset);
                return 1;
            }
            const uint32_t w = rd32(image, at);
            uint32_t nw = w;
            switch (type) {
            case 0: continue; // R_MIPS_NONE
            case 1:           // R_MIPS_16
            case 6:           // R_MIPS_LO16
                nw = (w & 0xFFFF0000u) | ((w + base) & 0xFFFFu);
                break;
            case 2: // R_MIPS_32
                nw = w + base;
                break;
            case 4: // R_MIPS_26
                nw = (w & 0xFC000000u) | ((w + (base >> 2)) & 0x03FFFFFFu);
                break;
            case 5: { // R_MIPS_HI16
                if (lo_cursor <= i) {
                    lo_cursor = i + 1;
                    while (lo_cursor < n && rel_type(relocs[lo_cursor].r_info) != 6) ++lo_cursor;
                }
                uint32_t lo = 0;
                if (lo_cursor < n) {
                    const Reloc& partner = relocs[lo_cursor];
                    const uint32_t poseg = rel_offset_segment(partner.r_info);
                    if (poseg >= nseg) {
                        std::fprintf(err, "qv_fixmod: LO16 relocation %zu names segment %u, module has %zu\n",
                                     lo_cursor, poseg, nseg);
                        return 1;
                    }
                    uint64_t pat = 0;
                    if (qv_fixmod_file_off(segments.data(), nseg, partner.r_offset + segments[poseg].vaddr,
                                           size, &pat, err) != 0)
                        return 1;
                    lo = (uint32_t)(int32_t)(int16_t)rd16(image, pat);
                }
                const uint32_t s = ((w & 0xFFFFu) << 16) + base + lo;
                const uint32_t hi = ((s >> 16) + ((s >> 15) & 1u)) & 0xFFFFu;
                nw = (w & 0xFFFF0000u) | hi;
                break;
            }
            }
            wr32(image, at, nw);
        }
    }

    // 10. Write the output.
    return write_output(out_path, image, (std::size_t)size, err);
}

} // namespace

int qv_fixmod_file_off(const QvFixmodSegment* segments, std::size_t count, uint32_t addr, uint64_t file_size,
                       uint64_t* out_offset, std::FILE* err) {
    for (std::size_t s = 0; s < count; ++s) {
        const QvFixmodSegment& seg = segments[s];
        if (seg.vaddr <= addr && (uint64_t)seg.vaddr + seg.filesz > addr) {
            const uint64_t off = (uint64_t)seg.offset + (addr - seg.vaddr);
            if (off + 4 > file_size) {
                std::fprintf(err, "qv_fixmod: target 0x%08X (offset %llu) out of file bounds\n", addr,
                             (unsigned long long)off);
                return -1;
            }
            *out_offset = off;
            return 0;
        }
    }
    std::fprintf(err, "qv_fixmod: relocation target 0x%08X is outside the file-backed image\n", addr);
    return -1;
}

int qv_fixmod_run(int argc, char** argv, std::FILE* err) { return run(argc, argv, err); }
int qv_fixmod_run(int argc, char** argv) { return run(argc, argv, stderr); }

void qv_fixmod_test_fail_allocation(long index) {
    g_fail_allocation = index;
    g_allocation_count = 0;
}
