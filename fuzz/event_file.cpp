// Feeds arbitrary bytes to the event document as an event file, reads every element the
// program reads, writes the names it writes, and checks that a loaded document writes
// stable bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "events/event_document.h"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Event_Document d;
    if (d.Load_Bytes(std::string_view(reinterpret_cast<const char*>(data), size))) {
        if (!d.empty() || !d.Serialize().empty()) std::abort();
        return 0;
    }
    const std::string bytes = d.Serialize();
    Event_Document again;
    if (again.Load_Bytes(bytes) || again.Serialize() != bytes) std::abort();

    d.Text(Event_Document::Path_event_name());
    d.Text(Event_Document::Path_event_day());
    for (int h : {0, 1, 2, 50, 100, 101}) {
        d.Text(Event_Document::Path_heat(h, "heat_name"));
        d.Text(Event_Document::Path_heat(h, "heat_length"));
        d.Text(Event_Document::Path_heat(h, "heat_time"));
        for (int b = 0; b <= 9; ++b) d.Text(Event_Document::Path_dog(h, b));
    }
    const std::string name = "Zo\xC3\xAB \xE2\x82\xAC";
    if (d.Write(Event_Document::Path_dog(1, 1), name) && d.Text(Event_Document::Path_dog(1, 1)) != name)
        std::abort();
    d.Write(Event_Document::Path_event_name(), std::string(400, 'e'));
    d.Serialize();
    return 0;
}
