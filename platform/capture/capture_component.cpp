/*
 * Implements the capture component: it selects a numbered source, holds that source's format list
 * and selection, answers text properties, and fans each frame out to the registered sinks. All
 * state lives in Impl. SelectSource must come before format queries and SetFormat, and SetFormat
 * must come before Run. Run hands the source a FrameHandler whose callbacks capture a generation
 * number; stop and a failed start bump the generation, so callbacks from an older run are ignored.
 * A source swapped out during a frame delivery is kept alive and released later from the event
 * loop. A process-wide optional source table replaces device discovery when it is set.
 */
#include "platform/capture/capture_component.h"

#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/capture/capture_source.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/test_pattern.h"
#include "platform/capture/v4l2_device.h"
#include "platform/number_text.h"

namespace kestrune::capture {

namespace {

// KESTRUNE_VERSION must expand to a string literal, since it is joined to the neighbouring
// literals at compile time.
constexpr const char* kBuildText = "Kestrune capture layer " KESTRUNE_VERSION " (V4L2, test pattern)";

// A function-local static shared by every component. An empty optional means the real list: the
// discovered devices plus the test pattern.
std::optional<std::vector<PatternSourceEntry>>& source_table() {
    static std::optional<std::vector<PatternSourceEntry>> table;
    return table;
}

// Whole number (the program's number rule, no fraction); false for anything else.
bool parse_int(const std::string& s, long long& out) {
    int64_t v = 0;
    // Refuses fractions and anything outside int64; callers apply their own narrower ranges
    // afterwards.
    if (Read_Number_Text(s, INT64_MIN, INT64_MAX, v, Fraction::Refuse) != Number_Read::Ok) return false;
    out = v;
    return true;
}

}  // namespace

void set_source_table(std::optional<std::vector<PatternSourceEntry>> table) {
    source_table() = std::move(table);
}

std::vector<std::string> source_names() {
    std::vector<std::string> names;
    if (source_table()) {
        for (const auto& s : *source_table()) names.push_back(s.name);
        return names;
    }
    // Devices are discovered afresh on every call, as open_source also does, so the numbering
    // follows whatever devices are present at that moment. The test pattern always follows the
    // last device.
    for (const auto& d : v4l2::discover_devices()) names.push_back(d.card);
    names.push_back(kTestPatternName);
    return names;
}

namespace detail {

std::unique_ptr<Source> open_source(int number, std::string& why_not) {
    // Numbers are 1-based; zero and negatives are rejected before any indexing.
    if (number < 1) {
        why_not = "no source number " + std::to_string(number);
        return nullptr;
    }
    if (source_table()) {
        const auto& t = *source_table();
        if (size_t(number) > t.size()) {
            why_not = "no source number " + std::to_string(number);
            return nullptr;
        }
        // The pattern source receives a pointer into the static table, so the table must outlive
        // that source.
        return make_pattern_source(t[number - 1].name, &t[number - 1], number);
    }
    const auto devices = v4l2::discover_devices();
    if (size_t(number) <= devices.size()) return make_v4l2_source(devices[number - 1].path, number);
    // With two devices, number 3 is the test pattern and number 4 fails.
    if (size_t(number) == devices.size() + 1) return make_pattern_source(kTestPatternName, nullptr, number);
    why_not = "no source number " + std::to_string(number);
    return nullptr;
}

}  // namespace detail

struct CaptureComponent::Impl {
    // Sinks paired with their cookies in Advise order; frames reach them in that order.
    std::vector<std::pair<uint32_t, FrameSink>> sinks;
    // Starts at 1, and Advise skips 0 on wraparound, so 0 is never handed out.
    uint32_t next_cookie = 1;

    std::unique_ptr<detail::Source> source;
    // Sources replaced inside a frame callback: still on the call stack of that frame, so
    // they are released from the event loop once no delivery is in progress.
    std::vector<std::unique_ptr<detail::Source>> retired;
    // Serves only as the context for the queued release of retired sources. Qt drops queued calls
    // whose context object has been destroyed, so none run after Impl is gone.
    std::unique_ptr<QObject> ctx = std::make_unique<QObject>();
    // Nesting depth of deliver; a nonzero value means a frame is still on the call stack.
    int delivering = 0;
    int source_number = 0;
    std::vector<VideoFormat> formats;
    int selected = -1;
    int max_fps = 0;

    bool running = false;
    std::optional<VideoFormat> running_format;
    int64_t limit_duration = 0;  // frame duration the limit works on (0: keep all)
    // Bumped by Run, stop and a failed start. Callbacks compare their captured value against it,
    // so frames from an earlier run are ignored.
    uint64_t generation = 0;
    // Minimum byte length of a frame in the running format. It is 0 for MJPEG, where only empty
    // frames are dropped.
    size_t required = 0;

    std::string last_error;
    CaptureStats stats;

    // Records the text for LastError before throwing, so every throwing path also updates
    // last_error.
    [[noreturn]] void fail(const std::string& text) {
        last_error = text;
        throw CaptureError(text);
    }
    void need_source(const char* what) {
        if (!source) fail(std::string(what) + ": no source selected");
    }

    void stop() {
        if (!running) return;
        running = false;
        // Bumping the generation turns any frame the source has already queued into a no-op in
        // deliver.
        ++generation;
        if (source) source->stop();
    }

    void deliver(const detail::RawFrame& raw, uint64_t gen) {
        if (!running || gen != generation) return;
        // Example: 640x480 YUYV with stride 1280 needs 1280*479 + 640*2 = 614400 bytes; a shorter
        // frame only counts as dropped_short.
        if (raw.data == nullptr || raw.length < required ||
            (required == 0 && raw.length == 0)) {
            ++stats.dropped_short;
            return;
        }
        Frame f;
        f.data = raw.data;
        f.length = raw.length;
        f.format = *running_format;
        f.tick = raw.tick;
        f.local_ms = raw.local_ms;
        f.sequence = raw.sequence;
        f.device_number = source_number;
        ++stats.delivered;
        // A copy, so a sink may advise or unadvise during the call.
        const auto current = sinks;
        ++delivering;
        for (const auto& [cookie, sink] : current) {
            if (!running || gen != generation) break;  // stopped inside a sink
            // A sink unadvised by an earlier one during this frame is not called.
            const bool advised = std::any_of(sinks.begin(), sinks.end(),
                                             [c = cookie](const auto& p) { return p.first == c; });
            if (advised && sink) sink(f);
        }
        --delivering;
    }

    void replace_source(std::unique_ptr<detail::Source> next) {
        // With no delivery in progress, earlier retired sources are off the stack and are freed
        // now. The current source is destroyed by the assignment below.
        if (delivering == 0) {
            retired.clear();
        } else if (source) {
            // A source replaced mid-delivery is kept alive. The queued call frees it only if
            // delivery has ended by then; otherwise a later replace_source, or Impl's destruction,
            // frees it.
            retired.push_back(std::move(source));
            QMetaObject::invokeMethod(
                ctx.get(), [this] { if (delivering == 0) retired.clear(); }, Qt::QueuedConnection);
        }
        source = std::move(next);
    }
};

CaptureComponent::CaptureComponent() : d(std::make_unique<Impl>()) {}

// Stopping first ends the source's stream before Impl and its source are destroyed.
CaptureComponent::~CaptureComponent() { d->stop(); }

uint32_t CaptureComponent::Advise(FrameSink sink) {
    const uint32_t cookie = d->next_cookie++;
    if (d->next_cookie == 0) d->next_cookie = 1;
    d->sinks.emplace_back(cookie, std::move(sink));
    return cookie;
}

void CaptureComponent::Unadvise(uint32_t cookie) {
    auto& s = d->sinks;
    // Removes every entry with that cookie; an unknown cookie leaves the list unchanged.
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& p) { return p.first == cookie; }),
            s.end());
}

int32_t CaptureComponent::SelectSource(const std::string& name) {
    // Throws while running, unlike a malformed name or a missing source, which return 0 without
    // throwing.
    if (d->running) d->fail("SelectSource: stop the running source first");
    long long n = 0;
    // rfind at position 0 is a prefix test. N is capped at 1000000 so that it fits in an int.
    if (name.rfind("video:", 0) != 0 || !parse_int(name.substr(6), n) || n < 1 || n > 1000000) {
        d->last_error = "SelectSource: \"" + name + "\" is not of the form video:N";
        return 0;
    }
    std::string why;
    auto src = detail::open_source(int(n), why);
    if (!src) {
        d->last_error = "SelectSource: " + why;
        return 0;
    }
    // Selection, rate limit and running format are reset because format indices belong to the
    // previous source's list.
    d->replace_source(std::move(src));
    d->source_number = int(n);
    d->formats = d->source->formats();
    d->selected = -1;
    d->max_fps = 0;
    d->running_format.reset();
    d->last_error.clear();
    return int32_t(n);
}

std::string CaptureComponent::GetProperty(const std::string& name) {
    if (name == "BuildNumber" || name == "buildNumber") return kBuildText;
    if (name == "sourceFriendlyName") {
        d->need_source("sourceFriendlyName");
        return d->source->name();
    }
    if (name == "sourceDescription") {
        d->need_source("sourceDescription");
        return d->source->description();
    }
    if (name == "numprops") return std::to_string(FormatCount());
    if (name.rfind("getAMT", 0) == 0) {
        long long k = -1;
        const std::string digits = name.substr(6);
        // Needs at least two digits and no sign, so "getAMT07" passes while "getAMT7" and
        // "getAMT+7" throw.
        if (digits.size() < 2 || !parse_int(digits, k) || digits[0] == '-' || digits[0] == '+')
            d->fail("GetProperty: \"" + name + "\" is not getAMT followed by a format number");
        // Clamping before narrowing to int makes a huge index fail in Format instead of wrapping
        // to a small one.
        Format(int(std::min<long long>(k, INT32_MAX)));  // throws when it does not exist
        return std::to_string(k);
    }
    if (name == "MaxInterval" || name == "MinInterval") {
        d->need_source(name.c_str());
        int64_t best = 0;
        for (const auto& f : d->formats) {
            // Formats with an unknown duration are skipped, and with none known the answer is 0.
            // Example: durations 333333 and 400000 give MaxInterval 400000 and MinInterval 333333.
            if (f.frame_duration <= 0) continue;
            if (best == 0 || (name == "MaxInterval" ? f.frame_duration > best : f.frame_duration < best))
                best = f.frame_duration;
        }
        return std::to_string(best);
    }
    if (name == "GetProp") {
        d->need_source("GetProp");
        if (d->selected < 0) d->fail("GetProp: no format set");
        return std::to_string(d->selected);
    }
    if (name == "VIDEOINFOHEADER") {
        if (!d->running_format) d->fail("VIDEOINFOHEADER: not running");
        // Answers with the selected index once a running format has been recorded; Stop does not
        // clear running_format.
        return std::to_string(d->selected);
    }
    if (name == "CaptureFps") return std::to_string(d->max_fps);
    // fail is [[noreturn]], so no return statement is needed here.
    d->fail("GetProperty: unknown property \"" + name + "\"");
}

void CaptureComponent::SetProperty(const std::string& name, const std::string& value) {
    if (name == "GetIntervals") {
        d->need_source("GetIntervals");
        d->source->refresh();
        d->formats = d->source->formats();
        // If the re-read list is shorter, a selection past its end is dropped.
        if (d->selected >= int(d->formats.size())) d->selected = -1;
        return;
    }
    if (name == "CaptureFps") {
        long long v = 0;
        // Accepts 0 to 1000; 0 turns the limit off.
        if (!parse_int(value, v) || v < 0 || v > 1000)
            d->fail("CaptureFps: \"" + value + "\" is not a frame rate");
        d->max_fps = int(v);
        return;
    }
    if (name == "SetFormat") {
        d->need_source("SetFormat");
        if (d->running) d->fail("SetFormat: stop the running source first");
        long long k = 0;
        if (!parse_int(value, k) || k < 0 || k >= (long long)d->formats.size()) {
            // Clearing the selection before throwing means a failed SetFormat leaves no format
            // selected.
            d->selected = -1;
            d->fail("SetFormat: the source has no format \"" + value + "\" (it has " +
                    std::to_string(d->formats.size()) + ")");
        }
        d->selected = int(k);
        d->last_error.clear();
        return;
    }
    d->fail("SetProperty: unknown property \"" + name + "\"");
}

int CaptureComponent::FormatCount() const { return d->source ? int(d->formats.size()) : 0; }

VideoFormat CaptureComponent::Format(int index) const {
    if (!d->source) d->fail("no source selected");
    if (index < 0 || index >= int(d->formats.size()))
        d->fail("the source has no format " + std::to_string(index));
    return d->formats[size_t(index)];
}

std::optional<VideoFormat> CaptureComponent::SelectedFormat() const {
    if (!d->source || d->selected < 0) return std::nullopt;
    return d->formats[size_t(d->selected)];
}

std::optional<VideoFormat> CaptureComponent::RunningFormat() const { return d->running_format; }

int CaptureComponent::SelectedSourceNumber() const { return d->source ? d->source_number : 0; }
int CaptureComponent::SelectedFormatIndex() const { return d->source ? d->selected : -1; }

void CaptureComponent::Run() {
    if (d->running) return;
    if (!d->source) d->fail("Run: no capture source selected");
    if (d->selected < 0) d->fail("Run: no format set for source \"" + d->source->name() + "\"");
    // Copied, so a later GetIntervals that rewrites formats does not change this run's format.
    const VideoFormat fmt = d->formats[size_t(d->selected)];
    if (!fmt.has_format_block || fmt.width <= 0 || fmt.height <= 0)
        d->fail("Run: format " + std::to_string(d->selected) + " of \"" + d->source->name() +
                "\" is damaged");
    d->stats = {};
    // The handlers hold a raw Impl pointer; the destructor's stop ends the run before Impl is
    // freed.
    const uint64_t gen = ++d->generation;
    Impl* impl = d.get();
    detail::FrameHandler h;
    h.wanted = [impl, gen](uint64_t seq) {
        if (!impl->running || gen != impl->generation) return false;
        // Uses limit_duration, which is replaced by the duration the source really runs at once
        // start returns.
        if (!keep_limited_frame(seq, impl->limit_duration, impl->max_fps)) {
            ++impl->stats.skipped_by_limit;
            return false;
        }
        return true;
    };
    h.deliver = [impl, gen](const detail::RawFrame& f) { impl->deliver(f, gen); };
    h.dropped_late = [impl, gen](uint64_t n) {
        if (impl->running && gen == impl->generation) impl->stats.dropped_late += n;
    };
    h.failed = [impl, gen](const std::string& why) {
        if (impl->running && gen == impl->generation) impl->last_error = "the stream ended: " + why;
    };
    // Set before start: a source may deliver at once.
    d->running = true;
    d->running_format = fmt;
    d->required = required_frame_bytes(fmt);
    d->limit_duration = fmt.frame_duration;
    int64_t actual = 0;
    try {
        actual = d->source->start(d->selected, fmt, d->max_fps, std::move(h));
    } catch (const std::exception& e) {  // also a thread that cannot start, or no memory
        d->running = false;
        d->running_format.reset();
        // Bumping the generation disowns any callback the source made before the start failed.
        ++d->generation;
        d->fail(std::string("Run: ") + e.what());
    }
    // A source that reports no duration falls back to the format's nominal duration.
    if (actual <= 0) actual = fmt.frame_duration;
    d->limit_duration = actual;
    // Example: a 50 fps source (200000) with CaptureFps 25 keeps frames 0, 2, 4 and so on, and the
    // running format reports 400000. If the device itself was lowered to 400000, nothing is
    // decimated.
    d->running_format->frame_duration = limited_frame_duration(actual, d->max_fps);
    d->last_error.clear();
}

void CaptureComponent::Stop() { d->stop(); }

bool CaptureComponent::IsRunning() const { return d->running; }

std::string CaptureComponent::LastError() const { return d->last_error; }

CaptureStats CaptureComponent::Stats() const { return d->stats; }

}  // namespace kestrune::capture
