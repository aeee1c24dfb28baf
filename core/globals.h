#pragma once
// Program-wide values. Each exists once for the whole run; texts start empty, numbers at
// zero and flags False unless noted. Init_Globals (core/init.h) fills the start-up block;
// the other values belong to the windows and engines named beside them, which set them.
//
// The frame collection g_HDMI_Buffer needs the frame buffer class and lives with it in
// imaging/.
#include <cstdint>
#include <memory>
#include <string>

namespace kestrune {

// --- Set once at start-up -------------------------------------------------------------
extern bool G_compiled;                 // built program: error traps armed (Test_Compiled)
extern std::string g_Prog_ID;           // the application identifier "Kestrune_HDMI"
extern std::string g_Version;           // major "." minor "." revision
extern std::string g_Comp_Name;         // the computer's name
extern std::string g_AppData_Folder;    // the local application-data folder, no trailing "/"
extern std::string g_ini_File_Path;     // the settings file
extern std::string g_AppCompat_Layers;  // compatibility layers of the program file
extern bool g_Dog_Race_Mode;            // True: headers carry the dog-race section
extern std::string g_Comp_PhysRAM;      // physical memory text, e.g. "15.87 GB (62% Free)"
extern std::string g_Comp_CPUInfo;      // processor text, e.g. "CPU= 586 4 core 3.4GHz"
extern std::string g_OS_Version;        // operating-system name
extern std::string g_Comp_OSBitness;    // operating-system address width, e.g. "64"
extern std::string g_Comp_CPUBitness;   // processor data width, e.g. "64"
extern bool g_Init_Done;                // Init_Globals ran to its end
extern std::string g_Comp_Manufacturer_Model;  // nothing sets it: empty
extern int16_t g_RM_Number;             // release-maintenance number, 0

// --- Flags of the whole run -----------------------------------------------------------
extern bool g_Program_Ending;  // set first thing at shut-down, never reset
extern bool g_Error_Flag;      // capture fault: set on a fault, never cleared
extern bool g_RGB_Read_Error;  // a frame read failed: set, never cleared

// --- Race window ----------------------------------------------------------------------
extern int32_t g_Start_Mill;          // tick taken first thing in the race window's load
extern int32_t g_Checks_Done_Mill;    // tick taken after the start-up checks
extern std::string g_My_Filename;     // full path of the recording last initiated
extern std::string g_Capture_Property;  // source name " / " property text, at initiation
extern std::string g_Actual_Sample;   // sample dimensions ", " fps " fps", at initiation
extern std::string g_Selected_Crop;   // crop-size menu caption, e.g. "400*880"
extern std::string g_Phidget_Serial;  // serial number of the last attached interface kit
extern int16_t g_Running_Fps;         // running frame rate, written every second
extern int32_t g_Goal_Compensation;   // goal-camera delay, ms
extern int32_t g_Split_Compensation;  // split-camera delay, ms
extern int32_t g_Box_Delay;           // start-box delay, ms

// --- Capture engine -------------------------------------------------------------------
extern bool g_Direct_Compress;                 // never set: stays False
extern std::string g_Current_Friendly_Name;    // the remembered source's name, once found
extern std::string g_Current_Property_String;  // its format text
extern std::string g_Capture_Source;           // nothing sets it: empty

// --- Recording file store -------------------------------------------------------------
extern int16_t g_JPG_start_quality;  // starting JPEG quality, 80 once a file object exists
extern bool g_Preread;               // never set: opening does not pre-read
extern bool g_Golf_Mode;             // golf sections in new headers
extern std::string g_Codec_Fourcc;   // nothing assigns it: empty

// --- Event window ---------------------------------------------------------------------
extern bool g_Event_File_Loaded;          // a valid event file is in use
extern std::string g_Current_Event_File;  // full path; "" or "N/A" means none
extern std::string g_Event_Files_Folder;  // app data folder + "/Kestrune Event Files/"

// --- Saving and restoring ---------------------------------------------------------------
// A copy of every value above. Save() takes the present values; Restore() puts them back;
// a default-made snapshot holds the values of a fresh start (texts empty, numbers zero,
// flags False), so Globals_Snapshot().Restore() returns the run to them.
class Globals_Snapshot {
public:
    Globals_Snapshot();
    Globals_Snapshot(const Globals_Snapshot& other);
    Globals_Snapshot& operator=(const Globals_Snapshot& other);
    ~Globals_Snapshot();

    static Globals_Snapshot Save();
    void Restore() const;
    // True when every value equals the other snapshot's.
    bool operator==(const Globals_Snapshot& other) const;

private:
    struct Values;
    std::unique_ptr<Values> v_;
};

}  // namespace kestrune
