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
#include <span>
#include <string>
#include <vector>

#include "header/xml_header.h"
#include "imaging/rgb_sample.h"
#include "imaging/video_buffer.h"
#include "recording/video_file_read_types.h"  // reading side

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
    void Find_RGB_Sample_Size();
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
    // Operations no path of the program reaches: writing side
    // (video_file_extra_write.cpp; kept with the class, not used by the program's paths)
    // ======================================================================================
    // --- Files ---------------------------------------------------------------------------
    // "w,h w,h": the sizes of the frame image and the field image (720 x 576 for a new
    // object; a shown recording sizes them to its frames).
    std::string DIB_sizes() const;
    // Renames the recording in its folder to New_filename (a bare file name). Never
    // replaces a file: when the new name exists, shows "New file already exists!", sets
    // g_Error_Flag and returns false. Otherwise closes the recording (counting a capture as
    // Close_File does), moves it and opens it for viewing under the new name: true. A name
    // with a folder part, "." or ".." is refused (raises).
    bool rename_file(const std::string& New_filename);
    // 0 when the file can be opened with no other open handle on it, -1 when it cannot
    // (held open or locked elsewhere, or unreadable), -999 when it does not exist.
    static int32_t IsFileInUse(const std::string& path);
    // The file system's last-modified and creation date of File_name, "yyyy-mm-dd hh:nn:ss"
    // (creation: the birth time where the file system keeps one, else last-modified).
    // Raise File not found for a missing file.
    std::string DateLastModified() const;
    std::string DateCreated() const;

    // --- The older header form of ".zk1" / ".zk2" files ----------------------------------
    // Creates File_name (never an existing file) and holds it for writing. A failure sets
    // g_Error_Flag and shows "File error! Check capture folder! ".
    void Create_File();
    // A new ".zk1"/".zk2" file: a fresh header document, the 20-byte record, the header
    // text and the end mark; the file stays held. FileName is not used.
    void Initiate_ZKX_File(const std::string& FileName = "");
    // The 20-byte record at offset 0 of the held older-form file.
    void Write_ZKX_header();
    // Header length := the current position; the record is rewritten.
    void Write_ZKX_header_len();
    // "hdrend" at offset 99999; the header length becomes 100005; the record is rewritten.
    void Add_Header_padding();
    // Moves to the position after the header text and its 100 zero bytes.
    void Position_after_XML_header();
    // Rebuilds the default header tree with the golf sections (and sets g_Golf_Mode) and
    // stores it. Refused for a header that counts frames (it would lose the slot data).
    void ReCreate_XML_header();
    const zk3::ZKX1_Header_Type& ZKX1_Header() const { return m_ZKX1_Header; }
    int64_t ZKX_Position() const { return m_ZKX_Pos; }        // 0-based
    int64_t ZKX_After_XML() const { return m_ZKX_After_XML; }  // 0-based
    // Writes the DV frame (exactly 144000 bytes) at the current position of the held
    // older-form file, in its frame area only.
    void Write_frame(std::span<const uint8_t> frame);

    // --- Slots built by the caller --------------------------------------------------------
    // jz = 0 shows "JPG compression problem, please restart program!"; otherwise the slot
    // record's data gets jz zero bytes and RGB_compressed_buffer_size := jz. Traps.
    void Set_JPG_Maxsize(int32_t jz);
    // Fills the slot record (tags, Sample_Len 44, the values given, JPEG_size := bSize) and
    // copies the first bSize bytes of From to the start of its data. Capture_Delta stays.
    // Raises (changing nothing) when bSize exceeds From or the record's data.
    void Setup_RGB_sample(int32_t Capture_Local, int32_t Capture_Mill, std::span<const uint8_t> From, int32_t bSize,
                          int16_t Used_Qual, int16_t Capture_X, int16_t Capture_Y, int32_t Capture_events);
    // Writes the slot record as it is at the end of the recording (opening it for
    // appending when nothing is held) and counts it. The record's data must be the
    // recording's JPEG room (a recording without slots takes the record's size).
    void Append_RGB_sample();
    // Fills the slot record from the values, copies the stream and writes it as the next
    // slot of the recording held for appending; the second slot measures the slot size,
    // stored in RGB_sample_size at once. Traps.
    void Append_Compressed_RGB_Frame(int32_t Capture_Local, int32_t Capture_Mill, int32_t Capture_Delta,
                                     int16_t Used_Quality, int32_t JPEG_size, std::span<const uint8_t> JPEG,
                                     int32_t HDMI_events);
    // JPG_Reduced_Qual_num and RGB_compressed_max_size from the statistics, then
    // Write_ZK3_header.
    void xWrite_Compression_Statistics();
    // Compares a recording's stored slot size with the distance of its first two "RGBS"
    // tags (read-only, on its own handle; the object's file and header are untouched);
    // shows "sample size missmatch!" when they differ. Returns the distance (0 when fewer
    // than two tags lie in the first 400000 bytes).
    int32_t Analyze_Sample_Length(const std::string& FileName);
    // Do nothing.
    void Compress_and_Write_RGB_frame() {}
    void DIB_to_File(bool /*do_Compress*/, std::vector<cDIBSection*>& /*obj_DIB_array*/, cDIBSection* /*last_DIB*/) {}
    // The slot record being written.
    const RGB_Sample_Type& Write_Record() const { return m_RGB_UDT; }
    // The slot size measured by the measuring scan differed from the header's.
    bool Slot_Size_Scan_Error() const { return m_Slot_Size_Scan_Error; }

    // --- Per-heat records (heat_record / lane_record) -------------------------------------
    void Heat_ID(int16_t heat, const std::string& id);
    std::string Heat_ID(int16_t heat);  // one blank reads as ""
    void Update_Heat_ID(int16_t heat, const std::string& id);  // then Write_XML_Header
    void Heat_comment(int16_t heat, const std::string& comment);
    std::string Heat_comment(int16_t heat);
    void Heat_result(int16_t heat, int16_t lane, int32_t ms);
    int32_t Heat_result(int16_t heat, int16_t lane);
    void Heat_time(int16_t heat, int16_t lane, int32_t ms);
    int32_t Heat_time(int16_t heat, int16_t lane);  // 0 while no file name is set
    void Heat_Clicktime(int16_t heat, int16_t lane, int32_t tick);
    int32_t Heat_Clicktime(int16_t heat, int16_t lane);
    void Heat_Goalfield(int16_t heat, int16_t lane, int32_t field);
    int32_t Heat_Goalfield(int16_t heat, int16_t lane);
    void Start_local_mill(int16_t heat, int32_t ms);
    int32_t Start_local_Mill_Time(int16_t heat);  // 0 while no file name is set
    void Start_PC_mill(int16_t heat, int32_t tick);
    void Start_PC_Mill_time(int16_t heat, int32_t tick);
    int32_t Start_PC_Mill_time(int16_t heat);  // 0 while no file name is set
    void Start_HDMI_events(int16_t heat, int32_t events);
    void Heat_Start_Correction(int16_t heat, int32_t ms);  // then Write_XML_Header
    int32_t Heat_Start_Correction(int16_t heat);
    void Set_Multi_Start(int16_t heat);    // local ms and tick now, then Write_XML_Header
    void Clear_Multi_Start(int16_t heat);  // 0 and 0, then Write_XML_Header
    void Clear_Heats();                    // start_local_mill := 0 for heats 1..num_heats

    // --- Streams and other accessors --------------------------------------------------------
    bool Stream_rotated(int16_t stream);
    void Stream_rotated(int16_t stream, bool r);  // then Write_XML_Header
    void rotated(bool r);                         // stream 1, then Write_XML_Header
    int32_t JUNK_pos() const { return 0; }  // no AVI filler chunk is ever found
    // False for an AVI file; otherwise the rotation flag of stream 1 of the stream table
    // read from an older multi-stream recording (false for a ".zk3" recording).
    bool rotated() const;
    // No opening of this program's recordings deinterlaces them: false.
    bool Is_Deinterlaced() const { return false; }
    // The kind of the drive noted when the recording was opened (see Drive_Type).
    int32_t DriveType() const;
    int16_t xField_To_Show() const { return static_cast<int16_t>(m_Read.Displayed_Field); }
    // Sets the frame time of a held AVI main header and writes it back. This program
    // holds no AVI header: always raises, writing nothing (a rate of 0 or less too).
    void Force_Framerate(int32_t fps);
    std::string Hash_atype() const { return ""; }
    bool Linear_buffer() const { return false; }
    int32_t xTime_stamp() const { return 0; }
    void Owner(const std::string& o) { m_Owner = o; }

private:
    zk3::ZKX1_Header_Type m_ZKX1_Header;
    int64_t m_ZKX_Pos = 0;         // current position in the older-form file (0-based)
    int64_t m_ZKX_After_XML = 0;   // position after its header text and padding
    int64_t m_Extra_First_Pos = 0; // slot position noted by the caller-built appends
    bool m_Slot_Size_Scan_Error = false;
    std::string m_Owner;
    void Build_New_Header();          // the document Create_ZK3_header writes
    void Write_ZKX_XML_Text();        // Write_XML_Header for ".zk1" / ".zk2"
    void Require_ZKX_Held(const char* what);
    void Write_ZKX_Record();
    void Write_Slot_Record();         // the slot record as the next slot
    // ======================================================================================
    // End of operations no path of the program reaches: writing side
    // ======================================================================================

public:

    // ======================================================================================
    // Reading side
    // ======================================================================================
    // Everything Close_File must clear for the reading side lives in Read_State; Close_File
    // assigns Read_State{} (so each member's initialiser is its starting value).
    // Open_File holds its descriptor with Hold_File(fd) and sets m_Open_For_Viewing,
    // m_Read_only and m_File_Length; Close_File releases it.

    // --- Opening (video_file_read.cpp) ----------------------------------------------------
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
    int16_t Num_fields() const;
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
    void Draw_RGB_frame(int32_t Frameno, PictureBox& pBox);
    void Draw_RGB_Field(int32_t Field_to_Display, PictureBox& pBox);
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

    // The images reading uses: the decoded frame, the field made full size, the turned one.
    const cDIBSection& Frame_Image() const { return m_DIB_Deint_source; }
    const cDIBSection& Field_Image() const { return m_DIB_Deint_target; }
    const cDIBSection& Rotate_Image() const { return m_DIB_Rotate_Target; }

    // --- Jumping to a heat time ----------------------------------------------------------
    // The index of slot capture ticks (prepared at opening, filled as searches read).
    Slot_Index& Tick_Index() { return m_Read.Index; }
    // The first slider image (field in field mode, else frame) whose heat time reaches
    // target_ms, measured from the recording's heat start with the goal-camera delay; 0
    // when none does.
    int32_t Image_For_Heat_Time(int32_t target_ms, int32_t goal_compensation, bool fields);

    // --- Reports (reports.cpp) ---------------------------------------------------------
    std::string ZK3_Properties();
    void Dump_XML_Header(const std::string& FileName = "");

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
        Slot_Index Index;
        Extra_Read_State Extra;  // operations no path of the program reaches
    };

private:
    Read_State m_Read;
    DeviceContext m_Screen_HDC;
    cDIBSection m_DIB_Deint_source;   // the decoded frame
    cDIBSection m_DIB_Deint_target;   // one field made full size
    cDIBSection m_DIB_Rotate_Target;  // the frame or field turned by 90 degrees

    bool Open_RGB_File();
    bool Read_ZK3_Headers(std::string& reason);
    void Fail_Open();
    void Decode_Read_Sample(int32_t FNum);
    void Draw_Damaged_Frame();
    void Draw_Image(cDIBSection& image, PictureBox& pBox, const char* mismatch_message);

    // ======================================================================================
    // End of reading side
    // ======================================================================================

public:
    // ======================================================================================
    // Operations no path of the program reaches: reading side
    // (video_file_extra_read.cpp, reports_extra_read.cpp)
    // ======================================================================================
    // Events (nothing in the program listens to them).
    VideoFile_Events& Events() { return m_Events; }

    // --- Surfaces made at opening ----------------------------------------------------------
    // The memory surface of the frame size (its first bitmap); names nothing when closed.
    DeviceContext Mem_DC();
    const cDIBSection* Mem_Bitmap_1() const { return m_Read.Extra.Mem_Bitmap_1.get(); }
    const cDIBSection* Mem_Bitmap_2() const { return m_Read.Extra.Mem_Bitmap_2.get(); }
    // The overlay images, made anew (without pixels) at every opening; nullptr when closed.
    cDIBSection* OL_Source() { return m_Read.Extra.OL_Source.get(); }
    cDIBSection* OL_Target() { return m_Read.Extra.OL_Target.get(); }
    cDIBSection* OL_First_Frame() { return m_Read.Extra.OL_First_Frame.get(); }
    // The first two characters of the path and the kind of its file system (0 unknown,
    // 2 removable, 3 fixed, 4 remote, 5 optical, 6 memory).
    const std::string& Drive() const { return m_Read.Extra.Drive; }
    int32_t Drive_Type() const { return m_Read.Extra.Drive_Type; }
    // Drawing surfaces of the field image, the frame image and the rotation image.
    DeviceContext DEint_HDC() { return m_DIB_Deint_target.hDC(); }
    DeviceContext NonInt_HDC() { return m_DIB_Deint_source.hDC(); }
    DeviceContext Rotated_HDC() { return m_DIB_Rotate_Target.hDC(); }

    // --- Field pixels ------------------------------------------------------------------------
    // A pixel (X right, Y down from the top) of the field image, or of the rotation image
    // when the recording is rotated: its colour value, -1 outside the picture. Setting a
    // pixel outside the picture changes nothing.
    int32_t Get_Field_Pixel(int16_t X, int16_t Y);
    void Set_Field_Pixel(int16_t X, int16_t Y, int32_t colour);
    void Let_Field_Pixel(int16_t X, int16_t Y, int32_t colour) { Set_Field_Pixel(X, Y, colour); }

    // --- Own-code field extraction -------------------------------------------------------
    // Copies pic_source into pic_target, then (rows counted from 0 at the bottom) copies
    // source row r over target row r + 1 for r = s, s + 2, ... up to height - 2, with s = 2
    // when the field shown last is field 1, else 1. Field is not read. Refuses (false,
    // nothing written) images of different sizes or without pixels.
    bool Deinterlace_DIBS(cDIBSection& pic_target, const cDIBSection& pic_source, int16_t Field = 0);

    // --- The bitmap collection -----------------------------------------------------------
    // One image of Width x Height per frame (blank: the multi-stream frame drawing that
    // would fill them draws nothing for this program's recordings). Raises 7 (out of
    // memory) before creating anything when the images would pass the memory bound.
    void Read_In_Bitmaps();
    void Clear_Bitmap_Collection();
    int32_t Bitmap_Count() const { return static_cast<int32_t>(m_Read.Extra.Bitmaps.size()); }
    const cDIBSection* Bitmap(int32_t i) const;  // 1-based; nullptr outside
    bool Bitmaps_Held() const { return m_Read.Extra.Bitmaps_Held; }

    // --- The whole file in memory ----------------------------------------------------------
    // Switch: read the whole file into memory when it is opened (off unless set).
    void Read_to_Memory(bool on) { m_Read_To_Memory = on; }
    bool Read_to_Memory() const { return m_Read_To_Memory; }
    // Reads the held file into memory (events StartPreread, EndPreread). Raises 52 when no
    // file is held, 7 when the file passes the memory bound (nothing is allocated), 57 when
    // the file cannot be read whole (nothing is kept).
    void Read_File_to_Memory();
    bool File_In_Memory() const { return m_Read.Extra.File_In_Memory; }
    const std::vector<uint8_t>& File_Bytes() const { return m_Read.Extra.File_Bytes; }
    // Reads the held file from its position to the length it had at the start, in blocks of
    // 1 MiB, to bring it into the system's cache (event Prereadpct after each block, then
    // -1). Nothing when no file is held.
    void Preread_File();
    // Bytes the whole-file copy and the bitmap collection may take; 0: half the memory
    // available when asked.
    void Read_Memory_Bound(int64_t bytes) { m_Read_Memory_Bound = bytes; }
    int64_t Read_Memory_Bound() const;

    // --- Header reading ----------------------------------------------------------------------
    // Reads the 32016-byte header block of the held file into the header document, checked
    // as at opening; a refused block leaves the document as it was (raises 321).
    void Read_RGB_Headers();
    // Reads the 20-byte record of an older multi-stream file, then its header text.
    void Get_ZKX_header();
    // Reads the header text that follows the 20-byte record as last read (the text must
    // lie inside the file; a text that does not parse leaves the document as it was).
    void Get_ZK3_header();
    const zk3::ZKX1_Header_Type* ZKX_header_addr() const { return &m_ZKX1_Header; }
    // The address of a copy of the header text, valid until the next call or closing.
    const char* XML_Header_addr();
    // Parses the stored (ISO-8859-1) text into the header document / the document's text.
    void XML_Header_string(const std::string& xmls);
    std::string XML_Header_string();

    // --- The held file -----------------------------------------------------------------------
    // Takes the held file's length and moves its position to the end.
    void Position_at_End();
    // Opens File_name for reading and writing when no file is held: never creates a file,
    // refuses a read-only one and one shorter than the header block.
    void Open_File_Clean();
    // Lets the held file go (no header work).
    void Close_File_clean();
    void Seek_end() {}

    // --- Streams of older multi-stream recordings ------------------------------------------
    void Num_write_streams(int16_t n);
    int16_t Num_write_streams() const { return m_Write_Streams; }
    void Force_num_Streams(int16_t n) { m_Read.Num_Streams = n; }
    void Show_Single_Stream(bool on) { m_Show_Single_Stream = on; }
    bool Show_Single_Stream() const { return m_Show_Single_Stream; }
    // Stream s (1 to 5) of the stream table; raises 9 outside.
    Stream_Info_Type& Stream_Info(int16_t s);
    // Width and Height from the active streams.
    void Set_Multi_Stream_Size();
    // The last stream whose camera position is pos; 0 when none.
    int16_t stream_from_pos(int16_t pos) const;

    // --- Sizes, counts and values of the other recording kinds --------------------------
    void RGB_Sample_Size(int32_t sz);  // writes RGB_sample_size of the header document
    bool RGB_samplesize_error() const { return m_Slot_Size_Scan_Error; }
    int32_t num_Calculated_frames() const { return m_Read.Extra.Calculated_frames; }
    int32_t num_Fields_Gross() const { return m_Read.Extra.Fields_Gross; }
    int32_t Frame_Rate() const { return m_Read.Extra.Frame_Rate; }
    bool NTSC() const { return m_Read.Extra.NTSC; }
    const std::string& video_codec() const { return m_Read.Extra.Video_Codec; }
    float Frame_time() const { return m_Read.Extra.Frame_time; }
    int32_t Frame_in_store() const { return m_Read.Extra.Frame_in_store; }
    int32_t Frame_Length() const { return m_Read.Extra.Frame_Length; }
    int32_t eff_frameno() const { return m_Read.Extra.eff_frameno; }
    int32_t Capture_mill_time() const { return m_Read.Extra.Capture_mill_time; }
    // The current frame's bytes of the other kinds; nullptr when there are none.
    const uint8_t* Frame_address() const;
    int32_t Old_HeatStart() const { return m_Read.Extra.Old_HeatStart; }
    int32_t RGB_startmill() { return Start_PC_Mill_time(1); }  // start tick of heat record 1
    // Rounded tick of the slot read last less the older heat start, + 20 for field 2, less
    // the second stream's offset when that is below 500. heat is not used.
    int32_t Multi_TimeStamp(int16_t heat = 0);

    // --- Reports -------------------------------------------------------------------------------
    // A report for every kind of file, each line ending in CR LF.
    std::string Property_String();
    // Writes the 8-bit text to "dumpxml.xml" in the app data folder (the file holds exactly
    // the text afterwards). Returns the path.
    std::string Dump_XML_String(const std::string& xmlstring);

private:
    VideoFile_Events m_Events;
    bool m_Read_To_Memory = false;
    bool m_Show_Single_Stream = false;
    int16_t m_Write_Streams = 0;
    int64_t m_Read_Memory_Bound = 0;
    // Made at the end of a successful opening: the memory surfaces, drive; the file read
    // into memory or pre-read when asked.
    void Open_Extras();
    void Create_Overlay_Images();
    // ======================================================================================
    // End of reading side: operations no path of the program reaches
    // ======================================================================================

private:
    // ======================================================================================
    // Shared state (written by both sides)
    // ======================================================================================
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
