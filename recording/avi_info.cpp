// The AVI inspector: one walk over a RIFF AVI file's chunks, the codec and audio-format
// tables, and the INFO list.
#include "recording/avi_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/le_bytes.h"
#include "recording/legacy_file.h"

namespace kestrune {

namespace {

constexpr int64_t kMainHeaderEnd = 88;  // RIFF 12 + LIST 12 + "avih" 8 + main header 56
// Upper bound on palette entries read from a video format block; 1 << 8 bits per pixel already
// reaches it.
constexpr size_t kMaxPalette = 256;

using le::four;
using le::get_i16;
using le::get_i32;

// The file, opened for reading only, closed with the object.
struct Read_Only_File : legacy_file::Fd {
    // A failed open leaves fd negative, which Read_File_Body checks and turns into an errno error.
    explicit Read_Only_File(const std::string& path) : Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

    // Reads n bytes at off; what lies past the end of the file reads as zero bytes.
    void read(int64_t off, void* p, size_t n) const {
        // Offsets are 0-based file positions; the message is passed to legacy_file::read_at for a
        // failed read.
        legacy_file::read_at(fd, off, p, n, "Reading the AVI file failed");
    }
};

}  // namespace

clsAVIInfo::clsAVIInfo() { Trace("*ClsAVIInfo Initialize"); }

// Reports a format problem without raising: it traces the message, then calls the ReadError
// callback only when one is set. A reader with no listener just gets false back from ReadFile.
void clsAVIInfo::Raise_ReadError(const std::string& message) {
    Trace("*clsAVIInfo ReadError, ", message);
    if (ReadError) ReadError(message);
}

// Resets every summary field that Read_File_Body fills from the chunks; m_bmi and m_Palette are
// cleared separately at the start of a read.
void clsAVIInfo::ClearInfo() {
    m_AVI_valid = m_HasVideo = m_HasAudio = false;
    m_Width = m_Height = m_FrameRate = m_PlayLength = m_NumFrames = 0;
    m_NumStreams = 0;
    m_BitDepth = m_Channels = 0;
    m_SamplesPerSec = m_BytePerSec = 0;
    m_FileSize = m_IndexOffset = m_MovieOffset = 0;
    m_PadBytes = 0;
    m_VideoCodec.clear();
    m_AudioCodec.clear();
    m_AudioFormat.clear();
    m_FileName.clear();
    m_Info.clear();
}

// Cuts at the first NUL, so text padded with NUL bytes keeps only what comes before them; "ab",
// NUL, "c" gives "ab". A string without NUL is returned whole.
std::string clsAVIInfo::TrimNull(const std::string& s) {
    const size_t z = s.find('\0');
    return z == std::string::npos ? s : s.substr(0, z);
}

// For a file with an iavs stream the span is empty; otherwise it covers the stored bitmap format
// bytes, 40 of them once a vids format was read, or none.
std::span<const uint8_t> clsAVIInfo::bmi_address() const {
    if (m_iavs) return {};
    return m_bmi;
}

// Errors raised during the read reach the handler, which shows an access message for
// err::PathFileAccess and otherwise the description, number and line; the call then returns false.
// Format problems go through Raise_ReadError without raising, so the caller sees them only as
// false.
bool clsAVIInfo::ReadFile(const std::string& inFile) {
    bool result = false;
    Trap_With(
        TrapMode::Compiled, [&] { result = Read_File_Body(inFile); },
        [&](const ErrorReportArgs& a) {
            if (a.number == err::PathFileAccess)
                prompter().message("Access error!");
            else
                prompter().message(a.description + std::to_string(a.number) + std::to_string(a.line) +
                                   "ReadFile of Class Module clsAVIInfo");
            result = false;
        });
    return result;
}

// Walks the file once. It checks the fixed 88-byte head, then steps chunk by chunk from offset 88
// to the end, entering every LIST except movi, and fills the summary fields only if a movi list
// was found.
bool clsAVIInfo::Read_File_Body(const std::string& inFile) {
    Trace("*clsAVIInfo ReadFile, begin");
    // Reset first so an early return never leaves values from a previous file.
    ClearInfo();
    m_bmi.clear();
    m_Palette.clear();

    const int64_t size = Large_File_Size(inFile);
    // Size 0 is reported through Raise_ReadError and returns false before the file is opened.
    if (size == 0) {
        Raise_ReadError("File not found or contains no data!");
        return false;
    }
    Read_Only_File f(inFile);
    // An open failure, unlike a format problem, raises with errno and so reaches ReadFile's
    // handler.
    if (f.fd < 0) Raise_Errno(errno, "Opening " + inFile + " failed");

    std::array<uint8_t, kMainHeaderEnd> head{};
    // A file shorter than 88 bytes reads as zeros past its end, so it fails the signature check
    // below.
    f.read(0, head.data(), head.size());
    // 1-based position of the main header, which begins at 0-based offset 32, where avih points.
    m_AVIINFO_addr = 33;  // the main header follows RIFF, list and "avih" headers
    const uint8_t* avih = head.data() + 32;
    // Five FourCCs must sit at fixed offsets: RIFF at 0, "AVI " at 8, LIST at 12, hdrl at 20 and
    // avih at 24; any other layout is rejected.
    if (four(head.data()) != "RIFF" || four(head.data() + 8) != "AVI " || four(head.data() + 12) != "LIST" ||
        four(head.data() + 20) != "hdrl" || four(head.data() + 24) != "avih") {
        Raise_ReadError("Incorrect AVI header");
        return false;
    }
    m_AVI_valid = true;
    m_RIFFsize = get_i32(head.data() + 4);
    m_iavs = false;
    // Main header fields by offset: 0 microseconds per frame, 16 total frames, 24 stream count, 28
    // suggested buffer size; width and height at 32 and 36 are read only after the walk.
    m_usPerFrame = get_i32(avih + 0);
    const int32_t total_frames = get_i32(avih + 16);
    const int32_t streams = get_i32(avih + 24);
    m_SuggestedBuffer = get_i32(avih + 28);

    // Holds the most recent stream header, because each strf chunk is read by the type and handler
    // of the strh before it.
    std::array<uint8_t, 48> strh{};  // the current stream header
    // Zero until an auds format is read, so the audio fields taken from it after the walk are 0
    // without audio.
    std::array<uint8_t, 16> wave{};  // the audio format block
    // Bytes of the current INFO list still to walk; while nonzero, other chunks are taken as INFO
    // items.
    int64_t info_left = 0;
    // The walk starts right after the main header, so the outer hdrl LIST header at 12 is never
    // met as a chunk.
    int64_t p = kMainHeaderEnd;  // 0-based
    while (p < size) {
        uint8_t ck[8];
        f.read(p, ck, 8);
        const std::string id = four(ck);
        const int32_t raw_len = get_i32(ck + 4);
        // A negative length cannot be stepped over, so the walk stops there and keeps what it
        // gathered so far.
        if (raw_len < 0) break;
        // E.g. raw_len 13 gives len 14, and the next chunk then starts at p + 8 + 14.
        const int64_t len = int64_t{raw_len} + (raw_len & 1);  // odd lengths are padded to even
        const int64_t data = p + 8;
        const int64_t left = std::max<int64_t>(0, size - data);  // bytes the file holds after the header

        if (id == "LIST") {
            uint8_t type[4];
            f.read(data, type, 4);
            if (four(type) == "movi") {
                // The movi offset is that of its type field, and the whole list is skipped in one
                // step.
                m_MovieOffset = data;
                p = data + len;  // stepped over, never read
            } else {
                // The walk goes into the list. An INFO list's items follow its 4-byte type.
                if (four(type) == "INFO") info_left = len - 4;
                // Stepping only past the 12-byte list header makes the next chunk the list's first
                // child, such as the strh and strf chunks inside a stream list.
                p += 12;
            }
            continue;
        }
        if (id == "strh") {
            // Zero-filled before reading at most 48 bytes, so a short strh keeps no bytes of the
            // previous stream.
            strh.fill(0);
            f.read(data, strh.data(), static_cast<size_t>(std::min<int64_t>(48, raw_len)));
        } else if (id == "strf") {
            const std::string type = four(strh.data());
            const std::string handler = four(strh.data() + 4);
            // For vids the format block is a 40-byte bitmap header: bit depth at 14, compression
            // FourCC at 16, colours used at 32.
            if (type == "vids") {
                m_HasVideo = true;
                m_VideoCodec = handler;
                m_bmi.assign(40, 0);
                f.read(data, m_bmi.data(), static_cast<size_t>(std::min<int64_t>(40, raw_len)));
                const int16_t bits = get_i16(m_bmi.data() + 14);
                m_BitDepth = bits;
                if (bits < 9) {
                    const int32_t used = get_i32(m_bmi.data() + 32);
                    // At 8 bits or fewer a palette of 4-byte entries follows the 40-byte header.
                    // E.g. 8 bits with colours-used 0 gives 1 << 8 = 256 entries, 1024 bytes at
                    // data + 40; colours-used 16 gives 16 entries. Near the end of the file only
                    // the whole entries still there are read.
                    int64_t colours = used < 2 ? (int64_t{1} << std::max<int16_t>(bits, 0)) : int64_t{used};
                    // At most 256 colours, and no more than the file still holds.
                    colours = std::min<int64_t>(colours, kMaxPalette);
                    colours = std::min<int64_t>(colours, std::max<int64_t>(0, size - (data + 40)) / 4);
                    std::vector<uint8_t> bytes(static_cast<size_t>(colours) * 4);
                    f.read(data + 40, bytes.data(), bytes.size());
                    // Each 4-byte entry is kept as one 32-bit value read with get_i32.
                    m_Palette.resize(static_cast<size_t>(colours));
                    for (size_t i = 0; i < m_Palette.size(); ++i)
                        m_Palette[i] = static_cast<uint32_t>(get_i32(bytes.data() + i * 4));
                } else {
                    // Deeper formats carry no palette, so any earlier one is dropped.
                    m_Palette.clear();
                }
                // An all-zero handler FourCC falls back to the bitmap header's compression FourCC.
                if (m_VideoCodec == std::string(4, '\0')) m_VideoCodec = four(m_bmi.data() + 16);
            } else if (type == "auds") {
                m_HasAudio = true;
                m_AudioCodec = handler;
                wave.fill(0);
                // Reads 16 bytes of the audio format when the chunk has them, otherwise at most
                // 14, and the rest stays zero from the fill. Only the tag (0), channels (2),
                // samples per second (4) and bytes per second (8) are used.
                f.read(data, wave.data(), raw_len >= 16 ? 16 : static_cast<size_t>(std::min<int32_t>(14, raw_len)));
                // The first 16 bits are the format tag, named through AudiCodecFromFormat.
                m_AudioFormat = AudiCodecFromFormat(static_cast<uint16_t>(get_i16(wave.data())));
            }
            // Tested apart from the vids and auds chain. An iavs stream sets video, the dvsd codec
            // and the frame count here, because the end of the walk skips the main-header
            // dimensions for such files.
            if (type == "iavs") {
                m_iavs = true;
                m_HasVideo = true;
                m_VideoCodec = "dvsd";
                m_NumFrames = total_frames;
                // Width, height and frame rate are chosen by the suggested buffer size alone; any
                // other size leaves them 0.
                if (m_SuggestedBuffer == 144000 || m_SuggestedBuffer == 144008) {
                    m_Width = 720;
                    m_Height = 576;
                    m_FrameRate = 25;
                } else if (m_SuggestedBuffer == 120000 || m_SuggestedBuffer == 120008) {
                    m_Width = 720;
                    m_Height = 480;
                    m_FrameRate = 29;
                }
            }
        } else if (id == "idx1") {
            // Records the position of the idx1 chunk header, not of its data.
            m_IndexOffset = p;
        } else if (id == "JUNK" || id == "JUNQ") {
            // JUNK and JUNQ lengths, padding included, are summed and stop at INT32_MAX instead of
            // overflowing.
            m_PadBytes = static_cast<int32_t>(std::min<int64_t>(int64_t{m_PadBytes} + len, INT32_MAX));
        } else if (info_left > 0) {
            // An INFO item: its text, no longer than the file still holds.
            std::string text(static_cast<size_t>(std::min<int64_t>(raw_len, left)), '\0');
            f.read(data, text.data(), text.size());
            // The item's id is the chunk FourCC read as an integer with get_i32; its text ends at
            // the first NUL and is turned from Latin-1 into UTF-8.
            m_Info.push_back({get_i32(ck), Latin1_To_Utf8(TrimNull(text))});
        }
        p = data + len;
        // Every chunk inside an INFO list, header included, is taken off the remainder. E.g. an
        // INFO list of length 26 leaves 22 after its type; one item of 13 text bytes (14 padded)
        // costs 8 + 14 = 22 and leaves 0, so the next chunk is no longer an item.
        if (info_left != 0) {
            info_left -= 8 + len;
            // A remainder that would go negative becomes 0, so a list whose items overrun it
            // cannot keep the walk in INFO mode.
            if (info_left < 1) info_left = 0;
        }
    }

    // Without a movi list every summary field is cleared and false is returned, even though the
    // header check passed.
    if (m_MovieOffset != 0) {
        if (!m_iavs) {
            m_Width = get_i32(avih + 32);
            m_Height = get_i32(avih + 36);
            // A file that gives no frame time has no frame rate.
            m_FrameRate = m_usPerFrame == 0 ? 0 : 1000000 / m_usPerFrame;
            // E.g. 40000 microseconds per frame gives 1000000 / 40000 = 25 fps, and 750 frames
            // give 0.04 × 750 = 30 s. The seconds are rounded with Round_Half_Even and clamped
            // into int32.
            const double seconds = Round_Half_Even(m_usPerFrame / 1000000.0 * total_frames);
            m_PlayLength = static_cast<int32_t>(std::clamp<double>(seconds, INT32_MIN, INT32_MAX));
            m_NumFrames = total_frames;
            // The stream count is clamped into int16 rather than cut to its low bits.
            m_NumStreams = static_cast<int16_t>(std::clamp<int32_t>(streams, INT16_MIN, INT16_MAX));
        }
        // Bit depth comes from the stored bitmap header when one was read, else 0; this line also
        // runs for iavs files.
        m_BitDepth = m_bmi.size() == 40 ? get_i16(m_bmi.data() + 14) : int16_t{0};
        m_FileName = inFile;
        m_FileSize = size;
        // Audio fields come from the last audio format read; with no auds stream the block is
        // still all zero, so all three are 0.
        m_Channels = get_i16(wave.data() + 2);
        m_SamplesPerSec = get_i32(wave.data() + 4);
        m_BytePerSec = get_i32(wave.data() + 8);
    } else {
        ClearInfo();
    }
    Trace("*clsAVIInfo ReadFile, end");
    return m_MovieOffset != 0;
}

// ---------------------------------------------------------------------------------------
// FourCCs, times and the INFO list

std::string clsAVIInfo::LongToFourCC(int32_t inLong) {
    // Byte i of the value becomes character i, lowest byte first: 0x44434241 gives "ABCD".
    const auto v = static_cast<uint32_t>(inLong);
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

int32_t clsAVIInfo::FourCCToLong(const std::string& InString) {
    // Anything other than exactly four characters gives 0; otherwise the four bytes are read with
    // get_i32.
    if (InString.size() != 4) return 0;
    return get_i32(reinterpret_cast<const uint8_t*>(InString.data()));
}

// Formats a count of seconds. Minutes and seconds always take two digits, hours only after days,
// and days and hours appear only when reached. E.g. 75 gives "01:15", 3725 gives "1:02:05" and
// 90061 gives "1:01:01:01".
std::string clsAVIInfo::FormatTime(int32_t inTime) {
    std::string out;
    int64_t t = inTime;
    auto two = [](int64_t v) {
        std::string s = std::to_string(v);
        return s.size() < 2 ? "0" + s : s;
    };
    bool days = false;
    if (t >= 86400) {
        out += std::to_string(t / 86400) + ":";
        t %= 86400;
        days = true;
    }
    if (t >= 3600) {
        out += (days ? two(t / 3600) : std::to_string(t / 3600)) + ":";
        t %= 3600;
    }
    out += two(t / 60) + ":" + two(t % 60);
    return out;
}

// Fills outArr with the INFO item ids in file order and returns how many there are; with no items
// outArr is left as it was and 0 is returned.
int32_t clsAVIInfo::GetInfoList(std::vector<int32_t>& outArr) const {
    const auto n = static_cast<int32_t>(m_Info.size());
    if (n > 0) {
        outArr.resize(m_Info.size());
        for (size_t i = 0; i < m_Info.size(); ++i) outArr[i] = m_Info[i].id;
    }
    return n;
}

std::string clsAVIInfo::QueryInfo(int32_t inInfo) const {
    // Returns the text of the first item with this id, so a repeated FourCC shows only its first
    // value; an absent id gives an empty string.
    for (const Info_Item& it : m_Info)
        if (it.id == inInfo) return it.text;
    return "";
}

std::string clsAVIInfo::GetInfoName(int32_t inInfo) {
    static const std::array<std::pair<const char*, const char*>, 28> names{{
        {"INFO", "Info list"},       {"IARL", "Archival location"}, {"IART", "Artist"},
        {"ICMS", "Commissioned"},    {"ICMT", "Comments"},          {"ICOP", "Copyright"},
        {"ICRD", "Creation date"},   {"ICRP", "Cropped"},           {"IDIM", "Dimensions"},
        {"IDPI", "Dots per inch"},   {"IENG", "Engineer"},          {"IGNR", "Genre"},
        {"IID3", "ID3 tag"},         {"IKEY", "Keywords"},          {"ILGT", "Lightness"},
        {"ILYC", "Lyrics"},          {"IMED", "Medium"},            {"IMP3", "MP3"},
        {"INAM", "Name/Title"},      {"IPLT", "Palette setting"},   {"IPRD", "Product"},
        {"ISBJ", "Subject"},         {"ISFT", "Software"},          {"ISHP", "Sharpness"},
        {"ISRC", "Source"},          {"ISRF", "Source form"},       {"ITCH", "Technician"},
        {"DISP", "Sound Scheme title"},
    }};
    const std::string cc = LongToFourCC(inInfo);
    for (const auto& [id, text] : names)
        if (cc == id) return text;
    if (cc[0] == 'I' || cc[0] == 'i') return cc.substr(1);
    return std::to_string(inInfo);
}

// ---------------------------------------------------------------------------------------
// The codec table

void clsAVIInfo::AddCodec(const std::string& fourcc, const std::string& name) {
    Codec_Entry e;
    e.fourcc = fourcc;
    // An empty name repeats the previous entry's name, so codes listed right after a named entry
    // share it; an empty name on an empty table stays empty.
    e.name = name.empty() && !m_Codecs.empty() ? m_Codecs.back().name : name;
    m_Codecs.push_back(std::move(e));
}

int32_t clsAVIInfo::NumCodecs() {
    // The table is built on first use by any of the three lookups, so callers need no set-up call.
    if (m_Codecs.empty()) MakeCodecList();
    return static_cast<int32_t>(m_Codecs.size());
}

std::pair<std::string, std::string> clsAVIInfo::Codec(int32_t i) {
    if (m_Codecs.empty()) MakeCodecList();
    // An index outside the table gives a pair of empty strings.
    if (i < 0 || i >= static_cast<int32_t>(m_Codecs.size())) return {};
    return {m_Codecs[static_cast<size_t>(i)].fourcc, m_Codecs[static_cast<size_t>(i)].name};
}

std::string clsAVIInfo::CodecToName(const std::string& inCodec) {
    // Only four-character codes are looked up, others give "". Matching ignores case, so "mjpg"
    // finds the first of mJPG and MJPG, and a miss gives "Unknown".
    if (inCodec.size() != 4) return "";
    if (m_Codecs.empty()) MakeCodecList();
    const std::string want = LCase(inCodec);
    for (const Codec_Entry& e : m_Codecs)
        if (LCase(e.fourcc) == want) return e.name;
    return "Unknown";
}

// The FourCCs in their fixed order; an empty name takes the name of the entry before it.
void clsAVIInfo::MakeCodecList() {
    // Cleared first so that a rebuild does not append a second copy of every entry.
    m_Codecs.clear();
    // The order of the calls matters, because each empty name copies the entry just before it.
    // "DIB ", "RGB " and "RAW " below thus take "Uncompressed".
    AddCodec(std::string(4, '\0'), "Uncompressed");
    AddCodec("DIB ", "");
    AddCodec("RGB ", "");
    AddCodec("RAW ", "");
    AddCodec("3IV1", "3ivx MPEG-4");
    AddCodec("3IV2", "3ivx MPEG-4 version 2");
    AddCodec("AASC", "Autodesk Animator");
    AddCodec("AFLI", "Autodesk FLI");
    AddCodec("AFLC", "Autodesk FLC");
    AddCodec("ABYR", "Kensington");
    AddCodec("AEMI", "Array VideoONE MPEG-1 I capture");
    AddCodec("AMPG", "Array VideoONE MPEG");
    AddCodec("ANIM", "Intel RDX");
    AddCodec("AP41", "AngelPotion Definitive");
    AddCodec("ASV1", "Asus Video 1");
    AddCodec("ASV2", "Asus Video 2");
    AddCodec("ASVX", "Asus Video 2.0");
    AddCodec("AUR2", "Aura 2 YUV 4:2:2");
    AddCodec("AURA", "Aura 1 YUV 4:1:1");
    AddCodec("BINK", "Bink video");
    AddCodec("BT20", "Brooktree MediaStream");
    AddCodec("BTCV", "Brooktree composite video");
    AddCodec("BW10", "Broadway MPEG capture");
    AddCodec("CC12", "Intel YUV12");
    AddCodec("CDVC", "Canopus DV");
    AddCodec("CFCC", "DPS Perception");
    AddCodec("CGDI", "Microsoft Office camcorder");
    AddCodec("CHAM", "Winnov Caviara Champagne");
    AddCodec("CJPG", "Creative WebCam JPEG");
    AddCodec("CPLA", "Weitek YUV 4:2:0");
    AddCodec("CRAM", "Microsoft Video 1");
    // MSVC and WHAM take "Microsoft Video 1" from CRAM.
    AddCodec("MSVC", "");
    AddCodec("WHAM", "");
    AddCodec("CVID", "Cinepak");
    AddCodec("CWLT", "Microsoft colour WLT DIB");
    AddCodec("GWLT", "Microsoft grey WLT DIB");
    AddCodec("CYUV", "Creative YUV");
    AddCodec("CYUY", "ATI YUV");
    AddCodec("DIV2", "Microsoft MPEG-4 version 2");
    AddCodec("DIV3", "DivX 3 low motion");
    AddCodec("DIV4", "DivX 3 fast motion");
    AddCodec("DIV5", "DivX 5");
    AddCodec("DIVX", "DivX 4");
    AddCodec("DMB1", "Matrox Rainbow Runner Motion JPEG");
    AddCodec("DMB2", "Paradigm Motion JPEG");
    AddCodec("DSVD", "Pinacle systems DV");
    // DVSD takes the DV name of the DSVD entry above it.
    AddCodec("DVSD", "");
    AddCodec("DUCK", "Duck TrueMotion 1");
    AddCodec("DVE2", "InSoft DVE-2 videoconferencing");
    AddCodec("DVX1", "Lucent DVX1000SP");
    AddCodec("DVX2", "Lucent DVX2000S");
    AddCodec("DVX3", "Lucent DVX3000S");
    AddCodec("DXT1", "DirectX texture compression 1");
    AddCodec("DXT2", "DirectX texture compression 2");
    AddCodec("DXT3", "DirectX texture compression 3");
    AddCodec("DXT4", "DirectX texture compression 4");
    AddCodec("DXT5", "DirectX texture compression 5");
    AddCodec("DXTC", "DirectX texture compression");
    AddCodec("ELK0", "Elsa graphics");
    AddCodec("ESCP", "Eidos Escape");
    AddCodec("ETV1", "eTreppid video 1");
    AddCodec("ETV2", "eTreppid video 2");
    AddCodec("ETVC", "eTreppid video C");
    AddCodec("FLJP", "D-Vision field-encoded Motion JPEG");
    AddCodec("FRWA", "Forward Motion JPEG with alpha");
    AddCodec("FRWD", "Forward Motion JPEG");
    AddCodec("GLZW", "Motion LZW");
    AddCodec("GPEG", "Motion JPEG (GPEG)");
    AddCodec("H260", "ITU H.26x");
    // H261 to H269 all take "ITU H.26x".
    AddCodec("H261", "");
    AddCodec("H262", "");
    AddCodec("H263", "");
    AddCodec("H264", "");
    AddCodec("H265", "");
    AddCodec("H266", "");
    AddCodec("H267", "");
    AddCodec("H268", "");
    AddCodec("H269", "");
    AddCodec("HFYU", "Huffyuv lossless");
    AddCodec("HMCR", "Rendition motion compensation");
    AddCodec("HMRR", "Rendition motion compensation");
    AddCodec("i263", "Intel ITU H.263");
    AddCodec("i420", "Intel Indeo 4");
    AddCodec("IAN ", "Intel RDX");
    AddCodec("ICLB", "InSoft CellB videoconferencing");
    AddCodec("IGOR", "Power DVD");
    AddCodec("IJPG", "Intergraph JPEG");
    AddCodec("ILVC", "Intel layered video");
    AddCodec("ILVR", "ITU H.263+");
    AddCodec("IPDV", "Giga AVI DV");
    AddCodec("IR21", "Intel Indeo 2.1");
    AddCodec("IV30", "Ligos Indeo 3");
    // IV31 to IV39 take the name of the entry before them in turn.
    AddCodec("IV31", "");
    AddCodec("IV32", "");
    AddCodec("IV33", "");
    AddCodec("IV34", "");
    AddCodec("IV35", "");
    AddCodec("IV36", "");
    AddCodec("IV37", "");
    AddCodec("IV38", "");
    AddCodec("IV39", "");
    AddCodec("IV32", "Ligos Indeo 3.2");
    AddCodec("IV40", "Ligos Indeo Interactive 4");
    // IV41 to IV49 take "Ligos Indeo Interactive 4".
    AddCodec("IV41", "");
    AddCodec("IV42", "");
    AddCodec("IV43", "");
    AddCodec("IV44", "");
    AddCodec("IV45", "");
    AddCodec("IV46", "");
    AddCodec("IV47", "");
    AddCodec("IV48", "");
    AddCodec("IV49", "");
    AddCodec("IV50", "Ligos Indeo Interactive 5");
    AddCodec("JPGL", "Lossless JPEG");
    AddCodec("KMVC", "KMVC video");
    AddCodec("LEAD", "LEAD video");
    AddCodec("Ljpg", "LEAD Motion JPEG");
    AddCodec("M263", "Microsoft H.263");
    AddCodec("M261", "Microsoft H.261");
    AddCodec("MC12", "ATI motion compensation");
    AddCodec("MCAM", "ATI motion compensation");
    AddCodec("mJPG", "Motion JPEG");
    AddCodec("MJPG", "Motion JPEG");
    AddCodec("MP42", "Microsoft MPEG-4 version 2");
    AddCodec("MP43", "Microsoft MPEG-4 version 3");
    AddCodec("MP4S", "Microsoft MPEG-4 simple profile");
    AddCodec("MPEG", "Chromatic MPEG-1");
    AddCodec("MPG4", "Microsoft MPEG-4 version 1");
    AddCodec("MPGI", "Sigma Designs MPEG");
    AddCodec("MRCA", "FAST Multimedia MR");
    AddCodec("MRLE", "Microsoft RLE");
    // "RLE " takes "Microsoft RLE".
    AddCodec("RLE ", "");
    AddCodec("MTX1", "Matrox");
    // MTX2 to MTX9 take "Matrox".
    AddCodec("MTX2", "");
    AddCodec("MTX3", "");
    AddCodec("MTX4", "");
    AddCodec("MTX5", "");
    AddCodec("MTX6", "");
    AddCodec("MTX7", "");
    AddCodec("MTX8", "");
    AddCodec("MTX9", "");
    AddCodec("MWV1", "Aware motion wavelets");
    AddCodec("nAVI", "nAVI");
    AddCodec("NTN1", "Nogatech video compression 1");
    AddCodec("NVS0", "Nvidia texture format");
    // NVS1 to NVT5 all take "Nvidia texture format".
    AddCodec("NVS1", "");
    AddCodec("NVS2", "");
    AddCodec("NVS3", "");
    AddCodec("NVS4", "");
    AddCodec("NVS5", "");
    AddCodec("NVT0", "");
    AddCodec("NVT1", "");
    AddCodec("NVT2", "");
    AddCodec("NVT3", "");
    AddCodec("NVT4", "");
    AddCodec("NVT5", "");
    AddCodec("PDVC", "I-O Data Device Inc. DVC");
    AddCodec("PGVV", "Radius Video Vision");
    AddCodec("PIM1", "Pinnacle MPEG-1");
    AddCodec("PIM2", "Pinnacle MPEG-2");
    AddCodec("PIMJ", "Pinnacle lossless JPEG");
    AddCodec("PVEZ", "Horizons PowerEZ");
    AddCodec("PVMM", "PacketVideo MPEG-4");
    AddCodec("PVW2", "Pegasus wavelet");
    AddCodec("qpeq", "QPEG 1.1");
    AddCodec("QPEG", "QPEG 1.0");
    AddCodec("RGBT", "Uncompressed 32-bit with transparency");
    AddCodec("RT21", "Intel Indeo 2.1");
    AddCodec("rv20", "RealVideo G2");
    AddCodec("rv30", "RealVideo 8");
    AddCodec("RVX ", "Intel RDX");
    AddCodec("s422", "Tekram YUV 4:2:2");
    AddCodec("SDCC", "Digital camera codec");
    AddCodec("SFMC", "Crystal Net SFM");
    AddCodec("SMSC", "Radius");
    AddCodec("SMSD", "Radius");
    AddCodec("smsv", "WorldConnect wavelet video");
    AddCodec("SPIG", "Radius Spigot");
    AddCodec("SQZ2", "VXTreme video version 2");
    AddCodec("SV10", "Sorenson Media video R1");
    AddCodec("STVA", "ST CMOS imager");
    AddCodec("STVB", "ST CMOS imager");
    AddCodec("STVC", "ST CMOS imager, bunched");
    AddCodec("STVX", "ST CMOS imager");
    AddCodec("STVY", "ST CMOS imager");
    AddCodec("SVQ1", "Sorenson Video");
    AddCodec("TLMS", "TeraLogic motion intraframe");
    AddCodec("TLST", "TeraLogic motion intraframe");
    AddCodec("TMIC", "TeraLogic motion intraframe");
    AddCodec("TM20", "Duck TrueMotion 2.0");
    AddCodec("TM2X", "Duck TrueMotion 2X");
    AddCodec("TMOT", "Horizons TrueMotion S");
    AddCodec("TR20", "Duck TrueMotion RT 2.0");
    AddCodec("TSCC", "TechSmith screen capture");
    AddCodec("TV10", "Tecomac low bit rate");
    AddCodec("TVJP", "Targa 2000 Motion JPEG");
    AddCodec("TVMJ", "Targa 2000 Motion JPEG");
    AddCodec("TY2C", "Trident decompression");
    AddCodec("TY2N", "Trident decompression");
    AddCodec("TY0N", "Trident decompression");
    AddCodec("UCOD", "ClearVideo");
    AddCodec("ULTI", "IBM Ultimotion");
    AddCodec("V261", "Lucent VX2000S");
    AddCodec("VCR1", "ATI video 1");
    AddCodec("VCR2", "ATI video 2");
    AddCodec("VDOM", "VDOWave");
    AddCodec("VDOW", "VDOLive");
    AddCodec("VDTZ", "VideoTizer YUV");
    AddCodec("VGPX", "VideoGramPiX");
    AddCodec("VIDS", "Vitec YUV 4:2:2");
    AddCodec("VIVO", "Vivo H.263");
    AddCodec("VIXL", "Video XL");
    AddCodec("VLV1", "VideoLogic");
    AddCodec("VP30", "On2 VP3.0");
    AddCodec("VP31", "On2 VP3.1");
    AddCodec("VX1K", "Lucent VX1000S");
    AddCodec("VX2K", "Lucent VX2000S");
    AddCodec("VXSP", "Lucent VX1000SP");
    AddCodec("VYU9", "ATI YUV");
    AddCodec("VYUY", "ATI packed YUV");
    AddCodec("WBVC", "Winbond W9960");
    AddCodec("WINX", "Winnov software compression");
    AddCodec("WJPG", "Winbond JPEG");
    AddCodec("WNV1", "Winnov hardware compression");
    AddCodec("x263", "Xirlink H.263");
    AddCodec("XLV0", "NetXL video");
    AddCodec("XMPG", "Xing MPEG I-frame");
    AddCodec("Y41P", "YUV 4:1:1 packed");
    AddCodec("Y8  ", "Grey scale");
    AddCodec("YC12", "Intel YUV12");
    AddCodec("YUV8", "Winnov YUV8");
    AddCodec("YUY2", "Uncompressed YUV 4:2:2");
    AddCodec("YUYV", "Canopus YUV");
    AddCodec("ZLIB", "Lossless zlib");
    AddCodec("ZPEG", "Video zipper");
    // Entries added after this one keep the existing indices that Codec(i) returns.
    AddCodec("XVID", "XviD open source MPEG-4");
}

// ---------------------------------------------------------------------------------------
// Audio format tags

std::string clsAVIInfo::AudiCodecFromFormat(int32_t fmt) {
    struct Tag {
        uint16_t tag;
        const char* name;
    };
    static const Tag tags[] = {
        {0x0000, "Unknown Microsoft format"},
        {0x0001, "Microsoft PCM"},
        {0x0002, "Microsoft ADPCM"},
        {0x0003, "Microsoft IEEE float"},
        {0x0004, "Compaq VSELP"},
        {0x0005, "IBM CVSD"},
        {0x0006, "CCITT A-Law"},
        {0x0007, "CCITT u-Law"},
        {0x0008, "Microsoft DTS"},
        {0x0009, "Microsoft DRM"},
        {0x0010, "OKI ADPCM"},
        {0x0011, "Intel ADPCM"},
        {0x0012, "Videologic MediaSpace ADPCM"},
        {0x0013, "Sierra ADPCM"},
        {0x0014, "Antex G.723 ADPCM"},
        {0x0015, "DSP Solutions DigiSTD"},
        {0x0016, "DSP Solutions DigiFIX"},
        {0x0017, "Dialogic OKI ADPCM"},
        {0x0018, "MediaVision ADPCM"},
        {0x0019, "HP CU codec"},
        {0x0020, "Yamaha ADPCM"},
        {0x0021, "Speech Compression Sonarc"},
        {0x0022, "DSP Group TrueSpeech"},
        {0x0023, "Echo Speech EchoSC1"},
        {0x0024, "Audiofile AF36"},
        {0x0025, "APTX"},
        {0x0026, "Audiofile AF10"},
        {0x0027, "Prosody 1612"},
        {0x0028, "LRC"},
        {0x0030, "Dolby AC2"},
        {0x0031, "Microsoft GSM 6.10"},
        {0x0032, "MSN Audio"},
        {0x0033, "Antex ADPCME"},
        {0x0034, "Control Resources VQLPC"},
        {0x0035, "DSP Solutions DigiREAL"},
        {0x0036, "DSP Solutions DigiADPCM"},
        {0x0037, "Control Resources CR10"},
        {0x0038, "Natural MicroSystems VBXADPCM"},
        {0x0039, "Crystal IMA ADPCM"},
        {0x003A, "Echo Speech EchoSC3"},
        {0x003B, "Rockwell ADPCM"},
        {0x003C, "Rockwell DigiTalk"},
        {0x003D, "Xebec"},
        {0x0040, "Antex G.721 ADPCM"},
        {0x0041, "Antex G.728 CELP"},
        {0x0042, "Microsoft MSG723"},
        {0x0050, "Microsoft MPEG"},
        {0x0052, "Voxware RT24"},
        {0x0053, "InSoft PAC"},
        {0x0055, "MPEG Layer-3"},
        {0x0059, "Lucent G.723"},
        {0x0060, "Cirrus"},
        {0x0061, "ESS PCM"},
        {0x0062, "Voxware"},
        {0x0063, "Canopus ATRAC"},
        {0x0064, "APICOM G.726 ADPCM"},
        {0x0065, "APICOM G.722 ADPCM"},
        {0x0067, "Microsoft DSAT display"},
        {0x0069, "Voxware byte aligned"},
        {0x0070, "Voxware AC8"},
        {0x0071, "Voxware AC10"},
        {0x0072, "Voxware AC16"},
        {0x0073, "Voxware AC20"},
        {0x0074, "Voxware MetaVoice"},
        {0x0075, "Voxware MetaSound"},
        {0x0076, "Voxware RT29HW"},
        {0x0077, "Voxware VR12"},
        {0x0078, "Voxware VR18"},
        {0x0079, "Voxware TQ40"},
        {0x0080, "Softsound"},
        {0x0081, "Voxware TQ60"},
        {0x0082, "Microsoft MSRT24"},
        {0x0083, "AT&T G.729A"},
        {0x0084, "Motion Pixels MVI MV12"},
        {0x0085, "DataFusion G.726"},
        {0x0086, "DataFusion GSM610"},
        {0x0088, "Iterated Systems audio"},
        {0x0089, "Onlive"},
        {0x0091, "Siemens SBC24"},
        {0x0092, "Dolby AC3 SPDIF"},
        {0x0093, "MediaSonic G.723"},
        {0x0094, "Aculab Prosody 8 kbps"},
        {0x0097, "ZyXEL ADPCM"},
        {0x0098, "Philips LPCBB"},
        {0x0099, "Studer packed"},
        {0x00A0, "Malden PhonyTalk"},
        {0x0100, "Rhetorex ADPCM"},
        {0x0101, "BeCubed IRAT"},
        {0x0111, "Vivo G.723"},
        {0x0112, "Vivo Siren"},
        {0x0123, "Digital G.723"},
        {0x0125, "Sanyo LD ADPCM"},
        {0x0130, "Sipro Lab ACELP.net"},
        {0x0131, "Sipro Lab ACELP 4800"},
        {0x0132, "Sipro Lab ACELP 8V3"},
        {0x0133, "Sipro Lab G.729"},
        {0x0134, "Sipro Lab G.729A"},
        {0x0135, "Sipro Lab Kelvin"},
        {0x0140, "Dictaphone G.726 ADPCM"},
        {0x0150, "Qualcomm PureVoice"},
        {0x0151, "Qualcomm HalfRate"},
        {0x0155, "Ring Zero TUBGSM"},
        {0x0160, "Windows Media Audio V1"},
        {0x0161, "Windows Media Audio V2"},
        {0x0170, "Unisys NAP ADPCM"},
        {0x0171, "Unisys NAP u-Law"},
        {0x0172, "Unisys NAP A-Law"},
        {0x0173, "Unisys NAP 16K"},
        {0x0200, "Creative ADPCM"},
        {0x0202, "Creative FastSpeech8"},
        {0x0203, "Creative FastSpeech10"},
        {0x0210, "UHER ADPCM"},
        {0x0220, "Quarterdeck"},
        {0x0230, "I-Link VC"},
        {0x0240, "Aureal RAW Sport"},
        {0x0241, "ESST AC3"},
        {0x0250, "Interactive Products HSX"},
        {0x0251, "Interactive Products RPELP"},
        {0x0260, "Consistent CS2"},
        {0x0270, "Sony SCX"},
        {0x0300, "Fujitsu FM Towns"},
        {0x0400, "Brooktree digital"},
        {0x0401, "Intel Music Coder"},
        {0x0402, "Ligos Indeo audio"},
        {0x0450, "QDesign Music"},
        {0x0680, "AT&T VME VMPCM"},
        {0x0681, "AT&T TPC"},
        {0x1000, "Olivetti GSM"},
        {0x1001, "Olivetti ADPCM"},
        {0x1002, "Olivetti CELP"},
        {0x1003, "Olivetti SBC"},
        {0x1004, "Olivetti OPR"},
        {0x1100, "Lernout & Hauspie codec"},
        {0x1400, "Norris"},
        {0x1500, "Soundspace Musicompress"},
        {0x2000, "Fast Multimedia AG DVM (AC3)"},
        {0xFFFE, "Microsoft extensible"},
        {0xFFFF, "Development stage codec"},
    };
    // The value is cut to 16 bits before the linear search, so -1 matches 0xFFFF. E.g. 1 gives
    // "Microsoft PCM", and a tag missing from the table such as 0x1234 gives "Unknown audio
    // format".
    const auto t = static_cast<uint16_t>(fmt);
    for (const Tag& e : tags)
        if (e.tag == t) return e.name;
    return "Unknown audio format";
}

}  // namespace kestrune
