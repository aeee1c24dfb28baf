// The recording object's companion (cls_VideoFile_legacy), DV area: raw ".dv" files opened
// for viewing, the DV metadata report of the current frame, DV frames appended to and
// rewritten in older multi-stream files, and the extra-data block ("SSCD") inside a DV
// frame. The header-area parse itself is Timecode_module (recording/timecode_module.h).
//
// Viewing never writes: a raw DV file is opened for reading only when it is read-only, and
// its first bytes are read on a descriptor of their own that is only read. A file that
// does not start with a DV frame is refused with a message; it never sets the program's
// capture-fault flag. Every write takes the frame's own size (120000 or 144000 bytes) and
// reads nothing past it; the extra-data block is written back only where its marker was
// found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/le_bytes.h"
#include "recording/timecode_module.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

// The first bytes of a raw DV file that find_DV_offset loads.
constexpr size_t kDvLeadBytes = 1001;
// The extra-data block: its marker, its size, and how far into a frame it is looked for.
constexpr char kExtraMarker[4] = {'S', 'S', 'C', 'D'};
constexpr size_t kExtraSize = 192;
constexpr int32_t kExtraSearchEnd = 30000;  // last index searched
constexpr int32_t kExtraCopyLimit = 15000;  // a marker found further is copied on the next call

const char* const kNotDv = "Corrupt file, (not a DV file)";

bool valid_dv_size(size_t n) { return n == kDvFrameSize625 || n == kDvFrameSize525; }

void require_dv_size(std::span<const uint8_t> frame) {
    if (!valid_dv_size(frame.size()))
        Raise(err::InvalidCall, "A DV frame is 144000 (PAL) or 120000 (NTSC) bytes, not " +
                                    std::to_string(frame.size()));
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Opening a raw DV file

bool cls_VideoFile_legacy::find_DV_offset(const std::string& File_name) {
    auto& x = m_Extra;
    x.Single_Frame_Buffer.assign(kDvLeadBytes, 0);
    x.DV.Offset = 0;
    // Read only: a read-only file is viewed like any other.
    const int fd = ::open(File_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Raise_Errno(errno, "Cannot open the DV file " + File_name);
    size_t got = 0;
    const int rc = file_io::read_up_to(fd, x.Single_Frame_Buffer.data(), kDvLeadBytes, 0, got);
    ::close(fd);
    Raise_If_Failed(rc, "Reading the DV file " + File_name + " failed");
    x.Single_Frame_Buffer.resize(got);
    const auto first = std::find_if(x.Single_Frame_Buffer.begin(), x.Single_Frame_Buffer.end(),
                                    [](uint8_t b) { return b != 0; });
    if (first == x.Single_Frame_Buffer.end()) return false;  // nothing but zero bytes
    x.DV.Offset = static_cast<int16_t>(first - x.Single_Frame_Buffer.begin());
    return true;
}

bool cls_VideoFile_legacy::Open_DV_File() {
    auto& x = m_Extra;
    const std::string& path = H.m_File_Name;
    x.DV.Offset = 0;
    x.DV.Extra_Searched = false;
    if (!find_DV_offset(path)) {
        Trace("*Open_DV_File, no data in the first bytes of ", path);
        prompter().message(kNotDv);
        return false;
    }
    // The first frame's header: the first 480 bytes of the file.
    DV_Header_Parse(x.Single_Frame_Buffer.data(), x.Single_Frame_Buffer.size());
    if (!DV_Header_Parsed() || !DV_Header_ID_OK()) {
        Trace("*Open_DV_File, no DV header at the start of ", path);
        prompter().message(kNotDv);
        return false;
    }
    const bool ntsc = Get_DV_Field_C() == 60;
    const size_t frame_size = ntsc ? kDvFrameSize525 : kDvFrameSize625;

    H.Hold_For_Viewing(H.m_Read_only);
    const int fd = H.m_fd;
    int64_t length = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || file_io::file_length(fd, length) != 0) {
        prompter().message(kNotDv);
        return false;
    }
    H.m_File_Length = length;
    const int64_t frames = length / static_cast<int64_t>(frame_size);
    if (frames < 1) {
        // The header of a frame, but not a whole frame.
        Trace("*Open_DV_File, shorter than one frame: ", path, " length = ", length);
        prompter().message(kNotDv);
        return false;
    }

    auto& r = H.m_Read;
    r.Width = 720;
    r.Height = static_cast<int16_t>(ntsc ? 480 : 576);
    r.Interlaced = true;
    r.Num_Frames = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX / 2));
    r.Num_Fields = 2 * r.Num_Frames;
    r.Frame_Mill = ntsc ? 33 : 40;
    r.Field_Mill = ntsc ? 16 : 20;
    x.NTSC = ntsc;
    x.Frame_Rate = ntsc ? 30 : 25;
    x.Frame_Length = static_cast<int32_t>(frame_size);
    x.Calculated_frames = r.Num_Frames;
    x.Fields_Gross = r.Num_Fields;
    x.Video_Codec = "dvsd";
    x.DV.Frame_Size = static_cast<int32_t>(frame_size);
    // The current frame is the first one.
    x.Multi_Stream_Buffer.assign(frame_size, 0);
    if (!Read_DV_File_Frame(1)) {
        prompter().message(kNotDv);
        return false;
    }
    Trace("*Open_DV_File, ", path, " frames = ", r.Num_Frames, " NTSC = ", ntsc, " DV offset = ", x.DV.Offset);
    return true;
}

bool cls_VideoFile_legacy::Read_DV_File_Frame(int32_t n) {
    auto& x = m_Extra;
    if (H.m_fd < 0 || H.m_file_suffix != "dv" || x.DV.Frame_Size <= 0 || n < 1 || n > H.m_Read.Num_Frames) {
        Trace("*Read_DV_File_Frame, frame ", n, " is not a frame of the open DV file");
        return false;
    }
    const size_t size = static_cast<size_t>(x.DV.Frame_Size);
    const int64_t off = int64_t{n - 1} * x.DV.Frame_Size;
    x.Multi_Stream_Buffer.resize(size);
    const int rc = file_io::read_exact(H.m_fd, x.Multi_Stream_Buffer.data(), size, off);
    if (rc != 0) {
        Trace("*Read_DV_File_Frame, frame ", n, " cannot be read: ", rc);
        return false;
    }
    x.DV.Multi_Frame_Pos = off + 1;
    x.DV.Frame_Read = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// The metadata of the current frame

std::span<const uint8_t> cls_VideoFile_legacy::Frame_Data() const {
    const auto& x = m_Extra;
    const uint8_t* p = Frame_address();
    if (!p) return {};
    if (H.m_file_suffix == "dv") return {p, x.Single_Frame_Buffer.size()};
    if (H.m_file_suffix == "sdv" || H.m_file_suffix == "zk1" || H.m_file_suffix == "zk2")
        return {p, x.Multi_Stream_Buffer.size()};
    return {p, x.Single_Frame_Buffer.size() - 8};
}

void cls_VideoFile_legacy::Parse_DV_header() {
    const auto d = Frame_Data();
    DV_Header_Parse(d.data(), d.size());
}

bool cls_VideoFile_legacy::Wide_Screen() {
    const std::string& s = H.m_file_suffix;
    if (s == "dv") {
        if (!m_Extra.DV.Frame_Read) Read_DV_File_Frame(1);
    } else {
        // The other DV kinds (.sdv, .zk1, .zk2 and DV AVI files): frame 1 when no frame is held.
        if (!is_DV()) return false;
        if (!m_Frames.Frame_Valid && !Read_Frame(1, 1)) return false;
    }
    Parse_DV_header();
    return Has_DV_Info();
}

std::string cls_VideoFile_legacy::Timecode_string() {
    const auto& x = m_Extra;
    if (H.m_file_suffix == "avi") {
        const auto d = Frame_Data();
        DV_Header_Parse(d.data(), d.size());
    } else {
        DV_Header_Parse(x.Multi_Stream_Buffer.empty() ? nullptr : x.Multi_Stream_Buffer.data(),
                        x.Multi_Stream_Buffer.size());
    }
    const std::string crlf = "\r\n";
    return crlf + "Rec. date " + Get_Rec_DateTime_String() + crlf + "Timecode: " + Get_Timecode_String() + crlf +
           "Shutterspeed " + Get_Shutter_String() + crlf + Get_WhiteBalance_String() + crlf + "Iris = " +
           Get_DV_Single_String() + crlf + "AE mode = " + Get_AE_Mode_String() + crlf + "AGC = " +
           Get_DV_Int_String() + crlf + "Focal length = " + Get_DV_Field_A() + crlf + "Zoom = " + Get_DV_Field_B();
}

std::string cls_VideoFile_legacy::Timestamp_string() const {
    return "\r\nDV frame timestamp = " + std::to_string(le::get_i32(&m_Extra.DV.Extra[12]));
}

int16_t cls_VideoFile_legacy::DV_data_hours() const { return Get_Rec_Hours(); }
int16_t cls_VideoFile_legacy::DV_data_minutes() const { return Get_Rec_Minutes(); }

// ---------------------------------------------------------------------------------------
// Writing DV frames into older multi-stream files

void cls_VideoFile_legacy::Write_DV_Bytes(std::span<const uint8_t> frame) {
    require_dv_size(frame);
    Require_ZKX_Held("a DV frame");
    // Frames go after the header area only.
    if (m_ZKX1_Header.Header_Len <= 0 || m_ZKX_Pos < m_ZKX1_Header.Header_Len)
        Raise(err::InvalidCall, "Position " + std::to_string(m_ZKX_Pos) + " lies in the header area; the frame was not written");
    Raise_If_Failed(file_io::write_all(H.m_fd, frame.data(), frame.size(), m_ZKX_Pos), "Writing the DV frame failed");
    m_ZKX_Pos += static_cast<int64_t>(frame.size());
}

void cls_VideoFile_legacy::Append_DV_frame(std::span<const uint8_t> frame) {
    Trap("append_dv_frame of cls_avi_handler", [&] {
        require_dv_size(frame);
        if (H.m_fd < 0) {
            // An existing older-form file only: never created here.
            const int fd = cls_VideoFile_handler::Open_Existing_For_Writing(H.m_File_Name);
            H.Hold_File(fd);
            try {
                Get_ZKX_header();
                int64_t length = 0;
                Raise_If_Failed(file_io::file_length(fd, length), "Reading the file's length failed");
                H.m_File_Length = length;
                m_ZKX_Pos = length;
            } catch (...) {
                H.Release_File();
                throw;
            }
        }
        Write_DV_Bytes(frame);
        ++m_DV_Appended;
        // The time code as the last parse left it.
        const int32_t t = Timecode_To_Frames();
        if (t > 10) {
            if (m_DV_Previous_Timecode + 1 != t)
                Trace("Expected DV frame " + std::to_string(m_DV_Previous_Timecode + 1) + "Received frame " +
                      std::to_string(t));
            m_DV_Previous_Timecode = t;
        }
    });
}

void cls_VideoFile_legacy::Write_DV_frame(std::span<const uint8_t> frame) {
    Trap("write_dv_frame of cls_avi_handler", [&] { Write_DV_Bytes(frame); });
}

void cls_VideoFile_legacy::Count_Appended_DV_Frames() {
    if (m_DV_Appended < 1) return;
    Cls_XML_header& h = H.Header();
    const int32_t frames = h.G_Frames_no() + m_DV_Appended;
    if (frames > INT16_MAX) Raise(err::Overflow, "Overflow: " + std::to_string(frames) + " frames");
    h.Frames_no(static_cast<int16_t>(frames));
    m_DV_Appended = 0;
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Rewrite_DV_frame() {
    const auto& x = m_Extra;
    const std::string& s = H.m_file_suffix;
    const bool avi = s == "avi" || s == "AVI";
    const bool multi = s == "zk1" || s == "zk2";
    if (!avi && !multi) return;
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open");
    if (H.m_Read_only) Raise(err::PermissionDenied, "Permission denied: " + H.m_File_Name + " is read-only");
    const std::vector<uint8_t>& buf = avi ? x.Single_Frame_Buffer : x.Multi_Stream_Buffer;
    const int64_t off = avi ? x.DV.Single_Frame_Offset : x.DV.Multi_Frame_Pos - 1;
    if (buf.empty() || off < 0) Raise(err::InvalidCall, "No frame has been read that could be written back");
    Raise_If_Failed(file_io::write_all(H.m_fd, buf.data(), buf.size(), off), "Writing the frame back failed");
}

// ---------------------------------------------------------------------------------------
// The extra-data block

void cls_VideoFile_legacy::Do_Read_DV_extra_data() {
    auto& d = m_Extra.DV;
    const auto& buf = m_Extra.Multi_Stream_Buffer;
    const std::string& s = H.m_file_suffix;
    if (s != "sdv" && s != "SDV" && s != "zk1" && s != "zk2") return;
    int32_t f = 0;
    if (!d.Extra_Searched && d.Extra_Offset == 0) {
        // Only a marker whose whole block lies inside the buffer counts.
        f = kExtraSearchEnd + 1;
        if (buf.size() >= kExtraSize) {
            const int32_t last = static_cast<int32_t>(std::min<size_t>(kExtraSearchEnd, buf.size() - kExtraSize));
            for (int32_t i = 0; i <= last; ++i) {
                if (std::memcmp(&buf[static_cast<size_t>(i)], kExtraMarker, 4) == 0) {
                    d.Extra_Offset = i;
                    d.Extra_Found = true;
                    f = i;
                    break;
                }
            }
        }
        d.Extra_Searched = true;
    }
    // Copied only from where a marker was found.
    if (f <= kExtraCopyLimit && d.Extra_Found && static_cast<size_t>(d.Extra_Offset) + kExtraSize <= buf.size()) {
        std::memcpy(d.Extra.data(), &buf[static_cast<size_t>(d.Extra_Offset)], kExtraSize);
        d.Extra_Copied = true;
    }
}

void cls_VideoFile_legacy::Rewrite_DV_Extra_data() {
    const auto& d = m_Extra.DV;
    if (!d.Extra_Found || !d.Extra_Copied) {
        Trace("*Rewrite_DV_Extra_data, no extra data was read at a marker: nothing written");
        return;
    }
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open");
    if (H.m_Read_only) Raise(err::PermissionDenied, "Permission denied: " + H.m_File_Name + " is read-only");
    if (d.Multi_Frame_Pos < 1) Raise(err::InvalidCall, "No frame has been read that holds the extra data");
    Raise_If_Failed(file_io::write_all(H.m_fd, d.Extra.data(), kExtraSize, d.Multi_Frame_Pos - 1 + d.Extra_Offset),
                    "Writing the extra data failed");
}

std::string cls_VideoFile_legacy::xWrite_DV_frame() {
    const auto& buf = m_Extra.Single_Frame_Buffer;
    const std::string path = (std::filesystem::temp_directory_path() / "dv_frame.dv").string();
    // Written from its start; a longer file keeps the bytes beyond.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Raise_Errno(errno, "Cannot open " + path, true);
    const int rc = buf.empty() ? 0 : file_io::write_all(fd, buf.data(), buf.size(), 0);
    ::close(fd);
    Raise_If_Failed(rc, "Writing " + path + " failed");
    return path;
}

}  // namespace kestrune
