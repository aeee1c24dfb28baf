/*
 * Holds the central error report and the mapping from system errors to the program's run-time
 * error numbers. ZKX_Error_Handler counts every call, traces the report and passes it to the
 * installed sink, guarded by a flag so a report made while another is running is counted but
 * dropped. describe_current_exception rethrows the exception in flight to sort it into a number
 * and a description, and Trace_Dropped_Error uses it to trace errors that a catch swallows. The
 * sink, the flag and the counter are file-local state shared by these functions.
 */
#include "core/errors.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "core/globals.h"
#include "core/trace.h"
#include "platform/file_io.h"

namespace kestrune {

namespace {
// Constructed on first use; empty until set_error_report_sink installs a sink.
ErrorReportSink& sink() {
    static ErrorReportSink s;
    return s;
}
bool g_in_handler = false;
uint64_t g_reports_made = 0;
}  // namespace

int32_t Error_Number_Of_Errno(int e, bool creating) {
    switch (e) {
        case EEXIST: return err::FileExists;
        // When creating, the file is meant not to exist yet, so a missing name means a missing
        // folder.
        case ENOENT: return creating ? err::PathNotFound : err::FileNotFound;
        case ENOTDIR: return err::PathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return err::PermissionDenied;
        case ETXTBSY:
        case EBUSY: return err::PathFileAccess;
        case ENOSPC:
        case EDQUOT: return err::DiskFull;
        case ENAMETOOLONG: return err::BadFileName;
        // Every errno not listed above becomes device I/O error 57.
        default: return err::DeviceIO;
    }
}

void Raise_Errno(int e, const std::string& what, bool creating) {
    Raise(Error_Number_Of_Errno(e, creating), what + ": " + std::strerror(e));
}

void Raise_If_Failed(int io_result, const std::string& what, int32_t at_end) {
    if (io_result == 0) return;
    // Raise never returns, so Raise_Errno below gets only the other nonzero results.
    if (io_result == file_io::kEndOfFile) Raise(at_end, what + ": the file ends early");
    Raise_Errno(io_result, what);
}

uint64_t Error_Reports_Made() { return g_reports_made; }

void set_error_report_sink(ErrorReportSink s) { sink() = std::move(s); }

void ZKX_Error_Handler(const std::string& errdesc, int32_t errnum, int32_t errline,
                       const std::string& errproc, const std::string& err_extra) {
    // The report must never raise into the procedure that failed, nor recurse forever
    // when reporting itself fails.
    ++g_reports_made;
    // A nested call, such as one made from inside the sink, returns here after being counted, so
    // Error_Reports_Made still rises for it.
    if (g_in_handler) return;
    g_in_handler = true;
    try {
        Trace("*ZKX_Error_Handler", errdesc, errnum, errline, errproc, err_extra);
        // With no sink installed, the trace line above is the only record of the report.
        if (sink()) sink()(ErrorReportArgs{errdesc, errnum, errline, errproc, err_extra});
    } catch (...) {
        Trace_Dropped_Error("ZKX_Error_Handler, the report's sink");
    }
    // Cleared after the catch, so a sink that throws does not block later reports.
    g_in_handler = false;
}

std::string Of_Form(const std::string& proc, const std::string& form) { return proc + " of Form " + form; }
std::string Of_Class(const std::string& proc, const std::string& cls) {
    return proc + " of Class Module " + cls;
}
std::string Of_Module(const std::string& proc, const std::string& module) {
    return proc + " of Module " + module;
}

std::string Of_Sub(const std::string& proc, const std::string& sub) { return proc + " of Sub " + sub; }

// Compiled-mode traps are armed only while G_compiled is set.
bool trap_armed(TrapMode mode) { return mode == TrapMode::Always || G_compiled; }

void Trace_Dropped_Error(const std::string& where) {
    // Called inside a catch: the exception in flight is the one described.
    try {
        const ErrorReportArgs a = describe_current_exception();
        Trace("*" + where + ": error dropped: " + a.description, a.number);
    } catch (const std::exception&) {
        // Only the trace line itself could fail here (out of memory): there is nothing left
        // to write it with, and a caller that drops an error must not get a new one.
    }
}

ErrorReportArgs describe_current_exception() {
    ErrorReportArgs a;
    try {
        // Rethrowing is how the type of the exception in flight is inspected; with no exception in
        // flight, throw; calls std::terminate.
        throw;
    } catch (const RuntimeError& e) {
        a.description = e.description();
        a.number = e.number();
        a.line = e.line();
    } catch (const std::bad_alloc&) {
        a.description = "Out of memory";
        a.number = err::OutOfMemory;
    } catch (const std::out_of_range& e) {
        a.description = std::string("Subscript out of range: ") + e.what();
        a.number = err::SubscriptRange;
    } catch (const std::exception& e) {
        a.description = e.what();
        a.number = err::InvalidCall;
    } catch (...) {
        a.description = "Unknown error";
        a.number = err::InvalidCall;
    }
    return a;
}

}  // namespace kestrune
