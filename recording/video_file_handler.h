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
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "header/xml_header.h"
#include "imaging/rgb_sample.h"
#include "imaging/video_buffer.h"

namespace kestrune {

class cls_VideoFile_handler {
public:
    cls_VideoFile_handler();   // Class_Initialize
    ~cls_VideoFile_handler();  // Class_Terminate: closes what is open
    cls_VideoFile_handler(const cls_VideoFile_handler&) = delete;
    cls_VideoFile_handler& operator=(const cls_VideoFile_handler&) = delete;

    // Makes Close_File of this object the program's "close the open recording" hook
    // (run by the error report's "Exit program"). The destructor removes it again.
    void Register_Close_Hook();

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
    // (opening and closing it when nothing is held). Traps and reports its errors.
    void Write_XML_Header();
    // Counts a finished capture into the header (frames, segments, slot size, JPEG size
    // extremes), reports frames that could not be stored, flushes and closes the file.
    void Close_File();

    void Measured_fps(int16_t fps);
    int16_t Measured_fps();
    int16_t Segments_Num();

    // Operations no path of the program uses, kept with the class.
    void JPG_Sizes(int32_t Smallest, int32_t Largest);
    int32_t Largest_JPG();
    void Largest_JPG(int32_t largest);
    int32_t Smallest_JPG();
    void Add_Segment_num() { ++m_Current_Segments; }
    int16_t Current_Segments_num() const { return m_Current_Segments; }
    void Add_Reduced_Quality_num(int16_t rcnum);
    void Set_RGB_interlaced(bool il);
    void RGB_fourcc(const std::string& fourcc);
    void RGB_JPEG_codec(const std::string& codec);
    int32_t RGB_Compressed_buffer_Size();
    std::string RGB_Max_Seen_size();
    void RGB_Max_Seen_size(const std::string& msz);
    int32_t RGB_Image_size();
    std::string RGB_Comp_Threshold();
    void RGB_Comp_Threshold(const std::string& cth);
    int16_t RGB_Topdelim_Y() const { return m_Top_Delimiter; }
    void RGB_Topdelim_Y(int16_t td_Y) { m_Write_Topdelim_Y = td_Y; }
    std::string Get_DOM_string();

    // --- Appending captured frames ------------------------------------------------------
    // The JPEG room N of a slot: 0 until the slots of the current recording are sized.
    int32_t Rounded_Compressed_Size() const { return m_JPEG_Room; }
    // Sizes the slots from probe compressions of Video_Coll's frames (positions C - 1,
    // C / 2 and 2, those that exist; nothing at all for an empty collection): room =
    // largest + 5000 rounded to the nearest 1000; stores N and S = N + 58 in the header.
    void Calculate_Compressed_Size(FrameCollection& Video_Coll);
    // Encodes frame Frame_no of g_HDMI_Buffer at the quality into the JPEG buffer
    // (last JPEG size). Traps and reports its errors.
    void Compress_Frame(int16_t Frame_no, int16_t Comp_Quality);
    // Opens the recording for appending (unless held), reads its header back and
    // positions at its end. Resets the appended-frame counter.
    void Open_zk3_for_Append();
    // Appends frame Frame_no of g_HDMI_Buffer as the next slot, stepping the quality down
    // its table until the stream fits; a frame that never fits is skipped (reported at
    // the capture's Close_File). Traps and reports its errors.
    void Append_RGB_Frame(int16_t Frame_no);
    // The measuring scan of the slots; it has nothing to do in this program.
    void Find_RGB_Sample_Size() {}
    void Initialize_RGB_sample(int32_t bSize);
    void Clear_before_compressing_RGB_collection();

    // The collection the probes and appends read (g_HDMI_Buffer unless set, for tests
    // and the benchmark).
    void Set_Frame_Source(FrameCollection* coll) { m_Frames = coll; }
    // Threads that encode the frames after the one being appended, while it is appended
    // (0: everything on the calling thread). The slots are written in capture order with
    // the same bytes either way. Starts at the processors there are less one, at most 6.
    void Encode_Threads(int n);
    int Encode_Threads() const { return m_Encode_Threads; }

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
    void Kest_heat_frame(int16_t box, int16_t frame);
    int16_t Kest_heat_frame(int16_t box);  // traps
    void Kest_split_frame(int16_t box, int16_t frame);
    int16_t Kest_split_frame(int16_t box);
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

    // ======================================================================================
    // Reading side
    // ======================================================================================
    // Everything Close_File must clear for the reading side lives in Read_State; Close_File
    // assigns Read_State{} (so each member's initialiser is its starting value).
    // Open_File holds its descriptor with Hold_File(fd) and sets m_Open_For_Viewing,
    // m_Read_only and m_File_Length; Close_File releases it.
    struct Read_State {
    };

private:
    Read_State m_Read;

    // ======================================================================================
    // End of reading side
    // ======================================================================================

private:
    // ======================================================================================
    // Shared state (written by both sides)
    // ======================================================================================
    int m_fd = -1;                 // the held file, -1 when none
    int16_t m_File_Num = 0;        // its number (1..) while held, 0 when none
    bool m_Open_For_Viewing = false;  // held by Open_File for viewing
    bool m_Read_only = false;      // the viewed file is read-only (held read-only)
    std::string m_File_Name;       // full path of the recording
    std::string m_file_suffix;     // the path's extension, without the dot
    int64_t m_File_Length = 0;     // length when last opened for appending or reading
    int16_t M_index = 0;
    std::string M_ID;
    std::unique_ptr<Cls_XML_header> m_Header;
    RGB_Sample_Type m_RGB_UDT;       // the slot being written
    RGB_Sample_Type m_RGB_Read_UDT;  // the slot read last (fixed part and data)
    int32_t m_RGB_Checksum = 0;      // checksum of the frame read last
    int16_t m_Top_Delimiter = 0;     // top delimiter read at opening
    std::string m_RGB_Codec = "Intel";  // JPEG codec name; opening takes the recording's

    // Takes a new file number for a descriptor now held.
    void Hold_File(int fd);
    // Closes the held descriptor (no header work) and forgets it.
    void Release_File();

    // ======================================================================================
    // Writing side
    // ======================================================================================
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

    // JPEG encoding.
    void* m_Tj = nullptr;              // encoder handle, made on first use
    uint8_t* m_JPEG_Buffer = nullptr;  // worst-case sized for the frame size
    unsigned long m_JPEG_Buffer_Size = 0;
    int32_t m_Last_JPEG_Size = 0;
    const uint8_t* m_Last_JPEG_Addr = nullptr;

    // Slots.
    int32_t m_JPEG_Room = 0;           // N
    int32_t m_Largest_JPEG = 0;
    int32_t m_Smallest_JPEG = 0;
    int32_t m_RGB_frames_appended = 0;
    int32_t m_Frames_Skipped = 0;      // frames of this capture not stored
    std::string m_Skip_Reason;         // why the first of them was not stored
    int32_t m_Measured_Slot_Size = 0;
    int64_t m_Length_Before_First = 0;
    int64_t m_Write_Pos = 0;           // where the next slot goes
    int16_t m_Base_Frames = 0;         // num_frames when the append was opened
    bool m_Appending = false;          // a series of appends is open
    int16_t m_Current_Segments = 0;
    int16_t m_Stat_Reduced = 0, m_Stat_Lowest = 0;
    int32_t m_Stat_Largest = 0;
    FrameCollection* m_Frames = nullptr;
    bool m_Hook_Registered = false;
    struct Encode_Ahead;
    std::unique_ptr<Encode_Ahead> m_Ahead;  // the encoding threads and their results
    int m_Encode_Threads = 0;
    // A stream encoded ahead for frame Frame_no at quality q, moved into the JPEG buffer;
    // false when there is none (the caller encodes it itself).
    bool Take_Encoded_Ahead(FrameCollection& coll, int16_t Frame_no, int16_t q);
    void Drop_Encoded_Ahead();

    FrameCollection& Frames() { return m_Frames ? *m_Frames : g_HDMI_Buffer; }
    void Size_Slot_Record(int32_t room);
    // Encodes frame Frame_no at q; raises on failure. Sets the last JPEG size/address.
    void Encode_Frame(FrameCollection& coll, int16_t Frame_no, int16_t q);
    void Ensure_JPEG_Buffer(int32_t w, int32_t h);
    // Opens the recording for appending when nothing is held (shared by
    // Open_zk3_for_Append and Append_RGB_Frame).
    void Open_For_Append_If_Closed();
    void Note_Skipped(const std::string& reason);
    // Stores the current header document in the held file (Write_ZK3_header's body).
    void Store_Header_Block();
};

}  // namespace kestrune
