/*
 * Wraps a V4L2 capture device through libv4l2 and turns the device's format, size and interval
 * lists into the program's format entries. discover_devices scans /dev for videoN entries, opens
 * each in number order and keeps those that pass query and yield at least one entry from
 * build_format_list. A Device owns one descriptor and its mapped buffers. Streaming needs the
 * order open, set_format, optionally set_interval, map_buffers, stream_on, then rounds of wait,
 * dequeue and requeue, and finally stream_off. close unmaps and releases the buffers before the
 * descriptor goes, and every failure comes back as text in err rather than an exception.
 */
#include "platform/capture/v4l2_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include "platform/number_text.h"

namespace kestrune::capture::v4l2 {

namespace {

// Retries while a signal interrupts the call, so EINTR never counts as failure; any other error
// returns -1 with errno left for errtext.
int xioctl(int fd, unsigned long req, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, req, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Reads errno, so it must be called before anything else can change it.
std::string errtext(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The capability name fields are fixed arrays that a driver may fill to the end without a
// terminating zero, so the scan stops at n.
std::string cstr(const uint8_t* s, size_t n) {
    size_t len = 0;
    while (len < n && s[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(s), len);
}

// Both interleaved and sequential field orders count as interlaced; NONE, TOP, BOTTOM, ALTERNATE
// and ANY do not.
bool is_interlaced_field(uint32_t field) {
    return field == V4L2_FIELD_INTERLACED || field == V4L2_FIELD_INTERLACED_TB ||
           field == V4L2_FIELD_INTERLACED_BT || field == V4L2_FIELD_SEQ_TB ||
           field == V4L2_FIELD_SEQ_BT;
}

// Intervals of a size; a stepwise or continuous range gives its ends, and 1/25 s when that
// lies inside, so the frame limit can be asked of the device.
void enum_intervals(int fd, uint32_t fourcc, uint32_t w, uint32_t h, std::vector<RawInterval>& out) {
    v4l2_frmivalenum iv{};
    iv.pixel_format = fourcc;
    iv.width = w;
    iv.height = h;
    // At most 64 entries; the walk ends at the first index the driver refuses.
    for (iv.index = 0; iv.index < 64 && xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            out.push_back({iv.discrete.numerator, iv.discrete.denominator});
            continue;
        }
        // A stepwise or continuous answer comes as a single entry describing the whole range, so
        // after recording it the walk stops.
        const auto& sw = iv.stepwise;
        out.push_back({sw.min.numerator, sw.min.denominator});
        const int64_t lo = interval_to_100ns(sw.min.numerator, sw.min.denominator);
        const int64_t hi = interval_to_100ns(sw.max.numerator, sw.max.denominator);
        // 400000 is 1/25 s in 100 ns units. For a range of 1/60 to 1/5 s, lo is 166667 and hi is
        // 2000000, so 1/25 is added between them; the test is strict, so an end equal to 1/25 is
        // not listed twice.
        if (lo < 400000 && hi > 400000) out.push_back({1, 25});
        out.push_back({sw.max.numerator, sw.max.denominator});
        break;
    }
}

// TRY_FMT changes no device state. Only when the driver keeps the exact size are the line length,
// image size and field order recorded; otherwise they stay 0 and false.
void try_size(int fd, uint32_t fourcc, RawSize& s) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = fourcc;
    f.fmt.pix.width = s.width;
    f.fmt.pix.height = s.height;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd, VIDIOC_TRY_FMT, &f) == 0 && f.fmt.pix.width == s.width && f.fmt.pix.height == s.height) {
        s.bytes_per_line = f.fmt.pix.bytesperline;
        s.size_image = f.fmt.pix.sizeimage;
        s.interlaced = is_interlaced_field(f.fmt.pix.field);
    }
}

}  // namespace

// Both JPEG fourccs map to MJPEG; anything else gives nullopt, and build_format_list skips it.
std::optional<PixelFormat> pixel_format_from_fourcc(uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_BGR24: return PixelFormat::BGR24;
        case V4L2_PIX_FMT_RGB24: return PixelFormat::RGB24;
        case V4L2_PIX_FMT_YUYV: return PixelFormat::YUYV;
        case V4L2_PIX_FMT_UYVY: return PixelFormat::UYVY;
        case V4L2_PIX_FMT_MJPEG:
        case V4L2_PIX_FMT_JPEG: return PixelFormat::MJPEG;
        default: return std::nullopt;
    }
}

// Rounds half up: 1/30 s gives 10000015 / 30 = 333333, and 1001/30000 s gives 333667.
int64_t interval_to_100ns(uint32_t numerator, uint32_t denominator) {
    if (denominator == 0) return 0;
    return (int64_t(numerator) * 10000000 + denominator / 2) / denominator;
}

std::vector<FormatEntry> build_format_list(const std::vector<RawFormat>& raw) {
    std::vector<FormatEntry> out;
    for (const auto& rf : raw) {
        const auto pf = pixel_format_from_fourcc(rf.fourcc);
        if (!pf) continue;
        // Bytes per pixel: 0 for MJPEG, which has no fixed line, 2 for packed YUV, 3 for 24-bit
        // RGB or BGR.
        const uint32_t bpp = *pf == PixelFormat::MJPEG ? 0 : (*pf == PixelFormat::YUYV || *pf == PixelFormat::UYVY ? 2 : 3);
        for (const auto& s : rf.sizes) {
            // At the 32768 limit, 32768 * 3 * 32768 = 3221225472, so stride times height still
            // fits a uint32_t.
            if (s.width == 0 || s.height == 0 || s.width > 32768 || s.height > 32768) continue;
            VideoFormat f;
            f.width = int32_t(s.width);
            f.height = int32_t(s.height);
            f.pixel_format = *pf;
            f.fourcc = rf.fourcc;
            f.interlaced = s.interlaced;
            // Device frames are listed top-down, unlike the pattern's BGR.
            f.bottom_up = false;
            const uint32_t min_line = s.width * bpp;
            // The line length is never below width * bpp. For example, 1920-wide YUYV whose try
            // failed gets a stride of 3840 and an image size of 3840 * 1080 = 4147200.
            f.stride = bpp == 0 ? 0 : std::max(s.bytes_per_line, min_line);
            if (bpp == 0)
                f.image_size = s.size_image;
            else
                f.image_size = std::max<uint32_t>(s.size_image, f.stride * s.height);
            std::vector<int64_t> ivs;
            for (const auto& iv : s.intervals) {
                const int64_t d = interval_to_100ns(iv.numerator, iv.denominator);
                if (d > 0) ivs.push_back(d);
            }
            // Without a usable interval, the single entry keeps the VideoFormat default
            // frame_duration and an empty interval list.
            if (ivs.empty()) {
                out.push_back({f, {}});  // no interval list: rate unknown
                continue;
            }
            // One entry per interval, and each carries the whole list, so a chosen format still
            // knows every rate the size offers.
            for (int64_t d : ivs) {
                FormatEntry e{f, ivs};
                e.format.frame_duration = d;
                out.push_back(std::move(e));
            }
        }
    }
    return out;
}

std::vector<DeviceInfo> discover_devices() {
    std::vector<DeviceInfo> found;
    DIR* dir = opendir("/dev");
    if (!dir) return found;
    std::vector<int> numbers;
    while (dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        // Skips names that do not start with "video" or have nothing after it; the rest are kept
        // only when Read_Number_Text accepts the suffix in 0 to 1023.
        if (std::strncmp(n, "video", 5) != 0 || n[5] == 0) continue;
        int64_t v = 0;
        if (Read_Number_Text(n + 5, 0, 1023, v, Fraction::Refuse) == Number_Read::Ok) numbers.push_back(int(v));
    }
    closedir(dir);
    // readdir gives no order, so the numbers are sorted to list devices by number.
    std::sort(numbers.begin(), numbers.end());
    for (int num : numbers) {
        Device d;
        std::string err;
        DeviceInfo info;
        info.path = "/dev/video" + std::to_string(num);
        info.number = num;
        // d is closed by its destructor on every path through the loop.
        if (!d.open(info.path, err) || !d.query(info, err)) continue;
        std::vector<RawFormat> raw;
        // A device whose pixel formats are all unconverted yields no entries and is left out.
        if (!d.enumerate(raw, err) || build_format_list(raw).empty()) continue;
        found.push_back(info);
    }
    return found;
}

Device::~Device() { close(); }

bool Device::open(const std::string& path, std::string& err) {
    // Opening again first drops any earlier descriptor and its buffers.
    close();
    // Non-blocking, so DQBUF answers EAGAIN instead of blocking; waiting is done by poll in wait.
    const int raw = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        err = errtext(("open " + path).c_str());
        return false;
    }
    v4l2_capability cap{};
    // A plain ioctl checks that the node speaks V4L2 before libv4l2 takes the descriptor.
    if (::ioctl(raw, VIDIOC_QUERYCAP, &cap) < 0) {
        err = errtext((path + " is not a V4L2 device").c_str());
        ::close(raw);
        return false;
    }
    // Conversion is off so only native formats are listed. On any failure the raw descriptor is
    // closed and fd_ stays -1.
    if (v4l2_fd_open(raw, V4L2_DISABLE_CONVERSION) < 0) {
        err = errtext(("libv4l2 " + path).c_str());
        ::close(raw);
        return false;
    }
    fd_ = raw;
    return true;
}

void Device::close() {
    if (fd_ < 0) return;
    // Must come before v4l2_close, because unmap_buffers frees the driver's buffers through fd_.
    unmap_buffers();
    v4l2_close(fd_);
    fd_ = -1;
}

bool Device::query(DeviceInfo& info, std::string& err) {
    v4l2_capability cap{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) {
        err = errtext("VIDIOC_QUERYCAP");
        return false;
    }
    // When DEVICE_CAPS is set, device_caps describes this node alone, while capabilities may cover
    // the whole physical device.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        err = "not a streaming capture device";
        return false;
    }
    info.card = cstr(cap.card, sizeof cap.card);
    info.driver = cstr(cap.driver, sizeof cap.driver);
    info.bus = cstr(cap.bus_info, sizeof cap.bus_info);
    return true;
}

bool Device::enumerate(std::vector<RawFormat>& out, std::string& err) {
    out.clear();
    v4l2_fmtdesc fd{};
    fd.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (fd.index = 0; fd.index < 64 && xioctl(fd_, VIDIOC_ENUM_FMT, &fd) == 0; ++fd.index) {
        RawFormat rf;
        rf.fourcc = fd.pixelformat;
        rf.compressed = (fd.flags & V4L2_FMT_FLAG_COMPRESSED) != 0;
        v4l2_frmsizeenum fs{};
        fs.pixel_format = fd.pixelformat;
        // Up to 256 sizes per format.
        for (fs.index = 0; fs.index < 256 && xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                RawSize s;
                s.width = fs.discrete.width;
                s.height = fs.discrete.height;
                rf.sizes.push_back(s);
                continue;
            }
            // A range: its largest and smallest size.
            RawSize big, small;
            big.width = fs.stepwise.max_width;
            big.height = fs.stepwise.max_height;
            small.width = fs.stepwise.min_width;
            small.height = fs.stepwise.min_height;
            rf.sizes.push_back(big);
            // Only the two ends of a range are listed, not its intermediate steps; equal ends are
            // listed once.
            if (small.width != big.width || small.height != big.height) rf.sizes.push_back(small);
            break;
        }
        // Each size gets its own interval list and its own try of line length and image size.
        for (auto& s : rf.sizes) {
            enum_intervals(fd_, rf.fourcc, s.width, s.height, s.intervals);
            try_size(fd_, rf.fourcc, s);
        }
        out.push_back(std::move(rf));
    }
    if (out.empty()) {
        err = "the device lists no formats";
        return false;
    }
    return true;
}

bool Device::set_format(const VideoFormat& want, VideoFormat& got, std::string& err) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = want.fourcc;
    f.fmt.pix.width = uint32_t(want.width);
    f.fmt.pix.height = uint32_t(want.height);
    f.fmt.pix.field = V4L2_FIELD_ANY;
    // S_FMT may adjust the request rather than fail, so the result is checked next.
    if (xioctl(fd_, VIDIOC_S_FMT, &f) < 0) {
        err = errtext("VIDIOC_S_FMT");
        return false;
    }
    // Any change of fourcc or size counts as a refusal.
    if (f.fmt.pix.pixelformat != want.fourcc || int32_t(f.fmt.pix.width) != want.width ||
        int32_t(f.fmt.pix.height) != want.height) {
        err = "the device did not take the format " + std::to_string(want.width) + "x" +
              std::to_string(want.height) + " " + pixel_format_name(want.pixel_format);
        return false;
    }
    // Copying want keeps its frame_duration; only the field order, stride and image size come from
    // the driver.
    got = want;
    got.interlaced = is_interlaced_field(f.fmt.pix.field);
    if (want.pixel_format != PixelFormat::MJPEG) {
        const uint32_t bpp = (want.pixel_format == PixelFormat::YUYV || want.pixel_format == PixelFormat::UYVY) ? 2 : 3;
        // Same line-length rule as build_format_list.
        got.stride = std::max(f.fmt.pix.bytesperline, uint32_t(want.width) * bpp);
        got.image_size = std::max(f.fmt.pix.sizeimage, got.stride * uint32_t(want.height));
    } else {
        got.image_size = f.fmt.pix.sizeimage;
    }
    return true;
}

bool Device::set_interval(int64_t interval, int64_t& got, std::string& err) {
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Without TIMEPERFRAME the device has no settable rate.
    if (xioctl(fd_, VIDIOC_G_PARM, &p) < 0 || !(p.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        err = "the device has no frame-rate control";
        return false;
    }
    // The interval is given as n / 10000000 s, so 400000 asks for 1/25 s. The driver may round it,
    // and the value read back is what got receives.
    p.parm.capture.timeperframe.numerator = uint32_t(interval);
    p.parm.capture.timeperframe.denominator = 10000000;
    if (xioctl(fd_, VIDIOC_S_PARM, &p) < 0) {
        err = errtext("VIDIOC_S_PARM");
        return false;
    }
    got = interval_to_100ns(p.parm.capture.timeperframe.numerator, p.parm.capture.timeperframe.denominator);
    return true;
}

bool Device::map_buffers(int count, std::string& err) {
    unmap_buffers();
    v4l2_requestbuffers rb{};
    rb.count = uint32_t(count);
    rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rb.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &rb) < 0) {
        err = errtext("VIDIOC_REQBUFS");
        return false;
    }
    // The driver may grant fewer buffers than asked; fewer than 2 is refused.
    if (rb.count < 2) {
        err = "the device gave fewer than 2 buffers";
        return false;
    }
    for (uint32_t i = 0; i < rb.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) {
            err = errtext("VIDIOC_QUERYBUF");
            unmap_buffers();
            return false;
        }
        void* p = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (p == MAP_FAILED) {
            err = errtext("mmap");
            unmap_buffers();
            return false;
        }
        // Stored before QBUF, so a failed queue still unmaps this buffer in unmap_buffers.
        buffers_.push_back({p, b.length});
        // Every buffer is queued at once so the driver can fill all of them after stream_on.
        if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) {
            err = errtext("VIDIOC_QBUF");
            unmap_buffers();
            return false;
        }
    }
    return true;
}

void Device::unmap_buffers() {
    for (auto& m : buffers_)
        if (m.start) v4l2_munmap(m.start, m.length);
    // REQBUFS with count 0 frees the driver's buffers. It is sent only when some were mapped and
    // the descriptor is open, and its result is ignored.
    const bool had = !buffers_.empty();
    buffers_.clear();
    if (had && fd_ >= 0) {
        v4l2_requestbuffers rb{};
        rb.count = 0;
        rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rb.memory = V4L2_MEMORY_MMAP;
        xioctl(fd_, VIDIOC_REQBUFS, &rb);
    }
}

bool Device::stream_on(std::string& err) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        err = errtext("VIDIOC_STREAMON");
        return false;
    }
    return true;
}

bool Device::stream_off(std::string& err) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMOFF, &type) < 0) {
        err = errtext("VIDIOC_STREAMOFF");
        return false;
    }
    return true;
}

int Device::wait(int timeout_ms) {
    // poll, not select: a descriptor number above FD_SETSIZE must not write past a set.
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, timeout_ms);
    // A signal counts as a timeout (0), not as failure.
    if (r < 0) return errno == EINTR ? 0 : -1;
    return r > 0 ? 1 : 0;
}

bool Device::dequeue(Filled& f, std::string& err) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
        // EAGAIN means no buffer is filled yet; it returns false with err unchanged.
        if (errno != EAGAIN) err = errtext("VIDIOC_DQBUF");
        return false;
    }
    if (b.index >= buffers_.size()) {
        err = "the driver returned an unknown buffer";
        return false;
    }
    f.index = int(b.index);
    // bytesused is clamped to the mapped length so readers never pass the mapping.
    f.bytes = std::min<uint32_t>(b.bytesused, uint32_t(buffers_[b.index].length));
    f.sequence = b.sequence;
    // True only when the driver stamps with the monotonic clock; otherwise the stamp's clock is
    // not known.
    f.monotonic_stamp = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    // Stamp in microseconds.
    f.stamp_us = int64_t(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec;
    return true;
}

bool Device::requeue(int index, std::string& err) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = uint32_t(index);
    // The index is not checked here; the driver refuses one it does not know.
    if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) {
        err = errtext("VIDIOC_QBUF");
        return false;
    }
    return true;
}

const uint8_t* Device::buffer(int index) const {
    // Null for an index outside the mapped set; the pointer stays valid until unmap_buffers.
    if (index < 0 || size_t(index) >= buffers_.size()) return nullptr;
    return static_cast<const uint8_t*>(buffers_[size_t(index)].start);
}

size_t Device::buffer_length(int index) const {
    if (index < 0 || size_t(index) >= buffers_.size()) return 0;
    return buffers_[size_t(index)].length;
}

}  // namespace kestrune::capture::v4l2
