// The reading side of the recording-file object: opening a recording for viewing,
// reading one frame slot through a one-slot cache, decoding it, extracting a field,
// turning a rotated recording and drawing into a picture box, and the values of the
// image shown last.
//
// Nothing read from a file is trusted before it is checked against the file: the header
// block's lengths, the header document and its sections, the frame size, the slot size
// and the frame count at opening; each slot's tag, array description and JPEG size, and
// the stream's picture size, at every read. A slot that lies is drawn as damaged, never
// as its neighbour, and the file is only ever read here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "core/event_log.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_box.h"
#include "platform/file_io.h"
#include "platform/graphics/graphics_kernels.h"
#include "platform/number_text.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "recording/header_seal.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"

namespace kestrune {

namespace {

// Largest frame side a recording may declare.
constexpr int32_t kMaxSide = 8192;
// Colour of the damaged-frame picture (blue) and of its text (red).
constexpr int32_t kDamagedBack = 0xFF0000;
constexpr int32_t kDamagedText = 0x0000FF;

// A whole number of a header text (the program's number rule), or nothing.
std::optional<int64_t> header_number(const std::string& text, int64_t lo, int64_t hi) {
    int64_t v = 0;
    if (Read_Number_Text(text, lo, hi, v) != Number_Read::Ok) return std::nullopt;
    return v;
}

// The failure text of a slot read that did not get all its bytes.
std::string slot_read_failure(int io_result, int32_t frame) {
    if (io_result == file_io::kEndOfFile) return "The recording ends inside frame slot " + std::to_string(frame);
    return std::string("Reading the recording failed: ") + std::strerror(io_result);
}

bool is_start_tag(const std::array<char, 4>& tag) {
    return std::memcmp(tag.data(), zk3::kSlotStartTag, 4) == 0;
}

int32_t floor_div2_plus_half(int32_t n) {
    // Int(n / 2 + 0.5): the frame that holds field n.
    return static_cast<int32_t>(std::floor(static_cast<double>(n) / 2.0 + 0.5));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Opening

bool cls_VideoFile_handler::Open_File(const std::string& File_name, bool /*No_play*/) {
    return Open_Kind(File_name, false);
}

bool cls_VideoFile_handler::Open_Kind(const std::string& File_name, bool avi_readers) {
    Trace("*cls_AVI_handler Open_file, File_name = ", File_name);
    bool result = false;
    bool completed = false;
    auto body = [&] {
        Close_File();
        m_File_Name = File_name;
        m_file_suffix.clear();
        // Nothing of the recording held before carries into this one, whatever its kind.
        Forget_Recording();

        if (!FileExists(File_name)) {
            Trace("*OF1, filename = ", File_name);
            return;
        }
        if (Large_File_Size(File_name) < 100) {
            prompter().message("Corrupt file, (Invalid file length)");
            return;
        }
        m_file_suffix = LCase(Get_Extension(File_name));
        Trace("*cls_AVI_handler Open_file, m_file_suffix  = ", m_file_suffix);
        static const char* const kinds[] = {"avi", "zk1", "sdv", "dv", "zk4", "zk3", "zk2"};
        if (std::find(std::begin(kinds), std::end(kinds), m_file_suffix) == std::end(kinds)) {
            prompter().message("cls_AVI_handler can't open this file type! " + File_name);
            Trace("*OF3");
            return;
        }
        m_Read.Num_Streams = 0;
        m_Read_only = Is_ReadOnly(File_name);

        if (m_file_suffix == "zk3") {
            // Trapped in every build: an unexpected error refuses the recording.
            Trap(Of_Class("Open_file", "Class_RGB_file_handler"), [&] { result = Open_RGB_File(); },
                 TrapMode::Always);
            if (result) {
                if (m_Read.Interlaced) {
                    m_Read.Frame_Mill = 40;
                    m_Read.Field_Mill = 20;
                } else {
                    m_Read.Frame_Mill = 20;
                }
            }
        }
        // An ".avi" path opens nothing: the result stays false, without a message. Only the
        // AVI readers' own opening holds and inspects one (recording/video_file_legacy_avi.cpp).
        if (m_file_suffix == "avi" && avi_readers) result = m_Legacy->Open_AVI_File();
        if (m_file_suffix == "zk4") {
            // A .zk4 recording is complete here (no frame times, surfaces or pre-read).
            result = m_Legacy->Open_zk4_file();
            return;
        }
        // A raw DV file (recording/video_file_legacy_dv.cpp).
        if (m_file_suffix == "dv") result = m_Legacy->Open_DV_File();
        // The older multi-stream kinds (recording/video_file_legacy_frames.cpp).
        if (m_file_suffix == "zk1" || m_file_suffix == "zk2") result = m_Legacy->Open_ZKX_File();
        if (m_file_suffix == "sdv") result = m_Legacy->Open_SDV_File();
        if (result) {
            // A file may state any time per frame: the clip length is reckoned in 64 bits and
            // held at the largest length the 32-bit value can carry.
            const int64_t clip = int64_t{m_Read.Frame_Mill} * m_Read.Num_Frames;
            m_Read.Clip_Mill = static_cast<int32_t>(std::clamp<int64_t>(clip, 0, INT32_MAX));
            m_Legacy->Opened();
        }
    };
    // A file the system refuses to open (permission denied) is said so in a message; any
    // other error is reported.
    auto on_error = [&](const ErrorReportArgs& a) {
        if (a.number == err::PermissionDenied) {
            prompter().message("Permission denied!");
            return;
        }
        ZKX_Error_Handler(a.description, a.number, a.line, Of_Class("Open_File", "cls_AVI_handler"),
                          "File = " + File_name);
    };
    try {
        completed = Trap_With(TrapMode::Compiled, body, on_error);
    } catch (...) {
        // An error passing on to the caller still leaves nothing half-open.
        Fail_Open();
        throw;
    }
    if (!completed) result = false;
    if (!result) Fail_Open();
    return result;
}

void cls_VideoFile_handler::Reset_Read_State() {
    m_Read = Read_State{};
    m_Legacy->Closed();
}

void cls_VideoFile_handler::Forget_Recording() {
    m_Header.reset();
    m_Stored_XML.clear();
    m_RGB_Read_UDT = RGB_Sample_Type{};
    m_RGB_Checksum = 0;
    m_Top_Delimiter = 0;
    m_RGB_Codec = "Intel";
    m_File_Length = 0;
}

void cls_VideoFile_handler::Fail_Open() {
    // Nothing half-open: the file is let go, and neither the path nor the document of
    // the refused file survive, so no later header write can reach it.
    if (m_fd >= 0) {
        Release_File();
        m_Open_For_Viewing = false;
    }
    Reset_Read_State();
    m_File_Name.clear();
    m_file_suffix.clear();
    Forget_Recording();
}

void cls_VideoFile_handler::Hold_For_Viewing(bool read_only) {
    const int fd = ::open(m_File_Name.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        Raise(Error_Number_Of_Errno(e), std::strerror(e));
    }
    Hold_File(fd);
    Remember_Identity();
    m_Open_For_Viewing = true;
    m_Name_From_Viewing = true;
}

bool cls_VideoFile_handler::Open_RGB_File() {
    const std::string& path = m_File_Name;
    auto corrupt = [&](const std::string& reason) {
        Trace("*Open_RGB_File, refused: ", reason, " Filename = ", path);
        prompter().message("Corrupt file, (" + reason + ")");
        return false;
    };

    m_Read.Last_Read_Frame = 0;
    m_Read.Last_Read_Decoded = false;

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return corrupt("Not a recording file");
    try {
        Hold_For_Viewing(m_Read_only);
    } catch (const RuntimeError& e) {
        prompter().beep();
        prompter().message("Windows error when trying to open file: " + path + "\r\n" + "Windows says: " +
                           e.description() + " ,error number = " + std::to_string(e.number()));
        return false;
    }
    struct stat fst {};
    if (::fstat(m_fd, &fst) != 0 || !S_ISREG(fst.st_mode)) return corrupt("Not a recording file");
    m_File_Length = static_cast<int64_t>(fst.st_size);
    Trace("*Open_RGB_File, begin ", "Filename = ", path, " Filelength = ", m_File_Length);

    std::string reason = "Header cannot be read";
    bool headers = false;
    Trap(Of_Class("Read_ZK3_Headers", "cls_VideoFile_handler"), [&] { headers = Read_ZK3_Headers(reason); },
         TrapMode::Compiled, path);
    if (!headers) return corrupt(reason);
    m_Legacy->Find_RGB_Sample_Size();

    Cls_XML_header& h = Header();
    int32_t x = 0, y = 0;
    try {
        x = h.RGB_X();
        y = h.RGB_Y();
    } catch (const RuntimeError&) {
        return corrupt("Invalid frame size");
    }
    if (x < 1 || y < 1 || x > kMaxSide || y > kMaxSide) return corrupt("Invalid frame size");
    m_Read.RGB_X = static_cast<int16_t>(x);
    m_Read.RGB_Y = static_cast<int16_t>(y);
    m_Read.Width = m_Read.RGB_X;
    m_Read.Height = m_Read.RGB_Y;

    int32_t header_s = 0, room = 0;
    int32_t frames = 0;
    try {
        m_Read.Interlaced = h.RGB_interlaced();
        m_Read.RGB_Fourcc = h.RGB_fourcc();
        m_RGB_Codec = h.RGB_JPEG_codec();
        header_s = h.RGB_Sample_Size();
        room = h.RGB_Image_size();
        m_Read.Rotated = h.RGB_Rotated();
        frames = h.G_Frames_no();
    } catch (const RuntimeError& e) {
        return corrupt("Invalid frame format: " + e.description());
    }

    // The slot size. An older recording may hold 0 in RGB_sample_size; its slots are then
    // sized by the JPEG room.
    int64_t s = header_s;
    if (s == 0 && room > 0) s = int64_t{room} + zk3::kSlotOverhead;
    // A recording initiated but never captured into has no slots and no slot size yet:
    // it opens with no frames.
    const bool no_slots_yet = frames == 0 && m_File_Length == zk3::kHeaderBlockSize;
    if (s <= zk3::kSlotOverhead) {
        if (!no_slots_yet) return corrupt("Invalid slot size");
        s = 0;
    }
    // Slot sizes are 32-bit wherever they are used: a room too large for one is a lie.
    if (s > INT32_MAX) return corrupt("Invalid slot size");
    if (room > 0 && header_s > 0 && int64_t{room} + zk3::kSlotOverhead != header_s)
        return corrupt("Slot size does not match the JPEG room");
    m_Read.Header_Sample_Size = header_s;
    m_Read.RGB_Sample_Size = static_cast<int32_t>(s);
    if (m_Read.Actual_Sample_Size > 0 && m_Read.Actual_Sample_Size != m_Read.RGB_Sample_Size)
        m_Read.RGB_Sample_Size = m_Read.Actual_Sample_Size;

    // The top delimiter: "0000" is 0, any other number is taken, anything else is 0.
    try {
        const std::string spare = h.Hdr_spare1();
        const auto v = header_number(spare, INT16_MIN, INT16_MAX);
        m_Top_Delimiter = (spare == "0000" || !v) ? 0 : static_cast<int16_t>(*v);
    } catch (const RuntimeError&) {
        m_Top_Delimiter = 0;
    }

    // The frame count, clamped to the complete slots the file holds.
    if (frames < 0) return corrupt("Invalid frame count");
    m_Read.Header_Frames = frames;
    m_Read.Frames_Corrected = false;
    const int64_t complete =
        s > 0 ? std::min<int64_t>((m_File_Length - zk3::kHeaderBlockSize) / s, zk3::kMaxFrames) : 0;
    int32_t recovered = 0;
    if (frames > complete) {
        Trace("*Open_RGB_File, frames in header = ", frames, " complete slots = ", complete);
        m_Read.Calculated_Frames = static_cast<int32_t>(complete);
        m_Read.Frames_Corrected = true;
        const int32_t missing = frames - static_cast<int32_t>(complete);
        frames = static_cast<int32_t>(complete);
        prompter().message("The header of " + path + " counts " + std::to_string(m_Read.Header_Frames) +
                           " frames, but the file holds only " + std::to_string(complete) + ": " +
                           std::to_string(missing) + (missing == 1 ? " frame is" : " frames are") + " missing.");
    } else if (frames < complete) {
        // Slots written after the last count reached the header (a capture cut off before
        // it was counted, or a short one that a writer counting from three frames left
        // uncounted): the whole ones that follow on in order are the recording's.
        recovered = Count_Slots_Past(frames, static_cast<int32_t>(complete), s);
        if (recovered > 0) {
            Trace("*Open_RGB_File, frames in header = ", frames, " slots recovered = ", recovered);
            frames += recovered;
            m_Read.Calculated_Frames = frames;
            m_Read.Frames_Corrected = true;
        }
    }
    m_Read.Num_RGB_Frames = frames;
    if (recovered > 0) Count_Recovered_Slots(recovered, frames);

    // Images: the frame, its field, and the turned picture.
    if (m_DIB_Deint_target.Width() != x || m_DIB_Deint_target.Height() != y || !m_DIB_Deint_target.has_picture()) {
        if (!m_DIB_Deint_target.Create(x, y) || !m_DIB_Deint_source.Create(x, y))
            return corrupt("Frame size too large");
    }
    if (!m_DIB_Rotate_Target.Create(y, x)) return corrupt("Frame size too large");
    m_DIB_Deint_target.set_ID_string("obj_DIB_Deint_target 1");
    m_DIB_Deint_source.set_ID_string("obj_DIB_Deint_source 1");
    m_DIB_Rotate_Target.set_ID_string("obj_DIB_Rotate_Target");

    // The read record holds one slot's data; sized only when a whole slot is in the file.
    if (frames > 0) {
        m_RGB_Read_UDT.Frame_Data.assign(static_cast<size_t>(s - zk3::kSlotOverhead), 0);
        m_RGB_Read_UDT.Frame_Data_Lower_Bound = 1;
    } else {
        m_RGB_Read_UDT.Frame_Data.clear();
    }

    try {
        const auto q = header_number(h.RGB_JPEG_Quality(), 0, INT16_MAX);
        m_Read.RGB_JPG_Quality = q ? static_cast<int16_t>(*q) : 0;
    } catch (const RuntimeError&) {
        m_Read.RGB_JPG_Quality = 0;
    }
    m_Read.Num_Frames = m_Read.Num_RGB_Frames;
    if (m_Read.Interlaced) {
        m_Read.Num_Fields = 2 * m_Read.Num_Frames;
        m_Read.Frame_Mill = 40;
        m_Read.Field_Mill = 20;
    } else {
        m_Read.Num_Fields = m_Read.Num_Frames;
        m_Read.Frame_Mill = 20;
    }

    // The index of capture ticks: prepared now, filled by the searches that need it.
    m_Read.Index.reset(m_Read.Num_RGB_Frames, [this](int32_t k) -> std::optional<uint32_t> {
        const auto head = Read_Slot_Head(k);
        if (!head || !is_start_tag(head->Start_Tag)) return std::nullopt;
        return static_cast<uint32_t>(head->Capture_Mill);
    });

    // Probe reads, without decoding.
    if (m_Read.Num_RGB_Frames > 1) {
        Trace("*Open_RGB_File, Read_RGB_sample 1");
        Read_RGB_sample(1, false);
        Read_RGB_sample(2, false);
        Read_RGB_sample(1, false);
        if (!m_Read.Open_Read_Failed) {
            Trace("*Open_RGB_File, Read_RGB_sample 2");
            Read_RGB_sample(2, false);
        }
        if (!m_Read.Open_Read_Failed) {
            Trace("*Open_RGB_File, Read_RGB_sample m_Num_RGB_Frames ", m_Read.Num_RGB_Frames);
            Read_RGB_sample(m_Read.Num_RGB_Frames, false);
        }
    }
    Trace("*Open_RGB_File end, m_File_Num = ", m_File_Num);
    return true;
}

int32_t cls_VideoFile_handler::Count_Slots_Past(int32_t counted, int32_t complete, int64_t s) {
    const int32_t room = static_cast<int32_t>(s - zk3::kSlotOverhead);
    // The tick of the slot before the first one looked at, when that slot can be read.
    std::optional<uint32_t> previous;
    auto head_at = [&](int32_t k) -> std::optional<zk3::SlotHead> {
        uint8_t bytes[zk3::kSlotHeadSize];
        if (file_io::read_exact(m_fd, bytes, sizeof bytes, zk3::slot_offset(k, s)) != 0) return std::nullopt;
        return zk3::parse_slot_head(bytes);
    };
    if (counted >= 1)
        if (const auto h = head_at(counted); h && is_start_tag(h->Start_Tag))
            previous = static_cast<uint32_t>(h->Capture_Mill);
    int32_t found = 0;
    for (int32_t k = counted + 1; k <= complete; ++k) {
        const auto h = head_at(k);
        if (!h) break;
        const int64_t at = zk3::slot_offset(k, s);
        uint8_t end_tag[4], soi[2], eoi[2];
        const bool whole =
            is_start_tag(h->Start_Tag) && std::memcmp(h->Data_Tag.data(), zk3::kSlotDataTag, 4) == 0 &&
            h->Dims == 1 && h->Element_Count == room && h->Lower_Bound == 1 && h->JPEG_size >= 4 &&
            h->JPEG_size <= room && (h->Sample_Len == 0 || h->Sample_Len == zk3::kSlotFixedSize) &&
            h->Used_Quality >= 1 && h->Used_Quality <= 100 && h->Capture_Delta >= 0 &&
            file_io::read_exact(m_fd, end_tag, 4, at + zk3::kSlotHeadSize + room) == 0 &&
            std::memcmp(end_tag, zk3::kSlotEndTag, 4) == 0 &&
            file_io::read_exact(m_fd, soi, 2, at + zk3::kSlotHeadSize) == 0 && soi[0] == 0xFF && soi[1] == 0xD8 &&
            file_io::read_exact(m_fd, eoi, 2, at + zk3::kSlotHeadSize + h->JPEG_size - 2) == 0 &&
            eoi[0] == 0xFF && eoi[1] == 0xD9;
        if (!whole) {
            Trace("*Open_RGB_File, slot ", k, " past the count is not whole; recovery stops");
            break;
        }
        const auto tick = static_cast<uint32_t>(h->Capture_Mill);
        if (previous && static_cast<int32_t>(tick - *previous) < 0) {
            Trace("*Open_RGB_File, slot ", k, " past the count is out of order; recovery stops");
            break;
        }
        previous = tick;
        ++found;
    }
    return found;
}

void cls_VideoFile_handler::Count_Recovered_Slots(int32_t recovered, int32_t frames) {
    // Not said to be cut off: a writer that counts a capture only from three frames leaves
    // a capture of one or two uncounted on purpose.
    const int32_t counted = frames - recovered;
    const std::string what = std::to_string(recovered) + (recovered == 1 ? " frame was" : " frames were") +
                             " found in " + m_File_Name + " after the " + std::to_string(counted) +
                             (counted == 1 ? " frame" : " frames") + " its header counts, and added to the recording.";
    if (m_Read_only) {
        prompter().message(what + " The file is read-only: its header was not changed.");
        return;
    }
    try {
        Cls_XML_header& h = Header();
        h.Frames_no(static_cast<int16_t>(frames));
        const int32_t segments = h.Segments_no() + 1;
        if (segments <= INT16_MAX) h.Segments_no(static_cast<int16_t>(segments));
        Store_Header_Block();
    } catch (const RuntimeError& e) {
        prompter().message(what + " Their count could not be written to the header: " + e.description());
        return;
    }
    prompter().message(what + " The header now counts " + std::to_string(frames) + " frames.");
}

bool cls_VideoFile_handler::Read_ZK3_Headers(std::string& reason) {
    Trace("*Read_ZK3_Headers start");
    if (m_File_Length < zk3::kHeaderBlockSize) {
        reason = "Invalid file length";
        return false;
    }
    zk3::HeaderBytes block{};
    if (file_io::read_exact(m_fd, block.data(), block.size(), 0) != 0) {
        reason = "Header block cannot be read";
        return false;
    }
    // A header rewrite cut off by a crash: never read as a mix of old and new.
    const seal::Picked picked = seal::pick(zk3::header_area(block), zk3::kHeaderArea);
    if (picked.kind == seal::Pick::Torn) {
        reason = "Header torn: it was cut off while it was written, and no whole copy of it is left";
        return false;
    }
    std::string restored;
    if (picked.kind == seal::Pick::From_Copy) {
        const zk3::HeaderBytes area_before = block;
        block = zk3::block_of_primary(picked.primary);
        restored = "The header of " + m_File_Name +
                   " was cut off while it was written; the recording opens with the last whole header, kept in its copy";
        if (m_Read_only) {
            restored += ". The file is read-only: its header was not repaired.";
        } else {
            // Put the copy back in place (the copy itself stays as it is).
            const std::vector<uint8_t> m =
                seal::restore_main(zk3::header_area(area_before), zk3::kHeaderArea, picked.primary, picked.generation);
            const bool ok = file_io::write_all(m_fd, m.data(), m.size(), 0) == 0 && file_io::sync_data(m_fd) == 0;
            restored += ok ? ", and it was repaired." : ". It could not be repaired: the file cannot be written.";
        }
        Trace("*Read_ZK3_Headers, header taken from its copy: ", m_File_Name);
    }
    const zk3::ZK3_Header_Type hdr = zk3::parse_header(block.data());
    if (hdr.Header_Len != zk3::kHeaderBlockSize) {
        reason = "Invalid header length";
        return false;
    }
    if (hdr.XML_Len < 1 || hdr.XML_Len > zk3::kXmlTextSize) {
        reason = "Invalid header text length";
        return false;
    }
    const std::string text = zk3::header_text8(hdr);
    Cls_XML_header& h = Header();
    h.XML_string(text);
    if (!h.Has_XML()) {
        reason = "Header text cannot be read";
        return false;
    }
    const pugi::xml_node root = h.DOM().child("ZKX_header");
    if (!root || !root.child("file_data") || !root.child("RGB_data")) {
        reason = "Header sections missing";
        return false;
    }
    m_Stored_XML = text;
    m_Read.First_Sample_Pos = int64_t{zk3::kHeaderBlockSize} + 1;
    if (!restored.empty()) prompter().message(restored);
    Trace("*Read_ZK3_Headers end, mfrva = ", m_Read.First_Sample_Pos, ", XML_len = ", static_cast<int64_t>(text.size()));
    return true;
}

int32_t cls_VideoFile_handler::Num_fields() const { return m_Read.Num_Fields; }

int64_t cls_VideoFile_handler::File_size() const {
    if (m_File_Name.empty()) return 0;
    return Large_File_Size(m_File_Name);
}

bool cls_VideoFile_handler::Has_XML_header() {
    m_file_suffix = LCase(Get_Extension(m_File_Name));
    if (m_file_suffix == "avi") return m_Legacy->AVI_Has_Header();  // its "ZKXM" chunk
    return m_file_suffix == "zk1" || m_file_suffix == "zk2" || m_file_suffix == "zk3";
}

int32_t cls_VideoFile_handler::ZK3_Num_Frames() { return Header().G_Frames_no(); }

int16_t cls_VideoFile_handler::mill_per_Frame() {
    const std::string sfx = m_file_suffix;
    if (sfx == "sdv" || sfx == "zk1" || sfx == "zk2" || sfx == "zk3") {
        const auto fps = header_number(Header().RGB_fps(), INT32_MIN, INT32_MAX);
        return (fps && *fps <= 30) ? 40 : 20;
    }
    if (sfx == "zk4") return 20;
    // An AVI file's frames hold two fields: half a frame each.
    if (LCase(sfx) == "avi") return static_cast<int16_t>(Round_Half_Even(m_Read.Frame_Mill / 2.0));
    return static_cast<int16_t>(m_Read.Frame_Mill);
}

int16_t cls_VideoFile_handler::Seconds() {
    const double v = Round_Half_Even(Header().G_Frames_no() / 25.0);
    return static_cast<int16_t>(v);
}

// ---------------------------------------------------------------------------------------
// Reading slots

int64_t cls_VideoFile_handler::RGB_video_adress(int32_t frame_Num) const {
    return m_Read.First_Sample_Pos + (int64_t{frame_Num} - 1) * m_Read.RGB_Sample_Size;
}

std::optional<zk3::SlotHead> cls_VideoFile_handler::Read_Slot_Head(int32_t k) {
    if (m_fd < 0 || k < 1 || k > m_Read.Num_RGB_Frames || m_Read.RGB_Sample_Size <= 0) return std::nullopt;
    uint8_t head[zk3::kSlotHeadSize];
    if (file_io::read_exact(m_fd, head, sizeof head, RGB_video_adress(k) - 1) != 0) return std::nullopt;
    return zk3::parse_slot_head(head);
}

void cls_VideoFile_handler::Read_RGB_sample(int32_t FNum, bool DeComp) {
    m_RGB_Checksum = 0;
    Trace("*Read_RGB_sample begin , FNum = ", FNum);
    m_Read.Tag_Error = false;
    m_Read.Read_Failed = false;

    // The one-slot cache: the same slot, already decoded or not asked to be.
    if (FNum == m_Read.Last_Read_Frame && FNum != 0 && (m_Read.Last_Read_Decoded || !DeComp)) return;
    if (FNum == m_Read.Last_Read_Frame && FNum != 0 && DeComp) {
        // Read before without decoding (the probes of the opening): decode what is held.
        Decode_Read_Sample(FNum);
        return;
    }

    // A frame number outside the recording has no slot: nothing is read, and the frame
    // read last, its values and the images stay as they were.
    if (FNum < 1 || FNum > m_Read.Num_RGB_Frames || m_fd < 0) {
        m_Read.Tag_Error = true;
        return;
    }
    // A read that does not decode leaves the frame image as it is: with the frame shown
    // last, even when that one went straight into the box.
    if (!DeComp) Make_Deferred_Frame_Image();

    const int64_t pos = RGB_video_adress(FNum);
    const int32_t s = m_Read.RGB_Sample_Size;
    const int32_t room = s - zk3::kSlotOverhead;
    auto read_error = [&](const std::string& what) {
        m_Read.Read_Failed = true;
        m_Read.Open_Read_Failed = true;
        g_RGB_Read_Error = true;
        ZKX_Error_Handler(what, err::DeviceIO, 0, Of_Class("Read_RGB_sample", "Class_RGB_file_handler"),
                          " my_fnum = " + std::to_string(FNum) + "\r\n My_Video_adress = " + std::to_string(pos) +
                              "\r\n" + m_File_Name + "/End of extra info");
        // A frame that cannot be read is shown as damaged, never as the frame read before;
        // the slot record may be half overwritten, so nothing read before is kept either.
        m_Read.Last_Read_Frame = 0;
        m_Read.Last_Read_Decoded = false;
        if (DeComp) Draw_Damaged_Frame();
    };

    uint8_t head_bytes[zk3::kSlotHeadSize];
    ++m_Read.Slot_Reads;
    if (const int e = file_io::read_exact(m_fd, head_bytes, sizeof head_bytes, pos - 1)) {
        read_error(slot_read_failure(e, FNum));
        return;
    }
    const zk3::SlotHead head = zk3::parse_slot_head(head_bytes);
    if (!is_start_tag(head.Start_Tag)) {
        m_Read.Tag_Error = true;
        // A slot of the recording that lost its tag is damaged: it is drawn as such, never
        // as the frame read before it. That frame's values stay, and it is decoded again
        // when it is asked for next.
        if (DeComp) {
            Draw_Damaged_Frame();
            m_Read.Last_Read_Decoded = false;
        }
        return;
    }

    // The slot's own stamps and values are taken whatever its data hold.
    RGB_Sample_Type& u = m_RGB_Read_UDT;
    u.Start_Tag = head.Start_Tag;
    u.Sample_Len = head.Sample_Len;
    u.Sample_Flag = head.Sample_Flag;
    u.Capture_Mill = head.Capture_Mill;
    u.Capture_Delta = head.Capture_Delta;
    u.Capture_Local = head.Capture_Local;
    u.Reserved = head.Reserved;
    u.Used_Quality = head.Used_Quality;
    u.Capture_X = head.Capture_X;
    u.Capture_Y = head.Capture_Y;
    u.JPEG_size = head.JPEG_size;
    u.HDMI_events = head.HDMI_events;
    u.Data_Tag = head.Data_Tag;
    u.Frame_Data_Lower_Bound = head.Lower_Bound;
    if (u.Frame_Data.size() != static_cast<size_t>(room)) u.Frame_Data.assign(static_cast<size_t>(room), 0);

    // The data array must be the one every slot of the recording has, and the stream
    // must lie inside it.
    const bool described = head.Dims == 1 && head.Element_Count == room && head.Lower_Bound == 1;
    const bool sized = head.JPEG_size >= 1 && head.JPEG_size <= room;
    m_Read.Slot_Damaged = !(described && sized);
    if (!m_Read.Slot_Damaged) {
        // Only the stream is read; the bytes after it are left over from earlier frames.
        if (const int e = file_io::read_exact(m_fd, u.Frame_Data.data(), static_cast<size_t>(head.JPEG_size),
                                              pos - 1 + zk3::kSlotHeadSize)) {
            m_Read.Last_Read_Frame = 0;
            read_error(slot_read_failure(e, FNum));
            return;
        }
        // Diagnostic checksum: every 1000th byte of the stream from byte 100 on.
        for (int64_t i = 100; i <= head.JPEG_size; i += 1000)
            if (i < s) m_RGB_Checksum += u.Frame_Data[static_cast<size_t>(i - 1)];
    } else {
        Trace("*Read_RGB_sample, damaged slot, FNum = ", FNum, " JPEG_size = ", head.JPEG_size,
              " elements = ", head.Element_Count);
    }

    m_Read.Last_Read_Frame = FNum;
    m_Read.Last_Read_Decoded = false;
    m_Read.Read_Capture_Local = u.Capture_Local;
    m_Read.Read_Capture_Mill = u.Capture_Mill;
    m_Read.Shown_Mill = u.Capture_Mill;
    m_Read.Current_Frame = FNum;
    // Capture tick rounded to a multiple of 40 (a tie to the even multiple), less 10.
    m_Read.Rounded_Mill =
        static_cast<int32_t>(static_cast<int64_t>(Round_Half_Even(u.Capture_Mill / 40.0)) * 40 - 10);

    if (DeComp) Decode_Read_Sample(FNum);
}

void cls_VideoFile_handler::Decode_Read_Sample(int32_t FNum) {
    const RGB_Sample_Type& u = m_RGB_Read_UDT;
    const int32_t x = m_Read.RGB_X, y = m_Read.RGB_Y;
    m_Read.Frame_Deferred = false;
    if (Decode_Into_Box()) {
        m_Read.Decoded_Into_Box = true;
        m_Read.Frame_Deferred = true;
        m_Read.Last_Read_Decoded = false;  // the frame image is made when asked for
        Trace("*Read_RGB_sample end , FNum = ", FNum);
        return;
    }
    bool ok = false;
    // The frame image changes: a field that went only into the box is not made from it.
    m_Read.Field_Pending = 0;
    if (!m_Read.Slot_Damaged) {
        const std::string fourcc = m_Read.RGB_Fourcc;
        if (fourcc == "IJL" || fourcc == "JPEG") {
            // The stream must describe a picture of the recording's frame size. One whose
            // header cannot be read goes to the decoder all the same, which says so.
            int32_t w = 0, hgt = 0;
            const bool header_ok =
                Jpeg_Picture_Size(u.Frame_Data.data(), static_cast<size_t>(u.JPEG_size), w, hgt);
            if (!header_ok || (w == x && hgt == y))
                ok = LoadJPGFromMemory(m_DIB_Deint_source, u.Frame_Data.data(), u.JPEG_size);
        } else if (m_DIB_Deint_source.has_picture() &&
                   u.Frame_Data.size() >= static_cast<size_t>(m_DIB_Deint_source.SizeImage()) &&
                   u.JPEG_size >= m_DIB_Deint_source.SizeImage()) {
            // Raw pictures: the slot's bytes are the frame's pixels.
            std::memcpy(m_DIB_Deint_source.DIBSectionBitsPtr(), u.Frame_Data.data(),
                        static_cast<size_t>(m_DIB_Deint_source.SizeImage()));
            ok = true;
        }
    }
    if (!ok) {
        Trace("*bres = false, Read_RGB_sample, FNum = ", FNum);
        Draw_Damaged_Frame();
    }
    m_Read.Last_Read_Decoded = true;
    Trace("*Read_RGB_sample end , FNum = ", FNum);
}

bool cls_VideoFile_handler::Decode_Into_Box() {
    PictureBox* box = m_Read.Direct_Box;
    if (!box || m_Read.Slot_Damaged || m_Read.Rotated) return false;
    if (m_Read.RGB_Fourcc != "IJL" && m_Read.RGB_Fourcc != "JPEG") return false;
    const int32_t x = m_Read.RGB_X, y = m_Read.RGB_Y;
    // Only where painting the frame is a 1:1 copy over the box's whole picture.
    if (box->ScaleWidth() != x || box->ScaleHeight() != y) return false;
    const DeviceContext dc = box->hDC();
    if (!dc.valid() || dc.bottom_up) return false;
    QImage& img = *dc.image;
    if (img.width() != x || img.height() != y || !Is_32bit_Format(img.format())) return false;
    const RGB_Sample_Type& u = m_RGB_Read_UDT;
    return Jpeg_Decode_Upright32(u.Frame_Data.data(), static_cast<size_t>(u.JPEG_size), img.bits(), x, y,
                                 static_cast<int32_t>(img.bytesPerLine()));
}

void cls_VideoFile_handler::Make_Deferred_Frame_Image() {
    if (!m_Read.Frame_Deferred) return;
    m_Read.Frame_Deferred = false;
    if (m_Read.Last_Read_Frame == 0) return;
    PictureBox* const box = std::exchange(m_Read.Direct_Box, nullptr);
    Decode_Read_Sample(m_Read.Last_Read_Frame);
    m_Read.Direct_Box = box;
}

void cls_VideoFile_handler::Draw_Damaged_Frame() {
    m_Read.Frame_Deferred = false;
    m_Read.Field_Pending = 0;
    const int32_t x = m_Read.RGB_X, y = m_Read.RGB_Y;
    if (m_DIB_Deint_source.Width() != x || m_DIB_Deint_source.Height() != y || !m_DIB_Deint_source.has_picture())
        if (!m_DIB_Deint_source.Create(x, y)) return;
    m_DIB_Deint_source.Fill_with_RGB(kDamagedBack);
    DeviceContext dc = m_DIB_Deint_source.hDC();
    QPainter p;
    if (!dc.begin(p)) return;
    QFont font("Arial");
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(colour_to_qcolor(kDamagedText));
    p.drawText(QRect(QPoint(10, 100), QPoint(500, 400)), Qt::AlignCenter,
               QStringLiteral("Corrupted video\n in this frame!"));
    p.end();
}

void cls_VideoFile_handler::Read_All_RGB_Frames() {
    for (int32_t i = 1; i <= m_Read.Num_RGB_Frames; ++i) Read_RGB_sample(i, true);
}

// ---------------------------------------------------------------------------------------
// Drawing

cDIBSection* cls_VideoFile_handler::Image_To_Show(cDIBSection& image, const char* mismatch_message) {
    if (!image.has_picture()) return nullptr;
    if (!m_Read.Rotated) return &image;
    if (image.SizeImage() != m_DIB_Rotate_Target.SizeImage() || !m_DIB_Rotate_Target.has_picture()) {
        prompter().message(mismatch_message);
        return nullptr;
    }
    Rotate90(image.image24(), m_DIB_Rotate_Target.image24());
    return &m_DIB_Rotate_Target;
}

void cls_VideoFile_handler::Draw_Image(cDIBSection& image, PictureBox& pBox, const char* mismatch_message) {
    if (cDIBSection* shown = Image_To_Show(image, mismatch_message))
        shown->DIB_DrawDib2(pBox, 0, 0, static_cast<int16_t>(shown->Width()), static_cast<int16_t>(shown->Height()));
}

void cls_VideoFile_handler::Draw_Current_RGB_frame(PictureBox& pBox) {
    Make_Deferred_Frame_Image();
    Draw_Image(m_DIB_Deint_source, pBox, "Draw_Current_RGB_frame rotate size mismatch!");
}

void cls_VideoFile_handler::Draw_Current_Field(PictureBox& pBox) {
    Make_Pending_Field_Image();
    Draw_Image(m_DIB_Deint_target, pBox, "Draw_Current_Field rotate size mismatch!");
}

void cls_VideoFile_handler::Paint_Image(PictureBox& pBox) {
    if (m_Read.Made == &m_DIB_Deint_source) Make_Deferred_Frame_Image();
    if (m_Read.Made == &m_DIB_Deint_target) Make_Pending_Field_Image();
    if (cDIBSection* shown = m_Read.Made)
        shown->DIB_DrawDib2(pBox, 0, 0, static_cast<int16_t>(shown->Width()), static_cast<int16_t>(shown->Height()));
    if (m_Read.Made_Shows) pBox.Refresh();
}

const cDIBSection* cls_VideoFile_handler::Make_RGB_frame(int32_t Frameno) {
    Read_RGB_sample(Frameno, true);
    m_Read.Displayed_Frame = Frameno;
    m_Read.Displayed_Field = 99;
    // A turned image that cannot hold the frame is not shown.
    m_Read.Made_Shows = !m_Read.Rotated || m_DIB_Deint_source.SizeImage() == m_DIB_Rotate_Target.SizeImage();
    m_Read.Made = Image_To_Show(m_DIB_Deint_source, "Draw_Current_RGB_frame rotate size mismatch!");
    const int32_t first = m_Read.First_Shown == 0 ? 1 : m_Read.First_Shown;
    m_Read.Elapsed_Mill = static_cast<float>((int64_t{m_Read.Current_Frame} - first) * m_Read.Frame_Mill);
    return m_Read.Made;
}

void cls_VideoFile_handler::Draw_RGB_frame(int32_t Frameno, PictureBox& pBox) {
    m_Read.Direct_Box = &pBox;
    m_Read.Decoded_Into_Box = false;
    Make_RGB_frame(Frameno);
    m_Read.Direct_Box = nullptr;
    // The box holds the frame already when it was decoded straight into it.
    if (std::exchange(m_Read.Decoded_Into_Box, false) && m_Read.Made == &m_DIB_Deint_source) {
        if (m_Read.Made_Shows) pBox.Refresh();
        return;
    }
    Paint_Image(pBox);
}

const cDIBSection* cls_VideoFile_handler::Make_RGB_Field(int32_t Field_to_Display) {
    m_Read.Made = nullptr;
    m_Read.Made_Shows = false;
    Trap(Of_Class("Draw_RGB_Field", "cls_VideoFile_handler"), [&] {
        m_Read.Displayed_Frame = floor_div2_plus_half(Field_to_Display);
        Read_RGB_sample(m_Read.Displayed_Frame, true);
        // A failed read shows the damaged-frame picture for this request only.
        if (m_Read.Read_Failed) {
            m_Read.Displayed_Field = 99;
            m_Read.Made = Image_To_Show(m_DIB_Deint_source, "Draw_Current_RGB_frame rotate size mismatch!");
            m_Read.Made_Shows = true;
            return;
        }

        m_Read.Displayed_Field = Is_Odd(Field_to_Display) ? 1 : 2;
        m_Read.Current_Field = Field_to_Display;
        const int16_t selector = m_Read.Displayed_Field == 1 ? 2 : 1;

        cDIBSection& frame = m_DIB_Deint_source;
        cDIBSection& field = m_DIB_Deint_target;
        if (!frame.has_picture()) return;  // nothing decoded yet
        if (field.Width() != frame.Width() || field.Height() != frame.Height() || !field.has_picture()) {
            m_Read.Deint_Mismatch = true;
            field.Create(frame.Width(), frame.Height());
            const std::string line = "Deinterlace, size mismatch for file = " + m_File_Name;
            Trace(line);
            try {
                Write_Eventlog(line);
            } catch (...) {
                Trace_Dropped_Error("Deinterlace, event log");
            }
            if (m_Legacy->Events().MismatchSize) m_Legacy->Events().MismatchSize();
        } else {
            m_Read.Deint_Mismatch = false;
        }
        if (frame.SizeImage() != field.SizeImage() || !field.has_picture()) {
            prompter().message(" Draw_RFB_field deinterlaceFrame2 size mismatch!");
            return;
        }
        m_Read.Field_Pending = 0;
        if (!Draw_Field_Into_Box(selector)) Make_Field_Image(selector);

        m_Read.Made_Shows = !m_Read.Rotated || field.SizeImage() == m_DIB_Rotate_Target.SizeImage();
        m_Read.Made = Image_To_Show(field, "Draw_Current_Field rotate size mismatch!");
        const int32_t first = m_Read.First_Shown == 0 ? 1 : m_Read.First_Shown;
        m_Read.Elapsed_Mill = static_cast<float>((int64_t{m_Read.Current_Field} - first) * m_Read.Field_Mill);
    });
    return m_Read.Made;
}

void cls_VideoFile_handler::Draw_RGB_Field(int32_t Field_to_Display, PictureBox& pBox) {
    m_Read.Field_Box = &pBox;
    m_Read.Field_Into_Box = false;
    Make_RGB_Field(Field_to_Display);
    m_Read.Field_Box = nullptr;
    // The box holds the field already when it was drawn straight into it.
    if (std::exchange(m_Read.Field_Into_Box, false) && m_Read.Made == &m_DIB_Deint_target) {
        pBox.Refresh();
        return;
    }
    Paint_Image(pBox);
}

bool cls_VideoFile_handler::Draw_Field_Into_Box(int16_t selector) {
    PictureBox* box = m_Read.Field_Box;
    if (!box || m_Read.Rotated || !m_DIB_Deint_source.Draw_Field_Over(box->hDC(), selector)) return false;
    m_Read.Field_Into_Box = true;
    m_Read.Field_Pending = selector;
    return true;
}

void cls_VideoFile_handler::Make_Field_Image(int16_t selector) {
    deinterlaceFrame2(m_DIB_Deint_source.image24(), m_DIB_Deint_target.image24(), selector);
    ++m_Read.Fields_Made;
}

void cls_VideoFile_handler::Make_Pending_Field_Image() {
    if (const int16_t selector = std::exchange(m_Read.Field_Pending, 0)) Make_Field_Image(selector);
}

// ---------------------------------------------------------------------------------------
// Values of the image shown last

int32_t cls_VideoFile_handler::Timestamp_long() const {
    if (m_file_suffix == "zk1" || m_file_suffix == "zk2") return m_Legacy->Capture_mill_time();  // the DV frame's
    return m_file_suffix == "zk3" ? m_RGB_Read_UDT.Capture_Mill : 0;
}

int16_t cls_VideoFile_handler::ZK3_Capture_Delta() const {
    const int32_t d = m_RGB_Read_UDT.Capture_Delta;
    if (d < INT16_MIN || d > INT16_MAX) Raise(err::Overflow, "Overflow");
    return static_cast<int16_t>(d);
}

int32_t cls_VideoFile_handler::RGB_TimeStamp() {
    // The heat start is heat record 1's start tick. The recordings of this program hold
    // no heat records (reading the missing one would fail on every one of them): they
    // take the heat start of their dog-race section.
    const bool has_heat_record =
        Header().Has_XML() && Header().DOM().select_node("//heat_record[@id='1']/start_pc_mill").node();
    const int32_t start = has_heat_record ? m_Legacy->Start_PC_Mill_time(1) : Kest_start_PC_mill();
    int32_t t = static_cast<int32_t>(static_cast<uint32_t>(m_Read.Rounded_Mill) - static_cast<uint32_t>(start));
    if (m_Read.Displayed_Field == 2) t += 20;
    return t;
}

std::string cls_VideoFile_handler::Timestamp_formatted() const {
    if (m_file_suffix == "zk1" || m_file_suffix == "zk2") return Display_Mill_Time(m_Legacy->Capture_mill_time(), false);
    if (m_file_suffix != "zk3") return "";
    return Display_Mill_Time(m_RGB_Read_UDT.Capture_Local, false);
}

int32_t cls_VideoFile_handler::xCurrent() const {
    return m_Read.Displayed_Field == 99 ? m_Read.Displayed_Frame : m_Read.Current_Field;
}

int32_t cls_VideoFile_handler::Current_net() const {
    const int32_t first = m_Read.First_Shown == 0 ? 1 : m_Read.First_Shown;
    return xCurrent() - first + 1;
}

// ---------------------------------------------------------------------------------------
// Jumping to a heat time

int32_t cls_VideoFile_handler::Image_For_Heat_Time(int32_t target_ms, int32_t goal_compensation, bool fields) {
    if (m_fd < 0 || m_Read.Num_RGB_Frames < 1) return 0;
    return m_Read.Index.Image_For_Heat_Time(target_ms, Kest_start_PC_mill(), goal_compensation, fields);
}

}  // namespace kestrune
