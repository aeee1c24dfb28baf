#pragma once
// Reports on the open recording: the frame time-stamp report (a ";"-separated file).
// The properties report and the header dump are operations of the recording-file object
// (ZK3_Properties, Dump_XML_Header).
#include <cstdint>
#include <string>

namespace kestrune {

class cls_VideoFile_handler;

// Writes one line per frame of the recording held by `handler` (frame number, capture
// tick, tick difference to the frame before, capture time of day) to
// "frame_report<date and time>.csv" in the app data folder, the name cleaned of ":", "-"
// and ",", then shows "Timestamp report written at; " and the path. Reads the slots'
// fixed parts only, without decoding and without disturbing what is shown. Returns the
// path. Raises when the file cannot be written.
std::string Write_Timestamp_Report(cls_VideoFile_handler& handler);

// The "000" number format: at least three digits, the sign in front (7 -> "007",
// -5 -> "-005", 1234 -> "1234").
std::string Format_000(int64_t v);

// A number as the reports write it: the shortest decimal form, fractions with the
// system's decimal separator.
std::string Report_Number_Text(double v);
// The folder the reports are written to (the app data folder); raises when it cannot be had.
std::string Report_Folder();

}  // namespace kestrune
