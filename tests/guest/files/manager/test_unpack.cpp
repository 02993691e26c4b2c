// The unpacking step after a read: packed files of every method, decoded by
// the real DEFLATE decoder and its containers from streams that zlib makes,
// stored and plain files, and the loads that fail.
#include "manager_kit.h"

#include "guest/files/cache/inflate_fixture.h"

#include "zlib_encode.h"

#include <zlib.h>

namespace {

using namespace files_kit;
namespace fx = inflate_fixture;

using Bytes = std::vector<uint8_t>;

Bytes zlib_stream(const Bytes& data, int window_bits) { return zlib_encode::compress(data, 9, window_bits); }

void put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

Bytes packed(int8_t method, uint32_t unpacked_size, const Bytes& payload) {
    Bytes b = {'Z', 'C', (uint8_t)method, 0x94};
    put32(b, 4, unpacked_size);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A gzip member whose extra field holds the unpacked size at byte 22 of the
// member, where the packed files keep it for the loader.
Bytes gzip_member(const Bytes& data) {
    Bytes m = {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 16, 0}; // XLEN counts itself here
    for (int i = 0; i < 10; ++i) m.push_back((uint8_t)(0x40 + i));
    put32(m, 22, (uint32_t)data.size());
    const Bytes body = zlib_stream(data, -15);
    m.insert(m.end(), body.begin(), body.end());
    const uint32_t crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());
    put32(m, m.size(), crc);
    put32(m, m.size(), (uint32_t)data.size());
    return m;
}

const Bytes& text() {
    static const Bytes d = fx::make_data(fx::TEXT, 5000, 9);
    return d;
}

Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

void setup_unpack() {
    setup();
    const GuestTable t = guest_files_cache_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    fx::plant_tables();
}

struct Read {
    uint32_t request, block;
};

// A request whose read has just ended with these bytes: staging block in the
// manager's arena, or a block of its own arena when it reads in place.
Read finished_read(const Bytes& file, uint32_t in_place, uint32_t kind = KIND_PLAIN) {
    const uint32_t block = allocate((uint32_t)file.size(), 64, in_place ? 5 : 1);
    kit::plant(block, file.data(), file.size());
    const uint32_t q = add_request({.fd = -7, .data = block, .in_place = in_place, .size = (uint32_t)file.size(),
                                    .status = 1, .state = IO_IDLE, .kind = kind});
    return {q, block};
}

struct UnpackCase {
    std::string what;
    Bytes file;
    uint32_t in_place;
    uint32_t kind;
    Bytes data;        // expected data
    bool same_block;   // the read block stays the data
    int64_t size = -1; // expected size when it is not the data's length
};

std::vector<UnpackCase> unpack_cases() {
    const Bytes& t = text();
    const Bytes plain = slice(t, 0, 700);
    const Bytes stored = packed(0, 600, plain);
    const Bytes not_packed = {'Z', 'C', 0, 0x95, 9, 9, 9, 9, 9, 9, 9, 9};
    const Bytes zlib = packed(1, (uint32_t)t.size(), zlib_stream(t, 15));
    const Bytes gzip = packed(2, 5, gzip_member(t));
    const Bytes raw = packed(3, 1, zlib_stream(t, -15));
    const Bytes other = packed(5, 40, plain);
    std::vector<UnpackCase> v = {
        {"plain, staging", plain, 0, KIND_PLAIN, plain, false},
        {"plain, in place", plain, 1, KIND_PLAIN, plain, true},
        {"fourth byte not 0x94", not_packed, 0, KIND_PLAIN, not_packed, false},
        {"short block", {'Z', 'C', 0, 0x94}, 0, KIND_PLAIN, {'Z', 'C', 0, 0x94}, false},
        {"stored, staging", stored, 0, KIND_PLAIN, slice(plain, 0, 600), false},
        {"zlib, staging", zlib, 0, KIND_PLAIN, t, false},
        {"zlib, in place", zlib, 1, KIND_PLAIN, t, false},
        {"gzip size from the member", gzip, 0, KIND_PLAIN, t, false},
        {"bare deflate", raw, 1, KIND_PLAIN, t, false},
        {"other method copied whole", other, 0, KIND_PLAIN, slice(other, 0, 40), false},
        {"other method in place keeps the block", other, 1, KIND_PLAIN, other, true, 40},
        {"zlib of size 0 keeps the block", packed(1, 0, zlib_stream(t, 15)), 0, KIND_PLAIN,
         packed(1, 0, zlib_stream(t, 15)), true, 0},
        {"keep-open request untouched", stored, 0, KIND_KEEP_OPEN, stored, true},
        {"read window untouched", zlib, 0, KIND_WINDOW, zlib, true},
        {"archive directory copied", {'A', 'C', 1, 0, 20, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0,
         KIND_ARCHIVE, {'A', 'C', 1, 0, 20, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
    };
    // Stored in place: shifted down inside its own block.
    v.push_back({"stored, in place", stored, 1, KIND_PLAIN, slice(plain, 0, 600), true});
    return v;
}

TEST(Unpack, EveryMethodGivesTheCallersTheirData) {
    for (const UnpackCase& c : unpack_cases()) {
        SCOPED_TRACE(c.what);
        setup_unpack();
        const Read rd_ = finished_read(c.file, c.in_place, c.kind);
        const uint32_t q = rd_.request;
        const kit::Preserved saved = kit::preserved();
        kit::call(0x1100C, {FM, q});
        EXPECT_TRUE(kit::preserved() == saved);
        const uint32_t data = at(q, REQ_DATA);
        EXPECT_EQ(at(q, REQ_SIZE), c.size >= 0 ? (uint64_t)c.size : c.data.size());
        EXPECT_EQ(kit::bytes(data, c.data.size()), c.data);
        EXPECT_EQ(data == rd_.block, c.same_block);
        if (!c.same_block) {
            EXPECT_TRUE(was_freed(rd_.block));
            EXPECT_EQ(arena_of(data), 5u);
            EXPECT_EQ(heap().live.at(data).size, c.data.size());
        }
        // The record, its name and the data: no scratch or staging block is left.
        EXPECT_EQ(heap().live.size(), 3u);
        EXPECT_EQ(at(q, REQ_STATUS), 1u);
        EXPECT_EQ(at(q, REQ_STATE), 13u);
    }
}

// Loads whose data cannot be produced end as a packed file whose dispatch
// gave nothing: ready, with the block as read and its size the bytes read,
// no error code, and nothing allocated but the read block.
struct FailCase {
    const char* what;
    Bytes file;
    uint32_t fail_size; // an allocation of this size fails (0 = none)
    FmRefusal refusal;
};

TEST(Unpack, CorruptStreamsAndMissingBlocksKeepTheBlockAsRead) {
    const Bytes& t = text();
    const FailCase cases[] = {
        {"bare deflate stream of a reserved block type", packed(3, 1, {0x07, 0, 0, 0}), 0, FM_REFUSE_BAD_STREAM},
        {"bare deflate beyond its scratch block", packed(3, 1, zlib_stream(Bytes(0x100001, 0x41), -15)), 0,
         FM_REFUSE_BAD_STREAM},
        {"no scratch block", packed(3, 1, zlib_stream(t, -15)), 0x100000, FM_REFUSE_NO_UNPACK},
        {"no block for zlib output", packed(1, 5000, zlib_stream(t, 15)), 5000, FM_REFUSE_NO_UNPACK},
        {"no block for gzip output", packed(2, 5000, gzip_member(t)), (uint32_t)t.size(), FM_REFUSE_NO_UNPACK},
        {"no block for a stored file", packed(0, 100, slice(t, 0, 100)), 100, FM_REFUSE_NO_UNPACK},
        {"no block for a plain copy", slice(t, 0, 333), 333, FM_REFUSE_NO_UNPACK},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        setup_unpack();
        const uint32_t refused = fm_refusals(c.refusal);
        const Read r = finished_read(c.file, 0);
        const uint32_t fail_size = c.fail_size;
        heap().fails = [fail_size](uint32_t size) { return fail_size != 0 && size == fail_size; };
        kit::call(0x1100C, {FM, r.request});
        EXPECT_EQ(at(r.request, REQ_STATUS), 1u);
        EXPECT_EQ(at(r.request, REQ_STATE), 13u);
        EXPECT_EQ(at(r.request, REQ_LAST_ERROR), 0u);
        EXPECT_EQ(at(r.request, REQ_DATA), r.block);
        EXPECT_EQ(at(r.request, REQ_SIZE), c.file.size());
        EXPECT_EQ(kit::bytes(r.block, c.file.size()), c.file);
        EXPECT_EQ((int32_t)at(r.request, REQ_FD), -7);
        EXPECT_EQ(heap().live.size(), 3u);
        EXPECT_EQ(fm_refusals(c.refusal), refused + 1);
    }
}

// A header that claims more bytes than were read keeps the copy inside the
// read block: the data is what the file holds.
TEST(Unpack, StoredSizesBeyondTheReadBytesAreCut) {
    const Bytes& t = text();
    for (uint32_t in_place : {0u, 1u}) {
        setup_unpack();
        const Read r = finished_read(packed(0, 900, slice(t, 0, 100)), in_place);
        kit::call(0x1100C, {FM, r.request});
        EXPECT_EQ(at(r.request, REQ_SIZE), 100u);
        EXPECT_EQ(kit::bytes(at(r.request, REQ_DATA), 100), slice(t, 0, 100));
        EXPECT_EQ(at(r.request, REQ_STATUS), 1u);
        EXPECT_EQ(fm_refusals(FM_REFUSE_SHORT_FILE), 1u);
        if (!in_place) {
            EXPECT_EQ(heap().live.at(at(r.request, REQ_DATA)).size, 100u);
        }
    }
    setup_unpack();
    const Bytes other = packed(6, 5000, slice(t, 0, 50));
    const Read r = finished_read(other, 0);
    kit::call(0x1100C, {FM, r.request});
    EXPECT_EQ(at(r.request, REQ_SIZE), other.size());
    EXPECT_EQ(kit::bytes(at(r.request, REQ_DATA), other.size()), other);
    EXPECT_EQ(fm_refusals(FM_REFUSE_SHORT_FILE), 1u);
}

// The method dispatch on its own, as the member opens use it: methods 1 and
// 2 return their block whatever the decoder reported.
TEST(UnpackDispatch, CorruptZlibAndGzipStillGiveTheirBlocks) {
    for (int8_t method : {1, 2}) {
        setup_unpack();
        Bytes payload(40, 0xFF);
        put32(payload, 22, 64);
        const Read r = finished_read(packed(method, 64, payload), 0);
        kit::plant32(r.request + REQ_SIZE, {64}); // the output size, as the callers leave it
        const uint32_t out = kit::call(0x10E00, {FM, r.request});
        EXPECT_NE(out, 0u);
        EXPECT_EQ(psp_cpu.gpr[PSP_V1], 0u);
        EXPECT_EQ(at(r.request, REQ_SIZE), 64u);
        EXPECT_EQ(heap().live.at(out).size, 64u);
        EXPECT_EQ(at(r.request, REQ_DATA), r.block);
    }
}

} // namespace
