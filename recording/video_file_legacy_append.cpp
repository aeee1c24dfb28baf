// The program's own data inside older recordings: a header document or a DV header record
// appended to an AVI file as chunks of their own, the RIFF header and the DV header record
// rewritten in place, the comment of a DV frame's extra-data block, text-channel names,
// two file-kind tests, and the conversion of a DV-based file into a ".zk2" file. Also the
// opening of ".sdv" and ".zk1"/".zk2" files and the frame reader these operations use.
//
// These files were made by other programs, so every write keeps them readable by those
// programs: a chunk is appended only after the RIFF header, read again from the file, is
// found to describe exactly the whole file; nothing is ever cut to fit; a read-only file
// is never opened for writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/trace.h"
#include "header/xml_header.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/legacy_file.h"
#include "recording/le_bytes.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"

namespace kestrune {

namespace {

using le::four;
using le::get_u32;
using le::put_u32;

// The data offset a new DV header record names.
constexpr int32_t kDV_Header_Data_Offset = 21974;
// The comment inside the 192-byte extra-data block.
constexpr size_t kComment_At = 82;
constexpr size_t kComment_Len = 80;
// A text channel's name.
constexpr int64_t kChannel_Name_Len = 40;

using legacy_file::Fd;
using legacy_file::length_of;

}  // namespace

// ---------------------------------------------------------------------------------------
// Shared steps

void cls_VideoFile_legacy::Append_State_Reset() {
    const bool golf = m_Append.Golf_Header;
    m_Append = Append_State{};
    m_Append.Golf_Header = golf;
}

int cls_VideoFile_legacy::Open_For_Change(const char* what) {
    const std::string& path = H.m_File_Name;
    if (path.empty() || H.m_fd < 0) Raise(err::BadFileName, std::string("Bad file name or number: no file is open for ") + what);
    if (H.m_Read_only || Is_ReadOnly(path))
        Raise(err::PermissionDenied, "Permission denied: the file is read-only: " + path);
    // Never creates a file: the file opened is the one being viewed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) Raise_Errno(errno, std::string("Opening ") + path + " for " + what + " failed");
    return fd;
}

int64_t cls_VideoFile_legacy::Checked_RIFF_Length(int fd) {
    const std::string& path = H.m_File_Name;
    uint8_t riff[12] = {};
    size_t got = 0;
    Raise_If_Failed(file_io::read_up_to(fd, riff, sizeof riff, 0, got), "Reading the RIFF header of " + path + " failed");
    const int64_t size = length_of(fd);
    const int64_t stated = got == sizeof riff ? int64_t{get_u32(riff + 4)} : -1;
    if (got != sizeof riff || four(riff) != "RIFF" || four(riff + 8) != "AVI " || stated + 8 != size) {
        Trace("*Append, RIFF header refused: ", path, " stated = ", stated, " file = ", size);
        prompter().message("The RIFF header of " + path +
                           " does not describe the whole file (a file in several RIFF parts cannot take an appended "
                           "chunk). Nothing was written.");
        return -1;
    }
    return stated;
}

bool cls_VideoFile_legacy::Append_AVI_Chunk(const char* id, const std::vector<uint8_t>& data) {
    const std::string& path = H.m_File_Name;
    if (LCase(H.m_file_suffix) != "avi" || H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no AVI file is open");
    Fd f{Open_For_Change("an appended chunk")};
    const int64_t r = Checked_RIFF_Length(f.fd);
    if (r < 0) return false;
    const int64_t at = r + 8;  // right after the RIFF chunk: the end of the file
    const int64_t new_length = at + 8 + static_cast<int64_t>(data.size());
    if (new_length - 8 > int64_t{UINT32_MAX}) {
        prompter().message("The file " + path + " would grow past what a RIFF length can say. Nothing was written.");
        return false;
    }
    uint8_t head[8];
    std::memcpy(head, id, 4);
    put_u32(head + 4, static_cast<uint32_t>(data.size()));
    iovec iov[2] = {{head, sizeof head}, {const_cast<uint8_t*>(data.data()), data.size()}};
    Raise_If_Failed(file_io::write_all(f.fd, iov, 2, at), std::string("Appending the \"") + id + "\" chunk to " + path + " failed");
    // The RIFF length takes the chunk in; the header record is the one read from the file.
    uint8_t riff[12];
    Raise_If_Failed(file_io::read_exact(f.fd, riff, sizeof riff, 0), "Reading the RIFF header of " + path + " failed");
    put_u32(riff + 4, static_cast<uint32_t>(new_length - 8));
    std::copy(std::begin(riff), std::end(riff), m_AVI.RIFF_Header.begin());
    std::copy(std::begin(riff), std::end(riff), m_AVI.Combined.begin());
    Raise_If_Failed(file_io::write_all(f.fd, riff, sizeof riff, 0), "Rewriting the RIFF header of " + path + " failed");
    Raise_If_Failed(file_io::sync_data(f.fd), "Flushing " + path + " failed");
    H.m_File_Length = new_length;
    Trace("*Append, \"", id, "\" chunk appended at ", at, " to ", path);
    return true;
}

// ---------------------------------------------------------------------------------------
// Appended chunks

bool cls_VideoFile_legacy::Append_XML_header() {
    const std::string& path = H.m_File_Name;
    if (H.m_Read_only || (!path.empty() && Is_ReadOnly(path))) {
        prompter().message("File is Read Only!");
        return false;
    }
    Cls_XML_header& h = H.Header();
    if (m_Append.Golf_Header) h.Golfing(true);
    h.Create_Header();
    const std::string text = h.XML_string();
    Validate_XML_string(text);
    // A longer text is never cut: the chunk would hold a header that does not parse.
    if (static_cast<int64_t>(text.size()) > kXML_Chunk_Size) {
        prompter().message("The header text of " + std::to_string(text.size()) + " bytes does not fit the " +
                           std::to_string(kXML_Chunk_Size) + "-byte header chunk. Nothing was written.");
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(kXML_Chunk_Size), ' ');
    std::copy(text.begin(), text.end(), data.begin());
    if (!Append_AVI_Chunk("ZKXM", data)) return false;
    Parse_Chunks();
    return true;
}

bool cls_VideoFile_legacy::Append_DV_header() {
    const std::string& path = H.m_File_Name;
    if (H.m_Read_only || (!path.empty() && Is_ReadOnly(path))) {
        prompter().message("File is Read Only!");
        return false;
    }
    DV_Header_Record rec;
    std::memcpy(rec.bytes.data(), "XQDV", 4);
    rec.Data_Offset(kDV_Header_Data_Offset);
    const std::vector<uint8_t> data(rec.bytes.begin(), rec.bytes.end());
    const int64_t at = H.m_File_Length;
    if (!Append_AVI_Chunk("XQHD", data)) return false;
    m_AVI.Chunk_Pos[6] = at + 1;
    return true;
}

void cls_VideoFile_legacy::Rewrite_AVI_Header() {
    const auto& r = m_AVI.RIFF_Header;
    if (four(r.data()) != "RIFF" || four(r.data() + 8) != "AVI ")
        Raise(err::InvalidCall, "No AVI RIFF header is held for " + H.m_File_Name);
    Fd f{Open_For_Change("the RIFF header")};
    Raise_If_Failed(file_io::write_all(f.fd, r.data(), r.size(), 0), "Rewriting the RIFF header of " + H.m_File_Name + " failed");
    Raise_If_Failed(file_io::sync_data(f.fd), "Flushing " + H.m_File_Name + " failed");
}

// ---------------------------------------------------------------------------------------
// The DV header record of ".sdv" files

void cls_VideoFile_legacy::Rewrite_DV_header() {
    if (LCase(H.m_file_suffix) != "sdv") {
        Trace("*Rewrite_DV_header, not an .sdv file: ", H.m_File_Name);
        return;
    }
    try {
        SDV_Header& d = m_Frames.SDV;
        if (d.Bytes.size() != static_cast<size_t>(kDV_Header_Size) || std::memcmp(d.Tag.data(), "XQDV", 4) != 0)
            Raise(err::InvalidCall, "No DV header record is held");
        // The fields as the object holds them, the rest as read.
        std::vector<uint8_t> b = d.Bytes;
        std::memcpy(b.data(), d.Tag.data(), 4);
        put_u32(b.data() + 4, static_cast<uint32_t>(d.Data_Offset));
        put_u32(b.data() + 28, static_cast<uint32_t>(d.Streams));
        put_u32(b.data() + 32, static_cast<uint32_t>(d.Frames));
        for (const auto& [at, v] : {std::pair<size_t, int16_t>{80, d.Model_Flag}, {3630, d.Selection_Start}, {3632, d.Selection_End}}) {
            b[at] = static_cast<uint8_t>(v);
            b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        }
        Fd f{Open_For_Change("the DV header")};
        Raise_If_Failed(file_io::write_all(f.fd, b.data(), b.size(), 0), "Writing the DV header failed");
        Raise_If_Failed(file_io::sync_data(f.fd), "Flushing " + H.m_File_Name + " failed");
        d.Bytes = std::move(b);
    } catch (const RuntimeError& e) {
        prompter().message("Error rewrite DV header" + e.description() + " " + std::to_string(e.number()));
    }
}

// ---------------------------------------------------------------------------------------
// Comments and channel names

std::string cls_VideoFile_legacy::Read_Comment() const {
    const auto& block = m_Extra.DV.Extra;
    std::span<const uint8_t> c(block.data() + kComment_At, kComment_Len);
    if (c[0] == 0) return "";
    const auto z = std::find(c.begin(), c.end(), uint8_t{0});
    return Latin1_To_Utf8(std::string_view(reinterpret_cast<const char*>(c.data()), static_cast<size_t>(z - c.begin())));
}

void cls_VideoFile_legacy::Write_comment(const std::string& str) {
    // Only a block copied from its marker is written back: elsewhere the bytes are picture.
    if (!m_Extra.DV.Extra_Found || !m_Extra.DV.Extra_Copied) {
        prompter().message("This frame holds no extra data block: the comment was not written.");
        return;
    }
    std::string text = Utf8_To_Latin1(str);
    if (text.size() > kComment_Len) text.resize(kComment_Len);
    auto& block = m_Extra.DV.Extra;
    const auto before = block;
    std::fill_n(block.begin() + kComment_At, kComment_Len, uint8_t{0});
    std::copy(text.begin(), text.end(), block.begin() + kComment_At);
    try {
        Rewrite_DV_Extra_data();
    } catch (...) {
        block = before;  // the block in memory stays what the file holds
        throw;
    }
}

int64_t cls_VideoFile_legacy::Channel_Name_Offset(int16_t channel) const {
    // The name must lie inside the chunk at the text-channel position.
    const int64_t head = m_Append.Text_Channel_Pos - 1;
    uint8_t ck[8];
    if (H.m_fd < 0 || head < 0 || file_io::read_exact(H.m_fd, ck, 8, head) != 0)
        Raise(err::BadFileName, "No text-channel chunk");
    const int64_t at = 8 + kChannel_Name_Len * (channel - 1);
    if (at + kChannel_Name_Len > int64_t{get_u32(ck + 4)} + 8 || head + at + kChannel_Name_Len > length_of(H.m_fd))
        Raise(err::SubscriptRange, "Subscript out of range: channel " + std::to_string(channel));
    return head + at;
}

std::string cls_VideoFile_legacy::Data_Channel_Name(int16_t channel) {
    try {
        if (H.m_File_Num < 1 || H.m_fd < 0 || m_Append.Text_Channel_Pos == 0 || channel < 1) return "";
        const int64_t at = Channel_Name_Offset(channel);
        char name[kChannel_Name_Len];
        Raise_If_Failed(file_io::read_exact(H.m_fd, name, sizeof name, at), "Reading a channel name failed");
        std::string s(name, sizeof name);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return Latin1_To_Utf8(s);
    } catch (...) {
        Trace_Dropped_Error("Data_Channel_Name");
        return "";
    }
}

void cls_VideoFile_legacy::Write_channel_name(int16_t channel, const std::string& ch_in_name) {
    try {
        if (m_Append.Text_Channel_Pos == 0 || channel < 1) return;
        std::string s = Utf8_To_Latin1(ch_in_name);
        s.resize(kChannel_Name_Len, ' ');
        const int64_t at = Channel_Name_Offset(channel);
        Fd f{Open_For_Change("a channel name")};
        Raise_If_Failed(file_io::write_all(f.fd, s.data(), s.size(), at), "Writing a channel name failed");
    } catch (...) {
        Trace("*Write_channel_name failed");
    }
}

// ---------------------------------------------------------------------------------------
// File kinds and the picture box

bool cls_VideoFile_legacy::Has_Text_Stream() const { return m_AVI.Index_1_Count > 0; }

bool cls_VideoFile_legacy::is_DV() const {
    const std::string s = LCase(H.m_file_suffix);
    if (s == "zk1" || s == "zk2" || s == "sdv") return true;
    const std::string c = m_AVI_Info.VideoCodec();
    return c == "msdv" || c == "dvsd" || c == "CDVC";
}

void cls_VideoFile_legacy::Fill_PBox(PictureBox& p_box) {
    p_box.image().fill(QColor(0, 0, 0));
    p_box.Refresh();
}

// ---------------------------------------------------------------------------------------
// Conversion to ".zk2"

std::string cls_VideoFile_legacy::Convert_TO_ZK2() {
    const std::string& source = H.m_File_Name;
    if (source.empty() || H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open to convert");
    const std::string ext = Get_Extension(source);
    const std::string target = source.substr(0, source.size() - ext.size()) + (ext.empty() ? ".zk2" : "zk2");
    if (LCase(ext) == "zk2" || target == source) {
        prompter().message("The converted file would replace the open file itself: nothing was converted.");
        return "";
    }
    const int32_t frames = H.m_Read.Num_Frames;
    if (frames < 1 || frames > INT16_MAX) {
        prompter().message("No frames to convert in " + source);
        return "";
    }
    if (FileExists(target) && !prompter().question("File " + target + " already exists! Replace it?")) return "";

    // The header of the new file: a fresh golf document in a document of its own (the open
    // file keeps its own), counting the frames of one stream.
    // Built in golf mode, which gives it the stream records the multi-stream reader needs.
    Cls_XML_header doc;
    doc.Golfing(true);
    {
        const bool golf_mode = g_Golf_Mode;
        g_Golf_Mode = true;
        try {
            doc.Create_Header();
        } catch (...) {
            g_Golf_Mode = golf_mode;
            throw;
        }
        g_Golf_Mode = golf_mode;
    }
    doc.Frames_no(static_cast<int16_t>(frames));
    doc.Streams_no(1);
    const std::string text = doc.XML_string();
    zk3::ZKX1_Header_Type rec;
    std::memcpy(rec.Tag.data(), zk3::kZkx1Tag, 4);
    rec.XML_Len = static_cast<int32_t>(text.size());
    rec.Header_Len = zk3::kZkx1TextOffset + rec.XML_Len;

    // Written beside the target and moved over it at the end: a failed conversion leaves
    // an older target as it was.
    std::string tmp = target + ".XXXXXX";
    Fd out{::mkstemp(tmp.data())};
    if (out.fd < 0) Raise_Errno(errno, "Creating " + target + " failed", true);
    bool done = false;
    struct Cleanup {
        const std::string& path;
        bool& done;
        ~Cleanup() {
            if (!done) ::unlink(path.c_str());
        }
    } cleanup{tmp, done};
    ::fchmod(out.fd, 0644);
    uint8_t head[zk3::kZkx1RecordSize];
    zk3::serialise_zkx1(rec, head);
    Raise_If_Failed(file_io::write_all(out.fd, head, sizeof head, 0), "Writing " + target + " failed");
    Raise_If_Failed(file_io::write_all(out.fd, text.data(), text.size(), zk3::kZkx1TextOffset), "Writing " + target + " failed");
    int64_t at = rec.Header_Len;
    for (int32_t i = 1; i <= frames; ++i) {
        if (!Read_Frame(i, 1)) Raise(err::DeviceIO, "Frame " + std::to_string(i) + " of " + source + " cannot be read");
        const auto data = Current_Frame_Data();
        if (data.size() != static_cast<size_t>(kDV_Frame_Bytes))
            Raise(err::InvalidFileFormat, "Frame " + std::to_string(i) + " of " + source + " is not a frame of " +
                                              std::to_string(kDV_Frame_Bytes) + " bytes: nothing was converted");
        Raise_If_Failed(file_io::write_all(out.fd, data.data(), data.size(), at), "Writing " + target + " failed");
        at += kDV_Frame_Bytes;
    }
    Raise_If_Failed(::ftruncate(out.fd, at) == 0 ? 0 : errno, "Cutting " + target + " failed");
    Raise_If_Failed(file_io::sync_data(out.fd), "Flushing " + target + " failed");
    if (::rename(tmp.c_str(), target.c_str()) != 0) Raise_Errno(errno, "Replacing " + target + " failed");
    done = true;
    Trace("*Convert_TO_ZK2, ", frames, " frames into ", target);
    return target;
}

}  // namespace kestrune
