// Per-frame data of the older recording kinds: the text stream of an AVI file (a second
// stream of "01db" chunks, one per frame) and the trace points kept in an 88-byte record
// inside each DV-kind frame, with the frame reader these operations read through.
//
// Writes go through a read-write descriptor of their own (never creating a file) and
// change only the bytes they mean: the text chunk's bytes, or the 88 bytes of a trace
// record. Text positions follow the index base found when the index was read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/number_text.h"
#include "core/trace.h"
#include "header/xml_header.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/legacy_file.h"
#include "recording/le_bytes.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

using le::four;
using le::get_u32;

using legacy_file::Fd;
using legacy_file::length_of;

// These kinds pack fixed-size DV frames, stream by stream, after a data start offset.
bool multi_kind(const std::string& s) { return s == "sdv" || s == "zk1" || s == "zk2"; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading frames

bool cls_VideoFile_legacy::Frame_Data_Place(int32_t n, int16_t stream, int64_t& at, int64_t& len, int64_t size) {
    // Where the frame reader reads frame n from, without reading it.
    const std::string& s = H.m_file_suffix;
    // Frames count from 1. A negative size means the file is measured here; the loops pass one
    // measured size for all their frames.
    if (H.m_fd < 0 || n < 1 || n > H.m_Read.Num_Frames) return false;
    if (size < 0) size = length_of(H.m_fd);
    if (s == "dv") {
        // A .dv file holds same-size frames back to back: with Frame_Size 120000, frame 3 starts
        // at byte 240000.
        len = m_Extra.DV.Frame_Size;
        if (len < 1) return false;
        at = int64_t{n - 1} * len;
    } else if (multi_kind(s)) {
        // A stream below 1 is treated as stream 1.
        const int32_t st = stream < 1 ? 1 : stream;
        const int32_t streams = H.m_Read.Num_Streams;
        if (st > streams) return false;
        const int64_t start = s == "sdv" ? int64_t{m_Frames.SDV.Data_Offset} : m_Frames.Multi_Data_Start;
        len = kDV_Frame_Bytes;
        // Streams interleave inside each frame: with 2 streams, frame 3 of stream 2 lies at start
        // + 4 + 1 = 5 frame sizes.
        at = start + int64_t{n - 1} * kDV_Frame_Bytes * streams + int64_t{st - 1} * kDV_Frame_Bytes;
    } else if (s == "avi") {
        int64_t head = 0;
        int64_t payload = 0;
        if (!AVI_Index_Entry(n, head, payload)) return false;
        uint8_t ck[8];
        // The 8-byte chunk header must lie inside the file and carry a video chunk id. The payload
        // follows it, with its length in bytes 4 to 7.
        if (head < 0 || head + 8 > size || file_io::read_exact(H.m_fd, ck, 8, head) != 0) return false;
        if (!Is_AVI_Video_Chunk(four(ck))) return false;
        at = head + 8;
        len = get_u32(ck + 4);
    } else {
        return false;
    }
    // A place is reported only when it lies wholly inside the file.
    return at >= 0 && len >= 0 && at + len <= size;
}

std::span<const uint8_t> cls_VideoFile_legacy::Current_Frame_Data() const {
    if (!m_Frames.Frame_Valid) return {};
    if (H.m_file_suffix == "avi") {
        const auto& b = m_Extra.Single_Frame_Buffer;
        // The AVI buffer begins with the 8-byte chunk header, which is skipped; a buffer of 8
        // bytes or fewer gives an empty span.
        return b.size() > 8 ? std::span<const uint8_t>(b).subspan(8) : std::span<const uint8_t>{};
    }
    return m_Extra.Multi_Stream_Buffer;
}

// ---------------------------------------------------------------------------------------
// The text stream

int64_t cls_VideoFile_legacy::Text_Chunk_Offset(int32_t entry, int32_t& length) const {
    const auto& ix = m_AVI.Index_1;
    // Entries count from 1 into Index_1; an entry outside the index raises err::SubscriptRange.
    if (entry < 1 || entry > static_cast<int32_t>(ix.size()))
        Raise(err::SubscriptRange, "Subscript out of range: text chunk " + std::to_string(entry));
    const cls_IDX& e = ix[static_cast<size_t>(entry - 1)];
    // The offset is widened through uint32 so values above 2 GiB stay positive. A movie-relative
    // base then adds the movie offset.
    int64_t head = int64_t{static_cast<uint32_t>(e.dwChunkOffset)};
    if (m_AVI.Base == AVI_Index_Base::Movie)
        head += m_AVI_Info.MovieOffset();
    else if (m_AVI.Base != AVI_Index_Base::Absolute)
        Raise(err::InvalidFileFormat, "The index of " + H.m_File_Name + " gives no known base for its offsets");
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no AVI file is open");
    uint8_t ck[8];
    // The 8 bytes at the computed place must read back as a "01db" chunk before its length from
    // the index is trusted.
    if (head < 0 || file_io::read_exact(H.m_fd, ck, 8, head) != 0 || four(ck) != "01db")
        Raise(err::InvalidFileFormat, "Text chunk " + std::to_string(entry) + " is not where the index says");
    // The length comes from the index entry, not from the chunk header, and it must end inside the
    // file.
    length = e.dwChunkLength;
    if (length < 0 || head + 8 + length > length_of(H.m_fd))
        Raise(err::InvalidFileFormat, "Text chunk " + std::to_string(entry) + " passes the end of the file");
    return head;
}

void cls_VideoFile_legacy::Read_Text_Chunk(int32_t n) {
    int32_t len = 0;
    const int64_t head = Text_Chunk_Offset(n, len);
    std::vector<uint8_t> data(static_cast<size_t>(len));
    Raise_If_Failed(file_io::read_exact(H.m_fd, data.data(), data.size(), head + 8), "Reading a text chunk failed");
    m_Append.Text_Buffer = std::move(data);
    // The payload starts at zero-based head + 8; the stored position is one past that.
    m_Append.Text_Chunk_Pos = head + 9;
    m_Append.Text_Chunk_Len = len;
}

void cls_VideoFile_legacy::Read_Text_Chunk_Of_Frame(int32_t n) {
    // A frame without its text chunk is still a frame: the text buffer is then empty.
    try {
        Read_Text_Chunk(n);
    } catch (const RuntimeError& e) {
        m_Append.Text_Buffer.clear();
        // The failure is traced, not raised, so reading the frame goes on.
        Trace("*Read_Frame, text chunk ", n, ": ", e.description());
    }
}

int16_t cls_VideoFile_legacy::Text_Length() const {
    if (!Has_Text_Stream()) return 0;
    // Only the first index entry's length is used, narrowed to 16 bits.
    const int32_t len = m_AVI.Index_1.front().dwChunkLength;
    if (len < INT16_MIN || len > INT16_MAX) Raise(err::Overflow, "Overflow: text chunk length " + std::to_string(len));
    return static_cast<int16_t>(len);
}

void cls_VideoFile_legacy::Rewrite_Text_Buffer(int16_t Frameno) {
    if (m_Extra.Drive_Type == 5) {
        prompter().message("AVI file is on CD-ROM!");
        return;
    }
    // A read-only file or flag gives a message and no write.
    if (H.m_Read_only || Is_ReadOnly(H.m_File_Name)) {
        prompter().message("AVI file is read only");
        return;
    }
    if (!Has_Text_Stream()) return;
    try {
        int32_t len = 0;
        const int64_t head = Text_Chunk_Offset(Frameno, len);
        const auto& b = m_Append.Text_Buffer;
        // A buffer longer than the chunk raises; the catch below traces it. A shorter buffer
        // overwrites only its own length and leaves the rest of the payload as it was.
        if (static_cast<int64_t>(b.size()) > len)
            Raise(err::InvalidCall, "The text buffer is longer than text chunk " + std::to_string(Frameno));
        Fd f{Open_For_Change("the text buffer")};
        Raise_If_Failed(file_io::write_all(f.fd, b.data(), b.size(), head + 8), "Writing the text buffer failed");
        m_Append.Text_Chunk_Pos = head + 9;
    } catch (const RuntimeError& e) {
        Trace("*Rewrite_Text_Buffer, ", e.description());
    }
}

std::span<const uint8_t> cls_VideoFile_legacy::Get_Text_buffer(int32_t Frameno, int32_t& Length) {
    if (!Has_Text_Stream()) {
        Length = 0;
        return {};
    }
    int32_t len = 0;
    const int64_t head = Text_Chunk_Offset(Frameno, len);
    std::vector<uint8_t> b(static_cast<size_t>(len));
    Raise_If_Failed(file_io::read_exact(H.m_fd, b.data(), b.size(), head), "Reading a text chunk failed");
    m_Append.Get_Buffer = std::move(b);
    Length = len;
    // The span points into Get_Buffer, so it stays valid only until the next call replaces that
    // buffer.
    return m_Append.Get_Buffer;
}

void cls_VideoFile_legacy::Put_Text_buffer(std::span<const uint8_t> buffer) {
    if (!Has_Text_Stream() || buffer.empty()) return;
    const std::vector<uint8_t> copy(buffer.begin(), buffer.end());
    int32_t len = 0;
    // The chunk is that of the frame in store. The buffer goes 12 bytes past the chunk head, so it
    // may hold at most the index length minus 12 bytes; a length of 100 allows 88.
    const int64_t head = Text_Chunk_Offset(m_Extra.Frame_in_store, len);
    m_Append.Text_Chunk_Pos = head + 1;
    m_Append.Text_Chunk_Len = len;
    if (static_cast<int64_t>(copy.size()) + 12 > len) {
        prompter().message("Text buffer overflow at rewrite!");
        return;
    }
    Fd f{Open_For_Change("the text buffer")};
    Raise_If_Failed(file_io::write_all(f.fd, copy.data(), copy.size(), head + 12), "Writing the text buffer failed");
}

// ---------------------------------------------------------------------------------------
// Trace records

size_t cls_VideoFile_legacy::Trace_Record::Slot(int32_t f, int32_t c) {
    if (f < 1 || f > 2 || c < 1 || c > 10)
        Raise(err::SubscriptRange, "Subscript out of range: field " + std::to_string(f) + ", channel " + std::to_string(c));
    // Slots interleave the two fields within each channel: channel c, field f gives (c-1)*2 +
    // (f-1), so channel 3, field 2 is slot 5.
    return static_cast<size_t>((c - 1) * 2 + (f - 1));
}

int16_t cls_VideoFile_legacy::Trace_Record::X(int32_t f, int32_t c) const {
    // The X values are 20 little-endian int16 at bytes 8..47 and the Y values are at 48..87, so
    // slot 5 has X at 18..19 and Y at 58..59.
    const size_t at = 8 + 2 * Slot(f, c);
    return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
}

int16_t cls_VideoFile_legacy::Trace_Record::Y(int32_t f, int32_t c) const {
    const size_t at = 48 + 2 * Slot(f, c);
    return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
}

void cls_VideoFile_legacy::Trace_Record::Set(int32_t f, int32_t c, int16_t x, int16_t y) {
    const size_t k = Slot(f, c);
    bytes[8 + 2 * k] = static_cast<uint8_t>(x);
    // The low byte is written first, then the high byte, matching how X and Y read them.
    bytes[9 + 2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8);
    bytes[48 + 2 * k] = static_cast<uint8_t>(y);
    bytes[49 + 2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(y) >> 8);
}

// The field shown selects the half; a Field_To_Show of 0 raises through Slot.
int16_t cls_VideoFile_legacy::Trace_X(int16_t channel) const { return m_Append.Trace.X(m_Frames.Field_To_Show, channel); }
int16_t cls_VideoFile_legacy::Trace_Y(int16_t channel) const { return m_Append.Trace.Y(m_Frames.Field_To_Show, channel); }

// Works in two modes. A frame length of 0 or more checks only that the record fits; a negative
// length checks the file kind and read-only state. Each refusal is traced, and shown only when say
// is true.
bool cls_VideoFile_legacy::Trace_Writable(int64_t frame_len, bool say) {
    auto refuse = [&](const std::string& why) {
        Trace("*Trace record refused: ", why);
        if (say) prompter().message("The trace points cannot be stored: " + why);
        return false;
    };
    if (frame_len >= 0) {
        // The frame must reach the record's offset plus its full size.
        if (frame_len < int64_t{kTrace_Record_Offset} + kTrace_Record_Size) return refuse("the frame is too short to hold them.");
        return true;
    }
    const std::string s = LCase(H.m_file_suffix);
    if (s != "dv" && s != "avi" && !multi_kind(s)) return refuse("this kind of file holds no trace records.");
    if (H.m_Read_only || Is_ReadOnly(H.m_File_Name)) return refuse("the file is read-only.");
    return true;
}

bool cls_VideoFile_legacy::Store_Trace_Record() {
    const auto data = Current_Frame_Data();
    if (data.empty()) {
        prompter().message("The trace points cannot be stored: no frame has been read.");
        return false;
    }
    // Both modes must pass: the file must accept writes, and the frame read must be long enough.
    if (!Trace_Writable(-1, true) || !Trace_Writable(static_cast<int64_t>(data.size()), true)) return false;
    // The frame in memory and the record's 88 bytes in the file; nothing else is written.
    const auto& rec = m_Append.Trace.bytes;
    const std::string s = LCase(H.m_file_suffix);
    auto& buf = s == "avi" ? m_Extra.Single_Frame_Buffer : m_Extra.Multi_Stream_Buffer;
    // The AVI buffer keeps the 8-byte chunk header ahead of the frame data, so the record sits 8
    // bytes further in.
    const size_t in_buf = (s == "avi" ? 8 : 0) + static_cast<size_t>(kTrace_Record_Offset);
    std::copy(rec.begin(), rec.end(), buf.begin() + static_cast<std::ptrdiff_t>(in_buf));
    Fd f{Open_For_Change("a trace record")};
    // Frame_Pos counts from 1, which is why 1 is subtracted to get the file offset.
    Raise_If_Failed(file_io::write_all(f.fd, rec.data(), rec.size(), m_Frames.Frame_Pos - 1 + kTrace_Record_Offset),
                    "Writing a trace record failed");
    const int32_t n = m_Extra.Frame_in_store;
    auto& table = m_Append.Trace_Array;
    // The table copy is updated only when the frame in store lies within the table.
    if (n >= 1 && n <= static_cast<int32_t>(table.size())) table[static_cast<size_t>(n - 1)] = m_Append.Trace;
    return true;
}

void cls_VideoFile_legacy::Update_Trace_Data(int16_t channel, int16_t X, int16_t Y) {
    auto& a = m_Append;
    // Field 0 counts as field 1 here.
    if (m_Frames.Field_To_Show == 0) m_Frames.Field_To_Show = 1;
    Trace_Record r = a.Trace;
    // Set works on a copy, so a bad channel leaves the current record untouched.
    r.Set(m_Frames.Field_To_Show, channel, X, Y);  // raises for a channel or field outside
    // Bytes 0 to 3 get the "ZKTD" tag that Read_Trace_Array looks for, and bytes 4 and 5 get the
    // values shown.
    std::memcpy(r.bytes.data(), "ZKTD", 4);
    r.bytes[4] = 87;
    r.bytes[5] = 0;
    const Trace_Record before = a.Trace;
    a.Trace = r;
    // A refused store puts the earlier record back.
    if (!Store_Trace_Record()) a.Trace = before;
}

void cls_VideoFile_legacy::Clear_Trace_Data() {
    auto& a = m_Append;
    const Trace_Record before = a.Trace;
    // Bytes 8 to 87 hold the coordinates and are zeroed; the first 8 bytes are kept.
    std::fill(a.Trace.bytes.begin() + 8, a.Trace.bytes.end(), uint8_t{0});
    if (!Store_Trace_Record()) a.Trace = before;
}

void cls_VideoFile_legacy::Clear_all_Traces() {
    const int32_t frames = H.m_Read.Num_Frames;
    if (H.m_fd < 0 || frames < 1) return;
    // Every frame must hold a record before any is written.
    if (!Trace_Writable(-1, true)) return;
    std::vector<int64_t> places(static_cast<size_t>(frames));
    const int64_t size = length_of(H.m_fd);
    for (int32_t n = 1; n <= frames; ++n) {
        int64_t at = 0, len = 0;
        // All places are found and checked in this first pass, so one unfit frame stops the clear
        // before anything is written.
        if (!Frame_Data_Place(n, 1, at, len, size)) {
            prompter().message("The trace points cannot be cleared: frame " + std::to_string(n) + " cannot be read.");
            return;
        }
        if (!Trace_Writable(len, true)) return;
        places[static_cast<size_t>(n - 1)] = at + kTrace_Record_Offset;
    }
    Fd f{Open_For_Change("the trace records")};
    auto& a = m_Append;
    for (int32_t n = 1; n <= frames; ++n) {
        // Each frame's table entry is loaded and its coordinates zeroed, then the record is
        // written at that frame's place.
        Get_Current_Trace_data(n);
        std::fill(a.Trace.bytes.begin() + 8, a.Trace.bytes.end(), uint8_t{0});
        Raise_If_Failed(file_io::write_all(f.fd, a.Trace.bytes.data(), a.Trace.bytes.size(), places[static_cast<size_t>(n - 1)]),
                        "Writing a trace record failed");
        auto& table = a.Trace_Array;
        if (n <= static_cast<int32_t>(table.size())) table[static_cast<size_t>(n - 1)] = a.Trace;
    }
    // The frame held in memory follows the file.
    if (m_Extra.Frame_in_store >= 1) Read_Frame(m_Extra.Frame_in_store, 1);
}

void cls_VideoFile_legacy::Read_Trace_Array() {
    if (H.m_fd < 0) return;
    const int32_t frames = std::max(H.m_Read.Num_Frames, 0);
    auto& table = m_Append.Trace_Array;
    // The table gets one empty record per frame; frames that cannot be located or are too short
    // stay empty.
    table.assign(static_cast<size_t>(frames), Trace_Record{});
    const int64_t size = length_of(H.m_fd);
    for (int32_t n = 1; n <= frames; ++n) {
        int64_t at = 0, len = 0;
        if (!Frame_Data_Place(n, 1, at, len, size) || len < int64_t{kTrace_Record_Offset} + kTrace_Record_Size) continue;
        auto& rec = table[static_cast<size_t>(n - 1)].bytes;
        // Only a record stands there; frame data without one reads as an empty entry.
        if (file_io::read_exact(H.m_fd, rec.data(), rec.size(), at + kTrace_Record_Offset) != 0 ||
            std::memcmp(rec.data(), "ZKTD", 4) != 0)
            rec.fill(0);
    }
}

void cls_VideoFile_legacy::Get_Current_Trace_data(int32_t Frameno) {
    const auto& table = m_Append.Trace_Array;
    // A frame outside the table leaves the current record unchanged.
    if (Frameno >= 1 && Frameno <= static_cast<int32_t>(table.size())) m_Append.Trace = table[static_cast<size_t>(Frameno - 1)];
}

void cls_VideoFile_legacy::Trace_Array_Coords(int16_t channel, int32_t Field, int16_t& X, int16_t& Y) const {
    // Two fields make one frame: an odd field is part 1 and an even field is part 2. Field 5 is
    // frame 3, part 1, and field 6 is frame 3, part 2; field 0 gives frame 0 and raises.
    const int32_t frame = (Field + 1) / 2;
    const int32_t part = (Field % 2 != 0) ? 1 : 2;
    const auto& table = m_Append.Trace_Array;
    if (frame < 1 || frame > static_cast<int32_t>(table.size()))
        Raise(err::SubscriptRange, "Subscript out of range: frame " + std::to_string(frame));
    const Trace_Record& r = table[static_cast<size_t>(frame - 1)];
    X = r.X(part, channel);
    Y = r.Y(part, channel);
}

// ---------------------------------------------------------------------------------------
// Per-channel settings in the header document

int32_t cls_VideoFile_legacy::Trace_Color(int16_t channel) {
    try {
        // The header keeps the colour as text, parsed within the int32 range. Any failure is
        // reported through Trace_Dropped_Error and gives 0.
        return static_cast<int32_t>(Number_From_Text(H.Header().Trace_Color(channel), INT32_MIN, INT32_MAX));
    } catch (...) {
        Trace_Dropped_Error("Trace_Color");
        return 0;
    }
}

void cls_VideoFile_legacy::Trace_Color(int16_t channel, int32_t colour) {
    // The colour is stored as decimal text, which the getter parses back.
    H.Header().Trace_Color(channel, std::to_string(colour));
    H.Write_XML_Header();
}

std::string cls_VideoFile_legacy::Trace_Name(int16_t channel) { return H.Header().Trace_Name(channel); }

void cls_VideoFile_legacy::Trace_Name(int16_t channel, const std::string& name) {
    H.Header().Trace_Name(channel, name);
    H.Write_XML_Header();
}

bool cls_VideoFile_legacy::Trace_Bezier(int16_t channel) { return H.Header().Trace_Bezier(channel); }

void cls_VideoFile_legacy::Trace_Bezier(int16_t channel, bool b) {
    H.Header().Trace_Bezier(channel, b);
    H.Write_XML_Header();
}

int16_t cls_VideoFile_legacy::Trace_Thickness(int16_t channel) { return H.Header().Trace_Thickness(channel); }

void cls_VideoFile_legacy::Trace_Thickness(int16_t channel, int16_t t) {
    H.Header().Trace_Thickness(channel, t);
    H.Write_XML_Header();
}

}  // namespace kestrune
