// The general report for every kind of file and the dump of a header text.
#include <fstream>

#include "recording/reports.h"
#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

class ExtraReadReportsTest : public ReadTest {};

std::string mb1(int64_t bytes) {
    return Report_Number_Text(std::nearbyint(static_cast<double>(bytes) / 1048576.0 * 10.0) / 10.0);
}

TEST_F(ExtraReadReportsTest, PropertyStringOfARecording) {
    Zk3Recording rec = make_zk3_recording(4, 880, 400);
    rec.rotated = true;
    rec.interlaced = true;
    rec.fps = 50;
    rec.room = 600000;  // about 2.4 MB
    rec.comment = "Windy";
    const std::string path = write(rec);
    const int64_t L = static_cast<int64_t>(read_file_bytes(path).size());
    ASSERT_TRUE(handler.Open_File(path));
    const std::string expected = "File name : " + path + "\r\n" +
                                 "File size= " + mb1(L) + " mByte\r\n" +
                                 "File_size: " + mb1(L) + " MB\r\n" +
                                 "Progressive : False\r\n"
                                 "Frames : 4\r\n"
                                 "Dimensions : 880*400\r\n"
                                 "Rotated : True\r\n"
                                 "Fourcc : IJL\r\n"
                                 "Codec : Intel\r\n"
                                 "Quality : 80\r\n"
                                 "Measured fps : 50\r\n"
                                 "Phidget serial  : " +
                                 handler.Phidget_serial() + "\r\n" + "Comment : Windy\r\n";
    EXPECT_EQ(handler.Legacy().Property_String(), expected);
    EXPECT_NE(mb1(L), "0");
}

TEST_F(ExtraReadReportsTest, PropertyStringOfOtherKindsAndWithoutAFile) {
    // Nothing held: the name and size lines only.
    EXPECT_EQ(handler.Legacy().Property_String(), "File name : \r\nFile size= 0 mByte\r\n");

    // A DV file's lines come from the object's values (nothing reads DV files here).
    const std::string dv = dir.file("clip.dv");
    write_file_bytes(dv, std::vector<uint8_t>(3 * 1048576, 0));
    handler.File_name(dv);
    EXPECT_EQ(handler.Legacy().Property_String(), "File name : " + dv + "\r\nFile size= 3 mByte\r\n" +
                                             "Num frames = 0\r\nDimensions w*h = 0 * 0\r\nNTSC: False\r\n" +
                                             "Clip length = 0 sec\r\n");

    // A ".zk1" file's lines come from the object's values too (no file is open here).
    const std::string zk1 = dir.file("other.zk1");
    write_file_bytes(zk1, std::vector<uint8_t>(1048576, 0));
    handler.File_name(zk1);
    EXPECT_EQ(handler.Legacy().Property_String(),
              "File name : " + zk1 + "\r\nFile size= 1 mByte\r\nNum frames = 0\r\nNum streams = 0\r\n" +
                  "Clip length = 0 sec\r\nDimensions w*h = 0 * 0\r\nNTSC: False\r\nWide-screen = False\r\n" +
                  "Rotated = False\r\nFourcc = 0\r\nFps = 0\r\nComment1= \r\nSubject name = \r\n");

    // The kinds without lines of their own report the name and size only.
    for (const char* ext : {"zk4", "avi"}) {
        const std::string p = dir.file(std::string("other.") + ext);
        write_file_bytes(p, std::vector<uint8_t>(1048576, 0));
        handler.File_name(p);
        EXPECT_EQ(handler.Legacy().Property_String(), "File name : " + p + "\r\nFile size= 1 mByte\r\n");
    }
}

TEST_F(ExtraReadReportsTest, DumpOfAHeaderTextHoldsExactlyTheText) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a>\xE9t\xE9</a>";
    const std::string path = handler.Legacy().Dump_XML_String(text);
    EXPECT_EQ(path.substr(path.size() - 12), "/dumpxml.xml");
    auto bytes = read_file_bytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

    // A shorter dump leaves nothing of the longer one behind it.
    EXPECT_EQ(handler.Legacy().Dump_XML_String("<b/>"), path);
    bytes = read_file_bytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<b/>");
}

}  // namespace
}  // namespace kestrune::ktest
