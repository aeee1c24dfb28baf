#include "platform/print_server.h"

#include <cups/cups.h>

#include <memory>

namespace kestrune::print_server {

namespace {

struct Http_Close {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, Http_Close>;

// A connection of its own for each question: a server restarted since the last one is met
// anew, and a server that is not there is known at once (a bounded wait of 5 s).
Connection connect_server() {
    return Connection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr));
}

std::string server_not_answering() {
    return std::string("the print server ") + cupsServer() + " does not answer";
}

struct Ipp_Delete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

}  // namespace

std::string Default_Queue() {
    const Connection http = connect_server();
    if (!http) return {};
    cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
    if (!dest) return {};
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    return name;
}

std::optional<Queue_Paper> Queue_Default_Paper(const std::string& queue) {
    const Connection http = connect_server();
    if (!http || queue.empty()) return std::nullopt;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"media-default", "orientation-requested-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    // cupsDoRequest frees the request.
    const std::unique_ptr<ipp_t, Ipp_Delete> answer(cupsDoRequest(http.get(), request, "/"));
    if (!answer || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return std::nullopt;
    ipp_attribute_t* media = ippFindAttribute(answer.get(), "media-default", IPP_TAG_ZERO);
    const char* media_name = media ? ippGetString(media, 0, nullptr) : nullptr;
    if (!media_name) return std::nullopt;
    pwg_media_t* size = pwgMediaForPWG(media_name);
    if (!size) size = pwgMediaForLegacy(media_name);
    if (!size || size->width <= 0 || size->length <= 0) return std::nullopt;
    Queue_Paper paper;
    paper.media = media_name;
    paper.width_mm = size->width / 100.0;
    paper.length_mm = size->length / 100.0;
    if (ipp_attribute_t* o = ippFindAttribute(answer.get(), "orientation-requested-default", IPP_TAG_ENUM)) {
        const int v = ippGetInteger(o, 0);
        paper.landscape = v == IPP_ORIENT_LANDSCAPE || v == IPP_ORIENT_REVERSE_LANDSCAPE;
    }
    return paper;
}

int Submit_Pdf(const std::string& queue, const std::string& path, const std::string& title,
               const std::vector<Job_Option>& options, std::string& reason) {
    const Connection http = connect_server();
    if (!http) {
        reason = server_not_answering();
        return 0;
    }
    cups_option_t* opts = nullptr;
    int count = 0;
    for (const Job_Option& o : options) count = cupsAddOption(o.name.c_str(), o.value.c_str(), count, &opts);
    const int job = cupsPrintFile2(http.get(), queue.c_str(), path.c_str(), title.c_str(), count, opts);
    cupsFreeOptions(count, opts);
    if (job > 0) return job;
    reason = cupsLastErrorString() ? cupsLastErrorString() : "";
    // The client library asks for the queue before it makes the job, and a queue that is not
    // there comes back as a system error of its own: the server's own words are asked for.
    cups_dest_t* dest = cupsGetNamedDest(http.get(), queue.c_str(), nullptr);
    if (dest) {
        cupsFreeDests(1, dest);
    } else if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        reason = cupsLastErrorString() ? cupsLastErrorString() : "The printer or class does not exist.";
    }
    if (reason.empty()) reason = "the print server did not take the job";
    return 0;
}

}  // namespace kestrune::print_server
