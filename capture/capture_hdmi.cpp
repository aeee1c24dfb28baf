/*
 * Drives a capture component and turns its frames into a bounded store of cropped pictures.
 * Set_Source_from_Saved or Set_Source_First picks a source and format, Capture_Run starts the
 * stream, and each frame then arrives on the component's callback through frame_sink.
 * IVideoCapEvent_OnRGBEvent checks the frame, stamps it, measures the rate and crops it centred
 * into a pooled picture, then emits HDMIreceived. Store_HDMI_Buffer later hands that picture to
 * the global g_HDMI_Buffer, which Take_Frames moves out whole. m_Current and m_Current_Event carry
 * the crop from the callback to the store step, and m_HDMI_events counts the run's frames for
 * both.
 */
#include "capture/capture_hdmi.h"

#include <QPainter>
#include <QPen>
#include <QPointF>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "capture/capture_options.h"
#include "capture/module_hdmi_support.h"
#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/settings.h"
#include "core/trace.h"
#include "imaging/picture_box.h"
#include "platform/capture/crop_convert.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/number_text.h"

namespace kestrune {

// Filled from the ini file by Set_Source_from_Saved and kept at namespace scope, so the last saved
// name and format index stay readable after that call.
std::string m_saved_Friendly_name;
std::string m_saved_Video_prop_num;

namespace {

constexpr const char* kClass = "cls_Capture_HDMI";
// Seconds of frames at the running rate the frame pool keeps faulted in ahead of a capture.
constexpr size_t kFrame_Pool_Reserve_Seconds = 2;
constexpr const char* kSection = "capturesettings";

// Whole number (the program's number rule, no fraction), nothing else.
bool parse_index(const std::string& s, long& out) {
    int64_t v = 0;
    // Text that is not a whole number, or lies outside the int32 range, returns false; for example
    // "2" gives 2, while "2.5" is refused because fractions are not allowed.
    if (Read_Number_Text(s, INT32_MIN, INT32_MAX, v, Fraction::Refuse) != Number_Read::Ok) return false;
    out = static_cast<long>(v);
    return true;
}

// For example 400 and 880 give "400*880"; used in traces and error texts.
std::string size_text(int32_t w, int32_t h) { return std::to_string(w) + "*" + std::to_string(h); }

}  // namespace

// The store's bound whenever no bound has been chosen; used by the constructor and by
// Prepare_Frame_Pool.
size_t Default_Store_Memory_Bound() { return FrameCollection::default_memory_limit(); }

// ---- Lifecycle -----------------------------------------------------------------------------

cls_Capture_HDMI::cls_Capture_HDMI() {
    Trace("*Cls_Capture_HDMI Initialize ");
    // The component must exist before Advise, because Advise registers this object's callback on
    // it and keeps the cookie for Unadvise.
    m_oCapture = std::make_unique<capture::CaptureComponent>();
    Advise();
    g_HDMI_Buffer.set_memory_limit(Default_Store_Memory_Bound());
}

// Each step is trapped on its own, so a failing Stop still lets the buffers be cleared, the crop
// and the pool released, and the callback unregistered before the component is destroyed.
cls_Capture_HDMI::~cls_Capture_HDMI() {
    try {
        Stop_Capture();
    } catch (...) {
        Trace("*cls_Capture destruction: Stop failed");
    }
    try {
        Clear_Buffers();
    } catch (...) {
        Trace_Dropped_Error("cls_Capture destruction, Clear_Buffers");
    }
    m_Crop.ClearUp();
    m_Current.reset();
    Frame_Pool_Release();
    Trace("*cls_Capture,oCapture Unadvise");
    if (m_Cookie != 0) {
        m_oCapture->Unadvise(m_Cookie);
        m_Cookie = 0;
    }
    m_oCapture.reset();
}

void cls_Capture_HDMI::Advise() {
    // The lambda captures this, so the registration must end before the object does; the
    // destructor unadvises when the cookie is nonzero.
    m_Cookie = m_oCapture->Advise([this](const capture::Frame& f) { frame_sink(f); });
}

bool cls_Capture_HDMI::Camera_Running() const { return m_oCapture && m_oCapture->IsRunning(); }

// Polls in sleeps of at most 5 ms and returns false once bound_ms has passed; for example a bound
// of 12 sleeps 5, 5 and then 2. The unsigned subtraction keeps the waited time right across a tick
// wrap.
bool cls_Capture_HDMI::Wait_Stream_End(uint32_t bound_ms) {
    const uint32_t start = clock().tick();
    while (Camera_Running()) {
        const uint32_t waited = clock().tick() - start;
        if (waited >= bound_ms) {
            Trace("*Wait_Stream_End: the stream did not end within " + std::to_string(bound_ms) + " ms");
            return false;
        }
        clock().sleep(std::min<uint32_t>(5, bound_ms - waited));
    }
    return true;
}

std::string cls_Capture_HDMI::Current_FriendlyName() const { return g_Current_Friendly_Name; }
std::string cls_Capture_HDMI::Current_PropertyString() const { return g_Current_Property_String; }

bool cls_Capture_HDMI::Set_Source_from_Saved() {
    // Starts from the previous state, so a Raise caught by Trap, such as a refused format index,
    // returns what was found before rather than true.
    bool result = m_SourcePropFound;
    Trap("Set_Source_from_Saved of Function cls_Capture_HDMI", [&] {
        Trace("*Set_Source_from_Saved, begin");
        m_saved_Friendly_name = Read_INI(kSection, "friendlyname", g_ini_File_Path, "noname");
        m_saved_Video_prop_num = Read_INI(kSection, "videoproperty", g_ini_File_Path, "-1");
        Trace("*Set_Source_from_Saved: ", "m_saved_Friendly_name = ", m_saved_Friendly_name,
              "m_saved_Video_prop_num= ", m_saved_Video_prop_num);

        bool found = false;
        int32_t source_num = 0;
        std::string name;
        // Tries video:1 to video:10 and stops at the first source whose friendly name matches. A
        // zero from SelectSource means there are no more sources. When nothing matches, the last
        // source tried stays selected.
        for (int32_t n = 1; n <= 10; ++n) {
            const int32_t r = m_oCapture->SelectSource("video:" + std::to_string(n));
            m_LastError = m_oCapture->LastError();
            if (r == 0) break;
            name = m_oCapture->GetProperty("sourceFriendlyName");
            m_oCapture->GetProperty("BuildNumber");
            if (name == m_saved_Friendly_name) {
                found = true;
                source_num = n;
                break;
            }
        }

        if (found) {
            g_Current_Friendly_Name = name;
            m_oCapture->SetProperty("GetIntervals", "0");
            m_MaxInterval = m_oCapture->GetProperty("MaxInterval");
            m_MinInterval = m_oCapture->GetProperty("MinInterval");
            if (capture_options().Limit_fps_25) m_oCapture->SetProperty("CaptureFps", "25");
            // A remembered index the source does not have is refused here with a clear
            // text, before the component is asked to run a format that does not exist.
            long index = -1;
            const int count = m_oCapture->FormatCount();
            // The index must be a whole number in 0..count-1; for example, with 3 formats a saved
            // "3" is refused and the Raise ends the trapped body.
            if (!parse_index(m_saved_Video_prop_num, index) || index < 0 || index >= count) {
                m_LastError = "The saved video format \"" + m_saved_Video_prop_num +
                              "\" does not exist for \"" + name + "\" (it has " +
                              std::to_string(count) + " formats). Please re-select Video source!";
                Trace("*Set_Source_from_Saved: ", m_LastError);
                Raise(err::InvalidCall, m_LastError);
            }
            // The saved text itself is passed on, and it has just passed the range check.
            m_oCapture->SetProperty("SetFormat", m_saved_Video_prop_num);
            m_oCapture->GetProperty("GetProp");
            g_Current_Property_String = Process_AMT(m_oCapture->SelectedFormat());
            Trace("*Sourcenum = ", source_num, " Property = ", g_Current_Property_String);
            m_SourcePropFound = true;
        }
        Trace("*Found_Friendly = ", found);
        // The user is told, and the flag is cleared, so a later call reports no source until one
        // is picked again.
        if (!found) {
            prompter().message("Could not find the saved Video source! Please re-select Video source!",
                               MsgButtons::OK);
            m_SourcePropFound = false;
        }
        result = found;
    });
    return result;
}

bool cls_Capture_HDMI::Has_Saved_Source() {
    // An absent key reads as the default "noname", so a source that is actually named "noname"
    // also counts as none saved.
    return Read_INI(kSection, "friendlyname", g_ini_File_Path, "noname") != "noname";
}

// Takes the first source and its format 0. On failure only m_LastError is set and false is
// returned; m_SourcePropFound keeps its earlier value.
bool cls_Capture_HDMI::Set_Source_First() {
    bool result = false;
    Trap("Set_Source_First of Function cls_Capture_HDMI", [&] {
        Trace("*Set_Source_First, begin");
        if (m_oCapture->SelectSource("video:1") == 0) {
            m_LastError = m_oCapture->LastError();
            Trace("*Set_Source_First: no source");
            return;
        }
        const std::string name = m_oCapture->GetProperty("sourceFriendlyName");
        if (m_oCapture->FormatCount() < 1) {
            m_LastError = "The video source \"" + name + "\" has no format.";
            Trace("*Set_Source_First: ", m_LastError);
            return;
        }
        g_Current_Friendly_Name = name;
        m_oCapture->SetProperty("GetIntervals", "0");
        m_MaxInterval = m_oCapture->GetProperty("MaxInterval");
        m_MinInterval = m_oCapture->GetProperty("MinInterval");
        if (capture_options().Limit_fps_25) m_oCapture->SetProperty("CaptureFps", "25");
        m_oCapture->SetProperty("SetFormat", "0");
        m_oCapture->GetProperty("GetProp");
        g_Current_Property_String = Process_AMT(m_oCapture->SelectedFormat());
        Trace("*Set_Source_First: ", name, " Property = ", g_Current_Property_String);
        m_SourcePropFound = true;
        result = true;
    });
    return result;
}

// Called by Capture_Run before the component runs. m_Write_Index and m_Frames_Not_Stored are reset
// by Clear_Collections, not here.
void cls_Capture_HDMI::reset_run_counters() {
    m_HDMI_events = 0;
    m_Window_Count = 0;
    m_Window_Started = false;
    m_Arm_Counter = 0;
    m_Running_Rate = 0;
    m_Stored_Count = 0;
    // The rate ticks belong to one run only, so a restart never mixes two runs.
    m_Tick21 = m_Tick31 = m_Tick131 = 0;
    m_Have21 = m_Have31 = m_Have131 = false;
    m_Dropped_Frames = 0;
    m_Fault.clear();
    // The header is read again for every run (the format may have changed).
    m_Header_Read = false;
}

// Raises when cropping is on but no crop size or crop picture exists. It only cuts down when the
// selected format has a format block; for example a 1000x500 crop on a 720x576 frame becomes
// 720x500.
void cls_Capture_HDMI::fit_crop_to_frame() {
    if (!m_Do_CROP) return;
    if (m_cx < 1 || m_cy < 1 || !m_Crop.has_picture()) {
        m_LastError = "No crop size set (crop " + size_text(m_cx, m_cy) + ")";
        Raise(err::InvalidCall, m_LastError);
    }
    // A crop wider or taller than the frame is cut down to the frame in that direction; it
    // stays centred, so the frame's whole width or height is taken.
    const auto fmt = m_oCapture->SelectedFormat();
    if (fmt && fmt->has_format_block && fmt->width > 0 && fmt->height > 0 &&
        (m_cx > fmt->width || m_cy > fmt->height)) {
        const int32_t cx = std::min(m_cx, fmt->width);
        const int32_t cy = std::min(m_cy, fmt->height);
        Trace("*Capture_Run: the crop " + size_text(m_cx, m_cy) + " is larger than the frame " +
              size_text(fmt->width, fmt->height) + "; " + size_text(cx, cy) + " is used");
        m_cx = cx;
        m_cy = cy;
        m_Crop.Create(m_cx, m_cy);
    }
}

void cls_Capture_HDMI::Capture_Run() {
    // Records the last step reached, so the error message names where the run failed.
    int32_t line = 0;
    auto body = [&] {
        line = 10;
        Trace("Capture_run begin ", Current_FriendlyName());
        clock().pump();
        line = 20;
        Clear_Collections();
        line = 30;
        reset_run_counters();
        // Set before Run, so after a failed Run it stays true and a later Stop_Capture still calls
        // the component's Stop.
        m_is_Running = true;
        line = 40;
        if (m_Cookie == 0) {
            Advise();
            m_LastError = m_oCapture->LastError();
        }
        line = 50;
        m_LastError = m_oCapture->LastError();
        fit_crop_to_frame();
        line = 60;
        try {
            m_oCapture->Run();
        } catch (const capture::CaptureError& e) {
            m_LastError = m_oCapture->LastError();
            if (m_LastError.empty()) m_LastError = e.what();
            Raise(err::InvalidCall, e.what(), line);
        }
        m_LastError = m_oCapture->LastError();
        line = 70;
        Get_VideoHeader();
        // Comes after Get_VideoHeader because the running rate was just reset to 0, so the pool's
        // rate comes from the header's frame duration.
        if (m_Do_CROP) Prepare_Frame_Pool();
        Trace("*Capture_Run end ");
    };
    Trap_With(TrapMode::Compiled, body, [&](const ErrorReportArgs& a) {
        Trace("*Capture_run error ", line, a.description, m_LastError);
        prompter().message("*Capture_run error at line " + std::to_string(line) + "\n" +
                               "Description = " + a.description + "\n" + " Last_error: " + m_LastError,
                           MsgButtons::OK);
    });
}

void cls_Capture_HDMI::Stop_Capture() {
    if (m_is_Running) {
        Trace(" *cls_capture Stop, object =  ", Current_FriendlyName());
        m_oCapture->Stop();
        m_is_Running = false;
    } else {
        Trace(" *cls_capture m_is_Running = False  ID = ", m_Cookie);
    }
}

// ---- Frame path ----------------------------------------------------------------------------

void cls_Capture_HDMI::set_HDMI_Crop(int16_t cr_X, int16_t cr_Y) {
    Trace("*HDMI_Crop X,Y = ", cr_X, ",", cr_Y);
    m_cx = cr_X;
    m_cy = cr_Y;
    m_Current.reset();
    m_Current_Event = 0;
    m_Crop.Create(m_cx, m_cy);
}

int16_t cls_Capture_HDMI::Running_Fps() const { return static_cast<int16_t>(m_Running_Rate); }

// The ticks of frames 21 and 31, that is ten frame intervals; 0 until the 31st frame of the run.
int32_t cls_Capture_HDMI::HDMI_10_mill() const {
    if (!m_Have31) return 0;
    return tick_diff(m_Tick31, m_Tick21);
}

// Frames 31 to 131 span 100 intervals, so 100 divided by the span in seconds gives the rate; for
// example 4000 ms gives 25. A zero span raises, Trap catches it, and 0 is returned.
float cls_Capture_HDMI::Measured_fps() {
    float result = 0;
    Trap(Of_Class("Measured_fps", kClass), [&] {
        if (!m_Have131) return;
        const int32_t d = tick_diff(m_Tick131, m_Tick31);
        if (d == 0) Raise(11, "Division by zero");
        const float seconds = float(d) / 1000.0f;
        result = float(Round_Even(100.0f / seconds));
    });
    return result;
}

int32_t cls_Capture_HDMI::last_Capture_delta() const {
    // A delta outside 0..10000 ms, such as one at a run's first frame or after a tick jump, reads
    // as 0.
    return (m_Capture_Delta >= 0 && m_Capture_Delta <= 10000) ? m_Capture_Delta : 0;
}

std::string cls_Capture_HDMI::HDMI_Sample_Dimensions() const { return size_text(m_W, m_H); }

void cls_Capture_HDMI::Get_VideoHeader() {
    const auto fmt = m_oCapture->RunningFormat();
    if (!fmt) Raise(err::InvalidCall, "No running video format: " + m_oCapture->LastError());
    m_Video_Header = *fmt;
    m_W = fmt->width;
    m_H = fmt->height;
    m_Header_Read = true;
}

// Called once 50 frames have been counted in the window. For example a span of 2000 ms gives
// 50000/2000 = 25, which is kept because only 24..52 are accepted; any other value still restarts
// the window.
void cls_Capture_HDMI::rate_window_step(uint32_t tick) {
    m_Window_End = tick;
    if (!m_Window_Started) {
        // The first window of a run only marks where the measuring starts: measured from
        // the previous run (or from nothing) it would say nothing true.
        m_Window_Started = true;
        m_Window_Start = m_Window_End;
        m_Window_Count = 0;
        return;
    }
    const int32_t d = tick_diff(m_Window_End, m_Window_Start);
    // The count stays at 50 or more, so the next frame calls this step again.
    if (d <= 0) return;  // measured again at the next frame
    const int64_t n = Round_Even(50000.0 / double(d));
    if (n > 23 && n < 53) m_Running_Rate = float(n);
    m_Window_Start = m_Window_End;
    m_Window_Count = 0;
}

bool cls_Capture_HDMI::Crop_RGB_picture(const capture::Frame& frame, int32_t X, int32_t Y,
                                        int32_t crop_X, int32_t crop_Y) {
    // Centres the crop; for example a 1280x720 frame with a 400x400 crop starts at x = 640 - 200 =
    // 440 and y = 360 - 200 = 160.
    const int32_t xs = int32_t(Round_Even(double(X) / 2.0 - double(crop_X) / 2.0));
    const int32_t ys = int32_t(Round_Even(double(Y) / 2.0 - double(crop_Y) / 2.0));
    // The crop goes straight into the picture the store keeps (one copy per frame).
    uint8_t* const dst = frame_picture(crop_X, crop_Y);
    const size_t stride = capture::dib_stride(crop_X);
    const capture::CropResult r = capture::crop_to_bgr(frame.format, frame.data, frame.length, xs, ys,
                                                       crop_X, crop_Y, dst, stride);
    if (r == capture::CropResult::Ok) {
        // The rows' padding is zero, as in a new picture.
        const size_t row = size_t(crop_X) * 3;
        if (stride > row)
            for (int32_t y = 0; y < crop_Y; ++y) std::memset(dst + size_t(y) * stride + row, 0, stride - row);
        // Ties this picture to the current frame, so Store_HDMI_Buffer can take it without
        // copying.
        m_Current_Event = m_HDMI_events;
        return true;
    }
    m_Fault = "the frame " + size_text(frame.format.width, frame.format.height) + " could not be cropped to " +
              size_text(crop_X, crop_Y) + " (" + capture::crop_result_text(r) + ")";
    Trace("*Crop_RGB_picture: ", capture::crop_result_text(r), " frame ",
          size_text(frame.format.width, frame.format.height), " crop ", size_text(crop_X, crop_Y));
    return false;
}

// Reuses m_Current while its length matches, and otherwise makes a new picture with its event
// cleared. The crop image is attached to that buffer, so the crop and the stored picture share the
// same bytes. A size above INT32_MAX or a non-positive crop raises.
uint8_t* cls_Capture_HDMI::frame_picture(int32_t crop_X, int32_t crop_Y) {
    const int64_t size = int64_t(capture::dib_stride(crop_X)) * crop_Y;
    if (crop_X < 1 || crop_Y < 1 || size > INT32_MAX)
        Raise(err::OutOfMemory, "No crop image " + size_text(crop_X, crop_Y));
    if (!m_Current || m_Current->RGB_Length() != int32_t(size)) {
        auto pic = std::make_unique<CVideobuff_RGB>();
        pic->set_RGB_Length_Recycled(int32_t(size));
        m_Current = std::move(pic);
        m_Current_Event = 0;
    }
    if (!m_Crop.Attach(m_Current->RGB_Buffer_Address(), crop_X, crop_Y))
        Raise(err::OutOfMemory, "No crop image " + size_text(crop_X, crop_Y));
    return m_Current->RGB_Buffer_Address();
}

// If the shown bits belong neither to m_Current nor to the store's last frame, Create gives the
// crop image its own picture of the same size, so it never shows a buffer no one holds.
const cDIBSection& cls_Capture_HDMI::Crop_Image() const {
    if (m_Crop.attached()) {
        const uint8_t* shown = m_Crop.DIBSectionBitsPtr();
        const bool current = m_Current && m_Current->Video_Adress() == shown;
        // A stored picture is shown only while the store still holds it as its last frame.
        const bool stored = !current && g_HDMI_Buffer.Count() > 0 &&
                            g_HDMI_Buffer.Item(g_HDMI_Buffer.Count()).Video_Adress() == shown;
        if (!current && !stored) m_Crop.Create(m_Crop.Width(), m_Crop.Height());
    }
    return m_Crop;
}

void cls_Capture_HDMI::Prepare_Frame_Pool() {
    if (m_cx < 1 || m_cy < 1) return;
    // The rate falls back from the running rate, to the header's frame duration (for example 1e7 /
    // 400000 = 25), to 50 when it is unknown or above 1000.
    int32_t rate = int32_t(m_Running_Rate);
    if (rate <= 0 && m_Header_Read && m_Video_Header.frame_duration > 0)
        rate = int32_t(std::lround(1e7 / double(m_Video_Header.frame_duration)));
    if (rate <= 0 || rate > 1000) rate = 50;
    const size_t size = capture::dib_stride(m_cx) * size_t(m_cy);
    // The process may have grown (or its pool shrunk) since the bound was last taken.
    g_HDMI_Buffer.set_memory_limit(m_Store_Bound_Chosen > 0
                                       ? std::min(m_Store_Bound_Chosen, FrameCollection::address_space_limit())
                                       : Default_Store_Memory_Bound());
    Trace("*Prepare_Frame_Pool: store bound ", uint64_t(g_HDMI_Buffer.memory_limit()), " bytes");
    // Reserves rate times two seconds of pictures within the store's bound; for example 50
    // pictures at 25 fps.
    Frame_Pool_Reserve(size, size_t(rate) * kFrame_Pool_Reserve_Seconds, g_HDMI_Buffer.memory_limit());
}

void cls_Capture_HDMI::frame_sink(const capture::Frame& frame) {
    // The component cannot do anything with a failure; it ends this frame's handling.
    try {
        IVideoCapEvent_OnRGBEvent(frame);
    } catch (...) {
        const ErrorReportArgs a = describe_current_exception();
        Trace("*OnRGBEvent failed: ", a.description);
    }
}

// A valid frame is stamped, counted for the rate window and the 21/31/131 marks, used for the
// header if it is still unread, cropped when cropping is on, and then announced.
void cls_Capture_HDMI::IVideoCapEvent_OnRGBEvent(const capture::Frame& frame) {
    // A frame shorter than its format says is never read: dropped and counted.
    if (frame.data == nullptr || frame.length < capture::required_frame_bytes(frame.format)) {
        ++m_Dropped_Frames;
        Trace("*OnRGBEvent: short frame dropped, ", uint64_t(frame.length), " bytes");
        return;
    }

    // Stamps: the tick at which the layer received the frame, and its local time.
    m_Capture_Mill = frame.tick;
    m_Capture_Local = frame.local_ms;
    // The first frame after construction measures from whatever m_Previous_Tick holds, which
    // last_Capture_delta reads as 0 when it is out of range.
    m_Capture_Delta = tick_diff(frame.tick, m_Previous_Tick);
    m_Previous_Tick = frame.tick;

    ++m_HDMI_events;
    ++m_Window_Count;
    if (m_Window_Count >= 50) rate_window_step(frame.tick);

    if (m_HDMI_events == 21) {
        m_Tick21 = frame.tick;
        m_Have21 = true;
    } else if (m_HDMI_events == 31) {
        m_Tick31 = frame.tick;
        m_Have31 = true;
    } else if (m_HDMI_events == 131) {
        m_Tick131 = frame.tick;
        m_Have131 = true;
    }

    m_Arm_Counter += 1;
    // Cycles 1..100 and gives the arm's angle in Draw_Running_Arm_2.
    if (m_Arm_Counter > 100) m_Arm_Counter = 1;

    // The header is taken once per run: from the running format if there is one, otherwise from
    // this frame's own format.
    if (!m_Header_Read) {
        if (m_oCapture->RunningFormat()) {
            Get_VideoHeader();
        } else {
            m_Video_Header = frame.format;
            m_W = frame.format.width;
            m_H = frame.format.height;
            m_Header_Read = true;
        }
    }

    if (m_Do_CROP) {
        // The offsets come from the frame's own size, so a frame whose format differs from
        // the header is never read outside itself.
        bool copied = true;
        // Trap returns false when a Raise ended the crop. In that case, and on success, the frame
        // is still announced; only a crop that returns false drops it or stops capture.
        const bool completed = Trap(Of_Class("Crop_RGB_picture", kClass), [&] {
            copied = Crop_RGB_picture(frame, frame.format.width, frame.format.height, m_cx, m_cy);
        });
        if (completed && !copied) {
            // A failed MJPEG frame is dropped without being announced. Any other format stops all
            // capture and is still announced.
            if (frame.format.pixel_format == capture::PixelFormat::MJPEG) {
                // A picture that does not decode is a lost frame, not a broken camera.
                ++m_Dropped_Frames;
                return;
            }
            Stop_All_Capture();
        }
    }

    emit HDMIreceived();
}

void cls_Capture_HDMI::Draw_Running_Arm_2(PictureBox& pBox, int32_t Arm_Color) {
    Trap("Draw_running_arm_2 of CLS_CAPTURE", [&] {
        pBox.Cls();
        // The counter sweeps the full circle, starting at the top; for example 25 gives 2*0.25*pi
        // - pi/2 = 0, pointing right. The line runs from the centre to the box's edge ellipse.
        const float angle = 2.0f * (m_Arm_Counter / 100.0f) * 3.14159f - 1.570795f;
        const int32_t x0 = int32_t(Round_Even(pBox.ScaleWidth())) / 2;
        const int32_t y0 = int32_t(Round_Even(pBox.ScaleHeight())) / 2;
        // The pen is ScaleWidth/8 but at most 4, and it is raised to at least 1 when drawn.
        const int32_t width = int32_t(std::min<int64_t>(Round_Even(pBox.ScaleWidth() / 8.0), 4));
        const DeviceContext dc = pBox.hDC();
        QPainter p;
        if (dc.begin(p)) {
            p.setPen(QPen(colour_to_qcolor(Arm_Color), std::max(width, 1)));
            p.drawLine(QPointF(x0 + x0 * std::cos(angle), y0 + y0 * std::sin(angle)),
                       QPointF(x0, y0));
            p.end();
        }
        pBox.Refresh();
    });
}

void cls_Capture_HDMI::Draw_Cropped_DIB(PictureBox& pBox) {
    Crop_Image();  // the picture shown is still held
    if (!m_Crop.has_picture()) return;
    m_Crop.DIB_PaintPicture(pBox.hDC(), 0, 0, int32_t(Round_Even(pBox.ScaleWidth())),
                            int32_t(Round_Even(pBox.ScaleHeight())));
}

// ---- Frame store ---------------------------------------------------------------------------

void cls_Capture_HDMI::Store_HDMI_Buffer() {
    // Nothing is stored before the run's first frame.
    if (m_HDMI_events == 0) {
        Trace("m_HDMI_events = 0");
        return;
    }
    // An empty store that is not full starts a fresh count of frames not stored.
    if (g_HDMI_Buffer.Count() == 0 && !g_HDMI_Buffer.limit_reached()) m_Frames_Not_Stored = 0;
    if (g_HDMI_Buffer.limit_reached()) {
        ++m_Frames_Not_Stored;
        return;
    }
    std::unique_ptr<CVideobuff_RGB> buf;
    // True only when the last crop belongs to this frame. Moving m_Current into the store leaves
    // it empty, so the next frame_picture makes a new picture.
    const bool in_place = m_Current && m_Current_Event == m_HDMI_events;
    if (in_place) {
        // This frame was cropped into its own pooled picture: the store keeps that picture.
        buf = std::move(m_Current);
        buf->Filled_In_Place();
    } else {
        const cDIBSection& crop = Crop_Image();
        buf = std::make_unique<CVideobuff_RGB>();
        buf->set_RGB_Length_Recycled(crop.SizeImage());
        // Otherwise the crop image's bytes are copied; with no picture the length is 0.
        buf->FillData_RGB(crop.DIBSectionBitsPtr(), crop.has_picture() ? size_t(crop.SizeImage()) : 0);
    }
    buf->PutTimestamp(static_cast<int32_t>(m_Capture_Mill), m_Capture_Local, m_Capture_Delta);
    if (!g_HDMI_Buffer.Add_Or_Keep(buf)) {
        // When the store refuses the picture, it goes back to m_Current, so the crop image still
        // points at held bytes.
        if (in_place) m_Current = std::move(buf);  // the crop image stays this frame's
        ++m_Frames_Not_Stored;
        Trace("*Store_HDMI_Buffer: memory bound reached, frames kept = ", g_HDMI_Buffer.Count(),
              " bytes = ", uint64_t(g_HDMI_Buffer.bytes()));
        return;
    }
    ++m_Write_Index;
    ++m_Stored_Count;
}

int32_t cls_Capture_HDMI::Buff_Num() const {
    int32_t n = 0;
    Trap("Buff_num of Class Module cls_Capture", [&] { n = g_HDMI_Buffer.Count(); });
    return n;
}

void cls_Capture_HDMI::set_Post_linear(bool PL) {
    Trap("Post_Linear of Class Module cls_Capture", [&] {
        Trace("Post_linear ", PL);
        m_Post_linear = PL;
    });
}

// Starts the write index and stored count again for the new limit; a trapped failure sets the
// global error flag.
void cls_Capture_HDMI::set_MaxFrames(int32_t mf) {
    const bool ok = Trap("maxframes of Class Module cls_Capture", [&] {
        Trace("*cls_Capture MaxFrames, index = ", m_Write_Index, " Maxframes = ", mf);
        m_Stored_Count = 0;
        m_Max_Frames = mf;
        m_Write_Index = 0;
    });
    if (!ok) g_Error_Flag = true;
}

void cls_Capture_HDMI::Clear_Collections() {
    // Empties the store with Empty_Collection, unlike Clear_HDMI_Buffer, which calls Clear; both
    // zero the count of frames not stored.
    Empty_Collection(g_HDMI_Buffer);
    m_Write_Index = 0;
    m_Frames_Not_Stored = 0;
}

void cls_Capture_HDMI::Clear_Buffers() {
    m_Write_Index = 0;
    Clear_HDMI_Buffer();
}

void cls_Capture_HDMI::Clear_HDMI_Buffer() {
    Trace("*Clear_Linear_Buffer");
    g_HDMI_Buffer.Clear();
    m_Frames_Not_Stored = 0;
}

bool cls_Capture_HDMI::Store_Full() const { return g_HDMI_Buffer.limit_reached(); }

// Hands the whole store to the caller and leaves an empty one with the same bound, so capture can
// go on storing.
FrameCollection cls_Capture_HDMI::Take_Frames() {
    const size_t bound = g_HDMI_Buffer.memory_limit();
    FrameCollection taken = std::move(g_HDMI_Buffer);
    g_HDMI_Buffer = FrameCollection();
    g_HDMI_Buffer.set_memory_limit(bound);
    m_Write_Index = 0;
    m_Stored_Count = 0;
    m_Frames_Not_Stored = 0;
    Trace("*Take_Frames ", taken.Count());
    return taken;
}

void cls_Capture_HDMI::Drop_Frames(const std::string& why) {
    Trace("*Drop_Frames ", why, " ", g_HDMI_Buffer.Count());
    Clear_Collections();
    m_Stored_Count = 0;
}

// The chosen bound is remembered, so Prepare_Frame_Pool applies it again, capped at the address
// space limit, at each run.
void cls_Capture_HDMI::set_Store_Memory_Bound(size_t bytes) {
    m_Store_Bound_Chosen = bytes;
    g_HDMI_Buffer.set_memory_limit(bytes);
}
size_t cls_Capture_HDMI::Store_Memory_Bound() const { return g_HDMI_Buffer.memory_limit(); }

}  // namespace kestrune
