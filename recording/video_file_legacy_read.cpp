// The recording object's companion (cls_VideoFile_legacy), reading side: operations that no path of the program uses:
// the memory surfaces and overlay images made at opening, the field-pixel accessors, the
// own-code field extraction, the bitmap collection, reading the whole file into memory
// and pre-reading it, the older header readers, the held file's clean open and close,
// the stream table of older multi-stream recordings, and the values of the other
// recording kinds.
//
// What is read from a file is checked against the file before it is used, and every
// copy held in memory (the whole file, the bitmap collection) stays below a memory bound:
// a request above it is refused with a clear error before anything is allocated.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/system_info.h"
#include "recording/header_seal.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"

namespace kestrune {

namespace {

// Largest header text of an older multi-stream file that is read.
constexpr int32_t kMaxZkxText = 1 << 20;
// Block size of the pre-read.
constexpr size_t kPrereadBlock = 1048576;
// The memory bound when the system does not tell its memory.
constexpr int64_t kFallbackBound = int64_t{1} << 30;

const char* const kClass = "cls_VideoFile_handler";

std::string mb_text(int64_t bytes) { return std::to_string((bytes + 1048575) / 1048576) + " MB"; }

int64_t held_length(int fd) {
    int64_t length = 0;
    Raise_If_Failed(file_io::file_length(fd, length), "Reading the file's length failed");
    return length;
}

// The kind of file system a path lies on, in the system's drive-type numbers.
int32_t drive_type_of(const std::string& path) {
    struct statfs fs {};
    if (path.empty() || ::statfs(path.c_str(), &fs) != 0) return 0;
    switch (static_cast<uint64_t>(static_cast<uint32_t>(fs.f_type))) {
        case 0x6969:      // nfs
        case 0x517B:      // smb
        case 0xFF534D42:  // cifs
        case 0xFE534D42:  // smb2
        case 0x564C:      // ncp
            return 4;
        case 0x9660:      // iso9660
        case 0x15013346:  // udf
            return 5;
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
            return 6;
        default:
            return 3;
    }
}

// The held cursor: an hourglass while a long read runs (when there is a screen).
class WaitCursor {
public:
    WaitCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            on_ = true;
        }
    }
    ~WaitCursor() {
        if (on_) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool on_ = false;
};

// Parses a header text into a new document; nullptr when it does not hold a header.
std::unique_ptr<Cls_XML_header> parse_header_text(const std::string& text8, bool need_sections) {
    auto doc = std::make_unique<Cls_XML_header>();
    doc->XML_string(text8);
    if (!doc->Has_XML()) return nullptr;
    if (need_sections) {
        const pugi::xml_node root = doc->DOM().child("ZKX_header");
        if (!root || !root.child("file_data") || !root.child("RGB_data")) return nullptr;
    }
    return doc;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// At opening

namespace {

// A picture as a new one: the spare kept from the last opening (renewed: no picture, no
// values, its memory set aside for a Create of the same size), or a new one.
std::unique_ptr<cDIBSection> take_spare(std::unique_ptr<cDIBSection>& spare) {
    if (!spare) return std::make_unique<cDIBSection>();
    spare->Renew();
    return std::move(spare);
}

}  // namespace

void cls_VideoFile_legacy::Create_Overlay_Images() {
    auto& x = m_Extra;
    x.OL_Source = take_spare(m_Spare_Overlays[0]);
    x.OL_Target = take_spare(m_Spare_Overlays[1]);
    x.OL_First_Frame = take_spare(m_Spare_Overlays[2]);
    x.OL_Source->set_ID_string("obj_DIB_OL_source");
    x.OL_Target->set_ID_string("obj_DIB_OL_target");
    x.OL_First_Frame->set_ID_string("obj_DIB_OL_first_frame");
}

void cls_VideoFile_legacy::Closed() {
    // The memory surfaces and the overlay images leave the reading state; their pictures'
    // memory is kept for the next opening of the same frame size, which clears it instead
    // of allocating anew. So is the room of the frame buffers.
    auto& x = m_Extra;
    if (x.Mem_Bitmap_1) m_Spare_Surfaces[0] = std::move(x.Mem_Bitmap_1);
    if (x.Mem_Bitmap_2) m_Spare_Surfaces[1] = std::move(x.Mem_Bitmap_2);
    if (x.OL_Source) m_Spare_Overlays[0] = std::move(x.OL_Source);
    if (x.OL_Target) m_Spare_Overlays[1] = std::move(x.OL_Target);
    if (x.OL_First_Frame) m_Spare_Overlays[2] = std::move(x.OL_First_Frame);
    std::vector<uint8_t> single = std::move(x.Single_Frame_Buffer), multi = std::move(x.Multi_Stream_Buffer);
    m_Extra = Extra_Read_State{};
    single.clear();
    multi.clear();
    x.Single_Frame_Buffer = std::move(single);
    x.Multi_Stream_Buffer = std::move(multi);
    m_AVI = AVI_State{};
    Closed_ZK4();
    Closed_Sports();
    m_Frames = Frames_State{};
    Append_State_Reset();
}

void cls_VideoFile_legacy::Opened() {
    auto& x = m_Extra;
    Create_Overlay_Images();
    if (g_Preread) Preread_File();
    if (m_Read_To_Memory) {
        // A file that cannot be held in memory is still shown: it is read from the disk.
        try {
            Read_File_to_Memory();
        } catch (const RuntimeError& e) {
            ZKX_Error_Handler(e.description(), e.number(), 0, Of_Class("Read_File_to_Memory", kClass),
                              "File = " + H.m_File_Name);
        }
    }
    // The memory surface of the frame size and its second bitmap. Without memory for
    // them the recording is still shown; the surface then names nothing.
    const int32_t w = H.m_Read.Width, h = H.m_Read.Height;
    if (w > 0 && h > 0) {
        x.Mem_Bitmap_1 = take_spare(m_Spare_Surfaces[0]);
        x.Mem_Bitmap_2 = take_spare(m_Spare_Surfaces[1]);
        if (!x.Mem_Bitmap_1->Create(w, h) || !x.Mem_Bitmap_2->Create(w, h)) {
            Trace("*Open_File, no memory for the memory surfaces of ", w, " x ", h);
            x.Mem_Bitmap_1.reset();
            x.Mem_Bitmap_2.reset();
        }
    }
    x.Drive = H.m_File_Name.substr(0, std::min<size_t>(2, H.m_File_Name.size()));
    x.Drive_Type = drive_type_of(H.m_File_Name);
}

DeviceContext cls_VideoFile_legacy::Mem_DC() {
    auto& b = m_Extra.Mem_Bitmap_1;
    return b ? b->hDC() : DeviceContext{};
}

// ---------------------------------------------------------------------------------------
// Field pixels

int32_t cls_VideoFile_legacy::Get_Field_Pixel(int16_t X, int16_t Y) {
    H.Make_Pending_Field_Image();
    cDIBSection& img = H.m_Read.Rotated ? H.m_DIB_Rotate_Target : H.m_DIB_Deint_target;
    return img.hDC().get_pixel(X, Y);
}

void cls_VideoFile_legacy::Set_Field_Pixel(int16_t X, int16_t Y, int32_t colour) {
    if (colour < 0 || colour > 0xFFFFFF) Raise(err::InvalidCall, "Invalid procedure call or argument: colour " + std::to_string(colour));
    H.Make_Pending_Field_Image();
    cDIBSection& img = H.m_Read.Rotated ? H.m_DIB_Rotate_Target : H.m_DIB_Deint_target;
    img.hDC().set_pixel(X, Y, colour);
}

// ---------------------------------------------------------------------------------------
// Own-code field extraction

bool cls_VideoFile_legacy::Deinterlace_DIBS(cDIBSection& pic_target, const cDIBSection& pic_source, int16_t /*Field*/) {
    if (!pic_target.has_picture() || !pic_source.has_picture() || pic_target.Width() != pic_source.Width() ||
        pic_target.Height() != pic_source.Height()) {
        Trace("*Deinterlace_DIBS, images of different sizes: ", pic_source.Width(), " x ", pic_source.Height(), " to ",
              pic_target.Width(), " x ", pic_target.Height());
        return false;
    }
    uint8_t* dst = pic_target.DIBSectionBitsPtr();
    const uint8_t* src = pic_source.DIBSectionBitsPtr();
    const size_t stride = static_cast<size_t>(pic_source.BytesPerScanLine());
    const int32_t height = pic_source.Height();
    if (dst != src) std::memcpy(dst, src, static_cast<size_t>(pic_source.SizeImage()));
    const int32_t first = H.m_Read.Displayed_Field == 1 ? 2 : 1;
    for (int32_t r = first; r <= height - 2; r += 2)
        std::memmove(dst + static_cast<size_t>(r + 1) * stride, src + static_cast<size_t>(r) * stride, stride);
    return true;
}

// ---------------------------------------------------------------------------------------
// The bitmap collection

int64_t cls_VideoFile_legacy::Read_Memory_Bound() const {
    if (m_Read_Memory_Bound > 0) return m_Read_Memory_Bound;
    const MemFacts m = system_info().memory();
    const uint64_t base = m.available > 0 ? m.available : m.total;
    if (base == 0) return kFallbackBound;
    return static_cast<int64_t>(std::min<uint64_t>(base / 2, static_cast<uint64_t>(INT64_MAX)));
}

void cls_VideoFile_legacy::Clear_Bitmap_Collection() {
    auto& bitmaps = m_Extra.Bitmaps;
    while (!bitmaps.empty()) bitmaps.erase(bitmaps.begin());
    m_Extra.Bitmaps_Held = false;
}

const cDIBSection* cls_VideoFile_legacy::Bitmap(int32_t i) const {
    const auto& bitmaps = m_Extra.Bitmaps;
    if (i < 1 || i > static_cast<int32_t>(bitmaps.size())) return nullptr;
    return bitmaps[static_cast<size_t>(i - 1)].get();
}

void cls_VideoFile_legacy::Read_In_Bitmaps() {
    Clear_Bitmap_Collection();
    const int32_t frames = H.m_Read.Num_Frames;
    const int32_t w = H.m_Read.Width, h = H.m_Read.Height;
    if (frames > 0) {
        if (w < 1 || h < 1) Raise(err::InvalidCall, "No frame size is known: no recording is open");
        const int64_t each = static_cast<int64_t>(Image24::stride_for(w)) * h;
        const int64_t total = each * frames;
        const int64_t bound = Read_Memory_Bound();
        if (total > bound)
            Raise(err::OutOfMemory, "The " + std::to_string(frames) + " frames of " + H.m_File_Name + " need " +
                                        mb_text(total) + " as images, more than the " + mb_text(bound) +
                                        " that may be used; no images were made");
        auto& bitmaps = m_Extra.Bitmaps;
        bitmaps.reserve(static_cast<size_t>(frames));
        for (int32_t i = 1; i <= frames; ++i) {
            auto img = std::make_unique<cDIBSection>();
            if (!img->Create(w, h)) {
                Clear_Bitmap_Collection();
                Raise(err::OutOfMemory, "Out of memory making the image of frame " + std::to_string(i));
            }
            // The frame drawing of the older multi-stream kinds draws nothing here, so
            // the image stays blank.
            bitmaps.push_back(std::move(img));
        }
    }
    m_Extra.Bitmaps_Held = true;
}

// ---------------------------------------------------------------------------------------
// The whole file in memory, and the pre-read

void cls_VideoFile_legacy::Read_File_to_Memory() {
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open to read into memory");
    auto& x = m_Extra;
    x.File_In_Memory = false;
    std::vector<uint8_t>().swap(x.File_Bytes);

    const int64_t length = held_length(H.m_fd);
    const int64_t bound = Read_Memory_Bound();
    if (length > bound)
        Raise(err::OutOfMemory, "The file " + H.m_File_Name + " (" + mb_text(length) +
                                    ") is too large to be held in memory; at most " + mb_text(bound) + " may be used");
    Trace("*Read_File_to_Memory, file = ", H.m_File_Name, " length = ", length);

    WaitCursor hourglass;
    try {
        x.File_Bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(x.File_Bytes);
        Raise(err::OutOfMemory, "Out of memory reading " + H.m_File_Name + " into memory (" + mb_text(length) + ")");
    }
    if (m_Events.StartPreread) m_Events.StartPreread();
    // EndPreread follows StartPreread whatever happens to the read.
    struct EndEvent {
        const std::function<void()>& f;
        ~EndEvent() {
            if (f) f();
        }
    } end_event{m_Events.EndPreread};
    try {
        Raise_If_Failed(file_io::read_exact(H.m_fd, x.File_Bytes.data(), x.File_Bytes.size(), 0),
                        "Reading " + H.m_File_Name + " into memory failed");
    } catch (...) {
        std::vector<uint8_t>().swap(x.File_Bytes);
        throw;
    }
    x.File_In_Memory = true;
}

void cls_VideoFile_legacy::Preread_File() {
    if (H.m_fd < 0) return;
    const int64_t total = H.File_size();
    const uint32_t start = clock().tick();
    off_t pos = ::lseek(H.m_fd, 0, SEEK_CUR);
    if (pos < 0) pos = 0;
    int64_t done = 0;
    std::vector<uint8_t> block;
    try {
        block.resize(kPrereadBlock);
    } catch (const std::bad_alloc&) {
        block.clear();
    }
    // Up to the length the file had at the start: a file that grows meanwhile cannot keep
    // the loop going.
    while (!block.empty() && pos < total) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPrereadBlock), total - pos));
        // An error or the end of the file ends the pre-read.
        size_t got = 0;
        if (file_io::read_up_to(H.m_fd, block.data(), want, pos, got) != 0 || got == 0) break;
        pos += static_cast<off_t>(got);
        done += static_cast<int64_t>(got);
        const int64_t pct = total > 0 ? done * 100 / total : 100;
        if (m_Events.Prereadpct) m_Events.Prereadpct(static_cast<int16_t>(std::min<int64_t>(pct, INT16_MAX)));
    }
    ::lseek(H.m_fd, pos, SEEK_SET);
    Trace("*File ", H.m_File_Name, "Pre_read in : ", tick_diff(clock().tick(), start), " milliseconds");
    if (m_Events.Prereadpct) m_Events.Prereadpct(-1);
}

// ---------------------------------------------------------------------------------------
// Header readers

void cls_VideoFile_legacy::Read_RGB_Headers() {
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no recording is open");
    const int64_t length = held_length(H.m_fd);
    auto refuse = [&](const std::string& why) {
        Raise(err::InvalidFileFormat, "The header block of " + H.m_File_Name + " is not read: " + why);
    };
    if (length < zk3::kHeaderBlockSize) refuse("the file is shorter than the header block");
    zk3::HeaderBytes block{};
    Raise_If_Failed(file_io::read_exact(H.m_fd, block.data(), block.size(), 0),
                    "Reading the header block of " + H.m_File_Name + " failed");
    const seal::Picked picked = seal::pick(zk3::header_area(block), zk3::kHeaderArea);
    if (picked.kind == seal::Pick::Torn) refuse("it was cut off while it was written (torn)");
    if (picked.kind == seal::Pick::From_Copy) block = zk3::block_of_primary(picked.primary);
    const zk3::ZK3_Header_Type hdr = zk3::parse_header(block.data());
    if (hdr.Header_Len != zk3::kHeaderBlockSize) refuse("invalid header length");
    if (hdr.XML_Len < 1 || hdr.XML_Len > zk3::kXmlTextSize) refuse("invalid header text length");
    auto doc = parse_header_text(zk3::header_text8(hdr), true);
    if (!doc) refuse("the header text cannot be read");
    H.m_Header = std::move(doc);
    H.m_Stored_XML = zk3::header_text8(hdr);
    H.m_File_Length = length;
    H.m_Read.First_Sample_Pos = int64_t{zk3::kHeaderBlockSize} + 1;
    Trace("*Read_RGB_Headers end, mfrva = ", H.m_Read.First_Sample_Pos, ", XML_len = ", hdr.XML_Len);
}

void cls_VideoFile_legacy::Get_ZKX_header() {
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open");
    uint8_t rec[zk3::kZkx1RecordSize];
    Raise_If_Failed(file_io::read_exact(H.m_fd, rec, sizeof rec, 0),
                    "Reading the header record of " + H.m_File_Name + " failed");
    m_ZKX1_Header = zk3::parse_zkx1(rec);
    // The older form is read plain, as it is written. A header area written by an earlier
    // build may still hold a seal after its text and a copy of the header at its end
    // (recording/header_seal.h). The file opens with its newest whole header: a text that
    // another program rewrote after that build's last write is newer than the copy, and is
    // whole when it reads as the format has it (the record's length of text, no zero byte
    // in it, its 100 zero bytes after it). The copy is taken only where it is newer than
    // the seal after the text (a rewrite cut off after its copy was written) or the text
    // is not whole.
    const int64_t end = std::min<int64_t>(zk3::zkx1_area_end(m_ZKX1_Header.Header_Len), held_length(H.m_fd));
    const std::vector<uint8_t> area = seal::read_area(H.m_fd, end);
    const seal::Picked picked = seal::pick(area, zk3::kZkx1Area);
    if (picked.kind == seal::Pick::Plain || picked.kind == seal::Pick::Sealed) {
        Get_ZK3_header();
        return;
    }
    if (!picked.copy_newer) {
        const int64_t len = m_ZKX1_Header.XML_Len;
        const int64_t after = zk3::kZkx1TextOffset + len;
        auto at = [&](int64_t i) { return area.begin() + static_cast<std::ptrdiff_t>(i); };
        const bool whole = len >= 1 && after + zk3::kZkx1TextPadding <= end &&
                           std::find(at(zk3::kZkx1TextOffset), at(after), uint8_t{0}) == at(after) &&
                           std::all_of(at(after), at(after + zk3::kZkx1TextPadding), [](uint8_t b) { return b == 0; });
        if (whole) {
            try {
                Get_ZK3_header();
                return;
            } catch (const RuntimeError& e) {
                Trace("*Get_ZKX_header, ", e.description());
            }
        }
    }
    if (picked.kind == seal::Pick::Torn)
        Raise(err::InvalidFileFormat, "The header of " + H.m_File_Name +
                                          " was cut off while it was written (torn), and no whole copy of it is left");
    Trace("*Get_ZKX_header, header taken from its copy: ", H.m_File_Name);
    m_ZKX1_Header = zk3::parse_zkx1(picked.primary.data());
    const std::string text(picked.primary.begin() + zk3::kZkx1TextOffset, picked.primary.end());
    auto doc = parse_header_text(text, false);
    if (!doc) Raise(err::InvalidFileFormat, "The header text of " + H.m_File_Name + " is not read");
    H.m_Header = std::move(doc);
}

void cls_VideoFile_legacy::Get_ZK3_header() {
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open");
    const int32_t len = m_ZKX1_Header.XML_Len;
    const int64_t length = held_length(H.m_fd);
    auto refuse = [&](const std::string& why) {
        Raise(err::InvalidFileFormat, "The header text of " + H.m_File_Name + " is not read: " + why);
    };
    if (len < 1) refuse("the header record gives no text length");
    if (len > kMaxZkxText) refuse("the header record gives a text length of " + std::to_string(len));
    if (int64_t{zk3::kZkx1TextOffset} + len > length) refuse("the text would end beyond the end of the file");
    std::string text(static_cast<size_t>(len), '\0');
    Raise_If_Failed(file_io::read_exact(H.m_fd, text.data(), text.size(), zk3::kZkx1TextOffset),
                    "Reading the header text of " + H.m_File_Name + " failed");
    if (const size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
    auto doc = parse_header_text(text, false);
    if (!doc) refuse("the header text cannot be read");
    H.m_Header = std::move(doc);
}

const char* cls_VideoFile_legacy::XML_Header_addr() {
    m_Extra.XML_Copy = H.Header().XML_string();
    return m_Extra.XML_Copy.c_str();
}

void cls_VideoFile_legacy::XML_Header_string(const std::string& xmls) {
    // A text that does not hold a header leaves the document (and the heat's data in it)
    // as it was.
    auto doc = parse_header_text(xmls, false);
    if (!doc) Raise(err::InvalidFileFormat, "The header text cannot be read; the header document is unchanged");
    H.m_Header = std::move(doc);
}

std::string cls_VideoFile_legacy::XML_Header_string() { return H.Header().XML_string(); }

// ---------------------------------------------------------------------------------------
// The held file

void cls_VideoFile_legacy::Position_at_End() {
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open");
    H.m_File_Length = held_length(H.m_fd);
    // The next slot written through the held file goes after everything in it.
    H.m_Write_Pos = H.m_File_Length;
    ::lseek(H.m_fd, 0, SEEK_END);
}

void cls_VideoFile_legacy::Open_File_Clean() {
    if (H.m_fd >= 0) return;
    const std::string& path = H.m_File_Name;
    const int fd = cls_VideoFile_handler::Open_Existing_For_Writing(path);
    H.Hold_File(fd);
    const int64_t length = held_length(fd);
    H.m_File_Length = length;
    // Nothing written through the held file can land on its header or its slots.
    H.m_Write_Pos = length;
    Trace("*Open_File_Clean, ", path, " m_File_Num = ", H.m_File_Num);
}

void cls_VideoFile_legacy::Close_File_clean() {
    if (H.m_fd < 0) return;
    // Frames appended and not yet counted are counted first: without that they would lie
    // in the file unseen by its header.
    if (H.m_RGB_frames_appended > 0) {
        H.Close_File();
        return;
    }
    H.Release_File();
    H.m_Open_For_Viewing = false;
    H.m_Appending = false;
}

// ---------------------------------------------------------------------------------------
// Streams of older multi-stream recordings

void cls_VideoFile_legacy::Num_write_streams(int16_t n) {
    m_Write_Streams = n;
    H.Header().Streams_no(n);
}

Stream_Info_Type& cls_VideoFile_legacy::Stream_Info(int16_t s) {
    auto& table = m_Extra.Stream_Info;
    if (s < 1 || s > static_cast<int16_t>(table.size())) Raise(err::SubscriptRange, "Subscript out of range");
    return table[static_cast<size_t>(s - 1)];
}

void cls_VideoFile_legacy::Set_Multi_Stream_Size() {
    auto& x = m_Extra;
    x.Pos_Present.fill(false);
    x.Pos_Active.fill(false);
    x.Counted_Streams = 0;
    x.Has_Position_3 = false;
    const int32_t streams = std::clamp<int32_t>(H.m_Read.Num_Streams, 0, static_cast<int32_t>(x.Stream_Info.size()));
    int32_t counted_at_1 = 0;  // the counted stream at position 1
    for (int32_t s = 1; s <= streams; ++s) {
        const Stream_Info_Type& si = x.Stream_Info[static_cast<size_t>(s - 1)];
        int32_t pos = si.Camera_Pos;
        if (pos > 3) pos = 1;
        if (pos < 1) continue;  // a stream without a camera position takes no place
        x.Pos_Present[static_cast<size_t>(pos - 1)] = true;
        if (si.Active == 0) continue;
        x.Pos_Active[static_cast<size_t>(pos - 1)] = true;
        if (pos == 1 || pos == 2) {
            ++x.Counted_Streams;
            if (pos == 1) counted_at_1 = s;
        }
        if (pos == 3) x.Has_Position_3 = true;
    }
    int32_t w = 720, h = 576;
    if (x.Counted_Streams == 1 && counted_at_1 > 0) {
        const Stream_Info_Type& si = x.Stream_Info[static_cast<size_t>(counted_at_1 - 1)];
        w = si.Width;
        h = si.Height;
    } else if (x.Counted_Streams == 2) {
        const Stream_Info_Type& a = x.Stream_Info[0];
        const Stream_Info_Type& b = x.Stream_Info[1];
        w = int32_t{a.Width} + b.Width;
        h = std::max(a.Height, b.Height);
    }
    // No size (or one that cannot be a picture's) gives the standard frame.
    if (w < 1 || w > INT16_MAX) w = 720;
    if (h < 1 || h > INT16_MAX) h = 576;
    H.m_Read.Width = static_cast<int16_t>(w);
    H.m_Read.Height = static_cast<int16_t>(h);
}

int16_t cls_VideoFile_legacy::stream_from_pos(int16_t pos) const {
    const auto& table = m_Extra.Stream_Info;
    const int32_t streams = std::clamp<int32_t>(H.m_Read.Num_Streams, 0, static_cast<int32_t>(table.size()));
    int16_t found = 0;
    for (int32_t s = 1; s <= streams; ++s)
        if (table[static_cast<size_t>(s - 1)].Camera_Pos == pos) found = static_cast<int16_t>(s);
    return found;
}

// ---------------------------------------------------------------------------------------
// Sizes and values of the other kinds

void cls_VideoFile_legacy::RGB_Sample_Size(int32_t sz) { H.Header().L_RGB_Sample_Size(sz); }

const uint8_t* cls_VideoFile_legacy::Frame_address() const {
    const auto& x = m_Extra;
    if (H.m_file_suffix == "dv") return x.Single_Frame_Buffer.empty() ? nullptr : x.Single_Frame_Buffer.data();
    if (H.m_file_suffix == "sdv" || H.m_file_suffix == "zk1" || H.m_file_suffix == "zk2")
        return x.Multi_Stream_Buffer.empty() ? nullptr : x.Multi_Stream_Buffer.data();
    return x.Single_Frame_Buffer.size() > 8 ? x.Single_Frame_Buffer.data() + 8 : nullptr;
}

int32_t cls_VideoFile_legacy::Multi_TimeStamp(int16_t /*heat*/) {
    const auto& x = m_Extra;
    uint32_t t = static_cast<uint32_t>(H.m_Read.Rounded_Mill) - static_cast<uint32_t>(x.Old_HeatStart);
    if (H.m_Read.Displayed_Field == 2) t += 20;
    if (x.Multi_Offset < 500) t -= static_cast<uint32_t>(x.Multi_Offset);
    return static_cast<int32_t>(t);
}

}  // namespace kestrune
