// Every reader of a file the user puts in place, handed a folder, a FIFO or
// a link to a stream that never ends under the name it reads: each must give
// up at once (a FIFO with no writer used to block the open, an endless
// stream to be read forever) and say why. Each reader runs in a child, so a reader that hangs costs
// the test one second and cannot take the test binary with it.
#include "platform/regular_file.h"

#include "frontend/controls_config.h"
#include "frontend/keymap_file.h"
#include "frontend/save_profiles.h"
#include "graphics/png.h"
#include "graphics/qvtx.h"
#include "graphics/tex_pack.h"
#include "runtime/hle/io.h"
#include "runtime/memory.h"
#include "runtime/module.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum class Kind { Folder, Fifo, EndlessLink };

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::Folder: return "folder";
    case Kind::Fifo: return "FIFO";
    default: return "link to an endless stream";
    }
}

// A special file at path, inside the test's folder. The endless stream is a
// FIFO beside it that the test holds open for writing with data in it, so a
// reader that reads to the end waits for ever, as on a device that never
// ends; it is reached through a link, since the readers look for fixed
// names and links are followed. *held is the descriptor to close, or -1.
void make_special(const fs::path& path, Kind kind, int* held) {
    *held = -1;
    fs::create_directories(path.parent_path());
    switch (kind) {
    case Kind::Folder: fs::create_directory(path); break;
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case Kind::EndlessLink: {
        const fs::path stream = path.parent_path() / "endless.fifo";
        ASSERT_EQ(mkfifo(stream.c_str(), 0644), 0) << stream;
        *held = open(stream.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(*held, 0) << stream;
        const std::string data(4096, '\0');
        ASSERT_EQ(write(*held, data.data(), data.size()), (ssize_t)data.size());
        fs::create_symlink(stream, path);
        break;
    }
    }
}

struct Reader {
    const char* name;
    const char* at;                                 // where the special file goes, under the root
    std::function<bool(const fs::path& root)> refuses; // true when the reader gave up as it should
    bool says_why;                                  // prints "... is not a regular file ..."
    bool lists_folders = true;                      // false: a folder is never handed to the reader
};

const Reader kReaders[] = {
    {"module", "module/eboot.elf",
     [](const fs::path& root) {
         ModuleInfo info{};
         return psp_mem_init() == 0 && psp_module_load((root / "module/eboot.elf").c_str(), 0x3000000, &info) == -1 &&
                std::string(psp_module_load_error()).find("is not a regular file") != std::string::npos;
     },
     false},
    {"keymap.txt", "keymap.txt",
     [](const fs::path& root) { return load_keymap_file((root / "keymap.txt").c_str()) == -1; }, true},
    {"controls.cfg", "controls.cfg",
     [](const fs::path& root) {
         ControlsConfig cfg;
         return rivo_input_load_config(&cfg, (root / "controls.cfg").c_str(), 1) == -1;
     },
     true},
    {"PNG picture", "textures/0000000000000001.png",
     [](const fs::path& root) {
         const std::string p = (root / "textures/0000000000000001.png").string();
         uint32_t* px = nullptr;
         int w = 0, h = 0;
         return psp_tex_png_info(p.c_str(), &w, &h) == -1 && psp_tex_png_read(p.c_str(), &px, &w, &h) == -1 && !px;
     },
     true},
    {"qvtx picture", "textures/0000000000000002.qvtx",
     [](const fs::path& root) {
         int f = 0, w = 0, h = 0;
         uint8_t* data = nullptr;
         size_t size = 0;
         return psp_qvtx_read((root / "textures/0000000000000002.qvtx").c_str(), &f, &w, &h, &data, &size) == -1;
     },
     true},
    {"texture-pack loader", "textures/0000000000000003.png",
     [](const fs::path& root) {
         setenv("QUORVANTIL_TEX_PACK", (root / "textures").c_str(), 1);
         setenv("QUORVANTIL_PACK_SYNC", "1", 1);
         pack_scan(); // returns once every file was tried
         for (const PackEntry& e : g_pack)
             if (e.occupied.load()) return false;
         return g_pj_n <= 1;
     },
     true, false},
    {"disc_lba.txt", "disc_lba.txt",
     [](const fs::path& root) { return psp_io_set_root(root.c_str()) == 0; }, true},
    {"save profile", "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT_slot2",
     [](const fs::path& root) {
         rivo_save_init(root.c_str(), 1);
         SaveSlotInfo info{};
         return rivo_save_get_slot_info(2, &info) == 0 && info.exists == 0;
     },
     true},
    {"MSICON.pak", "disc/PSP_GAME/USRDIR/MSICON.pak",
     [](const fs::path& root) {
         std::vector<uint8_t> image(RIVO_SAVE_IMAGE_SIZE, 0);
         return rivo_save_ensure_party_maps(image.data(), image.size(), root.c_str()) == -1;
     },
     true},
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpecialFiles, EveryReaderRefusesAFolderAFifoAndAnEndlessStreamWithinASecond) {
    for (const Reader& r : kReaders) {
        for (Kind kind : {Kind::Folder, Kind::Fifo, Kind::EndlessLink}) {
            SCOPED_TRACE(std::string(r.name) + " / " + kind_name(kind));
            TempDir dir{"rivo2_special"};
            const fs::path root = dir.path();
            int held = -1;
            ASSERT_NO_FATAL_FAILURE(make_special(root / r.at, kind, &held));
            struct Close {
                int fd;
                ~Close() {
                    if (fd >= 0) close(fd);
                }
            } const close_held{held};
            const fs::path err = root / "stderr.txt";
            const pid_t pid = fork();
            if (pid == 0) {
                const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 2) < 0) _exit(99);
                _exit(r.refuses(root) ? 0 : 1);
            }
            ASSERT_GT(pid, 0);
            int status = 0;
            pid_t got = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (got == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "still reading after a second";
                continue;
            }
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(err);
            if (r.says_why && (r.lists_folders || kind != Kind::Folder)) {
                EXPECT_NE(read_text(err).find("rivo2: " + (root / r.at).string() + " is not a regular file; "),
                          std::string::npos)
                    << read_text(err);
            }
            // Nothing replaced the special file.
            std::error_code ec;
            const fs::file_status st = fs::symlink_status(root / r.at, ec);
            EXPECT_EQ(st.type(), kind == Kind::Folder ? fs::file_type::directory
                                 : kind == Kind::Fifo ? fs::file_type::fifo
                                                      : fs::file_type::symlink);
        }
    }
}

// A link is followed to the regular file it names: a user may link a
// folder of the data folder to a mounted disc.
TEST(SpecialFiles, LinksToRegularFilesAreRead) {
    TempDir dir{"rivo2_special"};
    const fs::path real = dir.path() / "real/controls.cfg";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "[general]\nvsync=1\n";
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    bool not_regular = true;
    FILE* f = rivo_open_regular((dir.path() / "linked/controls.cfg").c_str(), "r", &not_regular);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(not_regular);
    std::fclose(f);
    EXPECT_EQ(rivo_open_regular((dir.path() / "linked/none.cfg").c_str(), "r", &not_regular), nullptr);
    EXPECT_FALSE(not_regular) << "a missing file is no special file";
}

} // namespace
