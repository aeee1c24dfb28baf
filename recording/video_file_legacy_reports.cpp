// Reports of the recording object's companion (cls_VideoFile_legacy) that no path of the program uses: the general
// report for every kind of file and the dump of a header text.

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "recording/reports.h"
#include "recording/timecode_module.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

const char* const kCrLf = "\r\n";

std::string bool_text(bool b) { return b ? "True" : "False"; }

// Round(x, 1), halves to even, as text.
std::string round1_text(double x) { return Report_Number_Text(Round_Half_Even(x * 10.0) / 10.0); }

}  // namespace

std::string cls_VideoFile_legacy::Property_String() {
    const double L = static_cast<double>(H.File_size());
    std::string out;
    auto line = [&out](const std::string& text) { out += text + kCrLf; };
    line("File name : " + H.m_File_Name);
    line("File size= " + round1_text(L / 1048576.0) + " mByte");

    if (H.m_file_suffix == "dv") {
        line("Num frames = " + std::to_string(H.m_Read.Num_Frames));
        line("Dimensions w*h = " + std::to_string(H.m_Read.Width) + " * " + std::to_string(H.m_Read.Height));
        line("NTSC: " + bool_text(m_Extra.NTSC));
        line("Clip length = " + round1_text(H.m_Read.Clip_Mill / 1000.0) + " sec");
    } else if (H.m_file_suffix == "zk3") {
        Cls_XML_header& h = H.Header();
        line("File_size: " + round1_text(L / 1048576.0) + " MB");
        line("Progressive : " + bool_text(!h.RGB_interlaced()));
        line("Frames : " + std::to_string(h.G_Frames_no()));
        line("Dimensions : " + std::to_string(H.m_Read.RGB_X) + "*" + std::to_string(H.m_Read.RGB_Y));
        line("Rotated : " + bool_text(h.RGB_Rotated()));
        line("Fourcc : " + H.m_Read.RGB_Fourcc);
        line("Codec : " + H.m_RGB_Codec);
        line("Quality : " + std::to_string(H.m_Read.RGB_JPG_Quality));
        line("Measured fps : " + h.RGB_fps());
        line("Phidget serial  : " + h.Phidget_serial());
        line("Comment : " + h.comment(1));
    } else if (H.m_file_suffix == "zk1" || H.m_file_suffix == "zk2") {
        const auto& r = H.m_Read;
        std::string frames = "Num frames = " + std::to_string(r.Num_Frames);
        if (r.Num_Streams > 1) frames += "*" + std::to_string(r.Num_Streams);
        line(frames);
        line("Num streams = " + std::to_string(r.Num_Streams));
        line("Clip length = " + round1_text(r.Clip_Mill / 1000.0) + " sec");
        const bool rotated = m_Extra.Stream_Info[0].Rotated != 0;
        std::string dims = "Dimensions w*h = " + std::to_string(r.Width) + " * " + std::to_string(r.Height);
        if (rotated) dims += " Rotated dimensions = " + std::to_string(r.Height) + " * " + std::to_string(r.Width);
        line(dims);
        line("NTSC: " + bool_text(m_Extra.NTSC));
        // The frames are DV: the wide-screen flag of the current frame (frame 1 when none).
        if (!m_Frames.Frame_Valid && r.Num_Frames > 0) Read_Frame(1, 1);
        const auto& buf = m_Extra.Multi_Stream_Buffer;
        DV_Header_Parse(buf.empty() ? nullptr : buf.data(), buf.size());
        line("Wide-screen = " + bool_text(Has_DV_Info()));
        line("Rotated = " + bool_text(rotated));
        line("Fourcc = " + m_Extra.Video_Codec);
        line("Fps = " + round1_text(r.Frame_Mill > 0 ? 1000.0 / r.Frame_Mill : 0.0));
        std::string comment, subject;
        try {
            comment = H.Header().comment(1);
        } catch (const RuntimeError&) {
        }
        try {
            subject = H.Header().Subject_name();
        } catch (const RuntimeError&) {
        }
        line("Comment1= " + comment);
        line("Subject name = " + subject);
    }
    // The other kinds (.zk4, .avi, .sdv) report the file name and size only.
    return out;
}

std::string cls_VideoFile_legacy::Dump_XML_String(const std::string& xmlstring) {
    const std::string path = Report_Folder() + "/dumpxml.xml";
    Trace("*Dump_XML_String, file = ", path, " length = ", static_cast<int64_t>(xmlstring.size()));
    // The file holds exactly the text afterwards: nothing of a longer earlier dump stays
    // behind it, and a failed dump keeps the earlier one whole.
    if (const int e = file_io::replace_atomically(path, xmlstring))
        Raise_Errno(e, "The header text cannot be dumped to " + path, true);
    return path;
}

}  // namespace kestrune
