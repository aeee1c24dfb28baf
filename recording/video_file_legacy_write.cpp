// The recording object's companion (cls_VideoFile_legacy), writing side: operations no
// path of the program reaches: renaming and testing files, file dates, the older header form of ".zk1"/".zk2"
// files, slots built by the caller, the slot-size scans, the per-heat records and the
// stream accessors. They keep the safety rules of the main paths: no file is created or
// replaced by accident, every length read from a file is checked, and nothing is written
// into a file of another form.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>

#include <pugixml.hpp>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/number_text.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/legacy_file.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"

namespace kestrune {

namespace {

// Write_frame accepts a frame only when it has exactly this many bytes.
constexpr size_t kDvFrameSize = 144000;
// The class name handed to Of_Class by the Trap calls below.
constexpr const char* kVideoClass = "cls_VideoFile_handler";

// Writes all n bytes at the absolute offset off. Any failure of file_io::write_all becomes a
// raised error, so callers never have to check a count.
void write_at(int fd, const uint8_t* p, size_t n, int64_t off) {
    Raise_If_Failed(file_io::write_all(fd, p, n, off), "Writing the file failed");
}

// Reads up to n bytes at off; returns how many there were.
size_t read_at(int fd, uint8_t* p, size_t n, int64_t off) {
    // A short count is not an error: near the end of the file fewer than n bytes come back, and
    // the scans below resize their buffers to this count.
    size_t got = 0;
    Raise_If_Failed(file_io::read_up_to(fd, p, n, off, got), "Reading the file failed");
    return got;
}

using legacy_file::length_of;

// Offsets (0-based) of the first two "RGBS" tags in the bytes, -1 where there is none.
std::pair<int64_t, int64_t> first_two_tags(const std::vector<uint8_t>& b) {
    // Example: for the bytes "xxRGBSyyyyRGBS" the result is {2, 10}, so the slot-size scans take a
    // distance of 8. A file with one tag gives {first, -1}, and one with none gives {-1, -1}.
    const uint8_t tag[4] = {'R', 'G', 'B', 'S'};
    auto find_from = [&](size_t from) -> int64_t {
        // A buffer shorter than a tag cannot hold one, so the search is skipped.
        if (b.size() < 4) return -1;
        // Clamping from to the size keeps the start iterator inside the vector, even when first +
        // 1 lies at its very end.
        const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())), b.end(),
                                    std::begin(tag), std::end(tag));
        return it == b.end() ? -1 : static_cast<int64_t>(it - b.begin());
    };
    const int64_t first = find_from(0);
    // The second search starts one byte past the first match, so the same tag is never counted
    // twice.
    const int64_t second = first < 0 ? -1 : find_from(static_cast<size_t>(first) + 1);
    return {first, second};
}

// Formats a time as local "YYYY-MM-DD HH:MM:SS". That is 19 characters, which fits the 40-byte
// buffer.
std::string date_text(const struct timespec& ts) {
    const time_t t = ts.tv_sec;
    struct tm lt {};
    // localtime_r fails only for a time it cannot convert, and that case is raised rather than
    // shown as a wrong date.
    if (!::localtime_r(&t, &lt)) Raise(err::InvalidCall, "The file date cannot be shown");
    char b[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    return b;
}

// --- The header document's record elements (heat_record, lane_record, stream_header) ----

std::string record_path(const char* record, int32_t id, const char* child) {
    // Example: record_path("heat_record", 3, "heat_ID") gives "//heat_record[@id='3']/heat_ID",
    // which is the direct child of the first heat record whose id attribute is 3.
    return std::string("//") + record + "[@id='" + std::to_string(id) + "']/" + child;
}

std::string lane_path(int32_t heat, int32_t lane, const char* child) {
    // Example: lane_path(2, 5, "goal_field") gives
    // "//heat_record[@id='2']//lane_record[@id='5']/goal_field". The "//" between the two records
    // lets the lane record sit at any depth under its heat.
    return "//heat_record[@id='" + std::to_string(heat) + "']//lane_record[@id='" + std::to_string(lane) + "']/" +
           child;
}

pugi::xml_node select_element(Cls_XML_header& h, const std::string& path) {
    pugi::xpath_node n;
    try {
        // select_node returns the first match in document order, so a duplicated id reaches only
        // its first record.
        n = h.DOM().select_node(path.c_str());
    } catch (const pugi::xpath_exception& e) {
        // A malformed path becomes the program's InvalidCall error instead of a pugixml exception
        // escaping to the caller.
        Raise(err::InvalidCall, std::string("Invalid procedure call or argument: ") + e.what());
    }
    // An absent element is raised, not returned empty. A getter therefore cannot mistake a missing
    // record for an empty value.
    if (!n.node()) Raise(err::InvalidCall, "Invalid procedure call or argument: no element " + path);
    return n.node();
}

std::string element_text(Cls_XML_header& h, const std::string& path) {
    // text().get() gives the element's first text child, or an empty string when there is none.
    return select_element(h, path).text().get();
}

void set_element_text(Cls_XML_header& h, const std::string& path, const std::string& value) {
    pugi::xml_node n = select_element(h, path);
    std::string clean;
    clean.reserve(value.size());
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes below 0x20 other than tab, CR and LF are dropped, because XML 1.0 cannot
        // hold them. Bytes of 0x80 and above pass untouched, so UTF-8 text survives.
        if (u >= 0x20 || c == '\t' || c == '\r' || c == '\n') clean += c;
    }
    // set() reports failure by returning false, and that is turned into a raised error naming the
    // path.
    if (!n.text().set(clean.c_str())) Raise(err::InvalidCall, "Invalid procedure call or argument: " + path);
}

// A 32-bit number of the header text (the program's number rule).
int32_t number_of(const std::string& text) {
    // The full int32 range is passed as the bounds, so the value is range-checked before the cast
    // narrows it.
    return static_cast<int32_t>(Number_From_Text(text, INT32_MIN, INT32_MAX));
}

int16_t to_int16(int64_t v) {
    // Raises Overflow instead of letting the cast wrap. Example: 40000 is out of range and raises.
    if (v < INT16_MIN || v > INT16_MAX) Raise(err::Overflow, "Overflow");
    return static_cast<int16_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Header values kept for the older tools

void cls_VideoFile_legacy::JPG_Sizes(int32_t Smallest, int32_t Largest) {
    // These two values go only to the handler's fields; the header's own minimum and maximum sizes
    // are not touched here.
    H.m_Smallest_JPEG = Smallest;
    H.m_Largest_JPEG = Largest;
}
int32_t cls_VideoFile_legacy::Largest_JPG() { return H.Header().RGB_Compressed_max_Size(); }
void cls_VideoFile_legacy::Largest_JPG(int32_t largest) { H.Header().RGB_Compressed_max_Size(largest); }
int32_t cls_VideoFile_legacy::Smallest_JPG() { return H.Header().RGB_Compressed_min_Size(); }
void cls_VideoFile_legacy::Add_Reduced_Quality_num(int16_t rcnum) {
    Cls_XML_header& h = H.Header();
    // The sum is formed in int32 so that two int16 values cannot wrap before the check. Example:
    // 32000 + 1000 gives 33000, which to_int16 rejects with Overflow.
    h.JPG_Reduced_Qual_num(to_int16(int32_t{h.JPG_Reduced_Qual_num()} + rcnum));
}
void cls_VideoFile_legacy::Set_RGB_interlaced(bool il) { H.Header().RGB_interlaced(il); }
void cls_VideoFile_legacy::RGB_fourcc(const std::string& fourcc) { H.Header().RGB_fourcc(fourcc); }
void cls_VideoFile_legacy::RGB_JPEG_codec(const std::string& codec) { H.Header().RGB_JPEG_codec(codec); }
int32_t cls_VideoFile_legacy::RGB_Compressed_buffer_Size() { return H.Header().RGB_Compressed_buffer_Size(); }
std::string cls_VideoFile_legacy::RGB_Max_Seen_size() { return H.Header().RGB_Max_Seen_size(); }
void cls_VideoFile_legacy::RGB_Max_Seen_size(const std::string& msz) { H.Header().RGB_Max_Seen_size(msz); }
int32_t cls_VideoFile_legacy::RGB_Image_size() { return H.Header().RGB_Image_size(); }
std::string cls_VideoFile_legacy::RGB_Comp_Threshold() { return H.Header().RGB_Comp_Threshold(); }
void cls_VideoFile_legacy::RGB_Comp_Threshold(const std::string& cth) { H.Header().RGB_Comp_Threshold(cth); }
std::string cls_VideoFile_legacy::Get_DOM_string() { return H.Header().XML_string(); }

// Sizes the handler's slot record to bSize data bytes through Size_Slot_Record.
void cls_VideoFile_legacy::Initialize_RGB_sample(int32_t bSize) { H.Size_Slot_Record(bSize); }

void cls_VideoFile_legacy::Clear_before_compressing_RGB_collection() {
    // Resets the compression statistics that xWrite_Compression_Statistics later copies into the
    // header.
    H.m_Stat_Reduced = 0;
    H.m_Stat_Lowest = 999;
    H.m_Stat_Largest = 0;
}

// ---------------------------------------------------------------------------------------
// Files

std::string cls_VideoFile_legacy::DIB_sizes() const {
    // Example: a source of 720x576 and a target of 720x288 give "720,576 720,288", that is
    // width,height of the source, a space, then the target.
    return std::to_string(H.m_DIB_Deint_source.Width()) + "," + std::to_string(H.m_DIB_Deint_source.Height()) + " " +
           std::to_string(H.m_DIB_Deint_target.Width()) + "," + std::to_string(H.m_DIB_Deint_target.Height());
}

bool cls_VideoFile_legacy::rename_file(const std::string& New_filename) {
    // Renaming needs a current recording, because the new path is built beside the old one.
    if (H.m_File_Name.empty()) Raise(err::BadFileName, "No recording file name is set");
    // Only a plain name is accepted. Empty, ".", "..", or any '/', '\\' or NUL byte is refused, so
    // the file cannot be moved into another folder. The three-character string is needed to
    // include the NUL in the set.
    if (New_filename.empty() || New_filename == "." || New_filename == ".." ||
        New_filename.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        Raise(err::BadFileName, "Bad file name: \"" + New_filename + "\" is not a plain file name");
    const std::string old_path = H.m_File_Name;
    // The new name is joined to what ParsePath returns for the old path.
    const std::string new_path = ParsePath(old_path, 16) + New_filename;
    // A refusal is reported to the user and through g_Error_Flag, and returns false instead of
    // raising.
    auto refuse = [&] {
        prompter().message("New file already exists!");
        g_Error_Flag = true;
        return false;
    };
    struct stat st {};
    // lstat also sees a dangling symbolic link, so any existing entry of the new name is refused
    // before the file is closed.
    if (::lstat(new_path.c_str(), &st) == 0) return refuse();
    // The recording is closed before the move and reopened under its new name afterwards.
    H.Close_File();
    // Moved only when nothing of the new name exists at the moment of the move.
    if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) != 0) {
        // errno is saved at once because the calls that follow may change it.
        const int e = errno;
        if (e == EEXIST) return refuse();
        // EINVAL and ENOSYS mean that RENAME_NOREPLACE is not supported here. Every other failure
        // is raised.
        if (e != EINVAL && e != ENOSYS) Raise_Errno(e, "Renaming " + old_path + " failed");
        // No exclusive rename on this file system: link (which never replaces), then unlink.
        if (::link(old_path.c_str(), new_path.c_str()) != 0) {
            // link fails with EEXIST when the name appeared after the lstat check, and that is
            // handled as the same refusal.
            if (errno == EEXIST) return refuse();
            Raise_Errno(errno, "Renaming " + old_path + " failed");
        }
        // After a successful link both names point to the file. Removing the old one completes the
        // move.
        if (::unlink(old_path.c_str()) != 0) Raise_Errno(errno, "Removing the old name " + old_path + " failed");
    }
    // The file is reopened under the new path, so later writes go to the renamed file.
    H.Open_File(new_path);
    return true;
}

// Returns 0 when the file seems free, -1 when it is in use or cannot be opened, and -999 when it
// does not exist.
int32_t cls_VideoFile_legacy::IsFileInUse(const std::string& path) {
    Trace("*IsFileInUse begin, file =  ", path);
    int32_t result = 0;
    if (FileExists(path)) {
        Trace("*IsFileInUse 1  ");
        // O_NONBLOCK makes open fail at once instead of waiting when another process holds a lease
        // on the file. That failure is counted as in use below.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            // Any failure to open, including missing permission, is reported as in use.
            result = -1;
        } else {
            // Alone with the file: a write lease is granted only while no other handle is
            // open on it; where leases are not available, an exclusive lock held elsewhere
            // still tells that the file is in use.
            if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
            } else if (errno == EAGAIN || errno == EBUSY) {
                // Other lease errors, such as not owning the file, decide nothing, and the flock
                // test below still runs.
                result = -1;
            }
            if (result == 0) {
                // A lock held by another process makes LOCK_NB fail. Otherwise the lock just taken
                // is released at once.
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) result = -1;
                else ::flock(fd, LOCK_UN);
            }
            ::close(fd);
        }
    } else {
        Trace("*IsFileInUse 2  ");
        // -999 lets a caller tell a missing file apart from one in use.
        result = -999;
    }
    Trace("*IsFileInUse end  ");
    return result;
}

std::string cls_VideoFile_legacy::DateLastModified() const {
    // Every date needs a current recording file name.
    if (H.m_File_Name.empty()) Raise(err::BadFileName, "No recording file name is set");
    struct stat st {};
    // stat follows symbolic links, so the date is that of the target file.
    if (::stat(H.m_File_Name.c_str(), &st) != 0) Raise_Errno(errno, "File not found: " + H.m_File_Name);
    // The modification time, shown in local time.
    return date_text(st.st_mtim);
}

std::string cls_VideoFile_legacy::DateCreated() const {
    if (H.m_File_Name.empty()) Raise(err::BadFileName, "No recording file name is set");
    struct statx sx {};
    // Birth time is asked for together with the modification time, because not every file system
    // reports a birth time.
    if (::statx(AT_FDCWD, H.m_File_Name.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        Raise_Errno(errno, "File not found: " + H.m_File_Name);
    // When the birth time is not in the returned mask, the modification time is used instead.
    // DateCreated can therefore equal DateLastModified.
    const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    struct timespec ts {};
    // The statx timestamp fields are copied into a timespec so that date_text serves both dates.
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return date_text(ts);
}

// ---------------------------------------------------------------------------------------
// The older header form

void cls_VideoFile_legacy::Create_File() {
    // Errors are caught below and not rethrown. Callers learn of a failure only by H.m_fd staying
    // negative, as Initiate_ZKX_File checks.
    try {
        // Any held file is closed first, so the handler holds at most one file.
        if (H.m_fd >= 0) H.Close_File();
        if (H.m_File_Name.empty()) Raise(err::BadFileName, "Bad file name or number");
        // O_EXCL makes the call fail on an existing name, so an existing file is never opened or
        // truncated here. The mode 0666 is further reduced by the process umask.
        const int fd = ::open(H.m_File_Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // An existing name gets its own FileExists error, apart from other open failures.
            if (errno == EEXIST) Raise(err::FileExists, "File already exists");
            Raise_Errno(errno, "Cannot create " + H.m_File_Name, true);
        }
        // The new file is held for writing: it is not open for viewing, and both its segment count
        // and older-form position start at zero.
        H.Hold_File(fd);
        H.m_Open_For_Viewing = false;
        // The lower-case extension is stored for later format checks, such as rotated().
        H.m_file_suffix = LCase(Get_Extension(H.m_File_Name));
        H.m_Current_Segments = 0;
        m_ZKX_Pos = 0;
    } catch (const RuntimeError& e) {
        g_Error_Flag = true;
        // On failure the file number is cleared, the global error flag is set, and the user is
        // shown the error number and text.
        H.m_File_Num = 0;
        prompter().message("File error! Check capture folder! \n" + std::to_string(e.number()) + " " +
                           e.description());
    }
}

void cls_VideoFile_legacy::Initiate_ZKX_File(const std::string& /*FileName*/) {
    // The FileName argument is not used; the file made is always H.m_File_Name.
    Trace("*Initiate_ZKX_File");
    // The extension is checked before anything is closed, so a wrong name leaves the current file
    // open.
    const std::string suffix = LCase(Get_Extension(H.m_File_Name));
    if (suffix != "zk1" && suffix != "zk2")
        Raise(err::BadFileName, "Only a \".zk1\" or \".zk2\" file takes the older header form: " + H.m_File_Name);
    if (H.m_fd >= 0) H.Close_File();
    // Both sizes start at zero for the new file.
    H.m_Last_JPEG_Size = 0;
    H.m_JPEG_Room = 0;
    H.Build_New_Header();
    // Refused before any file exists when the text cannot fit before the end mark.
    const int64_t len = static_cast<int64_t>(H.Header().XML_string().size());
    // Example: the text fits only when kZkx1TextOffset + its length + kZkx1TextPadding is at most
    // kZkx1MarkOffset, so that the text and its padding end before the mark.
    if (zk3::kZkx1TextOffset + len + zk3::kZkx1TextPadding > zk3::kZkx1MarkOffset)
        Raise(err::InvalidCall, "The header text of " + std::to_string(len) + " bytes does not fit the header area");
    // Create_File reports its own errors. A negative m_fd afterwards means nothing was created,
    // and the method returns quietly.
    Create_File();
    if (H.m_fd < 0) return;
    m_ZKX1_Header = zk3::ZKX1_Header_Type{};
    std::memcpy(m_ZKX1_Header.Tag.data(), zk3::kZkx1Tag, 4);
    // The order matters. The record is written first with a zero Header_Len, then the text, then
    // the mark. Add_Header_padding rewrites the record with the final length.
    Write_ZKX_header();
    H.Write_XML_Header();
    Add_Header_padding();
    // The file is marked as initiated only after all three parts were written.
    H.m_File_Initiated = true;
}

void cls_VideoFile_legacy::Require_ZKX_Held(const char* what) {
    // Every older-form writer needs a held file, an extension of zk1 or zk2, and no read-only
    // viewing. This keeps the older record out of any other format.
    if (H.m_fd < 0) Raise(err::BadFileName, std::string("Bad file name or number: no file is open for ") + what);
    const std::string suffix = LCase(Get_Extension(H.m_File_Name));
    if (suffix != "zk1" && suffix != "zk2")
        Raise(err::PermissionDenied, std::string("Permission denied: ") + what + " writes only \".zk1\"/\".zk2\" files, not " +
                                         H.m_File_Name);
    // Read-only blocks writing only when the file is also open for viewing.
    if (H.m_Open_For_Viewing && H.m_Read_only)
        Raise(err::PermissionDenied, "Permission denied: the file is read-only: " + H.m_File_Name);
}

void cls_VideoFile_legacy::Write_ZKX_Record() {
    // The record is always rewritten whole, at offset 0, from m_ZKX1_Header.
    uint8_t rec[zk3::kZkx1RecordSize];
    zk3::serialise_zkx1(m_ZKX1_Header, rec);
    write_at(H.m_fd, rec, sizeof rec, 0);
}

void cls_VideoFile_legacy::Write_ZKX_header() {
    // Unlike the other writers, this one does nothing when no file is held instead of raising.
    if (H.m_fd < 0) return;
    Require_ZKX_Held("the older header record");
    Write_ZKX_Record();
}

void cls_VideoFile_legacy::Write_ZKX_header_len() {
    Require_ZKX_Held("the older header record");
    // Header_Len is an int32 and must point past the record. Example: a position inside the
    // record, or one above 2^31 - 1, is refused.
    if (m_ZKX_Pos < zk3::kZkx1RecordSize || m_ZKX_Pos > INT32_MAX)
        Raise(err::InvalidCall, "The header length " + std::to_string(m_ZKX_Pos) + " is not a position after the record");
    m_ZKX1_Header.Header_Len = static_cast<int32_t>(m_ZKX_Pos);
    Write_ZKX_Record();
}

void cls_VideoFile_legacy::Add_Header_padding() {
    Require_ZKX_Held("the older header record");
    // The mark goes at its fixed offset whatever the text length, which is why Initiate_ZKX_File
    // checks the fit beforehand.
    write_at(H.m_fd, reinterpret_cast<const uint8_t*>(zk3::kZkx1Mark), sizeof zk3::kZkx1Mark, zk3::kZkx1MarkOffset);
    // The write position and Header_Len both move just past the mark. That is where Write_frame
    // may begin.
    m_ZKX_Pos = zk3::kZkx1MarkOffset + static_cast<int64_t>(sizeof zk3::kZkx1Mark);
    m_ZKX1_Header.Header_Len = static_cast<int32_t>(m_ZKX_Pos);
    Write_ZKX_Record();
}

// m_ZKX_After_XML is set by Write_ZKX_XML_Text to the end of the text and its padding.
void cls_VideoFile_legacy::Position_after_XML_header() { m_ZKX_Pos = m_ZKX_After_XML; }

void cls_VideoFile_legacy::Write_ZKX_XML_Text() {
    // Records whether the file was opened by this call, so that only such a file is released at
    // the end.
    bool opened_here = false;
    if (H.m_fd < 0) {
        // An existing older-form file only: never created here.
        if (H.m_File_Name.empty()) Raise(err::BadFileName, "No file name is set");
        struct stat st {};
        if (::stat(H.m_File_Name.c_str(), &st) != 0) Raise_Errno(errno, "Cannot open " + H.m_File_Name);
        // Only a regular file is opened. A folder or device of that name is refused.
        if (!S_ISREG(st.st_mode)) Raise(err::BadFileName, "Not a file: " + H.m_File_Name);
        if (Is_ReadOnly(H.m_File_Name)) Raise(err::PermissionDenied, "Permission denied: the file is read-only: " + H.m_File_Name);
        // No O_CREAT, so a missing file fails to open instead of being made.
        const int fd = ::open(H.m_File_Name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) Raise_Errno(errno, "Cannot open " + H.m_File_Name);
        H.Hold_File(fd);
        opened_here = true;
    }
    // Releases the file on both the success path and the error path, but only when it was opened
    // here.
    auto done = [&] {
        if (opened_here) H.Release_File();
    };
    try {
        Require_ZKX_Held("the header text");
        // Check_Held_Identity is called before anything is read or written.
        H.Check_Held_Identity();
        // The record in the file says where the frames begin; the text must end before them.
        uint8_t rec[zk3::kZkx1RecordSize];
        // A file shorter than the record is refused before any byte is written.
        if (read_at(H.m_fd, rec, sizeof rec, 0) != sizeof rec)
            Raise(err::InvalidFileFormat, "The file " + H.m_File_Name + " is shorter than its header record");
        zk3::ZKX1_Header_Type r = zk3::parse_zkx1(rec);
        // Without the older tag at the start, the file is of another form and is not written into.
        if (std::memcmp(r.Tag.data(), zk3::kZkx1Tag, 4) != 0)
            Raise(err::InvalidFileFormat, "The file " + H.m_File_Name + " does not begin with the older header record");
        int64_t limit = zk3::kZkx1MarkOffset;
        // A positive Header_Len from the file lowers the limit, so the text never reaches bytes
        // after the header the file declares.
        if (r.Header_Len > 0) limit = std::min<int64_t>(limit, r.Header_Len);
        const std::string text = H.Header().XML_string();
        // An empty text is refused; writing it would blank the header.
        if (text.empty()) Raise(err::InvalidCall, "The header text is empty; nothing was written");
        // The text occupies kZkx1TextOffset up to end, including its padding. Example: with a
        // 5000-byte text, end is kZkx1TextOffset + 5000 + kZkx1TextPadding, and it must not exceed
        // limit.
        const int64_t end = zk3::kZkx1TextOffset + static_cast<int64_t>(text.size()) + zk3::kZkx1TextPadding;
        if (end > limit)
            Raise(err::InvalidCall, "The header text of " + std::to_string(text.size()) +
                                        " bytes does not fit the header area; nothing was written");
        // Written plain, as the format has it, in one write: the record with the new text
        // length (a reader takes exactly this text), the text, and zero bytes after it to
        // the end of the header area. No seal nor copy goes in: another program rewrites
        // this header as its text and 100 zero bytes, and what it writes is the header. The
        // zeros also clear what an earlier build left there (a seal after the text, a copy
        // of the header at the area's end).
        r.XML_Len = static_cast<int32_t>(text.size());
        // The buffer is exactly limit bytes of zeros. The write therefore ends at limit and leaves
        // the mark at kZkx1MarkOffset and any frames after it untouched.
        std::vector<uint8_t> area(static_cast<size_t>(limit), 0);
        // The record, updated with the new XML_Len, is laid over the start of the zero area.
        zk3::serialise_zkx1(r, area.data());
        std::memcpy(area.data() + zk3::kZkx1TextOffset, text.data(), text.size());
        write_at(H.m_fd, area.data(), area.size(), 0);
        // The data is flushed to disk before the call counts as done.
        Raise_If_Failed(file_io::sync_data(H.m_fd), "Flushing the file to disk failed");
        // The position and the in-memory record are updated only after a successful write and
        // sync, so a failure leaves them as they were.
        m_ZKX_After_XML = end;
        m_ZKX1_Header = r;
    } catch (...) {
        done();
        throw;
    }
    done();
}

void cls_VideoFile_legacy::ReCreate_XML_header() {
    Cls_XML_header& h = H.Header();
    if (h.Has_XML()) {
        // A header whose frame count cannot be read counts as holding no frames.
        int32_t frames = 0;
        try {
            frames = h.G_Frames_no();
        } catch (const RuntimeError&) {
        }
        // A header that counts frames is not rebuilt, so a recording's slot description is kept.
        if (frames > 0)
            Raise(err::InvalidCall, "The header of a recording that holds " + std::to_string(frames) +
                                        " frames is not rebuilt: its slot data would be lost");
    }
    // Golf mode is set in both the header and the program-wide flag before the header is built.
    h.Golfing(true);
    g_Golf_Mode = true;
    h.Create_Header();
    // The rebuilt header is written out at once.
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Write_frame(std::span<const uint8_t> frame) {
    Require_ZKX_Held("a DV frame");
    // Example: a frame of 143999 or 144001 bytes is refused whole. Nothing of it is written.
    if (frame.size() != kDvFrameSize)
        Raise(err::InvalidCall, "A DV frame is " + std::to_string(kDvFrameSize) + " bytes, not " +
                                    std::to_string(frame.size()));
    // Frames go after the header area only.
    if (m_ZKX1_Header.Header_Len <= 0 || m_ZKX_Pos < m_ZKX1_Header.Header_Len)
        Raise(err::InvalidCall, "Position " + std::to_string(m_ZKX_Pos) + " lies in the header area; the frame was not written");
    write_at(H.m_fd, frame.data(), frame.size(), m_ZKX_Pos);
    // Frames lie back to back. Example: after a write at position P, the next frame goes at P +
    // 144000.
    m_ZKX_Pos += static_cast<int64_t>(frame.size());
}

// ---------------------------------------------------------------------------------------
// Slots built by the caller

void cls_VideoFile_legacy::Set_JPG_Maxsize(int32_t jz) {
    Trap(Of_Class("Set_JPG_Maxsize", kVideoClass), [&] {
        // Zero only shows a message and returns, leaving the record and the header unchanged.
        if (jz == 0) {
            prompter().message("JPG compression problem, please restart program!");
            return;
        }
        if (jz < 0) Raise(err::SubscriptRange, "Subscript out of range");
        // The data buffer is replaced by jz zero bytes. This size later becomes the slot room in
        // Write_Slot_Record.
        H.m_RGB_UDT.Frame_Data.assign(static_cast<size_t>(jz), 0);
        // The lower bound is stored as 1.
        H.m_RGB_UDT.Frame_Data_Lower_Bound = 1;
        H.Header().RGB_Compressed_buffer_Size(jz);
    }, TrapMode::Compiled, "jz = " + std::to_string(jz));
}

void cls_VideoFile_legacy::Setup_RGB_sample(int32_t Capture_Local, int32_t Capture_Mill, std::span<const uint8_t> From,
                                             int32_t bSize, int16_t Used_Qual, int16_t Capture_X, int16_t Capture_Y,
                                             int32_t Capture_events) {
    // bSize must fit both the source span and the record's buffer. Example: 5000 bytes into a
    // 4096-byte record is refused before any field is changed.
    if (bSize < 0 || static_cast<size_t>(bSize) > From.size() ||
        static_cast<size_t>(bSize) > H.m_RGB_UDT.Frame_Data.size())
        Raise(err::SubscriptRange, "Subscript out of range: " + std::to_string(bSize) + " bytes from " +
                                       std::to_string(From.size()) + " into a record of " +
                                       std::to_string(H.m_RGB_UDT.Frame_Data.size()));
    H.m_RGB_UDT.Start_Tag = kSampleStartTag;
    H.m_RGB_UDT.Data_Tag = kSampleDataTag;
    H.m_RGB_UDT.End_Tag = kSampleEndTag;
    H.m_RGB_UDT.HDMI_events = Capture_events;
    H.m_RGB_UDT.Used_Quality = Used_Qual;
    H.m_RGB_UDT.Capture_Local = Capture_Local;
    H.m_RGB_UDT.Capture_Mill = Capture_Mill;
    H.m_RGB_UDT.Capture_X = Capture_X;
    H.m_RGB_UDT.Capture_Y = Capture_Y;
    H.m_RGB_UDT.JPEG_size = bSize;
    // Sample_Len always holds the fixed size, cast to int16.
    H.m_RGB_UDT.Sample_Len = static_cast<int16_t>(kSampleFixedSize);
    // Only bSize bytes are copied. Bytes past them keep what an earlier sample left, and are
    // written with the slot.
    if (bSize > 0) std::memcpy(H.m_RGB_UDT.Frame_Data.data(), From.data(), static_cast<size_t>(bSize));
}

void cls_VideoFile_legacy::Write_Slot_Record() {
    // Slots are appended only to a held .zk3 recording that is not open for viewing.
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no recording is open for appending");
    if (H.m_Open_For_Viewing)
        Raise(err::PermissionDenied, "The recording " + H.m_File_Name + " is open for viewing; no frames are appended to it");
    if (LCase(Get_Extension(H.m_File_Name)) != "zk3")
        Raise(err::PermissionDenied, "Slots are written only into a \".zk3\" recording, not " + H.m_File_Name);
    const auto size = static_cast<int64_t>(H.m_RGB_UDT.Frame_Data.size());
    // A room of zero or less means that no slot size is fixed for this recording yet.
    if (H.m_JPEG_Room <= 0) {
        // A recording without slots takes the record's size as its room.
        if (size <= 0 || size > INT32_MAX - zk3::kSlotOverhead)
            Raise(err::InvalidCall, "The slot record has no data room; the slot was not written");
        // The room is taken from the record only when the write position sits right after the
        // header block, that is, when the file holds no slots yet. Otherwise the existing slots'
        // size is unknown and nothing is written.
        if (H.m_Write_Pos != zk3::kHeaderBlockSize)
            Raise(err::InvalidFileFormat, "The recording " + H.m_File_Name + " holds slots of unknown size; the slot was not written");
        // The room, once set, is stored in the header as both the image size and the slot size.
        H.m_JPEG_Room = static_cast<int32_t>(size);
        H.Header().RGB_Image_size(H.m_JPEG_Room);
        H.Header().L_RGB_Sample_Size(static_cast<int32_t>(zk3::slot_size(H.m_JPEG_Room)));
    }
    // Every slot of a recording has the same room. A record of another size would move every later
    // slot, so it is refused.
    if (size != H.m_JPEG_Room)
        Raise(err::InvalidCall, "The slot record holds " + std::to_string(size) + " data bytes, the slots of " +
                                    H.m_File_Name + " hold " + std::to_string(H.m_JPEG_Room) + "; the slot was not written");
    if (H.m_RGB_UDT.JPEG_size < 0 || H.m_RGB_UDT.JPEG_size > H.m_JPEG_Room)
        Raise(err::InvalidCall, "The slot record's JPEG size " + std::to_string(H.m_RGB_UDT.JPEG_size) +
                                    " does not fit its room; the slot was not written");
    const int64_t slot = zk3::slot_size(H.m_JPEG_Room);
    // Example: with slots of S bytes, the number already written is (m_Write_Pos -
    // kHeaderBlockSize) / S. At kMaxFrames the slot is refused with Overflow.
    if ((H.m_Write_Pos - zk3::kHeaderBlockSize) / slot >= zk3::kMaxFrames)
        Raise(err::Overflow, "The recording holds the most frames it can count (" + std::to_string(zk3::kMaxFrames) + ")");

    const zk3::SlotHead head = zk3::slot_head_of(H.m_RGB_UDT, H.m_JPEG_Room);
    // The slot is built whole in memory: its head, then room bytes of data, then the 4-byte end
    // tag right after the data.
    std::vector<uint8_t> bytes(static_cast<size_t>(slot));
    zk3::serialise_slot_head(head, bytes.data());
    std::memcpy(bytes.data() + zk3::kSlotHeadSize, H.m_RGB_UDT.Frame_Data.data(), static_cast<size_t>(H.m_JPEG_Room));
    std::memcpy(bytes.data() + zk3::kSlotHeadSize + H.m_JPEG_Room, H.m_RGB_UDT.End_Tag.data(), 4);
    try {
        // One write at m_Write_Pos puts the whole slot in place.
        write_at(H.m_fd, bytes.data(), bytes.size(), H.m_Write_Pos);
    } catch (...) {
        // A cut slot is taken back off, so the recording still ends on a slot boundary.
        [[maybe_unused]] const int rc = ::ftruncate(H.m_fd, static_cast<off_t>(H.m_Write_Pos));
        throw;
    }
    // The counters and the write position move only after a successful write.
    H.m_Appending = true;
    ++H.m_RGB_frames_appended;
    H.m_Write_Pos += slot;
}

void cls_VideoFile_legacy::Append_RGB_sample() {
    if (H.m_fd < 0) {
        // A closed recording is opened at its end first.
        H.Open_For_Append_If_Closed();
        // The position is shown counting from 1.
        Trace("*Append_RGB_sample opened file at end: ", H.m_Write_Pos + 1);
    }
    // The measure is taken before the write. At the first append the slot's start is stored, and
    // at the second the distance from there is one slot. Example: if the first slot began at P and
    // slots are S bytes, the second call finds m_Write_Pos = P + S and stores S.
    if (H.m_RGB_frames_appended == 0) m_Extra_First_Pos = H.m_Write_Pos;
    // This measure is kept in the handler only and is not written to the header.
    if (H.m_RGB_frames_appended == 1) H.m_Measured_Slot_Size = static_cast<int32_t>(H.m_Write_Pos - m_Extra_First_Pos);
    Write_Slot_Record();
}

void cls_VideoFile_legacy::Append_Compressed_RGB_Frame(int32_t Capture_Local, int32_t Capture_Mill,
                                                        int32_t Capture_Delta, int16_t Used_Quality, int32_t JPEG_size,
                                                        std::span<const uint8_t> JPEG, int32_t HDMI_events) {
    Trap(Of_Class("Append_Compressed_RGB_Frame", kVideoClass), [&] {
        // The length is checked against both the given stream and the slot record before any field
        // changes.
        if (JPEG_size < 0 || static_cast<size_t>(JPEG_size) > JPEG.size() ||
            static_cast<size_t>(JPEG_size) > H.m_RGB_UDT.Frame_Data.size())
            Raise(err::SubscriptRange, "Subscript out of range: a stream of " + std::to_string(JPEG_size) +
                                           " bytes does not fit the slot record of " +
                                           std::to_string(H.m_RGB_UDT.Frame_Data.size()));
        // Without a held file the user is told, and the call raises.
        if (H.m_fd < 0) {
            Trace("*m_File_Num = 0,Append_Compressed_RGB_Frame ");
            prompter().message("*m_File_Num = 0,Append_Compressed_RGB_Frame , please notify developer!");
            Raise(err::BadFileName, "Bad file name or number");
        }
        H.m_RGB_UDT.Capture_Local = Capture_Local;
        H.m_RGB_UDT.Capture_Mill = Capture_Mill;
        H.m_RGB_UDT.Capture_Delta = Capture_Delta;
        H.m_RGB_UDT.Used_Quality = Used_Quality;
        H.m_RGB_UDT.JPEG_size = JPEG_size;
        H.m_RGB_UDT.HDMI_events = HDMI_events;
        // Bytes past JPEG_size keep what the previous frame left there.
        if (JPEG_size > 0) std::memcpy(H.m_RGB_UDT.Frame_Data.data(), JPEG.data(), static_cast<size_t>(JPEG_size));
        Write_Slot_Record();
        // The measure is taken after the write. After the first frame the end of slot one is
        // stored, and after the second the difference is one slot, which also goes into the
        // header. Counting starts only when m_RGB_frames_appended began at zero.
        if (H.m_RGB_frames_appended == 1) {
            m_Extra_First_Pos = H.m_Write_Pos;
        } else if (H.m_RGB_frames_appended == 2) {
            H.m_Measured_Slot_Size = static_cast<int32_t>(H.m_Write_Pos - m_Extra_First_Pos);
            H.Header().L_RGB_Sample_Size(H.m_Measured_Slot_Size);
        }
    });
}

void cls_VideoFile_legacy::xWrite_Compression_Statistics() {
    Cls_XML_header& h = H.Header();
    // The statistics gathered by the compression are copied into the header, which is then written
    // in the zk3 form.
    h.JPG_Reduced_Qual_num(H.m_Stat_Reduced);
    h.RGB_Compressed_max_Size(H.m_Stat_Largest);
    H.Write_ZK3_header();
}

// ---------------------------------------------------------------------------------------
// Slot-size scans

void cls_VideoFile_legacy::Find_RGB_Sample_Size() {
    // Only a scan that has measured before measures again; nothing starts one.
    if (H.m_Read.Actual_Sample_Size == 0) return;
    // The error flag is cleared first, so it reports only this scan.
    Trap("Find_RGB_Sample_Size of Sub cls_VideoFile_handler", [&] {
        m_Slot_Size_Scan_Error = false;
        if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number");
        // Up to 1,000,000 bytes from the start of the file are searched, header included. Only the
        // first two slots inside that range are found.
        std::vector<uint8_t> b(1000000);
        b.resize(read_at(H.m_fd, b.data(), b.size(), 0));
        const auto [first, second] = first_two_tags(b);
        if (first < 0 || second < 0) Raise(err::InvalidFileFormat, "Fewer than two frame slots were found");
        // The distance between the first two tags is the slot size. It is positive because the
        // second tag lies after the first.
        H.m_Read.Actual_Sample_Size = static_cast<int32_t>(second - first);
        H.m_File_Length = length_of(H.m_fd);
        // Example: a length of 1,050,000 bytes, a first tag at 50,000 and a slot size of 10,000
        // give 100 frames. A trailing partial slot is not counted.
        const int64_t frames = (H.m_File_Length - first) / H.m_Read.Actual_Sample_Size;
        // A count above INT16_MAX is raised as Overflow, even though it is stored as int32.
        if (frames > INT16_MAX) Raise(err::Overflow, "Overflow");
        H.m_Read.Calculated_Frames = static_cast<int32_t>(frames);
        // A size that differs from the header's is only flagged, not corrected. The measured
        // values are kept.
        if (H.m_Read.Actual_Sample_Size != H.Header().RGB_Sample_Size()) m_Slot_Size_Scan_Error = true;
    });
}

int32_t cls_VideoFile_legacy::Analyze_Sample_Length(const std::string& FileName) {
    Trace("*Analyze_Sample_Length filename = ", FileName);
    // The file is opened on its own descriptor and read only, so the handler's held file is not
    // touched.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Raise_Errno(errno, "Cannot open " + FileName);
    int32_t distance = 0;
    try {
        zk3::HeaderBytes block{};
        // A file that ends inside the header block is refused.
        if (read_at(fd, block.data(), block.size(), 0) != block.size())
            Raise(err::InvalidFileFormat, "The file " + FileName + " ends inside its header block");
        Cls_XML_header stored;
        // The stored header text is parsed into a separate header object, leaving the handler's
        // header as it was.
        stored.XML_string(zk3::header_text8(zk3::parse_header(block.data())));
        Trace("*Analyze_Sample_Length 2");
        std::vector<uint8_t> b(400000);
        // Up to 400,000 bytes are searched from offset 0, so the header block is part of the
        // search.
        b.resize(read_at(fd, b.data(), b.size(), 0));
        Trace("*Analyze_Sample_Length 3");
        const auto [first, second] = first_two_tags(b);
        Trace("*Analyze_Sample_Length 4, my_j = ", first >= 0 ? (second >= 0 ? 2 : 1) : 0);
        // With fewer than two tags the distance stays 0.
        if (first >= 0 && second >= 0) distance = static_cast<int32_t>(second - first);
        Trace("*Analyze_Sample_Length 5");
        int32_t stored_size = 0;
        // A header without XML text counts as a stored size of 0.
        if (stored.Has_XML()) stored_size = stored.RGB_Sample_Size();
        Trace(" *temp_XML_header_samplesize= ", stored_size);
        Trace(" *RGBS_distance = ", distance);
        // A mismatch is only shown to the user. The measured distance is returned either way.
        if (stored_size != distance) prompter().message("sample size missmatch!");
    } catch (...) {
        ::close(fd);
        // The descriptor is closed on both paths before the error propagates or the result is
        // returned.
        throw;
    }
    ::close(fd);
    Trace("*Analyze_Sample_Length, end ");
    return distance;
}

// ---------------------------------------------------------------------------------------
// Per-heat records

void cls_VideoFile_legacy::Heat_ID(int16_t heat, const std::string& id) {
    // The length is counted in UTF-8 characters, not bytes. Example: a multi-byte letter counts
    // once.
    if (Utf8_Length(id) > static_cast<size_t>(Cls_XML_header::Max_User_Text))
        Raise(err::InvalidCall, "The heat ID is longer than " + std::to_string(Cls_XML_header::Max_User_Text) +
                                    " characters");
    // The heat must already have a record; set_element_text raises otherwise.
    set_element_text(H.Header(), record_path("heat_record", heat, "heat_ID"), id);
}
std::string cls_VideoFile_legacy::Heat_ID(int16_t heat) {
    const std::string t = element_text(H.Header(), record_path("heat_record", heat, "heat_ID"));
    // A text of a single space reads back as empty.
    return t == " " ? std::string() : t;
}
void cls_VideoFile_legacy::Update_Heat_ID(int16_t heat, const std::string& id) {
    Heat_ID(heat, id);
    // Update_Heat_ID writes the header at once, where Heat_ID only changes it in memory.
    H.Write_XML_Header();
}
void cls_VideoFile_legacy::Heat_comment(int16_t heat, const std::string& comment) {
    set_element_text(H.Header(), record_path("heat_record", heat, "heat_comment"), comment);
}
std::string cls_VideoFile_legacy::Heat_comment(int16_t heat) {
    return element_text(H.Header(), record_path("heat_record", heat, "heat_comment"));
}
void cls_VideoFile_legacy::Heat_result(int16_t heat, int16_t lane, int32_t ms) {
    // Times are stored as decimal text and read back through number_of.
    set_element_text(H.Header(), lane_path(heat, lane, "heat_time_mill"), std::to_string(ms));
}
int32_t cls_VideoFile_legacy::Heat_result(int16_t heat, int16_t lane) {
    return number_of(element_text(H.Header(), lane_path(heat, lane, "heat_time_mill")));
}
void cls_VideoFile_legacy::Heat_time(int16_t heat, int16_t lane, int32_t ms) { Heat_result(heat, lane, ms); }
int32_t cls_VideoFile_legacy::Heat_time(int16_t heat, int16_t lane) {
    // Without a file name the getter returns 0 instead of raising. The setter has no such check.
    if (H.m_File_Name.empty()) return 0;
    return Heat_result(heat, lane);
}
void cls_VideoFile_legacy::Heat_Clicktime(int16_t heat, int16_t lane, int32_t tick) {
    set_element_text(H.Header(), lane_path(heat, lane, "click_time_mill"), std::to_string(tick));
}
int32_t cls_VideoFile_legacy::Heat_Clicktime(int16_t heat, int16_t lane) {
    return number_of(element_text(H.Header(), lane_path(heat, lane, "click_time_mill")));
}
void cls_VideoFile_legacy::Heat_Goalfield(int16_t heat, int16_t lane, int32_t field) {
    set_element_text(H.Header(), lane_path(heat, lane, "goal_field"), std::to_string(field));
}
int32_t cls_VideoFile_legacy::Heat_Goalfield(int16_t heat, int16_t lane) {
    return number_of(element_text(H.Header(), lane_path(heat, lane, "goal_field")));
}
void cls_VideoFile_legacy::Start_local_mill(int16_t heat, int32_t ms) {
    set_element_text(H.Header(), record_path("heat_record", heat, "start_local_mill"), std::to_string(ms));
}
int32_t cls_VideoFile_legacy::Start_local_Mill_Time(int16_t heat) {
    // As with Heat_time, a missing file name reads as 0.
    if (H.m_File_Name.empty()) return 0;
    return number_of(element_text(H.Header(), record_path("heat_record", heat, "start_local_mill")));
}
void cls_VideoFile_legacy::Start_PC_mill(int16_t heat, int32_t tick) {
    set_element_text(H.Header(), record_path("heat_record", heat, "start_pc_mill"), std::to_string(tick));
}
void cls_VideoFile_legacy::Start_PC_Mill_time(int16_t heat, int32_t tick) { Start_PC_mill(heat, tick); }
int32_t cls_VideoFile_legacy::Start_PC_Mill_time(int16_t heat) {
    if (H.m_File_Name.empty()) return 0;
    return number_of(element_text(H.Header(), record_path("heat_record", heat, "start_pc_mill")));
}
void cls_VideoFile_legacy::Start_HDMI_events(int16_t heat, int32_t events) {
    set_element_text(H.Header(), record_path("heat_record", heat, "start_hdmi_events"), std::to_string(events));
}
int32_t cls_VideoFile_legacy::Start_HDMI_events(int16_t heat) {
    try {
        return number_of(element_text(H.Header(), record_path("heat_record", heat, "start_hdmi_events")));
    } catch (const RuntimeError&) {
        // Any error, a missing element included, gives 0.
        return 0;  // recordings of this program hold no per-heat records
    }
}
void cls_VideoFile_legacy::Heat_Start_Correction(int16_t heat, int32_t ms) {
    set_element_text(H.Header(), record_path("heat_record", heat, "heat_correction_mill"), std::to_string(ms));
    // A correction is written to the file at once.
    H.Write_XML_Header();
}
int32_t cls_VideoFile_legacy::Heat_Start_Correction(int16_t heat) {
    return number_of(element_text(H.Header(), record_path("heat_record", heat, "heat_correction_mill")));
}
void cls_VideoFile_legacy::Set_Multi_Start(int16_t heat) {
    // Both clocks are taken here, and the header is written once after both are set.
    Start_local_mill(heat, Get_Local_Mill());
    Start_PC_mill(heat, Get_Mill());
    H.Write_XML_Header();
}
void cls_VideoFile_legacy::Clear_Multi_Start(int16_t heat) {
    // Clearing sets both start values to 0 and writes the header.
    Start_local_mill(heat, 0);
    Start_PC_mill(heat, 0);
    H.Write_XML_Header();
}
void cls_VideoFile_legacy::Clear_Heats() {
    // The heat count comes from the first num_heats element anywhere in the header.
    const int32_t heats = number_of(element_text(H.Header(), "//num_heats"));
    if (heats > INT16_MAX) Raise(err::Overflow, "Overflow");
    // Heats are numbered from 1. Only start_local_mill is cleared, and the header is not written.
    // A count of zero or less clears nothing.
    for (int32_t heat = 1; heat <= heats; ++heat) Start_local_mill(static_cast<int16_t>(heat), 0);
}

// ---------------------------------------------------------------------------------------
// Streams and other accessors

bool cls_VideoFile_legacy::Stream_rotated(int16_t stream) {
    // The element's text is turned into a bool by the header's own text rule.
    return Cls_XML_header::XML_string_to_Bool(element_text(H.Header(), record_path("stream_header", stream, "b_stream_rotated")));
}
void cls_VideoFile_legacy::Stream_rotated(int16_t stream, bool r) {
    set_element_text(H.Header(), record_path("stream_header", stream, "b_stream_rotated"),
                     Cls_XML_header::Bool_to_XML_string(r));
    // The change is written to the header at once.
    H.Write_XML_Header();
}
// The setter always targets stream 1 through the header.
void cls_VideoFile_legacy::rotated(bool r) { Stream_rotated(1, r); }
bool cls_VideoFile_legacy::rotated() const {
    // A file with the avi extension always reads as not rotated.
    if (LCase(H.m_file_suffix) == "avi") return false;
    // The getter reads the first entry of m_Extra's stream info, not the header element that the
    // setter writes.
    return m_Extra.Stream_Info[0].Rotated != 0;
}
int32_t cls_VideoFile_legacy::DriveType() const { return m_Extra.Drive_Type; }

void cls_VideoFile_legacy::Force_Framerate(int32_t fps) {
    // A rate of zero or less gets its own message. Any other rate raises as well, naming the file
    // or "(no file)".
    if (fps <= 0) Raise(err::InvalidCall, "Invalid procedure call or argument: frame rate " + std::to_string(fps));
    Raise(err::InvalidCall, "No AVI main header is held for " + (H.m_File_Name.empty() ? std::string("(no file)") : H.m_File_Name) +
                                "; its frame rate was not changed");
}

}  // namespace kestrune
