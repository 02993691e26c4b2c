// The record file-name builder over a planted name table, format and boot
// DataTable88 table, with the run-time library's formatter.
#include "data_kit.h"

namespace {

using dk::kDb;

constexpr uint32_t kNames = 0xF4368;
constexpr uint32_t kT88 = dk::kData;

class RecordName : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        kit::fill(kNames, 95 * 64, 0);
        for (int i = 0; i < 95; ++i) {
            kit::plant_str(kNames + 64 * i, "first" + std::to_string(i));
            kit::plant_str(kNames + 64 * i + 32, "second" + std::to_string(i));
        }
        kit::plant_str(0xEE480, "data/%s.pak");
        records.assign(100, {});
        for (auto& r : records) r.assign(22, 0);
    }
    void plant() {
        dk::plant_records(kT88, 88, records);
        psp_write32(kDb + DB_T88, kT88);
        psp_write16(kDb + DB_T88_COUNT, (uint32_t)records.size());
    }
    std::vector<std::vector<uint32_t>> records;
};

TEST_F(RecordName, PicksTheNameByTheRecordThatHoldsTheKey) {
    struct Row {
        const char* what;
        int rec17, rec18; // records holding the key in word 17 / 18, -1 none
        const char* name;
    } rows[] = {
        {"word 17", 3, 5, "data/first3.pak"},
        {"word 17 of record 0 only", 0, 4, "data/second4.pak"},
        {"word 18", -1, 6, "data/second6.pak"},
        {"nowhere", -1, -1, "data/second0.pak"},
        {"record 94 has a name", 94, -1, "data/first94.pak"},
        {"record 95 has none", 95, 7, "data/second7.pak"},
        {"nor in word 18", -1, 95, "data/second0.pak"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        if (row.rec17 >= 0) records[row.rec17][17] = 0xCAFE;
        if (row.rec18 >= 0) records[row.rec18][18] = 0xCAFE;
        plant();
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        EXPECT_EQ(dk::call(0x8C9F8, {kDb, 0xCAFE}), kit::name_hash(row.name));
        // The buffer sits in the frame below the caller's stack.
        EXPECT_EQ(kit::str(sp - 6352 + 6080), row.name);
    }
}

// Guard: a long name stays inside the 264-byte buffer.
TEST_F(RecordName, LongNameStaysInItsBuffer) {
    kit::plant_str(0xEE480, std::string(260, 'x') + "%s");
    plant();
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    const uint32_t ra_slot = sp - 6352 + 6344;
    dk::call(0x8C9F8, {kDb, 0xCAFE});
    const std::string got = kit::str(sp - 6352 + 6080);
    EXPECT_EQ(got.size(), 263u);
    EXPECT_EQ(got, (std::string(260, 'x') + "second0").substr(0, 263));
    EXPECT_EQ(psp_read32(ra_slot), 0u); // the saved ra (0 from the host) was not overwritten
}

} // namespace
