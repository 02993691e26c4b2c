// rivo2_demo_data, the program that writes the tests' synthetic game into a
// folder the user names: the folder it writes is a data folder the program
// takes, holding the kit's module and disc; bad arguments and folders it
// cannot write are said so, with their exit codes.
#include "chains/chain_kit.h"
#include "chains/demo_game.h"

#include "child_process.h"
#include "host_files.h"
#include "program/startup.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Written {
    ChildEnd end;
    std::string out, err;
};

Written write_demo(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), RIVO2_DEMO_DATA_EXE);
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    Written w;
    w.end = exec_child(args, out.c_str(), err.c_str(), 60);
    w.out = read_file(out).value_or("");
    w.err = read_file(err).value_or("");
    return w;
}

// Every file under `root` by its path below it, with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = read_file(e.path()).value_or("");
    return files;
}

// The folder holds the kit's synthetic game, file for file as a chain's
// data folder holds it, and an empty memory stick; the program's
// data-folder search takes it. Written again, it stays the same and a save
// on its memory stick is kept.
TEST(DemoData, WritesTheSyntheticGameAsADataFolderTheProgramTakes) {
    TempDir dir("rivo2_demo");
    const fs::path folder = dir / "new/demo";
    const Written w = write_demo(dir, {folder.string()});
    ASSERT_EQ(w.end.code, 0) << w.err;
    EXPECT_EQ(w.out, "rivo2_demo_data: wrote the synthetic game into " + folder.string() + "\n");
    EXPECT_EQ(w.err, "");

    EXPECT_EQ(rivo2_data_dir_problem(folder.c_str()), nullptr);
    char found[1024];
    ASSERT_EQ(resolve_data_dir(folder.c_str(), found), 1);
    EXPECT_EQ(fs::path(found), folder);

    chain::ChainHost host;
    chain::plant_demo_game(host);
    ASSERT_FALSE(host.write_module().empty());
    const std::map<std::string, std::string> want = files_under(host.data()), got = files_under(folder);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [name, bytes] : want) {
        ASSERT_TRUE(got.count(name)) << name << " was not written";
        EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
    }
    EXPECT_TRUE(want.count("module/eboot.elf"));
    EXPECT_TRUE(fs::is_directory(folder / "ms"));
    EXPECT_TRUE(fs::is_empty(folder / "ms"));

    // Written again over the module of an earlier build (a module file of
    // the kit's, by its module record's name): the module is replaced, the
    // save stays.
    const fs::path save = folder / "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";
    write_file(save, "a save");
    write_file(folder / "module/eboot.elf", std::string("older ") + chain::kModuleName);
    ASSERT_EQ(write_demo(dir, {folder.string()}).end.code, 0);
    EXPECT_TRUE(read_file(folder / "module/eboot.elf") == want.at("module/eboot.elf"));
    EXPECT_EQ(read_file(save).value_or(""), "a save");
    EXPECT_EQ(files_under(folder).size(), want.size() + 1);
}

// No folder named: the usage line and exit code 2. A folder that cannot be
// made or written, and a data folder that holds another module: the reason
// and exit code 1, and nothing is written there.
TEST(DemoData, BadArgumentsAndFoldersItCannotWriteAreSaidSo) {
    TempDir dir("rivo2_demo");
    write_file(dir / "a_file", "x");
    write_file(dir / "game/module/eboot.elf", "another module");
    const std::string usage = "usage: rivo2_demo_data <folder>\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string err; // the start of standard error
    };
    const std::string under_file = (dir / "a_file/demo").string(), game = (dir / "game").string();
    const Case cases[] = {
        {"no argument", {}, 2, usage},
        {"an empty name", {""}, 2, usage},
        {"two folders", {"a", "b"}, 2, usage},
        {"a folder under a file", {under_file}, 1, "rivo2_demo_data: cannot write " + under_file + ": "},
        {"a folder with another module", {game}, 1,
         "rivo2_demo_data: cannot write " + game + ": it holds another module (" + game +
             "/module/eboot.elf); name a new or empty folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Written w = write_demo(dir, c.args);
        EXPECT_EQ(w.end.code, c.code);
        EXPECT_EQ(w.err.compare(0, c.err.size(), c.err), 0) << w.err;
        EXPECT_EQ(w.out, "");
    }
    EXPECT_EQ(read_file(dir / "game/module/eboot.elf").value_or(""), "another module");
    EXPECT_FALSE(fs::exists(dir / "game/disc"));
    EXPECT_FALSE(fs::exists(dir / "a"));
}

} // namespace
