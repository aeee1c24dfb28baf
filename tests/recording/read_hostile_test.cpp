// Hostile recordings: whatever the file holds, viewing it never crashes, hangs or
// allocates without bound, and the file is left byte-identical.
#include <unistd.h>

#include "recording/reports.h"
#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

class ReadHostileTest : public ReadTest {
protected:
    // Everything the race window can do with an open recording, and then some.
    void view_everything() {
        const int32_t frames = handler.num_Frames();
        const int32_t fields = handler.Num_fields();
        for (int32_t k = -1; k <= std::min(frames, 6) + 1; ++k) handler.Draw_RGB_frame(k, box);
        handler.Draw_RGB_frame(frames, box);
        for (int32_t f = -2; f <= std::min(fields, 8) + 2; ++f) handler.Draw_RGB_Field(f, box);
        handler.Draw_RGB_Field(fields, box);
        handler.Draw_RGB_Field(fields + 1, box);
        handler.Read_RGB_sample(32767, true);
        (void)handler.Timestamp_long();
        (void)handler.Image_For_Heat_Time(0, 200, true);
        (void)handler.Image_For_Heat_Time(1000000, 200, false);
        try {
            (void)handler.ZK3_Properties();
            (void)Write_Timestamp_Report(handler);
        } catch (const RuntimeError&) {
            // header properties may refuse a damaged document: that reaches the menu's trap
        }
    }

    // Opens the bytes as a recording, views it, and checks the file did not change.
    void check(const std::string& what, const std::vector<uint8_t>& bytes, bool full = true) {
        SCOPED_TRACE(what);
        const std::string path = dir.file("hostile.zk3");
        write_file_bytes(path, bytes);
        if (handler.Open_File(path)) {
            if (full) {
                view_everything();
            } else {
                handler.Draw_RGB_Field(3, box);
            }
        }
        handler.Close_File();
        EXPECT_EQ(read_file_bytes(path), bytes);
        env.prompter.clear();
    }
};

TEST_F(ReadHostileTest, NamedHostileFilesAreViewedSafely) {
    const auto good = [] { return make_zk3_recording(4, 24, 16); };
    auto with = [&](auto change) {
        Zk3Recording r = good();
        change(r);
        return zk3_bytes(r);
    };
    check("empty", {});
    check("under 100 bytes", std::vector<uint8_t>(99, 'Z'));
    check("header block only, zero", std::vector<uint8_t>(32016, 0));
    std::vector<uint8_t> cut = zk3_bytes(good());
    cut.resize(20000);
    check("header block cut", cut);
    check("huge frame count", with([](Zk3Recording& r) { r.num_frames = "32767"; }));
    check("huge slot size", with([](Zk3Recording& r) { r.sample_size = "2147483647"; r.image_size = "2147483589"; }));
    check("slot size below the fixed part", with([](Zk3Recording& r) { r.sample_size = "60"; r.image_size = "2"; }));
    check("largest frame size", with([](Zk3Recording& r) { r.width = 8192; r.height = 8192; }), false);
    check("truncated slot", with([](Zk3Recording& r) { r.truncate_to = zk3_bytes(r).size() - 7; }));
    check("zeroed streams", with([](Zk3Recording& r) {
              for (auto& s : r.frame_slots) std::fill(s.jpeg.begin(), s.jpeg.end(), 0);
          }));
    check("descriptor lies", with([](Zk3Recording& r) {
              r.frame_slots[0].element_count = 0x7fffffff;
              r.frame_slots[1].dims = -1;
              r.frame_slots[2].jpeg_size = 0x7fffffff;
              r.frame_slots[3].jpeg_size = INT32_MIN;
          }));
    check("raw pictures", with([](Zk3Recording& r) { r.fourcc = "DIB"; }));
    check("rotated, pictures of other sizes", with([](Zk3Recording& r) {
              r.rotated = true;
              r.frame_slots[1].jpeg = make_test_jpeg(16, 24, 1, 2, 3);
              r.frame_slots[2].jpeg = make_test_jpeg(8, 8, 1, 2, 3);
          }));
    check("capture delta beyond 16 bits", with([](Zk3Recording& r) { r.frame_slots[0].capture_delta = 70000; }));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReadHostileTest, RandomDamageIsViewedSafely) {
    // A fixed series of damaged copies of one recording: numbers in the header block and
    // the slot heads replaced by awkward values, and runs of bytes overwritten anywhere.
    const std::vector<uint8_t> good = zk3_bytes(make_zk3_recording(3, 24, 16));
    const int32_t slot = static_cast<int32_t>((good.size() - 32016) / 3);
    const int32_t awkward[] = {0, 1, -1, 2, 44, 54, 57, 58, 100, 32016, 65535, 0x7fffffff, INT32_MIN, slot, slot - 58};
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = good;
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int c = 0; c < changes; ++c) {
            size_t at;
            switch (next() % 3) {
                case 0: at = 4 + 4 * (next() % 2); break;                                  // header lengths
                case 1: at = 32016 + (next() % 3) * slot + 4 * (next() % 14); break;     // a slot head field
                default: at = next() % (bytes.size() - 4); break;                         // anywhere
            }
            const int32_t v = awkward[next() % std::size(awkward)];
            for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
        }
        if (next() % 5 == 0) bytes.resize(next() % bytes.size());
        check("round " + std::to_string(round), bytes);
    }
}

}  // namespace
}  // namespace kestrune::ktest
