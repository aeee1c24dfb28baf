/*
 * Ends the run and keeps a list of running processes. End_Process and Unload_All_Forms call the
 * hooks set through set_exit_process and set_quit_program. Without a hook, End_Process flushes
 * stdio and exits at once, and Unload_All_Forms calls QCoreApplication::quit. Kill_dumps finds the
 * CrashDumps folder and hands it to Kill_dumps_In, which collects every matching file before
 * deleting any. Refresh_Process_List fills g_Process_Paths from index 1 on, and Count_Process
 * scans that array.
 */
#include "core/shutdown.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/form_registry.h"
#include "core/init.h"
#include "core/trace.h"

namespace kestrune {

namespace fs = std::filesystem;

std::array<std::string, kProcessListSize + 1> g_Process_Paths;
int16_t g_Process_Count = 0;

namespace {
std::function<void(int)> g_exit_process;
std::function<void()> g_quit_program;
}  // namespace

void set_exit_process(std::function<void(int)> fn) { g_exit_process = std::move(fn); }
void set_quit_program(std::function<void()> fn) { g_quit_program = std::move(fn); }

void End_Process(int code) {
    if (g_exit_process) {
        g_exit_process(code);
        return;
    }
    // std::_Exit runs no atexit handlers and flushes no streams, so buffered output is flushed
    // here first or it is lost.
    std::fflush(nullptr);
    std::_Exit(code);
}

void Kill_dumps_In(const std::string& folder, const std::string& app_name) {
    Trace("my_Appname = " + app_name);
    try {
        std::error_code ec;
        // The folder itself must be a real folder, not a link to somewhere else.
        fs::file_status st = fs::symlink_status(folder, ec);
        if (ec || !fs::is_directory(st)) throw RuntimeError(err::PathNotFound, "Path not found: " + folder);
        // Paths are gathered first and deleted after the loop, so the directory is never changed
        // while it is being iterated.
        std::vector<std::string> doomed;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            // symlink_status: a link is never followed, whatever it points at.
            if (!fs::is_regular_file(it->symlink_status(ec)) || ec) {
                // The entry's error is cleared so that one unreadable entry neither ends the loop
                // nor reaches the DeviceIO throw below.
                ec.clear();
                continue;
            }
            std::string name = it->path().filename().string();
            if (name.find(app_name) != std::string::npos) doomed.push_back(folder + "/" + name);
        }
        if (ec) throw RuntimeError(err::DeviceIO, ec.message());
        for (const auto& path : doomed) {
            Trace("About to kill " + path);
            Kill_File(path);
        }
    } catch (...) {
        Trace("Kill_dump_err:");
    }
}

void Kill_dumps(const std::string& app_name) {
    std::string folder;
    try {
        folder = Get_AppUserData_Folder() + "/CrashDumps";
    } catch (...) {
        Trace("my_Appname = " + app_name);
        Trace("Kill_dump_err:");
        return;
    }
    Kill_dumps_In(folder, app_name);
}

void Unload_All_Forms() {
    int n = Loaded_Form_Count();
    while (n >= 1) {
        Unload_Form_At(n - 1);
        const int now = Loaded_Form_Count();
        if (now == n) break;  // the window refused, or loaded itself again
        // min covers an unload that also unloads other windows: with 5 loaded, unloading index 4
        // may leave 2, and the loop goes on with n = 2, at index 1.
        n = std::min(n - 1, now);
    }
    if (Loaded_Form_Count() == 0) {
        if (g_quit_program)
            g_quit_program();
        else if (QCoreApplication::instance())
            QCoreApplication::quit();
    }
}

void Refresh_Process_List_From(const std::string& proc_root) {
    std::error_code ec;
    for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
        // This is checked before the increment, so the count stops at 200 and the write at index
        // g_Process_Count stays inside the 201-slot array.
        if (g_Process_Count >= kProcessListSize) return;  // the list is full
        const std::string name = it->path().filename().string();
        // Only all-digit entries are process folders; entries such as "self" are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code lec;
        fs::path exe = fs::read_symlink(it->path() / "exe", lec);
        if (lec || exe.empty()) continue;  // not ours to read, or a kernel thread
        // The count is raised before the store, so the first path lands at index 1.
        ++g_Process_Count;
        g_Process_Paths[static_cast<size_t>(g_Process_Count)] = exe.string();
    }
}

void Refresh_Process_List() { Refresh_Process_List_From("/proc"); }

int16_t Count_Process(const std::string& name) {
    int16_t n = 0;
    // All 200 slots are scanned, not just the first g_Process_Count; empty slots never match.
    for (int i = 1; i <= kProcessListSize; ++i) {
        const std::string& p = g_Process_Paths[static_cast<size_t>(i)];
        if (!p.empty() && p.find(name) != std::string::npos) ++n;
    }
    return n;
}

}  // namespace kestrune
