// The file manager's request creation, its per-frame step, the install
// directory and the manager's construction and start-up.
#include "manager_kit.h"

#include <memory>
#include <utility>

namespace {

using namespace files_kit;

// ---- request creation -------------------------------------------------------------------

struct ArenaCase {
    const char* what;
    // 0xFFFF asks the creation to choose the arena itself. Any other value in these cases is used
    // as given.
    uint32_t arena_arg;
    int parent_arena; // -1: no parent
    uint32_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const ArenaCase& c, std::ostream* os) { *os << c.what; }

// Each case runs one creation and follows the chosen arena through the record, the name copy and
// the stored arena id, so the three cannot drift apart.
class CreateArena : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(CreateArena, RecordNameAndListingFollowTheResolvedArena) {
    const ArenaCase& c = GetParam();
    setup();
    // The top of the arena stack is the current arena, so 3 is the answer wherever neither the
    // argument nor the parent decides.
    heap().stack = {3};
    const uint32_t parent = c.parent_arena < 0 ? 0 : add_request({.arena = (uint16_t)c.parent_arena});
    // Counted after the parent was added, so the later check for one more request measures the
    // creation alone.
    const uint32_t before = request_count();
    const uint32_t name = str("Dir/Song.dat");
    // The hash is passed in, not derived from the name, and has to come back unchanged in the
    // record. The descriptor is a negative number when read as signed, and it too must be stored
    // as it is.
    const uint32_t q = kit::call(0x12434, {FM, 0xABCD1234, 0xFFFFFFF0, KIND_ARCHIVE, parent, name, PATH_SECOND,
                                           c.arena_arg});
    ASSERT_NE(q, 0u);
    EXPECT_EQ(arena_of(q), c.expected);
    const uint32_t copy = at(q, REQ_NAME);
    // The request must own a copy of the name. Were the caller's pointer kept, the request would
    // depend on how long the caller's string lives.
    ASSERT_NE(copy, name);
    EXPECT_EQ(kit::str(copy), "Dir/Song.dat");
    EXPECT_EQ(arena_of(copy), c.expected);
    // "Dir/Song.dat" has 12 characters, and the terminator makes 13.
    EXPECT_EQ(heap().live.at(copy).size, 13u);
    // Every other byte is zero: the fields that start at 0 are written.
    std::vector<uint32_t> words(20, 0);
    // Offsets are in bytes and the table is in words, hence the division by 4. Comparing whole
    // words also checks the unused bytes beside fields narrower than a word.
    words[REQ_NAME / 4] = copy;
    words[REQ_NAME_HASH / 4] = 0xABCD1234;
    words[REQ_PARENT / 4] = parent;
    words[REQ_FD / 4] = 0xFFFFFFF0;
    words[REQ_ARENA_ID / 4] = c.expected;
    words[REQ_MODE / 4] = PATH_SECOND;
    words[REQ_STATE / 4] = IO_IDLE;
    words[REQ_KIND / 4] = KIND_ARCHIVE;
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(at(q, 4 * i), words[i]) << "word " << i;
    EXPECT_EQ(request_count(), before + 1);
    EXPECT_EQ(listed().back(), q);
    // Creation may switch arenas while it allocates, but the caller's stack must be as it was
    // afterwards.
    EXPECT_EQ(heap().stack, std::vector<uint32_t>{3});
}

// The order of precedence is argument, parent, current arena. With 0xFFFF and a parent in arena 9
// the result is 9; with argument 4 beside that same parent it is 4. A parent in 0x600 is the
// exception: its arena is not inherited, and the current arena 3 is used.
INSTANTIATE_TEST_SUITE_P(Cases, CreateArena,
                         ::testing::Values(ArenaCase{"given", 7, -1, 7}, ArenaCase{"current", 0xFFFF, -1, 3},
                                           ArenaCase{"parent in 0x600", 0xFFFF, 0x600, 3},
                                           ArenaCase{"parent's", 0xFFFF, 9, 9},
                                           ArenaCase{"given beside a parent", 4, 9, 4}),
                         [](const auto& i) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "parent's" becomes "parent_s".
                             std::string s = i.param.what;
                             for (char& ch : s)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return s;
                         });

TEST(FileManagerCreate, NullNameTakesTheDefaultAndEqualHashesStayListedTwice) {
    setup();
    heap().stack = {2};
    const uint32_t a = kit::call(0x12434, {FM, 77, 0, 0, 0, 0, 0, 0xFFFF});
    const uint32_t b = kit::call(0x12434, {FM, 77, 0, 0, 0, 0, 0, 0xFFFF});
    EXPECT_EQ(kit::str(at(a, REQ_NAME)), "default.bin");
    EXPECT_EQ(listed(), (std::vector<uint32_t>{a, b}));
    // Creation does not look for an existing hash. With duplicates listed, the lookup by hash
    // returns the older request, and the newer one stays hidden behind it.
    EXPECT_EQ(kit::call(0xDC67C, {FM + MGR_REQUESTS, 77}), a);
}

TEST(FileManagerCreate, FailedRecordAllocationGivesNoRequest) {
    setup();
    heap().stack = {2};
    // Only allocations of the record's size fail, so the test reaches the path without a record
    // whatever else is allocated.
    heap().fails = [](uint32_t size) { return size == REQ_RECORD_SIZE; };
    EXPECT_EQ(kit::call(0x12434, {FM, 77, 0, 0, 0, str("x"), 0, 0xFFFF}), 0u);
    EXPECT_EQ(request_count(), 0u);
    // The failure path has to leave the arena stack balanced too, or later allocations would land
    // in the wrong arena.
    EXPECT_EQ(heap().stack, std::vector<uint32_t>{2});
    EXPECT_EQ(fm_refusals(FM_REFUSE_NO_RECORD), 1u);
}

// ---- the step ----------------------------------------------------------------------------------

// Each job, by the state that selects it.
const std::pair<uint32_t, uint32_t> k_jobs[] = {
    {0, 0x118F0},  {1, 0x114D0},  {2, 0x1170C},  {4, 0x1129C},  {5, 0x111A4},  {6, 0x11D1C},
    {7, 0x11D88},  {8, 0x11DFC},  {9, 0x11EE4},  {10, 0x11F24}, {11, 0x1213C}, {12, 0x1222C},
};

// The defaulted comparison lets whole call sequences be compared as vectors, which checks order
// and count together.
struct JobCall {
    uint32_t job, request;
    bool operator==(const JobCall&) const = default;
};
std::vector<JobCall>& job_calls() {
    static std::vector<JobCall> v;
    return v;
}

// Every job a recording fake; `action` runs inside the job for its request.
void fake_jobs(std::function<void(uint32_t job, uint32_t request)> action = {}) {
    // The log is a static that outlives a single test, so it is emptied here before new fakes
    // write to it.
    job_calls().clear();
    for (auto [state, job] : k_jobs) {
        const uint32_t j = job;
        // The action is captured by value because the fake runs long after this function has
        // returned. Locals that the action itself holds by reference must still be alive at the
        // step.
        kit::fake(j, 0, [j, action] {
            // The job's arguments are read from the guest registers: the manager in A0, the
            // request in A1. The call is logged before the action runs, because the action may
            // destroy the request or make nested calls that change the registers.
            job_calls().push_back({j, psp_cpu.gpr[PSP_A1]});
            if (psp_cpu.gpr[PSP_A0] != FM) ADD_FAILURE() << "job without the file manager";
            if (action) action(j, psp_cpu.gpr[PSP_A1]);
        });
    }
}

TEST(FileManagerStep, DispatchesEveryDueRequestInListOrderByItsState) {
    setup();
    fake_jobs();
    std::vector<uint32_t> q;
    // One request per table row, in table order, so q[i] belongs to k_jobs[i] when the expected
    // calls are built below.
    for (auto [state, job] : k_jobs) q.push_back(add_request({.state = state}));
    // These four must be passed over: one has a status of 1 although state 0 has a job, and the
    // other three are in states without a job. The request in state 5 behind them shows that the
    // walk goes on past them.
    const uint32_t done = add_request({.status = 1, .state = 0});
    const uint32_t idle = add_request({.state = IO_IDLE});
    const uint32_t wild = add_request({.state = 0xFFFFFFFF});
    const uint32_t unused = add_request({.state = 3});
    const uint32_t last = add_request({.state = 5});
    // A leftover busy value from an earlier frame must not stop this walk.
    kit::plant32(FM + MGR_BUSY, {7});
    // The jobs are fakes: the step itself writes the busy word and nothing of any request.
    const kit::Untouched manager(FM, MGR_RECORD_SIZE, {{0, MGR_RECORD_SIZE}});
    std::vector<std::unique_ptr<kit::Untouched>> requests;
    for (uint32_t r : q)
        requests.push_back(std::make_unique<kit::Untouched>(r, REQ_RECORD_SIZE, kit::Fields{{0, REQ_RECORD_SIZE}}));
    const kit::Preserved p = kit::preserved();
    step();
    EXPECT_TRUE(kit::preserved() == p);
    EXPECT_TRUE(manager.only({{MGR_BUSY, 4}}));
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_TRUE(requests[i]->only({})) << i;
    std::vector<JobCall> want;
    // The sequence has 14 calls: twelve for the table, one more for the request in state 9, which
    // gets two jobs in the same step, and one for the last request.
    for (size_t i = 0; i < std::size(k_jobs); ++i) {
        want.push_back({k_jobs[i].second, q[i]});
        if (k_jobs[i].first == 9) want.push_back({0x11F24, q[i]}); // falls through into state 10
    }
    want.push_back({0x111A4, last});
    EXPECT_EQ(job_calls(), want);
    EXPECT_EQ(at(FM, MGR_BUSY), 0u);
    (void)done, (void)idle, (void)wild, (void)unused;
}

TEST(FileManagerStep, PendingJobHoldsBackTheRequestsBehindIt) {
    setup();
    int pending = 2;
    fake_jobs([&](uint32_t, uint32_t req) {
        // The name test comes first, so only the first request uses up the counter. It goes 2, 1,
        // 0: the job reports busy in two frames and not in the third.
        if (psp_read32(req + REQ_NAME_HASH) == name_hash("first") && pending-- > 0) psp_write32(FM + MGR_BUSY, 1);
    });
    const uint32_t a = add_request({.name = "first", .state = 5});
    const uint32_t b = add_request({.name = "second", .state = 1});
    std::vector<std::vector<JobCall>> frames;
    for (int i = 0; i < 3; ++i) {
        job_calls().clear();
        step();
        frames.push_back(job_calls());
    }
    // The second request is reached only in the third frame. That also proves that the step clears
    // the busy word before its walk, since the second frame leaves it set.
    const std::vector<std::vector<JobCall>> want = {
        {{0x111A4, a}}, {{0x111A4, a}}, {{0x111A4, a}, {0x114D0, b}}};
    EXPECT_EQ(frames, want);
    EXPECT_EQ(at(FM, MGR_BUSY), 0u);
}

TEST(FileManagerStep, EmptyListOnlyClearsBusy) {
    setup();
    fake_jobs();
    kit::plant32(FM + MGR_BUSY, {1});
    step();
    EXPECT_EQ(at(FM, MGR_BUSY), 0u);
    EXPECT_TRUE(job_calls().empty());
}

// A job that destroys requests (its own, and maybe others) as the deferred
// close and a give-up do; the walk goes on after them without reading freed
// records.
struct RemovalCase {
    const char* what;
    // The offsets index the creation order in q, not the list as it stands after a removal, so
    // they stay valid while several requests are removed.
    std::vector<int> removed; // offsets from the visited request: 0 itself, 1 the next, -1 the one before
    std::vector<int> visited; // requests (by index) whose job runs in the step
    uint32_t lost;            // refusals of a walk that lost its place
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.what; }

class StepRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(StepRemoval, WalkContinuesWithTheRequestThatFollowed) {
    const RemovalCase& c = GetParam();
    setup();
    std::vector<uint32_t> q;
    fake_jobs([&](uint32_t job, uint32_t req) {
        if (job != 0x1222C) return;
        const int at = (int)(std::find(q.begin(), q.end(), req) - q.begin());
        for (int d : c.removed) {
            const uint32_t victim = q[at + d];
            kit::call(0xDE288, {FM + MGR_REQUESTS, victim});
            // The record is overwritten only after it has left the list, and its link then gets a
            // bad address. A walk that fetched the next request from the record after the job
            // would go astray.
            kit::fill(victim, REQ_RECORD_SIZE, 0xDD); // what a freed record may hold
            psp_write32(victim + REQ_NEXT, 0xDEAD0000);
        }
        // The nested guest calls above share the CPU state with this fake, so the return address
        // is set back to that of the running frame before the fake ends.
        psp_cpu.gpr[PSP_RA] = psp_cpu.frame->ret;
    });
    // Index 2 is the only request in state 12, so it alone triggers the removals. The two on
    // either side show what was visited before and after.
    for (uint32_t s : {0u, 0u, 12u, 0u, 0u}) q.push_back(add_request({.state = s}));
    step();
    std::vector<JobCall> want;
    for (int i : c.visited) want.push_back({i == 2 ? 0x1222Cu : 0x118F0u, q[i]});
    EXPECT_EQ(job_calls(), want);
    EXPECT_EQ(fm_refusals(FM_REFUSE_WALK_LOST), c.lost);
}

// Removing 2 and 3 lets the walk resume at 4. Removing 2 and 1 takes away both the visited request
// and the one before it, so the walk cannot find its place: it stops with one refusal, and 3 and 4
// are not visited in this step.
INSTANTIATE_TEST_SUITE_P(Cases, StepRemoval,
                         ::testing::Values(RemovalCase{"itself", {0}, {0, 1, 2, 3, 4}, 0},
                                           RemovalCase{"itself_and_next", {0, 1}, {0, 1, 2, 4}, 0},
                                           RemovalCase{"only_the_next", {1}, {0, 1, 2, 4}, 0},
                                           RemovalCase{"itself_and_the_one_before", {0, -1}, {0, 1, 2}, 1}),
                         [](const auto& i) { return std::string(i.param.what); });

// ---- construction, destruction, start-up ------------------------------------------------------

TEST(FileManagerLife, ConstructionAndStartUpLeaveEmptyListsInArenaOne) {
    setup();
    kit::Untouched record(FM, MGR_RECORD_SIZE);
    EXPECT_EQ(kit::call(0x10758, {FM}), FM);
    EXPECT_EQ(kit::bytes(FM, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(kit::bytes(FM + MGR_EXCLUSIVE_OWNER, 5), std::vector<uint8_t>(5, 0));
    EXPECT_EQ(psp_read32(FM + MGR_VTABLE), 0xF6C38u);
    EXPECT_TRUE(record.only({{MGR_REQUESTS, 32}, {MGR_EXCLUSIVE_OWNER, 5}, {MGR_VTABLE, 4}}));
    // Start-up gets a fresh snapshot, so its writes are judged apart from those of the
    // constructor.
    record.rearm();

    kit::plant_str(0xE6560, "disc0:");
    kit::Fake& activate = kit::fake_nid(kNidUmdActivate);
    kit::Fake& wait = kit::fake_nid(kNidUmdWait);
    // The arguments 7 and 0 leave no trace in the record. The arena becomes 1 regardless, and
    // those two bytes are the only change.
    kit::call(0x107D0, {FM, 7, 0});
    EXPECT_EQ(psp_read16(FM + MGR_ARENA_ID), 1u);
    EXPECT_TRUE(record.only({{MGR_ARENA_ID, 2}}));
    ASSERT_EQ(activate.calls.size(), 1u);
    EXPECT_EQ(activate.calls[0].args[0], 1u);
    EXPECT_EQ(kit::str(activate.calls[0].args[1]), "disc0:");
    ASSERT_EQ(wait.calls.size(), 1u);
    EXPECT_EQ(wait.calls[0].args[0], 0x20u);
}

// Bit zero means the lowest bit, and it has to be set for the object to be freed: flags 1 and 3
// free it, flags 0 only resets the vtable pointer.
TEST(FileManagerLife, DestructorFreesTheObjectOnlyWithFlagBitZero) {
    setup();
    for (uint32_t flags : {0u, 1u, 3u}) {
        const uint32_t o = allocate(MGR_RECORD_SIZE, 0, 1);
        const kit::Untouched record(o, MGR_RECORD_SIZE);
        kit::call(0x10794, {o, flags});
        EXPECT_EQ(psp_read32(o + MGR_VTABLE), 0xF6C38u);
        EXPECT_TRUE(record.only({{MGR_VTABLE, 4}})) << flags;
        EXPECT_EQ(live(o), (flags & 1) == 0) << flags;
    }
    // A null object is accepted even with the free bit set. The count stays at the two objects
    // freed in the loop.
    kit::call(0x10794, {0, 1});
    EXPECT_TRUE(heap().freed.size() == 2);
}

// ---- install directory ----------------------------------------------------------------------

std::vector<uint32_t> install_hashes() {
    std::vector<uint32_t> out;
    // The limit of 64 ends the walk if the list is ever linked into a loop, so the test fails on a
    // comparison instead of hanging.
    for (uint32_t n = psp_read32(FM + MGR_INSTALL_ENTRIES); n != 0 && out.size() < 64; n = psp_read32(n + INSTALL_NEXT))
        out.push_back(psp_read32(n + INSTALL_NAME_HASH));
    return out;
}

uint32_t plant_table(uint32_t at, std::initializer_list<const char*> names) {
    uint32_t i = 0;
    for (const char* n : names) {
        // Items are 20 bytes long and begin with a name pointer; a null pointer ends the table.
        // The other 16 bytes are filled with noise, so anything copied from them into an entry
        // would show.
        kit::fill(at + 20 * i, 20, 0x77);
        kit::plant32(at + 20 * i, {str(n)});
        ++i;
    }
    kit::plant32(at + 20 * i, {0});
    return at;
}

TEST(InstallDirectory, NamesAreCutToTheirFieldsAndEntriesRebuilt) {
    struct Case {
        std::string game, save, game_field, save_field;
    };
    // The fields hold 12 and 19 characters plus a terminator, 13 + 20 = 33 bytes together. The
    // second case is cut from 16 to 12 and from 22 to 19 characters; the third fits exactly and
    // must lose nothing.
    const Case cases[] = {
        {"GAME", "SAVE", "GAME", "SAVE"},
        {"ABCDEFGHIJKLMNOP", "0123456789012345678901", "ABCDEFGHIJKL", "0123456789012345678"},
        {"ABCDEFGHIJKL", "0123456789012345678", "ABCDEFGHIJKL", "0123456789012345678"},
    };
    for (const Case& c : cases) {
        setup();
        // Old bytes in both fields make a missing terminator or missing zero padding visible.
        kit::fill(FM + MGR_INSTALL_GAME_NAME, 33, 0x55);
        const uint32_t table = plant_table(0x08600000, {"a.bin", "B.BIN", "c.pak"});
        // The current arena is 4 while the manager's is 1, so the entries show which of the two
        // was used.
        heap().stack = {4};
        const kit::Untouched record(FM, MGR_RECORD_SIZE,
                                    {{MGR_INSTALL_ENTRIES, 16}, {MGR_ARENA_ID, 2}, {MGR_INSTALL_GAME_NAME, 33}});
        const kit::Preserved saved = kit::preserved();
        // The second round repeats the same call on a filled list. It must free the three old
        // entries and not add to them, which gives a count of 3 and three freed blocks.
        for (int twice = 0; twice < 2; ++twice)
            kit::call(0x11FE0, {FM, str(c.game), str(c.save), table});
        EXPECT_TRUE(kit::preserved() == saved);
        EXPECT_TRUE(record.only({{MGR_INSTALL_ENTRIES, 16}, {MGR_INSTALL_GAME_NAME, 33}})) << c.game;
        std::vector<uint8_t> game(13, 0), save(20, 0);
        std::memcpy(game.data(), c.game_field.data(), c.game_field.size());
        std::memcpy(save.data(), c.save_field.data(), c.save_field.size());
        EXPECT_EQ(kit::bytes(FM + MGR_INSTALL_GAME_NAME, 13), game) << c.game;
        EXPECT_EQ(kit::bytes(FM + MGR_INSTALL_SAVE_NAME, 20), save) << c.save;
        // One entry per item, in table order, in the manager's arena; the
        // first round's entries were freed.
        EXPECT_EQ(install_hashes(), (std::vector<uint32_t>{name_hash("a.bin"), name_hash("B.BIN"), name_hash("c.pak")}));
        EXPECT_EQ(psp_read32(FM + MGR_INSTALL_ENTRIES + LIST_COUNT), 3u);
        EXPECT_EQ(heap().freed.size(), 3u);
        for (uint32_t n = psp_read32(FM + MGR_INSTALL_ENTRIES); n != 0; n = psp_read32(n + INSTALL_NEXT)) {
            EXPECT_EQ(arena_of(n), 1u);
            EXPECT_EQ(kit::bytes(n + 8, 16), std::vector<uint8_t>(16, 0));
        }
        EXPECT_EQ(heap().stack, std::vector<uint32_t>{4});
    }
}

TEST(InstallDirectory, OwnFieldsKeepTheirNamesAndAnEmptyTableEmptiesTheList) {
    setup();
    kit::call(0x11FE0, {FM, str("GAMEID"), str("SAVEID"), plant_table(0x08600000, {"x", "y"})});
    // Source and destination are the same memory here. Clearing a field before reading the source
    // would lose the name.
    kit::call(0x11FE0, {FM, FM + MGR_INSTALL_GAME_NAME, FM + MGR_INSTALL_SAVE_NAME, plant_table(0x08610000, {})});
    EXPECT_EQ(kit::str(FM + MGR_INSTALL_GAME_NAME), "GAMEID");
    EXPECT_EQ(kit::str(FM + MGR_INSTALL_SAVE_NAME), "SAVEID");
    EXPECT_TRUE(install_hashes().empty());
    EXPECT_EQ(psp_read32(FM + MGR_INSTALL_ENTRIES + LIST_COUNT), 0u);
    EXPECT_TRUE(heap().live.empty());
}

TEST(InstallDirectory, AnEntryThatCannotBeAllocatedIsSkipped) {
    setup();
    int n = 0;
    // The size test comes first, so the counter advances only for entry records. The second of
    // them, for "b", fails, and "c" must still be added after it.
    heap().fails = [&n](uint32_t size) { return size == INSTALL_RECORD_SIZE && n++ == 1; };
    kit::call(0x11FE0, {FM, str("G"), str("S"), plant_table(0x08600000, {"a", "b", "c"})});
    EXPECT_EQ(install_hashes(), (std::vector<uint32_t>{name_hash("a"), name_hash("c")}));
    EXPECT_EQ(fm_refusals(FM_REFUSE_NO_ENTRY), 1u);
}

} // namespace
