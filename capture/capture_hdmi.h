#pragma once
// cls_Capture_HDMI: the system's live-capture engine. It owns one capture component
// instance for its whole life, finds the source and format remembered in the settings,
// starts and stops the stream, and for every frame the component delivers:
//   - stamps it with the tick at which the capture layer received the frame (carried with
//     the frame, so a busy GUI thread never shifts a race time), the local milliseconds of
//     that same moment and the delta to the frame before;
//   - keeps the frame counts, the running 50-frame rate and the ticks of frames 21, 31 and
//     131 of the run;
//   - copies the centred crop into its crop image (24-bit, bottom-up, rows padded to 4);
//   - emits the signal HDMIreceived, inside which its listeners draw and store the frame.
// While a capture is held the race window calls Store_HDMI_Buffer per frame, which appends
// a copy of the crop with its stamps to the program-wide frame collection g_HDMI_Buffer.
//
// Everything runs on the GUI thread; nothing is locked.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/dib_section.h"
#include "imaging/video_buffer.h"
#include "platform/capture/capture_component.h"

namespace kestrune {

class PictureBox;

// The remembered source name and format index as the engine last read them from the
// settings ("capturesettings": "friendlyname", "videoproperty"); empty until the first
// search. The source-selection window marks the row that matches them.
extern std::string m_saved_Friendly_name;
extern std::string m_saved_Video_prop_num;

// The store's memory bound: the smaller of 4 GiB and half the machine's memory.
size_t Default_Store_Memory_Bound();

class cls_Capture_HDMI : public QObject {
    Q_OBJECT
public:
    // Creates the component and registers the engine for its frames. A component that
    // cannot be created raises to the creator.
    cls_Capture_HDMI();
    // Stops the stream, empties the frame collection and unregisters. Never raises.
    ~cls_Capture_HDMI();
    cls_Capture_HDMI(const cls_Capture_HDMI&) = delete;
    cls_Capture_HDMI& operator=(const cls_Capture_HDMI&) = delete;

    // ---- Source selection and lifecycle ------------------------------------------------
    std::string MaxInterval() const { return m_MaxInterval; }
    std::string MinInterval() const { return m_MinInterval; }
    bool SourcePropFound() const { return m_SourcePropFound; }
    // Registers the engine with its component (keeps the cookie).
    void Advise();
    // Finds the remembered source (names compared exactly, sources 1 to 10) and selects its
    // remembered format. True when found. Not found: the message "Could not find the saved
    // Video source! Please re-select Video source!" and False. A remembered format index
    // that the source does not have is refused with a clear last error (reported in the
    // built program; SourcePropFound stays False).
    bool Set_Source_from_Saved();
    // True when the settings name a source (a source was chosen at some time).
    static bool Has_Saved_Source();
    // Selects the first listed source (the test pattern where there is no device) and its
    // first format, as Set_Source_from_Saved does for a found source; the settings are not
    // changed. True when there was a source with a format to select.
    bool Set_Source_First();
    std::string Current_FriendlyName() const;
    std::string Current_PropertyString() const;

    // Starts the stream: empties the frame collection, resets the counts, the rate window
    // and the rate ticks, reads the video header again. A crop wider or taller than the
    // selected format is cut down to the frame (still centred) and traced; Crop_X and Crop_Y
    // then give the size used. No crop size, or a component that refuses to run (no source,
    // no format), shows the message "*Capture_run error at line ..." with the last error (in
    // the built program) and the stream does not run.
    void Capture_Run();
    // Stops the stream when it was started; a second call only traces. No wait.
    void Stop_Capture();
    // The stream really runs (the component streams).
    bool Camera_Running() const;
    // Waits until the stream has ended, at most bound_ms (no events run meanwhile). True
    // at once when no stream runs; false, traced, when the bound passed first.
    bool Wait_Stream_End(uint32_t bound_ms);
    // The component's last-error text as read around the last start.
    const std::string& LastError() const { return m_LastError; }
    // Why the frame path stopped the capture in this run (a frame that could not be
    // cropped); empty while no such fault happened.
    const std::string& Fault_Text() const { return m_Fault; }

    // ---- Frame path ----------------------------------------------------------------------
    void set_HDMI_Crop(int16_t cr_X, int16_t cr_Y);
    void set_Do_CROP(bool dc) { m_Do_CROP = dc; }
    bool Do_CROP() const { return m_Do_CROP; }
    // Last accepted 50-frame rate (0 until a window of this run was accepted).
    int16_t Running_Fps() const;
    // Tick of frame 31 minus tick of frame 21 of this run (0 before frame 31).
    int32_t HDMI_10_mill() const;
    // Rate over frames 31 to 131 of this run, rounded; 0 before frame 131. Equal ticks are
    // an error: reported in the built program, result 0.
    float Measured_fps();
    int32_t last_Capture_mill() const { return static_cast<int32_t>(m_Capture_Mill); }
    // The delta when it lies from 0 to 10000 ms, else 0.
    int32_t last_Capture_delta() const;
    int32_t last_Capture_local() const { return m_Capture_Local; }
    // "W*H" of the video header ("0*0" before the first header).
    std::string HDMI_Sample_Dimensions() const;
    // The video header's own mark: each frame holds two fields taken half a frame apart
    // (the device's field order, or the test pattern's format). False before the first
    // header and for a progressive source, whatever its rate.
    bool Frame_Interlaced() const { return m_Header_Read && m_Video_Header.interlaced; }
    // Reads the running format of the component as the video header.
    void Get_VideoHeader();
    // Copies the centred crop_X by crop_Y rectangle of the frame into the crop image.
    // X and Y are the frame's width and height. False when the copy failed.
    bool Crop_RGB_picture(const capture::Frame& frame, int32_t X, int32_t Y, int32_t crop_X,
                          int32_t crop_Y);
    void Draw_Running_Arm_2(PictureBox& pBox, int32_t Arm_Color);
    void Draw_Cropped_DIB(PictureBox& pBox);

    // The frame event of the component (public so tests and the bench can feed frames).
    void IVideoCapEvent_OnRGBEvent(const capture::Frame& frame);

    // ---- Frame store ---------------------------------------------------------------------
    // Appends a copy of the crop image with the current frame's stamps to g_HDMI_Buffer.
    // Nothing before the first frame of a run. At the memory bound nothing more is stored
    // (Store_Full, Frames_Not_Stored tell it); what was stored stays.
    void Store_HDMI_Buffer();
    int32_t Buff_Num() const;
    void set_Post_linear(bool PL);
    bool Post_linear() const { return m_Post_linear; }
    void set_MaxFrames(int32_t mf);
    void Clear_Collections();
    void Clear_Buffers();
    void Clear_HDMI_Buffer();
    // Collection position of the Wanted_Frame-th frame of the capture: Wanted_Frame.
    int32_t Effective_Video_Object(int32_t Wanted_Frame) const { return Wanted_Frame; }

    // The store reached its memory bound since it was last emptied.
    bool Store_Full() const;
    // Frames not stored because of the bound since the store was last emptied.
    uint64_t Frames_Not_Stored() const { return m_Frames_Not_Stored; }
    // Moves every stored frame out (the capture end takes them before any wait, so a new
    // capture begun meanwhile starts from an empty collection). g_HDMI_Buffer is left empty
    // with the same bound.
    FrameCollection Take_Frames();
    // Drops every stored frame (a refused capture end, a recording initiation, a heat start).
    void Drop_Frames(const std::string& why);
    // Sets the store's memory bound in bytes (Default_Store_Memory_Bound at construction).
    // Under an address-space limit it is kept within the share of that limit the process
    // leaves (FrameCollection::address_space_limit), taken again whenever the frame pool is
    // prepared.
    void set_Store_Memory_Bound(size_t bytes);
    size_t Store_Memory_Bound() const;

    // ---- Counters of the run ---------------------------------------------------------------
    int32_t HDMI_events() const { return m_HDMI_events; }
    // Frames dropped because their buffer was shorter than their format or did not decode.
    uint64_t Dropped_Frames() const { return m_Dropped_Frames; }
    int32_t Stored_Count() const { return m_Stored_Count; }
    int32_t Write_Index() const { return m_Write_Index; }
    float Arm_Counter() const { return m_Arm_Counter; }
    // The crop image of the latest frame: the picture of the frame event being handled (the
    // crop is written straight into the picture the store keeps), or of the last stored
    // frame while the store still holds it; otherwise a picture of the crop size (zero).
    const cDIBSection& Crop_Image() const;
    // Takes the store's memory bound again for what the process maps now, then asks the
    // frame pool to keep the pictures of a capture at the running rate faulted in ahead
    // (within that bound); done at every camera start and by the race window at a
    // recording's initiation.
    void Prepare_Frame_Pool();
    int32_t Crop_X() const { return m_cx; }
    int32_t Crop_Y() const { return m_cy; }
    capture::CaptureComponent& Component() { return *m_oCapture; }

signals:
    // Emitted once at the end of every handled frame event, on the GUI thread. Listeners
    // (the race window, the frame-rate window, the store) connect directly, so each runs
    // inside the event: the crop image and the stamps are that frame's while it runs.
    void HDMIreceived();

private:
    void frame_sink(const capture::Frame& frame);
    void reset_run_counters();
    void fit_crop_to_frame();
    void rate_window_step(uint32_t tick);

    std::unique_ptr<capture::CaptureComponent> m_oCapture;
    uint32_t m_Cookie = 0;
    std::string m_LastError;
    std::string m_Fault;
    bool m_is_Running = false;
    bool m_SourcePropFound = false;
    std::string m_MaxInterval;
    std::string m_MinInterval;

    // Frame path.
    int32_t m_HDMI_events = 0;
    int32_t m_Window_Count = 0;
    bool m_Window_Started = false;
    uint32_t m_Window_Start = 0;
    uint32_t m_Window_End = 0;
    float m_Running_Rate = 0;
    uint32_t m_Tick21 = 0, m_Tick31 = 0, m_Tick131 = 0;
    bool m_Have21 = false, m_Have31 = false, m_Have131 = false;
    uint32_t m_Capture_Mill = 0;
    int32_t m_Capture_Local = 0;
    uint32_t m_Previous_Tick = 0;
    int32_t m_Capture_Delta = 0;
    float m_Arm_Counter = 0;
    capture::VideoFormat m_Video_Header;
    bool m_Header_Read = false;
    int32_t m_W = 0, m_H = 0;
    int32_t m_cx = 0, m_cy = 0;
    // m_Crop shows the latest frame's picture: m_Current's, or a stored one (Crop_Image
    // checks that the store still holds it).
    mutable cDIBSection m_Crop;
    std::unique_ptr<CVideobuff_RGB> m_Current;  // the pooled picture the next crop goes into
    int32_t m_Current_Event = 0;                // the frame event whose crop m_Current holds
    uint8_t* frame_picture(int32_t crop_X, int32_t crop_Y);
    bool m_Do_CROP = false;
    uint64_t m_Dropped_Frames = 0;

    // Frame store.
    int32_t m_Max_Frames = 0;
    bool m_Post_linear = false;
    int32_t m_Stored_Count = 0;
    int32_t m_Write_Index = 0;
    uint64_t m_Frames_Not_Stored = 0;
    size_t m_Store_Bound_Chosen = 0;  // a bound set by set_Store_Memory_Bound (0: the default)
};

}  // namespace kestrune
