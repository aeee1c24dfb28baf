// The header text is serialised at every header rewrite and parsed at every open. Each
// figure stands beside pugixml's own save/load of the same document as the bare baseline.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "core/globals.h"
#include "header/xml_header.h"

using namespace kestrune;

namespace {

// A recording's header with the dog-race section filled as after a heat.
std::string recording_text() {
    // The flag is a global and nothing here sets it back, so dog-race mode stays on for every
    // benchmark that runs after the first call.
    g_Dog_Race_Mode = true;
    Cls_XML_header h;
    h.rgb(true);
    h.Create_Header();
    // The event name carries bytes above 0x7F, so the serialised text includes non-ASCII content;
    // the bare pugixml benchmarks load the same text as Latin-1.
    h.Kest_event("Spring Cup \xC3\x85sa");
    h.Kest_Heat_Name("Heat 3");
    // Six boxes, numbered 1 to 6, each with a name, a time and a frame: box 1 gets 31000 + 37 =
    // 31037 and frame 401, box 6 gets 31222 and frame 406.
    for (int16_t box = 1; box <= 6; ++box) {
        h.Kest_Dog_name(box, "Dog " + std::to_string(box));
        h.Kest_Heat_time(box, false, 31000 + box * 37);
        h.Kest_heat_frame(box, static_cast<int16_t>(400 + box));
    }
    return h.XML_string();
}

void BM_XML_string_get(benchmark::State& state) {
    Cls_XML_header h;
    // The text is loaded once before the loop, so each iteration times only the serialisation.
    h.XML_string(recording_text());
    for (auto _ : state) {
        std::string t = h.XML_string();
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_XML_string_get);

void BM_bare_pugixml_save(benchmark::State& state) {
    const std::string text = recording_text();
    pugi::xml_document doc;
    // The document is parsed once outside the loop with full parsing and whitespace-only text
    // kept; the loop then saves it with format_raw, which adds no indentation.
    doc.load_buffer(text.data(), text.size(), pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_latin1);
    for (auto _ : state) {
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw, pugi::encoding_latin1);
        // str() returns a copy of the stream's contents, so that copy is part of each iteration's
        // time.
        benchmark::DoNotOptimize(out.str().data());
    }
}
BENCHMARK(BM_bare_pugixml_save);

void BM_XML_string_set(benchmark::State& state) {
    const std::string text = recording_text();
    Cls_XML_header h;
    for (auto _ : state) {
        // Each iteration replaces the header's content with the same text; the Has_XML() result is
        // kept so the parse cannot be optimised away.
        h.XML_string(text);
        benchmark::DoNotOptimize(h.Has_XML());
    }
}
BENCHMARK(BM_XML_string_set);

void BM_bare_pugixml_load(benchmark::State& state) {
    const std::string text = recording_text();
    pugi::xml_document doc;
    for (auto _ : state) {
        // Loading into the same document discards the previous parse, so every iteration parses
        // the whole text from scratch.
        auto r = doc.load_buffer(text.data(), text.size(), pugi::parse_full | pugi::parse_ws_pcdata,
                                 pugi::encoding_latin1);
        benchmark::DoNotOptimize(r.status);
    }
}
BENCHMARK(BM_bare_pugixml_load);

void BM_box_property_write_read(benchmark::State& state) {
    Cls_XML_header h;
    h.XML_string(recording_text());
    int32_t t = 0;
    for (auto _ : state) {
        // The pre-increment writes a new value each time (1, 2, 3, ...), and the read straight
        // after it times a write-then-read round trip on box 3.
        h.Kest_Heat_time(3, false, ++t);
        benchmark::DoNotOptimize(h.Kest_Heat_time(3, false));
    }
}
BENCHMARK(BM_box_property_write_read);

}  // namespace

BENCHMARK_MAIN();
