#pragma once
// cls_VideoFile_handler: the recording-file object. It holds at most one ".zk3" recording
// file open, the recording's header document, and every operation on the file: creating
// a recording, rewriting its header block in place, appending captured frames as JPEG
// slots, opening a recording for viewing and reading its frames.
//
// File states. The object holds one file descriptor at a time (m_fd, m_File_Num):
//   - closed: nothing held;
//   - appending: from Open_zk3_for_Append (or the first Append_RGB_Frame) to Close_File;
//   - open for viewing: from a successful Open_File to Close_File (m_Open_For_Viewing;
//     read-only when the file is read-only).
// A header rewrite while nothing is held opens the file, writes the 32016-byte block,
// flushes it and closes it again. Creating a recording never replaces an existing file;
// rewriting and appending never create one and refuse a file shorter than 32016 bytes.
//
// Property scheme (as the header document's): the overload without a value argument
// reads (Get), the overload whose last argument is the value writes (Let).
//
// Errors are RuntimeError (core/errors.h). Operations that trap report through the error
// report in the built program (G_compiled) and return; the others pass errors on.
//
// The operations of the older recording kinds and those no path of the program reaches
// live in the companion cls_VideoFile_legacy (recording/video_file_legacy.h), reached
// through Legacy(). Files: video_file_write.cpp (creating, header rewrite, appending,
// closing), encode_ahead.cpp (encoding frames ahead on threads), video_file_read.cpp
// (opening, reading, decoding, drawing), video_file_heats.cpp (heat and file-data
// properties), video_file_reports.cpp (reports), video_file_legacy_*.cpp (the companion).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "header/xml_header.h"
#include "imaging/device_context.h"
#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "imaging/rgb_sample.h"
#include "imaging/video_buffer.h"
#include "recording/slot_index.h"
#include "recording/zk3_format.h"

namespace kestrune {

class cls_VideoFile_legacy;
class Append_Pipeline;
class cls_VideoFile_handler;

// A change of the header document taken to the file: Write_XML_Header, and when the write
// fails (reported once, by the write) or raises, the document is put back to what the
// file holds (Restore_Stored_Header) before the result or the error reaches the caller.
// True when the change is in the file.
bool Write_Header_Or_Restore(cls_VideoFile_handler& file);

class cls_VideoFile_handler {
public:
    cls_VideoFile_handler();   // Class_Initialize
    ~cls_VideoFile_handler();  // Class_Terminate: closes what is open
    cls_VideoFile_handler(const cls_VideoFile_handler&) = delete;
    cls_VideoFile_handler& operator=(const cls_VideoFile_handler&) = delete;

    // Makes Close_File of this object the program's "close the open recording" hook
    // (run by the error report's "Exit program"). The destructor removes it again.
    void Register_Close_Hook();

    // The companion with the operations of the older recording kinds (made with the
    // object, lives as long as it).
    cls_VideoFile_legacy& Legacy() { return *m_Legacy; }

    // --- Identity -----------------------------------------------------------------------
    void ID_string(const std::string& ID) { M_ID = ID; }
    const std::string& ID_string() const { return M_ID; }
    void Index(int16_t index) { M_index = index; }
    int16_t File_num() const { return m_File_Num; }
    bool File_Initiated() const { return m_File_Initiated; }

    // The header document, created empty on first use.
    Cls_XML_header& Header();

    // --- Creating and rewriting ---------------------------------------------------------
    // Frame format of the next recording. Cropped_X first: Cropped_Y completes the size.
    void RGB_interlaced(bool il) { m_New_Interlaced = il; }
    bool RGB_interlaced();  // of the header document
    void Cropped_X(int32_t cx) { m_Cropped_X = cx; }
    void Cropped_Y(int32_t cy);
    int32_t Cropped_X() const { return m_Cropped_X; }
    int32_t Cropped_Y() const { return m_Cropped_Y; }

    // Creates the recording at File_name (exclusively: an existing file is never
    // replaced): a fresh header document, the 32016-byte header block, closed again.
    // Resets the slot size, the JPEG size extremes and the appended-frame counter.
    // FileName is not used.
    void Initiate_ZK3_File(const std::string& FileName = "");
    void Create_ZK3_header();
    // Writes the header block into the held file (nothing when none is held) and
    // flushes it. Refuses a header text above 32000 bytes (the old block stays).
    void Write_ZK3_header();
    // Stamps the update date and program and stores the header document in the file
    // (opening and closing it when nothing is held). Traps and reports its errors: true
    // when the document is in the file (or the file kind keeps no header), false when the
    // write failed and was reported. The document then still holds what did not reach the
    // file; Restore_Stored_Header puts it back.
    bool Write_XML_Header();
    // Puts the header document back to the text last read from or written to the file.
    // False (the document unchanged) when no such text is known.
    bool Restore_Stored_Header();
    // Counts a finished capture into the header (frames, segments, slot size, JPEG size
    // extremes), reports frames that could not be stored, flushes and closes the file.
    void Close_File();

    void Measured_fps(int16_t fps);
    int16_t Measured_fps();
    int16_t Segments_Num();


    // --- Appending captured frames ------------------------------------------------------
    // The JPEG room N of a slot: 0 until the slots of the current recording are sized.
    int32_t Rounded_Compressed_Size() const { return m_JPEG_Room; }
    // Sizes the slots from probe compressions of Video_Coll's frames (positions C - 1,
    // C / 2 and 2, those that exist; nothing at all for an empty collection): room =
    // largest + 5000 rounded to the nearest 1000; stores N and S = N + 58 in the header.
    void Calculate_Compressed_Size(FrameCollection& Video_Coll);
    // Encodes frame Frame_no of g_HDMI_Buffer at the quality into the JPEG buffer
    // (last JPEG size). Traps and reports its errors.
    void Compress_Frame(int32_t Frame_no, int16_t Comp_Quality);
    // Opens the recording for appending (unless held), reads its header back and
    // positions at its end. Resets the appended-frame counter.
    void Open_zk3_for_Append();
    // Appends frame Frame_no of g_HDMI_Buffer as the next slot, stepping the quality down
    // its table until the stream fits; a frame that never fits is skipped (reported at
    // the capture's Close_File), as is every frame once the recording holds the most
    // frames it can count. Traps and reports its errors.
    void Append_RGB_Frame(int32_t Frame_no);

    // The collection the probes and appends read (g_HDMI_Buffer unless set, for tests
    // and the benchmark).
    void Set_Frame_Source(FrameCollection* coll) { m_Frames = coll; }
    // Threads that encode a capture's frames in Begin_Capture_Append (0: everything on the
    // calling thread, frame by frame). The slots are written in capture order with the
    // same bytes either way. Starts at the processors there are less one, at most 6.
    void Encode_Threads(int n);
    int Encode_Threads() const { return m_Encode_Threads; }

    // Appending a whole capture: every frame of coll (which must not change until the
    // append is finished or the file closed), in order, after Open_zk3_for_Append. The
    // frames are encoded on the encoding threads; Append_Step writes the finished slots in
    // runs on the calling thread, so a window can keep its events running between steps.
    // It stops as Append_RGB_Frame does: at the first failed write, with nothing written
    // after it. Frames past the most a recording can count are not encoded; they are
    // counted as not stored. Close_File counts and reports the capture as usual.
    void Begin_Capture_Append(FrameCollection& coll);
    // Writes what is encoded, waiting at most wait_ms for the next frame; true when every
    // frame of the capture is written, skipped or refused.
    bool Append_Step(int wait_ms);
    // Frames of the capture handled so far, and how many it has.
    int32_t Append_Handled() const;
    int32_t Append_Count() const;
    // Ends an append in progress (the encoding threads stop; frames not yet written are
    // counted as not written). Close_File does it too.
    void Abandon_Capture_Append() { Drop_Encoded_Ahead(); }
    // Begin_Capture_Append and Append_Step until done.
    void Append_Capture(FrameCollection& coll);
    // Flushes the slots written to the file (the one flush of a capture's slots; the
    // header that counts them is written and flushed by Close_File). May run on another
    // thread while the caller waits; nothing else may use the object meanwhile. Returns 0
    // or the system's error number.
    int Flush_Appended_Slots();
    // Runs the object's header stores and flushes (the disk waits of sizing and of
    // Close_File): the waiter gets each as a piece of work touching only the file, to run
    // (on another thread while its caller keeps its window's events running) before it
    // returns; an error the work raises must reach the caller. Nothing (the default): they
    // run on the calling thread. A header store asked for while a wait runs is made by the
    // store or close under way, after its wait, with the document as it then stands.
    using Disk_Waiter = std::function<void(const std::function<void()>& work)>;
    void Set_Disk_Waiter(Disk_Waiter waiter) { m_Disk_Waiter = std::move(waiter); }

    // Quality steps from a start quality: q, then q * 0.85 rounded half to even, until
    // it no longer changes (from 80: 80, 68, 58, ..., 4, 3).
    static std::vector<int16_t> Quality_Steps(int16_t start);
    // The JPEG room for the largest probe size: largest + 5000, to the nearest 1000 (a
    // remainder of exactly 500 rounds up).
    static int32_t Room_For_Largest(int32_t largest) { return (largest + 5000 + 500) / 1000 * 1000; }

    // Statistics of the object (read by tests and reports).
    int32_t Last_JPEG_Size() const { return m_Last_JPEG_Size; }
    const uint8_t* Last_JPEG_Address() const { return m_Last_JPEG_Addr; }
    int32_t Largest_JPEG_Size() const { return m_Largest_JPEG; }
    int32_t Smallest_JPEG_Size() const { return m_Smallest_JPEG; }
    int32_t Frames_Appended() const { return m_RGB_frames_appended; }
    int32_t Frames_Skipped() const { return m_Frames_Skipped; }
    int32_t Measured_Slot_Size() const { return m_Measured_Slot_Size; }
    // A write of the current capture failed: the capture stopped there, no later frame of
    // it is written; Close_File counts the slots before it and reports once.
    bool Append_Failed() const { return m_Write_Failure != nullptr; }
    // What the capture that Close_File ended last stored and did not store (skipped
    // frames, frames after a failed write), and why the first was not stored.
    struct Capture_Outcome {
        int32_t stored = 0;
        int32_t not_stored = 0;
        bool write_failed = false;
        std::string why;
    };
    const Capture_Outcome& Last_Capture() const { return m_Last_Capture; }
    int16_t Reduced_Quality_Count() const { return m_Stat_Reduced; }
    int16_t Lowest_Quality_Used() const { return m_Stat_Lowest; }

    // --- Heat properties (dog-race section and box records) -----------------------------
    void Kest_heat_start_local(int32_t ms);
    int32_t Kest_heat_start_local();
    void Kest_start_DateTime(const std::string& dt);
    std::string Kest_start_DateTime();
    void Kest_start_PC_mill(int32_t tick);
    int32_t Kest_start_PC_mill();  // 0 for a text that is not a number; traps
    void Kest_start_HDMI_events(int32_t he);
    int32_t Kest_start_HDMI_events();
    void Kest_box_delay(const std::string& delay);
    std::string Kest_box_delay();  // traps
    void Kest_Goal_compensation(const std::string& comp);
    std::string Kest_Goal_compensation();  // traps; reports a text that is not a number
    void Kest_Split_compensation(const std::string& comp);
    std::string Kest_Split_compensation();
    void Kest_Goal_Finish(const std::string& line);
    std::string Kest_Goal_Finish();
    void Kest_Goal_Split(const std::string& line);  // ignores every error
    std::string Kest_Goal_Split();
    void Kest_event(const std::string& name);
    std::string Kest_event();
    void Kest_Heat_ID(const std::string& id);
    std::string Kest_Heat_ID();
    void Kest_Heat_Name(const std::string& name);
    std::string Kest_Heat_Name();
    void Kest_Heat_Length(const std::string& len);
    std::string Kest_Heat_Length();
    void Kest_split_firewire_ID(const std::string& id);
    void Kest_goal_firewire_ID(const std::string& id);
    void Phidget_serial(const std::string& serial);
    std::string Phidget_serial();
    void Kest_Dog_name(int16_t box, const std::string& name);
    std::string Kest_Dog_name(int16_t box);
    void Kest_Heat_time(int16_t box, bool split, int32_t ms);
    int32_t Kest_Heat_time(int16_t box, bool split);  // traps
    void Kest_Heat_Click_Time(int16_t box, int32_t tick);
    int32_t Kest_Heat_Click_Time(int16_t box);  // traps
    void Kest_heat_frame(int16_t box, int32_t frame);
    int32_t Kest_heat_frame(int16_t box);  // traps
    void Kest_split_frame(int16_t box, int32_t frame);
    int32_t Kest_split_frame(int16_t box);
    void Kest_dead_heat(int16_t box, bool dh);
    bool Kest_dead_heat(int16_t box);
    int16_t Kest_Camera() const { return 0; }
    // Per-heat records: this program's recordings hold none, so the reader gives 0.
    int32_t Start_HDMI_events(int16_t heat);

    // --- File-data and frame-format accessors -------------------------------------------
    void File_name(const std::string& path);  // also sets the suffix
    const std::string& File_name() const { return m_File_Name; }
    const std::string& File_Suffix() const { return m_file_suffix; }
    const std::string& Current_File_Suffix() const { return m_file_suffix; }
    void Running_Fps(int16_t fps);
    std::string Creation_date();
    void Creation_date(const std::string& cd);
    std::string Last_Capture_time();
    void Last_Capture_time(const std::string& t);
    std::string Computer_name();
    std::string Computer_CPUInfo();
    std::string OS_version();
    std::string OS_bitness();
    std::string CPU_bitness();
    std::string Program_ID();
    std::string Program_Major();
    std::string Program_Minor();
    std::string Program_Revision();
    std::string Capture_Info();
    void Capture_Info(const std::string& ci);
    std::string Capture_source();
    void Capture_source(const std::string& cs);
    std::string Capture_property();
    void Capture_property(const std::string& cp);
    void Selected_crop(const std::string& sc);
    std::string Capture_sample_size();
    void Capture_sample_size(const std::string& css);
    std::string Actual_sample();
    std::string Hdr_spare1();
    void Hdr_spare1(const std::string& sp1);
    bool Has_XML();
    bool RGB_Rotated();  // of the header document
    void RGB_Rotated(bool rotated) { m_New_Rotated = rotated; }  // for new recordings
    void Initial_Quality(int16_t q) { m_Start_Quality = q; }
    int32_t RGB_Checksum() const { return m_RGB_Checksum; }
    int32_t Capture_HDMI_events() const { return m_RGB_Read_UDT.HDMI_events; }

    // --- Opening, reading and drawing (video_file_read.cpp) ----------------------------------------------------
    // The surface of the window the recording is shown in (kept; nothing is made from it).
    void Set_Screen_HDC(const DeviceContext& hDC) { m_Screen_HDC = hDC; }
    // Closes what is held, then opens the recording for viewing (read-only when its file
    // is read-only). True when it is open. A recording that fails any check is reported
    // and leaves nothing behind: path and header document are cleared. No_play is not used.
    bool Open_File(const std::string& File_name, bool No_play = false);
    // True while a recording is open for viewing (not while appending).
    bool File_open() const { return m_Open_For_Viewing; }
    bool Read_only() const { return m_Read_only; }
    void Read_only(bool ro) { m_Read_only = ro; }
    int32_t num_Frames() const { return m_Read.Num_Frames; }
    int32_t Num_fields() const;
    int16_t Width() const { return m_Read.Width; }
    int16_t Height() const { return m_Read.Height; }
    int16_t Num_Video_streams() const { return m_Read.Num_Streams; }
    int64_t File_size() const;  // size of File_name now; 0 when none
    bool Has_XML_header();
    bool Is_Interlaced() const { return m_Read.Interlaced; }
    bool Is_Rotated() const { return m_Read.Rotated; }
    // Sizes and counts of the open recording.
    int32_t Read_RGB_Sample_size() const { return m_Read.RGB_Sample_Size; }
    int32_t Header_RGB_Sample_size() const { return m_Read.Header_Sample_Size; }
    int32_t Actual_RGB_Sample_size() const { return m_Read.Actual_Sample_Size; }
    int32_t Num_Header_RGB_frames() const { return m_Read.Header_Frames; }
    int32_t Num_Calculated_RGB_frames() const { return m_Read.Calculated_Frames; }
    int32_t ZK3_Num_Frames();  // num_frames of the header document now
    int32_t ZK3_Num_fields() const { return m_Read.Num_RGB_Frames; }
    int16_t RGB_read_JPG_quality() const { return m_Read.RGB_JPG_Quality; }
    bool RGB_Numsamples_error() const { return m_Read.Frames_Corrected; }
    int32_t Clip_length() const { return m_Read.Clip_Mill; }
    int32_t Frame_Mill() const { return m_Read.Frame_Mill; }
    int32_t Field_Mill() const { return m_Read.Field_Mill; }
    int16_t mill_per_Frame();
    int16_t Seconds();
    const std::string& Read_Fourcc() const { return m_Read.RGB_Fourcc; }
    const std::string& Read_Codec() const { return m_RGB_Codec; }

    // --- Reading and drawing frames ----------------------------------------------------
    // Reads slot FNum (1-based) into the read record; with DeComp also decodes it into
    // the frame image (a damaged slot or stream gives the damaged-frame picture). One slot
    // is cached, keyed on its number and whether it was decoded.
    void Read_RGB_sample(int32_t FNum, bool DeComp);
    // 1-based file position of slot frame_Num (64-bit).
    int64_t RGB_video_adress(int32_t frame_Num) const;
    // Showing an image is two steps: making it (read the slot, decode, extract the field,
    // turn a rotated recording) and painting it into a picture box. The Make operations
    // return the image to show (owned by this object, valid until the next Make or
    // opening), or nullptr when there is nothing to show; Paint_Image paints the image
    // made last 1:1 at the box's top-left corner and shows it.
    // Frame Frameno (1-based); the frame's values become those of the image shown.
    const cDIBSection* Make_RGB_frame(int32_t Frameno);
    // Field Field_to_Display (1-based: fields 2k-1 and 2k are the top and bottom field of
    // frame k) made full size. A read that fails gives the damaged-frame picture. Traps.
    const cDIBSection* Make_RGB_Field(int32_t Field_to_Display);
    void Paint_Image(PictureBox& pBox);
    // Make and paint in one call. A frame of a JPEG recording that is not turned, shown in
    // a box of its own size, is decoded straight into the box's picture; the frame image
    // is then made from the stream held only when it is asked for. Likewise a field of a
    // recording that is not turned, shown in a box of its own size, is made full size
    // straight into the box's picture from the frame image; the field image is then made
    // only when it is asked for before the frame image changes (after that it keeps the
    // field made before).
    void Draw_RGB_frame(int32_t Frameno, PictureBox& pBox);
    void Draw_RGB_Field(int32_t Field_to_Display, PictureBox& pBox);
    // Paints the frame image / the field image as they are (turned for a rotated
    // recording), without showing it.
    void Draw_Current_RGB_frame(PictureBox& pBox);
    void Draw_Current_Field(PictureBox& pBox);
    void Read_All_RGB_Frames();
    // The fixed part and array description of slot k, read without touching the read
    // record or the cache; nullopt when k is outside the frames or cannot be read.
    std::optional<zk3::SlotHead> Read_Slot_Head(int32_t k);

    // Values of the image shown last.
    int32_t Timestamp_long() const;
    int16_t Field_To_Show() const { return static_cast<int16_t>(m_Read.Displayed_Field); }
    int16_t ZK3_Displayed_Field() const { return static_cast<int16_t>(m_Read.Displayed_Field); }
    int16_t ZK3_Displayed_Frame() const { return static_cast<int16_t>(m_Read.Displayed_Frame); }
    int32_t ZK3_Capture_mill() const { return m_RGB_Read_UDT.Capture_Mill; }
    int32_t ZK3_Capture_local() const { return m_RGB_Read_UDT.Capture_Local; }
    int16_t ZK3_Capture_Delta() const;  // raises overflow outside 16 bits
    int32_t ZK3_JPEG_Size() const { return m_RGB_Read_UDT.JPEG_size; }
    int16_t ZK3_Compression_Quality() const { return static_cast<int16_t>(m_RGB_Read_UDT.Used_Quality); }
    // Heat time of the image shown last: its rounded tick less the heat start (heat
    // record 1's start tick; the dog-race section's when the recording has no heat
    // records), + 20 for field 2. Differences are taken modulo 2^32.
    int32_t RGB_TimeStamp();
    std::string Timestamp_formatted() const;
    int32_t xCurrent() const;
    int32_t Current_net() const;
    int32_t Current_Frame() const { return m_Read.Current_Frame; }
    int32_t Last_Read_Frame() const { return m_Read.Last_Read_Frame; }
    int32_t Rounded_Mill() const { return m_Read.Rounded_Mill; }
    float Elapsed_Mill() const { return m_Read.Elapsed_Mill; }
    bool Tag_Error() const { return m_Read.Tag_Error; }
    bool Slot_Damaged() const { return m_Read.Slot_Damaged; }
    bool Read_Failed() const { return m_Read.Read_Failed; }
    bool Deint_Mismatch() const { return m_Read.Deint_Mismatch; }
    void First_Shown(int32_t first) { m_Read.First_Shown = first; }
    // Slot reads made since opening (tests and benchmarks).
    int64_t Slot_Reads() const { return m_Read.Slot_Reads; }
    // Fields made full size in the field image since opening (tests and benchmarks).
    int64_t Fields_Made() const { return m_Read.Fields_Made; }

    // The images reading uses: the decoded frame, the field made full size, the turned one.
    const cDIBSection& Frame_Image() {
        Make_Deferred_Frame_Image();
        return m_DIB_Deint_source;
    }
    const cDIBSection& Field_Image() {
        Make_Pending_Field_Image();
        return m_DIB_Deint_target;
    }
    const cDIBSection& Rotate_Image() const { return m_DIB_Rotate_Target; }

    // --- Jumping to a heat time ----------------------------------------------------------
    // The index of slot capture ticks (prepared at opening, filled as searches read).
    Slot_Index& Tick_Index() { return m_Read.Index; }
    // The first slider image (field in field mode, else frame) whose heat time reaches
    // target_ms, measured from the recording's heat start with the goal-camera delay; 0
    // when none does.
    int32_t Image_For_Heat_Time(int32_t target_ms, int32_t goal_compensation, bool fields);

    // --- Reports (video_file_reports.cpp) ---------------------------------------------------------
    std::string ZK3_Properties();
    void Dump_XML_Header(const std::string& FileName = "");

private:
    struct Read_State {
        int16_t Num_Streams = 0;
        int16_t RGB_X = 0, RGB_Y = 0;
        int16_t Width = 0, Height = 0;
        bool Interlaced = false;
        bool Rotated = false;
        std::string RGB_Fourcc;
        int16_t RGB_JPG_Quality = 0;
        int32_t Header_Sample_Size = 0;
        int32_t Actual_Sample_Size = 0;
        int32_t RGB_Sample_Size = 0;   // S used for reading
        int32_t Header_Frames = 0;
        int32_t Calculated_Frames = 0;
        bool Frames_Corrected = false;
        int32_t Num_RGB_Frames = 0;
        int32_t Num_Frames = 0;
        int32_t Num_Fields = 0;
        int32_t Frame_Mill = 0, Field_Mill = 0, Clip_Mill = 0;
        int64_t First_Sample_Pos = 0;  // 1-based
        // The one-slot cache.
        int32_t Last_Read_Frame = 0;
        bool Last_Read_Decoded = false;
        int32_t Current_Frame = 0;
        int32_t Read_Capture_Mill = 0, Read_Capture_Local = 0;
        int32_t Shown_Mill = 0, Rounded_Mill = 0;
        bool Tag_Error = false;
        bool Slot_Damaged = false;  // the slot read last lies about its data
        bool Read_Failed = false;   // the last read request failed with an error
        bool Open_Read_Failed = false;  // a read failed since opening
        int32_t Displayed_Frame = 0;
        int32_t Displayed_Field = 0;
        int32_t Current_Field = 0;
        int32_t First_Shown = 0;
        float Elapsed_Mill = 0;
        bool Deint_Mismatch = false;
        int64_t Slot_Reads = 0;
        int64_t Fields_Made = 0;
        Slot_Index Index;
        // The image made last for painting, and whether painting it shows the box.
        cDIBSection* Made = nullptr;
        bool Made_Shows = false;
        // Draw_RGB_frame's box while its frame may be decoded straight into it; whether
        // the frame read last went there; whether the frame image still waits for it.
        PictureBox* Direct_Box = nullptr;
        bool Decoded_Into_Box = false;
        bool Frame_Deferred = false;
        // Draw_RGB_Field's box while its field may be drawn straight into it; whether the
        // field made last went there; the selector of the field the field image still
        // waits for (0: none).
        PictureBox* Field_Box = nullptr;
        bool Field_Into_Box = false;
        int16_t Field_Pending = 0;
    };

    // Reading side. Everything Close_File must clear for it lives in Read_State; closing
    // assigns Read_State{} (so each member's initialiser is its starting value) through
    // Reset_Read_State, which also clears the companion's reading state. Open_File holds
    // its descriptor with Hold_File(fd) and sets m_Open_For_Viewing, m_Read_only and
    // m_File_Length; Close_File releases it.
    Read_State m_Read;
    DeviceContext m_Screen_HDC;
    cDIBSection m_DIB_Deint_source;   // the decoded frame
    cDIBSection m_DIB_Deint_target;   // one field made full size
    cDIBSection m_DIB_Rotate_Target;  // the frame or field turned by 90 degrees

    bool Open_RGB_File();
    bool Read_ZK3_Headers(std::string& reason);
    // The whole slots after slot `counted` (up to `complete`) that follow on from it: tags,
    // array description, stream bounds and markers as written, ticks in order. Stops at
    // the first that is not.
    int32_t Count_Slots_Past(int32_t counted, int32_t complete, int64_t s);
    // Counts the slots found past the header's count into the header of a writable
    // recording (frames and one segment) and tells the operator once.
    void Count_Recovered_Slots(int32_t recovered, int32_t frames);
    // Open_File's steps; avi_readers lets an ".avi" file be held and inspected, which only
    // the AVI readers' own opening (cls_VideoFile_legacy::Open_AVI_For_Readers) asks for.
    bool Open_Kind(const std::string& File_name, bool avi_readers);
    // Lets go of everything the recording held before was: its header document and the
    // header text, the slot read last with its checksum, the top delimiter, the codec name.
    void Forget_Recording();
    void Fail_Open();
    void Decode_Read_Sample(int32_t FNum);
    // The held stream decoded straight into Direct_Box's picture; false when the frame
    // or the box is not of that kind, or the stream does not decode.
    bool Decode_Into_Box();
    // Decodes the frame held into the frame image when only the box got it.
    void Make_Deferred_Frame_Image();
    // Field `selector` of the frame image drawn straight into Field_Box's picture; false
    // when the recording or the box is not of that kind.
    bool Draw_Field_Into_Box(int16_t selector);
    // Field `selector` of the frame image made full size in the field image.
    void Make_Field_Image(int16_t selector);
    // Makes the field image of the field that went only into the box.
    void Make_Pending_Field_Image();
    void Draw_Damaged_Frame();
    void Draw_Image(cDIBSection& image, PictureBox& pBox, const char* mismatch_message);
    // The image as shown: itself, or turned by 90 degrees for a rotated recording;
    // nullptr (after the message) when the turned image cannot hold it, or no picture.
    cDIBSection* Image_To_Show(cDIBSection& image, const char* mismatch_message);
    void Reset_Read_State();

    // Shared by both sides.
    int m_fd = -1;                 // the held file, -1 when none
    int16_t m_File_Num = 0;        // its number (1..) while held, 0 when none
    bool m_Open_For_Viewing = false;  // held by Open_File for viewing
    bool m_Name_From_Viewing = false;  // File_name was set by Open_File: never appended to
    bool m_Read_only = false;      // the viewed file is read-only (held read-only)
    std::string m_File_Name;       // full path of the recording
    std::string m_file_suffix;     // the path's extension, without the dot
    int64_t m_File_Length = 0;     // length when last opened for appending or reading
    int16_t M_index = 0;
    std::string M_ID;
    std::unique_ptr<Cls_XML_header> m_Header;
    // The header text as it is in the file: read at opening, written by the last
    // successful header write; empty when not known.
    std::string m_Stored_XML;
    RGB_Sample_Type m_RGB_UDT;       // the slot being written
    RGB_Sample_Type m_RGB_Read_UDT;  // the slot read last (fixed part and data)
    int32_t m_RGB_Checksum = 0;      // checksum of the frame read last
    int16_t m_Top_Delimiter = 0;     // top delimiter read at opening
    std::string m_RGB_Codec = "Intel";  // JPEG codec name; opening takes the recording's

    // Opens an existing recording for reading and writing and returns its descriptor. Never
    // creates a file; refuses a read-only file (by its mode, so also when running as root)
    // and a file shorter than the header block.
    static int Open_Existing_For_Writing(const std::string& path);
    // Takes a new file number for a descriptor now held.
    void Hold_File(int fd);
    // Opens m_File_Name for viewing (for reading only when read_only) and holds it with the
    // viewing flags set. Raises the program's error for the system's refusal (70 for a
    // permission denied), described by the system's text.
    void Hold_For_Viewing(bool read_only);
    // Closes the held descriptor (no header work) and forgets it.
    void Release_File();
    // Before a write to the held file: its path must still name it (device and inode) and
    // it must still have a name (link count), and it must be the recording this object
    // created or opened. Otherwise the write is refused with the error that says the
    // recording was removed or replaced, and the file is marked lost (Close_File then
    // writes nothing more into it).
    void Check_Held_Identity();
    // Before opening the recording by its path: refuses when the recording this object
    // created or opened there no longer exists.
    void Refuse_If_Removed();
    // Remembers the held file as the recording the path names.
    void Remember_Identity();
    struct File_Identity {
        std::string path;  // the name it was taken for; another name knows no identity
        uint64_t dev = 0, ino = 0;
    };
    File_Identity m_Identity;  // the recording m_File_Name stands for
    bool m_File_Lost = false;  // the held file lost its name or was replaced

    // Writing side.
    int32_t m_Cropped_X = 0, m_Cropped_Y = 0;
    bool m_New_Interlaced = false;
    bool m_New_Rotated = false;
    bool m_New_Preview = false;
    int16_t m_New_Fps = 0;
    int16_t m_Write_Topdelim_Y = 0;
    std::string m_New_Comment;
    bool m_Use_JPEG = true;
    int32_t m_Raw_Frame_Size = 0;
    int16_t m_Start_Quality = 80;
    bool m_File_Initiated = false;

    // JPEG encoding (imaging/jpeg_codec).
    std::vector<uint8_t> m_JPEG_Buffer;  // worst-case sized for the frame size
    int32_t m_Last_JPEG_Size = 0;
    const uint8_t* m_Last_JPEG_Addr = nullptr;

    // Slots.
    int32_t m_JPEG_Room = 0;           // N
    int32_t m_Largest_JPEG = 0;
    int32_t m_Smallest_JPEG = 0;
    int32_t m_RGB_frames_appended = 0;
    int32_t m_Frames_Skipped = 0;      // frames of this capture not stored
    std::string m_Skip_Reason;         // why the first of them was not stored
    std::unique_ptr<ErrorReportArgs> m_Write_Failure;  // the write that stopped this capture
    int32_t m_Frames_Not_Written = 0;  // frames of this capture refused after it
    Capture_Outcome m_Last_Capture;
    std::optional<int16_t> m_Pending_Fps;  // the rate set for the capture being appended
    int32_t m_Measured_Slot_Size = 0;
    int64_t m_Length_Before_First = 0;
    int64_t m_Write_Pos = 0;           // where the next slot goes
    bool m_Appending = false;          // a series of appends is open
    int16_t m_Current_Segments = 0;
    int16_t m_Stat_Reduced = 0, m_Stat_Lowest = 0;
    int32_t m_Stat_Largest = 0;
    FrameCollection* m_Frames = nullptr;
    bool m_Hook_Registered = false;
    Disk_Waiter m_Disk_Waiter;
    // Disk waits under way: a waiter lets its caller's events run, and a header store asked
    // for in them is left to the store or close under way (m_Header_Store_Pending), which
    // writes the document again once its wait is over; so no second store runs on the file
    // meanwhile, and the last text written is never older than the document.
    int m_Disk_Waits_Running = 0;
    bool m_Header_Store_Pending = false;
    void Disk_Wait(const std::function<void()>& work);
    bool m_Header_Sync = true;  // a header write is flushed at once (not the one after sizing)
    std::unique_ptr<Append_Pipeline> m_Pipeline;  // the capture being appended on threads
    FrameCollection* m_Pipeline_Frames = nullptr;
    int32_t m_Serial_Next = 0;   // the next frame of a capture appended on this thread
    int32_t m_Serial_Count = 0;
    int m_Encode_Threads = 0;
    // Ends an append in progress: frames not yet written are counted as not written.
    void Drop_Encoded_Ahead();
    // Writes frames first..first+n-1 of the pipeline (encoded) as slots.
    void Write_Encoded_Run(int32_t first, int32_t n);

    FrameCollection& Frames() { return m_Frames ? *m_Frames : g_HDMI_Buffer; }
    void Size_Slot_Record(int32_t room);
    // Encodes frame Frame_no at q; raises on failure. Sets the last JPEG size/address.
    void Encode_Frame(FrameCollection& coll, int32_t Frame_no, int16_t q);
    void Ensure_JPEG_Buffer(int32_t w, int32_t h);
    // Opens the recording for appending when nothing is held (shared by
    // Open_zk3_for_Append and Append_RGB_Frame).
    void Open_For_Append_If_Closed();
    void Note_Skipped(const std::string& reason);
    void Note_Write_Failed(const ErrorReportArgs& why);
    // Slots the held file has room for before the recording holds the most frames it can
    // count (0 when the slots are not sized).
    int32_t Slots_Left() const;
    // Frames first..last of the capture cannot be stored: the recording holds the most
    // frames it can count (after a failed write they are counted as not written).
    void Skip_Frames_Past_Cap(int32_t first, int32_t last);
    // Stores the current header document in the held file (Write_ZK3_header's body).
    void Store_Header_Block();
    // The JPEG buffer's capacity: a larger stream counts as an encoding failure.
    static constexpr int32_t kJpegCapacity = 999999;
    // The header document Create_ZK3_header writes (also the older form's).
    void Build_New_Header();

    // The companion (made in the constructor). It works on this object's state.
    std::unique_ptr<cls_VideoFile_legacy> m_Legacy;
    friend class cls_VideoFile_legacy;
};

}  // namespace kestrune
