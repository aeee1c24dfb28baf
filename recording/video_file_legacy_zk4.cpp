// The recording object's companion (cls_VideoFile_legacy): ".zk4" recordings, frames of
// uncompressed pixels each with a small frame header that carries a comment, a marked
// point (the club head of a golf swing) and the frame's capture tick; the file header
// carries the frame geometry, the frame count and a must-print text. Layout:
// recording/zk4_format.h.
//
// Every length and count read from the file is checked against the file before it is
// used; a frame number outside the frames there are is refused; a read-only file is opened
// for reading only, and every write to it is refused with a message; texts that do not fit
// their fields are refused with a message, never stored cut or as zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/le_bytes.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

// Largest frame side a recording may declare (as for ".zk3" recordings).
constexpr int32_t kMaxSide = 8192;

int64_t image_bytes(int32_t w, int32_t h) { return int64_t{(w * 3 + 3) & ~3} * h; }

// Copies an 8-bit text into a fixed field; false (after the message) when it has more
// characters than the field has bytes. An empty text leaves the field as it is.
bool store_text(const std::string& text, std::span<uint8_t> field, const char* what) {
    if (text.empty()) return true;
    const size_t chars = Utf8_Length(text);
    if (chars > field.size()) {
        prompter().message(std::string(what) + " is longer than " + std::to_string(field.size()) +
                           " characters and was not stored.");
        return false;
    }
    String_To_Fixed_Bytes(text, field);
    return true;
}

}  // namespace

bool cls_VideoFile_legacy::Require_ZK4_Writable() {
    if (!m_ZK4.Open || H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no .zk4 recording is open");
    if (H.m_Read_only) {
        prompter().message("The recording is read-only; the change was not stored: " + H.m_File_Name);
        return false;
    }
    return true;
}

void cls_VideoFile_legacy::Require_ZK4_Open() const {
    if (!m_ZK4.Open || H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no .zk4 recording is open");
}

void cls_VideoFile_legacy::Closed_ZK4() {
    m_ZK4.Open = false;
    m_ZK4.Header.clear();
    m_ZK4.Header_Len = 0;
    m_ZK4.Width = m_ZK4.Height = m_ZK4.Header_Count = 0;
    m_ZK4.Frame_Bytes = 0;
    m_ZK4.Frames = 0;
    m_ZK4.Frame = 0;
    m_ZK4.Frame_Header.fill(0);
    m_ZK4.Frame_Pos = 0;
    m_ZK4.Frame_Buffer.clear();
    m_ZK4.Frame_Buffer.shrink_to_fit();
    m_ZK4.Image.ClearUp();
    m_ZK4.Checksum = 0;
    // The club-head point and the display scale belong to the object, not to the file.
}

bool cls_VideoFile_legacy::Open_zk4_file() {
    Closed_ZK4();
    const std::string& path = H.m_File_Name;
    auto corrupt = [&](const std::string& reason) {
        Trace("*Open_zk4_file, refused: ", reason, " Filename = ", path);
        prompter().message("Corrupt file, (" + reason + ")");
        return false;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return corrupt("Not a recording file");
    // A read-only file is viewed without being changed.
    H.Hold_For_Viewing(H.m_Read_only);
    const int fd = H.m_fd;
    int64_t length = 0;
    Raise_If_Failed(file_io::file_length(fd, length), "Reading the file's length failed");
    H.m_File_Length = length;

    // The header: its length first, then the whole record.
    uint8_t len_bytes[2] = {};
    if (length < zk4::kMinHeaderLen || file_io::read_exact(fd, len_bytes, 2, 0) != 0)
        return corrupt("Invalid file length");
    const int16_t hl = le::get_i16(len_bytes);
    if (hl < zk4::kMinHeaderLen || hl > length) return corrupt("Invalid header length");
    m_ZK4.Header_Len = hl;
    m_ZK4.Open = true;
    Read_ZK4_header();
    const uint8_t* p = m_ZK4.Header.data();
    m_ZK4.Width = le::get_i16(p + zk4::kWidthAt);
    m_ZK4.Height = le::get_i16(p + zk4::kHeightAt);
    m_ZK4.Header_Count = le::get_i16(p + zk4::kCountAt);
    m_ZK4.Frame_Bytes = le::get_i32(p + zk4::kFrameBytesAt);

    const int32_t w = m_ZK4.Width, h = m_ZK4.Height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return corrupt("Invalid frame size");
    const int32_t b = m_ZK4.Frame_Bytes;
    if (b < 1) return corrupt("Invalid frame length");
    if (b > image_bytes(w, h)) return corrupt("Frame length larger than the frame size");

    // Whole frames only, and no more than the header counts.
    const int64_t whole = (length - hl) / (int64_t{b} + zk4::kFrameHeaderLen);
    m_ZK4.Frames = static_cast<int32_t>(std::min<int64_t>(whole, std::max<int16_t>(m_ZK4.Header_Count, 0)));

    if (!m_ZK4.Image.Create(w, h)) return corrupt("Frame size too large");
    m_ZK4.Image.set_ID_string("obj_DIB_ZK4");
    // The frame buffer is made only when there is a frame to read into it, so its size
    // never passes the file's.
    if (m_ZK4.Frames > 0) m_ZK4.Frame_Buffer.assign(static_cast<size_t>(b), 0);
    H.m_Read.Rotated = false;
    H.m_Read.Width = static_cast<int16_t>(w);
    H.m_Read.Height = static_cast<int16_t>(h);
    H.m_Read.Num_Frames = m_ZK4.Frames;
    Trace("*Open_zk4_file end, frames = ", m_ZK4.Frames, " H = ", hl, " B = ", b);
    return true;
}

void cls_VideoFile_legacy::Read_ZK4_header() {
    Require_ZK4_Open();
    std::vector<uint8_t> rec(static_cast<size_t>(m_ZK4.Header_Len));
    Raise_If_Failed(file_io::read_exact(H.m_fd, rec.data(), rec.size(), 0), "Reading the .zk4 header failed");
    // The frame geometry stays that of the opening.
    m_ZK4.Header = std::move(rec);
}

void cls_VideoFile_legacy::Write_ZK4_Header() {
    if (!Require_ZK4_Writable()) return;
    Raise_If_Failed(file_io::write_all(H.m_fd, m_ZK4.Header.data(), m_ZK4.Header.size(), 0),
                    "Writing the .zk4 header failed");
    Read_ZK4_header();
}

void cls_VideoFile_legacy::Write_ZK4_MustPrint(const std::string& mp) {
    if (mp.empty()) return;  // an empty text changes nothing
    if (!Require_ZK4_Writable()) return;
    std::vector<uint8_t> rec = m_ZK4.Header;
    if (!store_text(mp, std::span<uint8_t>(rec.data() + zk4::kMustPrintAt, zk4::kMustPrintLen), "The must-print text"))
        return;
    m_ZK4.Header = std::move(rec);
    Write_ZK4_Header();
}

void cls_VideoFile_legacy::Clear_ZK4_Must_Print() {
    if (!Require_ZK4_Writable()) return;
    std::fill_n(m_ZK4.Header.begin() + zk4::kMustPrintAt, zk4::kMustPrintLen, uint8_t(0));
    Raise_If_Failed(file_io::write_all(H.m_fd, m_ZK4.Header.data(), m_ZK4.Header.size(), 0),
                    "Writing the .zk4 header failed");
}

std::string cls_VideoFile_legacy::ZK4_Header_Text(int32_t at, int32_t len) const {
    if (m_ZK4.Header.size() < static_cast<size_t>(at + len)) return "";
    return Bytes_To_String(std::span<const uint8_t>(m_ZK4.Header.data() + at, static_cast<size_t>(len)));
}

bool cls_VideoFile_legacy::Store_ZK4_Header_Text(const std::string& text, int32_t at, int32_t len, const char* what) {
    if (text.empty()) return true;
    if (!Require_ZK4_Writable()) return false;
    std::vector<uint8_t> rec = m_ZK4.Header;
    if (!store_text(text, std::span<uint8_t>(rec.data() + at, static_cast<size_t>(len)), what)) return false;
    m_ZK4.Header = std::move(rec);
    Write_ZK4_Header();
    return true;
}

void cls_VideoFile_legacy::Read_ZK4_Frame(int32_t Frame_no) {
    Require_ZK4_Open();
    if (Frame_no < 1 || Frame_no > m_ZK4.Frames)
        Raise(err::SubscriptRange, "Subscript out of range: frame " + std::to_string(Frame_no) + " of a recording of " +
                                       std::to_string(m_ZK4.Frames) + " frames");
    const int64_t b = m_ZK4.Frame_Bytes;
    const int64_t pos = int64_t{m_ZK4.Header_Len} + (int64_t{Frame_no} - 1) * (b + zk4::kFrameHeaderLen);
    std::array<uint8_t, zk4::kFrameHeaderLen> head{};
    Raise_If_Failed(file_io::read_exact(H.m_fd, head.data(), head.size(), pos), "Reading the .zk4 frame header failed");
    if (m_ZK4.Frame_Buffer.size() < 3) Raise(err::SubscriptRange, "Subscript out of range: the frame buffer is too small");
    Raise_If_Failed(file_io::read_exact(H.m_fd, m_ZK4.Frame_Buffer.data(), m_ZK4.Frame_Buffer.size(),
                                        pos + zk4::kFrameHeaderLen),
                    "Reading the .zk4 frame failed");
    m_ZK4.Frame_Header = head;
    m_ZK4.Frame_Pos = pos;
    m_ZK4.Frame = Frame_no;
    std::memcpy(m_ZK4.Image.DIBSectionBitsPtr(), m_ZK4.Frame_Buffer.data(), m_ZK4.Frame_Buffer.size());
    H.m_Read.Current_Frame = Frame_no;
    m_Extra.Capture_mill_time = le::get_i32(head.data() + zk4::kTickAt);
}

void cls_VideoFile_legacy::Draw_ZK4_Frame(int32_t Frame_no, PictureBox& pBox) {
    Read_ZK4_Frame(Frame_no);
    m_ZK4.Image.StretchPicture(pBox);
    pBox.Refresh();
}

void cls_VideoFile_legacy::Get_ClubHead(int16_t& X, int16_t& Y) const {
    X = le::get_i16(m_ZK4.Frame_Header.data() + zk4::kClubXAt);
    Y = le::get_i16(m_ZK4.Frame_Header.data() + zk4::kClubYAt);
}

void cls_VideoFile_legacy::Update_ZK4_ClubHead(float X, float Y) {
    Require_ZK4_Open();
    if (m_ZK4.Frame < 1) Raise(err::InvalidCall, "Invalid procedure call or argument: no .zk4 frame has been read");
    auto to16 = [](double v) {
        const double r = Round_Half_Even(v);
        if (!(r >= INT16_MIN && r <= INT16_MAX)) Raise(err::Overflow, "Overflow");
        return static_cast<int16_t>(r);
    };
    const int16_t x = to16(static_cast<double>(X) / m_ZK4.Scale);
    const int16_t y = to16(static_cast<double>(Y) / m_ZK4.Scale);
    if (!Require_ZK4_Writable()) return;
    le::put_i16(m_ZK4.Frame_Header.data() + zk4::kClubXAt, x);
    le::put_i16(m_ZK4.Frame_Header.data() + zk4::kClubYAt, y);
    m_ZK4.Club_X = x;
    m_ZK4.Club_Y = y;
    Rewrite_ZK4_Frame_header();
    Read_ZK4_Frame(m_ZK4.Frame);
}

std::string cls_VideoFile_legacy::ZK4_Frame_Comment() const {
    return Bytes_To_String(std::span<const uint8_t>(m_ZK4.Frame_Header.data() + zk4::kCommentAt, zk4::kCommentLen));
}

void cls_VideoFile_legacy::ZK4_Frame_Comment(const std::string& fc) {
    Require_ZK4_Open();
    if (m_ZK4.Frame < 1) Raise(err::InvalidCall, "Invalid procedure call or argument: no .zk4 frame has been read");
    if (fc.empty()) return;  // an empty text changes nothing
    if (!Require_ZK4_Writable()) return;
    std::array<uint8_t, zk4::kFrameHeaderLen> head = m_ZK4.Frame_Header;
    if (!store_text(fc, std::span<uint8_t>(head.data() + zk4::kCommentAt, zk4::kCommentLen), "The frame comment"))
        return;
    m_ZK4.Frame_Header = head;
    Rewrite_ZK4_Frame_header();
}

void cls_VideoFile_legacy::Rewrite_ZK4_Frame_header() {
    if (!Require_ZK4_Writable()) return;
    if (m_ZK4.Frame < 1) Raise(err::InvalidCall, "Invalid procedure call or argument: no .zk4 frame has been read");
    Raise_If_Failed(file_io::write_all(H.m_fd, m_ZK4.Frame_Header.data(), m_ZK4.Frame_Header.size(), m_ZK4.Frame_Pos),
                    "Writing the .zk4 frame header failed");
}

void cls_VideoFile_legacy::ZK4_Display_Scale(float s) {
    if (!(std::isfinite(s) && s != 0.0f)) Raise(err::InvalidCall, "Invalid procedure call or argument: display scale " + std::to_string(s));
    m_ZK4.Scale = s;
}

int32_t cls_VideoFile_legacy::ZK4_Checksum() {
    // Every fifth byte from the first, summed modulo 2^32 (a large frame never overflows).
    uint32_t sum = 0;
    for (size_t k = 0; k < m_ZK4.Frame_Buffer.size(); k += 5) sum += m_ZK4.Frame_Buffer[k];
    m_ZK4.Checksum = static_cast<int32_t>(sum);
    return m_ZK4.Checksum;
}

}  // namespace kestrune
