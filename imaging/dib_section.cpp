/*
 * Keeps a picture as a 24-bit buffer stored bottom row first (picture row y at stored row height_
 * - 1 - y, each row padded to a multiple of 4 bytes), with a BMP info block describing it. Create,
 * Attach and CreateFromPicture fill the buffer, and view_ is a QImage over the same bytes that hDC
 * hands out. Every paint and draw method goes through draw_stretched, which first tries a plain
 * row copy (copy_upright) and otherwise paints view_ mirrored. Renew keeps owned bytes as a spare
 * that the next Create of the same byte size reuses, and ClearUp frees both.
 */
#include "imaging/dib_section.h"

#include <QPainter>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <fcntl.h>
#include <limits>
#include <random>
#include <unistd.h>
#include <utility>

#include "core/errors.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// Little-endian field writers for the info block and the file header.
void put16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// Bytes per stored row: 3 per pixel, rounded up to a multiple of 4 in 64-bit arithmetic. For
// example, width 5 gives 15 bytes, rounded to 16.
int32_t stride_of(int32_t width) {
    return static_cast<int32_t>((static_cast<int64_t>(width) * 3 + 3) & ~int64_t(3));
}

// Nearest integer, halves to even.
inline int32_t nearest(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

cDIBSection::cDIBSection() = default;

cDIBSection::~cDIBSection() { ClearUp(); }

// Writes the info block: block size, width, height (positive, which in BMP means bottom-up rows),
// one plane, 24 bits, no compression and the image byte size stride * height. Width 5 and height 2
// give 16 * 2 = 32. The size is recorded even when CreateDIB then refuses it.
void cDIBSection::fill_info(int32_t width, int32_t height) {
    std::memset(info_, 0, sizeof info_);
    put32(info_ + 0, 40);
    put32(info_ + 4, static_cast<uint32_t>(width));
    put32(info_ + 8, static_cast<uint32_t>(height));
    put16(info_ + 12, 1);
    put16(info_ + 14, 24);
    put32(info_ + 16, 0);
    put32(info_ + 20, static_cast<uint32_t>(static_cast<int64_t>(stride_of(width)) * height));
    width_ = width;
    height_ = height;
}

// On refusal (a size below 1, a total above the int32 range, a failed allocation), section stays 0
// and bits_ is not set, but the info block and width_/height_ already hold the refused size.
bool cDIBSection::CreateDIB(int32_t width, int32_t height, uintptr_t& section) {
    section = 0;
    fill_info(width, height);
    if (width < 1 || height < 1) return false;
    const int64_t bytes = static_cast<int64_t>(stride_of(width)) * height;
    // The limit keeps SizeImage, which reads this total back as an int32, exact.
    if (bytes > std::numeric_limits<int32_t>::max()) return false;
    auto* p = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!p) return false;
    bits_ = p;
    view_ = QImage(bits_, width, height, stride_of(width), QImage::Format_BGR888);
    section = reinterpret_cast<uintptr_t>(bits_);
    return true;
}

// There are three paths: reuse its own bytes when the size is unchanged, take the spare left by
// Renew when the byte count matches, or else free everything and allocate. was_open carries
// draw_dib_open_ across ClearUp, which resets it.
bool cDIBSection::Create(int32_t width, int32_t height) {
    const bool was_open = draw_dib_open_;
    if (owned_ && bits_ && width == width_ && height == height_) {
        // The same size again: its own bytes are cleared instead of freed and allocated anew
        // (a frame-size picture is megabytes, and fresh pages are faulted in one by one).
        std::memset(bits_, 0, static_cast<size_t>(stride_of(width)) * static_cast<size_t>(height));
        fill_info(width, height);
        view_ = QImage(bits_, width, height, stride_of(width), QImage::Format_BGR888);
        return true;
    }
    if (!bits_ && spare_ && width >= 1 && height >= 1 &&
        static_cast<int64_t>(stride_of(width)) * height == static_cast<int64_t>(spare_bytes_)) {
        // The memory Renew set aside has the size asked for: it is taken, cleared.
        bits_ = std::exchange(spare_, nullptr);
        owned_ = true;
        std::memset(bits_, 0, spare_bytes_);
        spare_bytes_ = 0;
        fill_info(width, height);
        view_ = QImage(bits_, width, height, stride_of(width), QImage::Format_BGR888);
        return true;
    }
    // Frees owned bytes and the spare. Bytes that were attached are only let go, because owned_ is
    // false.
    ClearUp();
    uintptr_t section = 0;
    if (!CreateDIB(width, height, section)) return false;
    // On failure the flag stays cleared by ClearUp.
    draw_dib_open_ = was_open;
    return true;
}

// Resets the object to its fresh state but keeps owned bytes as the spare, freeing any older spare
// first. Attached bytes are simply dropped. Afterwards owned_ is true with no bits, so the next
// Create can take the spare.
void cDIBSection::Renew() {
    if (owned_ && bits_) {
        std::free(spare_);
        spare_ = bits_;
        spare_bytes_ = static_cast<size_t>(stride_of(width_)) * static_cast<size_t>(height_);
    }
    bits_ = nullptr;
    owned_ = true;
    view_ = QImage();
    // With the info block zeroed, SizeImage reports 0 until the next fill_info.
    std::memset(info_, 0, sizeof info_);
    width_ = height_ = 0;
    objects_ = DcObjects{};
    id_string_.clear();
    extra_string_.clear();
    capture_mill_ = capture_local_ = capture_events_ = 0;
    draw_dib_open_ = false;
    drawing_ = false;
}

void cDIBSection::ClearUp() {
    // view_ points into bits_, so it is dropped before the bytes are freed.
    view_ = QImage();
    if (owned_) std::free(bits_);
    bits_ = nullptr;
    std::free(spare_);
    spare_ = nullptr;
    spare_bytes_ = 0;
    owned_ = true;
    draw_dib_open_ = false;
}

// Makes the buffer a view of caller-owned bytes in this class's layout (bottom-up, padded rows);
// the caller keeps them alive and they are never freed here. The same bytes with the same size
// again change nothing.
bool cDIBSection::Attach(uint8_t* bits, int32_t width, int32_t height) {
    if (bits_ == bits && !owned_ && width_ == width && height_ == height) return bits != nullptr;
    const bool was_open = draw_dib_open_;
    ClearUp();
    fill_info(width, height);
    // On refusal the buffer is empty, the info block holds the given size and draw_dib_open_ stays
    // cleared.
    if (!bits || width < 1 || height < 1) return false;
    bits_ = bits;
    owned_ = false;
    view_ = QImage(bits_, width, height, stride_of(width), QImage::Format_BGR888);
    draw_dib_open_ = was_open;
    return true;
}

// A null picture leaves the buffer as it was; a failed Create leaves it empty. Only width * 3
// bytes of each row are copied, so the padding keeps the zeros from Create.
void cDIBSection::CreateFromPicture(const QImage& picture) {
    if (picture.isNull()) return;
    if (!Create(picture.width(), picture.height())) return;
    const QImage src = picture.convertToFormat(QImage::Format_BGR888);
    const size_t row = size_t(width_) * 3;
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(bits_ + size_t(height_ - 1 - y) * BytesPerScanLine(), src.constScanLine(y),
                    row);
}

int32_t cDIBSection::BytesPerScanLine() const { return stride_of(width_); }

// Read back from the info block rather than recomputed, so it follows the last fill_info call.
int32_t cDIBSection::SizeImage() const {
    return static_cast<int32_t>(info_[20] | (info_[21] << 8) | (info_[22] << 16) |
                                (uint32_t(info_[23]) << 24));
}

Image24 cDIBSection::image24() const {
    if (!bits_) return Image24{};
    return Image24{bits_, width_, height_};
}

// The handle points at view_, which Create, Attach and Renew replace, so a handle taken earlier no
// longer shows the current bytes.
DeviceContext cDIBSection::hDC() {
    if (!bits_) return DeviceContext{};
    return DeviceContext{&view_, true, &objects_};
}

// Row is counted from the top. Any coordinate outside the picture, and any call with no bytes,
// raises a subscript error. Stored bytes B=1, G=2, R=3 give 3 + 2 * 256 + 65536 = 66051.
int32_t cDIBSection::Pixel_Long(int32_t column, int32_t row) const {
    if (!bits_ || column < 0 || row < 0 || column >= width_ || row >= height_)
        Raise(err::SubscriptRange, "Subscript out of range");
    const uint8_t* p =
        bits_ + size_t(height_ - row - 1) * size_t(BytesPerScanLine()) + size_t(column) * 3;
    return int32_t(p[2]) + 256 * int32_t(p[1]) + 65536 * int32_t(p[0]);
}

float cDIBSection::Pixel_Luminance(int32_t column, int32_t row) const {
    // An empty picture gives 0 without raising; with a height but no bytes, Pixel_Long still
    // raises.
    if (height_ == 0) return 0.0f;
    const int32_t c = Pixel_Long(column, row);
    const float red = float(c & 0xFF), green = float((c >> 8) & 0xFF),
                blue = float((c >> 16) & 0xFF);
    return 0.3f * red + 0.59f * green + 0.11f * blue;
}

// The mean of B + G + R (0 to 765) over every fifth pixel of every fifth stored row, starting with
// the picture's bottom row. A 10 x 10 picture samples columns 0 and 5 of rows 0 and 5, four
// samples in all.
int16_t cDIBSection::Image_Brightness() const {
    if (height_ <= 0 || !bits_) return 0;
    int64_t sum = 0, count = 0;
    const size_t stride = size_t(BytesPerScanLine());
    for (int32_t r = 0; r < height_; r += 5)
        for (int32_t x = 0; x < width_; x += 5) {
            const uint8_t* p = bits_ + size_t(r) * stride + size_t(x) * 3;
            sum += p[0] + p[1] + p[2];
            ++count;
        }
    if (count == 0) return 0;
    return static_cast<int16_t>(std::nearbyint(double(sum) / double(count)));
}

// The mean absolute difference of the same samples from Image_Brightness's rounded mean.
int16_t cDIBSection::Image_Contrast() const {
    if (height_ <= 0 || !bits_) return 0;
    const int32_t mean = Image_Brightness();
    int64_t sum = 0, count = 0;
    const size_t stride = size_t(BytesPerScanLine());
    for (int32_t r = 0; r < height_; r += 5)
        for (int32_t x = 0; x < width_; x += 5) {
            const uint8_t* p = bits_ + size_t(r) * stride + size_t(x) * 3;
            sum += std::abs(mean - (p[0] + p[1] + p[2]));
            ++count;
        }
    if (count == 0) return 0;
    return static_cast<int16_t>(std::nearbyint(double(sum) / double(count)));
}

void cDIBSection::Fill_with_RGB(int32_t colour) {
    // The range is checked before the empty case, so an out-of-range colour raises even when there
    // are no bytes.
    if (colour < 0 || colour > 0xFFFFFF) Raise(err::Overflow, "Overflow");
    if (!bits_) return;
    // The colour has red in its low byte but is stored blue first.
    const uint8_t blue = uint8_t(colour >> 16), green = uint8_t(colour >> 8),
                  red = uint8_t(colour);
    const size_t stride = size_t(BytesPerScanLine());
    // Build one row, then copy it into every row (padding untouched).
    uint8_t* first = bits_;
    for (int32_t x = 0; x < width_; ++x) {
        first[3 * x] = blue;
        first[3 * x + 1] = green;
        first[3 * x + 2] = red;
    }
    for (int32_t r = 1; r < height_; ++r) std::memcpy(bits_ + r * stride, first, size_t(width_) * 3);
}

void cDIBSection::RandomiseBits(bool grey) {
    if (!bits_) return;
    // Seeded from clock().tick(), so two calls that get the same tick write the same pattern.
    std::mt19937 gen(clock().tick());
    std::uniform_real_distribution<float> frac(0.0f, 1.0f);
    const size_t stride = size_t(BytesPerScanLine());
    for (int32_t r = 0; r < height_; ++r) {
        uint8_t* p = bits_ + r * stride;
        for (int32_t x = 0; x < width_; ++x, p += 3) {
            if (grey) {
                // frac lies in [0, 1), so the rounded value stays within 0 to 255.
                const uint8_t v = uint8_t(nearest(frac(gen) * 255.0f));
                p[0] = p[1] = p[2] = v;
            } else {
                // Colour noise leaves the blue byte at 0 and draws green and red independently.
                p[0] = 0;
                p[1] = uint8_t(nearest(frac(gen) * 255.0f));
                p[2] = uint8_t(nearest(frac(gen) * 255.0f));
            }
        }
    }
}

// Writes a 14-byte file header, the info block and the stored bytes, padding included. The
// total-size field is SizeImage() + 58 and the data offset is 58. A failed open raises error 17
// with the system's text cut to 256 characters; a failed write or close returns false. With no
// bytes it returns false before opening the file.
bool cDIBSection::SavePicture(const std::string& file_name) const {
    if (!bits_) return false;
    const int fd = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::string text = std::strerror(errno);
        if (text.size() > 256) text.resize(256);
        Raise(17, text);
    }
    uint8_t head[14] = {};
    put16(head, 19778);
    put32(head + 2, static_cast<uint32_t>(SizeImage()) + 58);
    put32(head + 10, 58);
    bool ok = file_io::write_all(fd, head, sizeof head) == 0;
    if (ok) ok = file_io::write_all(fd, info_, sizeof info_) == 0;
    if (ok) ok = file_io::write_all(fd, bits_, size_t(SizeImage())) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Height comes before width in the arguments. It returns null when there are no bytes or Create
// refuses the size, so a zero size gives null. An equal size copies the bytes; any other size is
// bilinear.
std::unique_ptr<cDIBSection> cDIBSection::Resample(int32_t new_height, int32_t new_width) const {
    if (!bits_) return nullptr;
    auto out = std::make_unique<cDIBSection>();
    if (!out->Create(new_width, new_height)) return nullptr;
    if (new_width == width_ && new_height == height_) {
        std::memcpy(out->bits_, bits_, size_t(SizeImage()));
        return out;
    }
    // The step is (old - 1) / new, so the last output sample falls short of the last source pixel:
    // width 101 resampled to 50 gives a step of 2, and x = 49 reads source x = 98.
    const float hstep = float(width_ - 1) / float(new_width);
    const float vstep = float(height_ - 1) / float(new_height);
    const size_t ss = size_t(BytesPerScanLine()), ds = size_t(out->BytesPerScanLine());
    for (int32_t y = 0; y < new_height; ++y) {
        const float sy = float(y) * vstep;
        const int32_t ys = int32_t(std::floor(sy));
        const float fy = sy - float(ys);
        // The neighbour row is clamped so the bottom edge does not read past the last stored row.
        const int32_t ys1 = std::min(ys + 1, height_ - 1);
        // Both buffers are indexed by stored row, so the orientation carries over unchanged.
        const uint8_t* r0 = bits_ + size_t(ys) * ss;
        const uint8_t* r1 = bits_ + size_t(ys1) * ss;
        uint8_t* d = out->bits_ + size_t(y) * ds;
        for (int32_t x = 0; x < new_width; ++x) {
            const float sx = float(x) * hstep;
            const int32_t xs = int32_t(std::floor(sx));
            const float fx = sx - float(xs);
            const int32_t xs1 = std::min(xs + 1, width_ - 1);
            for (int c = 0; c < 3; ++c) {
                // Each column is blended vertically and rounded, then the two results are blended
                // horizontally and rounded again.
                const float left = float(nearest((1 - fy) * r0[xs * 3 + c] + fy * r1[xs * 3 + c]));
                const float right =
                    float(nearest((1 - fy) * r0[xs1 * 3 + c] + fy * r1[xs1 * 3 + c]));
                d[x * 3 + c] = uint8_t(std::clamp(nearest((1 - fx) * left + fx * right), 0, 255));
            }
        }
    }
    return out;
}

void cDIBSection::LoadPictureBlt(const DeviceContext& src, int32_t src_left, int32_t src_top,
                                 int32_t src_width, int32_t src_height, int32_t /*rop*/) {
    // Pixels are copied one by one in picture coordinates into this picture from (0, 0). A
    // negative size means this picture's size.
    if (!bits_ || !src.valid()) return;
    if (src_width < 0) src_width = width_;
    if (src_height < 0) src_height = height_;
    const DeviceContext own = hDC();
    for (int32_t y = 0; y < src_height && y < height_; ++y)
        for (int32_t x = 0; x < src_width && x < width_; ++x) {
            const int32_t c = src.get_pixel(src_left + x, src_top + y);
            // Source pixels outside the source surface read -1 and are skipped, so those pixels
            // keep their old value.
            if (c >= 0) own.set_pixel(x, y, c);
        }
}

namespace {

// One row of 24-bit BGR pixels as opaque 32-bit pixels (0xFFRRGGBB).
void bgr_row_scalar(const uint8_t* s, uint32_t* d, int32_t n) {
    int32_t x = 0;
    // Four pixels (12 bytes: B G R B | G R B G | R B G R) as three little-endian words.
    for (; x + 4 <= n; x += 4, s += 12) {
        uint32_t w[3];
        std::memcpy(w, s, 12);
        // Word 0 holds B0 G0 R0 B1 from the low byte up, so its low 24 bits are pixel 0 as
        // 0xRRGGBB. Pixel 1 takes B1 from its top byte.
        d[x + 0] = 0xFF000000u | (w[0] & 0xFFFFFFu);
        d[x + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
        d[x + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
        d[x + 3] = 0xFF000000u | (w[2] >> 8);
    }
    for (; x < n; ++x, s += 3) d[x] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | uint32_t(s[0]);
}

#if defined(__x86_64__) || defined(__i386__)
// The same with one byte shuffle per four pixels. A 16-byte load takes 12 bytes of pixels
// and looks 4 bytes ahead, so the last pixels of the row go the scalar way.
__attribute__((target("ssse3"))) void bgr_row_ssse3(const uint8_t* s, uint32_t* d, int32_t n) {
    // A negative index makes the shuffle write a zero byte, so each word takes three pixel bytes
    // plus a zero top byte that the alpha OR then sets.
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int32_t x = 0;
    // The 16-byte load from pixel x reaches the first byte of pixel x + 5, so six pixels must
    // remain.
    for (; x + 6 <= n; x += 4, s += 12) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_shuffle_epi8(in, shuffle), alpha));
    }
    bgr_row_scalar(s, d + x, n - x);
}
#endif

void bgr_row_to_rgb32(const uint8_t* s, uint32_t* d, int32_t n) {
#if defined(__x86_64__) || defined(__i386__)
    // The CPU check runs once, on the first call.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return bgr_row_ssse3(s, d, n);
#endif
    bgr_row_scalar(s, d, n);
}

// A surface stored top row first with opaque or alpha 32-bit pixels (0xAARRGGBB).
bool upright_32bit(const DeviceContext& dc) {
    // The caller has already checked dc.valid(), so image is not null here.
    return !dc.bottom_up && Is_32bit_Format(dc.image->format());
}

}  // namespace

bool cDIBSection::copy_upright(const DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height,
                               int32_t l, int32_t t, int32_t r, int32_t b) const {
    // Only 1:1 into an upright 32-bit surface or a 24-bit one of this kind (either way up),
    // wholly inside it: there the painter's mirrored draw is exactly this row copy (the
    // picture is opaque, the painter new).
    QImage& img = *dc.image;
    const QImage::Format f = img.format();
    // A size other than the clipped source (a stretch) returns false, so the caller paints
    // instead.
    if (width != r - l || height != b - t) return false;
    if (left < 0 || top < 0 || int64_t(left) + width > img.width() || int64_t(top) + height > img.height())
        return false;
    // A surface with this same 24-bit layout, such as another buffer's view, takes a straight byte
    // copy; only its row order needs care.
    if (f == QImage::Format_BGR888) {
        // The source's stride comes from this picture; the destination's rows come from
        // img.scanLine.
        const int32_t stride = stride_of(width_);
        for (int32_t y = 0; y < height; ++y) {
            // Picture row t + y from the top is stored at row height_ - 1 - (t + y); the
            // surface's row top + y likewise when it is stored bottom row first.
            const uint8_t* s = bits_ + size_t(height_ - 1 - (t + y)) * size_t(stride) + size_t(l) * 3;
            const int32_t row = dc.bottom_up ? img.height() - 1 - (top + y) : top + y;
            std::memcpy(img.scanLine(row) + size_t(left) * 3, s, size_t(width) * 3);
        }
        return true;
    }
    if (!upright_32bit(dc)) return false;
    const int32_t stride = stride_of(width_);
    for (int32_t y = 0; y < height; ++y) {
        // Picture row t + y from the top is stored at row height_ - 1 - (t + y).
        const uint8_t* s = bits_ + size_t(height_ - 1 - (t + y)) * size_t(stride) + size_t(l) * 3;
        // No flip on the destination here: upright_32bit has excluded bottom-up surfaces.
        bgr_row_to_rgb32(s, reinterpret_cast<uint32_t*>(img.scanLine(top + y)) + left, width);
    }
    return true;
}

// It fills a 32-bit upright surface of exactly the picture's size, each row from the source row
// Field_Source_Row gives for selector 1 or 2. Any other selector, size or format returns false
// without drawing.
bool cDIBSection::Draw_Field_Over(const DeviceContext& dc, int16_t selector) const {
    if (!bits_ || !dc.valid() || !upright_32bit(dc) || (selector != 1 && selector != 2)) return false;
    QImage& img = *dc.image;
    if (img.width() != width_ || img.height() != height_) return false;
    const size_t stride = size_t(stride_of(width_)), row_bytes = size_t(width_) * 4;
    for (int32_t y = 0; y < height_; ++y) {
        const int32_t from = Field_Source_Row(y, height_, selector);
        uint8_t* d = img.scanLine(y);
        // The second row of a pair shows the same field row as the first: copied, not
        // converted again.
        if (y > 0 && from == Field_Source_Row(y - 1, height_, selector))
            std::memcpy(d, img.constScanLine(y - 1), row_bytes);
        else
            bgr_row_to_rgb32(bits_ + size_t(height_ - 1 - from) * stride, reinterpret_cast<uint32_t*>(d), width_);
    }
    return true;
}

void cDIBSection::draw_stretched(const DeviceContext& dc, int32_t left, int32_t top,
                                 int32_t width, int32_t height, int32_t src_left,
                                 int32_t src_top, int32_t src_width, int32_t src_height) const {
    // Apart from the clipping below, the destination rectangle is taken as given; a painter clips
    // whatever falls outside the surface.
    if (!bits_ || !dc.valid() || width <= 0 || height <= 0) return;
    // Clip the source rectangle to the picture; the destination keeps its size.
    const int32_t l = std::clamp(src_left, 0, width_), t = std::clamp(src_top, 0, height_);
    const int32_t r = std::clamp(int32_t(int64_t(src_left) + src_width), 0, width_);
    const int32_t b = std::clamp(int32_t(int64_t(src_top) + src_height), 0, height_);
    if (r <= l || b <= t) return;
    if (copy_upright(dc, left, top, width, height, l, t, r, b)) return;
    QPainter p;
    if (!dc.begin(p)) return;
    // Smooth transform is off, so scaling picks the nearest pixel.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The view holds the picture's bottom row first: source rows [t, b) from the top are
    // view rows [height - b, height - t). Draw them mirrored so the picture stands upright.
    p.translate(left, double(top) + height);
    // After these calls, y = 0 of the target rectangle lands at top + height and y = b - t at top.
    // The first view row drawn, picture row b - 1, therefore ends up at the bottom.
    p.scale(double(width) / (r - l), -double(height) / (b - t));
    p.drawImage(QRectF(0, 0, r - l, b - t), view_, QRectF(l, height_ - b, r - l, b - t));
    p.end();
}

void cDIBSection::DIB_PaintPicture(const DeviceContext& dc, int32_t left, int32_t top,
                                   int32_t width, int32_t height, int32_t src_left,
                                   int32_t src_top, int32_t rop) {
    // Anything thrown while drawing is caught and shown as a message, so a failed paint does not
    // propagate.
    try {
        if (!draw_dib_open_) draw_dib_open_ = true;
        // A negative size means the picture's own size. The source size passed on is always the
        // whole picture, which draw_stretched then clips from src_left and src_top.
        if (width < 0) width = width_;
        if (height < 0) height = height_;
        (void)rop;
        draw_stretched(dc, left, top, width, height, src_left, src_top, width_, height_);
    } catch (...) {
        prompter().message("DIB_paintpicture error");
    }
}

void cDIBSection::PaintPicture(const DeviceContext& dc, int32_t left, int32_t top,
                               int32_t width, int32_t height, int32_t src_left,
                               int32_t src_top, int32_t /*rop*/) {
    if (width < 0) width = width_;
    if (height < 0) height = height_;
    // Unstretched: the destination size is the source size.
    const int32_t w = std::min(width, width_ - std::max(0, src_left));
    const int32_t h = std::min(height, height_ - std::max(0, src_top));
    if (w <= 0 || h <= 0) return;
    draw_stretched(dc, left, top, w, h, src_left, src_top, w, h);
}

void cDIBSection::DIB_DrawDib2(PictureBox& box, int16_t src_top, int16_t src_left,
                               int16_t src_width, int16_t src_height) {
    // drawing_ makes a call that arrives while this one is drawing return at once.
    if (drawing_) return;
    drawing_ = true;
    try {
        if (!draw_dib_open_) draw_dib_open_ = true;
        // Source arguments arrive top before left; the rectangle is stretched over the whole box.
        draw_stretched(box.hDC(), 0, 0, box.ScaleWidth(), box.ScaleHeight(), src_left, src_top,
                       src_width, src_height);
    } catch (...) {
        Trace_Dropped_Error("DIB_DrawDib2");
    }
    // Reset after the catch, so a throw does not leave drawing_ set and block later calls.
    drawing_ = false;
}

void cDIBSection::DIB_DrawDib(PictureBox& box) {
    if (!draw_dib_open_) draw_dib_open_ = true;
    draw_stretched(box.hDC(), 0, 0, box.ScaleWidth(), box.ScaleHeight(), 0, 0, width_, height_);
}

void cDIBSection::Draw_Over(const DeviceContext& dc) const {
    // The whole picture is stretched over the whole surface; draw_dib_open_ is not touched.
    draw_stretched(dc, 0, 0, dc.width(), dc.height(), 0, 0, width_, height_);
}

void cDIBSection::StretchPicture(PictureBox& box) {
    // The same drawing as DIB_DrawDib, but it leaves draw_dib_open_ as it is.
    draw_stretched(box.hDC(), 0, 0, box.ScaleWidth(), box.ScaleHeight(), 0, 0, width_, height_);
}

}  // namespace kestrune
