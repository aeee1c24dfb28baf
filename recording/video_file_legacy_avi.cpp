// The AVI readers of the recording object: their own opening of an ".avi" file, the copies
// of its fixed header layout, the "idx1" and OpenDML "ix00" index readers, the walk that
// finds this program's own chunks and the header document held in one, and the header
// rewrite into that chunk.
//
// The file is only ever read here, on a descriptor opened read-only; the header rewrite
// opens its own descriptor for the one write. Every length read from the file is checked
// against the bytes the file still holds before anything is allocated or read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/legacy_file.h"
#include "recording/le_bytes.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

// Entries an "idx1" index may hold.
constexpr int64_t kMaxIndexEntries = 150000;
// How far Read_ix00_Index looks (ten blocks of 10000 bytes).
constexpr int64_t kIx00Search = 100000;
// The header document chunk's data and the zero bytes written after a header text.
constexpr int64_t kAVIHeaderChunk = 30000;
constexpr int64_t kAVIHeaderTail = 100;
// Chunk identifiers of the frames the AVI frame offset may point at.
constexpr const char* kFrameIds = "00db00dc01db00__";

using le::four;
using le::get_i32;
using le::get_u32;

int64_t length_of(int fd) { return legacy_file::length_of(fd, "Reading the AVI file's length failed"); }

// Reads n bytes at off; what lies past the end of the file (or before its start) reads as
// zero bytes. Returns the bytes the file gave.
size_t read_at(int fd, int64_t off, void* p, size_t n) {
    return legacy_file::read_at(fd, off, p, n, "Reading the AVI file failed");
}

// Bytes the file holds from off on (0 past its end).
int64_t left_from(int64_t size, int64_t off) { return std::max<int64_t>(0, size - std::max<int64_t>(off, 0)); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Opening

bool cls_VideoFile_legacy::Open_AVI_For_Readers(const std::string& File_name) { return H.Open_Kind(File_name, true); }

bool cls_VideoFile_legacy::Open_AVI_File() {
    const std::string& path = H.m_File_Name;
    std::string refusal;
    // A refused file gives no message box, as an ".avi" path always did; the reason goes
    // to the trace (and, for the inspector's reasons, to its ReadError event).
    auto refuse = [&](const std::string& reason) {
        Trace("*Open_AVI_File, refused: ", reason, " Filename = ", path);
        return false;
    };

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse("Not an AVI file");
    // Viewing never writes: the file is held for reading only, whatever its mode.
    H.Hold_For_Viewing(true);
    H.m_File_Length = length_of(H.m_fd);
    Trace("*Open_AVI_File, begin Filename = ", path, " Filelength = ", H.m_File_Length);

    // The inspector tells why it refuses a file through its event.
    auto listener = m_AVI_Info.ReadError;
    m_AVI_Info.ReadError = [&](const std::string& message) {
        refusal = message;
        if (listener) listener(message);
    };
    bool inspected = false;
    try {
        inspected = m_AVI_Info.ReadFile(path);
    } catch (...) {
        m_AVI_Info.ReadError = listener;
        throw;
    }
    m_AVI_Info.ReadError = listener;
    if (!inspected) return refuse(refusal.empty() ? "No movie data" : refusal);

    Read_Headers();
    Get_AVI_indexes(path);
    Parse_Chunks();

    // What the viewing side reports for the file.
    auto& r = H.m_Read;
    const clsAVIInfo& info = m_AVI_Info;
    const bool sane = info.Width() > 0 && info.Height() > 0 && info.Width() <= 8192 && info.Height() <= 8192;
    r.Width = r.RGB_X = static_cast<int16_t>(sane ? info.Width() : 0);
    r.Height = r.RGB_Y = static_cast<int16_t>(sane ? info.Height() : 0);
    const int64_t frames = m_AVI.Index_0_Count > 0 ? m_AVI.Index_0_Count : std::max(info.NumFrames(), 0);
    r.Num_Frames = static_cast<int32_t>(std::min<int64_t>(frames, INT16_MAX));
    r.Num_Fields = 2 * r.Num_Frames;
    const int32_t us = info.MicroSecPerFrame();
    r.Frame_Mill = us > 0 ? static_cast<int32_t>(Round_Half_Even(us / 1000.0)) : 0;
    r.Field_Mill = static_cast<int32_t>(Round_Half_Even(r.Frame_Mill / 2.0));
    m_Extra.Frame_Rate = info.FrameRate();
    m_Extra.Video_Codec = info.VideoCodec();
    m_Extra.NTSC = info.iavs() && info.Height() == 480;
    Trace("*Open_AVI_File end, frames = ", r.Num_Frames, " index entries = ", m_AVI.Index_0_Count);
    return true;
}

// ---------------------------------------------------------------------------------------
// The fixed header layout

void cls_VideoFile_legacy::Read_Headers() {
    if (H.m_file_suffix != "avi" || H.m_fd < 0) return;
    Trace("*Read_Headers");
    const int fd = H.m_fd;
    const int64_t size = length_of(fd);
    auto& a = m_AVI;
    read_at(fd, 0, a.Combined.data(), a.Combined.size());
    a.Main_Header_Len = 56;

    int64_t pos = 0;
    auto next = [&](uint8_t* p, size_t n) {
        read_at(fd, pos, p, n);
        pos += static_cast<int64_t>(n);
    };
    // A chunk's bytes, no more than the file holds.
    auto bytes_of = [&](const std::array<uint8_t, 8>& chunk, std::vector<uint8_t>& out) {
        const int64_t len = std::min<int64_t>(get_u32(chunk.data() + 4), left_from(size, pos));
        out.assign(static_cast<size_t>(len), 0);
        next(out.data(), out.size());
    };
    next(a.RIFF_Header.data(), a.RIFF_Header.size());
    next(a.Hdrl_List.data(), a.Hdrl_List.size());
    next(a.Avih_Chunk.data(), a.Avih_Chunk.size());
    next(a.Main_Header.data(), a.Main_Header.size());
    next(a.Strl_List.data(), a.Strl_List.size());
    next(a.Strh_Chunk.data(), a.Strh_Chunk.size());
    bytes_of(a.Strh_Chunk, a.strh);
    next(a.Strf_Chunk.data(), a.Strf_Chunk.size());
    bytes_of(a.Strf_Chunk, a.strf);
    Trace("*Read_Headers, end");
}

// ---------------------------------------------------------------------------------------
// The "idx1" index

bool cls_VideoFile_legacy::Get_AVI_indexes(const std::string& file_name) {
    Trace("*Get_AVI_indexes");
    auto& a = m_AVI;
    a.Index_0.clear();
    a.Index_1.clear();
    a.Index_0_Count = a.Index_1_Count = 0;

    // The held file, or the named one opened for reading for this call.
    int fd = H.m_fd;
    int own = -1;
    if (fd < 0) {
        own = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        fd = own;
    }
    const legacy_file::Fd closer{own};

    int64_t size = 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<int64_t>(st.st_size);
    }
    a.File_Size = size;
    if (size == 0) {
        prompter().message("GET_AVI_Indexes, empty file!");
        return false;
    }

    // No "idx1" chunk was found: there is no index (offset 0 is the RIFF header).
    const int64_t at = m_AVI_Info.IndexOffset();
    if (at < 1) {
        Trace("*Get_AVI_indexes, no idx1 chunk");
        return false;
    }
    uint8_t ck[8];
    read_at(fd, at, ck, 8);
    const int64_t n_stated = get_i32(ck + 4) / 16;
    if (n_stated < 1 || n_stated > kMaxIndexEntries) return false;
    // No more entries than the file holds, all read at once.
    const int64_t n = std::min<int64_t>(n_stated, left_from(size, at + 8) / 16);
    if (n < 1) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 16);
    read_at(fd, at + 8, bytes.data(), bytes.size());
    a.Index_0.reserve(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
        const uint8_t* e = bytes.data() + k * 16;
        cls_IDX idx;
        idx.ckid = four(e);
        idx.dwFlags = get_i32(e + 4);
        idx.dwChunkOffset = get_i32(e + 8);
        idx.dwChunkLength = get_i32(e + 12);
        if (idx.ckid == "00db" || idx.ckid == "00dc" || idx.ckid == "00__")
            a.Index_0.push_back(std::move(idx));
        else if (idx.ckid == "01db")
            a.Index_1.push_back(std::move(idx));
    }
    a.Index_0_Count = static_cast<int32_t>(a.Index_0.size());
    a.Index_1_Count = static_cast<int32_t>(a.Index_1.size());

    if (a.Index_0.empty()) {
        prompter().message("File: " + file_name + g_Prog_ID + "  found no AVI index! ");
        return false;
    }

    // How the offsets are based: the frame chunk's identifier must stand where an entry
    // points.
    const int64_t o = a.Index_0.front().dwChunkOffset;
    const std::string ids = kFrameIds;
    auto frame_id_at = [&](int64_t off) {
        uint8_t id[4];
        if (read_at(fd, off, id, 4) < 4) return false;
        return ids.find(four(id)) != std::string::npos;
    };
    const int64_t movie = m_AVI_Info.MovieOffset();
    if (m_AVI_Info.iavs()) {
        a.Frame_Offset = o + movie + 4;
        if (frame_id_at(a.Frame_Offset)) {
            a.DV_Offset = true;
            return true;
        }
    }
    a.Frame_Offset = o + movie;
    if (frame_id_at(a.Frame_Offset)) {
        a.Base = AVI_Index_Base::Movie;
        a.Index_Found = true;
        return true;
    }
    a.Frame_Offset = o;
    if (frame_id_at(a.Frame_Offset)) {
        a.Base = AVI_Index_Base::Absolute;
        a.Index_Found = true;
    } else {
        Trace("*Get_AVI_indexes, end");
    }
    return true;
}

bool cls_VideoFile_legacy::AVI_Index_Entry(int32_t n, int64_t& head, int64_t& payload) const {
    const auto& idx = m_AVI.Index_0;
    if ((m_AVI.Index_Found || m_AVI.DV_Offset) && !idx.empty() && n >= 1) {
        const cls_IDX& e = idx[static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(idx.size())) - 1)];
        int64_t base = 0;
        if (m_AVI.DV_Offset)
            base = m_AVI_Info.MovieOffset() + 4;
        else if (m_AVI.Base == AVI_Index_Base::Movie)
            base = m_AVI_Info.MovieOffset();
        head = base + static_cast<uint32_t>(e.dwChunkOffset);
        payload = static_cast<uint32_t>(e.dwChunkLength);
        return true;
    }
    if (!m_AVI.ix00_Entries.empty() && n >= 1 && n <= static_cast<int32_t>(m_AVI.ix00_Entries.size())) {
        const AVI_Std_Index_Entry& e = m_AVI.ix00_Entries[static_cast<size_t>(n - 1)];
        head = static_cast<int64_t>(m_AVI.ix00.qwBaseOffset) + e.dwOffset - 8;
        payload = e.dwSize & 0x7FFFFFFF;
        return true;
    }
    return false;
}

bool cls_VideoFile_legacy::Is_AVI_Video_Chunk(const std::string& id) {
    return id == "00__" || (id.size() == 4 && id.compare(0, 2, "00") == 0 && (id[2] == 'd' || id[2] == 'D'));
}

// ---------------------------------------------------------------------------------------
// The OpenDML standard index

bool cls_VideoFile_legacy::Read_ix00_Index(int64_t from) {
    if (H.m_fd < 0) return false;
    const int fd = H.m_fd;
    const int64_t size = length_of(fd);
    const int64_t window = std::min<int64_t>(kIx00Search, left_from(size, from));
    if (window < 4) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(window));
    read_at(fd, from, buf.data(), buf.size());
    static const uint8_t tag[4] = {'i', 'x', '0', '0'};
    const auto hit = std::search(buf.begin(), buf.end(), std::begin(tag), std::end(tag));
    if (hit == buf.end()) return false;
    const int64_t at = from + (hit - buf.begin());

    // The header at the match, checked against its own size and the file before the
    // entries are read.
    uint8_t h[32];
    if (read_at(fd, at, h, sizeof h) < sizeof h) return false;
    AVI_Std_Index hdr;
    hdr.fcc = four(h);
    hdr.cb = get_u32(h + 4);
    hdr.wLongsPerEntry = static_cast<uint16_t>(h[8] | h[9] << 8);
    hdr.bIndexSubType = h[10];
    hdr.bIndexType = h[11];
    hdr.nEntriesInUse = get_u32(h + 12);
    hdr.dwChunkId = four(h + 16);
    hdr.qwBaseOffset = uint64_t(get_u32(h + 20)) | uint64_t(get_u32(h + 24)) << 32;
    hdr.dwReserved3 = get_u32(h + 28);
    const int64_t entry_bytes = int64_t{hdr.nEntriesInUse} * 8;
    if (hdr.cb < 24 || hdr.wLongsPerEntry != 2 || entry_bytes > int64_t{hdr.cb} - 24 ||
        entry_bytes > left_from(size, at + 32)) {
        Trace("*Read_ix00_Index, index header refused at ", at);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(entry_bytes));
    read_at(fd, at + 32, bytes.data(), bytes.size());
    m_AVI.ix00 = hdr;
    m_AVI.ix00_Entries.assign(hdr.nEntriesInUse, {});
    for (size_t k = 0; k < m_AVI.ix00_Entries.size(); ++k) {
        m_AVI.ix00_Entries[k].dwOffset = get_u32(bytes.data() + k * 8);
        m_AVI.ix00_Entries[k].dwSize = get_u32(bytes.data() + k * 8 + 4);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// This program's own chunks

void cls_VideoFile_legacy::Parse_Chunks() {
    Trace("*cls_AVI_handler, ParseChunks");
    try {
        if (H.m_fd < 0) Raise(err::BadFileName, "No AVI file is held");
        const int fd = H.m_fd;
        const int64_t size = length_of(fd);
        uint8_t riff[12];
        read_at(fd, 0, riff, sizeof riff);
        const int64_t riff_len = get_u32(riff + 4);
        const std::string filler = "JUNKJUNQ";
        int64_t pos = 12;  // 0-based
        // Every step moves on by at least a chunk header; the walk ends where the file does.
        while (pos + 1 < riff_len && pos + 8 <= size) {
            uint8_t ck[8];
            read_at(fd, pos, ck, 8);
            const std::string id = four(ck);
            const int64_t len = get_u32(ck + 4);
            const int64_t next = pos + 8 + len + (len & 1);  // odd lengths are padded to even
            auto& c = m_AVI.Chunk_Pos;
            if (filler.find(id) != std::string::npos) {
                m_AVI.JUNK_Pos = pos + 9;
            } else if (id.compare(0, 3, "XQA") == 0 && id[3] >= '1' && id[3] <= '5') {
                c[static_cast<size_t>(id[3] - '0')] = pos + 1;
            } else if (id == "XQHD") {
                c[6] = pos + 1;
            } else if (id == "ZKXM") {
                c[0] = pos + 1;
                read_AVI_XML_string();
            } else if (id == "idx1") {
                c[7] = pos + 1;
            }
            pos = next;
        }
    } catch (...) {
        Trace_Dropped_Error("cls_AVI_handler, ParseChunks (the walk ends; what was found stays)");
        // The walk ends; what was found stays.
    }
    Trace("*cls_AVI_handler, ParseChunks, end");
}

void cls_VideoFile_legacy::read_AVI_XML_string() {
    Trap(Of_Class("read_AVI_XML_string", "cls_AVI_handler"), [&] {
        if (H.m_fd < 0) Raise(err::BadFileName, "No AVI file is held");
        const int64_t at = m_AVI.Chunk_Pos[0] - 1;
        if (at < 0) return;
        const int fd = H.m_fd;
        const int64_t size = length_of(fd);
        uint8_t ck[8];
        read_at(fd, at, ck, 8);
        // As much of the text as the file holds, and a closing zero byte.
        const int64_t len = std::min<int64_t>(get_u32(ck + 4), left_from(size, at + 8));
        std::vector<uint8_t> text(static_cast<size_t>(len) + 1, 0);
        read_at(fd, at + 8, text.data(), static_cast<size_t>(len));
        H.Header().XML_string(Bytes_To_String(text));
    });
}

// ---------------------------------------------------------------------------------------
// The header rewrite into the "ZKXM" chunk

void cls_VideoFile_legacy::Write_AVI_XML_Text() {
    const int64_t at = m_AVI.Chunk_Pos[0] - 1;
    if (at < 0) {
        Trace("*Has_XML_header = False");
        return;
    }
    const std::string& path = H.m_File_Name;
    const std::string text = H.Header().XML_string();
    if (text.empty()) Raise(err::InvalidCall, "The header of " + path + " is empty; it was not written");
    if (Is_ReadOnly(path)) Raise(err::PermissionDenied, "Permission denied: the file is read-only: " + path);

    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) Raise_Errno(errno, "Opening " + path + " for the header failed");
    const legacy_file::Fd closer{fd};
    uint8_t ck[8];
    read_at(fd, at, ck, 8);
    if (four(ck) != "ZKXM") Raise(err::InvalidFileFormat, "The header chunk of " + path + " is not where it was found");
    // The text and its zero bytes must stay inside the chunk (30000 bytes, or less when the
    // chunk says so) and inside the file: a longer text is refused and the old one stays.
    const int64_t room = std::min<int64_t>({kAVIHeaderChunk, int64_t{get_u32(ck + 4)}, left_from(length_of(fd), at + 8)});
    const int64_t need = static_cast<int64_t>(text.size()) + kAVIHeaderTail;
    if (need > room)
        Raise(err::InvalidCall, "The header text of " + std::to_string(text.size()) + " bytes does not fit the " +
                                    std::to_string(room) + "-byte header chunk of " + path + "; it was not written");
    std::vector<uint8_t> block(text.begin(), text.end());
    block.resize(static_cast<size_t>(need), 0);
    Raise_If_Failed(file_io::write_all(fd, block.data(), block.size(), at + 8), "Writing the header into " + path + " failed");
    Raise_If_Failed(file_io::sync_data(fd), "Flushing " + path + " failed");
}

}  // namespace kestrune
