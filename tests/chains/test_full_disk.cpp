// The program on a memory stick that is full: its files cannot grow past a
// limit, and SIGXFSZ keeps the disposition a shell gives it, so only the
// program itself can keep a write past the limit from ending the process.
#include "chains/chain_kit.h"
#include "chains/start_up.h"

#include "host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSaveSize = 343864;
constexpr rlim_t kLimit = 300000; // below one save, above everything else the run writes

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A save the game cannot load (another version) and a full stick: the
// start-up's copy of it into the first profile file fails and is said; the
// game asks its damaged-data question, keeps the old file as RIV2DAT.bak
// (a second name, which takes no room), fails to write the new block, says
// "File too large" and asks again, and the run ends at its frame limit with
// exit code 0, as a run whose save failed ends. The old save is whole, and
// the retries leave no temporary file beside it and say the keep once.
TEST(FullDisk, TheProgramSaysTheFailedSaveKeepsTheOldOneAndRunsOn) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    const fs::path saves = host.data() / "ms/PSP/SAVEDATA/QKTZ04183";
    const fs::path save = saves / "RIV2DAT", kept = saves / "RIV2DAT.bak";
    std::string old(kSaveSize, '\x5A');
    old[0] = 2; // another version: not loadable
    old[1] = old[2] = old[3] = 0;
    write_file(save, old);
    const chain::ChildEnd end = host.run_program({"--frames", "600"}, [] {
        setenv("RIVO2_TRACE_UTIL", "1", 1);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(97);
        limit.rlim_cur = kLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(96);
    });
    const std::string log = read_file(host.program_log()).value_or("");
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.signal, 0) << strsignal(end.signal);
    EXPECT_EQ(end.code, 0);
    ASSERT_LT(log.size(), kLimit) << "the log itself reached the limit";

    const std::string too_large = std::strerror(EFBIG);
    EXPECT_EQ(count(log, "profiles: could not write " + (saves / "RIV2DAT_slot1").string() + ": " + too_large + "\n"),
              1)
        << log.substr(0, 4000);
    // Said once; the game's retries of the same save meet the same cause.
    const std::string failed =
        "util: Savedata write failed (mode 12, res=0x80110321): " + save.string() + ": " + too_large + "\n";
    EXPECT_EQ(count(log, failed), 1) << log.substr(0, 4000);
    // The game read the stick again after the failure: it asks again.
    EXPECT_NE(log.find("Savedata READ", log.find(failed)), std::string::npos);
    EXPECT_EQ(count(log, "util: Savedata kept " + save.string()), 1);
    for (const std::string& line : chain::fault_lines(log)) ADD_FAILURE() << "fault in the program's run: " << line;

    EXPECT_EQ(read_file(save).value_or(""), old);
    EXPECT_EQ(read_file(kept).value_or(""), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(saves)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"RIV2DAT", "RIV2DAT.bak"}));
}

} // namespace
