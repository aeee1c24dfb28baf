// Appending captured frames: slot sizing, the bytes of every slot, the header counts
// after each capture, and frames that do not fit.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "recording/encode_ahead.h"
#include "tests/recording/write_fixture.h"
#include "tests/support/file_size_limit.h"

namespace kestrune::ktest {
namespace {

using AppendTest = WriteTest;

// What the slot of one frame must hold.
struct ExpectedSlot {
    int32_t mill, local, delta, quality;
    Bytes jpeg;
};

// Checks slot k of a recording against what it must hold; `data` is the JPEG room as it
// must read (the stream followed by what earlier frames left).
void expect_slot(const Bytes& file, int k, int32_t room, const ExpectedSlot& e, const Bytes& data) {
    SCOPED_TRACE("slot " + std::to_string(k));
    const int64_t s = zk3::slot_size(room);
    const auto off = static_cast<size_t>(zk3::slot_offset(k, s));
    ASSERT_GE(file.size(), off + static_cast<size_t>(s));
    const uint8_t* p = file.data() + off;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "RGBS");
    EXPECT_EQ(zk3::get_i16(p + 4), 0);   // Sample_Len
    EXPECT_EQ(zk3::get_i16(p + 6), 0);   // Sample_Flag
    EXPECT_EQ(zk3::get_i32(p + 8), e.mill);
    EXPECT_EQ(zk3::get_i32(p + 12), e.delta);
    EXPECT_EQ(zk3::get_i32(p + 16), e.local);
    EXPECT_EQ(zk3::get_i32(p + 20), 0);  // Reserved
    EXPECT_EQ(zk3::get_i32(p + 24), e.quality);
    EXPECT_EQ(zk3::get_i16(p + 28), 0);  // Capture_X
    EXPECT_EQ(zk3::get_i16(p + 30), 0);  // Capture_Y
    EXPECT_EQ(zk3::get_i32(p + 32), static_cast<int32_t>(e.jpeg.size()));
    EXPECT_EQ(zk3::get_i32(p + 36), 0);  // HDMI_events
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40), 4), "RGBE");
    EXPECT_EQ(zk3::get_i16(p + 44), 1);
    EXPECT_EQ(zk3::get_i32(p + 46), room);
    EXPECT_EQ(zk3::get_i32(p + 50), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), p + 54)) << "JPEG room differs";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 54 + room), 4), "RGBF");
}

// The first quality of the table at which the frame's stream fits, with that stream.
ExpectedSlot expected_for(const CVideobuff_RGB& f, int32_t w, int32_t h, int32_t room) {
    for (int16_t q : cls_VideoFile_handler::Quality_Steps(80)) {
        Bytes j = reference_jpeg(f, w, h, q);
        if (static_cast<int32_t>(j.size()) <= room) return {f.Capture_Mill(), f.Capture_Local(), f.Capture_Delta(), q, j};
    }
    return {0, 0, 0, 0, {}};
}

TEST(AppendRules, QualityTableAndRoomRounding) {
    const std::vector<int16_t> table = {80, 68, 58, 49, 42, 36, 31, 26, 22, 19, 16, 14, 12, 10, 8, 7, 6, 5, 4, 3};
    EXPECT_EQ(cls_VideoFile_handler::Quality_Steps(80), table);
    EXPECT_EQ(cls_VideoFile_handler::Quality_Steps(1), std::vector<int16_t>{1});
    struct {
        int32_t largest, room;
    } cases[] = {{40000, 45000}, {40499, 45000}, {40500, 46000}, {31017, 36000}, {0, 5000}, {999999, 1005000}};
    for (auto c : cases) EXPECT_EQ(cls_VideoFile_handler::Room_For_Largest(c.largest), c.room) << c.largest;
}

TEST_F(AppendTest, CaptureOfSevenFramesThenASecondCapture) {
    const std::string path = dir.file("heat.zk3");
    auto h = make_handler();
    initiate(*h, path);
    EXPECT_EQ(h->Rounded_Compressed_Size(), 0);
    add_frames(7, FrameLook::Race, 10);

    // The room comes from frames 6, 4 and 2 at quality 80.
    size_t largest = 0;
    for (int32_t p : {6, 4, 2}) largest = std::max(largest, reference_jpeg(frames.Item(p), width, height, 80).size());
    const int32_t room = cls_VideoFile_handler::Room_For_Largest(static_cast<int32_t>(largest));
    const int64_t s = zk3::slot_size(room);

    std::vector<ExpectedSlot> expected;
    for (int32_t i = 1; i <= 7; ++i) expected.push_back(expected_for(frames.Item(i), width, height, room));
    capture_end(*h);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(h->Rounded_Compressed_Size(), room);

    const Bytes file = read_bytes(path);
    ASSERT_EQ(static_cast<int64_t>(file.size()), 32016 + 7 * s);
    Bytes data(static_cast<size_t>(room), 0);  // the first slot's tail is zero
    int32_t biggest = 0, smallest = 1 << 30;
    for (int k = 1; k <= 7; ++k) {
        const ExpectedSlot& e = expected[static_cast<size_t>(k - 1)];
        ASSERT_EQ(e.quality, 80) << "test frames must fit at the start quality";
        std::copy(e.jpeg.begin(), e.jpeg.end(), data.begin());
        expect_slot(file, k, room, e, data);
        biggest = std::max<int32_t>(biggest, static_cast<int32_t>(e.jpeg.size()));
        smallest = std::min<int32_t>(smallest, static_cast<int32_t>(e.jpeg.size()));
    }
    auto doc = stored_header(file);
    EXPECT_EQ(doc->G_Frames_no(), 7);
    EXPECT_EQ(doc->Segments_no(), 1);
    EXPECT_EQ(doc->RGB_Sample_Size(), s);
    EXPECT_EQ(doc->RGB_Image_size(), room);
    EXPECT_EQ(doc->RGB_Compressed_max_Size(), biggest);
    EXPECT_EQ(doc->RGB_Compressed_min_Size(), smallest);
    EXPECT_EQ(h->Segments_Num(), 1);

    // A second capture appends after the first with the same slot size.
    add_frames(3, FrameLook::Race, 40);
    for (int32_t i = 1; i <= 3; ++i) expected.push_back(expected_for(frames.Item(i), width, height, room));
    capture_end(*h);
    const Bytes file2 = read_bytes(path);
    ASSERT_EQ(static_cast<int64_t>(file2.size()), 32016 + 10 * s);
    EXPECT_TRUE(std::equal(file.begin() + 32016, file.end(), file2.begin() + 32016)) << "slots 1-7 changed";
    for (int k = 8; k <= 10; ++k) {
        const ExpectedSlot& e = expected[static_cast<size_t>(k - 1)];
        std::copy(e.jpeg.begin(), e.jpeg.end(), data.begin());
        expect_slot(file2, k, room, e, data);
    }
    doc = stored_header(file2);
    EXPECT_EQ(doc->G_Frames_no(), 10);
    EXPECT_EQ(doc->Segments_no(), 2);
    EXPECT_EQ(doc->RGB_Sample_Size(), s);
    EXPECT_EQ(doc->RGB_fps(), "50");
}

TEST_F(AppendTest, ShortCapturesAreCounted) {
    width = 64;
    height = 48;
    struct Case {
        std::vector<int> captures;  // frames per capture
    } cases[] = {{{2, 1}}, {{1}}, {{1, 2, 5}}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.file("heat" + std::to_string(++n) + ".zk3");
        SCOPED_TRACE(path);
        auto h = make_handler();
        initiate(*h, path);
        int total = 0, segments = 0;
        for (int frames_in_capture : c.captures) {
            add_frames(frames_in_capture, FrameLook::Race, static_cast<uint32_t>(total + 1));
            capture_end(*h);
            total += frames_in_capture;
            ++segments;
            const Bytes file = read_bytes(path);
            auto doc = stored_header(file);
            const int32_t room = h->Rounded_Compressed_Size();
            ASSERT_GT(room, 0);
            EXPECT_EQ(doc->G_Frames_no(), total);
            EXPECT_EQ(doc->Segments_no(), segments);
            EXPECT_EQ(doc->RGB_Sample_Size(), room + 58);
            EXPECT_EQ(static_cast<int64_t>(file.size()), 32016 + total * zk3::slot_size(room));
        }
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(AppendTest, EmptyCollectionSizesNothing) {
    auto h = initiated_small(dir.file("heat.zk3"));
    h->Calculate_Compressed_Size(frames);
    EXPECT_EQ(h->Rounded_Compressed_Size(), 0);
    EXPECT_EQ(stored_header(read_bytes(dir.file("heat.zk3")))->RGB_Image_size(), 0);
}

TEST_F(AppendTest, NewRecordingSizesItsSlotsAgain) {
    auto h = initiated_small(dir.file("a.zk3"));
    add_frames(3);
    capture_end(*h);
    EXPECT_GT(h->Rounded_Compressed_Size(), 0);
    initiate(*h, dir.file("b.zk3"));
    EXPECT_EQ(h->Rounded_Compressed_Size(), 0);
    add_frames(3, FrameLook::Noise);
    capture_end(*h);
    auto doc = stored_header(read_bytes(dir.file("b.zk3")));
    EXPECT_EQ(doc->G_Frames_no(), 3);
    EXPECT_EQ(doc->RGB_Image_size(), h->Rounded_Compressed_Size());
}

TEST_F(AppendTest, FramesThatDoNotFitAreLoweredOrSkippedAndReportedOnce) {
    const std::string path = dir.file("heat.zk3");
    auto h = make_handler();
    initiate(*h, path);
    // Slots sized from plain frames: a textured frame needs a lower quality, pure noise
    // does not fit even at the lowest, and a frame of the wrong size cannot be encoded.
    add_frames(3, FrameLook::Flat);
    h->Calculate_Compressed_Size(frames);
    const int32_t room = h->Rounded_Compressed_Size();
    frames.Clear();
    add_frames(1, FrameLook::Race, 7);   // 1: lowered
    add_frames(1, FrameLook::Noise, 8);  // 2: skipped
    frames.Add(make_frame(64, 48, 9, FrameLook::Race, 1, 2, 3));  // 3: skipped
    add_frames(1, FrameLook::Flat, 10);  // 4: at 80
    frames.Add(make_frame(600, 1080, 9, FrameLook::Race, 1, 2, 3));  // 5: another crop: skipped
    ASSERT_GT(reference_jpeg(frames.Item(2), width, height, 3).size(), static_cast<size_t>(room));

    const ExpectedSlot lowered = expected_for(frames.Item(1), width, height, room);
    ASSERT_GT(lowered.quality, 3);
    ASSERT_LT(lowered.quality, 80);
    const ExpectedSlot plain = expected_for(frames.Item(4), width, height, room);
    ASSERT_EQ(plain.quality, 80);
    const auto noise_at_80 = static_cast<int32_t>(reference_jpeg(frames.Item(2), width, height, 80).size());
    capture_end(*h);

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Append_RGB_Frame of Class Module cls_VideoFile_handler");
    EXPECT_NE(reports[0].description.find("3 frames"), std::string::npos) << reports[0].description;
    EXPECT_EQ(h->Reduced_Quality_Count(), 1);

    const Bytes file = read_bytes(path);
    ASSERT_EQ(static_cast<int64_t>(file.size()), 32016 + 2 * zk3::slot_size(room));
    Bytes data(static_cast<size_t>(room), 0);
    std::copy(lowered.jpeg.begin(), lowered.jpeg.end(), data.begin());
    expect_slot(file, 1, room, lowered, data);
    std::copy(plain.jpeg.begin(), plain.jpeg.end(), data.begin());
    expect_slot(file, 2, room, plain, data);  // carries the tail of the lowered frame
    auto doc = stored_header(file);
    EXPECT_EQ(doc->G_Frames_no(), 2);
    // Attempts that did not fit count towards the largest size.
    EXPECT_EQ(doc->RGB_Compressed_max_Size(), noise_at_80);

    // The next capture starts without the old report.
    add_frames(2, FrameLook::Flat, 20);
    capture_end(*h);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(stored_header(read_bytes(path))->G_Frames_no(), 4);
}

TEST_F(AppendTest, EncodingThreadsWriteTheBytesOfASingleThread) {
    width = 160;
    height = 120;
    add_frames(3, FrameLook::Flat);  // sized small: some frames need lower qualities
    add_frames(14, FrameLook::Race, 5);
    add_frames(2, FrameLook::Noise, 30);
    frames.Add(make_frame(64, 48, 9, FrameLook::Race, 1, 2, 3));  // cannot be encoded
    add_frames(40, FrameLook::Race, 50);
    add_frames(3, FrameLook::Noise, 90);
    add_frames(20, FrameLook::Race, 120);
    // Two captures each, so the second starts from what the first left in the slot record.
    const int32_t first = 30;
    std::vector<Bytes> files;
    std::vector<int32_t> skipped;
    struct Way {
        int threads;
        bool whole;  // Append_Capture (the pipeline), else Append_RGB_Frame frame by frame
    };
    for (const Way way : {Way{0, false}, Way{0, true}, Way{1, true}, Way{3, true}, Way{6, true}, Way{16, true}}) {
        const std::string path = dir.file("t" + std::to_string(way.threads) + (way.whole ? "w" : "f") + ".zk3");
        auto h = make_handler();
        h->Encode_Threads(way.threads);
        initiate(*h, path);
        FrameCollection part1, part2;
        for (int32_t i = 1; i <= frames.Count(); ++i) {
            const CVideobuff_RGB& f = frames.Item(i);
            auto copy = std::make_unique<CVideobuff_RGB>();
            copy->set_RGB_Length_Recycled(f.RGB_Length());
            copy->FillData_RGB(f.Video_Adress(), f.RGB_Length());
            copy->PutTimestamp(f.Capture_Mill(), f.Capture_Local(), f.Capture_Delta());
            (i <= first ? part1 : part2).Add(std::move(copy));
        }
        h->Calculate_Compressed_Size(part1);
        int32_t skips = 0;
        for (FrameCollection* part : {&part1, &part2}) {
            h->Set_Frame_Source(part);
            h->Open_zk3_for_Append();
            if (way.whole) {
                h->Append_Capture(*part);
            } else {
                for (int16_t i = 1; i <= part->Count(); ++i) h->Append_RGB_Frame(i);
            }
            skips += h->Frames_Skipped();
            h->Close_File();
        }
        skipped.push_back(skips);
        files.push_back(read_bytes(path));
    }
    ASSERT_GT(files[0].size(), 32016u + 10 * 6000u);
    EXPECT_GT(skipped[0], 0);
    for (size_t i = 1; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(skipped[i], skipped[0]);
        ASSERT_EQ(files[i].size(), files[0].size());
        EXPECT_TRUE(std::equal(files[i].begin() + 32016, files[i].end(), files[0].begin() + 32016));
        EXPECT_EQ(stored_header(files[i])->G_Frames_no(), stored_header(files[0])->G_Frames_no());
        EXPECT_EQ(stored_header(files[i])->Segments_no(), 2);
        EXPECT_EQ(stored_header(files[i])->RGB_Compressed_max_Size(), stored_header(files[0])->RGB_Compressed_max_Size());
        EXPECT_EQ(stored_header(files[i])->RGB_Compressed_min_Size(), stored_header(files[0])->RGB_Compressed_min_Size());
    }
}

// The system may have no thread to give for the encoders (its threads, or the memory for
// their stacks, are spent): the append goes on with the encoding threads that started, or
// on its own thread when none did, and the recording holds every frame with the bytes a
// single thread writes.
TEST_F(AppendTest, EncodingThreadsThatCannotStartStillAppendEveryFrame) {
    width = 160;
    height = 120;
    add_frames(3, FrameLook::Flat);
    add_frames(30, FrameLook::Race, 5);
    add_frames(3, FrameLook::Noise, 60);
    const int32_t n = frames.Count();

    // The recording as one thread writes it, frame by frame.
    const std::string ref_path = dir.file("one.zk3");
    {
        auto h = make_handler();
        h->Encode_Threads(0);
        initiate(*h, ref_path);
        capture_end(*h);  // empties the collection
    }
    const Bytes reference = read_bytes(ref_path);
    ASSERT_EQ(stored_header(reference)->G_Frames_no(), n);
    ASSERT_TRUE(reports.empty()) << reports.front().description;
    add_frames(3, FrameLook::Flat);
    add_frames(30, FrameLook::Race, 5);
    add_frames(3, FrameLook::Noise, 60);

    struct Case {
        const char* what;
        int threads;     // asked for
        int fails_at;    // the start that fails first (every later one too)
        bool no_memory;  // it fails for want of memory, else for want of a thread
        int running;     // threads the append then runs on
    };
    const Case cases[] = {
        {"no thread at all", 6, 1, false, 0},
        {"the second of six", 6, 2, false, 1},
        {"the fifth of six", 6, 5, false, 4},
        {"no memory for the third of four", 4, 3, true, 2},
    };
    struct Restore {
        ~Restore() { Append_Pipeline::Set_Thread_Starter({}); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        int starts = 0, running = 0;
        Append_Pipeline::Set_Thread_Starter([&](std::function<void()> work) {
            if (++starts >= c.fails_at) {
                if (c.no_memory) throw std::bad_alloc();
                throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
            }
            ++running;
            return std::thread(std::move(work));
        });
        const std::string path = dir.file(std::string("t") + std::to_string(c.fails_at) + ".zk3");
        auto h = make_handler();
        h->Encode_Threads(c.threads);
        initiate(*h, path);
        h->Calculate_Compressed_Size(frames);
        h->Measured_fps(50);
        h->Close_File();
        h->Open_zk3_for_Append();
        h->Append_Capture(frames);
        h->Close_File();
        EXPECT_EQ(starts, c.fails_at);
        EXPECT_EQ(running, c.running);
        EXPECT_TRUE(reports.empty()) << reports.front().description;
        EXPECT_EQ(h->Last_Capture().stored, n);
        EXPECT_EQ(h->Last_Capture().not_stored, 0);
        const Bytes file = read_bytes(path);
        ASSERT_EQ(file.size(), reference.size());
        EXPECT_TRUE(std::equal(file.begin() + 32016, file.end(), reference.begin() + 32016));
        EXPECT_EQ(stored_header(file)->G_Frames_no(), n);
    }
}

// A window that keeps painting while the recording's disk waits run hands them to a
// waiter, which runs each on another thread. The header block on disk changes only inside
// those waits (the header after sizing and the one that counts each capture), and the file
// is the one written with no waiter.
TEST_F(AppendTest, HeaderStoresAndFlushesOfACaptureRunInTheDiskWaiter) {
    width = 160;
    height = 120;
    add_frames(12, FrameLook::Race, 3);
    std::vector<Bytes> files;
    for (const bool waiter : {false, true}) {
        SCOPED_TRACE(waiter ? "with a waiter" : "without");
        const std::string path = dir.file(waiter ? "w.zk3" : "n.zk3");
        auto h = make_handler();
        h->Encode_Threads(2);
        initiate(*h, path);
        auto header_block = [&] {
            Bytes b = read_bytes(path);
            b.resize(std::min<size_t>(b.size(), 32016));
            return b;
        };
        Bytes last = header_block();
        int waits = 0, header_changes_inside = 0, header_changes_outside = 0;
        if (waiter) {
            h->Set_Disk_Waiter([&](const std::function<void()>& work) {
                ++waits;
                const Bytes before = header_block();
                if (before != last) ++header_changes_outside;
                std::thread t(work);
                t.join();
                last = header_block();
                if (last != before) ++header_changes_inside;
            });
        }
        for (const int32_t capture : {1, 2}) {
            SCOPED_TRACE(capture);
            FrameCollection part;
            for (int32_t i = 1; i <= frames.Count(); ++i) {
                if ((i <= 5) != (capture == 1)) continue;
                const CVideobuff_RGB& f = frames.Item(i);
                auto copy = std::make_unique<CVideobuff_RGB>();
                copy->set_RGB_Length_Recycled(f.RGB_Length());
                copy->FillData_RGB(f.Video_Adress(), f.RGB_Length());
                copy->PutTimestamp(f.Capture_Mill(), f.Capture_Local(), f.Capture_Delta());
                part.Add(std::move(copy));
            }
            const int changes_before = header_changes_inside;
            h->Set_Frame_Source(&part);
            if (h->Rounded_Compressed_Size() == 0) {
                h->Calculate_Compressed_Size(part);
                // The header after sizing (the slot size) was stored in a wait.
                if (waiter) {
                    EXPECT_EQ(header_changes_inside, changes_before + 1);
                }
                EXPECT_EQ(stored_header(read_bytes(path))->RGB_Image_size(), h->Rounded_Compressed_Size());
            }
            h->Close_File();
            h->Open_zk3_for_Append();
            h->Append_Capture(part);
            EXPECT_EQ(h->Flush_Appended_Slots(), 0);
            h->Close_File();
            EXPECT_EQ(stored_header(read_bytes(path))->Segments_no(), capture);
            if (waiter) {
                EXPECT_GT(header_changes_inside, changes_before);
            }
        }
        if (waiter) {
            EXPECT_EQ(header_changes_outside, 0);
            EXPECT_EQ(header_block(), last);
            EXPECT_GE(waits, 3);
        }
        files.push_back(read_bytes(path));
        EXPECT_TRUE(reports.empty());
    }
    ASSERT_EQ(files[1].size(), files[0].size());
    EXPECT_TRUE(std::equal(files[1].begin() + 32016, files[1].end(), files[0].begin() + 32016));
    EXPECT_EQ(stored_header(files[1])->G_Frames_no(), 12);
    EXPECT_EQ(stored_header(files[0])->G_Frames_no(), 12);
    EXPECT_EQ(stored_header(files[1])->RGB_Image_size(), stored_header(files[0])->RGB_Image_size());
}

// A waiter that lets events run may let in a header store of the same recording (a heat
// start written while a capture's header or flush is waited for). That store is made with
// the document as it stands after the wait under way, so the last header on disk is never
// older than the document: it holds both the capture's count and the new start. The
// waiter below lets the other store in before the wait's own work, as a slow disk does.
TEST_F(AppendTest, AHeaderStoreAskedForDuringADiskWaitIsNotOverwrittenByTheOlderText) {
    width = 64;
    height = 48;
    add_frames(6, FrameLook::Race, 5);
    struct Case {
        const char* what;
        int wait;  // the disk wait of Close_File (counting the capture) that lets it in: 1 header, 2 flush
    };
    for (const Case c : {Case{"the header that counts the capture", 1}, Case{"the flush after it", 2}}) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string("nested") + std::to_string(c.wait) + ".zk3");
        auto h = make_handler();
        initiate(*h, path);
        h->Kest_start_PC_mill(1000);
        ASSERT_TRUE(h->Write_XML_Header());
        h->Set_Frame_Source(&frames);
        h->Calculate_Compressed_Size(frames);
        h->Close_File();
        h->Open_zk3_for_Append();
        h->Append_Capture(frames);
        int waits = 0;
        bool let_in = false, nested_stored = false;
        h->Set_Disk_Waiter([&](const std::function<void()>& work) {
            ++waits;
            if (!let_in && waits == c.wait) {
                let_in = true;
                // The heat aborted and started again: its start is written meanwhile.
                h->Kest_start_PC_mill(1700);
                nested_stored = h->Write_XML_Header();
            }
            std::thread t(work);
            t.join();
        });
        h->Close_File();
        h->Set_Disk_Waiter(nullptr);
        EXPECT_TRUE(let_in);
        EXPECT_TRUE(nested_stored);
        const auto stored = stored_header(read_bytes(path));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Kest_heat_start_PC_mill(), "1700");
        EXPECT_EQ(stored->G_Frames_no(), 6);
        EXPECT_EQ(stored->Segments_no(), 1);
        EXPECT_TRUE(reports.empty()) << reports.front().description;
        cls_VideoFile_handler r;
        ASSERT_TRUE(r.Open_File(path));
        EXPECT_EQ(r.Kest_start_PC_mill(), 1700);
        EXPECT_EQ(r.num_Frames(), 6);
    }
}

// The file stops growing in the middle of slot k: on every way of appending, the slots
// before it stay and are counted, nothing after it is written, one report says both counts.
TEST_F(AppendTest, AFailedWriteStopsTheCaptureOnEveryWayOfAppending) {
    G_compiled = true;
    width = 64;
    height = 48;
    add_frames(40);
    struct Way {
        int threads;
        bool whole;
        int32_t k;
    };
    for (const Way way : {Way{0, false, 2}, Way{0, true, 7}, Way{1, true, 3}, Way{4, true, 2}, Way{4, true, 23},
                          Way{6, true, 40}}) {
        SCOPED_TRACE(std::to_string(way.threads) + (way.whole ? " whole, k = " : " frame by frame, k = ") +
                     std::to_string(way.k));
        reports.clear();
        const std::string path = dir.file("f" + std::to_string(way.threads) + std::to_string(way.k) + ".zk3");
        auto h = make_handler();
        h->Encode_Threads(way.threads);
        initiate(*h, path);
        h->Calculate_Compressed_Size(frames);
        const int64_t s = zk3::slot_size(h->Rounded_Compressed_Size());
        {
            File_Size_Limit limit(32016 + (way.k - 1) * s + s / 3);
            ASSERT_TRUE(limit.set());
            h->Open_zk3_for_Append();
            if (way.whole) {
                h->Append_Capture(frames);
            } else {
                for (int16_t i = 1; i <= frames.Count(); ++i) h->Append_RGB_Frame(i);
            }
            h->Close_File();
        }

        const int32_t kept = way.k - 1, lost = 40 - kept;
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].description.find(std::to_string(kept) + (kept == 1 ? " frame stored" : " frames stored")),
                  std::string::npos)
            << reports[0].description;
        EXPECT_NE(reports[0].description.find(std::to_string(lost) + (lost == 1 ? " frame not stored" : " frames not stored")),
                  std::string::npos)
            << reports[0].description;
        EXPECT_EQ(h->Last_Capture().stored, kept);
        EXPECT_EQ(h->Last_Capture().not_stored, lost);
        const Bytes file = read_bytes(path);
        ASSERT_EQ(static_cast<int64_t>(file.size()), 32016 + kept * s);
        EXPECT_EQ(stored_header(file)->G_Frames_no(), kept);
        EXPECT_EQ(stored_header(file)->Segments_no(), kept > 0 ? 1 : 0);
        for (int32_t i = 0; i < kept; ++i)
            EXPECT_EQ(zk3::get_i32(file.data() + 32016 + i * s + 8), frames.Item(i + 1).Capture_Mill()) << i;
    }
}

// One capture of more frames than a recording can count (a small picture, where the frame
// memory holds them all): the first 32767 are stored, the frames after them are counted as
// not stored in the capture's outcome and its one report, on every way of appending; none is
// reported as a frame position that does not exist.
TEST_F(AppendTest, ACaptureLongerThanARecordingCountsTheFramesPastItsMostAsNotStored) {
    G_compiled = true;
    width = 8;
    height = 8;
    constexpr int32_t kMost = 32767, kPast = 5;
    add_frames(kMost + kPast, FrameLook::Flat);
    struct Way {
        int threads;
        bool whole;  // Append_Capture, else Append_RGB_Frame frame by frame
    };
    for (const Way way : {Way{0, false}, Way{0, true}, Way{4, true}}) {
        SCOPED_TRACE(std::to_string(way.threads) + (way.whole ? " threads, whole" : " threads, frame by frame"));
        reports.clear();
        const std::string path = dir.file("long" + std::to_string(way.threads) + (way.whole ? "w" : "f") + ".zk3");
        auto h = make_handler();
        h->Encode_Threads(way.threads);
        initiate(*h, path);
        h->Calculate_Compressed_Size(frames);
        EXPECT_TRUE(reports.empty()) << reports.front().description;  // the probes find their frames
        const int64_t s = zk3::slot_size(h->Rounded_Compressed_Size());
        h->Open_zk3_for_Append();
        if (way.whole) {
            h->Append_Capture(frames);
        } else {
            for (int32_t i = 1; i <= frames.Count(); ++i) h->Append_RGB_Frame(i);
        }
        h->Close_File();

        EXPECT_EQ(h->Last_Capture().stored, kMost);
        EXPECT_EQ(h->Last_Capture().not_stored, kPast);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].description, std::to_string(kPast) + " frames of the capture could not be stored in " +
                                              path + " (frame 32768: the recording holds the most frames it can count (32767))");
        const Bytes file = read_bytes(path);
        ASSERT_EQ(static_cast<int64_t>(file.size()), 32016 + kMost * s);
        EXPECT_EQ(stored_header(file)->G_Frames_no(), kMost);
        for (const int32_t k : {1, kMost})
            EXPECT_EQ(zk3::get_i32(file.data() + 32016 + (k - 1) * s + 8), frames.Item(k).Capture_Mill()) << k;
        std::filesystem::remove(path);
    }
}

TEST_F(AppendTest, MissingFramePositionIsReportedAndTheRestAppended) {
    G_compiled = true;
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    add_frames(3);
    h->Calculate_Compressed_Size(frames);
    h->Open_zk3_for_Append();
    h->Append_RGB_Frame(1);
    h->Append_RGB_Frame(9);  // not in the collection
    h->Append_RGB_Frame(2);
    h->Append_RGB_Frame(3);
    h->Close_File();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "append_RGB_frame of cls_avi_handler");
    EXPECT_EQ(reports[0].number, err::SubscriptRange);
    EXPECT_EQ(stored_header(read_bytes(path))->G_Frames_no(), 3);
}

TEST_F(AppendTest, FailedSlotWriteLeavesNoCutSlotAndCountsWhatWasWritten) {
    G_compiled = true;
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    add_frames(4);
    h->Calculate_Compressed_Size(frames);
    const int64_t s = zk3::slot_size(h->Rounded_Compressed_Size());

    // The file may grow by one and a half slots: the second slot write is cut short.
    {
        File_Size_Limit limit(32016 + s + s / 2);
        ASSERT_TRUE(limit.set());
        h->Open_zk3_for_Append();
        for (int16_t i = 1; i <= 4; ++i) h->Append_RGB_Frame(i);
        h->Close_File();
    }

    EXPECT_EQ(reports.size(), 1u);  // the capture stopped at frame 2: one report
    EXPECT_EQ(h->File_num(), 0);
    const Bytes file = read_bytes(path);
    EXPECT_EQ(static_cast<int64_t>(file.size()), 32016 + s);
    EXPECT_EQ(stored_header(file)->G_Frames_no(), 1);

    // Later captures go on after the one slot.
    reports.clear();
    frames.Clear();
    add_frames(2);
    capture_end(*h);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(static_cast<int64_t>(read_bytes(path).size()), 32016 + 3 * s);
    EXPECT_EQ(stored_header(read_bytes(path))->G_Frames_no(), 3);
}

TEST_F(AppendTest, AppendRefusesACutSlotAtTheEnd) {
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    add_frames(3);
    capture_end(*h);
    Bytes file = read_bytes(path);
    file.resize(file.size() - 10);
    write_bytes(path, file);
    add_frames(3);
    h->Close_File();
    EXPECT_THROW(h->Open_zk3_for_Append(), RuntimeError);
    EXPECT_EQ(h->File_num(), 0);
    EXPECT_EQ(read_bytes(path), file);
}

}  // namespace
}  // namespace kestrune::ktest
