// The message, install, keyboard and network dialogs: each one's answer in
// the game's parameter block and the status sequence they share. Each test
// runs in its own process.
#include "guest_kit.h"

#include "runtime/hle/dialogs.h"
#include "runtime/hle/savedata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kParams = 0x08800000;
constexpr uint32_t kFields = 0x08810000;
constexpr uint32_t kText = 0x08820000;
constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;
constexpr uint32_t kMarker = 0xDEADBEEF;
constexpr uint32_t kBlockSize = 1024;

void call(void (*handler)(), uint32_t a0) {
    psp_cpu.gpr[PSP_V0] = kMarker;
    kit::set_args({a0});
    handler();
}

// A parameter block of markers, so every byte nobody should write shows.
void marked_block() { kit::fill(kParams, kBlockSize, 0xAA); }

std::vector<uint8_t> marks(size_t n) { return std::vector<uint8_t>(n, 0xAA); }

// ---- answers -------------------------------------------------------------------------

// The result words: +28, where the game reads it, and +44, the header's.
void expect_results(uint32_t result) {
    EXPECT_EQ(psp_read32(kParams + 28), result);
    EXPECT_EQ(psp_read32(kParams + 44), result);
    EXPECT_EQ(kit::bytes(kParams, 28), marks(28));
    EXPECT_EQ(kit::bytes(kParams + 32, 12), marks(12));
}

// Every option the game's questions use, the second-button default
// included: nobody is there to answer, and the first button is the answer
// the game can go on with.
static const uint32_t kOptions[] = {0, 0x1, 0x11, 0x111, 0x100, 0x101, 0xFFFFFFFF};

TEST(DialogAnswers, MessageDialogPressesTheFirstButtonForEveryQuestion) {
    kit::setup();
    for (uint32_t options : kOptions) {
        SCOPED_TRACE(options);
        marked_block();
        kit::plant32(kParams + 572, {options});
        // No second text, as in every message the game shows but one.
        kit::plant8(kParams + 644, {0});
        call(hle_MsgDialogInitStart, kParams);
        EXPECT_EQ(kit::reg(PSP_V0), 0u);
        expect_results(0);
        EXPECT_EQ(psp_read32(kParams + 572), options);
        EXPECT_EQ(psp_read32(kParams + 576), 1u);
        EXPECT_EQ(kit::bytes(kParams + 48, 572 - 48), marks(572 - 48));
        EXPECT_EQ(kit::bytes(kParams + 580, 644 - 580), marks(644 - 580));
        EXPECT_EQ(kit::bytes(kParams + 645, kBlockSize - 645), marks(kBlockSize - 645));
    }
}

struct ResultCase {
    const char* dialog;
    void (*init)();
    uint32_t result;
};

static const ResultCase kResultCases[] = {
    {"install", hle_InstallInitStart, 0},
    {"network", hle_NetconfInitStart, 0x80110601},
};

TEST(DialogAnswers, InstallAndNetworkWriteOnlyTheirResult) {
    kit::setup();
    for (const ResultCase& c : kResultCases) {
        SCOPED_TRACE(c.dialog);
        marked_block();
        call(c.init, kParams);
        EXPECT_EQ(kit::reg(PSP_V0), 0u);
        expect_results(c.result);
        EXPECT_EQ(kit::bytes(kParams + 48, kBlockSize - 48), marks(kBlockSize - 48));
    }
}

// A test's install results are taken in order; after them every install
// succeeds again.
TEST(DialogAnswers, InstallResultsForTestsAreTakenInOrder) {
    kit::setup();
    psp_dialogs_install_results_for_tests({1, 0x80000001u});
    for (uint32_t expected : {1u, 0x80000001u, 0u, 0u}) {
        marked_block();
        call(hle_InstallInitStart, kParams);
        expect_results(expected);
    }
}

// The network layer's connect, as the game runs it: a 68-byte block with its
// result word at +28 cleared by the start, then the poll that turns the
// dialog's end into the job's answer (1 connected, -1 not).
int32_t game_connect() {
    kit::fill(kParams, 80, 0);
    kit::plant32(kParams, {68, 0, 0, 0x11, 0x13, 0x12, 0x10});
    kit::plant32(kParams + 48, {2, kParams + 68});
    kit::plant32(kParams + 76, {60});
    call(hle_NetconfInitStart, kParams);
    if (kit::reg(PSP_V0) != 0) return 0;
    for (int frame = 0; frame < 10; ++frame) {
        call(hle_NetconfGetStatus, 0);
        const uint32_t status = kit::reg(PSP_V0);
        if (status == 2) call(hle_NetconfUpdate, 0); // the end of the frame
        if (status == 3) call(hle_NetconfShutdownStart, 0);
        if (status == 0) return psp_read32(kParams + 28) == 0 ? 1 : -1;
    }
    return 0;
}

TEST(DialogAnswers, NetworkConnectEndsAsNotConnected) {
    kit::setup();
    EXPECT_EQ(game_connect(), -1);
    // and the ad-hoc parameter the block points at stays as the game wrote it
    EXPECT_EQ(psp_read32(kParams + 52), kParams + 68);
    EXPECT_EQ(psp_read32(kParams + 76), 60u);
}

static void (*const kInits[])() = {hle_MsgDialogInitStart, hle_InstallInitStart, hle_OskInitStart,
                                   hle_NetconfInitStart};

TEST(DialogAnswers, InitStartWithoutABlockWritesNothing) {
    kit::setup();
    // The module region starts at guest address 0, so stray writes would land.
    kit::fill(0, kBlockSize, 0xAA);
    for (void (*init)() : kInits) {
        call(init, 0);
        EXPECT_EQ(kit::reg(PSP_V0), 0u);
        EXPECT_EQ(kit::bytes(0, kBlockSize), marks(kBlockSize));
    }
}

struct OskCase {
    const char* what;
    uint32_t field_count;
    uint32_t fields;
    uint32_t text;
    uint32_t length; // in 16-bit units
    bool writes_text;
    bool sets_result;
};

static const OskCase kOskCases[] = {
    {"room for the name", 1, kFields, kText, 5, true, true},
    {"plenty of room", 3, kFields, kText, 100, true, true},
    {"length 4", 1, kFields, kText, 4, false, true},
    {"length 0", 1, kFields, kText, 0, false, true},
    {"no text buffer", 1, kFields, 0, 100, false, true},
    {"text buffer past the end of RAM", 1, kFields, kRamEnd - 4, 100, false, true},
    {"no fields", 0, kFields, kText, 100, false, false},
    {"no field array", 1, 0, kText, 100, false, false},
};

TEST(DialogAnswers, KeyboardTypesTheNameIntoTheFirstField) {
    kit::setup();
    const std::vector<uint8_t> name = {'R', 0, 'I', 0, 'V', 0, 'O', 0, 0, 0};
    for (const OskCase& c : kOskCases) {
        SCOPED_TRACE(c.what);
        marked_block();
        kit::fill(kFields, 3 * 48, 0xAA);
        kit::fill(kText, 32, 0xAA);
        kit::fill(kRamEnd - 4, 4, 0xAA);
        kit::fill(0, 64, 0xAA);
        kit::plant32(kParams + 48, {c.field_count, c.fields});
        kit::plant32(kFields + 36, {c.length, c.text});
        // the second field's record, which must stay as planted
        kit::plant32(kFields + 48 + 36, {c.length, kText + 16});

        call(hle_OskInitStart, kParams);
        EXPECT_EQ(kit::reg(PSP_V0), 0u);
        expect_results(0);
        EXPECT_EQ(kit::bytes(kParams + 56, kBlockSize - 56), marks(kBlockSize - 56));
        EXPECT_EQ(kit::bytes(kText, 10), c.writes_text ? name : marks(10));
        EXPECT_EQ(kit::bytes(kText + 10, 22), marks(22));
        EXPECT_EQ(psp_read32(kFields + 44), c.sets_result ? 2u : 0xAAAAAAAAu);
        EXPECT_EQ(kit::bytes(kFields, 36), marks(36));
        EXPECT_EQ(kit::bytes(kFields + 48, 36), marks(36));
        EXPECT_EQ(psp_read32(kFields + 48 + 44), 0xAAAAAAAAu);
        EXPECT_EQ(kit::bytes(kRamEnd - 4, 4), marks(4));
        EXPECT_EQ(kit::bytes(0, 64), marks(64));
    }
}

// A test's texts are typed in order, each whole or not at all (the field's
// length counts the zero unit); after them the default name comes back.
TEST(DialogAnswers, KeyboardTypesATestsTextsInOrderThenTheName) {
    kit::setup();
    struct Typed {
        uint32_t length;
        std::vector<uint8_t> text; // the field's first 12 bytes afterwards
    };
    const std::vector<Typed> typed = {
        {7, {'A', 0, 'B', 0, 'C', 0, '1', 0, 0, 0, 0xAA, 0xAA}},
        {3, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}}, // "XYZ" needs 4
        {1, {0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {7, {'R', 0, 'I', 0, 'V', 0, 'O', 0, 0, 0, 0xAA, 0xAA}},
    };
    psp_dialogs_type_for_tests({u"ABC1", u"XYZ", u""});
    for (size_t i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(i);
        marked_block();
        kit::fill(kFields, 48, 0xAA);
        kit::fill(kText, 32, 0xAA);
        kit::plant32(kParams + 48, {1, kFields});
        kit::plant32(kFields + 36, {typed[i].length, kText});
        call(hle_OskInitStart, kParams);
        EXPECT_EQ(kit::bytes(kText, 12), typed[i].text);
        EXPECT_EQ(psp_read32(kFields + 44), 2u);
    }
}

// ---- status sequence -----------------------------------------------------------------

struct DialogHandlers {
    const char* name;
    void (*init)();
    void (*update)();
    void (*shutdown)();
    void (*status)();
    void (*abort)(); // only the message dialog has one
};

static const DialogHandlers kDialogs[] = {
    {"message", hle_MsgDialogInitStart, hle_MsgDialogUpdate, hle_MsgDialogShutdownStart, hle_MsgDialogGetStatus,
     hle_MsgDialogAbort},
    {"install", hle_InstallInitStart, hle_InstallUpdate, hle_InstallShutdownStart, hle_InstallGetStatus,
     nullptr},
    {"keyboard", hle_OskInitStart, hle_OskUpdate, hle_OskShutdownStart, hle_OskGetStatus, nullptr},
    {"network", hle_NetconfInitStart, hle_NetconfUpdate, hle_NetconfShutdownStart, hle_NetconfGetStatus,
     nullptr},
    {"savedata", hle_SavedataInitStart, hle_SavedataUpdate, hle_SavedataShutdownStart, hle_SavedataGetStatus,
     nullptr},
};

enum class Op { init, init_null, update, shutdown, abort, status };

struct Step {
    Op op;
    uint32_t status; // reported by a status step
};

struct Sequence {
    const char* what;
    bool needs_abort;
    std::vector<Step> steps;
};

static const Sequence kSequences[] = {
    {"fresh", false, {{Op::status, 0}, {Op::update, 0}, {Op::status, 0}}},
    {"whole dialog",
     false,
     {{Op::init, 0}, {Op::status, 2}, {Op::status, 2}, {Op::update, 0}, {Op::status, 3}, {Op::update, 0},
      {Op::status, 3}, {Op::shutdown, 0}, {Op::status, 4}, {Op::status, 0}, {Op::status, 0}}},
    {"shutdown without update", false, {{Op::init, 0}, {Op::shutdown, 0}, {Op::status, 4}, {Op::status, 0}}},
    {"shutdown from none", false, {{Op::shutdown, 0}, {Op::update, 0}, {Op::status, 4}, {Op::status, 0}}},
    {"update after finished", false, {{Op::init, 0}, {Op::shutdown, 0}, {Op::update, 0}, {Op::status, 4}}},
    {"init again", false, {{Op::init, 0}, {Op::update, 0}, {Op::init, 0}, {Op::status, 2}}},
    {"init without a block", false, {{Op::init_null, 0}, {Op::status, 2}, {Op::update, 0}, {Op::status, 3}}},
    {"abort",
     true,
     {{Op::init, 0}, {Op::abort, 0}, {Op::status, 3}, {Op::update, 0}, {Op::status, 3}, {Op::shutdown, 0},
      {Op::status, 4}, {Op::status, 0}}},
    {"abort from none", true, {{Op::abort, 0}, {Op::status, 3}, {Op::status, 3}}},
    {"abort after finished", true, {{Op::init, 0}, {Op::shutdown, 0}, {Op::abort, 0}, {Op::status, 3}}},
};

// The second text of the message a step starts (block +644): empty, as in
// every message the game shows but one.
std::string g_second_text;

void run_step(const DialogHandlers& d, Op op) {
    switch (op) {
    case Op::init:
        marked_block();
        kit::plant_str(kParams + 644, g_second_text);
        call(d.init, kParams);
        break;
    case Op::init_null: call(d.init, 0); break;
    case Op::update: call(d.update, 0); break;
    case Op::shutdown: call(d.shutdown, 0); break;
    case Op::abort: call(d.abort, 0); break;
    case Op::status: call(d.status, 0); break;
    }
}

TEST(DialogStatus, EveryDialogRunsTheSharedSequence) {
    for (const DialogHandlers& d : kDialogs) {
        for (const Sequence& s : kSequences) {
            if (s.needs_abort && !d.abort) continue;
            SCOPED_TRACE(testing::Message() << d.name << ": " << s.what);
            kit::setup();
            // Start each sequence from none.
            run_step(d, Op::shutdown);
            run_step(d, Op::status);
            for (size_t i = 0; i < s.steps.size(); ++i) {
                SCOPED_TRACE(i);
                run_step(d, s.steps[i].op);
                EXPECT_EQ(kit::reg(PSP_V0), s.steps[i].op == Op::status ? s.steps[i].status : 0u);
            }
        }
    }
}

// A message with a second text is one the game shows while it works: it
// stays shown through the updates, with no button pressed, until the game
// aborts it or shuts it down, and takes none of the answers a test asked
// for; the message after it is answered and quits again.
TEST(DialogStatus, AMessageWithASecondTextStaysShownUntilTheGameEndsIt) {
    kit::setup();
    const DialogHandlers& d = kDialogs[0];
    run_step(d, Op::shutdown);
    run_step(d, Op::status);
    psp_dialogs_answer_for_tests({2});
    struct Visit {
        const char* what;
        const char* second_text;
        std::vector<Step> steps;
        uint32_t button;
    };
    const Visit visits[] = {
        {"aborted", "working",
         {{Op::init, 0}, {Op::update, 0}, {Op::update, 0}, {Op::status, 2}, {Op::abort, 0}, {Op::update, 0},
          {Op::status, 3}, {Op::shutdown, 0}, {Op::status, 4}, {Op::status, 0}},
         0},
        {"shut down", "w", {{Op::init, 0}, {Op::update, 0}, {Op::status, 2}, {Op::shutdown, 0}, {Op::status, 4}}, 0},
        {"answered", "", {{Op::init, 0}, {Op::update, 0}, {Op::status, 3}}, 2},
    };
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.what);
        g_second_text = v.second_text;
        for (size_t i = 0; i < v.steps.size(); ++i) {
            SCOPED_TRACE(i);
            run_step(d, v.steps[i].op);
            EXPECT_EQ(kit::reg(PSP_V0), v.steps[i].op == Op::status ? v.steps[i].status : 0u);
        }
        EXPECT_EQ(psp_read32(kParams + 576), v.button);
        run_step(d, Op::shutdown);
        run_step(d, Op::status);
    }
    g_second_text.clear();
}

TEST(DialogStatus, EachDialogKeepsItsOwnStatus) {
    kit::setup();
    // From none, as the other tests may leave any status behind.
    for (const DialogHandlers& d : kDialogs) {
        run_step(d, Op::shutdown);
        run_step(d, Op::status);
    }
    // Each dialog is taken one step further than the one before it.
    const uint32_t expected[] = {0, 2, 3, 4, 3};
    call(kDialogs[1].init, 0);
    call(kDialogs[2].init, 0);
    call(kDialogs[2].update, 0);
    call(kDialogs[3].shutdown, 0);
    call(kDialogs[4].init, 0);
    call(kDialogs[4].update, 0);
    for (size_t i = 0; i < std::size(kDialogs); ++i) {
        SCOPED_TRACE(kDialogs[i].name);
        call(kDialogs[i].status, 0);
        EXPECT_EQ(kit::reg(PSP_V0), expected[i]);
    }
}

} // namespace
