// rivo2_demo_data <folder>: writes the tests' own synthetic game into a data
// folder, so that rivo2 can be seen running without the game's files: the
// module file and the disc files of the chain kit's demo game (the game's
// translated code from its start through a new save to the menu hub, which
// shows its notice panel and then its page), and an empty memory stick.
//
// Exit codes: 0 written, 1 the folder could not be written, 2 no folder
// named.
#include "chains/chain_kit.h"
#include "chains/demo_game.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSelf = "rivo2_demo_data";

std::string whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int fail(const fs::path& path, const std::string& why) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kSelf, path.c_str(), why.c_str());
    return 1;
}

// Copies every file under `from` to the same place under `to`, and the
// empty folders (the memory stick) too. A file already there is replaced.
int copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return fail(to, ec.message());
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (it->is_directory()) {
            fs::create_directories(target, ec);
            if (ec) return fail(target, ec.message());
            continue;
        }
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(target, ec.message());
    }
    if (ec) return fail(to, ec.message());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "usage: %s <folder>\n"
                     "Writes the tests' synthetic game (module/eboot.elf, disc/, ms/) into <folder>,\n"
                     "for rivo2 --data <folder>.\n",
                     kSelf);
        return 2;
    }
    const fs::path folder = argv[1];

    chain::ChainHost host("rivo2_demo_data");
    chain::plant_demo_game(host);
    if (host.write_module().empty()) {
        std::fprintf(stderr, "%s: the module could not be made in %s\n", kSelf, host.folder().c_str());
        return 1;
    }

    // A data folder with a module of its own (the game's, say) is left as
    // it is: the demo would replace the module and write over its disc. A
    // module that the kit wrote, of this build or an earlier one, is
    // replaced.
    const fs::path existing = folder / "module" / "eboot.elf";
    std::error_code ec;
    if (fs::exists(existing, ec) && whole(existing).find(chain::kModuleName) == std::string::npos)
        return fail(folder, "it holds another module (" + existing.string() + "); name a new or empty folder");

    if (const int rc = copy_tree(host.data(), folder); rc != 0) return rc;
    std::printf("%s: wrote the synthetic game into %s\n", kSelf, folder.c_str());
    return 0;
}
