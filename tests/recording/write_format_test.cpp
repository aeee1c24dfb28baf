// The byte layout of the header block and of a slot's fixed part.
#include <gtest/gtest.h>

#include <string>

#include "recording/zk3_format.h"

namespace kestrune {
namespace {

// The text includes the byte 0xE9, under the document's iso-8859-1 encoding, and must round-trip
// byte for byte.
TEST(Zk3Format, HeaderBlockStoresTextTagsAndZeroFill) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZKX_header>\xe9</ZKX_header>";
    const zk3::HeaderBytes b = zk3::serialise_header(zk3::make_header(text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 4), "ZKX3");
    EXPECT_EQ(b[4], 0x10);  // 32016 = 0x7D10, little-endian
    EXPECT_EQ(b[5], 0x7D);
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[7], 0);
    EXPECT_EQ(zk3::get_i32(b.data() + 8), static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 12), text.size()), text);
    // serialise_header alone writes no seal or copy, so the field after the text is zero right up
    // to the end tag, unlike a file the handler writes.
    for (size_t i = 12 + text.size(); i < 32012; ++i) ASSERT_EQ(b[i], 0) << "at " << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 32012), 4), "ZKXX");

    const zk3::ZK3_Header_Type back = zk3::parse_header(b.data());
    // Header_Len reads back the block size stored at offset 4.
    EXPECT_EQ(back.Header_Len, 32016);
    EXPECT_EQ(zk3::header_text8(back), text);
}

TEST(Zk3Format, TextAtAndPastTheFieldSize) {
    // Exactly 32000 characters fill the field without a terminator.
    const std::string full(32000, 'a');
    zk3::HeaderBytes b = zk3::serialise_header(zk3::make_header(full));
    EXPECT_EQ(zk3::get_i32(b.data() + 8), 32000);
    // The last field byte, 32011, holds text, and the end tag at 32012 is intact.
    EXPECT_EQ(b[12 + 31999], 'a');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 32012), 4), "ZKXX");
    EXPECT_EQ(zk3::header_text8(zk3::parse_header(b.data())), full);

    // One more leaves the field all zero, the length unclipped.
    b = zk3::serialise_header(zk3::make_header(std::string(32001, 'a')));
    // A text of 32001 bytes is not stored at all; only its length is.
    EXPECT_EQ(zk3::get_i32(b.data() + 8), 32001);
    for (int i = 12; i < 32012; ++i) ASSERT_EQ(b[static_cast<size_t>(i)], 0);
}

// header_text8 takes at most XML_Len bytes and stops at the first zero. A length of 2 gives "ab"
// and zero or negative gives nothing, while 100 or 999999 stop after "abc", where the field's
// zeros begin.
TEST(Zk3Format, StoredTextNeverReadPastTheFieldOrAZero) {
    zk3::ZK3_Header_Type h = zk3::make_header("abc");
    struct Case {
        int32_t xml_len;
        std::string expected;
    } cases[] = {{3, "abc"}, {2, "ab"}, {0, ""}, {-5, ""}, {100, "abc"}, {999999, "abc"}};
    for (const Case& c : cases) {
        h.XML_Len = c.xml_len;
        EXPECT_EQ(zk3::header_text8(h), c.expected) << c.xml_len;
    }
    // With no zero in the field, a length of 40000 is still cut to the 32000-byte field.
    h.XML_Text.fill('x');  // no zero at all: at most the field
    h.XML_Len = 40000;
    EXPECT_EQ(zk3::header_text8(h).size(), 32000u);
}

TEST(Zk3Format, SlotHeadLayout) {
    zk3::SlotHead s;
    s.Start_Tag = {'R', 'G', 'B', 'S'};
    s.Capture_Mill = -2;  // ticks past 2^31 are stored as their 32-bit pattern
    s.Capture_Delta = 40;
    s.Capture_Local = 52200123;
    s.Used_Quality = 68;
    s.JPEG_size = 40123;
    s.Data_Tag = {'R', 'G', 'B', 'E'};
    s.Dims = 1;
    s.Element_Count = 45000;
    s.Lower_Bound = 1;
    uint8_t b[zk3::kSlotHeadSize];
    zk3::serialise_slot_head(s, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "RGBS");
    // -2 is FE FF FF FF little-endian at offsets 8 to 11, and the two end bytes are checked.
    EXPECT_EQ(b[8], 0xFE);
    EXPECT_EQ(b[11], 0xFF);
    EXPECT_EQ(zk3::get_i32(b + 12), 40);
    EXPECT_EQ(zk3::get_i32(b + 16), 52200123);
    EXPECT_EQ(zk3::get_i32(b + 24), 68);
    EXPECT_EQ(zk3::get_i32(b + 32), 40123);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 40), 4), "RGBE");
    // Dims is the one 16-bit field here, so Element_Count starts two bytes later, at 46.
    EXPECT_EQ(zk3::get_i16(b + 44), 1);
    EXPECT_EQ(zk3::get_i32(b + 46), 45000);
    EXPECT_EQ(zk3::get_i32(b + 50), 1);

    const zk3::SlotHead back = zk3::parse_slot_head(b);
    EXPECT_EQ(back.Capture_Mill, -2);
    EXPECT_EQ(back.JPEG_size, 40123);
    EXPECT_EQ(back.Element_Count, 45000);
}

// Offsets go past 2^31 - 1: for 32767 slots of 1005058 bytes, the last starts at 32016 + 32766 ×
// 1005058, about 32.9 billion.
TEST(Zk3Format, SlotArithmeticUsesSixtyFourBits) {
    // slot_size adds 58 bytes to the element count.
    EXPECT_EQ(zk3::slot_size(45000), 45058);
    // Slots count from 1, and slot 1 starts right after the 32016-byte header block.
    EXPECT_EQ(zk3::slot_offset(1, 45058), 32016);
    // Slot 3 starts at 32016 + 2 × 45058 = 122132.
    EXPECT_EQ(zk3::slot_offset(3, 45058), 122132);
    // 32767 slots of a 1 MB room lie far beyond 2 GB.
    EXPECT_EQ(zk3::slot_offset(32767, zk3::slot_size(1005000)), 32016 + int64_t{32766} * 1005058);
}

}  // namespace
}  // namespace kestrune
