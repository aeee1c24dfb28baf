#pragma once
// A print server (CUPS) of the test's own: cupsd runs in the foreground from a temporary
// folder with its own configuration, spool, cache, logs and a Unix socket there, and the
// test process (the client library and Qt's print support with it) talks to it alone
// (CUPS_SERVER). Its queues print to files: each has a small PPD of its own paper (A4 or
// Letter) whose filter hands a PDF on unchanged, so the file a job leaves is the PDF the
// program sent. The daemon ends with the object, and with the test process whatever way
// that ends. A test that cannot start it fails (Print_Server_Test).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QSizeF>
#include <string>
#include <vector>

#include "tests/support/test_scope.h"

namespace kestrune::ktest {

class Private_Print_Server {
public:
    Private_Print_Server();
    ~Private_Print_Server();
    Private_Print_Server(const Private_Print_Server&) = delete;
    Private_Print_Server& operator=(const Private_Print_Server&) = delete;

    // True when the daemon runs and answers on its socket; why not in error().
    bool ok() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& socket() const { return socket_; }

    // A queue that accepts jobs and writes each to its file; `paper` is "A4" or "Letter".
    bool add_queue(const std::string& name, const std::string& paper);
    bool set_default(const std::string& name);
    // The queue refuses new jobs (cupsreject).
    bool refuse(const std::string& name);
    // What the print system's own client (lp) is told when it sends a job to the queue now,
    // in the language of this process's locale, as the server words it: the reason a print
    // that the server does not take is refused with.
    std::string client_refusal(const std::string& queue) const;
    // The queue is stopped (cupsdisable): jobs wait in it.
    bool stop_queue(const std::string& name);
    bool remove_queue(const std::string& name);
    // The daemon ends; the queues' files stay.
    void stop();

    // The file the queue's jobs are written to.
    std::string output(const std::string& name) const;
    // Waits (at most 20 s) until the server has no job left to do; false when it still has.
    bool wait_idle() const;
    // The titles of the server's jobs of the queue, finished or not, oldest first.
    std::vector<std::string> job_titles(const std::string& name) const;
    // The daemon's error log (for a failure message).
    std::string log() const;

private:
    bool lp(const std::string& command_line) const;
    std::string dir_;
    std::string socket_;
    std::string error_;
    pid_t pid_ = -1;
    std::string saved_server_;
    bool had_server_ = false;
};

// The size of a PDF file's first page in points, as pdfinfo reads its media box; empty
// when the file cannot be read.
QSizeF pdf_page_points(const std::string& pdf);

// Makes the program print through the running server: the system's list of printers in
// place of the test scope's single name, and a fresh program printer that follows the
// server's default queue. After the test: reset_program_printer().
void use_print_server();
// Two A4 queues, "kestrune_a4" the default and "kestrune_other"; the program printer
// takes the default.
void take_default_queue(Private_Print_Server& server);

// The fixture of a test that prints through the private print server: the program scope,
// the server (started before each test; a failure to start fails the test), the system's
// list of printers in place of the scope's single name, and a fresh program printer that
// follows the server's default queue.
class Print_Server_Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void take_default_queue() { ktest::take_default_queue(server); }
    test::Program_Scope env;
    Private_Print_Server server;
};

// The ways a print fails at the print server, as an operator meets them.
enum class Print_Break {
    Refused,  // the queue the program prints to refuses jobs (cupsreject)
    Deleted,  // that queue was deleted, another one stays
    Stopped,  // the print server stopped; the printer dialog (it comes, as no printer is
              // listed) is confirmed on the printer as it stands
};
std::string to_string(Print_Break b);
// Words of the reason the operator is given after "the printer kestrune_a4 did not take the
// job: " once printing broke the way given: for a refused or deleted queue the server's own,
// as the print system's client was told them (Private_Print_Server::client_refusal) when
// break_printing broke it, in whatever language the locale speaks.
std::string reason_words(Print_Break b);

// Makes a print fail at the server in the way given (after take_default_queue).
void break_printing(Private_Print_Server& server, Print_Break b);

class Print_Break_Test : public Print_Server_Test, public ::testing::WithParamInterface<Print_Break> {
protected:
    void break_printing() { ktest::break_printing(server, GetParam()); }
};

#define KTEST_ALL_PRINT_BREAKS                                                                          \
    ::testing::Values(::kestrune::ktest::Print_Break::Refused, ::kestrune::ktest::Print_Break::Deleted, \
                      ::kestrune::ktest::Print_Break::Stopped),                                         \
        [](const auto& info) { return ::kestrune::ktest::to_string(info.param); }

}  // namespace kestrune::ktest
