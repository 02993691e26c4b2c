// zlib's encoder as the reference that tests, seed generators and
// benchmarks compress their data with.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace zlib_encode {

// window_bits as deflateInit2 takes them: -15 raw DEFLATE, 15 a zlib
// stream, 31 a gzip member. Empty when zlib refuses the settings or does
// not finish the stream.
inline std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int level, int window_bits,
                                     int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) return {};
    std::vector<uint8_t> out(deflateBound(&z, (uLong)data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    deflateEnd(&z);
    if (!done) out.clear();
    return out;
}

} // namespace zlib_encode
