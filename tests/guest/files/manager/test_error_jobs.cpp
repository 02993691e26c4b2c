// The fallback message and disc re-open of a file read from the install
// directory (states 10 and 11), the hand-down of the new descriptor, and
// the deferred close (state 12).
#include "manager_kit.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace files_kit;

constexpr uint32_t kFallbackTable = 0xE65E8;

void plant_fallback_table(std::initializer_list<const char*> names) {
    uint32_t i = 0;
    for (const char* n : names) kit::plant32(kFallbackTable + 20 * i++, {str(n)});
    kit::plant32(kFallbackTable + 20 * i, {0});
}

std::vector<uint32_t> install_hashes() {
    std::vector<uint32_t> out;
    for (uint32_t n = psp_read32(FM + MGR_INSTALL_ENTRIES); n != 0 && out.size() < 64; n = psp_read32(n + INSTALL_NEXT))
        out.push_back(psp_read32(n + INSTALL_NAME_HASH));
    return out;
}

TEST(FallbackMessage, WaitsForTheDialogThenShowsTheMessage) {
    struct Case {
        int32_t status;
        bool shown;
    };
    for (const Case c : {Case{2, false}, Case{1, false}, Case{0, true}, Case{-1, true}}) {
        setup();
        const uint32_t q = add_request({.state = IO_FALLBACK_MESSAGE});
        dialog().statuses = {c.status};
        kit::call(0x11F24, {FM, q});
        EXPECT_EQ(at(q, REQ_STATE), c.shown ? 11u : 10u) << c.status;
        ASSERT_EQ(calls_to(ui_dialogs::NOTICE_E61A8), c.shown ? 1u : 0u) << c.status;
        for (const kit::Fake& m : kit::fakes()) {
            if (c.shown && !m.retired && m.address == ui_dialogs::NOTICE_E61A8) {
                EXPECT_EQ(m.calls.back().args[0], ui_dialogs::globals::MESSAGE_DIALOG);
            }
        }
    }
}

// An archive read from the install directory, a member read through it and
// a member of that member, listed grandchild first, beside an unrelated
// request; the grandchild's read failed.
struct Family {
    uint32_t grandchild, other, child, archive;
    int32_t old_fd;
};
Family plant_family(uint32_t archive_mode) {
    Family f{};
    f.old_fd = open_fd("ms0:/install/ARC.BIN");
    f.grandchild = add_request({.name = "inner.bin", .fd = f.old_fd, .state = IO_REOPEN, .saved_state = IO_RESTART});
    f.other = add_request({.name = "other.bin", .fd = 40, .mode = PATH_INSTALL});
    f.child = add_request({.name = "member.pak", .fd = f.old_fd, .kind = KIND_ARCHIVE});
    f.archive = add_request({.name = "arc.bin", .fd = f.old_fd, .mode = archive_mode, .kind = KIND_ARCHIVE});
    kit::plant32(f.grandchild + REQ_PARENT, {f.child});
    kit::plant32(f.child + REQ_PARENT, {f.archive});
    return f;
}

TEST(Reopen, ArchiveIsOpenedFromTheDiscAndItsMembersGetTheDescriptor) {
    for (bool file_exists : {true, false}) {
        SCOPED_TRACE(file_exists ? "disc copy present" : "disc copy missing");
        setup();
        if (file_exists) add_file("disc0:/arc.bin", {1, 2, 3});
        plant_fallback_table({"a.bin", "b.bin"});
        kit::plant_str(FM + MGR_INSTALL_GAME_NAME, "GAME");
        kit::plant_str(FM + MGR_INSTALL_SAVE_NAME, "SAVE");
        const Family f = plant_family(PATH_INSTALL);
        const kit::Preserved saved = kit::preserved();
        kit::call(0x1213C, {FM, f.grandchild});
        EXPECT_TRUE(kit::preserved() == saved);
        EXPECT_FALSE(fd_open(f.old_fd));
        EXPECT_EQ(at(f.archive, REQ_MODE), 3u);
        const uint32_t fd = at(f.archive, REQ_FD);
        if (file_exists) {
            ASSERT_TRUE(live_fd(fd));
            EXPECT_EQ(live_fd(fd)->path, "disc0:/arc.bin");
        } else {
            EXPECT_EQ(fd, 0x80010002u);
        }
        EXPECT_EQ(at(f.child, REQ_FD), fd);
        EXPECT_EQ(at(f.grandchild, REQ_FD), fd);
        EXPECT_EQ(at(f.other, REQ_FD), 40u);
        EXPECT_EQ(at(f.other, REQ_MODE), 1u);
        EXPECT_EQ(at(f.grandchild, REQ_STATE), 6u);
        EXPECT_EQ(install_hashes(), (std::vector<uint32_t>{name_hash("a.bin"), name_hash("b.bin")}));
        EXPECT_EQ(kit::str(FM + MGR_INSTALL_GAME_NAME), "GAME");
        EXPECT_EQ(kit::str(FM + MGR_INSTALL_SAVE_NAME), "SAVE");
    }
}

TEST(Reopen, WhichRequestIsReopened) {
    struct Case {
        const char* what;
        uint32_t own_mode, archive_mode;
        int reopened; // 0 the request itself, 1 its archive, -1 none
    };
    const Case cases[] = {
        {"own mode 3", PATH_DISC_AFTER_INSTALL, PATH_INSTALL, 0},
        {"archive in mode 3", PATH_DISC, PATH_DISC_AFTER_INSTALL, 1},
        {"no install file on the chain", PATH_DISC, PATH_SECOND, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup();
        add_file("disc0:/arc.bin", {1});
        add_file("disc0:/inner.bin", {2});
        plant_fallback_table({});
        const Family f = plant_family(c.archive_mode);
        kit::plant32(f.grandchild + REQ_MODE, {c.own_mode});
        kit::call_log().clear();
        kit::call(0x1213C, {FM, f.grandchild});
        const uint32_t target = c.reopened == 0 ? f.grandchild : f.archive;
        if (c.reopened < 0) {
            EXPECT_EQ(calls_to(kNidOpen) + calls_to(kNidClose), 0u);
            EXPECT_EQ((int32_t)at(f.archive, REQ_FD), f.old_fd);
        } else {
            EXPECT_EQ(calls_to(kNidOpen), 1u);
            EXPECT_EQ(at(target, REQ_MODE), 3u);
            EXPECT_NE((int32_t)at(target, REQ_FD), f.old_fd);
        }
        EXPECT_EQ(at(f.grandchild, REQ_STATE), 6u);
    }
}

TEST(Reopen, BusyDialogChangesNothing) {
    setup();
    const Family f = plant_family(PATH_INSTALL);
    dialog().statuses = {3};
    kit::call_log().clear();
    kit::call(0x1213C, {FM, f.grandchild});
    EXPECT_EQ(at(f.grandchild, REQ_STATE), 11u);
    EXPECT_TRUE(fd_open(f.old_fd));
    EXPECT_EQ(kit::call_log(), std::vector<uint32_t>{ui_dialogs::MSG_DIALOG_STATUS});
}

TEST(HandDown, ParentLoopIsRefusedInsteadOfRecursingForEver) {
    setup();
    const uint32_t a = add_request({.fd = 9});
    const uint32_t b = add_request({.parent = a, .fd = 1});
    kit::plant32(a + REQ_PARENT, {b});
    kit::call(0x11F78, {FM, a});
    EXPECT_EQ(at(b, REQ_FD), 9u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_PARENT_LOOP), 1u);
}

// ---- state 12 --------------------------------------------------------------------------------

TEST(DeferredClose, WaitsForThePendingOperationThenDestroys) {
    struct Case {
        const char* what;
        uint32_t pending;
        bool bad_fd, named;
        bool destroyed, closed;
    };
    const Case cases[] = {
        {"still running", 1, false, true, false, false},
        {"finished", 0, false, true, true, true},
        {"poll error: no close", 0, true, true, true, false},
        {"no name copy", 0, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup();
        add_file("disc0:/x", {1});
        const int32_t fd = open_fd("disc0:/x");
        const uint32_t before = add_request({});
        const uint32_t q = add_request({.fd = fd, .data = allocate(16, 64, 5), .state = IO_DEFERRED_CLOSE});
        const uint32_t after = add_request({});
        const uint32_t name = at(q, REQ_NAME), data = at(q, REQ_DATA);
        if (!c.named) {
            kit::plant32(q + REQ_NAME, {0});
        }
        io().pending[fd] = c.pending;
        if (c.bad_fd) io().fds.erase(fd);
        kit::call_log().clear();
        kit::call(0x1222C, {FM, q});
        EXPECT_EQ(calls_to(kNidClose), c.closed ? 1u : 0u);
        if (c.destroyed) {
            EXPECT_EQ(listed(), (std::vector<uint32_t>{before, after}));
            EXPECT_FALSE(live(q));
            EXPECT_EQ(live(name), !c.named);
            EXPECT_TRUE(live(data)); // the data is not the deferred close's to free
        } else {
            EXPECT_EQ(listed(), (std::vector<uint32_t>{before, q, after}));
            EXPECT_EQ(at(q, REQ_STATE), 12u);
        }
        EXPECT_EQ(at(FM, MGR_BUSY), 0u);
    }
}

// ---- through the step --------------------------------------------------------------------------

// A member of an archive read from the install directory fails its read;
// frame by frame, with the dialog's statuses scripted, the step shows the
// message, waits for the player to close it, re-opens the archive from the
// disc and resumes the member's restart. A request behind it is served in
// every frame, since none of these jobs holds the walk.
TEST(ErrorPath, FailedInstallReadEndsReopenedFromTheDisc) {
    setup();
    kit::Fake& restart = kit::fake(0x11D1C);
    kit::Fake& open_job = kit::fake(0x118F0);
    add_file("ms0:/install/ARC.BIN", std::vector<uint8_t>(64, 1));
    add_file("disc0:/arc.bin", std::vector<uint8_t>(64, 2));
    plant_fallback_table({"x.bin"});
    const int32_t fd = open_fd("ms0:/install/ARC.BIN");
    const uint32_t archive = add_request({.name = "arc.bin", .fd = fd, .mode = PATH_INSTALL, .status = 1,
                                          .kind = KIND_ARCHIVE});
    const uint32_t block = allocate(32, 64, 1);
    const uint32_t member = add_request({.name = "m.bin", .parent = archive, .fd = fd, .data = block, .size = 32,
                                         .state = IO_READ_WAIT});
    const uint32_t behind = add_request({.name = "behind", .state = IO_START});
    kit::call(0x10DDC, {FM, member});
    io().poll_result[fd] = (int32_t)0x80010005;
    // Statuses the dialog answers, frame by frame: an old dialog still
    // closing, then free; then the message on screen, then closed.
    dialog().statuses = {2, 0, 1, 3, 0};
    struct Frame {
        uint32_t state;
        uint32_t messages;
    };
    const Frame want[] = {
        {10u, 0}, // the read fails: the archive's install file is to blame (fallback message)
        {10u, 0}, // a dialog is still in use
        {11u, 1}, // the message is shown (re-open wait)
        {11u, 1}, // shown
        {11u, 1}, // closing
        {6u, 1},  // closed: re-opened, the member restarts
    };
    uint32_t frame = 0;
    for (const Frame& f : want) {
        SCOPED_TRACE(frame++);
        step();
        EXPECT_EQ(at(member, REQ_STATE), f.state);
        EXPECT_EQ(calls_to(ui_dialogs::NOTICE_E61A8), f.messages);
        EXPECT_EQ(open_job.calls.size(), frame);
    }
    EXPECT_EQ(at(member, REQ_LAST_ERROR), 0x80010005u);
    EXPECT_EQ(at(archive, REQ_MODE), 3u);
    ASSERT_TRUE(live_fd(at(member, REQ_FD)));
    EXPECT_EQ(live_fd(at(member, REQ_FD))->path, "disc0:/arc.bin");
    EXPECT_EQ(at(archive, REQ_FD), at(member, REQ_FD));
    EXPECT_FALSE(fd_open(fd));
    EXPECT_EQ(install_hashes(), std::vector<uint32_t>{name_hash("x.bin")});
    EXPECT_TRUE(restart.calls.empty());
    step();
    EXPECT_EQ(restart.calls.size(), 1u);
    (void)behind;
}

} // namespace
