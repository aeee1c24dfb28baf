#pragma once
// cls_VideoFile_legacy: the companion of the recording-file object. It holds the
// operations that no path of this program reaches today and that belong to the older
// recording kinds (".zk1"/".zk2" header form, caller-built slots, per-heat records,
// multi-stream tables, surfaces and bitmap collections, whole-file reading, the general
// report), with the state only they use. The recording object owns one companion for its
// whole life (cls_VideoFile_handler::Legacy()); the companion works on the object's file
// and header document through the object, so the safety rules of the main paths hold here
// as well.
//
// Growing it: each older-recordings area (AVI, DV, overlays, appended headers, ZK4, other
// sports) adds its own section below and its own recording/video_file_legacy_<area>.cpp;
// state that only one area uses goes into that area's block of Legacy_State. The object
// calls Opened() after every successful opening and Closed() whenever the reading state is
// cleared, so an area that keeps reading state resets it in Closed().
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/device_context.h"
#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "imaging/video_codec.h"
#include "recording/avi_info.h"
#include "recording/le_bytes.h"
#include "recording/video_file_handler.h"
#include "recording/zk3_format.h"
#include "recording/zk4_format.h"

namespace kestrune {

// One video stream of an older multi-stream recording (held in memory only).
struct Stream_Info_Type {
    int16_t Active = 0;
    int16_t Rotated = 0;
    int16_t Camera_Pos = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // the selection rectangle
    int16_t Width = 0;   // Right - Left
    int16_t Height = 0;  // Bottom - Top
};

// The events the recording-file object raises (nothing in the program listens to them).
struct VideoFile_Events {
    std::function<void()> StartPreread;           // the file is about to be read into memory
    std::function<void()> EndPreread;             // reading it into memory has ended
    std::function<void(int16_t pct)> Prereadpct;  // pre-read progress in percent; -1 at the end
    std::function<void()> MismatchSize;           // a field draw had to re-size the field image
};

// DV reading state (video_file_legacy_dv.cpp): part of the reading state, so closing clears it.
struct DV_Read_State {
    int16_t Offset = 0;                    // index of the first byte that is not 0 (find_DV_offset)
    int32_t Frame_Size = 0;                // 144000 or 120000 for an open raw DV file
    bool Frame_Read = false;               // a frame was read since the opening
    int64_t Single_Frame_Offset = -1;      // 0-based file offset of the single-frame buffer; -1: none
    int64_t Multi_Frame_Pos = 0;           // 1-based file position of the multi-stream buffer; 0: none
    std::array<uint8_t, 192> Extra{};      // the extra-data block of the current frame
    int32_t Extra_Offset = 0;              // index of its marker "SSCD" in the multi-stream buffer
    bool Extra_Found = false;              // a marker was found
    bool Extra_Copied = false;             // the block was copied from it
    bool Extra_Searched = false;           // the search after the opening was made
};

// Reading state of the companion. Closing the recording clears it (Closed()): the memory
// surfaces and the overlay images leave it (their memory kept for the next opening), the
// bitmap collection and a file held in memory are released there.
struct Extra_Read_State {
    // The memory surfaces of the frame size made at opening (bitmap 1 is the surface
    // Mem_DC draws on) and the overlay images, as new (without pixels) at every opening.
    std::unique_ptr<cDIBSection> Mem_Bitmap_1, Mem_Bitmap_2;
    std::unique_ptr<cDIBSection> OL_Source, OL_Target, OL_First_Frame;
    // The bitmap collection (one image per frame) and whether it is held.
    std::vector<std::unique_ptr<cDIBSection>> Bitmaps;
    bool Bitmaps_Held = false;
    // The whole file held in memory.
    bool File_In_Memory = false;
    std::vector<uint8_t> File_Bytes;
    // The drive of the path and its kind.
    std::string Drive;
    int32_t Drive_Type = 0;
    // Older multi-stream recordings: the stream table and the camera positions seen; the
    // copy of the header text handed out by address.
    std::array<Stream_Info_Type, 5> Stream_Info{};
    std::array<bool, 6> Pos_Present{}, Pos_Active{};
    int16_t Counted_Streams = 0;
    bool Has_Position_3 = false;
    std::string XML_Copy;
    // Values the readers of the other recording kinds set; 0 or empty for a .zk3 file.
    int32_t Calculated_frames = 0;
    int32_t Fields_Gross = 0;
    int32_t Frame_Rate = 0;
    bool NTSC = false;
    std::string Video_Codec = "0";
    float Frame_time = 0;
    int32_t Frame_in_store = 0;
    int32_t Frame_Length = 0;
    int32_t eff_frameno = 0;
    int32_t Capture_mill_time = 0;
    std::vector<uint8_t> Single_Frame_Buffer;  // one AVI chunk with its 8-byte head
    std::vector<uint8_t> Multi_Stream_Buffer;  // the current frame of a DV-kind file
    int32_t Old_HeatStart = 0;                 // an older heat-start tick
    int32_t Multi_Offset = 0;                  // an offset of the second stream, in ms
    DV_Read_State DV;
};

class cls_VideoFile_legacy {
public:
    explicit cls_VideoFile_legacy(cls_VideoFile_handler& handler) : H(handler) {}
    cls_VideoFile_legacy(const cls_VideoFile_legacy&) = delete;
    cls_VideoFile_legacy& operator=(const cls_VideoFile_legacy&) = delete;

    // Called by the recording object: after a successful opening (the memory surfaces,
    // the drive; the file read into memory or pre-read when asked), and whenever the
    // reading state is cleared (closing, a refused opening).
    void Opened();
    void Closed();

    // ======================================================================================
    // Writing side (video_file_legacy_write.cpp)
    // ======================================================================================
    // --- Header values kept for the older tools ---------------------------------------

    void JPG_Sizes(int32_t Smallest, int32_t Largest);
    int32_t Largest_JPG();
    void Largest_JPG(int32_t largest);
    int32_t Smallest_JPG();
    void Add_Segment_num() { ++H.m_Current_Segments; }
    int16_t Current_Segments_num() const { return H.m_Current_Segments; }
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
    int16_t RGB_Topdelim_Y() const { return H.m_Top_Delimiter; }
    void RGB_Topdelim_Y(int16_t td_Y) { H.m_Write_Topdelim_Y = td_Y; }
    std::string Get_DOM_string();
    // The measuring scan of the slots (run at opening; only a scan that measured before
    // measures again, so it has nothing to do in this program).
    void Find_RGB_Sample_Size();
    void Initialize_RGB_sample(int32_t bSize);
    void Clear_before_compressing_RGB_collection();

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
    const RGB_Sample_Type& Write_Record() const { return H.m_RGB_UDT; }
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
    int32_t Start_HDMI_events(int16_t heat);  // 0 when the record is missing
    void Heat_Start_Correction(int16_t heat, int32_t ms);  // then Write_XML_Header
    int32_t Heat_Start_Correction(int16_t heat);
    void Set_Multi_Start(int16_t heat);    // local ms and tick now, then Write_XML_Header
    void Clear_Multi_Start(int16_t heat);  // 0 and 0, then Write_XML_Header
    void Clear_Heats();                    // start_local_mill := 0 for heats 1..num_heats

    // --- Streams and other accessors --------------------------------------------------------
    bool Stream_rotated(int16_t stream);
    void Stream_rotated(int16_t stream, bool r);  // then Write_XML_Header
    void rotated(bool r);                         // stream 1, then Write_XML_Header
    int64_t JUNK_pos() const { return m_AVI.JUNK_Pos; }  // see the AVI section
    // False for an AVI file; otherwise the rotation flag of stream 1 of the stream table
    // read from an older multi-stream recording (false for a ".zk3" recording).
    bool rotated() const;
    // No opening of this program's recordings deinterlaces them: false.
    bool Is_Deinterlaced() const { return false; }
    // The kind of the drive noted when the recording was opened (see Drive_Type).
    int32_t DriveType() const;
    int16_t xField_To_Show() const { return static_cast<int16_t>(H.m_Read.Displayed_Field); }
    // Sets the frame time of a held AVI main header and writes it back. This program
    // holds no AVI header: always raises, writing nothing (a rate of 0 or less too).
    void Force_Framerate(int32_t fps);
    std::string Hash_atype() const { return ""; }
    bool Linear_buffer() const { return false; }
    int32_t xTime_stamp() const { return 0; }
    void Owner(const std::string& o) { m_Owner = o; }


    // ======================================================================================
    // Reading side (video_file_legacy_read.cpp, video_file_legacy_reports.cpp)
    // ======================================================================================
    // Events (nothing in the program listens to them).
    VideoFile_Events& Events() { return m_Events; }

    // --- Surfaces made at opening ----------------------------------------------------------
    // The memory surface of the frame size (its first bitmap); names nothing when closed.
    DeviceContext Mem_DC();
    const cDIBSection* Mem_Bitmap_1() const { return m_Extra.Mem_Bitmap_1.get(); }
    const cDIBSection* Mem_Bitmap_2() const { return m_Extra.Mem_Bitmap_2.get(); }
    // The overlay images, made anew (without pixels) at every opening; nullptr when closed.
    cDIBSection* OL_Source() { return m_Extra.OL_Source.get(); }
    cDIBSection* OL_Target() { return m_Extra.OL_Target.get(); }
    cDIBSection* OL_First_Frame() { return m_Extra.OL_First_Frame.get(); }
    // The first two characters of the path and the kind of its file system (0 unknown,
    // 2 removable, 3 fixed, 4 remote, 5 optical, 6 memory).
    const std::string& Drive() const { return m_Extra.Drive; }
    int32_t Drive_Type() const { return m_Extra.Drive_Type; }
    // Drawing surfaces of the field image, the frame image and the rotation image.
    DeviceContext DEint_HDC() {
        H.Make_Pending_Field_Image();
        return H.m_DIB_Deint_target.hDC();
    }
    DeviceContext NonInt_HDC() { return H.m_DIB_Deint_source.hDC(); }
    DeviceContext Rotated_HDC() { return H.m_DIB_Rotate_Target.hDC(); }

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
    int32_t Bitmap_Count() const { return static_cast<int32_t>(m_Extra.Bitmaps.size()); }
    const cDIBSection* Bitmap(int32_t i) const;  // 1-based; nullptr outside
    bool Bitmaps_Held() const { return m_Extra.Bitmaps_Held; }

    // --- The whole file in memory ----------------------------------------------------------
    // Switch: read the whole file into memory when it is opened (off unless set).
    void Read_to_Memory(bool on) { m_Read_To_Memory = on; }
    bool Read_to_Memory() const { return m_Read_To_Memory; }
    // Reads the held file into memory (events StartPreread, EndPreread). Raises 52 when no
    // file is held, 7 when the file passes the memory bound (nothing is allocated), 57 when
    // the file cannot be read whole (nothing is kept).
    void Read_File_to_Memory();
    bool File_In_Memory() const { return m_Extra.File_In_Memory; }
    const std::vector<uint8_t>& File_Bytes() const { return m_Extra.File_Bytes; }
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
    void Force_num_Streams(int16_t n) { H.m_Read.Num_Streams = n; }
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
    int32_t num_Calculated_frames() const { return m_Extra.Calculated_frames; }
    int32_t num_Fields_Gross() const { return m_Extra.Fields_Gross; }
    int32_t Frame_Rate() const { return m_Extra.Frame_Rate; }
    bool NTSC() const { return m_Extra.NTSC; }
    const std::string& video_codec() const { return m_Extra.Video_Codec; }
    float Frame_time() const { return m_Extra.Frame_time; }
    int32_t Frame_in_store() const { return m_Extra.Frame_in_store; }
    int32_t Frame_Length() const { return m_Extra.Frame_Length; }
    int32_t eff_frameno() const { return m_Extra.eff_frameno; }
    int32_t Capture_mill_time() const { return m_Extra.Capture_mill_time; }
    // The current frame's bytes of the other kinds; nullptr when there are none.
    const uint8_t* Frame_address() const;
    int32_t Old_HeatStart() const { return m_Extra.Old_HeatStart; }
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


    // ======================================================================================
    // Areas of the older recordings add their sections here, one per area.
    // ======================================================================================

    // ======================================================================================
    // Frames and fields of the older kinds, overlays, benchmarks and blending
    // (video_file_legacy_frames.cpp, video_file_legacy_bench.cpp)
    // ======================================================================================
    // Open_File's branches for ".zk1"/".zk2" (the 20-byte record, the header text, the
    // stream table; DV frames of 144000 bytes per stream from the header length on) and for
    // ".sdv" (the 23356-byte DV header record, then groups of one DV frame per stream). A
    // file that fails a check is refused with "Corrupt file, (...)"; a ".zk1"/".zk2" header
    // that names no stream is refused without a message. The frame count is the header's,
    // cut to the whole frame groups the file holds.
    bool Open_ZKX_File();
    bool Open_SDV_File();
    // The DV header record at the start of an ".sdv" file (the fields this program reads).
    struct SDV_Header {
        std::array<char, 4> Tag{};
        int32_t Data_Offset = 0;      // 0-based offset of the first frame group
        int32_t Streams = 0;
        int32_t Frames = 0;
        int16_t Model_Flag = 0;
        int16_t Selection_Start = 0, Selection_End = 0;
        std::vector<uint8_t> Bytes;   // the whole record as read
    };
    static constexpr int32_t kSDV_Header_Size = 23356;
    const SDV_Header& SDV_Header_Record() const { return m_Frames.SDV; }

    // Reads frame wanted_frameno (1-based) of stream Stream_Number (multi-stream kinds: 1 to
    // the stream count; 0 reads stream 1) into memory. A frame number outside the recording
    // or a stream it does not have is refused with a message and changes nothing. An AVI
    // frame is read as its 8-byte chunk head and the length its index gives; a head of
    // another stream or length refuses it. False when nothing new was read; a frame that
    // cannot be read leaves no current frame (drawn as damaged, never as its neighbour).
    bool Read_Frame(int32_t wanted_frameno, int16_t Stream_Number = 0);
    // Read_Frame(Frameno, 1); the payload's length and address (nullptr when none).
    void Get_Frame(int32_t Frameno, int32_t& Frame_Length, const uint8_t*& frame_Adress);
    // The current frame decoded and stretched into hDC at (0, 0), Width x Height.
    void Blit_Frame(const DeviceContext& hDC, int32_t Width, int32_t Height);
    // Frame Frameno, one to one, from (PanX, PanY) of the frame into the whole box.
    void Draw_Panned_frame(int32_t Frameno, PictureBox& pBox, int16_t PanX, int16_t PanY);
    // The overlay target (overlay mode 1 or more) or the current frame over the whole box.
    void Refresh_frame(PictureBox& p_box);
    // The turned image, the stream-1 field image (DV kinds) or the current frame over the box.
    void Refresh_field(PictureBox& p_box, bool Rotate);
    // Field FieldNo (frame (FieldNo + 1) / 2; odd: field 1) by line doubling into the
    // memory surfaces, stretched over the box. Reversed shows the other field.
    void Draw_Field(int32_t FieldNo, PictureBox& p_box, bool Reversed, int16_t Stream_Number);
    // Field FieldNo of stream Stream_Number (1 to 3; other values raise 9): one decoded
    // frame kept per stream, the field made full size, turned when Rotate, two streams of a
    // turned two-stream recording side by side. Traps.
    void Draw_field_3(int32_t FieldNo, PictureBox& p_box, bool Reversed, int16_t Stream_Number, bool Rotate);
    void Force_Reread_Frame() { m_Frames.Last_Decoded.fill(0); }
    // dwFlags of the video index entry Frameno (1-based); 0 when there is none.
    int32_t Index_flag(int32_t Frameno) const;
    // Drawing entries that do nothing.
    void Draw_Frame(int32_t, PictureBox* = nullptr, bool = false, int16_t = 0, bool = false, bool = false) {}
    void Draw_field_multi2(int32_t, PictureBox&) {}
    void Draw_field_multi3(int32_t, PictureBox&) {}

    // Values of the frame reader.
    int32_t Frame_Percentage() const { return m_Frames.Percentage; }
    float Field_time() const { return m_Frames.Field_time; }
    int32_t Field_To_Show() const { return m_Frames.Field_To_Show; }
    int32_t Last_Field_Drawn() const { return m_Frames.Last_Field; }
    int16_t Last_Stream() const { return m_Frames.Last_Stream; }
    int16_t Last_Decoded_Frame(int16_t stream) const;  // 1..3; 0 when none
    int64_t Frame_Position() const { return m_Frames.Frame_Pos; }  // 1-based, of the current frame
    int32_t Decodes() const { return m_Frames.Decodes; }           // frames decoded since opening
    // The per-stream images (1 to 3): the decoded frame and its field made full size.
    cDIBSection& Deint_Source(int16_t stream);
    cDIBSection& Deint_Target(int16_t stream);

    // --- Overlays ----------------------------------------------------------------------------
    // The overlay mode and blend factor are the object's Overlay and Blend_faktor values
    // (Overlay_Kind(), Blend_Faktor_Value()): 0 no overlay, 4 the shown frame goes into the
    // first frame, any other mode into the overlay target.
    void Store_OL_Source();
    void Read_ff();
    // dib "source" / "target" (exactly) chooses the image; any other text draws nowhere.
    void Store_frame(int32_t& Frameno, const std::string& dib);
    void Restore_target(int32_t Frameno);
    void Reset_Overlay(PictureBox& p_box);
    // Blends the current picture (stream-1 field for the DV kinds) with the first frame into
    // the overlay target and shows it; nothing unless the three images have the same size.
    void A_Blend(PictureBox& p_box);

    // --- Benchmarks (video_file_legacy_bench.cpp) -----------------------------------------
    float Bench_rotate() const { return 0; }
    float Bench_rotate_asm() const { return 0; }
    float Bench_deint() const { return 0; }
    float Bench_decomp() const { return 0; }
    float Bench_mirror() const { return 0; }
    float Bench_draw_to_picture() const { return 0; }
    float Bench_draw_to_DC() const { return 0; }
    // Sizes the stream-1 images (720 x 576, the turned one 576 x 720) and makes the sample
    // DV frame (a generated pattern, encoded; 144000 bytes).
    void Bench_Prepare();
    const std::vector<uint8_t>& Bench_Sample() const { return m_Bench.Sample; }
    void Benchmark_Decomp_Once();
    void Benchmark_Deint_Once();
    void Benchmark_Rotate_Once();
    // Times twenty reads of the 144000 bytes at offset 2879999 of the open file and shows
    // "Get time = " and the mean in ms; a file too short for them is reported, not timed.
    void benchmark_getfile();
    void benchmark_deint() {}
    void Benchmark_Rotate(int16_t = 0) {}
    void Benchmark_Decomp() {}
    void benchmark_mirror() {}
    void Benchmark_Draw_to_Picture() {}
    void Benchmark_Draw_to_Picture_Once() {}
    void Benchmark_Draw_to_DC() {}

    // ======================================================================================
    // AVI files (video_file_legacy_avi.cpp; the inspector is recording/avi_info.h)
    // ======================================================================================
    // Positions follow the file: "position" is 1-based (offset + 1), "offset" 0-based. Every
    // length read from the file is checked against what the file holds before it is read.
    enum class AVI_Index_Base { Unknown, Movie, Absolute };
    // The OpenDML standard index header ("ix00", AVISTDINDEX) and its entries.
    struct AVI_Std_Index {
        std::string fcc;                // "ix00"
        uint32_t cb = 0;                // size of the chunk after its 8-byte head
        uint16_t wLongsPerEntry = 0;
        uint8_t bIndexSubType = 0;
        uint8_t bIndexType = 0;
        uint32_t nEntriesInUse = 0;
        std::string dwChunkId;          // e.g. "00dc"
        uint64_t qwBaseOffset = 0;
        uint32_t dwReserved3 = 0;
    };
    struct AVI_Std_Index_Entry {
        uint32_t dwOffset = 0;  // from qwBaseOffset to the chunk's data
        uint32_t dwSize = 0;    // bit 31 set: not a key frame
    };

    // The inspector the object owns (made with it).
    clsAVIInfo& AVI_Info() { return m_AVI_Info; }
    // Opens an ".avi" file for the AVI readers below, as Open_File opens the other kinds
    // (closing what is held first, refusing as it refuses). Open_File itself opens no
    // ".avi" file, and no command of the program calls this.
    bool Open_AVI_For_Readers(const std::string& File_name);
    // Its ".avi" branch: holds the file read-only, takes its length, then ReadFile,
    // Read_Headers, Get_AVI_indexes and Parse_Chunks. False (without a message: the reason
    // is traced) for a file the inspector refuses; the caller lets everything go.
    bool Open_AVI_File();
    // Copies of the fixed header layout from the held ".avi" file: the first 88 bytes
    // (RIFF, "hdrl", "avih" headers, main header), then, read one after the other, the
    // stream list header, the stream header and the stream format. Nothing without a held
    // ".avi" file.
    void Read_Headers();
    std::span<const uint8_t> get_AVI_strh() const { return m_AVI.strh; }  // stream header bytes
    std::span<const uint8_t> get_AVI_strf() const { return m_AVI.strf; }  // stream format bytes
    std::span<const uint8_t> AVI_Chunk_addr() const { return std::span(m_AVI.Combined).subspan(24, 8); }
    std::span<const uint8_t> AVIINFO_addr() const { return std::span(m_AVI.Combined).subspan(32, 56); }
    int32_t AVI_Main_Header_Len() const { return m_AVI.Main_Header_Len; }
    // The RIFF header as Read_Headers read it (12 bytes).
    std::span<const uint8_t> AVI_RIFF_Header() const { return m_AVI.RIFF_Header; }
    // Loads the "idx1" index (found by the inspector's ReadFile) into the two lists:
    // "00db", "00dc", "00__" into stream 0, "01db" into stream 1; other entries are dropped.
    // The file's size is taken from the file. False for an empty file (message), no "idx1"
    // chunk or an index of no entry or of 150001 entries or more (no message), or no
    // stream-0 entry (message). The entries are read in one read.
    // Then finds how the entries' offsets are based (see AVI_Index_Base_Mode).
    bool Get_AVI_indexes(const std::string& file_name);
    // Looks for an OpenDML standard index "ix00" in the 100000 bytes from offset `from` of
    // the held file and loads its header and entries. False when there is none, or when its
    // header does not describe entries that fit its size and the file.
    bool Read_ix00_Index(int64_t from = 0);
    // Walks the top-level chunks of the held file for this program's own chunks ("ZKXM",
    // "XQA1" to "XQA5", "XQHD", "idx1", the filler) and loads the header document from
    // "ZKXM". An error ends the walk quietly.
    void Parse_Chunks();
    // Loads the header document from the "ZKXM" chunk (as much of it as the file holds).
    void read_AVI_XML_string();
    void Close_AVIFunctions() {}

    const std::vector<cls_IDX>& AVI_Index_0() const { return m_AVI.Index_0; }  // stream 0
    const std::vector<cls_IDX>& AVI_Index_1() const { return m_AVI.Index_1; }  // stream 1 ("01db")
    int32_t AVI_Index_0_Count() const { return m_AVI.Index_0_Count; }
    int32_t AVI_Index_1_Count() const { return m_AVI.Index_1_Count; }
    // How the idx1 offsets are based (Unknown until Get_AVI_indexes found a chunk there),
    // whether that was found, and the DV-in-AVI offset flag of an "iavs" file.
    AVI_Index_Base AVI_Index_Base_Mode() const { return m_AVI.Base; }
    bool AVI_Index_Found() const { return m_AVI.Index_Found; }
    bool AVI_DV_Offset() const { return m_AVI.DV_Offset; }
    // Offset of the AVI frame to read next (shared with the DV frame reader).
    int64_t AVI_Frame_Offset() const { return m_AVI.Frame_Offset; }
    void AVI_Frame_Offset(int64_t off) { m_AVI.Frame_Offset = off; }
    // Position of the chunk header of entry i (0 "ZKXM", 1..5 "XQA1".."XQA5", 6 "XQHD",
    // 7 "idx1"); 0 when absent or i is outside.
    int64_t AVI_Chunk_Pos(int i) const { return i >= 0 && i < 8 ? m_AVI.Chunk_Pos[static_cast<size_t>(i)] : 0; }
    // The file holds a header document chunk ("ZKXM").
    bool AVI_Has_Header() const { return m_AVI.Chunk_Pos[0] >= 1; }
    const AVI_Std_Index& AVI_ix00_Header() const { return m_AVI.ix00; }
    const std::vector<AVI_Std_Index_Entry>& AVI_ix00_Entries() const { return m_AVI.ix00_Entries; }
    // The file size Get_AVI_indexes took from the file.
    int64_t AVI_File_Size() const { return m_AVI.File_Size; }
    // ZK4 recordings (video_file_legacy_zk4.cpp; layout in recording/zk4_format.h)
    // ======================================================================================
    // Open_File's ".zk4" branch: holds File_name for viewing, for reading only when the file
    // is read-only. Refused ("Corrupt file, (...)", false): a header length below 96 or
    // beyond the file, a frame side outside 1..8192, a frame length B below 1 or larger than
    // the picture of the frame size. Frames = whole frames of B + 60 bytes after the header,
    // at most the header's count. No frame is read.
    bool Open_zk4_file();
    // The header record (H bytes at offset 0) read again / written and read back.
    void Read_ZK4_header();
    void Write_ZK4_Header();
    // The must-print text (50 bytes): "" changes nothing; a longer text is refused with a
    // message; otherwise the field is zeroed, the text copied and the header written.
    void Write_ZK4_MustPrint(const std::string& mp);
    void Clear_ZK4_Must_Print();
    // Reads frame Frame_no (1..ZK4_Frames(), else raises 9) into the picture.
    void Read_ZK4_Frame(int32_t Frame_no);
    void Draw_ZK4_Frame(int32_t Frame_no, PictureBox& pBox);
    // The club-head point of the frame header read last.
    void Get_ClubHead(int16_t& X, int16_t& Y) const;
    // Stores (X / scale, Y / scale), rounded, into the frame header read last, writes it
    // back and reads the frame again.
    void Update_ZK4_ClubHead(float X, float Y);
    // The comment of the frame header read last (30 bytes); set: as the must-print text,
    // then the frame header is written back.
    std::string ZK4_Frame_Comment() const;
    void ZK4_Frame_Comment(const std::string& fc);
    void Rewrite_ZK4_Frame_header();
    // Sum of every fifth byte from the first of the frame read last (modulo 2^32).
    int32_t ZK4_Checksum();
    // Every write above is refused with a message for a read-only file, and raises 52 when
    // no ".zk4" recording is open.
    int32_t ZK4_Frames() const { return m_ZK4.Frames; }
    int32_t ZK4_Frame_Bytes() const { return m_ZK4.Frame_Bytes; }
    int16_t ZK4_Header_Len() const { return m_ZK4.Header_Len; }
    const cDIBSection& ZK4_Image() const { return m_ZK4.Image; }
    const std::array<uint8_t, zk4::kFrameHeaderLen>& ZK4_Frame_Header() const { return m_ZK4.Frame_Header; }
    // The display scale the club-head point is divided by (1 until set; 0 is refused).
    void ZK4_Display_Scale(float s);
    float ZK4_Display_Scale() const { return m_ZK4.Scale; }
    int16_t ZK4_ClubHead_X() const { return m_ZK4.Club_X; }
    int16_t ZK4_ClubHead_Y() const { return m_ZK4.Club_Y; }

    // ======================================================================================
    // Other sports' data and swing analysis (video_file_legacy_sports.cpp)
    // ======================================================================================
    // Pass-through properties of the header document's other sections (Cls_XML_header
    // gives each one's failure kind); "rewrites" means Write_XML_Header follows. Where a
    // stream record has no stream argument it is stream 1. For a ".zk4" recording the
    // player name, the selection box and the must-print text live in its file header.
    // --- Lanes and goal line ---
    bool Lanes_flipped() { return H.Header().Lanes_flipped(); }
    void Lanes_flipped(bool lf) { H.Header().Lanes_flipped(lf); }
    bool Lanes_reversed() { return H.Header().Lanes_reversed(); }
    void Lanes_reversed(bool lr) { H.Header().Lanes_reversed(lr); }
    bool Lanes_Visible() { return H.Header().Lanes_Visible(); }
    void Lanes_Visible(bool lv) { H.Header().Lanes_Visible(lv); }
    bool Lanes_locked() { return H.Header().Lanes_locked(); }
    void Lanes_locked(bool ll);  // rewrites
    void Num_Lanes(int16_t nl) { H.Header().Num_Lanes(nl); }
    int16_t Lane_count() { return H.Header().Num_Lanes(); }
    void Lane_count(int16_t nl);  // rewrites
    int16_t Start_lane() { return H.Header().Start_lane(); }
    bool Start_Lane_Zero() { return H.Header().Start_lane() == 0; }
    void Start_Lane_Zero(bool zero) { H.Header().Start_lane(zero ? 0 : 1); }
    void File_Lane_Pos(int16_t lane, int32_t x, int32_t y) { H.Header().Lane_pos(lane, x, y); }
    int16_t LaneX(int16_t lane);  // raises overflow outside 16 bits
    int16_t LaneY(int16_t lane);
    void xSet_Time(int16_t /*lane*/, int32_t /*time*/) {}
    void Show_goalline(bool sg);  // also kept in the object
    bool Show_goalline() { return H.Header().Show_goalline(); }
    bool Shown_Goalline() const { return m_Sports.Show_Goalline; }
    void Get_Goalline(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) { H.Header().Get_Goalline(x1, y1, x2, y2); }
    void Set_Goal_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { H.Header().Set_Goalline(x1, y1, x2, y2); }
    void Fix_Goal_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // rewrites
    // --- Streams, cameras and selections ---
    int16_t Camera_pos(int16_t stream) { return H.Header().Stream_CameraPos(stream); }
    void Camera_pos(int16_t stream, int16_t pos) { H.Header().Stream_CameraPos(stream, pos); }
    std::string Camera_ID(int16_t stream) { return H.Header().Camera_ID(stream); }
    void Camera_ID(int16_t stream, const std::string& id) { H.Header().Camera_ID(stream, id); }
    int16_t Stream_Offset(int16_t stream) { return H.Header().Offset_fields(stream); }
    void Stream_Offset(int16_t stream, int16_t offset);  // streams 1 to 3 only
    // The stream shown at picture position pos (stream_from_pos): its active flag stored,
    // then rewrites; nothing when no stream is shown there.
    void Set_stream_active(int16_t pos, bool active);
    bool pos_Active(int16_t pos) { return H.Header().Stream_Active(stream_from_pos(pos)); }
    int16_t Active_Streams();  // streams 1..num_streams whose flag is set
    bool Pos_In_File(int16_t pos) const;  // pos 1..6, else raises 9
    // Stream 1's selection range. For an ".sdv" recording it lives in the DV header, which
    // this program does not write: refused (raises 5).
    void Selection_start(int32_t ss);
    void Selection_end(int32_t se);
    int32_t Selection_start();  // 0 for a recording without a header document
    int32_t Selection_end();
    void Set_Selrect_stream1(int16_t bottom, int16_t left, int16_t right, int16_t top);  // rewrites
    // The selection rectangle of stream 1 read from the recording (Read_Stream_Info).
    bool has_selrect() const { return m_Sports.Has_Selrect; }
    int16_t SelRect_top() const;
    int16_t SelRect_left() const;
    int16_t SelRect_right() const;
    int16_t SelRect_bottom() const;
    int16_t SelRect_width() const;
    int16_t Selrect_Height() const;
    // Reads the stream records 1..num_streams (at most 5) into the stream table: active,
    // rotated, camera position and the sides "b", "t", "l", "r"; width and height.
    void Read_Stream_Info();
    bool Has_DV_Header() const;
    // --- Marathon classes and texts ---
    std::string Velkoran_Marathon_Class_Name(int16_t c) { return H.Header().Velkoran_Marathon_Class_Name(c); }
    void Velkoran_Marathon_Class_Name(int16_t c, const std::string& n) { H.Header().Velkoran_Marathon_Class_Name(c, n); }
    std::string Velkoran_Marathon_Class_Start(int16_t c) { return H.Header().Velkoran_Marathon_Class_Start(c); }
    void Velkoran_Marathon_Class_Start(int16_t c, const std::string& s) { H.Header().Velkoran_Marathon_Class_Start(c, s); }
    bool is_Velkoran() { return H.Header().is_Velkoran(); }
    std::string Marathon_mode() { return H.Header().Marathon_mode(); }
    std::string Event_name() { return H.Header().Event_name(); }
    void Event_name(const std::string& en);  // rewrites
    std::string comment(int16_t n) { return H.Header().comment(n); }
    void comment(int16_t n, const std::string& c) { H.Header().comment(n, c); }
    std::string File_comment1() { return H.Header().File_comment1(); }
    void File_comment1(const std::string& c) { H.Header().File_comment1(c); }
    std::string Venue() { return H.Header().Venue(); }
    void Venue(const std::string& v) { H.Header().Venue(v); }
    std::string Subject_name() { return H.Header().Subject_name(); }
    void Subject_name(const std::string& s) { H.Header().Subject_name(s); }
    std::string SpecApp() { return H.Header().SpecApp(); }
    void SpecApp(const std::string& s) { H.Header().SpecApp(s); }
    // --- Values kept by the object only ---
    void Overlay(int16_t kind) { m_Sports.Overlay = kind; }
    int16_t Overlay_Kind() const { return m_Sports.Overlay; }
    void Blend_faktor(int16_t f) { m_Sports.Blend = f; }
    int16_t Blend_Faktor_Value() const { return m_Sports.Blend; }
    void Tolerances(int16_t hue, int16_t sat, int16_t lum) { m_Sports.Tolerance = {hue, sat, lum}; }
    const std::array<int16_t, 3>& Tolerance_Values() const { return m_Sports.Tolerance; }
    void flip(int16_t f) { m_Sports.Flip = f; }
    int16_t flip() const { return m_Sports.Flip; }
    void Player_index(int16_t i) { m_Sports.Player_Index = i; }
    int16_t p_index() const { return m_Sports.Player_Index; }
    int16_t Lap_Count() const { return 0; }
    bool is_Start_Cam() const { return false; }
    int32_t coord_x(int16_t /*channel*/) const { return 0; }
    int32_t coord_y(int16_t /*channel*/) const { return 0; }

    // --- Swing analysis: golf section and stream 1 ---
    void Golfing(bool g) { H.Header().Golfing(g); }
    int16_t Impact_field() { return H.Header().Impact_field(); }
    int16_t Top_field() { return H.Header().Top_field(); }
    int16_t Trimmed_start() { return H.Header().trimmed_Start_Field(); }
    void Trimmed_start(int16_t f) { H.Header().trimmed_Start_Field(f); }
    int16_t Trimmed_end() { return H.Header().trimmed_End_Field(); }
    void Trimmed_end(int16_t f) { H.Header().trimmed_End_Field(f); }
    void Must_Print(const std::string& mp) { H.Header().Must_Print(mp); }
    std::string Must_Print();  // ".zk4": the file header's 50-byte print field
    std::string ZK4_Must_Print();  // reads the ".zk4" file header; ""
    std::string ClubHead_array() { return H.Header().ClubH_array(); }
    void ClubHead_array(const std::string& a) { H.Header().ClubH_array(a); }
    bool Has_weight_data() { return H.Header().Has_weight_data(); }
    float model_size_factor() { return static_cast<float>(H.Header().model_size_factor(1)); }
    int16_t model_X_offset() { return H.Header().model_X_offset(1); }
    int16_t model_Y_offset() { return H.Header().model_Y_offset(1); }
    std::string Model_FileName() { return H.Header().Model_FileName(1); }
    // ".zk4": the file header's 17-byte name field (set: stored there and the file header
    // written, a longer name refused with a message); otherwise the header document
    // (set: rewrites).
    std::string Player_name();
    void Player_name(const std::string& pn);
    std::string Player_Comment() { return H.Header().Player_Comment(); }
    void Update_Player_Comment(const std::string& file_name, const std::string& comment);  // rewrites
    // ".zk4": the file header's 17-byte selection field; otherwise the header document.
    std::string Selection_box();
    void Selection_box(const std::string& sb);
    std::string Graded_at() { return H.Header().Graded_at(); }
    void Graded_at(const std::string& t) { H.Header().Graded_at(t); }
    std::string Grade_slice() { return H.Header().Grade_slice(); }
    void Grade_slice(const std::string& t) { H.Header().Grade_slice(t); }
    std::string Grade_direction() { return H.Header().Grade_direction(); }
    void Grade_direction(const std::string& t) { H.Header().Grade_direction(t); }
    std::string Grade_top() { return H.Header().Grade_top(); }
    void Grade_top(const std::string& t) { H.Header().Grade_top(t); }
    std::string Grade_toe() { return H.Header().Grade_toe(); }
    void Grade_toe(const std::string& t) { H.Header().Grade_toe(t); }
    std::string Grade_club() { return H.Header().Grade_club(); }
    void Grade_club(const std::string& t) { H.Header().Grade_club(t); }
    std::string Grade_comment() { return H.Header().Grade_comment(); }
    void Grade_comment(const std::string& t) { H.Header().Grade_comment(t); }
    bool Graded_active() { return H.Header().Graded_active(); }
    void Graded_active(bool a) { H.Header().Graded_active(a); }
    void Save_Graph_object(int16_t n, int16_t type, int16_t layer, int32_t colour, int16_t linetype, int16_t linewidth,
                           bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                           int16_t x4, int16_t y4) {
        H.Header().Graph_object(n, type, layer, colour, linetype, linewidth, filled, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void Load_Graph_object(int16_t n, int16_t& type, int16_t& layer, int32_t& colour, int16_t& linetype,
                           int16_t& linewidth, bool& filled, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2,
                           int16_t& x3, int16_t& y3, int16_t& x4, int16_t& y4) {
        H.Header().get_Graph_object(n, type, layer, colour, linetype, linewidth, filled, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    std::string anp_filename() { return H.Header().anp_filename(); }
    void anp_filename(const std::string& n) { H.Header().anp_filename(n); }
    int16_t anp_file_lines() { return H.Header().anp_numlines(); }
    void anp_file_lines(int16_t n) { H.Header().anp_numlines(n); }
    std::string anp_line(int16_t line) { return H.Header().anp_line(line); }
    void anp_line(int16_t line, const std::string& t) { H.Header().anp_line(line, t); }
    void Set_Frames_no(int16_t n);  // num_frames, then rewrites
    // --- Impact, top and trimmed range (each rewrites at the end) ---
    void Set_This_Impact_Frame();
    void Set_Specific_Impact_Field(int16_t field);
    void Set_Specific_Top_Frame(int16_t field);
    void Set_Start_frame();
    void Set_End_frame();
    void Clear_Start_Frame();
    void Clear_End_Frame();
    // Reloads the stream table; the frame count becomes end mark - start offset when an
    // end mark is set, else (the count read at opening) - start offset.
    void Calculate_Number_of_Fields();
    // --- Playback timing and synchronisation (object members only) ---
    // The members the playback and drawing code of the older kinds set; all start at 0.
    struct Swing_State {
        float Play_Time = 0, Effective_Time = 0, Base_Time = 0;  // ms
        int32_t Percentage = 0;
        int32_t Synch_Field = 0, Synch_Frame = 0;
        int16_t Video_Offset = 0;
        int16_t Synch_Type = 0;
        int16_t Start_Offset = 0, End_Mark = 0;  // trimmed range (0 = none)
        bool Deinterlaced = false;
        int16_t Impact_Pos = 0;
        int32_t Impact_Factor = 0;
        bool Has_Model = false;
        int16_t Model_Frame_At_Impact = 0;
        int32_t AVI_Length_Seconds = 0;
        int16_t Front_View_Width = 0, Front_View_Height = 0;
        int32_t In_Store_Previous = 0, In_Store_Second = 0;
        std::array<int32_t, 10> In_Store_Flags{};
        int32_t Opened_Count = -1;  // frame count at opening, taken at the first recount
    };
    Swing_State& Swing() { return m_Swing; }
    float Player_Time() const { return m_Swing.Play_Time - m_Swing.Base_Time; }
    float Player_Effective_Time() const { return m_Swing.Effective_Time - m_Swing.Base_Time; }
    void Set_Base_time(bool set) { m_Swing.Base_Time = set ? m_Swing.Play_Time : 0.0f; }
    bool has_Base_Time();  // traps
    int32_t Percentage() const { return m_Swing.Percentage; }
    int32_t Effective_time() const;  // rounded half to even; raises overflow
    std::string Formatted_Time() const;  // seconds, "#0.00"
    int32_t Synch_time(float time_ms);  // traps; 0 after a trapped error
    std::optional<int32_t> Synch_percentage(int16_t percent);  // traps; empty when not deinterlaced
    int16_t Synch_model(int16_t model_frame);
    int16_t Video_Offset() const { return m_Swing.Video_Offset; }
    void Video_Offset(int16_t o) { m_Swing.Video_Offset = o; }
    void set_Synchtype(int16_t t) { m_Swing.Synch_Type = t; }
    int16_t Synch_type() const { return m_Swing.Synch_Type; }
    // --- Stored-value reads ---
    int32_t Impact_Time() const;  // impact position x impact factor, in 32 bits
    int16_t impact_pos() const { return m_Swing.Impact_Pos; }
    int16_t Model_frame_at_Impact() const { return m_Swing.Model_Frame_At_Impact; }
    bool Has_Model() const { return m_Swing.Has_Model; }
    int32_t AVI_length_Seconds() const { return m_Swing.AVI_Length_Seconds; }
    int16_t Front_View_Width() const { return m_Swing.Front_View_Width; }
    int16_t Front_View_Height() const { return m_Swing.Front_View_Height; }
    int16_t model_Frame() const { return 0; }
    int16_t Weight_percent() const { return 0; }
    int16_t Club_Speed() const { return 0; }
    // The in-store counter becomes the previous count; it, the second counter and the first
    // three in-store flags become 0.
    void Clear_in_Store();


    // ======================================================================================
    // DV frames and time codes (video_file_legacy_dv.cpp; the header-area parse and its
    // getters are Timecode_module, recording/timecode_module.h)
    // ======================================================================================
    // Open_File's branch for raw ".dv" files. The first frame must start with a DV header
    // block (1F 07): otherwise, and for a file whose first bytes are all zero or that holds
    // no whole frame, "Corrupt file, (not a DV file)" and false (the capture-fault flag is
    // never touched). The first frame's system gives PAL (144000-byte frames, 720 x 576,
    // 40/20 ms, 25 fps) or NTSC (120000, 720 x 480, 33/16 ms, 30 fps); frames = length /
    // frame size, fields = 2 x frames. The file is held for reading only when read-only.
    // Frame 1 becomes the current frame (the multi-stream frame buffer).
    bool Open_DV_File();
    // Loads the first 1001 bytes of File_name (fewer when the file is shorter) into the
    // single-frame buffer on a descriptor that only reads, and stores in DV_Offset the index
    // of the first byte that is not 0. False (offset 0) when every byte loaded is 0; raises
    // when the file cannot be read.
    bool find_DV_offset(const std::string& File_name);
    int16_t DV_Offset() const { return m_Extra.DV.Offset; }
    // Reads frame n (1-based) of the open raw DV file into the multi-stream frame buffer;
    // false (traced, the buffer's bytes undefined) outside the frames or when it cannot be
    // read.
    bool Read_DV_File_Frame(int32_t n);
    // DV_Header_Parse of the current frame's data (Frame_address()).
    void Parse_DV_header();
    // For a DV file (raw ".dv", ".sdv", ".zk1", ".zk2"): Has_DV_Info of the current frame
    // (a raw DV file reads frame 1 first when no frame was read since the opening); false
    // for any other file.
    bool Wide_Screen();
    // Parses the current frame (an AVI file's frame data; otherwise the multi-stream frame
    // buffer) and reports it: CR LF, then "Rec. date ", "Timecode: ", "Shutterspeed ", the
    // white balance, "Iris = ", "AE mode = ", "AGC = ", "Focal length = ", "Zoom = " lines
    // joined by CR LF.
    std::string Timecode_string();
    // CR LF "DV frame timestamp = " and the extra-data block's time stamp (bytes 12-15).
    std::string Timestamp_string() const;
    int16_t DV_data_hours() const;    // Get_Rec_Hours
    int16_t DV_data_minutes() const;  // Get_Rec_Minutes
    std::string DV_date() const { return ""; }
    // Writes one DV frame (exactly 120000 or 144000 bytes, nothing read past it) at the
    // end of an older multi-stream file (".zk1"/".zk2", opened and its header record read
    // when nothing is held; never created) and counts it; traces "Expected DV frame ..."
    // when the time code of the last parse does not follow the previous one. Traps
    // ("append_dv_frame of cls_avi_handler").
    void Append_DV_frame(std::span<const uint8_t> frame);
    // The same write at the held file's position, without counting. Traps
    // ("write_dv_frame of cls_avi_handler").
    void Write_DV_frame(std::span<const uint8_t> frame);
    int32_t DV_frames_appended() const { return m_DV_Appended; }
    // Close_File of a ".zk1"/".zk2" file: the appended frames are added to num_frames and
    // the header is written.
    void Count_Appended_DV_Frames();
    // Writes the current frame back where the frame reader read it: the single-frame
    // buffer of an AVI file, the multi-stream buffer of a ".zk1"/".zk2" file; nothing for
    // other kinds. Raises for a read-only file or when no frame was read.
    void Rewrite_DV_frame();
    // For ".sdv", ".SDV", ".zk1", ".zk2": after an opening, the first call looks for the
    // marker "SSCD" at indices 0..30000 of the multi-stream buffer (inside the buffer); the
    // 192-byte block at the marker is copied when a marker was found (a marker found beyond
    // 15000 on the next call). Only a marker whose block lies inside the buffer counts;
    // without one nothing is copied.
    void Do_Read_DV_extra_data();
    // Writes the block back at the frame's position + the marker's index; nothing (traced)
    // unless the block was copied from a marker; raises for a read-only file.
    void Rewrite_DV_Extra_data();
    const std::array<uint8_t, 192>& DV_Extra_Data() const { return m_Extra.DV.Extra; }
    int32_t DV_Extra_Offset() const { return m_Extra.DV.Extra_Offset; }
    bool DV_Extra_Found() const { return m_Extra.DV.Extra_Found; }
    // Where the frame reader read the current frames from (set by the frame reader).
    void Set_Single_Frame_Offset(int64_t offset0) { m_Extra.DV.Single_Frame_Offset = offset0; }
    void Set_Multi_Frame_Pos(int64_t pos1) { m_Extra.DV.Multi_Frame_Pos = pos1; }
    // The current frame of a raw DV file or a multi-stream kind (the multi-stream frame
    // buffer).
    const std::vector<uint8_t>& Multi_Stream_Buffer() const { return m_Extra.Multi_Stream_Buffer; }
    // The frame reader hands over the current frame of a multi-stream kind and the 1-based
    // file position it was read from.
    void Take_Multi_Stream_Frame(std::vector<uint8_t> frame, int64_t pos1) {
        m_Extra.Multi_Stream_Buffer = std::move(frame);
        m_Extra.DV.Multi_Frame_Pos = pos1;
        m_Extra.DV.Frame_Read = true;
    }
    // Writes the single-frame buffer from the start of "dv_frame.dv" in the temporary
    // folder (a longer file keeps its further bytes). Returns the path.
    std::string xWrite_DV_frame();
    void xFix_starttime() {}

    // ======================================================================================
    // Appended headers, comments, conversion to ".zk2" (video_file_legacy_append.cpp);
    // text and trace streams (video_file_legacy_traces.cpp)
    // ======================================================================================
    // Writes into files other programs made. Every write opens its own read-write
    // descriptor for the one write (never creating a file) and refuses a read-only file;
    // chunks are appended to an AVI file only when its RIFF header, read again from the
    // file, is "RIFF" ... "AVI " and describes the whole file (an OpenDML file with further
    // RIFF parts is refused).
    static constexpr int32_t kDV_Header_Size = 23356;     // the DV header record
    static constexpr int32_t kXML_Chunk_Size = 30000;     // the "ZKXM" chunk's data
    static constexpr int32_t kDV_Frame_Bytes = 144000;    // one stream's frame of the DV kinds
    static constexpr int32_t kTrace_Record_Size = 88;
    static constexpr int32_t kTrace_Record_Offset = 48008;  // from the frame's data

    // The DV header record that begins an ".sdv" file (and fills an "XQHD" chunk): 23356
    // bytes, of which the program reads the tag "XQDV" (0), the data offset (4), the
    // stream count (28), the frame count (32), the model flag (80, 16-bit) and the
    // selection start and end (3630, 3632, 16-bit); the rest is carried unchanged.
    struct DV_Header_Record {
        std::array<uint8_t, kDV_Header_Size> bytes{};
        std::string Tag() const { return le::four(bytes.data()); }
        int32_t Data_Offset() const { return le::get_i32(bytes.data() + 4); }
        int32_t Streams() const { return le::get_i32(bytes.data() + 28); }
        int32_t Frames() const { return le::get_i32(bytes.data() + 32); }
        bool Model() const { return le::get_i16(bytes.data() + 80) == -1; }
        int16_t Selection_Start() const { return le::get_i16(bytes.data() + 3630); }
        int16_t Selection_End() const { return le::get_i16(bytes.data() + 3632); }
        void Data_Offset(int32_t v) { le::put_i32(bytes.data() + 4, v); }
        void Streams(int32_t v) { le::put_i32(bytes.data() + 28, v); }
        void Frames(int32_t v) { le::put_i32(bytes.data() + 32, v); }
    };

    // Appends a "ZKXM" chunk (30000 bytes: a freshly built header document, filled with
    // spaces) at the end of the open AVI file, sets the RIFF length and rewrites the RIFF
    // header, then walks the chunks again (the document is loaded back). Refuses with a
    // message, writing nothing: a read-only file ("File is Read Only!"), a RIFF header that
    // is not a single plain AVI RIFF over the whole file, a header text above 30000 bytes.
    // True when the chunk was appended.
    bool Append_XML_header();
    // The same for an "XQHD" chunk holding a new DV header record (tag "XQDV", data
    // offset 21974, the rest zero).
    bool Append_DV_header();
    // Append_XML_header builds a golf header.
    void Golf_header(bool g) { m_Append.Golf_Header = g; }
    bool Golf_header() const { return m_Append.Golf_Header; }
    // Writes the RIFF header as Read_Headers (or an append) left it at the start of the
    // open AVI file. Raises for a read-only file or when no plain AVI RIFF header is held.
    void Rewrite_AVI_Header();
    // Writes the DV header record at the start of the open ".sdv" file. Nothing for other
    // files; a failure shows "Error rewrite DV header" with the reason and number.
    void Rewrite_DV_header();
    // The record read by the opening of an ".sdv" file (SDV_Header_Record()), to change:
    // Rewrite_DV_header writes its fields into the record's bytes, then the bytes.
    SDV_Header& DV_Header() { return m_Frames.SDV; }

    // The comment (bytes 82..161) of the current frame's extra-data block: up to the first
    // zero byte; "" when the first byte is 0.
    std::string Read_Comment() const;
    // Stores the first 80 characters (8-bit) of str there ("" clears it) and writes the
    // block back. Only when the block was copied from its marker; otherwise refused with a
    // message and nothing written.
    void Write_comment(const std::string& str);

    // Names of text channels, 40 characters each after the chunk header at the
    // text-channel position (which nothing sets in this program: "" and no write).
    std::string Data_Channel_Name(int16_t channel);
    void Write_channel_name(int16_t channel, const std::string& ch_in_name);
    void Text_Channel_Pos(int64_t pos1) { m_Append.Text_Channel_Pos = pos1; }  // 1-based; tests
    // The AVI index holds entries of stream 1 ("01db").
    bool Has_Text_Stream() const;
    // ".zk1", ".zk2", ".sdv", or an AVI file whose video codec is "msdv", "dvsd", "CDVC".
    bool is_DV() const;
    // Fills the whole picture box with black.
    static void Fill_PBox(PictureBox& p_box);
    // Writes the open file's frames into a ".zk2" file beside it (the name's stem with
    // ".zk2"): a 20-byte "ZKX1" record, a fresh golf header document (num_frames and
    // num_streams 1 set) and the frames of 144000 bytes, so Open_File reads it. A target
    // equal to the source is refused; an existing target is replaced only after the
    // operator agrees, and then cut to its new length. Returns the target's path, "" when
    // nothing was written.
    std::string Convert_TO_ZK2();

    // --- Text stream (AVI files with "01db" chunks) -------------------------------------
    // dwChunkLength of the first text chunk (0 without a text stream).
    int16_t Text_Length() const;
    // The text chunk's data of the frame read last.
    std::span<uint8_t> text_adress() { return m_Append.Text_Buffer; }
    // Writes the text buffer back over the data of text chunk Frameno. Refused with a
    // message on a CD-ROM and for a read-only file; any other failure ends it quietly.
    void Rewrite_Text_Buffer(int16_t Frameno);
    // Reads text chunk Frameno (1-based) whole, its 8-byte head included, into a buffer
    // of the object (valid until the next call); Length = the chunk's length (0 without
    // a text stream).
    std::span<const uint8_t> Get_Text_buffer(int32_t Frameno, int32_t& Length);
    // Writes buffer from the 13th byte of the text chunk of the frame read last; refused
    // with "Text buffer overflow at rewrite!" (nothing written) when its length + 12
    // passes the chunk's length.
    void Put_Text_buffer(std::span<const uint8_t> buffer);
    // The multi-stream frame buffer.
    std::span<const uint8_t> Extra_Data_Addr() const { return m_Extra.Multi_Stream_Buffer; }
    // The step of the frame reader: reads text chunk n's data into the text buffer.
    void Read_Text_Chunk(int32_t n);
    void Read_Text_Chunk_Of_Frame(int32_t n);  // the same, a failure traced (frame reader)
    int64_t Text_Chunk_Pos() const { return m_Append.Text_Chunk_Pos; }  // 1-based, of the data
    int32_t Text_Chunk_Len() const { return m_Append.Text_Chunk_Len; }

    // --- The frame reader's share used here ---------------------------------------------
    // The current frame's data as the frame reader read it (AVI: after its 8-byte chunk
    // head); empty when there is none.
    std::span<const uint8_t> Current_Frame_Data() const;

    // --- Traces (88-byte record at frame data + 48008) ------------------------------------
    struct Trace_Record {
        std::array<uint8_t, kTrace_Record_Size> bytes{};
        // Index of field f (1, 2) and channel c (1..10); raises 9 outside.
        static size_t Slot(int32_t f, int32_t c);
        int16_t X(int32_t f, int32_t c) const;
        int16_t Y(int32_t f, int32_t c) const;
        void Set(int32_t f, int32_t c, int16_t x, int16_t y);
    };
    int16_t Trace_X(int16_t channel) const;
    int16_t Trace_Y(int16_t channel) const;
    // Sets one point of the current frame (field Field_To_Show, 1 when it is 0) and
    // writes the frame back. Refused with a message, nothing written, when the frame is
    // too short for the record or the file cannot take it (read-only, or not a DV-kind or
    // AVI file).
    void Update_Trace_Data(int16_t channel, int16_t X, int16_t Y);
    // Clears the points of the current frame (tag kept) and writes the record back.
    void Clear_Trace_Data();
    // Clear_Trace_Data for every frame (only the records are written).
    void Clear_all_Traces();
    // trace_array := the stored record ("ZKTD") of every frame, 1 to the frame count;
    // a frame without one gives an empty entry.
    void Read_Trace_Array();
    void Read_Trace_Data() {}
    void Get_Current_Trace_data(int32_t Frameno);
    void Trace_Array_Coords(int16_t channel, int32_t Field, int16_t& X, int16_t& Y) const;
    void Debug_Trace_Array() {}
    void Debug_m_Trace_Data(const std::string& /*pos*/) {}
    const Trace_Record& Current_Trace() const { return m_Append.Trace; }
    const std::vector<Trace_Record>& Trace_Array() const { return m_Append.Trace_Array; }  // [0] = frame 1
    // The field the traces address (the frame reader's Field_To_Show, set by the field
    // drawing; tests set it directly).
    void Field_To_Show(int32_t f) { m_Frames.Field_To_Show = f; }
    // Per-channel settings in the header document.
    int32_t Trace_Color(int16_t channel);
    void Trace_Color(int16_t channel, int32_t colour);
    std::string Trace_Name(int16_t channel);
    void Trace_Name(int16_t channel, const std::string& name);
    bool Trace_Bezier(int16_t channel);
    void Trace_Bezier(int16_t channel, bool b);
    int16_t Trace_Thickness(int16_t channel);
    void Trace_Thickness(int16_t channel, int16_t t);


private:
    cls_VideoFile_handler& H;  // the recording object this companion belongs to

    // DV area (object lifetime; the reading state is m_Extra.DV).
    int32_t m_DV_Appended = 0;           // DV frames appended, counted at Close_File
    int32_t m_DV_Previous_Timecode = 0;  // time code (frames) of the previous append
    std::span<const uint8_t> Frame_Data() const;  // Frame_address() with its size
    void Write_DV_Bytes(std::span<const uint8_t> frame);

    // Frames and fields of the older kinds. Reading state cleared by Closed().
    struct Frames_State {
        SDV_Header SDV;
        int64_t Multi_Data_Start = 0;  // 0-based offset of the first ".zk1"/".zk2" group
        int32_t Frame_Size = 0;        // bytes of one stream's frame (AVI: the payload)
        int64_t Frame_Pos = 0;         // 1-based position of the current frame's data
        bool Frame_Valid = false;      // the current frame was read whole
        int16_t Frame_Stream = 0;      // its stream
        // The frame format header of the current frame.
        int32_t Bmi_Width = 0, Bmi_Height = 0;
        int16_t Bmi_BitCount = 24;
        int32_t Bmi_SizeImage = 0;
        std::string Bmi_Compression;
        int32_t Percentage = 0;
        float Field_time = 0;
        int32_t Field_To_Show = 0;
        int32_t Last_Field = 0;
        int16_t Last_Stream = 0;
        int32_t Requested_Field = 0;
        int32_t Selection_Base = 0;
        std::array<int16_t, 3> Last_Decoded{};
        int32_t Decoded_Frame = 0;     // frame (and stream) the scratch image holds
        int16_t Decoded_Stream = -1;
        int32_t Decodes = 0;
        bool OL_Ready = false;
    };
    Frames_State m_Frames;
    std::unique_ptr<Video_Decoder> m_Decoder;
    cDIBSection m_Decoded;  // the current frame decoded
    std::array<cDIBSection, 2> m_Deint_Source_23, m_Deint_Target_23;  // streams 2 and 3
    struct Bench_State {
        std::vector<uint8_t> Sample;
        bool Decomp_Prepared = false;
        std::vector<uint8_t> Decomp_Frame;
    };
    Bench_State m_Bench;
    bool Is_DV_Kind() const;
    bool Say_Refused(const std::string& why);
    bool Read_At(std::vector<uint8_t>& buf, size_t n, int64_t off0);
    // Decodes the current frame into img; false (img shows the damaged picture) otherwise.
    bool Decode_Current(cDIBSection& img);
    // The current frame decoded (once per frame) into the scratch image; nullptr when none.
    cDIBSection* Decoded_Current();
    void Draw_Current(const DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height);
    void Ensure_Overlay_Images(bool label);
    void Fill_Damaged(cDIBSection& img, int32_t w, int32_t h);
    std::vector<uint8_t> Make_Sample_DV_Frame();

    // Writing side.
    zk3::ZKX1_Header_Type m_ZKX1_Header;
    int64_t m_ZKX_Pos = 0;         // current position in the older-form file (0-based)
    int64_t m_ZKX_After_XML = 0;   // position after its header text and padding
    int64_t m_Extra_First_Pos = 0; // slot position noted by the caller-built appends
    bool m_Slot_Size_Scan_Error = false;
    std::string m_Owner;
    void Require_ZKX_Held(const char* what);
    void Write_ZKX_Record();
    void Write_Slot_Record();         // the slot record as the next slot

    // Reading side.
    Extra_Read_State m_Extra;  // cleared by Closed()
    // The memory surfaces and the overlay images (source, target, first frame) of the
    // recording closed last, for the next opening to reuse.
    std::array<std::unique_ptr<cDIBSection>, 2> m_Spare_Surfaces;
    std::array<std::unique_ptr<cDIBSection>, 3> m_Spare_Overlays;
    VideoFile_Events m_Events;
    bool m_Read_To_Memory = false;
    bool m_Show_Single_Stream = false;
    int16_t m_Write_Streams = 0;
    int64_t m_Read_Memory_Bound = 0;
    void Create_Overlay_Images();

    friend class cls_VideoFile_handler;  // Write_XML_Header of ".zk1"/".zk2" files
    void Write_ZKX_XML_Text();        // Write_XML_Header for ".zk1" / ".zk2"

    // AVI files. Cleared by Closed().
    struct AVI_State {
        std::array<int64_t, 8> Chunk_Pos{};  // 1-based positions of the chunk headers
        int64_t JUNK_Pos = 0;                 // 1-based position of the filler's data
        std::vector<cls_IDX> Index_0, Index_1;
        int32_t Index_0_Count = 0, Index_1_Count = 0;
        AVI_Index_Base Base = AVI_Index_Base::Unknown;
        bool Index_Found = false;
        bool DV_Offset = false;
        int64_t Frame_Offset = 0;
        AVI_Std_Index ix00;
        std::vector<AVI_Std_Index_Entry> ix00_Entries;
        std::array<uint8_t, 88> Combined{};  // RIFF, "hdrl", "avih" headers and main header
        int32_t Main_Header_Len = 0;
        std::array<uint8_t, 12> RIFF_Header{}, Hdrl_List{}, Strl_List{};
        std::array<uint8_t, 8> Avih_Chunk{}, Strh_Chunk{}, Strf_Chunk{};
        std::array<uint8_t, 56> Main_Header{};
        std::vector<uint8_t> strh, strf;
        int64_t File_Size = 0;
    };
    AVI_State m_AVI;
    clsAVIInfo m_AVI_Info;
    void Write_AVI_XML_Text();  // Write_XML_Header for ".avi"
    // ZK4 recordings. Cleared by Closed().
    zk4::State m_ZK4;
    void Closed_ZK4();
    void Require_ZK4_Open() const;
    bool Require_ZK4_Writable();  // false (after the message) for a read-only file
    // A text field of the header record / storing one (as the must-print text).
    std::string ZK4_Header_Text(int32_t at, int32_t len) const;
    bool Store_ZK4_Header_Text(const std::string& text, int32_t at, int32_t len, const char* what);

    // Other sports' data and swing analysis. The object's own values; the swing members
    // and the selection rectangle are cleared by Closed().
    struct Sports_State {
        bool Show_Goalline = false;
        int16_t Overlay = 0, Blend = 0, Flip = 0, Player_Index = 0;
        std::array<int16_t, 3> Tolerance{};
        bool Has_Selrect = false;
        int32_t Sel_Top = 0, Sel_Left = 0, Sel_Right = 0, Sel_Bottom = 0;
    };
    Sports_State m_Sports;
    Swing_State m_Swing;
    void Closed_Sports();

    // Appended headers, text and trace streams. Append_State_Reset() (from Closed())
    // clears the reading part; the golf flag lives as long as the object.
    struct Append_State {
        bool Golf_Header = false;
        int64_t Text_Channel_Pos = 0;
        std::vector<uint8_t> Text_Buffer, Get_Buffer;
        int64_t Text_Chunk_Pos = 0;  // 1-based, of the chunk's data
        int32_t Text_Chunk_Len = 0;
        Trace_Record Trace;
        std::vector<Trace_Record> Trace_Array;
    };
    Append_State m_Append;
    void Append_State_Reset();
    int Open_For_Change(const char* what);       // read-write descriptor of the open file
    int64_t Checked_RIFF_Length(int fd);         // -1 (message shown) unless a plain AVI RIFF
    bool Append_AVI_Chunk(const char* id, const std::vector<uint8_t>& data);
    int64_t Text_Chunk_Offset(int32_t entry, int32_t& length) const;  // 0-based chunk head
    int64_t Channel_Name_Offset(int16_t channel) const;                // 0-based, inside its chunk
    // Frame n's chunk in an ".avi" file: where its 8-byte chunk header starts (0-based) and
    // the payload length its index entry gives. The "idx1" list is used when it was found
    // (offsets from the "movi" list or from the file's start), else the OpenDML standard
    // index. False when neither has an entry for n. Nothing is read from the file.
    bool AVI_Index_Entry(int32_t n, int64_t& head, int64_t& payload) const;
    // A chunk identifier of a video frame: "00__", "00d?" or "00D?".
    static bool Is_AVI_Video_Chunk(const std::string& id);
    // Where frame n's data lies (0-based) and its length, without reading it; false when
    // the frame is outside the file or its chunk is not where the index says.
    // The file's size may be given (-1: taken from the file).
    bool Frame_Data_Place(int32_t n, int16_t stream, int64_t& at, int64_t& len, int64_t size = -1);
    // Writes the current trace record into the current frame and the file; false (said)
    // when the frame cannot hold it or the file cannot take it.
    bool Store_Trace_Record();
    // frame_len -1: the file's kind and mode; otherwise whether a frame that long holds a
    // record. False (said when say) when not.
    bool Trace_Writable(int64_t frame_len, bool say);
};

}  // namespace kestrune
