/*
 * Converts the .zk3 header block and frame-slot heads between their in-memory structs and the
 * fixed little-endian byte layout, placing each field at the offset constants declared in the
 * header. make_header builds a block from header text, and serialise_header and parse_header
 * mirror each other field by field. header_text8 recovers the text from a parsed block.
 * block_of_primary rebuilds a whole block from sealed primary bytes. slot_head_of copies a sample
 * record's fixed fields and adds the one-dimensional array description.
 */
#include "recording/zk3_format.h"

#include <algorithm>
#include <cstring>

namespace kestrune::zk3 {

ZK3_Header_Type make_header(std::string_view text8) {
    ZK3_Header_Type h;
    std::memcpy(h.Tag.data(), kHeaderTag, 4);
    h.Header_Len = kHeaderBlockSize;
    // XML_Len keeps the full text length, clipped only at INT32_MAX, so a 40000-character text
    // still records 40000.
    h.XML_Len = static_cast<int32_t>(std::min<size_t>(text8.size(), INT32_MAX));
    // A text longer than 32000 bytes is not copied, so XML_Text stays all zero from its value
    // initialisation.
    if (text8.size() <= static_cast<size_t>(kXmlTextSize))
        std::memcpy(h.XML_Text.data(), text8.data(), text8.size());
    std::memcpy(h.End_Tag.data(), kHeaderEndTag, 4);
    return h;
}

// out must have room for kHeaderBlockSize bytes; the whole 32000-byte text area is written, zero
// fill included.
void serialise_header(const ZK3_Header_Type& h, uint8_t* out) {
    std::memcpy(out + kOffTag, h.Tag.data(), 4);
    put_i32(out + kOffHeaderLen, h.Header_Len);
    put_i32(out + kOffXmlLen, h.XML_Len);
    std::memcpy(out + kOffXmlText, h.XML_Text.data(), kXmlTextSize);
    std::memcpy(out + kOffEndTag, h.End_Tag.data(), 4);
}

HeaderBytes serialise_header(const ZK3_Header_Type& h) {
    HeaderBytes b{};
    serialise_header(h, b.data());
    return b;
}

ZK3_Header_Type parse_header(const uint8_t* in) {
    ZK3_Header_Type h;
    std::memcpy(h.Tag.data(), in + kOffTag, 4);
    h.Header_Len = get_i32(in + kOffHeaderLen);
    h.XML_Len = get_i32(in + kOffXmlLen);
    std::memcpy(h.XML_Text.data(), in + kOffXmlText, kXmlTextSize);
    std::memcpy(h.End_Tag.data(), in + kOffEndTag, 4);
    return h;
}

std::string header_text8(const ZK3_Header_Type& h) {
    // A negative XML_Len yields no bytes and 40000 is cut to 32000, so the read never leaves
    // XML_Text.
    const int32_t n = std::clamp<int32_t>(h.XML_Len, 0, kXmlTextSize);
    const auto* p = reinterpret_cast<const char*>(h.XML_Text.data());
    const void* z = std::memchr(p, 0, static_cast<size_t>(n));
    // The text ends at the first zero byte inside the first n bytes. For example, XML_Len 10 over
    // "abc" followed by zeros gives "abc".
    const size_t len = z ? static_cast<size_t>(static_cast<const char*>(z) - p) : static_cast<size_t>(n);
    return std::string(p, len);
}

HeaderBytes block_of_primary(std::span<const uint8_t> primary) {
    HeaderBytes b{};
    // At most 32012 bytes are taken, which is everything before the end tag. A shorter span leaves
    // the remaining bytes zero.
    std::memcpy(b.data(), primary.data(), std::min(primary.size(), size_t{kOffEndTag}));
    // The end tag is always written, even when primary was short.
    std::memcpy(b.data() + kOffEndTag, kHeaderEndTag, 4);
    return b;
}

// out needs kSlotHeadSize (54) bytes; the JPEG room and the "RGBF" tag are left to the caller.
void serialise_slot_head(const SlotHead& s, uint8_t* out) {
    std::memcpy(out + kSlotOffStartTag, s.Start_Tag.data(), 4);
    put_i16(out + kSlotOffSampleLen, s.Sample_Len);
    put_i16(out + kSlotOffSampleFlag, s.Sample_Flag);
    put_i32(out + kSlotOffCaptureMill, s.Capture_Mill);
    put_i32(out + kSlotOffCaptureDelta, s.Capture_Delta);
    put_i32(out + kSlotOffCaptureLocal, s.Capture_Local);
    put_i32(out + kSlotOffReserved, s.Reserved);
    put_i32(out + kSlotOffUsedQuality, s.Used_Quality);
    put_i16(out + kSlotOffCaptureX, s.Capture_X);
    put_i16(out + kSlotOffCaptureY, s.Capture_Y);
    put_i32(out + kSlotOffJpegSize, s.JPEG_size);
    put_i32(out + kSlotOffHdmiEvents, s.HDMI_events);
    std::memcpy(out + kSlotOffDataTag, s.Data_Tag.data(), 4);
    put_i16(out + kSlotOffDims, s.Dims);
    put_i32(out + kSlotOffCount, s.Element_Count);
    put_i32(out + kSlotOffLower, s.Lower_Bound);
}

SlotHead parse_slot_head(const uint8_t* in) {
    SlotHead s;
    std::memcpy(s.Start_Tag.data(), in + kSlotOffStartTag, 4);
    s.Sample_Len = get_i16(in + kSlotOffSampleLen);
    s.Sample_Flag = get_i16(in + kSlotOffSampleFlag);
    s.Capture_Mill = get_i32(in + kSlotOffCaptureMill);
    s.Capture_Delta = get_i32(in + kSlotOffCaptureDelta);
    s.Capture_Local = get_i32(in + kSlotOffCaptureLocal);
    s.Reserved = get_i32(in + kSlotOffReserved);
    s.Used_Quality = get_i32(in + kSlotOffUsedQuality);
    s.Capture_X = get_i16(in + kSlotOffCaptureX);
    s.Capture_Y = get_i16(in + kSlotOffCaptureY);
    s.JPEG_size = get_i32(in + kSlotOffJpegSize);
    s.HDMI_events = get_i32(in + kSlotOffHdmiEvents);
    std::memcpy(s.Data_Tag.data(), in + kSlotOffDataTag, 4);
    s.Dims = get_i16(in + kSlotOffDims);
    s.Element_Count = get_i32(in + kSlotOffCount);
    s.Lower_Bound = get_i32(in + kSlotOffLower);
    return s;
}

SlotHead slot_head_of(const RGB_Sample_Type& u, int32_t room) {
    SlotHead head;
    head.Start_Tag = u.Start_Tag;
    head.Sample_Len = u.Sample_Len;
    head.Sample_Flag = u.Sample_Flag;
    head.Capture_Mill = u.Capture_Mill;
    head.Capture_Delta = u.Capture_Delta;
    head.Capture_Local = u.Capture_Local;
    head.Reserved = u.Reserved;
    head.Used_Quality = u.Used_Quality;
    head.Capture_X = u.Capture_X;
    head.Capture_Y = u.Capture_Y;
    head.JPEG_size = u.JPEG_size;
    head.HDMI_events = u.HDMI_events;
    head.Data_Tag = u.Data_Tag;
    // The array description is always fixed: one dimension, lower bound 1 and element count room,
    // which gives slot_size(room) = room + 58.
    head.Dims = 1;
    head.Element_Count = room;
    head.Lower_Bound = 1;
    return head;
}

}  // namespace kestrune::zk3
