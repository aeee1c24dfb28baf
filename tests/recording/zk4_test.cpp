// ".zk4" recordings: files written here byte by byte (not with the program's own code), then
// opened, read, drawn and annotated through the recording object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/recording/read_fixture.h"
#include "tests/support/byte_checks.h"

namespace kestrune::ktest {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v little-endian, low byte first; a negative value such as -2 lands as
// its two's-complement bytes FE FF, which is how the tests write negative heights and counts.
void put16(Bytes& b, size_t at, int v) {
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t((v >> 8) & 0xFF);
}
// Four bytes little-endian; with B = -60 the header gets the low 32 bits of the negative value, FF
// FF FF C4.
void put32(Bytes& b, size_t at, int64_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t((v >> (8 * k)) & 0xFF);
}
// Copies the text with no terminator; the zero padding after it comes only from the zero-filled
// buffer.
void put_text(Bytes& b, size_t at, const std::string& t) { std::memcpy(b.data() + at, t.data(), t.size()); }

// A ".zk4" file: header of H bytes (the bytes after the named fields hold 0xA0 + k, so any
// change to them shows), then `frames` frames of a 60-byte frame header and B pixel bytes.
// Frame k's pixel byte j is (j + 16 k) mod 256; its header carries the tag "ZK4F", the
// comment "frame k", the club head (10 k, 20 k), filler 0xEE and the tick 1000000 + 40 k.
struct Zk4Spec {
    // Header length; the named fields end at byte 96 (must-print 12..61, player 62..78, selection
    // 79..95), so a smaller H cuts into them.
    int H = 188;
    // Three bytes per pixel, so 4 x 2 pixels need exactly the 24 bytes of B.
    int width = 4, height = 2;
    int count = 3;       // frame count written in the header
    int64_t B = 24;      // pixel bytes per frame
    int frames = 3;      // frames actually written
    int tail = 0;        // bytes of a cut frame after the last one
    int H_written = 0;   // a header length to write instead of H (0: H)
};

// Builds the whole file in memory: a zeroed header, filler from byte 96, the five numeric fields,
// the three texts, then each frame built on its own and appended, then the tail. With the defaults
// it is 188 + 3 x 84 = 440 bytes.
Bytes make_zk4(const Zk4Spec& s) {
    Bytes b(size_t(s.H), 0);
    // k is cut to a byte, so the filler repeats every 256 bytes; it starts at 96 so the named
    // fields stay zero after their texts.
    for (size_t k = 96; k < b.size(); ++k) b[k] = uint8_t(0xA0 + k);
    // The written length may differ from the buffer length, so a test can claim a header longer
    // than the whole file.
    put16(b, 0, s.H_written ? s.H_written : s.H);
    put16(b, 2, s.width);
    put16(b, 4, s.height);
    put16(b, 6, s.count);
    put32(b, 8, s.B);
    put_text(b, 12, "print");
    put_text(b, 62, "Ann Player");
    put_text(b, 79, "driver");
    for (int k = 1; k <= s.frames; ++k) {
        // Frame header layout: marker 0x0101 at 0, tag at 2, comment field 6..35, club head x at
        // 36 and y at 38, filler 40..55, tick at 56, pixels from 60.
        Bytes f(60 + size_t(s.B), 0);
        put16(f, 0, 0x0101);
        put_text(f, 2, "ZK4F");
        put_text(f, 6, "frame " + std::to_string(k));
        put16(f, 36, 10 * k);
        put16(f, 38, 20 * k);
        for (size_t j = 40; j < 56; ++j) f[j] = 0xEE;
        put32(f, 56, 1000000 + 40 * k);
        // Frame k's ramp starts at 16 k, so frame 2 holds 32..55 and each frame is told apart by
        // its first byte.
        for (int64_t j = 0; j < s.B; ++j) f[60 + size_t(j)] = uint8_t((j + 16 * k) & 0xFF);
        b.insert(b.end(), f.begin(), f.end());
    }
    // With tail 83 and frames of 84 bytes the file ends one byte short of another whole frame.
    b.insert(b.end(), size_t(s.tail), uint8_t(0x55));
    return b;
}

// Offsets (0-based) where two byte strings differ.
std::vector<size_t> differences(const Bytes& a, const Bytes& b) {
    std::vector<size_t> out;
    // Offsets past the end of the shorter string count as differences too, so a write that grows
    // or shrinks the file shows up.
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k)
        if (k >= a.size() || k >= b.size() || a[k] != b[k]) out.push_back(k);
    return out;
}

// The field at `at` of `len` bytes holds the text, then zero bytes.
void expect_field(const Bytes& b, size_t at, size_t len, const std::string& text) {
    // Stops the test before reading past the buffer when the field runs off the end.
    ASSERT_LE(at + len, b.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + at), text.size()), text);
    // Checking the zero padding catches old bytes left behind when a shorter text replaces a
    // longer one, e.g. clearing the 50-byte must-print field.
    for (size_t k = text.size(); k < len; ++k) EXPECT_EQ(b[at + k], 0) << "byte " << k << " of the field at " << at;
}

class Zk4 : public ReadTest {
protected:
    // Writes fresh bytes each call, so reusing a name overwrites the previous case's file.
    std::string put(const Zk4Spec& s, const std::string& name = "swing.zk4") {
        const std::string path = dir.file(name);
        write_file_bytes(path, make_zk4(s));
        return path;
    }
    // Every ZK4-specific call in these tests goes through this object.
    cls_VideoFile_legacy& L() { return handler.Legacy(); }
    // Offset of frame k's frame header with H = 188, B = 24.
    static size_t frame_at(int k) { return 188 + size_t(k - 1) * (24 + 60); }
};

TEST_F(Zk4, OpensWithTheHeadersGeometryAndCountsWholeFrames) {
    const std::string path = put({});
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_TRUE(handler.File_open());
    EXPECT_FALSE(handler.Read_only());
    EXPECT_EQ(handler.File_Suffix(), "zk4");
    EXPECT_EQ(handler.num_Frames(), 3);
    EXPECT_EQ(L().ZK4_Frames(), 3);
    EXPECT_EQ(handler.Width(), 4);
    EXPECT_EQ(handler.Height(), 2);
    EXPECT_FALSE(handler.Is_Rotated());
    EXPECT_EQ(L().ZK4_Header_Len(), 188);
    EXPECT_EQ(L().ZK4_Frame_Bytes(), 24);
    EXPECT_EQ(handler.mill_per_Frame(), 20);
    EXPECT_EQ(env.prompter.messages(), 0);
    // make_zk4 gives the same bytes each time, so a fresh build equals the file before it was
    // opened.
    EXPECT_EQ(read_file_bytes(path), make_zk4({})) << "opening changes nothing";

    struct Case {
        Zk4Spec spec;
        int frames;
    };
    // Each expectation is the smaller of the header count and the whole frames in the file, never
    // below zero: count 9 with one frame and a 40-byte tail gives 1.
    const Case cases[] = {
        {{.count = 5, .frames = 3}, 3},             // fewer in the file than counted
        {{.count = 2, .frames = 3}, 2},             // never more than the header counts
        {{.count = 5, .frames = 3, .tail = 83}, 3},  // a cut frame does not count
        {{.count = 5, .frames = 4, .tail = 0}, 4},
        {{.count = 0, .frames = 3}, 0},
        {{.count = -3, .frames = 3}, 0},
        {{.count = 9, .frames = 1, .tail = 40}, 1},
        {{.H = 300, .count = 3, .frames = 2}, 2},    // another header length
    };
    for (const Case& c : cases) {
        // The same handler reopens each case, so every Open_File must replace the counts of the
        // file before.
        ASSERT_TRUE(handler.Open_File(put(c.spec, "count.zk4"))) << c.spec.count << "/" << c.spec.frames;
        EXPECT_EQ(handler.num_Frames(), c.frames) << c.spec.count << "/" << c.spec.frames << "/" << c.spec.tail;
    }
}

TEST_F(Zk4, RefusesHeadersThatDoNotFitTheFile) {
    struct Case {
        const char* what;
        Zk4Spec spec;
        const char* message;
    };
    // Each spec changes the default file in one way: H = 90 ends inside the selection field, 5000
    // lies past the 356-byte file (188 + 2 x 84), B = 25 is one byte more than 4 x 2 x 3. With B =
    // -60, frames is 0 because a frame buffer of 60 + B = 0 bytes could not hold its header.
    const Case cases[] = {
        {"header shorter than its fields", {.H = 90}, "Corrupt file, (Invalid header length)"},
        {"header beyond the file", {.frames = 2, .H_written = 5000}, "Corrupt file, (Invalid header length)"},
        {"no width", {.width = 0}, "Corrupt file, (Invalid frame size)"},
        {"negative height", {.height = -2}, "Corrupt file, (Invalid frame size)"},
        {"huge width", {.width = 9000}, "Corrupt file, (Invalid frame size)"},
        {"no frame bytes", {.B = 0}, "Corrupt file, (Invalid frame length)"},
        {"negative frame bytes", {.B = -60, .frames = 0, .tail = 100}, "Corrupt file, (Invalid frame length)"},
        {"frames larger than the picture", {.B = 25}, "Corrupt file, (Frame length larger than the frame size)"},
    };
    for (const Case& c : cases) {
        // Cleared per case so last_message belongs to this Open_File only.
        env.prompter.clear();
        const std::string path = put(c.spec, "bad.zk4");
        const Bytes before = read_file_bytes(path);
        EXPECT_FALSE(handler.Open_File(path)) << c.what;
        EXPECT_EQ(env.prompter.last_message(), c.message) << c.what;
        EXPECT_FALSE(handler.File_open()) << c.what;
        // A refused open leaves no handle, name or frames, and a frame read then fails as when
        // nothing is open.
        EXPECT_EQ(handler.File_num(), 0) << c.what;
        EXPECT_EQ(handler.File_name(), "") << c.what;
        EXPECT_EQ(L().ZK4_Frames(), 0) << c.what;
        EXPECT_EQ(error_of([&] { L().Read_ZK4_Frame(1); }), err::BadFileName) << c.what;
        // A refused open never writes the file.
        EXPECT_EQ(read_file_bytes(path), before) << c.what;
    }
}

TEST_F(Zk4, ReadsFramesAndTheirHeaders) {
    ASSERT_TRUE(handler.Open_File(put({})));
    // Out of order, so a reader that only steps forward from the previous frame would fail.
    for (int k : {2, 1, 3}) {
        L().Read_ZK4_Frame(k);
        EXPECT_EQ(handler.Current_Frame(), k);
        // Frame k's pixel bytes are j + 16 k, e.g. frame 2 starts 32, 33, 34.
        const uint8_t* px = L().ZK4_Image().DIBSectionBitsPtr();
        for (int j = 0; j < 24; ++j) ASSERT_EQ(px[j], uint8_t(j + 16 * k)) << "frame " << k << " byte " << j;
        EXPECT_EQ(L().Capture_mill_time(), 1000000 + 40 * k);
        EXPECT_EQ(L().ZK4_Frame_Comment(), "frame " + std::to_string(k));
        int16_t x = 0, y = 0;
        L().Get_ClubHead(x, y);
        EXPECT_EQ(x, 10 * k);
        EXPECT_EQ(y, 20 * k);
    }
    // Frame 3 holds 48..71: bytes 48, 53, 58, 63, 68 are summed.
    EXPECT_EQ(L().ZK4_Checksum(), 48 + 53 + 58 + 63 + 68);
    // Reading another frame gives its own sum: frame 1 holds 16..39, and every fifth byte from the
    // first is added.
    L().Read_ZK4_Frame(1);
    EXPECT_EQ(L().ZK4_Checksum(), 16 + 21 + 26 + 31 + 36);
    // Frames run 1..3; zero, one past the end, a negative and a far too large number are each
    // refused with SubscriptRange.
    for (int32_t bad : {0, 4, -1, 100000}) {
        EXPECT_EQ(error_of([&] { L().Read_ZK4_Frame(bad); }), err::SubscriptRange) << bad;
    }
    // Still frame 1 from the last good read.
    EXPECT_EQ(handler.Current_Frame(), 1) << "a refused frame changes nothing";
}

TEST_F(Zk4, ChecksumOfALargeFrameWrapsInsteadOfFailing) {
    // 1000 x 1000 of bytes 255: 600000 summed bytes, more than 2^31 / 255.
    Zk4Spec s{.width = 1000, .height = 1000, .count = 1, .B = 3000000, .frames = 0};
    Bytes b = make_zk4(s);
    Bytes f(60 + 3000000, 255);
    b.insert(b.end(), f.begin(), f.end());
    const std::string path = dir.file("large.zk4");
    write_file_bytes(path, b);
    ASSERT_TRUE(handler.Open_File(path));
    L().Read_ZK4_Frame(1);
    // Every fifth of the 3000000 pixel bytes is 255, so the sum is 600000 x 255 = 153000000,
    // compared as unsigned 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(L().ZK4_Checksum()), 600000u * 255u);
    EXPECT_EQ(L().Capture_mill_time(), -1) << "tick bytes FF FF FF FF";
}

TEST_F(Zk4, DrawsTheFrameOverThePictureBox) {
    ASSERT_TRUE(handler.Open_File(put({})));
    // Frame 2 is drawn into the test's picture box, read back below as 160 x 120.
    L().Draw_ZK4_Frame(2, box);
    // 4 x 2 pixels stretched over 160 x 120: each covers 40 x 60. Frame 2's bytes are
    // 32 + j; the bottom row comes first, each pixel blue, green, red.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Twelve bytes per row, three per pixel: row 1, col 2 gives j = 18, so blue 50, green
            // 51, red 52, sampled at x 100, y 30.
            const int j = row * 12 + col * 3;
            const int blue = 32 + j, green = 33 + j, red = 34 + j;
            const int y = (1 - row) * 60 + 30;  // row 0 is the bottom one
            // Red sits in the low byte, green next, blue above; each sample is the centre of a 40
            // x 60 block.
            EXPECT_EQ(box_pixel(col * 40 + 20, y), red | (green << 8) | (blue << 16)) << row << "," << col;
        }
    }
}

TEST_F(Zk4, StoresCommentClubHeadAndTextsAtTheirOffsetsOnly) {
    const std::string path = put({});
    const Bytes original = read_file_bytes(path);
    ASSERT_TRUE(handler.Open_File(path));

    // Frame 2 becomes current, so the comment and club head writes go to its header at frame_at(2)
    // = 272.
    L().Read_ZK4_Frame(2);
    L().ZK4_Frame_Comment("good swing");
    Bytes now = read_file_bytes(path);
    expect_field(now, frame_at(2) + 6, 30, "good swing");
    // Only bytes 278..307, frame 2's comment field, may differ.
    for (size_t k : differences(original, now)) {
        EXPECT_TRUE(k >= frame_at(2) + 6 && k < frame_at(2) + 36) << "byte " << k << " changed";
    }
    EXPECT_EQ(L().ZK4_Frame_Comment(), "good swing");

    // The club head, divided by the display scale (1 until set) and rounded half to even.
    EXPECT_FLOAT_EQ(L().ZK4_Display_Scale(), 1.0f);
    // 10.4 rounds to 10 and -3.5 to the even -4, stored as 16-bit little-endian at 308..311.
    L().Update_ZK4_ClubHead(10.4f, -3.5f);
    now = read_file_bytes(path);
    EXPECT_EQ(now[frame_at(2) + 36], 10);
    EXPECT_EQ(now[frame_at(2) + 37], 0);
    EXPECT_EQ(now[frame_at(2) + 38], 0xFC);  // -4
    EXPECT_EQ(now[frame_at(2) + 39], 0xFF);
    int16_t x = 0, y = 0;
    L().Get_ClubHead(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, -4);
    L().ZK4_Display_Scale(2.0f);
    L().Update_ZK4_ClubHead(21.0f, 7.0f);  // 10.5 -> 10, 3.5 -> 4
    L().Get_ClubHead(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 4);
    // A scale of 0 is refused with InvalidCall.
    EXPECT_EQ(error_of([&] { L().ZK4_Display_Scale(0.0f); }), err::InvalidCall);

    // The must-print text, the player name and the selection in the file header.
    L().Write_ZK4_MustPrint("Club champion 2026");
    L().Player_name("Bo Lind");
    L().Selection_box("7 iron");
    now = read_file_bytes(path);
    expect_field(now, 12, 50, "Club champion 2026");
    expect_field(now, 62, 17, "Bo Lind");
    expect_field(now, 79, 17, "7 iron");
    EXPECT_EQ(L().Must_Print(), "Club champion 2026");
    EXPECT_EQ(L().ZK4_Must_Print(), "");
    EXPECT_EQ(L().Player_name(), "Bo Lind");
    EXPECT_EQ(L().Selection_box(), "7 iron");

    // Nothing else moved: every difference lies in a field that was written.
    auto in = [](size_t k, size_t at, size_t len) { return k >= at && k < at + len; };
    for (size_t k : differences(original, now)) {
        EXPECT_TRUE(in(k, 12, 50) || in(k, 62, 17) || in(k, 79, 17) || in(k, frame_at(2) + 6, 30) ||
                    in(k, frame_at(2) + 36, 4))
            << "byte " << k << " changed";
    }
    // Writes overwrite in place; the file neither grows nor shrinks.
    EXPECT_EQ(now.size(), original.size());

    // Clearing zeroes all 50 must-print bytes and leaves the player name next to it as it was.
    L().Clear_ZK4_Must_Print();
    now = read_file_bytes(path);
    expect_field(now, 12, 50, "");
    expect_field(now, 62, 17, "Bo Lind");
    // None of these writes raised a message.
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(Zk4, TooLongTextsAreRefusedAndEmptyOnesChangeNothing) {
    const std::string path = put({});
    ASSERT_TRUE(handler.Open_File(path));
    L().Read_ZK4_Frame(1);
    // Taken after frame 1 is current, so a comment write would go to frame 1's header.
    const Bytes before = read_file_bytes(path);
    struct Case {
        const char* what;
        std::function<void()> write;
        bool message;
    };
    // Each too-long text is one byte over its field (50, 30, 17, 17) and is expected to give one
    // message; empty texts give none; neither kind may touch the file.
    const std::vector<Case> cases = {
        {"must-print of 51", [&] { L().Write_ZK4_MustPrint(std::string(51, 'm')); }, true},
        {"comment of 31", [&] { L().ZK4_Frame_Comment(std::string(31, 'c')); }, true},
        {"player name of 18", [&] { L().Player_name(std::string(18, 'p')); }, true},
        {"selection of 18", [&] { L().Selection_box(std::string(18, 's')); }, true},
        {"empty must-print", [&] { L().Write_ZK4_MustPrint(""); }, false},
        {"empty comment", [&] { L().ZK4_Frame_Comment(""); }, false},
        {"empty player name", [&] { L().Player_name(""); }, false},
    };
    for (const Case& c : cases) {
        env.prompter.clear();
        // error_of gives 0: a refusal is reported through the prompter, not raised as an error.
        EXPECT_EQ(error_of(c.write), 0) << c.what;
        EXPECT_EQ(env.prompter.messages(), c.message ? 1 : 0) << c.what;
        EXPECT_EQ(read_file_bytes(path), before) << c.what;
    }
    // Memory keeps the old texts too: the header's "print" and frame 1's comment.
    EXPECT_EQ(L().Must_Print(), "print");
    EXPECT_EQ(L().ZK4_Frame_Comment(), "frame 1");
    // Exactly the field's length fits.
    L().Write_ZK4_MustPrint(std::string(50, 'm'));
    EXPECT_EQ(L().Must_Print(), std::string(50, 'm'));
    L().ZK4_Frame_Comment(std::string(30, 'c'));
    EXPECT_EQ(L().ZK4_Frame_Comment(), std::string(30, 'c'));
}

TEST_F(Zk4, AReadOnlyFileIsViewedAndNeverWritten) {
    const std::string path = put({});
    // Mode 0444 makes the file read-only, so the handler opens it for viewing.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const Bytes before = read_file_bytes(path);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_TRUE(handler.Read_only());
    EXPECT_EQ(handler.num_Frames(), 3);
    // Frame 3 becomes current here, which the comment check below and the club head x of 30 depend
    // on.
    L().Draw_ZK4_Frame(3, box);
    EXPECT_EQ(L().ZK4_Frame_Comment(), "frame 3");
    // Every write entry point, each expected to show a read-only message and raise no error.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"Write_ZK4_MustPrint", [&] { L().Write_ZK4_MustPrint("x"); }},
        {"Clear_ZK4_Must_Print", [&] { L().Clear_ZK4_Must_Print(); }},
        {"Write_ZK4_Header", [&] { L().Write_ZK4_Header(); }},
        {"ZK4_Frame_Comment", [&] { L().ZK4_Frame_Comment("x"); }},
        {"Update_ZK4_ClubHead", [&] { L().Update_ZK4_ClubHead(1, 1); }},
        {"Rewrite_ZK4_Frame_header", [&] { L().Rewrite_ZK4_Frame_header(); }},
        {"Player_name", [&] { L().Player_name("x"); }},
        {"Selection_box", [&] { L().Selection_box("x"); }},
    };
    for (const auto& [name, write] : writes) {
        env.prompter.clear();
        EXPECT_EQ(error_of(write), 0) << name;
        EXPECT_TRUE(env.prompter.shown("read-only")) << name;
    }
    // The file is byte for byte as before.
    EXPECT_EQ(read_file_bytes(path), before);
    EXPECT_EQ(L().ZK4_Frame_Comment(), "frame 3") << "nothing changed in memory either";
    int16_t x = 0, y = 0;
    L().Get_ClubHead(x, y);
    // 30 is frame 3's stored x, so Update_ZK4_ClubHead(1, 1) changed nothing in memory.
    EXPECT_EQ(x, 30);
    EXPECT_EQ(L().Must_Print(), "print");
    ::chmod(path.c_str(), 0644);
}

TEST_F(Zk4, ClosingLetsEverythingGo) {
    ASSERT_TRUE(handler.Open_File(put({})));
    L().Read_ZK4_Frame(2);
    // After closing, the handle, the frame count and every read or write depend on a new
    // Open_File.
    handler.Close_File();
    EXPECT_FALSE(handler.File_open());
    EXPECT_EQ(handler.File_num(), 0);
    EXPECT_EQ(L().ZK4_Frames(), 0);
    EXPECT_EQ(error_of([&] { L().Read_ZK4_Frame(1); }), err::BadFileName);
    EXPECT_EQ(error_of([&] { L().Write_ZK4_MustPrint("x"); }), err::BadFileName);
    // A .zk3 recording opened after a .zk4 one has nothing of it.
    ASSERT_TRUE(handler.Open_File(put({})));
    EXPECT_EQ(L().ZK4_Frames(), 3);
}

}  // namespace
}  // namespace kestrune::ktest
