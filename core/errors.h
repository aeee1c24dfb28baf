#pragma once
// The run-time error and the error trap every working procedure uses.
//
// A procedure that traps errors runs its body through Trap(): a RuntimeError (or any
// other exception) raised in it, or in a callee without a trap of its own, is handed to
// ZKX_Error_Handler with the location text, and the procedure ends there, as if it had
// finished. Traps are armed only in the built program (G_compiled) unless the procedure
// always traps; an unarmed trap lets the error travel on to the caller.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrune {

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int32_t number, const std::string& description, int32_t line = 0)
        : std::runtime_error(description), number_(number), description_(description), line_(line) {}
    int32_t number() const { return number_; }
    const std::string& description() const { return description_; }
    int32_t line() const { return line_; }

private:
    int32_t number_;
    std::string description_;
    int32_t line_;
};

[[noreturn]] inline void Raise(int32_t number, const std::string& description, int32_t line = 0) {
    throw RuntimeError(number, description, line);
}

// Common run-time error numbers.
namespace err {
constexpr int32_t InvalidCall = 5;        // "Invalid procedure call or argument"
constexpr int32_t Overflow = 6;           // "Overflow"
constexpr int32_t OutOfMemory = 7;        // "Out of memory"
constexpr int32_t SubscriptRange = 9;     // "Subscript out of range"
constexpr int32_t TypeMismatch = 13;      // "Type mismatch"
constexpr int32_t BadFileName = 52;       // "Bad file name or number"
constexpr int32_t FileNotFound = 53;      // "File not found"
constexpr int32_t FileAlreadyOpen = 55;   // "File already open"
constexpr int32_t DeviceIO = 57;          // "Device I/O error"
constexpr int32_t FileExists = 58;        // "File already exists"
constexpr int32_t DiskFull = 61;          // "Disk full"
constexpr int32_t PermissionDenied = 70;  // "Permission denied"
constexpr int32_t PathFileAccess = 75;    // "Path/File access error"
constexpr int32_t PathNotFound = 76;      // "Path not found"
constexpr int32_t InvalidFileFormat = 321;  // "Invalid file format"
constexpr int32_t ObjectRequired = 424;   // "Object required"
}  // namespace err

// The program's error number for a failed system call's errno. `creating` tells that the
// call was making a new file, where a missing name means a missing folder (path not found).
//   EEXIST -> 58; ENOENT -> 53 (76 when creating); ENOTDIR -> 76;
//   EACCES, EPERM, EROFS, EISDIR -> 70; ETXTBSY, EBUSY -> 75; ENOSPC, EDQUOT -> 61;
//   ENAMETOOLONG -> 52; anything else -> 57.
int32_t Error_Number_Of_Errno(int e, bool creating = false);

// Raises the run-time error for errno e, described as what + ": " + the system's text.
[[noreturn]] void Raise_Errno(int e, const std::string& what, bool creating = false);

// Raises for a result of platform/file_io.h: nothing for 0; for a file that ends early the
// error at_end ("Invalid file format" unless told), described as what + ": the file ends
// early"; for an errno, as Raise_Errno.
void Raise_If_Failed(int io_result, const std::string& what, int32_t at_end = err::InvalidFileFormat);

// What a trap hands over.
struct ErrorReportArgs {
    std::string description;
    int32_t number = 0;
    int32_t line = 0;
    std::string location;
    std::string extra;
};

// The central error report. Never raises. What it does is decided by the sink installed
// with set_error_report_sink (the error report window in the program, a recorder in tests);
// with no sink it traces the report.
void ZKX_Error_Handler(const std::string& errdesc, int32_t errnum, int32_t errline,
                       const std::string& errproc, const std::string& err_extra = "");

// How many reports were made in the run: a caller whose callee traps and reports its own
// errors (and returns normally) compares the count before and after to learn it failed.
uint64_t Error_Reports_Made();

using ErrorReportSink = std::function<void(const ErrorReportArgs&)>;
void set_error_report_sink(ErrorReportSink sink);

// Location texts: "<proc> of Form <name>", " of Class Module ", " of Module ", " of Sub ".
std::string Of_Form(const std::string& proc, const std::string& form);
std::string Of_Class(const std::string& proc, const std::string& cls);
std::string Of_Module(const std::string& proc, const std::string& module);
std::string Of_Sub(const std::string& proc, const std::string& sub);

enum class TrapMode { Compiled, Always };

// True when a trap of this mode is armed now.
bool trap_armed(TrapMode mode);

// Turns the exception in flight into report arguments (used by Trap).
ErrorReportArgs describe_current_exception();

// For a catch that carries on without the exception in flight: traces it, as
// "*<where>: error dropped: <description> <number>", so no error goes without a trace line.
// Never raises.
void Trace_Dropped_Error(const std::string& where);

// Runs body under an error trap whose handler is the procedure's own (a message box, a
// trace ...): on_error receives the trapped error. Returns true when the body completed,
// false when an error was trapped and handled.
template <class F, class H>
bool Trap_With(TrapMode mode, F&& body, H&& on_error) {
    if (!trap_armed(mode)) {
        body();
        return true;
    }
    try {
        body();
        return true;
    } catch (...) {
        const ErrorReportArgs a = describe_current_exception();
        on_error(a);
        return false;
    }
}

// Runs body under an error trap. Returns true when the body completed, false when an
// error was trapped and reported. `extra` is read when the error is caught, so a
// procedure can keep its routine information up to date as it goes.
template <class F>
bool Trap(const std::string& location, F&& body, TrapMode mode = TrapMode::Compiled,
          const std::string& extra = std::string()) {
    return Trap_With(mode, std::forward<F>(body), [&](const ErrorReportArgs& a) {
        ZKX_Error_Handler(a.description, a.number, a.line, location, extra);
    });
}

}  // namespace kestrune
