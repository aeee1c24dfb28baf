// The synthetic source: drawing the race, its schedule of frames, and delivery by one-shot
// timers on the clock in use.
#include "platform/capture/test_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/capture/capture_source.h"
#include "platform/capture/crop_convert.h"
#include "platform/clock.h"

namespace kestrune::capture {

// ---- Formats and settings -------------------------------------------------------------

VideoFormat pattern_format(int32_t width, int32_t height, int64_t frame_duration, bool interlaced,
                           PixelFormat pf) {
    VideoFormat f;
    f.width = width;
    f.height = height;
    f.frame_duration = frame_duration;
    f.interlaced = interlaced;
    f.pixel_format = pf;
    if (pf == PixelFormat::YUYV || pf == PixelFormat::UYVY) {
        f.bottom_up = false;
        f.stride = uint32_t((width + 1) / 2) * 4;  // whole pixel pairs, also for an odd width
    } else {
        f.pixel_format = PixelFormat::BGR24;
        f.bottom_up = true;
        f.stride = dib_stride(width);
    }
    f.image_size = f.stride * uint32_t(height);
    return f;
}

std::vector<VideoFormat> default_pattern_formats() {
    return {
        pattern_format(1920, 1080, 200000),
        pattern_format(1920, 1080, 200000, false, PixelFormat::YUYV),
        pattern_format(1920, 1080, 400000),
        pattern_format(1280, 720, 166833),
        pattern_format(720, 576, 400000, true),
        pattern_format(1280, 720, 200000, false, PixelFormat::UYVY),
        pattern_format(1920, 1080, 400000, true),
    };
}

PatternSettings& pattern_settings() {
    static PatternSettings s;
    return s;
}

void reset_pattern_settings() { pattern_settings() = PatternSettings{}; }

namespace {
std::optional<PatternRunInfo>& last_run() {
    static std::optional<PatternRunInfo> r;
    return r;
}

// The schedule of a run: whether frame n comes at all, its instant in whole ms after the run
// start (its stamp), and the exact instant its picture shows.
bool frame_exists(const PatternSettings& run, uint64_t n) {
    return run.frame_times_ms.empty() || n < run.frame_times_ms.size();
}
int64_t frame_offset_ms(const PatternSettings& run, const VideoFormat& fmt, uint64_t n) {
    if (!run.frame_times_ms.empty()) return n < run.frame_times_ms.size() ? run.frame_times_ms[n] : 0;
    return int64_t((uint64_t(n) * uint64_t(fmt.frame_duration) + 5000) / 10000);
}
double frame_picture_ms(const PatternSettings& run, const VideoFormat& fmt, uint64_t n) {
    if (!run.frame_times_ms.empty()) return double(frame_offset_ms(run, fmt, n));
    return double(n) * double(fmt.frame_duration) / 10000.0;
}
// How much later than its frame's instant the lower field of an interlaced format shows.
double lower_field_ms(const VideoFormat& fmt) {
    return fmt.interlaced ? double(fmt.frame_duration) / 20000.0 : 0.0;
}
}  // namespace

std::optional<PatternRunInfo> last_pattern_run() { return last_run(); }
void clear_last_pattern_run() { last_run().reset(); }

uint32_t pattern_crossing_tick(int runner, int race) {
    const auto& r = last_run();
    if (!r) throw CaptureError("the test pattern has not run");
    if (runner < 1 || size_t(runner) > r->settings.crossing_ms.size())
        throw CaptureError("the test pattern has no runner " + std::to_string(runner));
    if (race < 0 || (race > 0 && r->settings.race_cycle_ms <= 0))
        throw CaptureError("the test pattern has no race " + std::to_string(race));
    return r->start_tick + uint32_t(r->settings.crossing_ms[size_t(runner - 1)]) +
           uint32_t(race) * uint32_t(r->settings.race_cycle_ms);
}

PatternCrossing pattern_crossing_picture(int runner, int race) {
    const uint32_t instant = pattern_crossing_tick(runner, race);  // checks runner and race
    const PatternRunInfo& r = *last_run();
    const PatternSettings& s = r.settings;
    const VideoFormat& f = r.format;
    const double c = double(instant - r.start_tick);
    // Pictures far before the crossing may show an earlier race; far after it, none can touch
    // the line for the first time.
    const double from = s.race_cycle_ms > 0 ? c - s.race_cycle_ms / 2.0 : -1e300;
    const double until = c + std::max(1, s.frame_width_time_ms);
    const double lower = lower_field_ms(f);
    for (uint64_t n = 0; frame_exists(s, n); ++n) {
        const double t0 = frame_picture_ms(s, f, n);
        if (t0 > until) break;
        for (int field = f.interlaced ? 1 : 0; field <= (f.interlaced ? 2 : 0); ++field) {
            const double t = t0 + (field == 2 ? lower : 0.0);
            if (t < from) continue;
            // The picture's last column of the runner is round(edge) - 1 (see the drawing).
            const double e = runner_edge(s, f, runner, t);
            if (std::isfinite(e) && std::floor(e + 0.5) >= f.width / 2) {
                const int64_t ms = frame_offset_ms(s, f, n) + (field == 2 ? int64_t(std::lround(lower)) : 0);
                return {r.start_tick + uint32_t(ms), n, field};
            }
        }
    }
    throw CaptureError("the test pattern shows runner " + std::to_string(runner) + " of race " +
                       std::to_string(race) + " at the line in no picture");
}

// ---- Geometry ---------------------------------------------------------------------------

Bgr box_colour(int runner) {
    switch (runner) {
        case 1: return {0, 0, 181};
        case 2: return {202, 117, 64};
        case 3: return {255, 255, 255};
        case 4: return {0, 0, 0};
        case 5: return {27, 177, 231};
        case 6: return {255, 255, 255};
        default: return kTrackColour;
    }
}

namespace {

constexpr Bgr kBand6{0, 0, 255};  // runner 6: a red band across its middle third
constexpr Bgr kDigitOn{255, 255, 255};
constexpr Bgr kDigitOff{0, 0, 0};
constexpr int kDigits = 6;

int32_t lanes_top(int32_t h) { return int32_t(std::lround(h * 0.25)); }
int32_t lanes_bottom(int32_t h) { return int32_t(std::lround(h * 0.8)); }

struct DigitGeometry {
    int32_t x0, y0, dh, dw, t, gap;
};

DigitGeometry digit_geometry(int32_t w, int32_t h) {
    DigitGeometry g;
    g.dh = std::max(14, h / 27);
    g.dw = g.dh / 2;
    g.t = std::max(2, g.dh / 8);
    g.gap = 2 * g.t;
    g.x0 = w / 2 + 4 + g.t;
    g.y0 = std::max(g.t, lanes_top(h) - g.dh - 2 * g.t - 4);
    return g;
}

// Segments a..g of a seven-segment digit.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

struct Rect {
    int32_t x, y, w, h;
};

Rect segment_rect(const DigitGeometry& g, int32_t x, int s) {
    const int32_t y = g.y0, half = g.dh / 2;
    switch (s) {
        case 0: return {x, y, g.dw, g.t};                                   // a
        case 1: return {x + g.dw - g.t, y, g.t, half + 1};                  // b
        case 2: return {x + g.dw - g.t, y + half, g.t, g.dh - half};        // c
        case 3: return {x, y + g.dh - g.t, g.dw, g.t};                      // d
        case 4: return {x, y + half, g.t, g.dh - half};                     // e
        case 5: return {x, y, g.t, half + 1};                               // f
        default: return {x, y + half - g.t / 2, g.dw, g.t};                 // g
    }
}

// Where the reader looks for segment s.
void segment_probe(const DigitGeometry& g, int32_t x, int s, int32_t& px, int32_t& py) {
    const Rect r = segment_rect(g, x, s);
    px = r.x + r.w / 2;
    py = r.y + r.h / 2;
}

int32_t digit_x(const DigitGeometry& g, int i) { return g.x0 + i * (g.dw + g.gap); }

// A BGR picture addressed by rows from the top.
struct Canvas {
    uint8_t* base;
    size_t stride;
    int32_t w, h;
    bool bottom_up;
    uint8_t* row(int32_t y) const { return base + size_t(bottom_up ? h - 1 - y : y) * stride; }
    void fill_row(int32_t y, int32_t x0, int32_t x1, Bgr c) const {  // [x0, x1)
        x0 = std::max(x0, 0);
        x1 = std::min(x1, w);
        uint8_t* p = row(y) + size_t(x0) * 3;
        for (int32_t x = x0; x < x1; ++x, p += 3) {
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    void fill(const Rect& r, Bgr c) const {
        for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y) fill_row(y, r.x, r.x + r.w, c);
    }
};

void draw_background(const Canvas& cv) {
    for (int32_t y = 0; y < cv.h; ++y) {
        cv.fill_row(y, 0, cv.w, kTrackColour);
        cv.fill_row(y, cv.w / 2 - 1, cv.w / 2 + 1, kLineColour);
        if (cv.stride > size_t(cv.w) * 3) std::memset(cv.row(y) + size_t(cv.w) * 3, 0, cv.stride - size_t(cv.w) * 3);
    }
}

void draw_counter(const Canvas& cv, uint64_t number) {
    const DigitGeometry g = digit_geometry(cv.w, cv.h);
    const int32_t right = digit_x(g, kDigits) - g.gap + g.t;
    cv.fill({g.x0 - g.t, g.y0 - g.t, right - (g.x0 - g.t), g.dh + 2 * g.t}, kDigitOff);
    uint64_t n = number % 1000000;
    for (int i = kDigits - 1; i >= 0; --i) {
        const int d = int(n % 10);
        n /= 10;
        for (int s = 0; s < 7; ++s)
            if (kSegments[d] & (1 << s)) cv.fill(segment_rect(g, digit_x(g, i), s), kDigitOn);
    }
}

void draw_runners(const Canvas& cv, const PatternSettings& s, const VideoFormat& fmt, double t_ms) {
    const double field_ms = lower_field_ms(fmt);
    const int32_t rw = runner_width(fmt);
    const size_t n = std::min<size_t>(6, s.crossing_ms.size());
    for (size_t i = 0; i < n; ++i) {
        const int runner = int(i) + 1;
        const RunnerRows rows = runner_rows(fmt, runner);
        const int32_t band_top = rows.top + (rows.bottom - rows.top + 1) / 3;
        const int32_t band_bottom = rows.bottom - (rows.bottom - rows.top + 1) / 3;
        double edge_at[2];
        edge_at[0] = runner_edge(s, fmt, runner, t_ms);
        edge_at[1] = fmt.interlaced ? runner_edge(s, fmt, runner, t_ms + field_ms) : edge_at[0];
        for (int32_t y = std::max(rows.top, 0); y <= std::min(rows.bottom, cv.h - 1); ++y) {
            const double e = edge_at[fmt.interlaced ? (y & 1) : 0];
            if (!std::isfinite(e)) continue;
            const double er = std::floor(e + 0.5);
            if (er < -1e6 || er > 1e6) continue;
            const int32_t edge = int32_t(er);
            Bgr c = box_colour(runner);
            if (runner == 6 && y >= band_top && y <= band_bottom) c = kBand6;
            cv.fill_row(y, edge - rw, edge, c);
        }
    }
}

// BT.601 limited range, as capture devices send 4:2:2.
inline uint8_t to_y(int r, int g, int b) { return uint8_t(std::clamp((66 * r + 129 * g + 25 * b + 128) / 256 + 16, 0, 255)); }
inline uint8_t to_u(int r, int g, int b) { return uint8_t(std::clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128, 0, 255)); }
inline uint8_t to_v(int r, int g, int b) { return uint8_t(std::clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128, 0, 255)); }

void bgr_to_422(const uint8_t* bgr, size_t bgr_stride, const VideoFormat& fmt, uint8_t* out) {
    const bool yuyv = fmt.pixel_format == PixelFormat::YUYV;
    for (int32_t y = 0; y < fmt.height; ++y) {
        const uint8_t* s = bgr + size_t(y) * bgr_stride;
        uint8_t* d = out + size_t(y) * fmt.stride;
        for (int32_t x = 0; x + 1 < fmt.width + 1; x += 2) {
            const uint8_t* p0 = s + size_t(x) * 3;
            const uint8_t* p1 = x + 1 < fmt.width ? p0 + 3 : p0;
            const int r0 = p0[2], g0 = p0[1], b0 = p0[0], r1 = p1[2], g1 = p1[1], b1 = p1[0];
            const uint8_t y0 = to_y(r0, g0, b0), y1 = to_y(r1, g1, b1);
            // Chroma of the pair from its first pixel: edges stay sharp on even columns.
            const uint8_t u = to_u(r0, g0, b0), v = to_v(r0, g0, b0);
            uint8_t* q = d + size_t(x) * 2;
            if (yuyv) {
                q[0] = y0; q[1] = u; q[2] = y1; q[3] = v;
            } else {
                q[0] = u; q[1] = y0; q[2] = v; q[3] = y1;
            }
        }
    }
}

struct RenderCache {
    VideoFormat key;
    std::vector<uint8_t> background;  // BGR, in the canvas layout
    size_t stride = 0;
    bool bottom_up = false;
    std::vector<uint8_t> scratch;
};

bool is_422(const VideoFormat& f) {
    return f.pixel_format == PixelFormat::YUYV || f.pixel_format == PixelFormat::UYVY;
}

void render_with(RenderCache& cache, const PatternSettings& s, const VideoFormat& fmt, uint64_t number,
                 double t_ms, std::vector<uint8_t>& out) {
    const bool yuv = is_422(fmt);
    if (!(cache.key == fmt) || cache.background.empty()) {
        cache.key = fmt;
        cache.bottom_up = yuv ? false : fmt.bottom_up;
        cache.stride = yuv ? size_t(fmt.width) * 3 : fmt.stride;
        cache.background.assign(cache.stride * size_t(fmt.height), 0);
        draw_background({cache.background.data(), cache.stride, fmt.width, fmt.height, cache.bottom_up});
    }
    uint8_t* target;
    if (yuv) {
        cache.scratch = cache.background;
        target = cache.scratch.data();
    } else {
        out.assign(cache.background.begin(), cache.background.end());
        target = out.data();
    }
    const Canvas cv{target, cache.stride, fmt.width, fmt.height, cache.bottom_up};
    draw_runners(cv, s, fmt, t_ms);
    draw_counter(cv, number);
    if (yuv) {
        out.resize(size_t(fmt.stride) * size_t(fmt.height));
        bgr_to_422(cache.scratch.data(), cache.stride, fmt, out.data());
    }
    if (out.size() < fmt.image_size) out.resize(fmt.image_size, 0);
}

// Luma of frame pixel (x, y) (rows from the top), or -1 outside.
using PixelProbe = std::function<int(int32_t x, int32_t y)>;

int64_t read_number(int32_t w, int32_t h, const PixelProbe& probe) {
    const DigitGeometry g = digit_geometry(w, h);
    int64_t n = 0;
    for (int i = 0; i < kDigits; ++i) {
        uint8_t mask = 0;
        for (int s = 0; s < 7; ++s) {
            int32_t px, py;
            segment_probe(g, digit_x(g, i), s, px, py);
            const int l = probe(px, py);
            if (l < 0) return -1;
            if (l > 128) mask |= uint8_t(1 << s);
        }
        const auto* hit = std::find(std::begin(kSegments), std::end(kSegments), mask);
        if (hit == std::end(kSegments)) return -1;
        n = n * 10 + (hit - std::begin(kSegments));
    }
    return n;
}

}  // namespace

RunnerRows runner_rows(const VideoFormat& fmt, int runner) {
    const int32_t top = lanes_top(fmt.height), span = lanes_bottom(fmt.height) - top;
    const int32_t lt = top + (runner - 1) * span / 6, lb = top + runner * span / 6;
    const int32_t margin = (lb - lt) / 6;
    return {lt + margin, lb - margin - 1};
}

int32_t runner_width(const VideoFormat& fmt) { return std::max(8, fmt.width / 24); }

double runner_edge(const PatternSettings& s, const VideoFormat& fmt, int runner, double t_ms) {
    if (runner < 1 || size_t(runner) > s.crossing_ms.size() || s.frame_width_time_ms <= 0) return NAN;
    double c = s.crossing_ms[size_t(runner - 1)];
    if (s.race_cycle_ms > 0) {
        const double k = std::max(0.0, std::floor((t_ms - c) / s.race_cycle_ms + 0.5));
        c += k * s.race_cycle_ms;
    }
    return fmt.width / 2.0 + (t_ms - c) * fmt.width / double(s.frame_width_time_ms);
}

void render_pattern(const PatternSettings& s, const VideoFormat& fmt, uint64_t number, double t_ms,
                    std::vector<uint8_t>& out) {
    thread_local RenderCache cache;
    render_with(cache, s, fmt, number, t_ms, out);
}

int64_t read_frame_number(const VideoFormat& fmt, const uint8_t* frame, size_t length) {
    const bool yuv = is_422(fmt);
    if (!frame || fmt.width <= 0 || fmt.height <= 0) return -1;
    return read_number(fmt.width, fmt.height, [&](int32_t x, int32_t y) -> int {
        if (x < 0 || y < 0 || x >= fmt.width || y >= fmt.height) return -1;
        const size_t row = size_t(fmt.bottom_up ? fmt.height - 1 - y : y) * fmt.stride;
        if (yuv) {
            const size_t off = row + size_t(x) * 2 + (fmt.pixel_format == PixelFormat::YUYV ? 0 : 1);
            return off < length ? frame[off] : -1;
        }
        const size_t off = row + size_t(x) * 3;
        if (off + 3 > length) return -1;
        return (frame[off] + frame[off + 1] + frame[off + 2]) / 3;
    });
}

int64_t read_frame_number_in_crop(const uint8_t* crop, int32_t cx, int32_t cy, int32_t frame_width,
                                  int32_t frame_height) {
    if (!crop || cx <= 0 || cy <= 0) return -1;
    const int32_t xs = int32_t(std::nearbyint(frame_width / 2.0 - cx / 2.0));
    const int32_t ys = int32_t(std::nearbyint(frame_height / 2.0 - cy / 2.0));
    const size_t stride = dib_stride(cx);
    return read_number(frame_width, frame_height, [&](int32_t x, int32_t y) -> int {
        const int32_t cxp = x - xs, cyp = y - ys;
        if (cxp < 0 || cyp < 0 || cxp >= cx || cyp >= cy) return -1;
        const uint8_t* p = crop + size_t(cy - 1 - cyp) * stride + size_t(cxp) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    });
}

// ---- The source -------------------------------------------------------------------------

namespace detail {

namespace {

// The buffers of a camera's driver (as many as the V4L2 source asks its device for). A
// buffer is out while its frame waits for the event loop and while the frame is handled:
// it goes back to the driver when the handler returns, as the V4L2 source re-queues it.
constexpr size_t kBuffers = 4;
constexpr int32_t kDay_Ms = 86400000;

class PatternSource final : public Source {
public:
    PatternSource(std::string name, const PatternSourceEntry* entry, int number)
        : name_(std::move(name)), number_(number) {
        if (entry) entry_ = *entry;
    }
    ~PatternSource() override {
        stop();
        *alive_ = false;
    }

    std::string name() const override { return name_; }
    std::string description() const override { return settings().description; }
    std::vector<VideoFormat> formats() override { return settings().formats; }

    int64_t start(int, const VideoFormat& fmt, int, FrameHandler handler) override {
        stop();
        const PatternSettings& s = settings();
        if (!s.run_error.empty()) throw CaptureError(s.run_error);
        if (fmt.frame_duration <= 0 && s.frame_times_ms.empty())
            throw CaptureError("the format has no frame rate");
        run_ = s;
        fmt_ = fmt;
        handler_ = std::move(handler);
        next_ = 0;
        held_.clear();
        in_hand_ = 0;
        ++starts_;
        // The picture buffers are made before the stream starts, as a driver maps its
        // buffers before streaming: the first frame's instant does not wait for their pages.
        render_with(cache_, run_, fmt_, 0, picture_time(0), buf_);
        running_ = true;
        start_tick_ = kestrune::clock().tick();
        last_run() = PatternRunInfo{start_tick_, fmt_, run_, number_};
        schedule();
        return fmt.frame_duration;
    }

    void stop() override {
        if (!running_) return;
        running_ = false;
        held_.clear();
        cancel_timer();
    }

private:
    const PatternSettings& settings() const { return entry_ ? entry_->settings : pattern_settings(); }

    bool has_next() const { return running_ && frame_exists(run_, next_); }
    uint32_t due(uint64_t n) const { return start_tick_ + uint32_t(offset(n)); }

    int64_t offset(uint64_t n) const { return frame_offset_ms(run_, fmt_, n); }
    double picture_time(uint64_t n) const { return frame_picture_ms(run_, fmt_, n); }

    void produce(uint64_t n, uint32_t tick, int32_t local) {
        render_with(cache_, run_, fmt_, n, picture_time(n), buf_);
        RawFrame raw;
        raw.data = buf_.data();
        raw.length = std::min<size_t>(buf_.size(), fmt_.image_size ? fmt_.image_size : buf_.size());
        if (std::find(run_.short_frames.begin(), run_.short_frames.end(), n) != run_.short_frames.end())
            raw.length = raw.length / 2;
        raw.tick = tick;
        raw.local_ms = local;
        raw.sequence = n;
        if (handler_.deliver) handler_.deliver(raw);
    }

    void cancel_timer() {
        // The clock the timer runs on may have been replaced (and destroyed) since: a timer
        // left behind on it finds this source stopped or gone and does nothing.
        if (timer_id_ && timer_clock_ == &kestrune::clock()) timer_clock_->stop_timer(timer_id_);
        timer_id_ = 0;
        timer_clock_ = nullptr;
    }

    // Arms a one-shot timer: at once while frames are held, else at the next frame's instant.
    void schedule() {
        cancel_timer();
        if (held_.empty() && !has_next()) return;
        Clock& c = kestrune::clock();
        const int32_t wait = held_.empty() ? std::max(0, tick_diff(due(next_), c.tick())) : 0;
        std::weak_ptr<bool> alive = alive_;
        auto id = std::make_shared<TimerId>(0);
        *id = c.start_timer(uint32_t(wait), true, [this, alive, id] {
            auto a = alive.lock();
            if (a && *a) on_timer(*id);
        });
        timer_id_ = *id;
        timer_clock_ = &c;
    }

    // The frames due by `now` are captured in order into the free buffers; a frame due
    // while every buffer is out (held, or its frame being handled) is lost. True when one
    // was taken.
    bool capture_due(uint32_t now) {
        uint64_t lost = 0;
        bool taken = false;
        while (has_next() && tick_diff(due(next_), now) <= 0) {
            const uint64_t m = next_++;
            if (handler_.wanted && !handler_.wanted(m)) continue;
            if (held_.size() + in_hand_ < kBuffers) {
                held_.push_back(m);
                taken = true;
            } else {
                ++lost;
            }
        }
        if (lost && handler_.dropped_late) handler_.dropped_late(lost);
        return taken;
    }

    void on_timer(TimerId id) {
        if (!running_ || id != timer_id_) return;
        timer_id_ = 0;
        timer_clock_ = nullptr;
        Clock& c = kestrune::clock();
        const uint32_t now = c.tick();
        capture_due(now);
        if (held_.empty()) {
            schedule();
            return;
        }
        const uint64_t n = held_.front();
        held_.pop_front();
        // The next timer is armed before this frame goes out: a handler that sleeps
        // (pumping) sees the frames due meanwhile, as on a real event loop.
        schedule();
        // Stamped at its own instant, as a driver stamps a frame when it fills the buffer.
        const uint32_t at = due(n);
        int32_t local = c.local_ms() - tick_diff(now, at);
        if (local < 0) local += kDay_Ms;
        // The handler may stop, restart or release the source: afterwards only a source
        // still alive in the same run goes on.
        const std::shared_ptr<bool> alive = alive_;
        const uint64_t run = starts_;
        ++in_hand_;
        produce(n, at, local);
        if (!*alive || run != starts_ || !running_) return;
        // The frames due while this one was handled found its buffer out; it goes back now.
        const bool taken = capture_due(kestrune::clock().tick());
        --in_hand_;
        if (taken) schedule();
    }

    std::string name_;
    std::optional<PatternSourceEntry> entry_;
    int number_;
    PatternSettings run_;
    VideoFormat fmt_;
    FrameHandler handler_;
    bool running_ = false;
    uint32_t start_tick_ = 0;
    uint64_t next_ = 0;         // the next frame to capture
    std::deque<uint64_t> held_;  // frames captured and not yet handed out, oldest first
    size_t in_hand_ = 0;         // frames being handled (nested when a handler pumps)
    uint64_t starts_ = 0;        // counts the runs
    TimerId timer_id_ = 0;
    Clock* timer_clock_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RenderCache cache_;
    std::vector<uint8_t> buf_;
};

}  // namespace

std::unique_ptr<Source> make_pattern_source(const std::string& name, const PatternSourceEntry* entry,
                                            int device_number) {
    return std::make_unique<PatternSource>(name, entry, device_number);
}

}  // namespace detail

}  // namespace kestrune::capture
