#pragma once
// A heat recording written by the program's own writer, with the race window in dog-race
// mode: box 4 holds the only goal time (5000 ms, frame 3), so it is the results window's
// first row. The header's stored values are read back from the file's bytes with pugixml
// alone, not through the program's reader.
#include <QLabel>
#include <QString>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include <pugixml.hpp>

#include "recording/video_file_handler.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {

constexpr size_t kHeader_Block = 32016;

// A value of the header document in the recording's bytes ("<no header>" where there is none).
inline std::string stored_header_value(const Bytes& b, const std::string& xpath) {
    const std::string block(reinterpret_cast<const char*>(b.data()), std::min(b.size(), kHeader_Block));
    const size_t at = block.find("<?xml");
    if (at == std::string::npos) return "<no header>";
    const size_t end = block.find('\0', at);
    pugi::xml_document doc;
    doc.load_buffer(block.data() + at, (end == std::string::npos ? block.size() : end) - at);
    return doc.select_node(xpath.c_str()).node().text().get();
}
inline std::string stored_header_value(const std::string& path, const std::string& xpath) {
    return stored_header_value(file_bytes(path), xpath);
}
template <class Source>
std::string stored_box_value(const Source& recording, int box, const char* field) {
    return stored_header_value(recording, "//box[@id='" + std::to_string(box) + "']/" + field);
}

class TimedHeatTest : public RaceWindowTest {
protected:
    virtual int heat_frames() const { return 6; }
    virtual const char* heat_file() const { return "heat.zk3"; }

    void SetUp() override {
        RaceWindowTest::SetUp();
        old_dog_race_ = g_Dog_Race_Mode;
        g_Dog_Race_Mode = true;
        Heat_Recording_Spec s;
        s.ticks = even_ticks(heat_frames(), 1000000, 40);
        s.start_tick = "1000000";
        path = files.file(heat_file());
        write_heat_recording(path, s);
        cls_VideoFile_handler h;
        EXPECT_TRUE(h.Open_File(path));
        h.Kest_Heat_time(4, false, 5000);
        h.Kest_heat_frame(4, 3);
        h.Write_XML_Header();
        h.Close_File();
    }
    void TearDown() override {
        chmod(path.c_str(), 0644);
        RaceWindowTest::TearDown();
        g_Dog_Race_Mode = old_dog_race_;
    }
    QLabel* result_label(const QString& name) { return window->Form_Kest_Results->findChild<QLabel*>(name); }

    TempDir files;
    std::string path;

private:
    bool old_dog_race_ = false;
};

}  // namespace kestrune::ktest
