// Saving and restoring the program-wide values.
#include <gtest/gtest.h>

#include "core/globals.h"

namespace kestrune {
namespace {

// Gives every program-wide value a text or number of its own (`k` varies them).
void set_all(int k) {
    // Each set k gives every string the prefix "<k>v" plus a fixed suffix per value, so for k = 1
    // the id becomes "1vid" and for k = 11 "11vid": two sets with different k differ in every
    // string.
    const std::string t = std::to_string(k) + "v";
    // Flags follow the parity of k: odd k sets them true and even k false, so running sets 1 and 2
    // sees each flag both ways.
    const bool b = k % 2 == 1;
    const auto n16 = static_cast<int16_t>(100 + k);
    // The 32-bit values get offsets 0 to 4 below, so within one set they all differ (700001 to
    // 700005 for k = 1) and a restore that swaps two of them would be caught.
    const auto n32 = static_cast<int32_t>(700000 + k);
    G_compiled = b; g_Prog_ID = t + "id"; g_Version = t + "ver"; g_Comp_Name = t + "pc";
    g_AppData_Folder = t + "data"; g_ini_File_Path = t + "ini"; g_AppCompat_Layers = t + "layers";
    g_Dog_Race_Mode = b; g_Comp_PhysRAM = t + "ram"; g_Comp_CPUInfo = t + "cpu"; g_OS_Version = t + "os";
    g_Comp_OSBitness = t + "osb"; g_Comp_CPUBitness = t + "cpub"; g_Init_Done = b;
    g_Comp_Manufacturer_Model = t + "model"; g_RM_Number = n16;
    g_Program_Ending = b; g_Error_Flag = b; g_RGB_Read_Error = b;
    g_Start_Mill = n32; g_Checks_Done_Mill = n32 + 1; g_My_Filename = t + "file";
    g_Capture_Property = t + "prop"; g_Actual_Sample = t + "sample"; g_Selected_Crop = t + "crop";
    g_Phidget_Serial = t + "serial"; g_Running_Fps = n16; g_Goal_Compensation = n32 + 2;
    g_Split_Compensation = n32 + 3; g_Box_Delay = n32 + 4;
    g_Direct_Compress = b; g_Current_Friendly_Name = t + "friendly"; g_Current_Property_String = t + "format";
    g_Capture_Source = t + "source";
    g_JPG_start_quality = static_cast<int16_t>(n16 + 1); g_Preread = b; g_Golf_Mode = b; g_Codec_Fourcc = t + "cc";
    g_Event_File_Loaded = b; g_Current_Event_File = t + "event"; g_Event_Files_Folder = t + "events";
}

// True when every value is what set_all(k) gave it.
::testing::AssertionResult all_are(int k) {
    // Rebuilds the values set_all(k) derives, so the two functions must change together; a
    // program-wide value left out of either is not covered by these tests.
    const std::string t = std::to_string(k) + "v";
    const bool b = k % 2 == 1;
    const auto n16 = static_cast<int16_t>(100 + k);
    const auto n32 = static_cast<int32_t>(700000 + k);
    const bool same =
        G_compiled == b && g_Prog_ID == t + "id" && g_Version == t + "ver" && g_Comp_Name == t + "pc" &&
        g_AppData_Folder == t + "data" && g_ini_File_Path == t + "ini" && g_AppCompat_Layers == t + "layers" &&
        g_Dog_Race_Mode == b && g_Comp_PhysRAM == t + "ram" && g_Comp_CPUInfo == t + "cpu" &&
        g_OS_Version == t + "os" && g_Comp_OSBitness == t + "osb" && g_Comp_CPUBitness == t + "cpub" &&
        g_Init_Done == b && g_Comp_Manufacturer_Model == t + "model" && g_RM_Number == n16 &&
        g_Program_Ending == b && g_Error_Flag == b && g_RGB_Read_Error == b && g_Start_Mill == n32 &&
        g_Checks_Done_Mill == n32 + 1 && g_My_Filename == t + "file" && g_Capture_Property == t + "prop" &&
        g_Actual_Sample == t + "sample" && g_Selected_Crop == t + "crop" && g_Phidget_Serial == t + "serial" &&
        g_Running_Fps == n16 && g_Goal_Compensation == n32 + 2 && g_Split_Compensation == n32 + 3 &&
        g_Box_Delay == n32 + 4 && g_Direct_Compress == b && g_Current_Friendly_Name == t + "friendly" &&
        g_Current_Property_String == t + "format" && g_Capture_Source == t + "source" &&
        g_JPG_start_quality == n16 + 1 && g_Preread == b && g_Golf_Mode == b && g_Codec_Fourcc == t + "cc" &&
        g_Event_File_Loaded == b && g_Current_Event_File == t + "event" && g_Event_Files_Folder == t + "events";
    if (same) return ::testing::AssertionSuccess();
    // Returning an AssertionResult lets EXPECT_TRUE print the set number on failure; the message
    // does not say which value differs.
    return ::testing::AssertionFailure() << "some value differs from set " << k;
}

// True when every value is as at a fresh start.
bool all_fresh() {
    // Fresh means false flags, empty strings and zero numbers, which a default-constructed
    // snapshot must bring back when restored.
    return !G_compiled && g_Prog_ID.empty() && g_Version.empty() && g_Comp_Name.empty() && g_AppData_Folder.empty() &&
           g_ini_File_Path.empty() && g_AppCompat_Layers.empty() && !g_Dog_Race_Mode && g_Comp_PhysRAM.empty() &&
           g_Comp_CPUInfo.empty() && g_OS_Version.empty() && g_Comp_OSBitness.empty() && g_Comp_CPUBitness.empty() &&
           !g_Init_Done && g_Comp_Manufacturer_Model.empty() && g_RM_Number == 0 && !g_Program_Ending &&
           !g_Error_Flag && !g_RGB_Read_Error && g_Start_Mill == 0 && g_Checks_Done_Mill == 0 &&
           g_My_Filename.empty() && g_Capture_Property.empty() && g_Actual_Sample.empty() &&
           g_Selected_Crop.empty() && g_Phidget_Serial.empty() && g_Running_Fps == 0 && g_Goal_Compensation == 0 &&
           g_Split_Compensation == 0 && g_Box_Delay == 0 && !g_Direct_Compress && g_Current_Friendly_Name.empty() &&
           g_Current_Property_String.empty() && g_Capture_Source.empty() && g_JPG_start_quality == 0 &&
           !g_Preread && !g_Golf_Mode && g_Codec_Fourcc.empty() && !g_Event_File_Loaded &&
           g_Current_Event_File.empty() && g_Event_Files_Folder.empty();
}

// Saves the values at construction, before the test body runs, so whatever set_all leaves behind
// is put back and does not reach other tests.
class GlobalsSnapshotTest : public ::testing::Test {
protected:
    // The destructor runs even when an ASSERT ends the test early, so the restore happens on every
    // path.
    ~GlobalsSnapshotTest() override { outside.Restore(); }
    Globals_Snapshot outside = Globals_Snapshot::Save();
};

TEST_F(GlobalsSnapshotTest, RestoreBringsBackEveryValueSaved) {
    for (int k : {1, 2}) {  // odd and even sets: each flag is seen both ways
        set_all(k);
        // Saved between two different sets: the restore can only be seen to work because set k+10
        // changes every value.
        const Globals_Snapshot saved = Globals_Snapshot::Save();
        set_all(k + 10);
        // ASSERT first, so a set_all that failed to change some value cannot make the restore
        // below look successful.
        ASSERT_TRUE(all_are(k + 10));
        saved.Restore();
        EXPECT_TRUE(all_are(k));
    }
}

TEST_F(GlobalsSnapshotTest, AFreshSnapshotHoldsTheStartValues) {
    set_all(3);
    // A default-constructed snapshot, when restored, puts back the start values rather than the
    // current ones.
    Globals_Snapshot().Restore();
    EXPECT_TRUE(all_fresh());
}

TEST_F(GlobalsSnapshotTest, CopiesAreIndependentAndCompareByValue) {
    set_all(5);
    const Globals_Snapshot a = Globals_Snapshot::Save();
    // b is a copy of a, so equality here shows operator== compares the saved values.
    Globals_Snapshot b = a;
    EXPECT_TRUE(a == b);
    // Raising one value and saving again into b: a must keep the old delay, so the copies share no
    // state and one differing value makes them unequal.
    g_Box_Delay += 1;
    b = Globals_Snapshot::Save();
    EXPECT_FALSE(a == b);
    // For k = 5 the delay is 700009, raised above to 700010; restoring a puts back 700009 along
    // with every other value of set 5.
    a.Restore();
    EXPECT_TRUE(all_are(5));
    // A save right after the restore equals a, so Save and Restore round-trip every compared
    // value.
    EXPECT_TRUE(Globals_Snapshot::Save() == a);
}

}  // namespace
}  // namespace kestrune
