// Feeds arbitrary bytes to the dog-name import reader and checks what it hands on: heats 1
// to 100, boxes 1 to 8, names that are not empty and not too long, nothing after an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "events/event_document.h"
#include "events/import_dogs.h"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Import_Result r = Parse_Import(std::string_view(reinterpret_cast<const char*>(data), size));
    if (r.error && (!r.steps.empty() || r.error_line < 1)) std::abort();
    for (const Import_Step& s : r.steps) {
        if (s.heat < 1 || s.heat > kEventHeats) std::abort();
        if (s.kind == Import_Step::Kind::Name) {
            if (s.box < 1 || s.box > kEventBoxes || s.name.empty()) std::abort();
            if (Event_Text(s.name) != s.name) std::abort();
        }
    }
    return 0;
}
