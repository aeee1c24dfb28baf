// The writing side of the recording-file object: construction, creating a recording,
// rewriting its header block, appending captured frames and closing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/number_text.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "imaging/jpeg_codec.h"
#include "recording/video_file_handler.h"
#include "recording/encode_ahead.h"
#include "recording/header_seal.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"

namespace kestrune {

namespace {

void pwrite_all(int fd, const uint8_t* p, size_t n, int64_t off) {
    Raise_If_Failed(file_io::write_all(fd, p, n, off), "Writing the recording failed");
}

int64_t file_length(int fd) {
    int64_t length = 0;
    Raise_If_Failed(file_io::file_length(fd, length), "Reading the recording's length failed");
    return length;
}

// The stored block for a header text; refuses a text that does not fit its field.
zk3::HeaderBytes header_block_for(const std::string& text) {
    if (text.empty()) Raise(err::InvalidCall, "The header text is empty; the header block was not written");
    if (text.size() > static_cast<size_t>(zk3::kXmlTextSize))
        Raise(err::InvalidCall, "The header text is " + std::to_string(text.size()) +
                                    " bytes, more than the " + std::to_string(zk3::kXmlTextSize) +
                                    " bytes of its field; the header block was not written");
    return zk3::serialise_header(zk3::make_header(text));
}

std::string Frames_Text(int32_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

void sync_or_raise(int fd) { Raise_If_Failed(file_io::sync_data(fd), "Flushing the recording to disk failed"); }

std::span<const uint8_t> primary_of(const zk3::HeaderBytes& block) {
    return {block.data(), static_cast<size_t>(zk3::kOffXmlText + zk3::get_i32(block.data() + zk3::kOffXmlLen))};
}

// The whole sealed block of a new recording (its copy and primary written at once).
zk3::HeaderBytes sealed_new_block(const zk3::HeaderBytes& block) {
    const zk3::HeaderBytes blank{};
    const seal::Writes w = seal::plan(zk3::header_area(blank), zk3::kHeaderArea, primary_of(block), 1);
    zk3::HeaderBytes out = block;
    std::fill(out.begin(), out.begin() + zk3::kOffEndTag, 0);
    std::copy(w.main.begin(), w.main.end(), out.begin());
    std::copy(w.copy.begin(), w.copy.end(), out.begin() + w.copy_at);
    return out;
}

// Rewrites the header block in place so that a crash at any point leaves a whole header
// to read (recording/header_seal.h).
void write_sealed_block(int fd, const zk3::HeaderBytes& block) {
    seal::store(fd, seal::read_area(fd, zk3::kOffEndTag), zk3::kHeaderArea, primary_of(block),
                std::span<const uint8_t>(block.data() + zk3::kOffEndTag, 4));
}

int16_t to_int16(int64_t v) {
    if (v < INT16_MIN || v > INT16_MAX) Raise(err::Overflow, "Overflow");
    return static_cast<int16_t>(v);
}

int16_t next_file_number() {
    static int16_t n = 0;
    n = static_cast<int16_t>(n % 511 + 1);
    return n;
}

}  // namespace

int cls_VideoFile_handler::Open_Existing_For_Writing(const std::string& path) {
    if (path.empty()) Raise(err::BadFileName, "No recording file name is set");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Raise_Errno(errno, "Cannot open the recording " + path);
    if (!S_ISREG(st.st_mode)) Raise(err::BadFileName, "Not a recording file: " + path);
    if (Is_ReadOnly(path)) Raise(err::PermissionDenied, "Permission denied: the recording is read-only: " + path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Raise_Errno(errno, "Cannot open the recording " + path);
    try {
        const int64_t len = file_length(fd);
        if (len < zk3::kHeaderBlockSize)
            Raise(err::InvalidFileFormat, "Not a recording: " + path + " is shorter than its " +
                                     std::to_string(zk3::kHeaderBlockSize) + "-byte header block");
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

// ---------------------------------------------------------------------------------------
// Construction

cls_VideoFile_handler::cls_VideoFile_handler() {
    Trace("* cls_VideoFile_Handler Initialize***, M_index = ", M_index);
    if (g_Program_Ending) return;
    m_RGB_UDT.Start_Tag = kSampleStartTag;
    m_RGB_UDT.Data_Tag = kSampleDataTag;
    m_RGB_UDT.End_Tag = kSampleEndTag;
    m_RGB_UDT.Frame_Data_Lower_Bound = 1;
    g_JPG_start_quality = 80;
    m_Start_Quality = 80;
    m_Use_JPEG = true;
    m_RGB_Codec = "Intel";
    m_Legacy = std::make_unique<cls_VideoFile_legacy>(*this);
    const unsigned hc = std::thread::hardware_concurrency();
    m_Encode_Threads = hc > 1 ? static_cast<int>(std::min(hc - 1, 6u)) : 0;
    // The frame, field and turned images start at the PAL size; showing a recording
    // sizes them to its frames.
    m_DIB_Rotate_Target.Create(576, 720);
    m_DIB_Rotate_Target.set_ID_string("obj_DIB_Rotate_Target");
    m_DIB_Deint_target.Create(720, 576);
    m_DIB_Deint_target.set_ID_string("obj_DIB_Deint_target 1");
    m_DIB_Deint_source.Create(720, 576);
    m_DIB_Deint_source.set_ID_string("obj_DIB_Deint_source 1");
    Trace("* cls_VideoFile_Handler Initialize***, end ");
}

cls_VideoFile_handler::~cls_VideoFile_handler() {
    Trace("*cls_AVI_handler Terminate***, M_index = ", M_index, " M_ID = ", M_ID);
    try {
        if (m_fd >= 0) Close_File();
    } catch (...) {
        Trace_Dropped_Error("cls_AVI_handler Terminate, Close_File");
    }
    if (m_fd >= 0) Release_File();
    if (m_Hook_Registered) hooks::Close_open_recording = nullptr;
    m_Pipeline.reset();
    Trace("*cls_AVI_handler Terminate, end ");
}

void cls_VideoFile_handler::Register_Close_Hook() {
    hooks::Close_open_recording = [this] { Close_File(); };
    m_Hook_Registered = true;
}

Cls_XML_header& cls_VideoFile_handler::Header() {
    if (!m_Header) m_Header = std::make_unique<Cls_XML_header>();
    return *m_Header;
}

void cls_VideoFile_handler::Hold_File(int fd) {
    m_fd = fd;
    m_File_Num = next_file_number();
}

void cls_VideoFile_handler::Release_File() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_File_Num = 0;
    m_File_Lost = false;
}

void cls_VideoFile_handler::Remember_Identity() {
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0)
        m_Identity = File_Identity{m_File_Name, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void cls_VideoFile_handler::Refuse_If_Removed() {
    struct stat st {};
    if (!m_Identity.path.empty() && m_Identity.path == m_File_Name && ::stat(m_File_Name.c_str(), &st) != 0 &&
        errno == ENOENT)
        Raise(err::FileNotFound, "The recording " + m_File_Name +
                                     " was removed or replaced while it was in use: nothing was written to it");
}

void cls_VideoFile_handler::Check_Held_Identity() {
    struct stat held {}, named {};
    if (m_fd < 0 || ::fstat(m_fd, &held) != 0) Raise(err::BadFileName, "Bad file name or number: no recording is open");
    const bool named_ok = held.st_nlink >= 1 && ::stat(m_File_Name.c_str(), &named) == 0 &&
                          named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    const bool known = !m_Identity.path.empty() && m_Identity.path == m_File_Name;
    const bool same_recording = !known || (m_Identity.dev == static_cast<uint64_t>(held.st_dev) &&
                                           m_Identity.ino == static_cast<uint64_t>(held.st_ino));
    if (named_ok && same_recording) {
        if (!known) Remember_Identity();
        return;
    }
    m_File_Lost = true;
    Trace("*Check_Held_Identity: ", m_File_Name, " no longer names the recording");
    Raise(err::FileNotFound, "The recording " + m_File_Name +
                                 " was removed or replaced while it was in use: nothing was written to it");
}

// ---------------------------------------------------------------------------------------
// Frame format of new recordings

bool cls_VideoFile_handler::RGB_interlaced() { return Header().RGB_interlaced(); }

void cls_VideoFile_handler::Cropped_Y(int32_t cy) {
    m_Cropped_Y = cy;
    Drop_Encoded_Ahead();
    // The encoder's output buffer fits the worst case of this frame size; it is made
    // again on the next encoding.
    m_JPEG_Buffer = std::vector<uint8_t>();
    m_Last_JPEG_Addr = nullptr;
}

// ---------------------------------------------------------------------------------------
// Creating a recording

void cls_VideoFile_handler::Initiate_ZK3_File(const std::string& /*FileName*/) {
    Trace("*Initiate_ZK3_File");
    // A new recording is never written into a file the object still holds.
    if (m_fd >= 0) Close_File();
    m_Name_From_Viewing = false;
    m_Last_JPEG_Size = 0;
    m_JPEG_Room = 0;
    // New recordings are always written with this program's codec, whatever recording was
    // viewed before (viewing takes the viewed recording's codec name).
    m_RGB_Codec = "Intel";
    m_Largest_JPEG = 0;
    m_Smallest_JPEG = 999999;
    m_RGB_frames_appended = 0;
    m_Frames_Skipped = 0;
    m_Skip_Reason.clear();
    m_Write_Failure.reset();
    m_Frames_Not_Written = 0;
    m_Pending_Fps.reset();
    m_Measured_Slot_Size = 0;
    m_Appending = false;
    Drop_Encoded_Ahead();
    try {
        Create_ZK3_header();
    } catch (...) {
        // No recording was made: forget the path, so that no later header rewrite or
        // append can reach a file of that name (which may be another recording).
        m_File_Name.clear();
        m_file_suffix.clear();
        throw;
    }
}

void cls_VideoFile_handler::Build_New_Header() {
    m_Header = std::make_unique<Cls_XML_header>();
    Cls_XML_header& h = *m_Header;
    h.rgb(true);
    h.Create_Header();
    h.RGB_X(to_int16(m_Cropped_X));
    h.RGB_Y(to_int16(m_Cropped_Y));
    h.RGB_interlaced(m_New_Interlaced);
    h.RGB_preview_on(m_New_Preview);
    h.RGB_JPEG_Quality(std::to_string(g_JPG_start_quality));
    h.RGB_fps(std::to_string(m_New_Fps));
    h.RGB_Rotated(m_New_Rotated);
    h.Hdr_spare1(std::to_string(m_Write_Topdelim_Y));
    h.comment(1, m_New_Comment);
    if (!m_Use_JPEG) {
        h.RGB_Image_size(m_Raw_Frame_Size);
    } else {
        h.RGB_fourcc(m_RGB_Codec == "Intel" ? "IJL" : "MJPG");
        h.RGB_JPEG_codec(m_RGB_Codec);
    }
}

void cls_VideoFile_handler::Create_ZK3_header() {
    Trace("*Create_ZK3_header");
    if (m_fd >= 0) Close_File();
    m_Stored_XML.clear();
    Build_New_Header();
    Cls_XML_header& h = *m_Header;
    Trace("Write_ZK3_Header m_File_Name = : ", m_File_Name);

    // Everything that can be refused is checked before the file exists.
    const zk3::HeaderBytes block = sealed_new_block(header_block_for(h.XML_string()));
    if (m_File_Name.empty()) Raise(err::BadFileName, "No recording file name is set");

    Trace("*Create_ZK3_header Open file!");
    const int fd = ::open(m_File_Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            Raise(err::FileExists, "File already exists: " + m_File_Name +
                                       " (a new recording never replaces a file)");
        Raise_Errno(errno, "Cannot create the recording " + m_File_Name, true);
    }
    try {
        pwrite_all(fd, block.data(), block.size(), 0);
        Raise_If_Failed(file_io::sync_data(fd), "Flushing the recording to disk failed");
    } catch (...) {
        // The file is ours (created exclusively just now): leave nothing half-made.
        ::close(fd);
        ::unlink(m_File_Name.c_str());
        throw;
    }
    {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            m_Identity = File_Identity{m_File_Name, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
    if (::close(fd) != 0) Raise_Errno(errno, "Closing the recording failed");
    // The new name must survive a power loss as the data does.
    Raise_If_Failed(file_io::sync_folder_of(m_File_Name), "Flushing the capture folder to disk failed");
    m_File_Num = 0;
    m_Stored_XML = h.XML_string();
}

// ---------------------------------------------------------------------------------------
// Header rewrite

void cls_VideoFile_handler::Disk_Wait(const std::function<void()>& work) {
    struct Running {
        int& n;
        explicit Running(int& count) : n(count) { ++n; }
        ~Running() { --n; }
    } running(m_Disk_Waits_Running);
    if (m_Disk_Waiter) m_Disk_Waiter(work);
    else work();
}

void cls_VideoFile_handler::Store_Header_Block() {
    if (m_Open_For_Viewing && m_Read_only)
        Raise(err::PermissionDenied, "Permission denied: the recording is read-only: " + m_File_Name);
    if (m_Disk_Waits_Running > 0) {
        // Asked for from inside a disk wait of this object (its waiter let events run): the
        // store or close under way writes the document after its wait.
        Trace("*Store_Header_Block: a disk wait is under way; the header follows it");
        m_Header_Store_Pending = true;
        return;
    }
    do {
        m_Header_Store_Pending = false;
        std::string text = Header().XML_string();
        const zk3::HeaderBytes block = header_block_for(text);
        Check_Held_Identity();
        // The slots before the header that may count them: a count never reaches the disk
        // ahead of its frames (the header written right after sizing counts none).
        const int fd = m_fd;
        const bool sync_first = m_Header_Sync;
        Disk_Wait([&] {
            if (sync_first) sync_or_raise(fd);
            write_sealed_block(fd, block);
        });
        m_Stored_XML = std::move(text);
        // A store asked for during the wait: the document changed after this text was taken.
    } while (m_Header_Store_Pending);
}

void cls_VideoFile_handler::Write_ZK3_header() {
    Trace("*Write_ZK3_header, m_File_Num =  ", m_File_Num);
    if (m_fd < 0) return;
    Store_Header_Block();
}

bool Write_Header_Or_Restore(cls_VideoFile_handler& file) {
    bool stored = false;
    try {
        stored = file.Write_XML_Header();
    } catch (...) {
        file.Restore_Stored_Header();
        throw;
    }
    if (!stored) file.Restore_Stored_Header();
    return stored;
}

bool cls_VideoFile_handler::Restore_Stored_Header() {
    if (m_Stored_XML.empty()) return false;
    Trace("*Restore_Stored_Header ", m_File_Name);
    Header().XML_string(m_Stored_XML);
    return true;
}

bool cls_VideoFile_handler::Write_XML_Header() {
    return Trap(Of_Class("Write_XML_header", "cls_AVI_handler"), [&] {
        const std::string suffix = LCase(Get_Extension(m_File_Name));
        if (suffix == "zk1" || suffix == "zk2") {
            m_file_suffix = suffix;
            Cls_XML_header& h = Header();
            h.Update_Time(Now_String());
            h.Update_Program(g_Prog_ID);
            m_Legacy->Write_ZKX_XML_Text();
            m_Stored_XML = h.XML_string();
            return;
        }
        if (suffix == "avi") {
            m_file_suffix = suffix;
            // Only a file holding a header chunk has a header to rewrite.
            if (!m_Legacy->AVI_Has_Header()) {
                Trace("*Has_XML_header = False");
                return;
            }
            Cls_XML_header& h = Header();
            h.Update_Time(Now_String());
            h.Update_Program(g_Prog_ID);
            m_Legacy->Write_AVI_XML_Text();
            m_Stored_XML = h.XML_string();
            return;
        }
        if (suffix != "zk3") {
            Trace("*Has_XML_header = False");
            return;
        }
        m_file_suffix = suffix;
        Cls_XML_header& h = Header();
        h.Update_Time(Now_String());
        h.Update_Program(g_Prog_ID);
        if (m_fd >= 0) {
            Store_Header_Block();
            return;
        }
        // Nothing held: open the existing recording for this write only.
        Refuse_If_Removed();
        const int fd = Open_Existing_For_Writing(m_File_Name);
        Hold_File(fd);
        try {
            Check_Held_Identity();
            Store_Header_Block();
        } catch (...) {
            Release_File();
            throw;
        }
        const int rc = ::close(m_fd);
        m_fd = -1;
        m_File_Num = 0;
        if (rc != 0) Raise_Errno(errno, "Closing the recording failed");
    });
}

// ---------------------------------------------------------------------------------------
// Closing

void cls_VideoFile_handler::Close_File() {
    Trace("*Close_File m_File_Num = ", m_File_Num);
    if (m_fd < 0) return;
    m_file_suffix = LCase(Get_Extension(m_File_Name));

    std::exception_ptr failure;
    int32_t uncounted = 0;
    const int32_t appended_now = m_RGB_frames_appended;
    const bool was_appending = m_Appending;
    if (m_file_suffix == "zk3") {
        Trace("*Close_File zk3, m_RGB_frames_appended = ", m_RGB_frames_appended);
        if (m_File_Lost) {
            // The file lost its name or was replaced (already said): nothing more goes into
            // it, and what was appended to it is not stored.
            m_RGB_frames_appended = 0;
        } else if (m_RGB_frames_appended >= 1) {
            try {
                Cls_XML_header& h = Header();
                int32_t frames = h.G_Frames_no() + m_RGB_frames_appended;
                // The slots in the file are what the header must count; they differ from
                // the sum only when an earlier count could not be written.
                if (m_JPEG_Room > 0) {
                    const int64_t s = zk3::slot_size(m_JPEG_Room);
                    const int64_t in_file = (m_Write_Pos - zk3::kHeaderBlockSize) / s;
                    if (in_file != frames) {
                        Trace("*Close_File zk3, slots in file = ", in_file, " counted = ", frames);
                        frames = static_cast<int32_t>(std::min<int64_t>(in_file, zk3::kMaxFrames));
                    }
                }
                h.Frames_no(to_int16(frames));
                if (m_Measured_Slot_Size > 0) h.L_RGB_Sample_Size(m_Measured_Slot_Size);
                // The slot description travels with every count, also when the write
                // after sizing did not reach the file.
                if (m_JPEG_Room > 0 && h.RGB_Image_size() != m_JPEG_Room) {
                    h.RGB_Image_size(m_JPEG_Room);
                    h.L_RGB_Sample_Size(static_cast<int32_t>(zk3::slot_size(m_JPEG_Room)));
                }
                const int32_t segments = h.Segments_no() + 1;
                if (segments <= INT16_MAX) h.Segments_no(static_cast<int16_t>(segments));
                m_Current_Segments = h.Segments_no();
                if (m_Largest_JPEG > h.RGB_Compressed_max_Size()) h.RGB_Compressed_max_Size(m_Largest_JPEG);
                if (m_Smallest_JPEG < h.RGB_Compressed_min_Size()) h.RGB_Compressed_min_Size(m_Smallest_JPEG);
                Store_Header_Block();
                m_Pending_Fps.reset();
            } catch (...) {
                failure = std::current_exception();
                uncounted = m_RGB_frames_appended;
            }
            m_RGB_frames_appended = 0;
        }
    }

    if ((m_file_suffix == "zk1" || m_file_suffix == "zk2") && m_Legacy->DV_frames_appended() >= 1) {
        try {
            m_Legacy->Count_Appended_DV_Frames();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    // Flush what this object wrote and let the file go, whatever happened above.
    if (!(m_Open_For_Viewing && m_Read_only) && !failure && !m_File_Lost) {
        try {
            const int fd = m_fd;
            for (;;) {
                Disk_Wait([fd] { Raise_If_Failed(file_io::sync_data(fd), "Flushing the recording to disk failed"); });
                // A header store asked for during the flush is made now, and flushed too.
                if (!m_Header_Store_Pending || m_fd < 0) break;
                Store_Header_Block();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_Header_Store_Pending = false;
    Release_File();
    Drop_Encoded_Ahead();
    m_Open_For_Viewing = false;
    m_File_Initiated = false;
    Reset_Read_State();
    m_Measured_Slot_Size = 0;
    m_Appending = false;

    // What the capture that ends here stored and did not store.
    ErrorReportArgs close_error;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            close_error = describe_current_exception();
        }
    }
    const int32_t stored = failure ? 0 : appended_now;
    if (was_appending || m_Write_Failure) {
        m_Last_Capture = Capture_Outcome{};
        m_Last_Capture.stored = stored;
        m_Last_Capture.not_stored = m_Frames_Not_Written + m_Frames_Skipped + (failure ? appended_now : 0);
        m_Last_Capture.write_failed = m_Write_Failure != nullptr;
        if (m_Write_Failure) m_Last_Capture.why = m_Write_Failure->description;
        else if (m_Frames_Skipped > 0) m_Last_Capture.why = m_Skip_Reason;
    }
    if (m_Write_Failure) {
        // One report for the capture: why it stopped, what was stored and what was not.
        ErrorReportArgs w = *m_Write_Failure;
        const int32_t not_stored = m_Last_Capture.not_stored;
        m_Write_Failure.reset();
        m_Frames_Not_Written = 0;
        m_Frames_Skipped = 0;
        m_Skip_Reason.clear();
        std::string text = w.description + ": the capture stopped; " + Frames_Text(stored) + " stored in " + m_File_Name +
                           ", " + Frames_Text(not_stored) + " not stored";
        if (failure) text += " (" + close_error.description + ")";
        ZKX_Error_Handler(text, w.number, 0, Of_Class("Append_RGB_Frame", "cls_VideoFile_handler"));
        return;
    }
    if (m_Frames_Skipped > 0) {
        const int32_t n = m_Frames_Skipped;
        const std::string reason = m_Skip_Reason;
        m_Frames_Skipped = 0;
        m_Skip_Reason.clear();
        ZKX_Error_Handler(std::to_string(n) + (n == 1 ? " frame" : " frames") +
                              " of the capture could not be stored in " + m_File_Name + " (" + reason + ")",
                          kJpegError, 0, Of_Class("Append_RGB_Frame", "cls_VideoFile_handler"));
    }

    if (failure) {
        if (!trap_armed(TrapMode::Compiled)) std::rethrow_exception(failure);
        ErrorReportArgs a = close_error;
        if (uncounted > 0)
            a.description += " (" + std::to_string(uncounted) + " appended frames are not counted in the header)";
        ZKX_Error_Handler(a.description, a.number, a.line, Of_Class("Close_File", "cls_VideoFile_handler"));
    }
}

// ---------------------------------------------------------------------------------------
// Frame rate and counts

void cls_VideoFile_handler::Measured_fps(int16_t fps) {
    Header().RGB_fps(std::to_string(fps));
    // Opening for appending reads the stored header back; the rate set for this capture
    // is applied again there, so the capture's Close_File stores it.
    m_Pending_Fps = fps;
}

int16_t cls_VideoFile_handler::Measured_fps() {
    return static_cast<int16_t>(Number_From_Text(Header().RGB_fps(), INT16_MIN, INT16_MAX));
}

int16_t cls_VideoFile_handler::Segments_Num() { return Header().Segments_no(); }


// ---------------------------------------------------------------------------------------
// Appending captured frames

std::vector<int16_t> cls_VideoFile_handler::Quality_Steps(int16_t start) {
    std::vector<int16_t> steps;
    int16_t q = start;
    for (;;) {
        steps.push_back(q);
        const auto next = static_cast<int16_t>(std::nearbyint(q * 0.85));
        if (next == q || next < 1) break;
        q = next;
    }
    return steps;
}

void cls_VideoFile_handler::Size_Slot_Record(int32_t room) {
    m_RGB_UDT.Frame_Data.assign(static_cast<size_t>(std::max(room, 0)), 0);
    m_RGB_UDT.Frame_Data_Lower_Bound = 1;
    m_RGB_UDT.End_Tag = kSampleEndTag;
}



void cls_VideoFile_handler::Ensure_JPEG_Buffer(int32_t w, int32_t ht) {
    const size_t worst = Jpeg_Size_Bound(w, ht);
    if (m_JPEG_Buffer.size() != worst) {
        m_Last_JPEG_Addr = nullptr;
        m_JPEG_Buffer = std::vector<uint8_t>();
        try {
            m_JPEG_Buffer.resize(worst);
        } catch (const std::bad_alloc&) {
            Raise(err::OutOfMemory, "Out of memory");
        }
    }
}

void cls_VideoFile_handler::Encode_Frame(FrameCollection& coll, int32_t Frame_no, int16_t q) {
    const CVideobuff_RGB& f = coll.Item(Frame_no);
    const int32_t w = m_Cropped_X, ht = m_Cropped_Y;
    if (w < 1 || ht < 1) Raise(kJpegError, "Failed to save to JPG: the frame size is not set");
    if (q < 1 || q > 100) Raise(kJpegError, "Failed to save to JPG: quality " + std::to_string(q));
    const int32_t pitch = (w * 3 + 3) & ~3;
    if (static_cast<int64_t>(f.RGB_Length()) != static_cast<int64_t>(pitch) * ht || !f.Video_Adress())
        Raise(kJpegError, "Failed to save to JPG: frame " + std::to_string(Frame_no) + " holds " +
                              std::to_string(f.RGB_Length()) + " bytes, not the " +
                              std::to_string(static_cast<int64_t>(pitch) * ht) + " of a " + std::to_string(w) +
                              " x " + std::to_string(ht) + " picture");
    Ensure_JPEG_Buffer(w, ht);
    const size_t len =
        Jpeg_Encode(Jpeg_Picture{f.Video_Adress(), w, ht, pitch}, q, m_JPEG_Buffer.data(), m_JPEG_Buffer.size());
    if (len > static_cast<size_t>(kJpegCapacity))
        Raise(kJpegError, "Failed to save to JPG: the stream of " + std::to_string(len) + " bytes passes the " +
                              std::to_string(kJpegCapacity) + "-byte buffer");
    m_Last_JPEG_Size = static_cast<int32_t>(len);
    m_Last_JPEG_Addr = m_JPEG_Buffer.data();
}

void cls_VideoFile_handler::Compress_Frame(int32_t Frame_no, int16_t Comp_Quality) {
    Trap(Of_Class("Compress_Frame", "Class_RGB_file_handler"), [&] {
        if (m_RGB_Codec != "Intel") return;
        Encode_Frame(Frames(), Frame_no, Comp_Quality);
    });
}

void cls_VideoFile_handler::Calculate_Compressed_Size(FrameCollection& Video_Coll) {
    const int32_t c = Video_Coll.Count();
    if (!m_Use_JPEG || c < 1) return;
    // The probe positions: C - 1, C / 2 (rounded half to even) and 2, those that exist;
    // a collection too small for any of them probes its first frame.
    std::vector<int32_t> probes;
    for (int32_t p : {c - 1, static_cast<int32_t>(std::nearbyint(c / 2.0)), 2})
        if (p >= 1 && p <= c) probes.push_back(p);
    if (probes.empty()) probes.push_back(1);

    int32_t largest = 0;
    if (m_RGB_Codec == "Intel") {
        for (int32_t p : probes) {
            const bool ok = Trap(Of_Class("Compress_Frame", "Class_RGB_file_handler"), [&] {
                Encode_Frame(Video_Coll, p, m_Start_Quality);
            });
            if (ok) largest = std::max(largest, m_Last_JPEG_Size);
        }
    }
    if (largest <= 0)
        Raise(kJpegError, "The frame slots could not be sized: no probe frame could be encoded");
    const int32_t room = Room_For_Largest(largest);
    Size_Slot_Record(room);
    m_JPEG_Room = room;
    Cls_XML_header& h = Header();
    h.RGB_Image_size(room);
    h.L_RGB_Sample_Size(static_cast<int32_t>(zk3::slot_size(room)));
    // Not flushed here: the capture that follows writes the header again when it counts
    // its frames, and flushes it then.
    struct No_Sync {
        bool& flag;
        ~No_Sync() { flag = true; }
    } no_sync{m_Header_Sync};
    m_Header_Sync = false;
    Write_XML_Header();
}

void cls_VideoFile_handler::Open_For_Append_If_Closed() {
    if (m_fd >= 0) {
        if (m_Open_For_Viewing)
            Raise(err::PermissionDenied, "The recording " + m_File_Name + " is open for viewing; no frames are appended to it");
        return;
    }
    // A recording opened for viewing is never captured into, also after it was closed:
    // frames go only into a recording named for capture (initiated, or named by the caller).
    if (m_Name_From_Viewing)
        Raise(err::PermissionDenied, "The recording " + m_File_Name + " was opened for viewing; no frames are appended to it");
    Refuse_If_Removed();
    const int fd = Open_Existing_For_Writing(m_File_Name);
    Hold_File(fd);
    try {
        Check_Held_Identity();
        zk3::HeaderBytes block{};
        Raise_If_Failed(file_io::read_exact(m_fd, block.data(), block.size(), 0), "Reading the header block of " + m_File_Name + " failed");
        const seal::Picked picked = seal::pick(zk3::header_area(block), zk3::kHeaderArea);
        if (picked.kind == seal::Pick::Torn)
            Raise(err::InvalidFileFormat, "The header of the recording " + m_File_Name +
                                              " is torn (cut off while it was written); no frames are appended to it");
        // A primary cut off after its copy was whole: the copy is the header (the next
        // header write puts it back in place).
        if (picked.kind == seal::Pick::From_Copy) block = zk3::block_of_primary(picked.primary);
        const zk3::ZK3_Header_Type hdr = zk3::parse_header(block.data());
        Cls_XML_header& h = Header();
        m_Stored_XML = zk3::header_text8(hdr);
        h.XML_string(m_Stored_XML);
        if (!h.Has_XML()) Raise(err::InvalidFileFormat, "The header of the recording " + m_File_Name + " cannot be read");
        if (m_Pending_Fps) h.RGB_fps(std::to_string(*m_Pending_Fps));
        m_File_Length = file_length(m_fd);
        // Frames are encoded at the recording's own frame size; frames of another size
        // are refused by the encoder rather than stored with the wrong geometry.
        const int32_t rx = h.RGB_X(), ry = h.RGB_Y();
        if (rx > 0 && ry > 0 && (rx != m_Cropped_X || ry != m_Cropped_Y)) {
            m_Cropped_X = rx;
            m_Cropped_Y = ry;
            Drop_Encoded_Ahead();
        }
        const int32_t stored_room = h.RGB_Image_size();
        if (m_JPEG_Room == 0 && stored_room > 0) {
            // A recording sized before (by an earlier run): its slots keep their size.
            m_JPEG_Room = stored_room;
            Size_Slot_Record(stored_room);
        } else if (stored_room > 0 && stored_room != m_JPEG_Room) {
            Raise(err::InvalidFileFormat, "The recording " + m_File_Name + " has slots of " + std::to_string(stored_room) +
                                     " bytes, not " + std::to_string(m_JPEG_Room));
        }
        if (m_JPEG_Room > 0 && (m_File_Length - zk3::kHeaderBlockSize) % zk3::slot_size(m_JPEG_Room) != 0)
            Raise(err::InvalidFileFormat, "The recording " + m_File_Name + " ends inside a frame slot; no frames are appended to it");
        m_Write_Pos = m_File_Length;
    } catch (...) {
        Release_File();
        throw;
    }
}

void cls_VideoFile_handler::Open_zk3_for_Append() {
    Trace("*Open_zk3_for_Append");
    Drop_Encoded_Ahead();
    m_RGB_frames_appended = 0;
    m_Frames_Skipped = 0;
    m_Skip_Reason.clear();
    m_Write_Failure.reset();
    m_Frames_Not_Written = 0;
    Open_For_Append_If_Closed();
    m_Appending = true;
}

void cls_VideoFile_handler::Note_Write_Failed(const ErrorReportArgs& why) {
    m_Write_Failure = std::make_unique<ErrorReportArgs>(why);
    ++m_Frames_Not_Written;
    Trace("*Append_RGB_Frame: writing slot ", m_RGB_frames_appended + 1, " failed, the capture stops: ", why.description);
}

void cls_VideoFile_handler::Note_Skipped(const std::string& reason) {
    if (m_Frames_Skipped == 0) m_Skip_Reason = reason;
    ++m_Frames_Skipped;
    Trace("*Append_RGB_Frame skipped: ", reason);
}

int32_t cls_VideoFile_handler::Slots_Left() const {
    if (m_JPEG_Room <= 0) return 0;
    const int64_t in_file = (m_Write_Pos - zk3::kHeaderBlockSize) / zk3::slot_size(m_JPEG_Room);
    return static_cast<int32_t>(std::clamp<int64_t>(zk3::kMaxFrames - in_file, 0, zk3::kMaxFrames));
}

void cls_VideoFile_handler::Skip_Frames_Past_Cap(int32_t first, int32_t last) {
    if (last < first) return;
    const int32_t n = last - first + 1;
    if (m_Write_Failure) {
        // A write of this capture failed: no later frame is written.
        m_Frames_Not_Written += n;
        return;
    }
    if (m_Frames_Skipped == 0) m_Skip_Reason = "frame " + std::to_string(first) + ": " + zk3::frame_cap_text();
    m_Frames_Skipped += n;
    Trace("*Append: frames ", first, " to ", last, " skipped: ", zk3::frame_cap_text());
}

void cls_VideoFile_handler::Append_RGB_Frame(int32_t Frame_no) {
    Trap("append_RGB_frame of cls_avi_handler", [&] {
        if (m_Write_Failure) {
            // A write of this capture failed: no later frame is written.
            ++m_Frames_Not_Written;
            return;
        }
        Open_For_Append_If_Closed();
        m_Appending = true;
        FrameCollection& coll = Frames();
        const CVideobuff_RGB& f = coll.Item(Frame_no);
        m_RGB_UDT.Capture_Local = f.Capture_Local();
        m_RGB_UDT.Capture_Mill = f.Capture_Mill();
        m_RGB_UDT.Capture_Delta = f.Capture_Delta();

        const std::string frame_text = "frame " + std::to_string(Frame_no);
        if (m_JPEG_Room <= 0) {
            Note_Skipped(frame_text + ": the recording's frame slots are not sized");
            return;
        }
        const int64_t slot = zk3::slot_size(m_JPEG_Room);
        if (Slots_Left() == 0) {
            Note_Skipped(frame_text + ": " + zk3::frame_cap_text());
            return;
        }

        // Down the quality table until the stream fits its slot.
        int16_t q = 0;
        int32_t s = 0;
        bool fits = false;
        for (int16_t step : Quality_Steps(m_Start_Quality)) {
            q = step;
            if (m_RGB_Codec != "Intel") break;
            try {
                Encode_Frame(coll, Frame_no, q);
            } catch (const RuntimeError& e) {
                Note_Skipped(frame_text + ": " + e.description());
                return;
            }
            s = m_Last_JPEG_Size;
            if (s > m_Largest_JPEG) m_Largest_JPEG = s;
            if (s < m_Smallest_JPEG) m_Smallest_JPEG = s;
            if (s <= m_JPEG_Room) {
                fits = true;
                break;
            }
        }
        if (!fits) {
            Note_Skipped(frame_text + ": its JPEG stream does not fit the slot of " + std::to_string(m_JPEG_Room) +
                         " bytes even at quality " + std::to_string(q));
            return;
        }

        if (s > m_Stat_Largest) m_Stat_Largest = s;
        if (q != m_Start_Quality) ++m_Stat_Reduced;
        if (q < m_Stat_Lowest) m_Stat_Lowest = q;

        m_RGB_UDT.Used_Quality = q;
        m_RGB_UDT.JPEG_size = s;
        // The record's data is the slot's room (a caller may have sized it otherwise).
        if (m_RGB_UDT.Frame_Data.size() != static_cast<size_t>(m_JPEG_Room)) Size_Slot_Record(m_JPEG_Room);
        std::memcpy(m_RGB_UDT.Frame_Data.data(), m_Last_JPEG_Addr, static_cast<size_t>(s));

        if (m_RGB_frames_appended == 0) m_Length_Before_First = m_Write_Pos;

        // Never into a file that lost its name or was replaced: the frames would be lost
        // while reported stored.
        try {
            Check_Held_Identity();
        } catch (const RuntimeError& e) {
            if (m_RGB_frames_appended < 1) throw;
            Raise(e.number(), e.description() + "; the " + std::to_string(m_RGB_frames_appended) +
                                  (m_RGB_frames_appended == 1 ? " frame" : " frames") +
                                  " appended to it in this capture are not stored");
        }
        const zk3::SlotHead head = zk3::slot_head_of(m_RGB_UDT, m_JPEG_Room);
        uint8_t head_bytes[zk3::kSlotHeadSize];
        zk3::serialise_slot_head(head, head_bytes);
        iovec iov[3] = {{head_bytes, sizeof head_bytes},
                        {m_RGB_UDT.Frame_Data.data(), static_cast<size_t>(m_JPEG_Room)},
                        {const_cast<char*>(m_RGB_UDT.End_Tag.data()), 4}};
        try {
            Raise_If_Failed(file_io::write_all(m_fd, iov, 3, m_Write_Pos), "Writing the recording failed");
        } catch (const RuntimeError&) {
            // The capture stops here: a cut slot is taken back off, nothing after it is
            // written (no hole), and Close_File counts the slots before it and reports.
            [[maybe_unused]] const int rc = ::ftruncate(m_fd, static_cast<off_t>(m_Write_Pos));
            Note_Write_Failed(describe_current_exception());
            return;
        }
        ++m_RGB_frames_appended;
        m_Write_Pos += slot;
        if (m_RGB_frames_appended == 1 && m_Measured_Slot_Size == 0)
            m_Measured_Slot_Size = static_cast<int32_t>(file_length(m_fd) - m_Length_Before_First);
    });
}

}  // namespace kestrune
