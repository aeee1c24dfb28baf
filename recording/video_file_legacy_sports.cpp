// The recording object's companion (cls_VideoFile_legacy): the properties of recordings
// made for other sports (lanes, goal line, streams and selections, marathon classes, texts),
// the swing-analysis properties (golf section, grading, graph objects, animation file,
// impact, top and trimmed range) and the playback timing and synchronisation members.
// Header-backed properties forward to the header document (Cls_XML_header), whose table
// gives each one's failure kind; a ".zk4" recording keeps its player name, selection box
// and must-print text in its own file header.
#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

// Passed with each method name to Of_Class in the Trap calls of the playback timing members below.
const char* const kAviClass = "cls_AVI_handler";

// Raises err::Overflow rather than truncating: 40000 raises, while -32768 and 32767 pass through
// unchanged.
int16_t narrow16(int64_t v) {
    if (v < INT16_MIN || v > INT16_MAX) Raise(err::Overflow, "Overflow");
    return static_cast<int16_t>(v);
}

// Rejects NaN and infinity before rounding, then rounds halves to even and checks the int32 range:
// 2.5 gives 2, 3.5 gives 4, and 3e9 raises err::Overflow.
int32_t round32(double v) {
    if (!std::isfinite(v)) Raise(err::Overflow, "Overflow");
    const double r = Round_Half_Even(v);
    if (r < INT32_MIN || r > INT32_MAX) Raise(err::Overflow, "Overflow");
    return static_cast<int32_t>(r);
}

}  // namespace

// Resets every swing field to its default and drops the selection-rectangle flag, which only
// Read_Stream_Info sets again.
void cls_VideoFile_legacy::Closed_Sports() {
    m_Swing = Swing_State{};
    m_Sports.Has_Selrect = false;
}

// ---- Lanes and goal line ------------------------------------------------------------------

void cls_VideoFile_legacy::Lanes_locked(bool ll) {
    // Each setter of this kind changes the header document and then writes the header out at once.
    H.Header().Lanes_locked(ll);
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Lane_count(int16_t nl) {
    H.Header().Num_Lanes(nl);
    H.Write_XML_Header();
}

// The header's lane position is narrowed to 16 bits, so a stored value outside that range raises
// err::Overflow.
int16_t cls_VideoFile_legacy::LaneX(int16_t lane) { return narrow16(H.Header().Lane_pos_X(lane)); }
int16_t cls_VideoFile_legacy::LaneY(int16_t lane) { return narrow16(H.Header().Lane_pos_Y(lane)); }

// Keeps the local m_Sports mirror equal to the header value; unlike Lanes_locked, it calls no
// Write_XML_Header.
void cls_VideoFile_legacy::Show_goalline(bool sg) {
    H.Header().Show_goalline(sg);
    m_Sports.Show_Goalline = sg;
}

void cls_VideoFile_legacy::Fix_Goal_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    H.Header().Set_Goalline(x1, y1, x2, y2);
    H.Write_XML_Header();
}

// ---- Streams, cameras and selections ---------------------------------------------------------

void cls_VideoFile_legacy::Stream_Offset(int16_t stream, int16_t offset) {
    // Only streams 1 to 3 are accepted; any other stream number is ignored without an error, and
    // the header is not written here.
    if (stream >= 1 && stream <= 3) H.Header().Offset_fields(stream, offset);
}

void cls_VideoFile_legacy::Set_stream_active(int16_t pos, bool active) {
    // A camera position maps to a stream through stream_from_pos; a result of zero or less means
    // the position has no stream, and nothing changes.
    const int16_t stream = stream_from_pos(pos);
    if (stream <= 0) return;
    H.Header().Stream_Active(stream, active);
    H.Write_XML_Header();
}

// Counts streams 1..Streams_no whose active flag is set, giving 0 when Streams_no is zero or
// negative.
int16_t cls_VideoFile_legacy::Active_Streams() {
    Cls_XML_header& h = H.Header();
    const int16_t streams = h.Streams_no();
    int16_t active = 0;
    for (int16_t s = 1; s <= streams; ++s)
        if (h.Stream_Active(s)) ++active;
    return active;
}

bool cls_VideoFile_legacy::Pos_In_File(int16_t pos) const {
    // Positions 1 to 6 map to Pos_Present[0..5]; any other position raises err::SubscriptRange.
    if (pos < 1 || pos > 6) Raise(err::SubscriptRange, "Subscript out of range");
    return m_Extra.Pos_Present[static_cast<size_t>(pos - 1)];
}

// An .sdv recording keeps its selection range in its DV header record (16-bit each),
// which is rewritten in place; the other kinds keep it in the header document.
void cls_VideoFile_legacy::Selection_start(int32_t ss) {
    // The static_cast keeps only the low 16 bits with no overflow check, so 70000 is stored as
    // 4464.
    if (H.m_file_suffix == "sdv") {
        m_Frames.SDV.Selection_Start = static_cast<int16_t>(ss);
        Rewrite_DV_header();
        return;
    }
    // The other kinds set stream 1's selection in the header document, without a Write_XML_Header
    // here.
    H.Header().Selection_start(1, ss);
}

void cls_VideoFile_legacy::Selection_end(int32_t se) {
    if (H.m_file_suffix == "sdv") {
        m_Frames.SDV.Selection_End = static_cast<int16_t>(se);
        Rewrite_DV_header();
        return;
    }
    H.Header().Selection_end(1, se);
}

int32_t cls_VideoFile_legacy::Selection_start() {
    if (H.m_file_suffix == "sdv") return m_Frames.SDV.Selection_Start;
    // A file without a header document reports 0 as its selection start.
    if (!H.Has_XML_header()) return 0;
    return H.Header().Selection_start(1);
}

int32_t cls_VideoFile_legacy::Selection_end() {
    if (H.m_file_suffix == "sdv") return m_Frames.SDV.Selection_End;
    if (!H.Has_XML_header()) return 0;
    return H.Header().Selection_end(1);
}

// Sets the four edges of stream 1 under the keys b, t, l and r. The SelRect getters read the
// Stream_Info cache instead, so they show these edges only after Read_Stream_Info runs again.
void cls_VideoFile_legacy::Set_Selrect_stream1(int16_t bottom, int16_t left, int16_t right, int16_t top) {
    Cls_XML_header& h = H.Header();
    h.Selection_Rectangle(1, "b", bottom);
    h.Selection_Rectangle(1, "t", top);
    h.Selection_Rectangle(1, "l", left);
    h.Selection_Rectangle(1, "r", right);
    H.Write_XML_Header();
}

// The edges come from the Stream_Info cache and are narrowed; width and height were already
// narrowed when the cache was filled.
int16_t cls_VideoFile_legacy::SelRect_top() const { return narrow16(m_Extra.Stream_Info[0].Top); }
int16_t cls_VideoFile_legacy::SelRect_left() const { return narrow16(m_Extra.Stream_Info[0].Left); }
int16_t cls_VideoFile_legacy::SelRect_right() const { return narrow16(m_Extra.Stream_Info[0].Right); }
int16_t cls_VideoFile_legacy::SelRect_bottom() const { return narrow16(m_Extra.Stream_Info[0].Bottom); }
int16_t cls_VideoFile_legacy::SelRect_width() const { return m_Extra.Stream_Info[0].Width; }
int16_t cls_VideoFile_legacy::Selrect_Height() const { return m_Extra.Stream_Info[0].Height; }

void cls_VideoFile_legacy::Read_Stream_Info() {
    Cls_XML_header& h = H.Header();
    // The stream count is clamped to the table size, so 5 streams with a 4-entry table read
    // streams 1 to 4. Entries above the count keep their earlier contents.
    const int32_t streams =
        std::clamp<int32_t>(H.m_Read.Num_Streams, 0, static_cast<int32_t>(m_Extra.Stream_Info.size()));
    for (int32_t s = 1; s <= streams; ++s) {
        const auto sn = static_cast<int16_t>(s);
        Stream_Info_Type si;
        si.Active = h.Stream_Active(sn) ? 1 : 0;
        si.Rotated = h.Stream_rotated(sn) ? 1 : 0;
        si.Camera_Pos = h.Stream_CameraPos(sn);
        si.Bottom = h.Selection_Rectangle(sn, "b");
        si.Top = h.Selection_Rectangle(sn, "t");
        si.Left = h.Selection_Rectangle(sn, "l");
        si.Right = h.Selection_Rectangle(sn, "r");
        // The difference is taken in 64 bits before narrowing: left 100 and right 740 give a width
        // of 640, and right below left gives a negative width.
        si.Width = narrow16(int64_t{si.Right} - si.Left);
        si.Height = narrow16(int64_t{si.Bottom} - si.Top);
        m_Extra.Stream_Info[static_cast<size_t>(s - 1)] = si;
        // Only stream 1 decides Has_Selrect, and both its width and its height must be positive.
        if (s == 1) m_Sports.Has_Selrect = si.Width > 0 && si.Height > 0;
    }
}

bool cls_VideoFile_legacy::Has_DV_Header() const {
    const std::string& sfx = H.m_file_suffix;
    // No opening of this program counts DV headers, so the suffix decides.
    return sfx == "sdv" || sfx == "zk1" || sfx == "zk2";
}

// ---- Marathon classes and texts ---------------------------------------------------------------

void cls_VideoFile_legacy::Event_name(const std::string& en) {
    H.Header().Event_name(en);
    H.Write_XML_Header();
}

// ---- Swing analysis ---------------------------------------------------------------------------

std::string cls_VideoFile_legacy::Must_Print() {
    // A .zk4 file reads its own header before taking the text from the fixed place; the other
    // kinds ask the header document.
    if (H.m_file_suffix == "zk4") {
        Read_ZK4_header();
        return ZK4_Header_Text(zk4::kMustPrintAt, zk4::kMustPrintLen);
    }
    return H.Header().Must_Print();
}

std::string cls_VideoFile_legacy::ZK4_Must_Print() {
    Read_ZK4_header();
    return "";
}

std::string cls_VideoFile_legacy::Player_name() {
    // A .zk4 file takes the name from the fixed place in its own header; this getter does not call
    // Read_ZK4_header first, unlike Must_Print.
    if (H.m_file_suffix == "zk4") return ZK4_Header_Text(zk4::kPlayerAt, zk4::kPlayerLen);
    return H.Header().Player_name();
}

void cls_VideoFile_legacy::Player_name(const std::string& pn) {
    if (H.m_file_suffix == "zk4") {
        // The last argument is the label the store uses in its messages for this field.
        Store_ZK4_Header_Text(pn, zk4::kPlayerAt, zk4::kPlayerLen, "The player name");
        return;
    }
    H.Header().Player_name(pn);
    H.Write_XML_Header();
}

// The file name argument is ignored; the comment always goes to the open file's header document,
// which is then written.
void cls_VideoFile_legacy::Update_Player_Comment(const std::string& /*file_name*/, const std::string& comment) {
    H.Header().Player_Comment(comment);
    H.Write_XML_Header();
}

std::string cls_VideoFile_legacy::Selection_box() {
    if (H.m_file_suffix == "zk4") return ZK4_Header_Text(zk4::kSelectionAt, zk4::kSelectionLen);
    return H.Header().Selection_box();
}

void cls_VideoFile_legacy::Selection_box(const std::string& sb) {
    if (H.m_file_suffix == "zk4") {
        Store_ZK4_Header_Text(sb, zk4::kSelectionAt, zk4::kSelectionLen, "The selection");
        return;
    }
    // Unlike the player name setter, the non-.zk4 path calls no Write_XML_Header here.
    H.Header().Selection_box(sb);
}

void cls_VideoFile_legacy::Set_Frames_no(int16_t n) {
    H.Header().Frames_no(n);
    H.Write_XML_Header();
}

// ---- Impact, top and trimmed range --------------------------------------------------------------

void cls_VideoFile_legacy::Set_This_Impact_Frame() {
    // The .zk1 and .zk2 kinds store the current field, and .avi stores the current frame, both
    // narrowed to 16 bits. The other kinds change nothing, but the header is still written.
    const std::string& sfx = H.m_file_suffix;
    if (sfx == "zk1" || sfx == "zk2") {
        H.Header().Impact_field(narrow16(H.m_Read.Current_Field));
    } else if (sfx == "avi") {
        H.Header().Impact_field(narrow16(H.m_Read.Current_Frame));
    }
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Set_Specific_Impact_Field(int16_t field) {
    const std::string& sfx = H.m_file_suffix;
    // Kinds outside this list leave the impact field alone, yet the header is written all the
    // same.
    if (sfx == "zk1" || sfx == "zk2" || sfx == "zk3" || sfx == "avi") H.Header().Impact_field(field);
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Set_Specific_Top_Frame(int16_t field) {
    const std::string& sfx = H.m_file_suffix;
    if (sfx == "zk1" || sfx == "zk2" || sfx == "zk3" || sfx == "avi") H.Header().Top_field(field);
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Set_Start_frame() {
    // The current field becomes stream 1's selection start. The count is recomputed before the
    // write, so the header is saved after the new frame count is set.
    H.Header().Selection_start(1, H.m_Read.Current_Field);
    Calculate_Number_of_Fields();
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Set_End_frame() {
    H.Header().Selection_end(1, H.m_Read.Current_Field);
    Calculate_Number_of_Fields();
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Clear_Start_Frame() {
    // A mark of 0 clears the selection start.
    H.Header().Selection_start(1, 0);
    Calculate_Number_of_Fields();
    H.Write_XML_Header();
}

void cls_VideoFile_legacy::Clear_End_Frame() {
    H.Header().Selection_end(1, 0);
    Calculate_Number_of_Fields();
    H.Write_XML_Header();
}

// The cache is refreshed first. Then Num_Frames becomes End_Mark minus Start_Offset when an end
// mark is set, or otherwise the opening count minus Start_Offset. For example, with 300 frames at
// opening and Start_Offset 20, the count is 280 with no end mark and 230 with End_Mark 250.
void cls_VideoFile_legacy::Calculate_Number_of_Fields() {
    Read_Stream_Info();
    // Counted from the frame count of the opening, so a second call does not trim again.
    if (m_Swing.Opened_Count < 0) m_Swing.Opened_Count = H.m_Read.Num_Frames;
    H.m_Read.Num_Frames = m_Swing.End_Mark > 0 ? m_Swing.End_Mark - m_Swing.Start_Offset
                                               : m_Swing.Opened_Count - m_Swing.Start_Offset;
}

// ---- Playback timing and synchronisation ---------------------------------------------------------

bool cls_VideoFile_legacy::has_Base_Time() {
    bool result = false;
    // The flag is true only for a positive Base_Time; result starts false for the case where the
    // body does not complete.
    Trap(Of_Class("has_Base_Time", kAviClass), [&] { result = m_Swing.Base_Time > 0; });
    return result;
}

// The value is rounded half to even, so 1234.5 ms gives 1234; a non-finite or out-of-range time
// raises err::Overflow.
int32_t cls_VideoFile_legacy::Effective_time() const { return round32(m_Swing.Effective_Time); }

std::string cls_VideoFile_legacy::Formatted_Time() const {
    // Seconds with two decimals, in the shown decimal separator (the digits never follow
    // the C library's locale).
    char b[48];
    // Milliseconds become seconds with two decimals, so 1234 gives "1.23". Any int32 value fits in
    // the 48-byte buffer.
    const auto r = std::to_chars(b, b + sizeof b, static_cast<double>(Effective_time()) / 1000.0,
                                 std::chars_format::fixed, 2);
    std::string text(b, r.ptr);
    // Only the one dot is swapped for the locale's separator, giving "1,23" in a comma locale.
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, QLocale().decimalPoint().toStdString());
    return text;
}

int32_t cls_VideoFile_legacy::Synch_time(float time_ms) {
    int32_t result = 0;
    Trap(Of_Class("Synch_time", kAviClass), [&] {
        // For deinterlaced video the time maps to a field: 100 ms with Field_Mill 20 gives field
        // 5.
        if (m_Swing.Deinterlaced) {
            if (H.m_Read.Field_Mill == 0) Raise(11, "Division by zero");
            m_Swing.Synch_Field = round32(static_cast<double>(time_ms) / H.m_Read.Field_Mill);
            result = m_Swing.Synch_Field;
        } else {
            if (H.m_Read.Frame_Mill == 0) Raise(11, "Division by zero");
            // Frames count from 1: 100 ms with Frame_Mill 40 gives 3.5, which rounds half to even
            // to 4. With Start_Offset 10 this becomes 10 + 4 - 1 = 13.
            int32_t frame = round32(static_cast<double>(time_ms) / H.m_Read.Frame_Mill + 1);
            if (m_Swing.Start_Offset > 0) frame = round32(static_cast<double>(m_Swing.Start_Offset) + frame - 1);
            m_Swing.Synch_Frame = frame;
            result = frame;
        }
    });
    return result;
}

std::optional<int32_t> cls_VideoFile_legacy::Synch_percentage(int16_t percent) {
    std::optional<int32_t> result;
    Trap(Of_Class("Synch_percentage", kAviClass), [&] {
        // Only deinterlaced video sets the sync points; otherwise the optional stays empty.
        if (!m_Swing.Deinterlaced) return;
        // Both points scale by the percentage: 25% of 600 fields gives 150, and 25% of 300 frames
        // gives 75, which is the value returned.
        m_Swing.Synch_Field = round32(static_cast<double>(H.m_Read.Num_Fields) * percent / 100.0);
        m_Swing.Synch_Frame = round32(static_cast<double>(H.m_Read.Num_Frames) * percent / 100.0);
        result = m_Swing.Synch_Frame;
    });
    return result;
}

int16_t cls_VideoFile_legacy::Synch_model(int16_t model_frame) {
    // The model frame is shifted by Video_Offset and clamped to 1..Num_Fields, so an offset of -5
    // with model frame 3 gives 1.
    int64_t f = int64_t{m_Swing.Video_Offset} + model_frame;
    if (f < 1) f = 1;
    if (f > H.m_Read.Num_Fields) f = H.m_Read.Num_Fields;
    return narrow16(f);
}

int32_t cls_VideoFile_legacy::Impact_Time() const {
    // The product is formed in 64 bits, and err::Overflow is raised when it falls outside int32.
    const int64_t t = int64_t{m_Swing.Impact_Pos} * m_Swing.Impact_Factor;
    if (t < INT32_MIN || t > INT32_MAX) Raise(err::Overflow, "Overflow");
    return static_cast<int32_t>(t);
}

void cls_VideoFile_legacy::Clear_in_Store() {
    // The frame held so far is kept as the previous one before the store is emptied; a
    // Frame_in_store of 0 means no frame is held.
    m_Swing.In_Store_Previous = m_Extra.Frame_in_store;
    m_Extra.Frame_in_store = 0;
    m_Swing.In_Store_Second = 0;
    for (size_t k = 0; k < 3; ++k) m_Swing.In_Store_Flags[k] = 0;
}

}  // namespace kestrune
