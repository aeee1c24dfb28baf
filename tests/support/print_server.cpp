/*
 * Runs a private CUPS daemon from a temporary folder for the print tests, with queues whose filter
 * passes each PDF job unchanged to a file under out/. The constructor writes the configuration,
 * the filter and two PPDs, forks cupsd, then waits for its socket to accept and points both
 * CUPS_SERVER and the CUPS client library at it; the destructor stops the daemon, restores the
 * environment and removes the folder. Queue changes go through the lpadmin, cupsreject and
 * cupsdisable tools, whose output collects in a command log, while job listings use the CUPS API.
 * break_printing stores the words lp reports for a refused or deleted queue in a static string,
 * and reason_words later reads that string, so break_printing must run first.
 */
#include "tests/support/print_server.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <thread>

#include "core/printing.h"
#include "tests/support/pdf_pages.h"

namespace kestrune::ktest {

namespace {

// The ofstream temporary is flushed and closed at the end of its statement, before chmod sets the
// mode that umask would otherwise narrow; failures are not reported.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// A missing file gives an empty string, so log() still works when a log was never written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Single quotes keep a path or queue name that contains spaces as one shell argument.
std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// A PPD of one paper size, the other offered too; no filter of a system package is needed.
std::string ppd_text(const std::string& paper, const std::string& filter) {
    // Only "Letter" selects the Letter defaults; any other value selects A4.
    const bool letter = paper == "Letter";
    const std::string def = letter ? "Letter" : "A4";
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"KESTTEST.PPD\"\n"
           "*Manufacturer: \"Kestrune\"\n"
           "*Product: \"(Kestrune test queue)\"\n"
           "*ModelName: \"Kestrune test queue\"\n"
           "*ShortNickName: \"Kestrune test queue\"\n"
           "*NickName: \"Kestrune test queue\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*ColorDevice: True\n"
           "*cupsFilter: \"application/pdf 0 " + filter + "\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: " + def + "\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: " + def + "\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: " + def + "\n"
           "*ImageableArea A4/A4: \"18 18 577 824\"\n"
           "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n"
           "*DefaultPaperDimension: " + def + "\n"
           "*PaperDimension A4/A4: \"595 842\"\n"
           "*PaperDimension Letter/US Letter: \"612 792\"\n";
}

// True once a connection on the socket is accepted, which is taken as the sign that cupsd is
// ready; a path longer than sun_path is cut by snprintf.
bool answers(const std::string& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Private_Print_Server::Private_Print_Server() {
    char tmpl[] = "/tmp/kestrune-cups.XXXXXX";
    // mkdtemp replaces the X's and creates the folder with mode 0700.
    if (!::mkdtemp(tmpl)) {
        error_ = "no temporary folder for the print server";
        return;
    }
    dir_ = tmpl;
    // Run as root, the daemon runs the jobs' filters as lp: they must reach the folder.
    ::chmod(dir_.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "log", "out", "src", "filter"})
        std::filesystem::create_directory(dir_ + "/" + sub);
    ::chmod((dir_ + "/out").c_str(), 0777);
    socket_ = dir_ + "/cups.sock";

    // CUPS gives a filter the job file as its sixth argument when one exists, and otherwise the
    // data on standard input.
    write_file(dir_ + "/filter/pdf-through", "#!/bin/sh\n# The PDF goes to the device as it came.\n"
                                             "if [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n",
               0755);
    write_file(dir_ + "/src/A4.ppd", ppd_text("A4", dir_ + "/filter/pdf-through"));
    write_file(dir_ + "/src/Letter.ppd", ppd_text("Letter", dir_ + "/filter/pdf-through"));

    // The daemon listens only on the socket inside the folder, with no browsing or web interface,
    // and allows every request, including the /admin ones that lpadmin sends.
    write_file(dir_ + "/cupsd.conf", "Listen " + socket_ + "\n"
                                     "LogLevel info\n"
                                     "WebInterface No\n"
                                     "Browsing No\n"
                                     "DefaultAuthType None\n"
                                     "JobRetryLimit 0\n"
                                     "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                     "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n");
    std::string files = "ServerRoot " + dir_ + "\n"
                        "RequestRoot " + dir_ + "/spool\n"
                        "TempDir " + dir_ + "/spool\n"
                        "CacheDir " + dir_ + "/cache\n"
                        "StateDir " + dir_ + "/state\n"
                        "ErrorLog " + dir_ + "/log/error_log\n"
                        "AccessLog " + dir_ + "/log/access_log\n"
                        "PageLog " + dir_ + "/log/page_log\n"
                        "FileDevice Yes\n"
                        "ServerBin /usr/lib/cups\n"
                        "DataDir /usr/share/cups\n";
    // As root, jobs run as lp; otherwise the daemon runs as the current user and group, and that
    // group is also made the system group so the same user may administer the queues.
    if (::geteuid() == 0) {
        files += "User lp\nGroup lp\nSystemGroup root\n";
    } else {
        const passwd* me = ::getpwuid(::geteuid());
        const group* g = ::getgrgid(::getegid());
        if (me) files += std::string("User ") + me->pw_name + "\n";
        if (g) files += std::string("Group ") + g->gr_name + "\nSystemGroup " + g->gr_name + "\n";
    }
    write_file(dir_ + "/cups-files.conf", files);

    const std::string conf = dir_ + "/cupsd.conf";
    const std::string files_conf = dir_ + "/cups-files.conf";
    const std::string out_log = dir_ + "/log/stdout";
    // The parent's id is read before fork so that the child can detect that the parent ended
    // before prctl took effect.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        error_ = "the print server could not be started (fork)";
        return;
    }
    if (pid_ == 0) {
        // The daemon ends with the test process, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that has already gone would never send the death signal, so the child exits
        // instead of leaving a daemon behind.
        if (::getppid() != parent) ::_exit(127);
        // The daemon's own output goes to log/stdout, which becomes part of the error text if it
        // exits early.
        const int fd = ::open(out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files_conf.c_str(), static_cast<char*>(nullptr));
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files_conf.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Bounded: the daemon answers within a fraction of a second on an idle machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 20 ms; a daemon that has exited is reaped and pid_ set to -1 so stop() sends it
    // nothing, whereas on timeout pid_ stays set for the destructor to stop.
    while (!answers(socket_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "the print server (cupsd, package cups-daemon) did not start: " + read_file(out_log) + log();
            return;
        }
        if (std::chrono::steady_clock::now() > until) {
            error_ = "the print server did not answer on " + socket_ + " within 20 s: " + log();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The earlier value is kept so that the destructor can restore it.
    if (const char* s = std::getenv("CUPS_SERVER")) {
        had_server_ = true;
        saved_server_ = s;
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // Sets the server for this process's CUPS calls, alongside the environment that the child
    // commands read.
    cupsSetServer(socket_.c_str());
}

// The daemon is stopped before the environment is restored and the folder removed; socket_ is set
// whenever the folder was made.
Private_Print_Server::~Private_Print_Server() {
    stop();
    if (!socket_.empty()) {
        if (had_server_)
            ::setenv("CUPS_SERVER", saved_server_.c_str(), 1);
        else
            ::unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
}

// Sends SIGTERM, waits up to 10 s, then SIGKILL and a blocking wait; pid_ = -1 makes every later
// call return at once.
void Private_Print_Server::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

bool Private_Print_Server::lp(const std::string& command_line) const {
    // True only on exit status 0; all output is appended to log/commands, which log() returns.
    const std::string cmd = command_line + " >>" + shell_word(dir_ + "/log/commands") + " 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool Private_Print_Server::add_queue(const std::string& name, const std::string& paper) {
    // -E enables the queue and lets it accept jobs, and the device is the file named by
    // output(name).
    return lp("lpadmin -h " + shell_word(socket_) + " -p " + shell_word(name) + " -v " +
              shell_word("file://" + output(name)) + " -P " + shell_word(dir_ + "/src/" + paper + ".ppd") + " -E");
}

bool Private_Print_Server::set_default(const std::string& name) {
    return lp("lpadmin -h " + shell_word(socket_) + " -d " + shell_word(name));
}

bool Private_Print_Server::refuse(const std::string& name) {
    return lp("cupsreject -h " + shell_word(socket_) + " " + shell_word(name));
}

bool Private_Print_Server::stop_queue(const std::string& name) {
    return lp("cupsdisable -h " + shell_word(socket_) + " " + shell_word(name));
}

bool Private_Print_Server::remove_queue(const std::string& name) {
    return lp("lpadmin -h " + shell_word(socket_) + " -x " + shell_word(name));
}

std::string Private_Print_Server::output(const std::string& name) const { return dir_ + "/out/" + name + ".pdf"; }

// Checks the active jobs every 20 ms for up to 20 s; true as soon as none remain, false on
// timeout.
bool Private_Print_Server::wait_idle() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active, jobs);
        if (active == 0) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Job titles from all of the queue's jobs in ascending job id, with an empty string for a job
// without a title.
std::vector<std::string> Private_Print_Server::job_titles(const std::string& name) const {
    std::vector<std::pair<int, std::string>> listed;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.c_str(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i) listed.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(n, jobs);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> titles;
    for (auto& job : listed) titles.push_back(std::move(job.second));
    return titles;
}

std::string Private_Print_Server::log() const {
    return read_file(dir_ + "/log/error_log") + read_file(dir_ + "/log/commands");
}

// pdfinfo prints the MediaBox as x0 y0 x1 y1, so "0.00 0.00 595.00 842.00" gives 595 by 842
// points; any number that does not parse gives an empty size.
QSizeF pdf_page_points(const std::string& pdf) {
    const std::string info = run_command("pdfinfo -box '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("MediaBox:");
    if (at == std::string::npos) return {};
    // pdfinfo writes a decimal point whatever the locale: read in the same way.
    double box[4] = {};
    const char* p = info.c_str() + at + 9;
    const char* const end = info.c_str() + info.size();
    for (double& v : box) {
        while (p < end && *p == ' ') ++p;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc()) return {};
        p = next;
    }
    return {box[2] - box[0], box[3] - box[1]};
}

void use_print_server() {
    set_installed_printers(std::nullopt);
    reset_program_printer();
}

void Print_Server_Test::SetUp() {
    // An ASSERT in SetUp ends the test with the server's error before the program touches
    // printers.
    ASSERT_TRUE(server.ok()) << server.error();
    use_print_server();
}

void Print_Server_Test::TearDown() { reset_program_printer(); }

// Two A4 queues with kestrune_a4 as the default; the program must then follow that default, and
// break_printing later acts on that queue.
void take_default_queue(Private_Print_Server& server) {
    ASSERT_TRUE(server.add_queue("kestrune_a4", "A4")) << server.log();
    ASSERT_TRUE(server.add_queue("kestrune_other", "A4")) << server.log();
    ASSERT_TRUE(server.set_default("kestrune_a4")) << server.log();
    Follow_Default_Printer();
    ASSERT_EQ(Program_Printer().printerName().toStdString(), "kestrune_a4");
}

// "?" covers any value outside the three named breaks.
std::string to_string(Print_Break b) {
    switch (b) {
        case Print_Break::Refused: return "Refused";
        case Print_Break::Deleted: return "Deleted";
        case Print_Break::Stopped: return "Stopped";
    }
    return "?";
}

namespace {

// The server's words for the last break, as its client was told them.
std::string& refusal_said() {
    // One string kept across tests: break_printing writes it and reason_words reads it.
    static std::string words;
    return words;
}

}  // namespace

// Sends a small text job with lp and returns the end of what lp prints: "lp: Error - words\n"
// becomes "words", taking only its last line, then dropping a leading "lp: " and everything up to
// the first " - ".
std::string Private_Print_Server::client_refusal(const std::string& queue) const {
    const std::string job = dir_ + "/src/job.txt";
    write_file(job, "Kestrune\n");
    std::string said = run_command("lp -h " + shell_word(socket_) + " -d " + shell_word(queue) + " " +
                                   shell_word(job) + " 2>&1");
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    // "lp: <words>", or "lp: Error - <words>" (in the locale's language).
    if (const size_t at = said.rfind('\n'); at != std::string::npos) said.erase(0, at + 1);
    if (said.rfind("lp: ", 0) == 0) said.erase(0, 4);
    if (const size_t dash = said.find(" - "); dash != std::string::npos) said.erase(0, dash + 3);
    return said;
}

// A stopped server gets fixed words with a leading space; any other break gets the stored words,
// which stay empty until break_printing has stored some.
std::string reason_words(Print_Break b) {
    if (b == Print_Break::Stopped) return " does not answer";
    return refusal_said();
}

// Refused and Deleted change kestrune_a4 and then record what lp says about it, asserting that it
// said something; Stopped ends the daemon and installs a printer dialog that accepts the current
// printer, copies and layout unchanged.
void break_printing(Private_Print_Server& server, Print_Break b) {
    switch (b) {
        case Print_Break::Refused:
            ASSERT_TRUE(server.refuse("kestrune_a4")) << server.log();
            refusal_said() = server.client_refusal("kestrune_a4");
            ASSERT_FALSE(refusal_said().empty()) << server.log();
            break;
        case Print_Break::Deleted:
            ASSERT_TRUE(server.remove_queue("kestrune_a4")) << server.log();
            refusal_said() = server.client_refusal("kestrune_a4");
            ASSERT_FALSE(refusal_said().empty()) << server.log();
            break;
        case Print_Break::Stopped:
            server.stop();
            set_printer_dialog([](QWidget*, const QPrinter& current, Printer_Choice& choice) {
                choice.printer_name = current.printerName().toStdString();
                choice.copies = current.copyCount();
                choice.orientation = current.pageLayout().orientation();
                choice.page_size = current.pageLayout().pageSize();
                return true;
            });
            break;
    }
}

}  // namespace kestrune::ktest
