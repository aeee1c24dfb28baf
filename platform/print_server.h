#pragma once
// The system's print server (CUPS), through its own client library: which queue is the
// default, the paper a queue prints on when a job names none, and handing a PDF file to a
// queue as one job, judged by what the server answered. The server is the one the client
// library is set to (CUPS_SERVER, the client configuration, or the local default).
#include <optional>
#include <string>
#include <vector>

namespace kestrune::print_server {

// The queue the system prints to by default; "" when the server names none or does not answer.
std::string Default_Queue();

// The paper a queue takes for a job that names none.
struct Queue_Paper {
    std::string media;       // the server's name of it, e.g. "iso_a4_210x297mm"
    double width_mm = 0;     // the sheet as it lies in portrait
    double length_mm = 0;
    bool landscape = false;  // the queue turns pages to landscape by default
};

// The queue's default paper and orientation; std::nullopt when the server does not answer,
// knows no such queue, or names no default paper for it.
std::optional<Queue_Paper> Queue_Default_Paper(const std::string& queue);

struct Job_Option {
    std::string name;
    std::string value;
};

// Hands the PDF file at `path` to `queue` as one job named `title`, with the options. The
// job's number (above 0) when the server took it: a job waiting in a stopped queue counts.
// 0 when it did not, with the reason in `reason`: the server's own words where it gave
// some (a queue that refuses jobs, a queue that does not exist), or that the server did
// not answer.
int Submit_Pdf(const std::string& queue, const std::string& path, const std::string& title,
               const std::vector<Job_Option>& options, std::string& reason);

}  // namespace kestrune::print_server
