#pragma once
// clsAVIInfo: the AVI inspector. ReadFile walks a RIFF AVI file's chunks once (opened for
// reading only) and offers what it found as read-only properties: picture size, frame rate,
// length, streams, codec names, the RIFF INFO list and the positions of the file's main
// parts. cls_IDX is one entry of an AVI 1.0 "idx1" index.
//
// Every length read from a file is checked against the bytes the file still holds before
// anything is read or allocated; the "movi" list is stepped over, never read. Positions are
// 64-bit. Texts from the file (INFO items) are 8-bit and handed out as UTF-8.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kestrune {

// One entry of an "idx1" index (AVIINDEXENTRY).
class cls_IDX {
public:
    std::string ckid;           // the chunk's four-character identifier
    int32_t dwFlags = 0;
    int32_t dwChunkOffset = 0;  // from the "movi" list type, or from the file start
    int32_t dwChunkLength = 0;
};

class clsAVIInfo {
public:
    clsAVIInfo();  // Class_Initialize
    clsAVIInfo(const clsAVIInfo&) = delete;
    clsAVIInfo& operator=(const clsAVIInfo&) = delete;

    // The ReadError event: a format problem found by ReadFile ("File not found or contains
    // no data!", "Incorrect AVI header").
    std::function<void(const std::string& message)> ReadError;

    // Parses the file. True when a "movi" list was found; otherwise every property is
    // cleared. Traps its run-time errors in the built program (a message box; False).
    bool ReadFile(const std::string& inFile);

    // --- Properties (0 or "" unless the condition in the comment holds) ----------------
    bool AVI_valid() const { return m_AVI_valid; }
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    int32_t FrameRate() const { return m_HasVideo ? m_FrameRate : 0; }   // HasVideo
    int32_t PlayLength() const { return m_PlayLength; }                  // seconds
    int32_t NumFrames() const { return m_HasVideo ? m_NumFrames : 0; }   // HasVideo
    int16_t NumStreams() const { return m_NumStreams; }
    bool HasVideo() const { return m_HasVideo; }
    bool HasAudio() const { return m_HasAudio; }
    std::string VideoCodec() const { return m_HasVideo ? m_VideoCodec : std::string(); }
    std::string AudioCodec() const { return m_HasAudio ? m_AudioCodec : std::string(); }
    std::string AudioFormat() const { return m_HasAudio ? m_AudioFormat : std::string(); }
    int16_t BitDepth() const { return m_HasVideo ? m_BitDepth : int16_t{0}; }
    int16_t Channels() const { return m_HasAudio ? m_Channels : int16_t{0}; }
    int32_t SamplesPerSec() const { return m_HasAudio ? m_SamplesPerSec : 0; }
    int32_t BytePerSec() const { return m_HasAudio ? m_BytePerSec : 0; }
    const std::string& FileName() const { return m_FileName; }
    int64_t FileSize() const { return m_FileSize; }
    int64_t IndexOffset() const { return m_IndexOffset; }  // 0-based offset of the "idx1" header
    int64_t MovieOffset() const { return m_MovieOffset; }  // 0-based offset of the "movi" type
    int32_t PadBytes() const { return m_PadBytes; }        // "JUNK" and "JUNQ" lengths
    int32_t RIFFsize() const { return m_RIFFsize; }        // not cleared by ClearInfo
    bool iavs() const { return m_iavs; }                   // not cleared by ClearInfo
    // The stored BITMAPINFOHEADER (40 bytes) of the video stream; empty for "iavs" and
    // before a video format was read.
    std::span<const uint8_t> bmi_address() const;
    int64_t AVIINFO_addr() const { return m_AVIINFO_addr; }  // 1-based position of the main header
    int32_t NumCodecs();
    // The video format's palette (at most 256 entries).
    const std::vector<uint32_t>& Palette() const { return m_Palette; }
    // Microseconds per frame and suggested buffer size of the main header read last.
    int32_t MicroSecPerFrame() const { return m_usPerFrame; }
    int32_t SuggestedBufferSize() const { return m_SuggestedBuffer; }

    // --- Operations ---------------------------------------------------------------------
    // Name of a video FourCC ("" unless exactly 4 characters; "Unknown" when not in the
    // table); compared without regard to case.
    std::string CodecToName(const std::string& inCodec);
    // Seconds as "[d:][h:]mm:ss" (hours two digits after days).
    std::string FormatTime(int32_t inTime);
    // The four bytes of the number as characters, lowest byte first, and back (0 unless
    // the text has exactly 4 characters).
    static std::string LongToFourCC(int32_t inLong);
    static int32_t FourCCToLong(const std::string& InString);
    // The number of INFO items; when there are any, outArr holds their identifiers.
    int32_t GetInfoList(std::vector<int32_t>& outArr) const;
    // The text of the first INFO item with this identifier, or "".
    std::string QueryInfo(int32_t inInfo) const;
    // A description of an INFO identifier.
    static std::string GetInfoName(int32_t inInfo);
    // The name of an audio format tag (taken as unsigned), "Unknown audio format" when
    // not in the table.
    static std::string AudiCodecFromFormat(int32_t fmt);
    // Entry i (0-based) of the codec table: FourCC and name (builds the table).
    std::pair<std::string, std::string> Codec(int32_t i);

private:
    struct Info_Item {
        int32_t id = 0;
        std::string text;
    };
    struct Codec_Entry {
        std::string fourcc;
        std::string name;
    };

    bool m_AVI_valid = false;
    int32_t m_Width = 0, m_Height = 0, m_FrameRate = 0, m_PlayLength = 0, m_NumFrames = 0;
    int16_t m_NumStreams = 0;
    bool m_HasVideo = false, m_HasAudio = false;
    std::string m_VideoCodec, m_AudioCodec, m_AudioFormat;
    int16_t m_BitDepth = 0, m_Channels = 0;
    int32_t m_SamplesPerSec = 0, m_BytePerSec = 0;
    std::string m_FileName;
    int64_t m_FileSize = 0, m_IndexOffset = 0, m_MovieOffset = 0;
    int32_t m_PadBytes = 0;
    int32_t m_RIFFsize = 0;
    bool m_iavs = false;
    int64_t m_AVIINFO_addr = 0;
    int32_t m_usPerFrame = 0, m_SuggestedBuffer = 0;
    std::vector<uint8_t> m_bmi;
    std::vector<uint32_t> m_Palette;
    std::vector<Info_Item> m_Info;
    std::vector<Codec_Entry> m_Codecs;

    bool Read_File_Body(const std::string& inFile);
    void Raise_ReadError(const std::string& message);
    void ClearInfo();
    static std::string TrimNull(const std::string& s);
    void MakeCodecList();
    void AddCodec(const std::string& fourcc, const std::string& name);
};

}  // namespace kestrune
