// libFuzzer target for qv_fixmod's reader (build: tests/tools/fuzz_fixmod.cmake).
// Each input is written to a file and the tool logic is run on it. Checked:
// no crash and no read outside the file buffer (ASan/UBSan); a status of 0 or
// 1; on failure no output file (and, in place, the input left as it was); on
// success an output of the input's size; never a temporary file left behind.
// Inputs of odd size are fixed in place (input and output the same file).
#include "tools/fixmod/fixmod.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_dir;
std::FILE* g_quiet = nullptr;

void cleanup() {
    std::error_code ec;
    if (!g_dir.empty()) fs::remove_all(g_dir, ec);
}

void init() {
    std::string tmpl = (fs::temp_directory_path() / "fuzz_fixmod_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    g_dir = tmpl;
    std::atexit(cleanup);
    g_quiet = std::fopen("/dev/null", "w");
    if (!g_quiet) std::abort();
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_fixmod: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (init(), true);
    (void)ready;
    const fs::path in = g_dir / "in.elf", out = g_dir / "out.elf";
    const bool in_place = size & 1;
    std::error_code ec;
    fs::remove(out, ec);
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
        check(f.good(), "cannot write the input file");
    }
    std::string in_arg = in.string(), out_arg = (in_place ? in : out).string();
    char self[] = "qv_fixmod";
    char* argv[] = {self, in_arg.data(), out_arg.data(), nullptr};
    const int rc = qv_fixmod_run(3, argv, g_quiet);
    check(rc == 0 || rc == 1, "exit status neither 0 nor 1");

    size_t files = 0;
    for (const auto& e : fs::directory_iterator(g_dir)) {
        const std::string name = e.path().filename().string();
        check(name == "in.elf" || name == "out.elf", "a stray file beside the output");
        ++files;
    }
    const std::vector<uint8_t> input(data, data + size);
    if (rc != 0) {
        check(!fs::exists(out), "an output file after a failure");
        check(read_file(in) == input, "the input changed after a failure");
        check(files == 1, "a stray file after a failure");
    } else {
        check(read_file(in_place ? in : out).size() == size, "output size differs from the input's");
        if (!in_place) check(read_file(in) == input, "the input changed");
    }
    return 0;
}
