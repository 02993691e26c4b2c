/*
 * Loads block-compressed textures from disk and converts between RGBA8 pixels and BC7 mode-6
 * blocks. The reading path parses the header, measures the file, then allocates and fills the
 * payload, which it hands over still compressed. Decoding unpacks each block into endpoints and
 * indices, widens the endpoints to 8 bits, builds a 16-colour palette and looks up each texel.
 * Encoding fits a line through a block's colours, quantises its ends, picks indices against the
 * same palette the decoder builds, refines, and packs. Both directions share the weight table, the
 * bit layout and the palette code, so a change to one of these affects both.
 */
#include "graphics/qvtx.h"

#include "platform/regular_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The table is symmetric: entry 15 - i equals 64 minus entry i (entry 6 is 26, entry 9 is 38). The
// endpoint swap in psp_bc7_pack_mode6 relies on this to keep colours unchanged.
const uint8_t k_w4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// ---- file reader ---------------------------------------------------------------

uint64_t psp_qvtx_payload_size(int width, int height) {
    if (width < 1 || height < 1) return 0;
    const uint64_t bw = (static_cast<uint64_t>(width) + 3) / 4;
    const uint64_t bh = (static_cast<uint64_t>(height) + 3) / 4;
    // Partial blocks count as whole ones: 5 x 4 pixels give 2 x 1 blocks, so 32 bytes.
    return bw * bh * PSP_QVTX_BLOCK_SIZE;
}

// Each byte is widened before shifting, because a byte of 128 or more shifted left by 24 would not
// fit a signed int. Reading byte by byte also makes the result independent of the host's byte
// order and alignment.
static uint32_t qvtx_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int psp_qvtx_parse_header(const uint8_t* bytes, size_t size, QvtxHeader* out) {
    if (bytes == nullptr || out == nullptr || size < PSP_QVTX_HEADER_SIZE) return -1;
    if (std::memcmp(bytes, "QVTX", 4) != 0) return -1;
    const uint8_t format = bytes[4];
    if (format != PSP_QVTX_BC7 && format != PSP_QVTX_ASTC4X4) return -1;
    // Compared unsigned, so a value with the top bit set cannot pass as negative.
    const uint32_t width = qvtx_le32(bytes + 8);
    const uint32_t height = qvtx_le32(bytes + 12);
    if (width < 1 || width > static_cast<uint32_t>(PSP_QVTX_MAX_DIM)) return -1;
    if (height < 1 || height > static_cast<uint32_t>(PSP_QVTX_MAX_DIM)) return -1;
    // Nothing is stored in *out until every check has passed, so a refused header leaves it as it
    // was.
    std::memcpy(out->magic, bytes, 4);
    out->format = format;
    std::memcpy(out->reserved, bytes + 5, 3);
    out->width = width;
    out->height = height;
    return 0;
}

// 64-bit file positions, so that a long file on a 32-bit `long` platform is
// measured instead of failing.
static int64_t qvtx_file_length(FILE* file) {
#ifdef _WIN32
    // This leaves the position at the end of the file, so the caller has to seek back before it
    // reads the payload.
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<int64_t>(ftello(file));
#endif
}

static int qvtx_seek(FILE* file, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

int psp_qvtx_read(const char* path, int* format, int* width, int* height, uint8_t** data,
                  size_t* size) {
    // Cleared before the argument check, so that a call refused for another null pointer still
    // leaves these two outputs in their failure state.
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    if (path == nullptr || format == nullptr || width == nullptr || height == nullptr ||
        data == nullptr || size == nullptr)
        return -1;

    FILE* file = rivo_open_user_file(path, "rb", "picture");
    if (file == nullptr) return -1;

    uint8_t raw[PSP_QVTX_HEADER_SIZE];
    QvtxHeader header;
    const size_t got = std::fread(raw, 1, sizeof raw, file);
    // A file shorter than the header needs no test of its own: the byte count actually read goes
    // in as the size, and the parser refuses it.
    if (psp_qvtx_parse_header(raw, got, &header) != 0) {
        std::fclose(file);
        return -1;
    }

    // The declared payload may reach 256 MiB: measure the file first, so that a
    // short file cannot make us allocate for data it does not hold.
    const uint64_t payload = psp_qvtx_payload_size(static_cast<int>(header.width),
                                                   static_cast<int>(header.height));
    const int64_t length = qvtx_file_length(file);
    // The order matters. A negative length is ruled out before the cast to unsigned, and a length
    // below the header size before the subtraction, which would otherwise wrap to a huge value. An
    // 8 x 8 picture has a payload of 64 bytes, so its file needs at least 80. The seek comes last
    // and undoes the move to the end made by measuring.
    if (length < 0 || static_cast<uint64_t>(length) < PSP_QVTX_HEADER_SIZE ||
        static_cast<uint64_t>(length) - PSP_QVTX_HEADER_SIZE < payload ||
        payload > static_cast<uint64_t>(SIZE_MAX) ||
        qvtx_seek(file, static_cast<int64_t>(PSP_QVTX_HEADER_SIZE)) != 0) {
        std::fclose(file);
        return -1;
    }

    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(payload)));
    if (buffer == nullptr) {
        std::fclose(file);
        return -1;
    }
    // The file may have shrunk since it was measured; only a full read counts.
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(payload), file);
    std::fclose(file);
    // The format and dimensions are assigned only after this test, so a failed read leaves the
    // caller's values untouched.
    if (read != payload) {
        std::free(buffer);
        return -1;
    }

    *format = header.format;
    *width = static_cast<int>(header.width);
    *height = static_cast<int>(header.height);
    *data = buffer;
    *size = static_cast<size_t>(payload);
    return 0;
}

// ---- mode-6 block layout -------------------------------------------------------

// The 128-bit block as two little-endian halves; bit n of the block is bit
// n % 64 of half n / 64.
struct Bc7Bits {
    uint64_t half[2];
};

// Gathers the field bit by bit, lowest first, so it needs no special case for a field that crosses
// from one half to the other. With start 65 and count 3 it reads bits 1 to 3 of half[1].
static uint32_t bc7_get(const Bc7Bits* bits, unsigned start, unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned n = start + i;
        value |= static_cast<uint32_t>((bits->half[n >> 6] >> (n & 63)) & 1u) << i;
    }
    return value;
}

// Bits are only ORed in, so the target bits must be zero beforehand. Bits of value above count are
// dropped.
static void bc7_put(Bc7Bits* bits, unsigned start, unsigned count, uint32_t value) {
    for (unsigned i = 0; i < count; ++i) {
        const unsigned n = start + i;
        bits->half[n >> 6] |= static_cast<uint64_t>((value >> i) & 1u) << (n & 63);
    }
}

// Bit offsets of the 7-bit endpoint channels: R0, R1, G0, G1, B0, B1, A0, A1.
static const unsigned k_bc7_endpoint_bit[8] = {7, 14, 21, 28, 35, 42, 49, 56};

int psp_bc7_unpack_mode6(const uint8_t bytes[16], Bc7Mode6Block* out) {
    // Bit 7 of the first byte already belongs to the R0 endpoint, so it is masked out of the mode
    // test.
    if ((bytes[0] & 0x7F) != 0x40) return -1;
    Bc7Bits bits = {{0, 0}};
    for (int i = 0; i < 8; ++i) {
        bits.half[0] |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        bits.half[1] |= static_cast<uint64_t>(bytes[8 + i]) << (8 * i);
    }
    for (int c = 0; c < 4; ++c) {
        out->e0[c] = static_cast<uint8_t>(bc7_get(&bits, k_bc7_endpoint_bit[2 * c], 7));
        out->e1[c] = static_cast<uint8_t>(bc7_get(&bits, k_bc7_endpoint_bit[2 * c + 1], 7));
    }
    out->p0 = static_cast<uint8_t>(bc7_get(&bits, 63, 1));
    out->p1 = static_cast<uint8_t>(bc7_get(&bits, 64, 1));
    // Texel 0 takes bits 65 to 67 and its missing top bit reads as 0. The others take 4 bits each
    // from bit 68, so texel 15 ends at bit 127, the last of the block.
    out->index[0] = static_cast<uint8_t>(bc7_get(&bits, 65, 3));
    for (unsigned t = 1; t < 16; ++t)
        out->index[t] = static_cast<uint8_t>(bc7_get(&bits, 68 + 4 * (t - 1), 4));
    return 0;
}

void psp_bc7_pack_mode6(const Bc7Mode6Block* block, uint8_t out[16]) {
    Bc7Mode6Block b = *block;
    // Example: index 9 (weight 38) becomes 6 (weight 26) with the endpoints exchanged, which gives
    // the same blend. The p-bits must move with their endpoints, or the full 8-bit values would
    // change.
    if ((b.index[0] & 15) >= 8) {
        for (int c = 0; c < 4; ++c) {
            const uint8_t e = b.e0[c];
            b.e0[c] = b.e1[c];
            b.e1[c] = e;
        }
        const uint8_t p = b.p0;
        b.p0 = b.p1;
        b.p1 = p;
        for (int t = 0; t < 16; ++t) b.index[t] = static_cast<uint8_t>(15 - (b.index[t] & 15));
    }
    Bc7Bits bits = {{0, 0}};
    bc7_put(&bits, 0, 7, 0x40);
    for (int c = 0; c < 4; ++c) {
        bc7_put(&bits, k_bc7_endpoint_bit[2 * c], 7, b.e0[c]);
        bc7_put(&bits, k_bc7_endpoint_bit[2 * c + 1], 7, b.e1[c]);
    }
    bc7_put(&bits, 63, 1, b.p0);
    bc7_put(&bits, 64, 1, b.p1);
    bc7_put(&bits, 65, 3, b.index[0]);
    for (unsigned t = 1; t < 16; ++t) bc7_put(&bits, 68 + 4 * (t - 1), 4, b.index[t]);
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(bits.half[0] >> (8 * i));
        out[8 + i] = static_cast<uint8_t>(bits.half[1] >> (8 * i));
    }
}

// The 16 interpolated colours between two full 8-bit endpoints, channels R, G, B, A.
static void bc7_palette(const uint8_t e0[4], const uint8_t e1[4], uint8_t palette[16][4]) {
    // The two weights add up to 64, and the 32 rounds to nearest before the shift divides. For
    // ends 10 and 200 at index 5 (weight 21), (43 * 10 + 21 * 200 + 32) >> 6 is 72. Indices 0 and
    // 15 return the endpoints exactly.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            palette[i][c] = static_cast<uint8_t>(((64 - k_w4[i]) * e0[c] + k_w4[i] * e1[c] + 32) >> 6);
}

// One p-bit serves all four channels of an endpoint, so they are all even or all odd. A channel of
// 127 gives 255 with p = 1 but only 254 with p = 0.
static void bc7_full_endpoints(const Bc7Mode6Block* b, uint8_t e0[4], uint8_t e1[4]) {
    for (int c = 0; c < 4; ++c) {
        e0[c] = static_cast<uint8_t>((b->e0[c] & 0x7F) << 1 | (b->p0 & 1));
        e1[c] = static_cast<uint8_t>((b->e1[c] & 0x7F) << 1 | (b->p1 & 1));
    }
}

static uint32_t bc7_pack_rgba(const uint8_t c[4]) {
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
           static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[3]) << 24;
}

int psp_bc7_decode(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    if (width < 1 || height < 1) return 0;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t bw = (w + 3) / 4;
    const size_t bh = (h + 3) / 4;
    for (size_t by = 0; by < bh; ++by) {
        for (size_t bx = 0; bx < bw; ++bx) {
            Bc7Mode6Block b;
            if (psp_bc7_unpack_mode6(blocks + (by * bw + bx) * PSP_QVTX_BLOCK_SIZE, &b) != 0) return -1;
            uint8_t e0[4], e1[4], palette[16][4];
            bc7_full_endpoints(&b, e0, e1);
            bc7_palette(e0, e1, palette);
            for (size_t t = 0; t < 16; ++t) {
                const size_t x = bx * 4 + (t & 3);
                const size_t y = by * 4 + (t >> 2);
                // Unpacked indices have at most 4 bits, so the palette lookup stays in range. The
                // edge test drops the padding texels of blocks that overhang the picture.
                if (x < w && y < h) pixels[y * w + x] = bc7_pack_rgba(palette[b.index[t]]);
            }
        }
    }
    return 0;
}

// ---- encoder -------------------------------------------------------------------

static float bc7_length(const float v[4]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
}

// Picks the p-bit and 7-bit values for one endpoint; p = 1 only when its
// error is strictly smaller, so ties keep the even value.
static void bc7_quantise(const float e[4], uint8_t q[4], uint8_t* p) {
    // Both parities are tried in full, since the p-bit is shared by the channels. If every channel
    // is 101, p = 0 stores 51 and gives 102, while p = 1 stores 50 and gives 101 exactly, so p = 1
    // wins.
    uint8_t q0[4], q1[4];
    float err0 = 0.0f, err1 = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float a = std::floor(e[c] / 2.0f + 0.5f);
        float b = std::floor((e[c] - 1.0f) / 2.0f + 0.5f);
        // Written so that a NaN lands on 0 instead of reaching the integer cast.
        a = !(a >= 0.0f) ? 0.0f : (a > 127.0f ? 127.0f : a);
        b = !(b >= 0.0f) ? 0.0f : (b > 127.0f ? 127.0f : b);
        q0[c] = static_cast<uint8_t>(a);
        q1[c] = static_cast<uint8_t>(b);
        // The error is taken after clamping and against the rebuilt 8-bit value, so it includes
        // what the clamp costs: 255 with p = 0 is held at 127, gives 254 and counts an error of 1.
        const float d0 = e[c] - 2.0f * a;
        const float d1 = e[c] - (2.0f * b + 1.0f);
        err0 += d0 * d0;
        err1 += d1 * d1;
    }
    *p = err1 < err0 ? 1 : 0;
    std::memcpy(q, *p ? q1 : q0, 4);
}

// Gives each texel its nearest palette index (lowest on a tie); returns the
// summed squared distance.
static uint32_t bc7_select(const uint8_t texels[16][4], Bc7Mode6Block* b) {
    // The palette comes from the quantised endpoints, so the returned error is that of the decoded
    // block, not of the ideal line. The sum cannot overflow: 16 texels x 4 channels x 255 squared
    // is 4161600.
    uint8_t e0[4], e1[4], palette[16][4];
    bc7_full_endpoints(b, e0, e1);
    bc7_palette(e0, e1, palette);
    uint32_t total = 0;
    for (int t = 0; t < 16; ++t) {
        uint32_t best = UINT32_MAX;
        uint8_t best_i = 0;
        for (int i = 0; i < 16; ++i) {
            uint32_t d = 0;
            for (int c = 0; c < 4; ++c) {
                const int diff = static_cast<int>(texels[t][c]) - static_cast<int>(palette[i][c]);
                d += static_cast<uint32_t>(diff * diff);
            }
            if (d < best) {
                best = d;
                best_i = static_cast<uint8_t>(i);
            }
        }
        b->index[t] = best_i;
        total += best;
    }
    return total;
}

static float bc7_clamp255(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

static void bc7_set_endpoints(const float e0[4], const float e1[4], Bc7Mode6Block* b) {
    bc7_quantise(e0, b->e0, &b->p0);
    bc7_quantise(e1, b->e1, &b->p1);
}

// Finds the main direction of the 16 colours around their mean, takes the outermost projections on
// it as endpoints, then alternates between solving for endpoints and reselecting indices. With
// refine_passes at 0 or below, the first fit is returned.
uint32_t psp_bc7_encode_block(const uint32_t texels[16], int refine_passes, Bc7Mode6Block* out) {
    uint8_t tx[16][4];
    float mean[4] = {0, 0, 0, 0};
    for (int t = 0; t < 16; ++t) {
        for (int c = 0; c < 4; ++c) {
            tx[t][c] = static_cast<uint8_t>(texels[t] >> (8 * c));
            mean[c] += tx[t][c];
        }
    }
    for (int c = 0; c < 4; ++c) mean[c] /= 16.0f;

    float cov[4][4] = {};
    for (int t = 0; t < 16; ++t) {
        float d[4];
        for (int c = 0; c < 4; ++c) d[c] = tx[t][c] - mean[c];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) cov[i][j] += d[i] * d[j];
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) cov[i][j] /= 16.0f;

    float axis[4];
    // The row sums are the covariance matrix times (1, 1, 1, 1), which serves as the first step of
    // the power iteration below.
    for (int i = 0; i < 4; ++i) axis[i] = cov[i][0] + cov[i][1] + cov[i][2] + cov[i][3];
    float start_len = bc7_length(axis);
    if (start_len < 1e-6f) {
        // Channels that move against each other (a red-to-green ramp) cancel in
        // the column sum; the column of the widest channel still points along
        // the spread, where (1, 1, 1, 1) would be orthogonal to it and flatten
        // the block to its mean.
        int widest = 0;
        for (int i = 1; i < 4; ++i)
            if (cov[i][i] > cov[widest][widest]) widest = i;
        for (int i = 0; i < 4; ++i) axis[i] = cov[i][widest];
        start_len = bc7_length(axis);
    }
    if (start_len < 1e-6f) {
        // A flat block: any direction fits.
        for (int i = 0; i < 4; ++i) axis[i] = 1.0f;
    } else {
        for (int i = 0; i < 4; ++i) axis[i] /= start_len;
        // Repeated multiplication by the covariance turns the axis towards the direction of
        // greatest spread. Rescaling to length 1 each time keeps the values from growing or
        // vanishing, and the early exit avoids dividing by almost nothing.
        for (int iter = 0; iter < 7; ++iter) {
            float next[4];
            for (int i = 0; i < 4; ++i)
                next[i] = cov[i][0] * axis[0] + cov[i][1] * axis[1] + cov[i][2] * axis[2] + cov[i][3] * axis[3];
            const float len = bc7_length(next);
            if (len < 1e-6f) break;
            for (int i = 0; i < 4; ++i) axis[i] = next[i] / len;
        }
    }

    float lo = 0.0f, hi = 0.0f;
    for (int t = 0; t < 16; ++t) {
        float proj = 0.0f;
        for (int c = 0; c < 4; ++c) proj += (tx[t][c] - mean[c]) * axis[c];
        // The first texel sets both limits, so they come from real projections. In a flat block
        // every projection is 0 and both endpoints equal the mean.
        if (t == 0 || proj < lo) lo = proj;
        if (t == 0 || proj > hi) hi = proj;
    }
    float e0[4], e1[4];
    for (int c = 0; c < 4; ++c) {
        e0[c] = bc7_clamp255(mean[c] + axis[c] * lo);
        e1[c] = bc7_clamp255(mean[c] + axis[c] * hi);
    }

    Bc7Mode6Block best;
    std::memset(&best, 0, sizeof best);
    bc7_set_endpoints(e0, e1, &best);
    uint32_t best_err = bc7_select(tx, &best);

    // Each texel is modelled as u * e0 + w * e1 with its current index's weights. The sums form
    // the 2 x 2 normal equations of the least-squares fit; the matrix is the same for all four
    // channels, so one determinant serves them all.
    for (int pass = 0; pass < refine_passes; ++pass) {
        float a = 0.0f, bsum = 0.0f, csum = 0.0f, x0[4] = {0, 0, 0, 0}, x1[4] = {0, 0, 0, 0};
        for (int t = 0; t < 16; ++t) {
            const float w = k_w4[best.index[t]] / 64.0f;
            const float u = 1.0f - w;
            a += u * u;
            bsum += u * w;
            csum += w * w;
            for (int c = 0; c < 4; ++c) {
                x0[c] += u * tx[t][c];
                x1[c] += w * tx[t][c];
            }
        }
        const float det = a * csum - bsum * bsum;
        // The determinant vanishes when all texels share one index, because a single blend cannot
        // fix two endpoints. With every index 0, a is 16 and the other two sums are 0.
        if (std::fabs(det) < 1e-4f) break;
        for (int c = 0; c < 4; ++c) {
            e0[c] = bc7_clamp255((csum * x0[c] - bsum * x1[c]) / det);
            e1[c] = bc7_clamp255((a * x1[c] - bsum * x0[c]) / det);
        }
        Bc7Mode6Block trial;
        std::memset(&trial, 0, sizeof trial);
        bc7_set_endpoints(e0, e1, &trial);
        const uint32_t err = bc7_select(tx, &trial);
        // Rounding and clamping can make the solved endpoints worse than the old ones, so only a
        // strict gain is kept. Stopping here loses nothing, as another pass from the same indices
        // would solve the same equations.
        if (err >= best_err) break;
        best = trial;
        best_err = err;
    }
    *out = best;
    return best_err;
}

void psp_bc7_encode(const uint32_t* pixels, int width, int height, uint8_t* blocks) {
    if (width < 1 || height < 1) return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t bw = (w + 3) / 4;
    const size_t bh = (h + 3) / 4;
    for (size_t by = 0; by < bh; ++by) {
        for (size_t bx = 0; bx < bw; ++bx) {
            uint32_t texels[16];
            for (size_t t = 0; t < 16; ++t) {
                size_t x = bx * 4 + (t & 3);
                size_t y = by * 4 + (t >> 2);
                // For a width of 5, the second block spans columns 4 to 7 and all of them read
                // column 4. Repeating the edge adds no foreign colours that would pull the
                // endpoints away from the visible texels.
                if (x >= w) x = w - 1;
                if (y >= h) y = h - 1;
                texels[t] = pixels[y * w + x];
            }
            Bc7Mode6Block b;
            psp_bc7_encode_block(texels, 2, &b);
            // The encoder may leave texel 0 with an index of 8 or more, so blocks have to go
            // through this packer, which makes that index fit its 3 bits.
            psp_bc7_pack_mode6(&b, blocks + (by * bw + bx) * PSP_QVTX_BLOCK_SIZE);
        }
    }
}
