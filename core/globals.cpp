/*
 * Defines every program-wide value from a single X-macro list and builds Globals_Snapshot from the
 * same list. Save copies each value into a heap-held Values struct, and Restore writes each one
 * back. Two snapshots compare equal when every value matches. Adding a value to the list adds it
 * to the definitions, the snapshot, Save, Restore and the comparison all at once.
 */
#include "core/globals.h"

namespace kestrune {

// Every program-wide value, once. The definitions, the snapshot's copy and its save and
// restore are all made from this list, so a value cannot be declared without being saved.
#define KESTRUNE_PROGRAM_VALUES(X)                                                            \
    X(bool, G_compiled)                                                                       \
    X(std::string, g_Prog_ID)                                                                 \
    X(std::string, g_Version)                                                                 \
    X(std::string, g_Comp_Name)                                                               \
    X(std::string, g_AppData_Folder)                                                          \
    X(std::string, g_ini_File_Path)                                                           \
    X(std::string, g_AppCompat_Layers)                                                        \
    X(bool, g_Dog_Race_Mode)                                                                  \
    X(std::string, g_Comp_PhysRAM)                                                            \
    X(std::string, g_Comp_CPUInfo)                                                            \
    X(std::string, g_OS_Version)                                                              \
    X(std::string, g_Comp_OSBitness)                                                          \
    X(std::string, g_Comp_CPUBitness)                                                         \
    X(bool, g_Init_Done)                                                                      \
    X(std::string, g_Comp_Manufacturer_Model)                                                 \
    X(int16_t, g_RM_Number)                                                                   \
    X(bool, g_Program_Ending)                                                                 \
    X(bool, g_Error_Flag)                                                                     \
    X(bool, g_RGB_Read_Error)                                                                 \
    X(int32_t, g_Start_Mill)                                                                  \
    X(int32_t, g_Checks_Done_Mill)                                                            \
    X(std::string, g_My_Filename)                                                             \
    X(std::string, g_Capture_Property)                                                        \
    X(std::string, g_Actual_Sample)                                                           \
    X(std::string, g_Selected_Crop)                                                           \
    X(std::string, g_Phidget_Serial)                                                          \
    X(int16_t, g_Running_Fps)                                                                 \
    X(int32_t, g_Goal_Compensation)                                                           \
    X(int32_t, g_Split_Compensation)                                                          \
    X(int32_t, g_Box_Delay)                                                                   \
    X(bool, g_Direct_Compress)                                                                \
    X(std::string, g_Current_Friendly_Name)                                                   \
    X(std::string, g_Current_Property_String)                                                 \
    X(std::string, g_Capture_Source)                                                          \
    X(int16_t, g_JPG_start_quality)                                                           \
    X(bool, g_Preread)                                                                        \
    X(bool, g_Golf_Mode)                                                                      \
    X(std::string, g_Codec_Fourcc)                                                            \
    X(bool, g_Event_File_Loaded)                                                              \
    X(std::string, g_Current_Event_File)                                                      \
    X(std::string, g_Event_Files_Folder)

// Each value is value-initialised: false for bool, 0 for integers, empty for strings.
#define KESTRUNE_DEFINE_VALUE(type, name) type name{};
KESTRUNE_PROGRAM_VALUES(KESTRUNE_DEFINE_VALUE)
#undef KESTRUNE_DEFINE_VALUE

struct Globals_Snapshot::Values {
// The members carry the same names as the globals, which is what lets the save and restore lines
// below write name = name across the two scopes.
#define KESTRUNE_SNAPSHOT_MEMBER(type, name) type name{};
    KESTRUNE_PROGRAM_VALUES(KESTRUNE_SNAPSHOT_MEMBER)
#undef KESTRUNE_SNAPSHOT_MEMBER
    bool operator==(const Values&) const = default;
};

Globals_Snapshot::Globals_Snapshot() : v_(std::make_unique<Values>()) {}
// unique_ptr cannot be copied, so copying builds a new Values from the other snapshot's values.
Globals_Snapshot::Globals_Snapshot(const Globals_Snapshot& other) : v_(std::make_unique<Values>(*other.v_)) {}
Globals_Snapshot& Globals_Snapshot::operator=(const Globals_Snapshot& other) {
    // The values are copied into this snapshot's own Values; the self-check skips copying an
    // object onto itself.
    if (this != &other) *v_ = *other.v_;
    return *this;
}
// Defined here, where Values is a complete type, because unique_ptr needs a complete type to
// delete it.
Globals_Snapshot::~Globals_Snapshot() = default;

Globals_Snapshot Globals_Snapshot::Save() {
    Globals_Snapshot s;
// Each global is copied into the new snapshot's matching member.
#define KESTRUNE_SAVE_VALUE(type, name) s.v_->name = name;
    KESTRUNE_PROGRAM_VALUES(KESTRUNE_SAVE_VALUE)
#undef KESTRUNE_SAVE_VALUE
    return s;
}

void Globals_Snapshot::Restore() const {
// Every value in the list is written back, including flags such as g_Error_Flag and
// g_Program_Ending, so all changes made since Save are undone.
#define KESTRUNE_RESTORE_VALUE(type, name) name = v_->name;
    KESTRUNE_PROGRAM_VALUES(KESTRUNE_RESTORE_VALUE)
#undef KESTRUNE_RESTORE_VALUE
}

// The stored values are compared, not the pointers, so two separate snapshots of the same state
// are equal.
bool Globals_Snapshot::operator==(const Globals_Snapshot& other) const { return *v_ == *other.v_; }

#undef KESTRUNE_PROGRAM_VALUES

}  // namespace kestrune
