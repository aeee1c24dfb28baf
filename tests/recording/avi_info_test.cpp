// The AVI inspector clsAVIInfo: its tables, its text helpers, and ReadFile on AVI files laid
// down byte by byte by the test-side RIFF writer and on files written by libavformat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <sstream>

#include "core/file_helpers.h"
#include "recording/avi_info.h"
#include "tests/support/av_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/locale_text.h"
#include "tests/support/riff_writer.h"
#include "tests/support/test_scope.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

using riff::AviFile;
using riff::AviLayout;

// Tests clsAVIInfo's fixed tables and text helpers, and its ReadFile parser, against AVI files
// built byte by byte by the riff test writer and against files made through libavformat. Each test
// uses the AviInfoTest fixture, whose write() stores an AviFile in a temporary directory and keeps
// the AviLayout offsets the writer reports. Results of ReadFile can then be checked against where
// the writer actually placed the movie list, the index, the main header and the filler. ReadError
// is routed into read_errors, so a test can check which messages a failed read gave and how many.
// The fixture's single info object is reused across cases inside a test, which also shows that a
// later ReadFile replaces or clears what an earlier one found; cc() turns four characters into the
// numeric id that the INFO lookups take.
int32_t cc(const char* s) { return clsAVIInfo::FourCCToLong(s); }

// gtest builds a new fixture for each test, so each test starts with a fresh directory, a fresh
// clsAVIInfo and an empty error list.
class AviInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback is set before any ReadFile, so every message of the test lands here; tests
        // that read several files clear the list between reads.
        info.ReadError = [this](const std::string& m) { read_errors.push_back(m); };
    }
    std::string write(const AviFile& f, const std::string& name = "test.avi") {
        const std::string path = dir.file(name);
        // layout describes only the last file written, so a test must compare offsets before it
        // writes another file.
        layout = riff::write_avi(path, f);
        return path;
    }
    // Members are built in declaration order, so env exists before dir and info and is destroyed
    // after them.
    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    clsAVIInfo info;
    AviLayout layout;
    std::vector<std::string> read_errors;
};

// ---------------------------------------------------------------------------------------
// Tables and text helpers

TEST_F(AviInfoTest, CodecTableHoldsTheFourCCsInTheirFixedOrder) {
    // The FourCCs in table order, as the file format lists them.
    const std::string order =
        "DIB RGB RAW 3IV13IV2AASCAFLIAFLCABYRAEMIAMPGANIMAP41ASV1ASV2ASVXAUR2AURABINKBT20BTCVBW10CC12CDVCCFCC"
        "CGDICHAMCJPGCPLACRAMMSVCWHAMCVIDCWLTGWLTCYUVCYUYDIV2DIV3DIV4DIV5DIVXDMB1DMB2DSVDDVSDDUCKDVE2DVX1DVX2"
        "DVX3DXT1DXT2DXT3DXT4DXT5DXTCELK0ESCPETV1ETV2ETVCFLJPFRWAFRWDGLZWGPEGH260H261H262H263H264H265H266H267"
        "H268H269HFYUHMCRHMRRi263i420IAN ICLBIGORIJPGILVCILVRIPDVIR21IV30IV31IV32IV33IV34IV35IV36IV37IV38IV39"
        "IV32IV40IV41IV42IV43IV44IV45IV46IV47IV48IV49IV50JPGLKMVCLEADLjpgM263M261MC12MCAMmJPGMJPGMP42MP43MP4S"
        "MPEGMPG4MPGIMRCAMRLERLE MTX1MTX2MTX3MTX4MTX5MTX6MTX7MTX8MTX9MWV1nAVINTN1NVS0NVS1NVS2NVS3NVS4NVS5NVT0"
        "NVT1NVT2NVT3NVT4NVT5PDVCPGVVPIM1PIM2PIMJPVEZPVMMPVW2qpeqQPEGRGBTRT21rv20rv30RVX s422SDCCSFMCSMSCSMSD"
        "smsvSPIGSQZ2SV10STVASTVBSTVCSTVXSTVYSVQ1TLMSTLSTTMICTM20TM2XTMOTTR20TSCCTV10TVJPTVMJTY2CTY2NTY0NUCOD"
        "ULTIV261VCR1VCR2VDOMVDOWVDTZVGPXVIDSVIVOVIXLVLV1VP30VP31VX1KVX2KVXSPVYU9VYUYWBVCWINXWJPGWNV1x263XLV0"
        "XMPGY41PY8  YC12YUV8YUY2YUYVZLIBZPEGXVID";
    // There are 236 entries: index 0, then the 235 codes of the order string.
    ASSERT_EQ(info.NumCodecs(), 236);
    // Entry 0 is four zero bytes, which the order string cannot hold, so it is checked on its own.
    EXPECT_EQ(info.Codec(0).first, std::string(4, '\0'));
    // The string checks itself: 235 codes of exactly four characters each, so a dropped or extra
    // character shifts the count.
    ASSERT_EQ(order.size(), 235u * 4);
    // Entry i is characters (i-1)*4 to (i-1)*4+3; for example entry 1 is "DIB " and entry 2 is
    // "RGB ".
    for (int32_t i = 1; i < 236; ++i)
        EXPECT_EQ(info.Codec(i).first, order.substr(static_cast<size_t>(i - 1) * 4, 4)) << "entry " << i;
    for (int32_t i = 0; i < 236; ++i) EXPECT_FALSE(info.Codec(i).second.empty()) << "entry " << i;
    // "IV32" stands twice: the later entry has its own name, but a lookup finds the first.
    EXPECT_EQ(info.Codec(101).first, "IV32");
    // Index 101 is the second "IV32"; its name differs from what CodecToName returns for "IV32" in
    // the next test.
    EXPECT_EQ(info.Codec(101).second, "Ligos Indeo 3.2");
}

TEST_F(AviInfoTest, CodecToNameByTable) {
    // Codes that are not exactly four characters (three, five or none) give an empty name, while
    // an unlisted four-character code gives "Unknown", so the length is checked before the table.
    // Lower-case "dvsd" and "mjpg" match their upper-case entries.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(4, '\0'), "Uncompressed"},
        {"DIB ", "Uncompressed"},
        {"RGB ", "Uncompressed"},
        {"RAW ", "Uncompressed"},
        {"CDVC", "Canopus DV"},
        {"DSVD", "Pinacle systems DV"},
        {"DVSD", "Pinacle systems DV"},
        {"dvsd", "Pinacle systems DV"},
        {"IPDV", "Giga AVI DV"},
        {"PDVC", "I-O Data Device Inc. DVC"},
        {"MJPG", "Motion JPEG"},
        {"mjpg", "Motion JPEG"},
        {"IV32", "Ligos Indeo 3"},
        {"IV35", "Ligos Indeo 3"},
        {"XVID", "XviD open source MPEG-4"},
        {"MJP", ""},
        {"MJPGX", ""},
        {"", ""},
        {"QQQQ", "Unknown"},
    };
    // The code is printed in brackets so that trailing spaces or zero bytes show in a failure
    // message.
    for (const auto& [code, name] : cases) EXPECT_EQ(info.CodecToName(code), name) << "[" << code << "]";
}

// A FourCC is looked up in any letter case, by ASCII rules, also under the Turkish locale
// (where the C library lowers "I" to no "i").
TEST_F(AviInfoTest, CodecToNameInAnyLetterCaseUnderTheTurkishLocale) {
    Locale_Scope turkish(LC_ALL, "tr_TR.UTF-8");
    // The cases below prove nothing unless the Turkish locale is really in force, so this check
    // comes first.
    KTEST_REQUIRE_LOCALE(turkish.ok(), "tr_TR.UTF-8");
    // "iv32" and "Iv35" need 'I' and 'i' to match, which is the pair the Turkish rules treat
    // differently; a comparison that follows the locale would miss them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"iv32", "Ligos Indeo 3"},
        {"Iv35", "Ligos Indeo 3"},
        {"xvid", "XviD open source MPEG-4"},
        {"XVId", "XviD open source MPEG-4"},
        {"ipdv", "Giga AVI DV"},
        {"dvsd", "Pinacle systems DV"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(info.CodecToName(code), name) << "[" << code << "]";
}

TEST_F(AviInfoTest, AudioFormatTagsByTable) {
    // -2 gives the same name as 0xFFFE, so only the low 16 bits of the tag decide the name. 0x0000
    // gives its own name, so it counts as known in the sweep below.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0x0000, "Unknown Microsoft format"},
        {0x0001, "Microsoft PCM"},
        {0x0002, "Microsoft ADPCM"},
        {0x0003, "Microsoft IEEE float"},
        {0x0006, "CCITT A-Law"},
        {0x0007, "CCITT u-Law"},
        {0x0011, "Intel ADPCM"},
        {0x0031, "Microsoft GSM 6.10"},
        {0x0050, "Microsoft MPEG"},
        {0x0055, "MPEG Layer-3"},
        {0x0160, "Windows Media Audio V1"},
        {0x0161, "Windows Media Audio V2"},
        {0x2000, "Fast Multimedia AG DVM (AC3)"},
        {0xFFFE, "Microsoft extensible"},
        {-2, "Microsoft extensible"},  // the tag is taken as unsigned
        {0xFFFF, "Development stage codec"},
        {0x0029, "Unknown audio format"},
        {0x1234, "Unknown audio format"},
    };
    // The tag is printed in hex to match the table's notation.
    for (const auto& [tag, name] : cases) EXPECT_EQ(clsAVIInfo::AudiCodecFromFormat(tag), name) << std::hex << tag;

    // The known tags: the ranges and single tags the format list names, 138 in all.
    const std::vector<std::pair<int, int>> ranges = {
        {0x00, 0x09}, {0x10, 0x19}, {0x20, 0x28}, {0x30, 0x3D}, {0x40, 0x42}, {0x50, 0x50}, {0x52, 0x53},
        {0x55, 0x55}, {0x59, 0x59}, {0x60, 0x65}, {0x67, 0x67}, {0x69, 0x69}, {0x70, 0x79}, {0x80, 0x86},
        {0x88, 0x89}, {0x91, 0x94}, {0x97, 0x99}, {0xA0, 0xA0}, {0x100, 0x101}, {0x111, 0x112}, {0x123, 0x123},
        {0x125, 0x125}, {0x130, 0x135}, {0x140, 0x140}, {0x150, 0x151}, {0x155, 0x155}, {0x160, 0x161},
        {0x170, 0x173}, {0x200, 0x200}, {0x202, 0x203}, {0x210, 0x210}, {0x220, 0x220}, {0x230, 0x230},
        {0x240, 0x241}, {0x250, 0x251}, {0x260, 0x260}, {0x270, 0x270}, {0x300, 0x300}, {0x400, 0x402},
        {0x450, 0x450}, {0x680, 0x681}, {0x1000, 0x1004}, {0x1100, 0x1100}, {0x1400, 0x1400}, {0x1500, 0x1500},
        {0x2000, 0x2000}, {0xFFFE, 0xFFFF}};
    // One flag for each possible 16-bit tag, set true only for the tags the ranges list.
    std::vector<bool> expected(0x10000, false);
    int listed = 0;
    // listed grows once per tag; overlapping ranges would count a tag twice and break the check
    // that follows.
    for (const auto& [lo, hi] : ranges)
        for (int t = lo; t <= hi; ++t, ++listed) expected[static_cast<size_t>(t)] = true;
    // For example {0x00, 0x09} adds 10 and {0x30, 0x3D} adds 14; all ranges together must come to
    // 138.
    ASSERT_EQ(listed, 138);
    // Sweeping all 65536 tags proves both directions: each listed tag has a name, and every other
    // tag gives exactly "Unknown audio format".
    for (int t = 0; t < 0x10000; ++t)
        EXPECT_EQ(clsAVIInfo::AudiCodecFromFormat(t) != "Unknown audio format", expected[static_cast<size_t>(t)])
            << std::hex << t;
}

TEST_F(AviInfoTest, InfoNamesByTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"INFO", "Info list"},  {"IARL", "Archival location"}, {"IART", "Artist"},    {"ICMT", "Comments"},
        {"ICOP", "Copyright"},  {"ICRD", "Creation date"},     {"INAM", "Name/Title"}, {"ISFT", "Software"},
        {"ITCH", "Technician"}, {"DISP", "Sound Scheme title"}, {"IXYZ", "XYZ"},      {"iabc", "abc"},
    };
    // GetInfoName takes the numeric id; "ABCD" read low byte first is 0x44434241, with 'A' = 0x41
    // in the lowest byte.
    for (const auto& [id, name] : cases) EXPECT_EQ(clsAVIInfo::GetInfoName(cc(id.c_str())), name) << id;
    // Not in the table and not starting with "I": the identifier as a number.
    EXPECT_EQ(clsAVIInfo::GetInfoName(cc("ABCD")), std::to_string(0x44434241));
}

TEST_F(AviInfoTest, FourCCsAndTimes) {
    // The first character goes into the lowest byte: 'R' = 0x52 is the low byte and the final 'F'
    // = 0x46 is the high byte.
    EXPECT_EQ(clsAVIInfo::FourCCToLong("RIFF"), 0x46464952);
    EXPECT_EQ(clsAVIInfo::LongToFourCC(0x46464952), "RIFF");
    EXPECT_EQ(clsAVIInfo::LongToFourCC(0x20495641), "AVI ");
    // A string that is not four characters long gives 0 instead of a partial value.
    EXPECT_EQ(clsAVIInfo::FourCCToLong("abc"), 0);
    EXPECT_EQ(clsAVIInfo::FourCCToLong("abcde"), 0);

    // Minutes and seconds are always two digits, and larger units appear only when needed. 3725 s
    // is 1 h 2 min 5 s, and 90000 s is 25 h, shown as one day and one hour.
    const std::vector<std::pair<int32_t, std::string>> times = {
        {0, "00:00"}, {59, "00:59"}, {600, "10:00"}, {3725, "1:02:05"}, {36000, "10:00:00"}, {90000, "1:01:00:00"},
    };
    for (const auto& [t, text] : times) EXPECT_EQ(info.FormatTime(t), text) << t;
}

// ---------------------------------------------------------------------------------------
// ReadFile on hand-built files

TEST_F(AviInfoTest, TypeOneDVAtThePalAndNtscBufferSizes) {
    struct Case {
        bool ntsc;
        uint32_t suggested;
        int32_t width, height, rate;
    };
    // Only these suggested buffer sizes, each with an 8-byte variant, select 720x576 at 25 frames
    // per second or 720x480 at 29 frames per second.
    const Case cases[] = {
        {false, 144000, 720, 576, 25}, {false, 144008, 720, 576, 25},
        {true, 120000, 720, 480, 29},  {true, 120008, 720, 480, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggested);
        AviFile f = riff::dv_type1(c.ntsc, 3, 480, c.suggested);
        // The main header's size is not what an "iavs" file's values come from.
        f.avih.width = 320;
        f.avih.height = 200;
        const std::string path = write(f);
        // The main header says 320x200, so width and height equal to the case's values show that
        // they come from the buffer size.
        ASSERT_TRUE(info.ReadFile(path));
        EXPECT_TRUE(info.AVI_valid());
        EXPECT_TRUE(info.iavs());
        EXPECT_TRUE(info.HasVideo());
        EXPECT_FALSE(info.HasAudio());
        EXPECT_EQ(info.VideoCodec(), "dvsd");
        EXPECT_EQ(info.CodecToName(info.VideoCodec()), "Pinacle systems DV");
        EXPECT_EQ(info.Width(), c.width);
        EXPECT_EQ(info.Height(), c.height);
        EXPECT_EQ(info.FrameRate(), c.rate);
        EXPECT_EQ(info.NumFrames(), 3);
        // A type-one DV file has no bitmap info for the parser to keep.
        EXPECT_TRUE(info.bmi_address().empty());
        // The movie offset is the writer's offset of the "movi" list type, not of its LIST header.
        EXPECT_EQ(info.MovieOffset(), layout.movi_type);
        EXPECT_EQ(info.IndexOffset(), layout.idx1);
        EXPECT_EQ(info.FileSize(), static_cast<int64_t>(layout.bytes.size()));
        // RIFFsize is the file length less the 8 bytes of the RIFF id and its size field.
        EXPECT_EQ(info.RIFFsize(), static_cast<int32_t>(layout.bytes.size() - 8));
        // The parser reports the address one byte past the writer's main header offset.
        EXPECT_EQ(info.AVIINFO_addr(), layout.main_header + 1);
        EXPECT_EQ(info.FileName(), path);
    }
    // Another buffer size leaves the values of the main header.
    AviFile other = riff::dv_type1(false, 2, 480, 100000);
    // 100000 matches none of the four sizes.
    ASSERT_TRUE(info.ReadFile(write(other)));
    // Zero here also shows that the 720 of the previous file did not carry over on the reused
    // object.
    EXPECT_EQ(info.Width(), 0);
    EXPECT_EQ(info.FrameRate(), 0);
    EXPECT_EQ(info.VideoCodec(), "dvsd");
}

// A Motion-JPEG video stream and a PCM audio stream, an INFO list with odd-length items,
// filler chunks of odd length and a header chunk after the INFO list.
AviFile video_with_audio() {
    // The expectations below confirm that the arguments give 64x48 and 5 frames.
    AviFile f = riff::video(64, 48, 5, "MJPG");
    // The main header has to count the audio stream as well.
    f.avih.streams = 2;
    riff::Stream a;
    a.strh.type = "auds";
    // A handler of four zero bytes comes back unchanged as AudioCodec.
    a.strh.handler = std::string(4, '\0');
    // 192000 bytes per second divided by a 4-byte block is 48000 samples: 2 channels of 16 bits.
    a.strh.scale = 4;
    a.strh.rate = 192000;
    // Format tag 1 is the tag the table names as PCM.
    a.strf = riff::wave_format(1, 2, 48000, 192000, 4, 16);
    f.streams.push_back(a);
    // With their ending zero byte the items are 7, 13 and 21 bytes long, all odd, so each is
    // followed by a pad byte.
    f.info = {{"INAM", "Heat 3"}, {"ICMT", "Dogs 1 to 6!"}, {"ISFT", "Kestrune test writer"}};
    // JUNK is 13 bytes and needs a pad byte, JUNQ is 6 and needs none; the ZKXM chunk stands
    // between the INFO list and them.
    f.before_movi = {riff::zkxm_chunk("<not info/>"), riff::chunk("JUNK", riff::Bytes(13, 0)),
                     riff::chunk("JUNQ", riff::Bytes(6, 0))};
    return f;
}

TEST_F(AviInfoTest, VideoAndAudioStreamsAndTheInfoList) {
    const std::string path = write(video_with_audio());
    ASSERT_TRUE(info.ReadFile(path));
    EXPECT_TRUE(info.AVI_valid());
    EXPECT_FALSE(info.iavs());
    EXPECT_EQ(info.Width(), 64);
    EXPECT_EQ(info.Height(), 48);
    // 25 comes from the writer's 40000 microseconds per frame.
    EXPECT_EQ(info.FrameRate(), 25);
    EXPECT_EQ(info.NumFrames(), 5);
    EXPECT_EQ(info.NumStreams(), 2);
    EXPECT_EQ(info.PlayLength(), 0);  // 5 frames of 40 ms: 0.2 s
    EXPECT_EQ(info.VideoCodec(), "MJPG");
    EXPECT_EQ(info.BitDepth(), 24);
    // 40 bytes is a bitmap info header; byte 4 is the low byte of its width field.
    ASSERT_EQ(info.bmi_address().size(), 40u);
    EXPECT_EQ(info.bmi_address()[4], 64);
    EXPECT_TRUE(info.HasAudio());
    EXPECT_EQ(info.AudioCodec(), std::string(4, '\0'));
    EXPECT_EQ(info.AudioFormat(), "Microsoft PCM");
    EXPECT_EQ(info.Channels(), 2);
    EXPECT_EQ(info.SamplesPerSec(), 48000);
    EXPECT_EQ(info.BytePerSec(), 192000);
    // The ZKXM chunk does not count as filler; only JUNK (13 + 1) and JUNQ (6) do.
    EXPECT_EQ(info.PadBytes(), 14 + 6);  // the 13-byte filler counts with its pad byte
    EXPECT_EQ(info.PadBytes(), layout.pad_bytes);
    EXPECT_EQ(info.MovieOffset(), layout.movi_type);
    EXPECT_EQ(info.IndexOffset(), layout.idx1);

    // The INFO items in list order; the header chunk after the list is no INFO item.
    std::vector<int32_t> ids;
    // GetInfoList fills ids and returns how many items there are.
    ASSERT_EQ(info.GetInfoList(ids), 3);
    EXPECT_EQ(ids, (std::vector<int32_t>{cc("INAM"), cc("ICMT"), cc("ISFT")}));
    EXPECT_EQ(info.QueryInfo(cc("INAM")), "Heat 3");
    EXPECT_EQ(info.QueryInfo(cc("ICMT")), "Dogs 1 to 6!");
    EXPECT_EQ(info.QueryInfo(cc("ISFT")), "Kestrune test writer");
    // An id with no INFO item gives an empty string.
    EXPECT_EQ(info.QueryInfo(cc("ZKXM")), "");
    EXPECT_TRUE(read_errors.empty());
}

TEST_F(AviInfoTest, LongerPlayLengthsAreRoundedSeconds) {
    AviFile f = riff::video(16, 16, 3, "MJPG");
    f.avih.total_frames = 1000;  // 40 s
    f.avih.micro_sec_per_frame = 41700;  // 41.7 s
    ASSERT_TRUE(info.ReadFile(write(f)));
    // 1000 frames of 41700 microseconds is 41.7 s, which rounds up to 42.
    EXPECT_EQ(info.PlayLength(), 42);
    // 1000000 / 41700 is 23.98; the frame rate is truncated, whereas the play length is rounded.
    EXPECT_EQ(info.FrameRate(), 23);  // whole part of 23.98
}

TEST_F(AviInfoTest, ZeroMicrosecondsPerFrameGivesNoFrameRate) {
    AviFile f = riff::video(32, 32, 2, "MJPG");
    // With zero there is nothing to divide by; both derived values stay 0, and the rest of the
    // header is still read.
    f.avih.micro_sec_per_frame = 0;
    ASSERT_TRUE(info.ReadFile(write(f)));
    EXPECT_EQ(info.FrameRate(), 0);
    EXPECT_EQ(info.PlayLength(), 0);
    EXPECT_EQ(info.Width(), 32);
}

TEST_F(AviInfoTest, FilesThatAreNotAVIFilesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(AviFile&)> change;
    };
    const Case cases[] = {
        {"RIFF id", [](AviFile& f) { f.riff_id = "RIFX"; }},
        {"form type", [](AviFile& f) { f.riff_type = "WAVE"; }},
        {"no streams list", [](AviFile& f) { f.streams.clear(); }},  // still valid headers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read_errors.clear();
        AviFile f = riff::video(16, 16, 2);
        c.change(f);
        const bool ok = info.ReadFile(write(f));
        // With the streams removed the headers are still correct, so the read succeeds; refusals
        // come from the RIFF id and the form type.
        if (std::string(c.name) == "no streams list") {
            EXPECT_TRUE(ok);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(info.AVI_valid());
        // Each refused file adds exactly one message.
        EXPECT_EQ(read_errors, std::vector<std::string>{"Incorrect AVI header"});
    }
    // A file too short for the headers, and one of other bytes entirely.
    for (const riff::Bytes& bytes : {riff::Bytes{'R', 'I', 'F', 'F'}, riff::Bytes(200, 'x')}) {
        read_errors.clear();
        const std::string path = dir.file("short.avi");
        // A 4-byte file and 200 bytes of 'x' both reach the header check and get the same message
        // as a bad id.
        write_file_bytes(path, bytes);
        EXPECT_FALSE(info.ReadFile(path));
        EXPECT_EQ(read_errors, std::vector<std::string>{"Incorrect AVI header"});
    }
    // No file, or an empty one.
    read_errors.clear();
    // A missing file and an empty file give the same message; the list is not cleared between
    // them, so it ends with two entries.
    EXPECT_FALSE(info.ReadFile(dir.file("missing.avi")));
    write_file_bytes(dir.file("empty.avi"), {});
    EXPECT_FALSE(info.ReadFile(dir.file("empty.avi")));
    EXPECT_EQ(read_errors, (std::vector<std::string>{"File not found or contains no data!",
                                                      "File not found or contains no data!"}));
}

TEST_F(AviInfoTest, WithoutAMovieListEveryPropertyIsCleared) {
    // First a good file, so that there is something to clear.
    ASSERT_TRUE(info.ReadFile(write(video_with_audio())));
    AviFile f = video_with_audio();
    f.with_movi = false;
    // All the headers are there, but with no movie list the read fails.
    EXPECT_FALSE(info.ReadFile(write(f, "nomovi.avi")));
    EXPECT_FALSE(info.AVI_valid());
    EXPECT_FALSE(info.HasVideo());
    EXPECT_FALSE(info.HasAudio());
    EXPECT_EQ(info.Width(), 0);
    EXPECT_EQ(info.Height(), 0);
    EXPECT_EQ(info.NumStreams(), 0);
    EXPECT_EQ(info.VideoCodec(), "");
    EXPECT_EQ(info.AudioFormat(), "");
    // Even the file name is cleared, though the file was opened.
    EXPECT_EQ(info.FileName(), "");
    EXPECT_EQ(info.FileSize(), 0);
    EXPECT_EQ(info.MovieOffset(), 0);
    EXPECT_EQ(info.IndexOffset(), 0);
    EXPECT_EQ(info.PadBytes(), 0);
    std::vector<int32_t> ids;
    EXPECT_EQ(info.GetInfoList(ids), 0);
    EXPECT_TRUE(ids.empty());
}

TEST_F(AviInfoTest, ChunksOfOddLengthAreSteppedOverWithTheirPadByte) {
    // An odd-length unknown chunk before the movie list: without the pad byte the walk
    // would land one byte early and miss the list.
    AviFile f = riff::video(16, 16, 3);
    // The 7-byte chunk takes 8 bytes with its pad; only JUNK counts as filler, 3 bytes plus its
    // pad byte, giving 4.
    f.before_movi = {riff::chunk("abcd", riff::Bytes(7, 'z')), riff::chunk("JUNK", riff::Bytes(3, 0))};
    ASSERT_TRUE(info.ReadFile(write(f)));
    EXPECT_EQ(info.MovieOffset(), layout.movi_type);
    EXPECT_EQ(info.IndexOffset(), layout.idx1);
    EXPECT_EQ(info.PadBytes(), 4);
}

TEST_F(AviInfoTest, PalettesAreCappedAt256ColoursAndAtTheFile) {
    std::vector<uint32_t> pal(256);
    // Entry i is i times 0x00010203, so each entry differs and a shifted or reordered palette
    // fails the comparison.
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = 0x00010203u * static_cast<uint32_t>(i);
    struct Case {
        uint16_t bits;
        uint32_t clr_used;
        size_t stored;
        size_t expected;
    };
    // 0xFFFFFFFF is -1 when read as a signed count; 4 bits with one colour in use still gives 16
    // entries.
    const Case cases[] = {
        {8, 0, 256, 256},          // 2^8 colours
        {4, 0, 16, 16},            // 2^4 colours
        {4, 1, 16, 16},            // a count below 2 means 2^bits
        {8, 5, 5, 5},              // the count in use
        {8, 100000, 256, 256},     // never more than 256
        {8, 0xFFFFFFFF, 256, 256}, // nor for a count that reads as negative
        {24, 0, 0, 0},             // no palette above 8 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.clr_used << " used");
        AviFile f = riff::video(16, 16, 2, "DIB ");
        f.streams[0].strf = riff::bitmap_info(16, 16, c.bits, "", c.clr_used,
                                              std::vector<uint32_t>(pal.begin(), pal.begin() + static_cast<long>(c.stored)));
        ASSERT_TRUE(info.ReadFile(write(f)));
        // An assertion stops at the first wrong entry instead of reporting up to 256 failures.
        ASSERT_EQ(info.Palette().size(), c.expected);
        for (size_t i = 0; i < c.expected; ++i) ASSERT_EQ(info.Palette()[i], pal[i]) << i;
        EXPECT_EQ(info.VideoCodec(), "DIB ");
    }

    // A palette that claims more colours than the file holds: no more than the file gives.
    AviFile cut = riff::video(16, 16, 2, "DIB ");
    cut.with_movi = false;
    cut.with_idx1 = false;
    // The header claims 200 colours, but only 10 are written, and with no movie list or index the
    // file ends soon after them.
    cut.streams[0].strf = riff::bitmap_info(16, 16, 8, "", 200, std::vector<uint32_t>(pal.begin(), pal.begin() + 10));
    // build is used here rather than write(), so layout is not updated for this file.
    riff::Bytes bytes = riff::build(cut).bytes;
    const std::string path = dir.file("cut.avi");
    write_file_bytes(path, bytes);
    EXPECT_FALSE(info.ReadFile(path));  // no movie list; the walk still reads the palette
    EXPECT_LE(info.Palette().size(), 10u);
}

TEST_F(AviInfoTest, AFourZeroHandlerTakesTheCompressionField) {
    // Four zero bytes in the stream header's handler send the parser to the bitmap info's
    // compression field for the codec.
    AviFile f = riff::video(16, 16, 2, std::string(4, '\0'));
    f.streams[0].strf = riff::bitmap_info(16, 16, 24, "HFYU");
    ASSERT_TRUE(info.ReadFile(write(f)));
    EXPECT_EQ(info.VideoCodec(), "HFYU");
}

TEST_F(AviInfoTest, LengthsThatPassTheFileEndReadWhatTheFileHolds) {
    // An INFO item whose length field is far larger than the file: its text is what the file
    // holds, and the walk ends there.
    AviFile f = riff::video(16, 16, 2);
    f.info = {{"INAM", "Heat"}};
    riff::Bytes bytes = riff::build(f).bytes;
    // The INFO list begins with 12 bytes ("LIST", size, "INFO"), so item is where the INAM chunk
    // starts, and its size field is at item+4 to item+7.
    const size_t item = static_cast<size_t>(riff::build(f).info_list) + 12;
    // Low byte first, the four bytes give a length of 0x7FFFFFF0.
    bytes[item + 4] = 0xF0;
    bytes[item + 5] = 0xFF;
    bytes[item + 6] = 0xFF;
    bytes[item + 7] = 0x7F;
    const std::string path = dir.file("long.avi");
    write_file_bytes(path, bytes);
    // The read fails because the movie list lies beyond where that length points.
    EXPECT_FALSE(info.ReadFile(path));  // the movie list lies beyond the item
    // And a negative length ends the walk at once.
    bytes[item + 7] = 0x80;
    write_file_bytes(path, bytes);
    EXPECT_FALSE(info.ReadFile(path));
}

TEST_F(AviInfoTest, ReadingNeverChangesTheFileAndWorksOnReadOnlyFiles) {
    const std::string path = write(video_with_audio());
    // 0444 removes write permission for everyone, so a read that opened the file for writing would
    // fail.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto before = read_file_bytes(path);
    ASSERT_TRUE(info.ReadFile(path));
    // The bytes are compared in full, not just the size or the time the file was changed.
    EXPECT_EQ(read_file_bytes(path), before);
}

// ---------------------------------------------------------------------------------------
// Files written by libavformat

TEST_F(AviInfoTest, DVFileWrittenByLibavformat) {
    const std::string path = dir.file("libav_dv.avi");
    LibavAvi spec;
    spec.kind = LibavAvi::Kind::DV;
    spec.frames = 4;
    spec.metadata = {{"title", "Heat 3"}, {"comment", "Dogs 1 to 6"}, {"artist", "Kestrune"}};
    // The writer returns an empty string when it succeeds, so any other text is its error.
    ASSERT_EQ(write_libav_avi(path, spec), "");
    ASSERT_TRUE(info.ReadFile(path));
    EXPECT_TRUE(info.AVI_valid());
    EXPECT_TRUE(info.HasVideo());
    // Lower-casing accepts the DV FourCC in either letter case.
    EXPECT_EQ(LCase(info.VideoCodec()), "dvsd");
    EXPECT_EQ(info.CodecToName(info.VideoCodec()), "Pinacle systems DV");
    EXPECT_EQ(info.Width(), 720);
    EXPECT_EQ(info.Height(), 576);
    EXPECT_EQ(info.FrameRate(), 25);
    EXPECT_EQ(info.NumFrames(), 4);
    // The file holds the DV video stream and an audio stream.
    EXPECT_EQ(info.NumStreams(), 2);
    EXPECT_TRUE(info.HasAudio());
    EXPECT_EQ(info.AudioFormat(), "Microsoft PCM");
    EXPECT_EQ(info.Channels(), 2);
    EXPECT_EQ(info.SamplesPerSec(), 48000);
    EXPECT_EQ(info.BytePerSec(), 192000);
    EXPECT_GT(info.IndexOffset(), info.MovieOffset());
    // FileSize must agree with the size found by a separate helper.
    EXPECT_EQ(info.FileSize(), Large_File_Size(path));
    // "Heat 3" and its zero byte make an item of odd length.
    EXPECT_EQ(info.QueryInfo(cc("INAM")), "Heat 3");
    EXPECT_EQ(info.QueryInfo(cc("ICMT")), "Dogs 1 to 6");
    EXPECT_EQ(info.QueryInfo(cc("IART")), "Kestrune");
    std::vector<int32_t> ids;
    // At least the three items set above must be present; the library may add others.
    EXPECT_GE(info.GetInfoList(ids), 3);
}

TEST_F(AviInfoTest, MotionJpegFileWrittenByLibavformat) {
    const std::string path = dir.file("libav_mjpeg.avi");
    LibavAvi spec;
    spec.kind = LibavAvi::Kind::MJPEG;
    spec.frames = 6;
    spec.width = 176;
    spec.height = 144;
    spec.metadata = {{"title", "Odd"}, {"copyright", "Club 2026"}};
    ASSERT_EQ(write_libav_avi(path, spec), "");
    ASSERT_TRUE(info.ReadFile(path));
    EXPECT_EQ(info.VideoCodec(), "MJPG");
    EXPECT_EQ(info.CodecToName(info.VideoCodec()), "Motion JPEG");
    EXPECT_EQ(info.Width(), 176);
    EXPECT_EQ(info.Height(), 144);
    EXPECT_EQ(info.BitDepth(), 24);
    EXPECT_EQ(info.FrameRate(), 25);
    EXPECT_EQ(info.NumFrames(), 6);
    EXPECT_TRUE(info.HasAudio());
    EXPECT_EQ(info.QueryInfo(cc("INAM")), "Odd");
    EXPECT_EQ(info.QueryInfo(cc("ICOP")), "Club 2026");
    EXPECT_EQ(clsAVIInfo::GetInfoName(cc("ICOP")), "Copyright");
}

}  // namespace
}  // namespace kestrune::ktest
