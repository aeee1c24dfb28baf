#include "core/globals.h"

namespace kestrune {

bool G_compiled = false;
std::string g_Prog_ID;
std::string g_Version;
std::string g_Comp_Name;
std::string g_AppData_Folder;
std::string g_ini_File_Path;
std::string g_AppCompat_Layers;
bool g_Dog_Race_Mode = false;
std::string g_Comp_PhysRAM;
std::string g_Comp_CPUInfo;
std::string g_OS_Version;
std::string g_Comp_OSBitness;
std::string g_Comp_CPUBitness;
bool g_Init_Done = false;
std::string g_Comp_Manufacturer_Model;
int16_t g_RM_Number = 0;

bool g_Program_Ending = false;
bool g_Error_Flag = false;
bool g_RGB_Read_Error = false;

int32_t g_Start_Mill = 0;
int32_t g_Checks_Done_Mill = 0;
std::string g_My_Filename;
std::string g_Capture_Property;
std::string g_Actual_Sample;
std::string g_Selected_Crop;
std::string g_Phidget_Serial;
int16_t g_Running_Fps = 0;
int32_t g_Goal_Compensation = 0;
int32_t g_Split_Compensation = 0;
int32_t g_Box_Delay = 0;

bool g_Direct_Compress = false;
std::string g_Current_Friendly_Name;
std::string g_Current_Property_String;
std::string g_Capture_Source;

int16_t g_JPG_start_quality = 0;
bool g_Preread = false;
bool g_Golf_Mode = false;
std::string g_Codec_Fourcc;

bool g_Event_File_Loaded = false;
std::string g_Current_Event_File;
std::string g_Event_Files_Folder;

}  // namespace kestrune
