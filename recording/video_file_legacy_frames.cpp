// The recording object's companion (cls_VideoFile_legacy), frames area: opening the older
// multi-stream kinds (".zk1"/".zk2" with their header text, ".sdv" with its DV header
// record), the one frame reader of the older kinds (".dv", ".zk1", ".zk2", ".sdv", ".avi"),
// whole-frame and field drawing (one decoded frame kept per stream, two turned streams side
// by side), and the overlay images.
//
// Every position and length comes from the file's own header and is checked against the
// file before it is read; a frame number outside the recording, or a stream it does not
// have, is refused and said, and never shows the frame read before under the new number.
// Frames are decoded by the video decode layer (imaging/video_codec.h) into image buffers;
// every draw is bounded by its target's own size, and the kernels only ever work on images
// of one size. The DV header check is made on DV data only and gives a local result: it
// never touches the program's capture-fault flag.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "platform/graphics/graphics_kernels.h"
#include "platform/prompter.h"
#include "recording/le_bytes.h"
#include "recording/timecode_module.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"

namespace kestrune {

namespace {

// Each stream's frame in the .zk1, .zk2 and .sdv kinds takes exactly this many bytes, so every
// frame offset in those files is a multiple of it added to the data start.
constexpr int32_t kDvFrame = 144000;   // one stream's frame in the multi-stream kinds
constexpr int32_t kDvWidth = 720;
constexpr int32_t kPalHeight = 576, kNtscHeight = 480;
constexpr int32_t kDamagedColour = 0xFF0000;  // blue, as the .zk3 reader's damaged frame
// Open_ZKX_File fills up to five entries of the stream table, while .sdv files, the per-stream
// deinterlace surfaces and the Last_Decoded slots allow only streams 1 to 3.
constexpr int32_t kMaxStreamTable = 5;
constexpr int32_t kMaxDrawStreams = 3;

using le::get_i16;
using le::get_i32;

// Builds the refusal text shown to the user, for example "Corrupt file, (Invalid file length)".
std::string corrupt_text(const std::string& why) { return "Corrupt file, (" + why + ")"; }

// Frame n (1-based) of field FieldNo: Int(FieldNo / 2 + 0.5).
int32_t frame_of_field(int32_t FieldNo) {
    // Fields 2k-1 and 2k both map to frame k: field 1 gives floor(1.0) = 1, field 2 gives
    // floor(1.5) = 1, field 3 gives 2 and field 4 gives 2; field -1 gives 0, which Read_Frame
    // refuses.
    return static_cast<int32_t>(std::floor(static_cast<double>(FieldNo) / 2.0 + 0.5));
}

// The FourCC codes that make an AVI count as DV; the comparison is case-sensitive, so a code
// written in other capitals does not match.
bool is_dv_code(const std::string& c) { return c == "msdv" || c == "dvsd" || c == "CDVC"; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Opening ".zk1" / ".zk2" and ".sdv" files

bool cls_VideoFile_legacy::Open_ZKX_File() {
    const std::string& path = H.m_File_Name;
    // Traces and shows the refusal and returns false, so each check below is a single return
    // statement.
    auto corrupt = [&](const std::string& why) {
        Trace("*Open_ZKX_File, refused: ", why, " Filename = ", path);
        prompter().message(corrupt_text(why));
        return false;
    };
    // H.m_fd is read right after this call, so the file must be held before any check.
    H.Hold_For_Viewing(H.m_Read_only);
    const int fd = H.m_fd;
    struct stat st {};
    // fstat runs on the held descriptor, so a directory or a device is refused before anything is
    // read from it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return corrupt("Not a recording file");
    const int64_t length = static_cast<int64_t>(st.st_size);
    H.m_File_Length = length;
    // A file shorter than the fixed ZKX1 record cannot hold the header that Get_ZKX_header parses.
    if (length < zk3::kZkx1RecordSize) return corrupt("Invalid file length");

    // A RuntimeError from the header parse becomes a refusal with a message instead of leaving
    // this method.
    try {
        Get_ZKX_header();
    } catch (const RuntimeError& e) {
        Trace("*Open_ZKX_File, ", e.description());
        return corrupt("Header cannot be read");
    }
    const zk3::ZKX1_Header_Type& rec = m_ZKX1_Header;
    const int64_t data_start = rec.Header_Len;
    // Frame data starts at Header_Len, which must lie at or after the end of the header text
    // (kZkx1TextOffset + XML_Len) and not past the end of the file, so length - data_start below
    // is never negative.
    if (data_start < int64_t{zk3::kZkx1TextOffset} + rec.XML_Len || data_start > length)
        return corrupt("Invalid header length");

    int32_t streams = 0, frames = 0;
    try {
        streams = H.Header().Streams_no();
        frames = H.Header().G_Frames_no();
    } catch (const RuntimeError& e) {
        return corrupt("Invalid header: " + e.description());
    }
    // No streams is refused without a message, unlike the other refusals in this method.
    if (streams == 0) {
        Trace("*Open_ZKX_File, no stream in ", path);
        return false;  // Open_File lets the file go
    }
    // The bound keeps s - 1 inside the five-entry Stream_Info table that the loop below indexes.
    if (streams < 0 || streams > kMaxStreamTable) return corrupt("Invalid stream count");
    H.m_Read.Num_Streams = static_cast<int16_t>(streams);

    // The stream table from the header's stream records.
    Trap(Of_Class("Read_Stream_Info", "cls_AVI_handler"), [&] {
        Cls_XML_header& h = H.Header();
        for (int16_t s = 1; s <= streams; ++s) {
            Stream_Info_Type& si = m_Extra.Stream_Info[static_cast<size_t>(s - 1)];
            // true is stored as -1 and false as 0.
            si.Active = h.Stream_Active(s) ? -1 : 0;
            si.Rotated = h.Stream_rotated(s) ? -1 : 0;
            si.Camera_Pos = h.Stream_CameraPos(s);
            si.Bottom = h.Selection_Rectangle(s, "b");
            si.Top = h.Selection_Rectangle(s, "t");
            si.Left = h.Selection_Rectangle(s, "l");
            si.Right = h.Selection_Rectangle(s, "r");
            // Size from the selection rectangle: for example, left 100 and right 620 give a width
            // of 520, narrowed to int16.
            si.Width = static_cast<int16_t>(si.Right - si.Left);
            si.Height = static_cast<int16_t>(si.Bottom - si.Top);
        }
    });

    // Whole frame groups only: a count beyond what the file holds is cut.
    const int64_t group = int64_t{kDvFrame} * streams;
    // Counts only whole groups of one frame per stream after the header: with 2 streams a group is
    // 288000 bytes, so 1,000,000 data bytes give 3 frames; the count is capped at zk3::kMaxFrames.
    const int64_t complete = std::min<int64_t>((length - data_start) / group, zk3::kMaxFrames);
    // A negative header count becomes 0, and a count above the whole groups is cut to them.
    if (frames < 0) frames = 0;
    if (frames > complete) {
        Trace("*Open_ZKX_File, frames in header = ", frames, " whole frame groups = ", complete);
        frames = static_cast<int32_t>(complete);
    }

    auto& x = m_Extra;
    auto& r = H.m_Read;
    // Read_Frame uses this as the base offset of every .zk1/.zk2 frame.
    m_Frames.Multi_Data_Start = data_start;
    m_Frames.Frame_Size = kDvFrame;
    r.Width = kDvWidth;
    // These kinds are always opened as 720 x 576 interlaced at 25 frames a second (40 ms frames,
    // 20 ms fields).
    r.Height = kPalHeight;
    r.Interlaced = true;
    r.Num_Frames = frames;
    r.Num_Fields = 2 * frames;
    r.Frame_Mill = 40;
    r.Field_Mill = 20;
    // Keeps the whole-group count even when the header asked for fewer frames.
    x.Calculated_frames = static_cast<int32_t>(complete);
    x.Fields_Gross = r.Num_Fields;
    x.Frame_Rate = 25;
    x.NTSC = false;
    x.Video_Codec = "dvsd";
    x.Frame_Length = kDvFrame;
    // One stream's frame of zeros: nothing counts as read until Read_Frame fills it.
    x.Multi_Stream_Buffer.assign(static_cast<size_t>(kDvFrame), 0);
    m_Frames.Bmi_Width = kDvWidth;
    m_Frames.Bmi_Height = kPalHeight;
    m_Frames.Bmi_SizeImage = kDvFrame;
    m_Frames.Bmi_Compression = "dvsd";
    Trace("*Open_ZKX_File, ", path, " streams = ", streams, " frames = ", frames);
    return true;
}

bool cls_VideoFile_legacy::Open_SDV_File() {
    const std::string& path = H.m_File_Name;
    auto corrupt = [&](const std::string& why) {
        Trace("*Open_SDV_File, refused: ", why, " Filename = ", path);
        prompter().message(corrupt_text(why));
        return false;
    };
    H.Hold_For_Viewing(H.m_Read_only);
    const int fd = H.m_fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return corrupt("Not a recording file");
    const int64_t length = static_cast<int64_t>(st.st_size);
    H.m_File_Length = length;
    // The whole fixed-size header is read at once, so a shorter file is refused first.
    if (length < kSDV_Header_Size) return corrupt("Invalid file length");

    SDV_Header& d = m_Frames.SDV;
    d.Bytes.assign(static_cast<size_t>(kSDV_Header_Size), 0);
    // Little-endian fields are read at fixed offsets: the data offset at 4, streams at 28, frames
    // at 32, the model flag at 80, and the selection start and end at 3630 and 3632.
    if (file_io::read_exact(fd, d.Bytes.data(), d.Bytes.size(), 0) != 0) return corrupt("DV header cannot be read");
    const uint8_t* b = d.Bytes.data();
    std::memcpy(d.Tag.data(), b, 4);
    d.Data_Offset = get_i32(b + 4);
    d.Streams = get_i32(b + 28);
    d.Frames = get_i32(b + 32);
    d.Model_Flag = get_i16(b + 80);
    d.Selection_Start = get_i16(b + 3630);
    d.Selection_End = get_i16(b + 3632);
    // The fields are copied out first, and the tag check then refuses anything that does not start
    // with "XQDV".
    if (std::memcmp(d.Tag.data(), "XQDV", 4) != 0) return corrupt("not an SDV file");
    const int16_t streams = static_cast<int16_t>(d.Streams);
    if (streams < 1 || streams > kMaxDrawStreams) return corrupt("Invalid stream count");
    // The data offset must lie inside the file, so length - Data_Offset below is never negative.
    if (d.Data_Offset < 0 || d.Data_Offset > length) return corrupt("Invalid data offset");

    const int64_t group = int64_t{kDvFrame} * streams;
    // For example, 1 stream, a length of 2,000,000 and a data offset of 100,000 give 1,900,000 /
    // 144,000 = 13 whole frames.
    const int64_t complete = std::min<int64_t>((length - d.Data_Offset) / group, zk3::kMaxFrames);
    if (complete < 1) return corrupt("not a DV file");
    // A positive header count is used, cut to the whole groups; zero or a negative count means
    // every whole group.
    int64_t frames = d.Frames > 0 ? std::min<int64_t>(d.Frames, complete) : complete;

    // The first frame must be DV data; its header tells the system. It is read into the
    // frame buffer, which keeps its room from opening to opening (and is cleared below).
    std::vector<uint8_t>& first = m_Extra.Multi_Stream_Buffer;
    first.resize(static_cast<size_t>(kDvFrame));
    // Stream 1 of frame 1 sits right at the data offset.
    if (file_io::read_exact(fd, first.data(), first.size(), d.Data_Offset) != 0) return corrupt("not a DV file");
    DV_Header_Parse(first.data(), first.size());
    if (!DV_Header_Parsed() || !DV_Header_ID_OK()) return corrupt("not a DV file");
    // A Field_C of 60 selects the 525-line values set below (480 lines, 30 fps, 33 ms frames).
    const bool ntsc = Get_DV_Field_C() == 60;
    // The model flag (all bits set) marks a recording with a model.
    if (d.Model_Flag == -1) m_Swing.Has_Model = true;

    auto& x = m_Extra;
    auto& r = H.m_Read;
    H.m_Read.Num_Streams = streams;
    m_Frames.Frame_Size = kDvFrame;
    r.Width = kDvWidth;
    r.Height = static_cast<int16_t>(ntsc ? kNtscHeight : kPalHeight);
    r.Interlaced = true;
    r.Num_Frames = static_cast<int32_t>(frames);
    r.Num_Fields = 2 * r.Num_Frames;
    r.Frame_Mill = ntsc ? 33 : 40;
    r.Field_Mill = ntsc ? 16 : 20;
    x.Calculated_frames = static_cast<int32_t>(complete);
    x.Fields_Gross = r.Num_Fields;
    x.Frame_Rate = ntsc ? 30 : 25;
    x.NTSC = ntsc;
    x.Video_Codec = "dvsd";
    x.Frame_Length = kDvFrame;
    // The buffer that held the check frame is zeroed again, so the parse bytes are never taken for
    // a frame that was read.
    x.Multi_Stream_Buffer.assign(static_cast<size_t>(kDvFrame), 0);
    m_Frames.Bmi_Width = kDvWidth;
    m_Frames.Bmi_Height = kPalHeight;
    m_Frames.Bmi_SizeImage = kDvFrame;
    m_Frames.Bmi_Compression = "dvsd";
    Trace("*Open_SDV_File, ", path, " streams = ", streams, " frames = ", r.Num_Frames, " NTSC = ", ntsc);
    return true;
}

// ---------------------------------------------------------------------------------------
// The frame reader

bool cls_VideoFile_legacy::Is_DV_Kind() const {
    const std::string& s = H.m_file_suffix;
    // Every raw or multi-stream kind counts as DV; an AVI counts only when its codec is one of the
    // DV codes.
    if (s == "zk1" || s == "zk2" || s == "sdv" || s == "dv") return true;
    if (s == "avi") return is_dv_code(m_AVI_Info.VideoCodec());
    return false;
}

// Traces and shows the refusal and returns false, so Read_Frame can return its result directly.
bool cls_VideoFile_legacy::Say_Refused(const std::string& why) {
    Trace("*Read_Frame, refused: ", why);
    prompter().message(why);
    return false;
}

// buf is resized to n before any check, so after a failed read it still holds n bytes; from a file
// held in memory the range check works in 64-bit unsigned, and from disk read_exact must return 0.
bool cls_VideoFile_legacy::Read_At(std::vector<uint8_t>& buf, size_t n, int64_t off0) {
    const auto& x = m_Extra;
    buf.resize(n);
    if (off0 < 0) return false;
    if (x.File_In_Memory) {
        if (static_cast<uint64_t>(off0) + n > x.File_Bytes.size()) return false;
        std::memcpy(buf.data(), x.File_Bytes.data() + off0, n);
        return true;
    }
    return file_io::read_exact(H.m_fd, buf.data(), n, off0) == 0;
}

// Loads frame wanted_frameno (1-based) into the DV or AVI buffers and sets the frame state the
// decoder and drawers use. The frame and stream are checked first. For an AVI the chunk is located
// through the index and checked before its data is accepted.
bool cls_VideoFile_legacy::Read_Frame(int32_t wanted_frameno, int16_t Stream_Number) {
    auto& x = m_Extra;
    auto& f = m_Frames;
    const std::string& sfx = H.m_file_suffix;
    // With no file held, false is returned without a message.
    if (H.m_fd < 0 || H.m_File_Name.empty()) return false;
    const int32_t count = H.m_Read.Num_Frames;
    const int32_t n = wanted_frameno;
    // For example, with 250 frames a request for frame 251 or frame 0 is refused and reported.
    if (n < 1 || n > count)
        return Say_Refused("Frame " + std::to_string(n) + " is not a frame of " + H.m_File_Name + " (frames 1 to " +
                           std::to_string(count) + ")");
    const bool multi = sfx == "zk1" || sfx == "zk2" || sfx == "sdv";
    int16_t stream = Stream_Number;
    if (multi) {
        // For the multi-stream kinds, stream 0 means stream 1; the other kinds ignore the stream
        // number.
        if (stream == 0) stream = 1;
        if (stream < 1 || stream > H.m_Read.Num_Streams)
            return Say_Refused("Stream " + std::to_string(Stream_Number) + " is not a stream of " + H.m_File_Name +
                               " (streams 1 to " + std::to_string(H.m_Read.Num_Streams) + ")");
    }

    // From here the frame asked for replaces the current one: a frame that cannot be read
    // leaves none, so it is never drawn as its neighbour.
    f.Frame_Valid = false;
    // -1 matches no stream, so Decoded_Current decodes again even when the same frame number is
    // asked for twice.
    f.Decoded_Stream = -1;
    f.Frame_Stream = stream;
    x.Frame_in_store = n;
    // Both buffers are emptied, so Decode_Current finds no bytes and shows the damaged fill; only
    // a trace is written, no message.
    auto failed = [&](const std::string& why) {
        Trace("*Read_Frame, frame ", n, " of ", H.m_File_Name, ": ", why);
        x.Multi_Stream_Buffer.clear();
        x.Single_Frame_Buffer.clear();
        return false;
    };

    if (sfx == "dv") {
        // A raw DV file: frame n of the file's own frame size (the DV area's reader).
        if (!Read_DV_File_Frame(n)) return failed("the frame cannot be read");
        // Frame_Pos is 1-based: the byte offset plus one.
        f.Frame_Pos = x.DV.Multi_Frame_Pos;
        f.Frame_Size = x.DV.Frame_Size;
        f.Bmi_Width = kDvWidth;
        f.Bmi_Height = x.NTSC ? kNtscHeight : kPalHeight;
        f.Bmi_BitCount = 24;
        f.Bmi_SizeImage = x.DV.Frame_Size;
        f.Frame_Valid = true;
        Get_Current_Trace_data(n);  // the frame's trace points (video_file_legacy_traces.cpp)
        return true;
    }

    if (sfx == "zk1" || sfx == "zk2" || sfx == "sdv") {
        // The .sdv data offset comes from its header record; the .zk1/.zk2 start is Header_Len,
        // kept at opening.
        const int64_t start = sfx == "sdv" ? f.SDV.Data_Offset : f.Multi_Data_Start;
        const int64_t group = int64_t{kDvFrame} * H.m_Read.Num_Streams;
        // For example, with 2 streams, a start of 8192, frame 3 and stream 2: 2 * 288000 + 8192 +
        // 144000 = 728192, so Frame_Pos is 728193.
        const int64_t off = (int64_t{n} - 1) * group + start + (int64_t{stream} - 1) * kDvFrame;
        f.Frame_Pos = off + 1;
        // Straight into the multi-stream frame buffer, which keeps its room from frame to frame.
        if (!Read_At(x.Multi_Stream_Buffer, static_cast<size_t>(kDvFrame), off))
            return failed("the file ends inside the frame");
        // The DV area keeps where the frame came from (for its rewrites).
        x.DV.Multi_Frame_Pos = off + 1;
        // The raw-DV and extra-data methods read Multi_Frame_Pos and Frame_Read, so both are set
        // for the multi-stream kinds too.
        x.DV.Frame_Read = true;
        f.Frame_Size = kDvFrame;
        f.Bmi_Width = kDvWidth;
        f.Bmi_Height = kPalHeight;
        f.Bmi_BitCount = 24;
        f.Bmi_SizeImage = kDvFrame;
        if (sfx == "sdv") {
            // Draw_field_3 counts field times from this selection start of the .sdv header.
            f.Selection_Base = f.SDV.Selection_Start;
        } else {
            // Last_Stream is set here only for .zk1/.zk2; the field drawers also set it after
            // drawing.
            f.Last_Stream = stream;
            // The frame's time stamp from its extra-data block (0 when it has none).
            Do_Read_DV_extra_data();
            const auto& e = DV_Extra_Data();
            // The time stamp is the little-endian 32-bit value at bytes 12 to 15 of the copied
            // block.
            const int32_t tick = x.DV.Extra_Copied ? get_i32(e.data() + 12) : 0;
            x.Capture_mill_time = tick;
            // Rounded to whole 40 ms steps, then minus 10: a tick of 1234 gives 30.85, then 31,
            // then 1240 - 10 = 1230; a tick of 0 gives -10.
            H.m_Read.Rounded_Mill = static_cast<int32_t>(static_cast<int64_t>(std::nearbyint(tick / 40.0)) * 40 - 10);
        }
        f.Frame_Valid = true;
        Get_Current_Trace_data(n);
        return true;
    }

    if (sfx == "avi") {
        int64_t head = 0;
        int64_t payload = 0;
        // The index entry gives the offset of the chunk header (head) and the payload size.
        if (!AVI_Index_Entry(n, head, payload)) return failed("no index entry");
        // Frame_Length is set even for an empty chunk, so Get_Frame reports 0 for a dropped frame.
        x.Frame_Length = static_cast<int32_t>(payload);
        if (payload == 0) {
            // An empty chunk (a dropped frame): nothing to read or show.
            return failed("the chunk is empty");
        }
        // The 8-byte chunk header plus its payload must end inside the file; the payload bound
        // keeps payload + 8 and the int32 casts below in range.
        if (payload > INT32_MAX - 8 || head < 0 || head + 8 + payload > H.m_File_Length)
            return failed("the chunk does not lie inside the file");
        // The chunk header and payload are read in one piece; the first four bytes are the chunk
        // id.
        if (!Read_At(x.Single_Frame_Buffer, static_cast<size_t>(payload + 8), head))
            return failed("the chunk cannot be read");
        const uint8_t* c = x.Single_Frame_Buffer.data();
        const std::string id(reinterpret_cast<const char*>(c), 4);
        if (!Is_AVI_Video_Chunk(id)) return failed("the chunk at the index entry is \"" + id + "\", not a video frame");
        // The 32-bit length field is read unsigned and must equal the index payload exactly.
        if (static_cast<uint32_t>(get_i32(c + 4)) != static_cast<uint64_t>(payload))
            return failed("the chunk's length differs from its index entry");
        m_AVI.Frame_Offset = head;
        // The 1-based position of the payload, past the 8-byte chunk header.
        f.Frame_Pos = head + 9;
        f.Frame_Size = static_cast<int32_t>(payload);
        f.Bmi_SizeImage = static_cast<int32_t>(payload);
        // For example, frame 50 of 200 gives 25.
        f.Percentage = static_cast<int32_t>(std::nearbyint(n * 100.0 / count));
        // Frame 1 is at 0 ms; frame 11 at 40 ms a frame is at 400 ms.
        x.Frame_time = static_cast<float>((int64_t{n} - 1) * H.m_Read.Frame_Mill);
        f.Frame_Valid = true;
        // The frame's text chunk, when the file has a text stream (video_file_legacy_traces.cpp).
        if (Has_Text_Stream()) Read_Text_Chunk_Of_Frame(n);
        Get_Current_Trace_data(n);
        return true;
    }
    return failed("this kind of file has no frames to read here");
}

// Always reads stream 1. The address is null when the read left no valid frame; Frame_Length is
// the AVI payload size or the length set at opening.
void cls_VideoFile_legacy::Get_Frame(int32_t Frameno, int32_t& Frame_Length, const uint8_t*& frame_Adress) {
    Read_Frame(Frameno, 1);
    Frame_Length = m_Extra.Frame_Length;
    const bool avi = H.m_file_suffix == "avi";
    const auto& multi = m_Extra.Multi_Stream_Buffer;
    frame_Adress = !m_Frames.Frame_Valid ? nullptr : avi ? Frame_address() : multi.empty() ? nullptr : multi.data();
}

// Index lookup is 1-based; a frame outside the index gives flags 0.
int32_t cls_VideoFile_legacy::Index_flag(int32_t Frameno) const {
    const auto& idx = m_AVI.Index_0;
    if (Frameno < 1 || Frameno > static_cast<int32_t>(idx.size())) return 0;
    return idx[static_cast<size_t>(Frameno - 1)].dwFlags;
}

// 0 means no frame of that stream has been decoded, or the stream is outside 1 to 3.
int16_t cls_VideoFile_legacy::Last_Decoded_Frame(int16_t stream) const {
    if (stream < 1 || stream > kMaxDrawStreams) return 0;
    return m_Frames.Last_Decoded[static_cast<size_t>(stream - 1)];
}

cDIBSection& cls_VideoFile_legacy::Deint_Source(int16_t stream) {
    if (stream < 1 || stream > kMaxDrawStreams) Raise(err::SubscriptRange, "Subscript out of range");
    // Stream 1 uses the handler's own surfaces; streams 2 and 3 use this object's two-entry arrays
    // at index stream - 2.
    return stream == 1 ? H.m_DIB_Deint_source : m_Deint_Source_23[static_cast<size_t>(stream - 2)];
}

cDIBSection& cls_VideoFile_legacy::Deint_Target(int16_t stream) {
    if (stream < 1 || stream > kMaxDrawStreams) Raise(err::SubscriptRange, "Subscript out of range");
    return stream == 1 ? H.m_DIB_Deint_target : m_Deint_Target_23[static_cast<size_t>(stream - 2)];
}

// ---------------------------------------------------------------------------------------
// Decoding

void cls_VideoFile_legacy::Fill_Damaged(cDIBSection& img, int32_t w, int32_t h) {
    // The surface is made again only when it is missing or differs in size; a size below 1 leaves
    // it untouched.
    if (w < 1 || h < 1) return;
    if (!img.has_picture() || img.Width() != w || img.Height() != h)
        if (!img.Create(w, h)) return;
    img.Fill_with_RGB(kDamagedColour);
}

bool cls_VideoFile_legacy::Decode_Current(cDIBSection& img) {
    const auto& f = m_Frames;
    // An unknown size falls back to 720 x 576, so the damaged fill still has a size.
    const int32_t w = H.m_Read.Width > 0 ? H.m_Read.Width : kDvWidth;
    const int32_t h = H.m_Read.Height > 0 ? H.m_Read.Height : kPalHeight;
    const bool avi = H.m_file_suffix == "avi";
    // The current frame's bytes: an AVI chunk's payload, else the multi-stream frame buffer
    // (also for a raw DV file, whose single-frame buffer holds only its first bytes).
    const uint8_t* p = avi ? Frame_address()
                           : (m_Extra.Multi_Stream_Buffer.empty() ? nullptr : m_Extra.Multi_Stream_Buffer.data());
    // For an AVI only the payload size counts; for the other kinds the whole frame buffer is
    // passed.
    const size_t size = avi ? static_cast<size_t>(f.Frame_Size) : m_Extra.Multi_Stream_Buffer.size();
    // A frame that failed to read leaves Frame_Valid false or the buffer empty, and is shown as
    // damaged.
    if (!f.Frame_Valid || !p) {
        Fill_Damaged(img, w, h);
        return false;
    }
    std::optional<Video_Kind> kind;
    Raw_Frame_Format raw;
    if (avi) {
        // The codec of the stream header is tried first; when it is unknown, the compression code
        // at bytes 16 to 19 of the bitmap header is tried, and width, height and bit count come
        // from bytes 4, 8 and 14 for raw formats.
        kind = Video_Kind_Of_Fourcc(m_AVI_Info.VideoCodec());
        const auto bmi = m_AVI_Info.bmi_address();
        // 40 is the size of the fixed part of a bitmap info header, so every field read below lies
        // inside it.
        if (bmi.size() >= 40) {
            if (!kind) kind = Video_Kind_Of_Fourcc(std::string(reinterpret_cast<const char*>(bmi.data() + 16), 4));
            raw.width = get_i32(bmi.data() + 4);
            raw.height = get_i32(bmi.data() + 8);
            raw.bit_count = get_i16(bmi.data() + 14);
        }
    } else {
        kind = Video_Kind::DV;
    }
    if (!kind) {
        Trace("*Decode, no decoder for the codec \"", m_AVI_Info.VideoCodec(), "\"");
        Fill_Damaged(img, w, h);
        return false;
    }
    // The DV header check, on DV data only: a frame that does not start with a DV header
    // block is shown as damaged (the capture-fault flag is not the viewer's to set).
    if (*kind == Video_Kind::DV && (size < 2 || p[0] != 0x1F || p[1] != 0x07)) {
        Trace("*Decode, frame ", m_Extra.Frame_in_store, " holds no DV header");
        Fill_Damaged(img, w, h);
        return false;
    }
    // The decoder is made on the first decode and kept for the following ones.
    if (!m_Decoder) m_Decoder = std::make_unique<Video_Decoder>();
    // Every decode attempt is counted, including failed ones.
    ++m_Frames.Decodes;
    if (!m_Decoder->Decode(*kind, std::span<const uint8_t>(p, size), img, raw)) {
        Trace("*Decode, frame ", m_Extra.Frame_in_store, ": ", m_Decoder->Last_Error());
        Fill_Damaged(img, w, h);
        return false;
    }
    return true;
}

// The cache is keyed on stream and frame number; Read_Frame resets Decoded_Stream, so any new read
// misses it. After a failed decode, the damaged fill, when it could be made, is what gets cached
// and returned.
cDIBSection* cls_VideoFile_legacy::Decoded_Current() {
    auto& f = m_Frames;
    if (f.Decoded_Stream == f.Frame_Stream && f.Decoded_Frame == m_Extra.Frame_in_store && m_Decoded.has_picture())
        return &m_Decoded;
    Decode_Current(m_Decoded);
    f.Decoded_Frame = m_Extra.Frame_in_store;
    f.Decoded_Stream = f.Frame_Stream;
    return m_Decoded.has_picture() ? &m_Decoded : nullptr;
}

void cls_VideoFile_legacy::Draw_Current(const DeviceContext& dc, int32_t left, int32_t top, int32_t width,
                                        int32_t height) {
    // Nothing is drawn to an invalid context or into an empty area; the picture is scaled to width
    // x height.
    if (!dc.valid() || width <= 0 || height <= 0) return;
    if (cDIBSection* img = Decoded_Current()) img->DIB_PaintPicture(dc, left, top, width, height);
}

// ---------------------------------------------------------------------------------------
// Whole frames

void cls_VideoFile_legacy::Blit_Frame(const DeviceContext& hDC, int32_t Width, int32_t Height) {
    Draw_Current(hDC, 0, 0, Width, Height);
}

// Reads frame Frameno of stream 1 and paints it over the box's scale size, with PanX and PanY
// passed on to PaintPicture.
void cls_VideoFile_legacy::Draw_Panned_frame(int32_t Frameno, PictureBox& pBox, int16_t PanX, int16_t PanY) {
    if (!Read_Frame(Frameno, 1)) return;
    const int32_t w = static_cast<int16_t>(pBox.ScaleWidth()), h = static_cast<int16_t>(pBox.ScaleHeight());
    if (cDIBSection* img = Decoded_Current()) img->PaintPicture(pBox.hDC(), 0, 0, w, h, PanX, PanY);
}

void cls_VideoFile_legacy::Refresh_frame(PictureBox& p_box) {
    Trap(Of_Class("Refresh_frame", "cls_AVI_handler"), [&] {
        // With an overlay on, the overlay target is shown instead of the frame; without one, only
        // a frame that was read is drawn.
        if (Overlay_Kind() >= 1) {
            if (auto* t = m_Extra.OL_Target.get()) t->DIB_PaintPicture(p_box.hDC(), 0, 0, p_box.ScaleWidth(), p_box.ScaleHeight());
        } else if (m_Frames.Frame_Valid) {
            Draw_Current(p_box.hDC(), 0, 0, p_box.ScaleWidth(), p_box.ScaleHeight());
        }
    }, TrapMode::Always);
}

// Repaints the image built last without reading a frame: the turned field, the DV field target, or
// else the current frame.
void cls_VideoFile_legacy::Refresh_field(PictureBox& p_box, bool Rotate) {
    const int32_t w = p_box.ScaleWidth(), h = p_box.ScaleHeight();
    if (Rotate)
        H.m_DIB_Rotate_Target.DIB_PaintPicture(p_box.hDC(), 0, 0, w, h);
    else if (Is_DV_Kind())
        H.m_DIB_Deint_target.DIB_PaintPicture(p_box.hDC(), 0, 0, w, h);
    else
        Blit_Frame(p_box.hDC(), w, h);
}

// ---------------------------------------------------------------------------------------
// Fields

void cls_VideoFile_legacy::Draw_Field(int32_t FieldNo, PictureBox& p_box, bool Reversed, int16_t Stream_Number) {
    // Shows one field of a frame line-doubled: the frame is decoded into Mem_Bitmap_1, the rows of
    // one field are copied twice each into Mem_Bitmap_2, and that image is painted into the box.
    // The same field and stream asked for again are repainted from Mem_Bitmap_2 without reading.
    auto& f = m_Frames;
    auto& x = m_Extra;
    try {
        if (FieldNo == 0) return;
        const int32_t W = H.m_Read.Width, Ht = H.m_Read.Height;
        if (W < 1 || Ht < 1) return;
        // The memory surfaces of the frame size (made at opening; made again when missing).
        auto ensure = [&](std::unique_ptr<cDIBSection>& b) {
            if (!b) b = std::make_unique<cDIBSection>();
            if (!b->has_picture() || b->Width() != W || b->Height() != Ht) return b->Create(W, Ht);
            return true;
        };
        if (FieldNo == f.Last_Field && Stream_Number == f.Last_Stream && x.Mem_Bitmap_2 &&
            x.Mem_Bitmap_2->has_picture()) {
            x.Mem_Bitmap_2->PaintPicture(p_box.hDC(), 0, 0, W, Ht);
            return;
        }
        if (H.m_File_Name.empty()) return;
        const int32_t eff = frame_of_field(FieldNo);
        // An odd positive field is field 1, any other is field 2: field 5 gives frame 3 and field
        // 1, field 6 gives frame 3 and field 2.
        int32_t field = (FieldNo % 2 != 0 && FieldNo > 0) ? 1 : 2;
        if (!Read_Frame(eff, Stream_Number)) return;
        x.eff_frameno = eff;
        if (!ensure(x.Mem_Bitmap_1) || !ensure(x.Mem_Bitmap_2)) return;
        // The frame is drawn at picture size, so source and destination rows line up one to one.
        Draw_Current(x.Mem_Bitmap_1->hDC(), 0, 0, W, Ht);
        if (Reversed) field = field == 1 ? 2 : 1;
        f.Field_To_Show = field;
        // Line doubling: picture row y (from the top) fills rows y and y + 1.
        const cDIBSection& src = *x.Mem_Bitmap_1;
        cDIBSection& dst = *x.Mem_Bitmap_2;
        const size_t stride = static_cast<size_t>(src.BytesPerScanLine());
        // DIB rows are stored bottom-up, so picture row y lies at buffer row Ht - 1 - y; both
        // surfaces have the same W x Ht, so one stride serves both.
        auto row = [&](const cDIBSection& img, int32_t y) { return img.DIBSectionBitsPtr() + size_t(Ht - 1 - y) * stride; };
        // With 576 lines and field 1, y runs 1, 3, ... 575, and row 575 is copied only once
        // because row 576 does not exist; field 2 runs 2, 4, ... 574.
        for (int32_t y = field; y <= Ht - 1; y += 2) {
            std::memcpy(row(dst, y), row(src, y), stride);
            if (y + 1 <= Ht - 1) std::memcpy(row(dst, y + 1), row(src, y), stride);
        }
        dst.DIB_PaintPicture(p_box.hDC(), 0, 0, p_box.ScaleWidth(), p_box.ScaleHeight());
        // Set only after a complete draw, so a refused frame never takes the repaint shortcut.
        f.Last_Field = FieldNo;
        f.Last_Stream = Stream_Number;
    } catch (const RuntimeError& e) {
        Trace("*Draw_Field, ", e.description());
    }
}

// Shows one field of stream 1 to 3 through the deinterlace kernel, optionally turned by 90
// degrees. Each stream keeps its own decoded frame, so the second field of a frame reuses the
// first decode. The Reversed argument is not used.
void cls_VideoFile_legacy::Draw_field_3(int32_t FieldNo, PictureBox& p_box, bool /*Reversed*/, int16_t Stream_Number,
                                        bool Rotate) {
    auto& f = m_Frames;
    Trap(Of_Class("Draw_field_3", "cls_AVI_handler"), [&] {
        if (!H.File_open()) return;
        // Recorded even for field 0, and used for Field_time below.
        f.Requested_Field = FieldNo;
        if (FieldNo == 0) return;
        cDIBSection& source = Deint_Source(Stream_Number);  // raises 9 outside 1..3
        cDIBSection& target = Deint_Target(Stream_Number);
        const size_t si = static_cast<size_t>(Stream_Number - 1);
        const bool sdv = H.m_file_suffix == "sdv";
        // .sdv fields are drawn at the fixed 720 x 576 size; the other kinds are scaled to the
        // box.
        auto show = [&] {
            if (sdv)
                target.DIB_DrawDib2(p_box, 0, 0, kDvWidth, kPalHeight);
            else
                target.DIB_PaintPicture(p_box.hDC(), 0, 0, p_box.ScaleWidth(), p_box.ScaleHeight());
        };
        // The shortcut is never used when turning, because the turned image's place depends on the
        // box and the stream count.
        if (FieldNo == f.Last_Field && Stream_Number == f.Last_Stream && !Rotate && target.has_picture()) {
            show();
            return;
        }
        if (H.m_File_Name.empty()) return;
        const int32_t eff = frame_of_field(FieldNo);
        const int32_t field = (FieldNo % 2 != 0 && FieldNo > 0) ? 1 : 2;
        if (!Read_Frame(eff, Stream_Number)) return;
        m_Extra.eff_frameno = eff;
        f.Field_To_Show = field;

        // One decoded frame per stream: the other field of the same frame is not decoded again.
        if (f.Last_Decoded[si] != eff || !source.has_picture()) {
            f.Last_Decoded[si] = 0;
            if (Decode_Current(source)) f.Last_Decoded[si] = static_cast<int16_t>(eff);
        }
        // The field image has the decoded frame's size (PAL or NTSC alike).
        if (!target.has_picture() || target.Width() != source.Width() || target.Height() != source.Height())
            if (!target.Create(source.Width(), source.Height())) return;
        // The kernel writes the chosen field of the decoded frame into the target, which has the
        // same size.
        deinterlaceFrame2(source.image24(), target.image24(), static_cast<int16_t>(field));

        if (!Rotate) {
            show();
        } else {
            cDIBSection& turned = H.m_DIB_Rotate_Target;
            // The turned surface swaps width and height: 720 x 576 becomes 576 x 720.
            if (!turned.has_picture() || turned.Width() != target.Height() || turned.Height() != target.Width())
                if (!turned.Create(target.Height(), target.Width())) return;
            Rotate90(target.image24(), turned.image24());
            const int32_t box_w = p_box.ScaleWidth();
            int32_t w = box_w;
            // Two streams are placed side by side: with an 800-wide box each gets 400, and stream
            // 2 starts at 400; single-stream display uses the whole width at 0.
            if (H.m_Read.Num_Streams == 2 && !m_Show_Single_Stream) w = static_cast<int32_t>(std::lround(box_w / 2.0));
            int32_t left = Stream_Number == 2 ? w : 0;
            if (m_Show_Single_Stream) left = 0;
            turned.DIB_PaintPicture(p_box.hDC(), left, 0, w, p_box.ScaleHeight());
        }
        // Times count from the selection start, or from field 1 when none is set: base 1, field 11
        // and 20 ms fields give 200 ms.
        const int32_t base = f.Selection_Base == 0 ? 1 : f.Selection_Base;
        f.Field_time = static_cast<float>((int64_t{f.Requested_Field} - base) * H.m_Read.Field_Mill);
        f.Last_Field = FieldNo;
        f.Last_Stream = Stream_Number;
    });
}

// ---------------------------------------------------------------------------------------
// Overlays

void cls_VideoFile_legacy::Ensure_Overlay_Images(bool label) {
    // Ready only when all three images exist; otherwise all three are made again at the
    // recording's size.
    auto& x = m_Extra;
    if (m_Frames.OL_Ready && x.OL_Source && x.OL_Target && x.OL_First_Frame) return;
    if (!x.OL_Source || !x.OL_Target || !x.OL_First_Frame) Create_Overlay_Images();
    const int32_t w = H.m_Read.Width, h = H.m_Read.Height;
    // Raises when no recording size is known, before any image is created.
    if (w < 1 || h < 1) Raise(err::InvalidCall, "No frame size is known: no recording is open");
    x.OL_Source->Create(w, h);
    x.OL_Target->Create(w, h);
    x.OL_First_Frame->Create(w, h);
    // The label only tags the images with ID strings.
    if (label) {
        x.OL_Source->set_ID_string("obj_DIB_OL_source");
        x.OL_Target->set_ID_string("obj_DIB_OL_target");
        x.OL_First_Frame->set_ID_string("obj_DIB_OL_first_frame");
    }
    m_Frames.OL_Ready = true;
}

void cls_VideoFile_legacy::Store_OL_Source() {
    if (!m_Frames.OL_Ready) {
        Trace("Store_OL_source create DIB:s");
        Ensure_Overlay_Images(true);
    }
    Trace("Store_OL_source deinterlaceFrame2");
    cDIBSection& first = *m_Extra.OL_First_Frame;
    // DV kinds take the chosen field of stream 1's last decoded frame, which Draw_field_3 left in
    // the handler's deinterlace source; when none has been decoded, nothing is stored.
    if (Is_DV_Kind()) {
        // One field of the stream-1 frame decoded last.
        const cDIBSection& src = H.m_DIB_Deint_source;
        if (!src.has_picture()) return;
        if (first.Width() != src.Width() || first.Height() != src.Height() || !first.has_picture())
            if (!first.Create(src.Width(), src.Height())) return;
        deinterlaceFrame2(src.image24(), first.image24(), static_cast<int16_t>(m_Frames.Field_To_Show));
    } else {
        // Other kinds draw the current frame into the first-frame image at the recording's size.
        first.Create(H.m_Read.Width, H.m_Read.Height);
        Blit_Frame(first.hDC(), first.Width(), first.Height());
    }
}

// Reads frame 1 of stream 1 into the first-frame image, but only when that image already exists.
void cls_VideoFile_legacy::Read_ff() {
    cDIBSection* first = m_Extra.OL_First_Frame.get();
    if (!first || !first->has_picture()) return;
    if (Read_Frame(1, 1)) Draw_Current(first->hDC(), 0, 0, first->Width(), first->Height());
}

// dib chooses the overlay source or target image; Frameno 0 is changed to 1 through the reference,
// so the caller sees the frame that was drawn.
void cls_VideoFile_legacy::Store_frame(int32_t& Frameno, const std::string& dib) {
    Ensure_Overlay_Images(false);
    DeviceContext dest;
    if (dib == "source") dest = m_Extra.OL_Source->hDC();
    if (dib == "target") dest = m_Extra.OL_Target->hDC();
    if (!H.File_open()) return;
    if (Frameno == 0) Frameno = 1;
    if (!Read_Frame(Frameno, 1)) return;
    // The image size is set to the frame's byte size before drawing.
    m_Frames.Bmi_SizeImage = m_Frames.Frame_Size;
    Draw_Current(dest, 0, 0, H.m_Read.Width, H.m_Read.Height);
}

// Redraws frame Frameno of stream 1 into the overlay target.
void cls_VideoFile_legacy::Restore_target(int32_t Frameno) {
    Ensure_Overlay_Images(false);
    if (!Read_Frame(Frameno, 1)) return;
    m_Frames.Bmi_SizeImage = m_Frames.Frame_Size;
    Draw_Current(m_Extra.OL_Target->hDC(), 0, 0, H.m_Read.Width, H.m_Read.Height);
}

// Overlay kind 4 redraws into the first-frame image and the other kinds into the target; the
// target is then shown in the box.
void cls_VideoFile_legacy::Reset_Overlay(PictureBox& p_box) {
    if (Overlay_Kind() == 0) return;
    auto& x = m_Extra;
    cDIBSection* into = Overlay_Kind() == 4 ? x.OL_First_Frame.get() : x.OL_Target.get();
    if (into && into->has_picture()) Draw_Current(into->hDC(), 0, 0, into->Width(), into->Height());
    if (x.OL_Target) x.OL_Target->DIB_PaintPicture(p_box.hDC(), 0, 0, p_box.ScaleWidth(), p_box.ScaleHeight());
}

// For non-DV kinds the current frame is first drawn into the handler's deinterlace target; DV
// kinds blend whatever Draw_field_3 last left there for stream 1.
void cls_VideoFile_legacy::A_Blend(PictureBox& p_box) {
    auto& x = m_Extra;
    cDIBSection& current = H.m_DIB_Deint_target;
    if (!Is_DV_Kind()) {
        const int32_t w = H.m_Read.Width, h = H.m_Read.Height;
        if (w < 1 || h < 1) return;
        if (!current.has_picture() || current.Width() != w || current.Height() != h)
            if (!current.Create(w, h)) return;
        Blit_Frame(current.hDC(), w, h);
    }
    cDIBSection* target = x.OL_Target.get();
    cDIBSection* first = x.OL_First_Frame.get();
    // All three images must exist and share one size, because the blend kernel works only on
    // images of one size.
    if (!target || !first || !current.has_picture() || !target->has_picture() || !first->has_picture() ||
        target->Width() != current.Width() || target->Height() != current.Height() ||
        first->Width() != current.Width() || first->Height() != current.Height()) {
        Trace("*A_Blend, the pictures differ in size: nothing blended");
        return;
    }
    // Blends the current, target and first-frame images by the blend factor; the target image is
    // then drawn at its own size and the box refreshed.
    ABlend(current.image24(), target->image24(), first->image24(), Blend_Faktor_Value());
    target->DIB_DrawDib2(p_box, 0, 0, static_cast<int16_t>(target->Width()), static_cast<int16_t>(target->Height()));
    p_box.Refresh();
}

}  // namespace kestrune
