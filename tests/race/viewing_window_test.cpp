// The race window's viewing road, offscreen, on recordings written by the program's own
// writer: opening and closing, the heat-time label, field mapping, box clicks and the
// header they write, read-only refusals, the ranking shown, lines, and the jumps.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "core/settings.h"
#include "core/time_helpers.h"
#include "imaging/picture_box.h"
#include "race/result_array.h"
#include "recording/video_file_handler.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"
#include "tests/support/riff_writer.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

constexpr size_t kHeaderBlock = 32016;

std::string box_value(const Bytes& b, int box, const char* child) {
    const std::string block(reinterpret_cast<const char*>(b.data()), std::min(b.size(), kHeaderBlock));
    const size_t at = block.find("<?xml");
    const size_t end = block.find('\0', at);
    pugi::xml_document doc;
    doc.load_buffer(block.data() + at, (end == std::string::npos ? block.size() : end) - at);
    return doc.select_node(("//box[@id='" + std::to_string(box) + "']/" + child).c_str()).node().text().get();
}

Bytes slots_of(const Bytes& b) { return Bytes(b.begin() + std::min(b.size(), kHeaderBlock), b.end()); }

class ViewingWindowTest : public DogRaceWindowTest {
protected:
    void TearDown() override {
        if (!readonly_path.empty()) chmod(readonly_path.c_str(), 0644);
        DogRaceWindowTest::TearDown();
    }

    // A recording in the test folder.
    std::string recording(const std::string& name, const Heat_Recording_Spec& s) {
        const std::string path = files.file(name);
        write_heat_recording(path, s);
        return path;
    }
    // The standard heat: interlaced 25 fps, heat started at tick 1000000, frames before,
    // at and after the start.
    Heat_Recording_Spec heat() {
        Heat_Recording_Spec s;
        s.ticks = {999000, 1000000, 1001000, 1005000, 1005040, 1005080};
        s.start_tick = "1000000";
        return s;
    }

    Form_Kestrune& open(const std::string& path) {
        Form_Kestrune& w = window ? *window : load();
        w.Handle_Open(path);
        return w;
    }
    std::string label(const char* name) {
        auto* l = window->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text().toStdString() : "<none>";
    }
    std::string result_label(const char* name, int i) {
        auto* l = window->Form_Kest_Results->findChild<QLabel*>(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        return l ? l->text().toStdString() : "<none>";
    }
    void show_image(int v) { window->Slider_play->setValue(v); }
    void click(const QString& name) {
        auto* b = window->findChild<QPushButton*>(name);
        ASSERT_TRUE(b) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void click_box(int box) { click(QStringLiteral("Command_BOX_set_time_%1").arg(box - 1)); }
    void expect_closed() {
        EXPECT_FALSE(window->Recording_Object().File_open());
        EXPECT_EQ(window->windowTitle().toStdString(), g_Prog_ID);
        EXPECT_TRUE(window->Frame_settimes->isHidden());
        EXPECT_EQ(window->Text_filename->text().toStdString(), "");
        EXPECT_EQ(label("Label_read_framesize"), "");
    }

    TempDir files;
    std::string readonly_path;
};

TEST_F(ViewingWindowTest, HeatTimeLabelOfFramesAndFields) {
    const std::string path = recording("heat.zk3", heat());
    Form_Kestrune& w = open(path);
    ASSERT_TRUE(w.Recording_Object().File_open());
    ASSERT_EQ(g_Goal_Compensation, 200);  // the default delay
    EXPECT_EQ(w.Slider_play->maximum(), 12);
    struct Case {
        int value;
        const char* label;
        int32_t ms;
    } cases[] = {
        {1, "-00:01,20", -1198},  // field 1 of the frame a second before the start
        {2, "-00:01,18", -1178},  // its second field: +20 ms
        {3, "-00:00,20", -198},   // captured at the start tick
        {4, "-00:00,18", -178},
        {5, " 00:00,80", 802},    // not snapped to 40 ms
        {8, " 00:04,82", 4822},
        {12, " 00:04,90", 4902},
    };
    for (const Case& c : cases) {
        show_image(c.value);
        EXPECT_EQ(label("Label_heat_time"), c.label) << c.value;
        EXPECT_EQ(w.Heat_Time_On_Show(), c.ms) << c.value;
        EXPECT_EQ(label("Label_field"), std::to_string(c.value));
    }
    // The current delay counts at the next redraw.
    g_Goal_Compensation = 0;
    show_image(5);
    EXPECT_EQ(label("Label_heat_time"), " 00:01,00");
}

TEST_F(ViewingWindowTest, HeatTimeAcrossTheTickWrap) {
    Heat_Recording_Spec s;
    s.start_tick = "4294967000";  // a start tick stored unsigned, 296 ms before the wrap
    s.ticks = {-1296, 704, 4704};
    s.interlaced = false;
    s.fps = 50;
    Form_Kestrune& w = open(recording("wrap.zk3", s));
    ASSERT_TRUE(w.Recording_Object().File_open());
    EXPECT_EQ(w.Viewed_Start_Mill(), -296);
    show_image(1);
    EXPECT_EQ(label("Label_heat_time"), "-00:01,20");
    show_image(2);
    EXPECT_EQ(label("Label_heat_time"), " 00:00,80");
    show_image(3);
    EXPECT_EQ(label("Label_heat_time"), " 00:04,80");
}

TEST_F(ViewingWindowTest, FieldModeOnlyForInterlacedAtFortyOrLess) {
    struct Case {
        bool interlaced;
        int16_t fps;
        int slider_max;
        const char* second_image_label;  // image 2: frame 1's second field, or frame 2
    } cases[] = {
        {true, 25, 12, "-00:01,18"},
        {true, 40, 12, "-00:01,18"},
        {true, 41, 6, "-00:00,20"},
        {false, 40, 6, "-00:00,20"},
        {false, 50, 6, "-00:00,20"},
        {true, 50, 6, "-00:00,20"},
        {false, 25, 6, "-00:00,20"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Heat_Recording_Spec s = heat();
        s.interlaced = c.interlaced;
        s.fps = c.fps;
        Form_Kestrune& w = open(recording("rate" + std::to_string(n++) + ".zk3", s));
        ASSERT_TRUE(w.Recording_Object().File_open());
        EXPECT_EQ(w.Showing_Fields(), c.slider_max == 12) << c.fps;
        EXPECT_EQ(w.Slider_play->maximum(), c.slider_max) << c.interlaced << " " << c.fps;
        EXPECT_EQ(w.Slider_play->minimum(), 1);
        show_image(2);
        EXPECT_EQ(label("Label_heat_time"), c.second_image_label) << c.interlaced << " " << c.fps;
    }
}

// A scrub step shows exactly what making the frame or field and painting it shows, in frame
// and in field mode, whether the box is the picture's size (the frame is decoded, the field
// made full size, straight into it) or stretched, for an even and an odd picture width;
// the frame and field images the window's readers use are that frame and field too.
TEST_F(ViewingWindowTest, ScrubShowsThePaintedImageInBothModesAtEveryStretch) {
    struct Case {
        int32_t width, height;
        int stretch;  // index of the stretch menu: 0 is 1:1
        bool fields;
    } cases[] = {{64, 48, 0, false}, {61, 37, 0, false}, {64, 48, 1, false}, {61, 37, 2, false},
                 {64, 48, 0, true},  {61, 37, 0, true},  {64, 48, 1, true},  {61, 37, 2, true}};
    auto same = [](const cDIBSection& a, const cDIBSection& b) {
        return a.SizeImage() == b.SizeImage() &&
               std::memcmp(a.DIBSectionBitsPtr(), b.DIBSectionBitsPtr(), size_t(a.SizeImage())) == 0;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stretch " +
                     std::to_string(c.stretch) + (c.fields ? " fields" : " frames"));
        Heat_Recording_Spec s = heat();
        s.width = c.width;
        s.height = c.height;
        s.interlaced = c.fields;
        s.goal_line = "500,500,500,510";  // lines outside the picture: only the image is drawn
        s.split_line = "500,500,500,510";
        const std::string path = recording("frames" + std::to_string(n) + ".zk3", s);
        const std::string copy = files.file("reference" + std::to_string(n++) + ".zk3");
        std::filesystem::copy_file(path, copy);
        Form_Kestrune& w = open(path);
        ASSERT_TRUE(w.Recording_Object().File_open());
        ASSERT_EQ(w.Showing_Fields(), c.fields);
        w.item_extension[c.stretch]->trigger();
        const int32_t bw = w.Picture_out->ScaleWidth(), bh = w.Picture_out->ScaleHeight();
        EXPECT_EQ(bw == c.width, c.stretch == 0);

        // The images made by a reader of their own and painted into a box of the same size.
        cls_VideoFile_handler reference;
        reference.ID_string("Public");
        ASSERT_TRUE(reference.Open_File(copy));
        PictureBox box;
        box.setInnerSize(bw, bh);
        const std::vector<int> images = c.fields ? std::vector<int>{3, 1, 6, 2, 2, 5, 12, 11, 4}
                                                 : std::vector<int>{3, 1, 6, 2, 2, 5};
        for (int v : images) {
            SCOPED_TRACE(v);
            show_image(v);
            ASSERT_NE(c.fields ? reference.Make_RGB_Field(v) : reference.Make_RGB_frame(v), nullptr);
            reference.Paint_Image(box);
            const QImage& shown = w.Picture_out->image();
            ASSERT_EQ(shown.size(), box.image().size());
            for (int32_t y = 0; y < bh; ++y)
                ASSERT_EQ(std::memcmp(shown.constScanLine(y), box.image().constScanLine(y), size_t(bw) * 4), 0)
                    << "row " << y;
            // The frame image holds the frame shown, the field image the field, pixel for pixel.
            EXPECT_TRUE(same(w.Recording_Object().Frame_Image(), reference.Frame_Image()));
            if (c.fields) {
                EXPECT_TRUE(same(w.Recording_Object().Field_Image(), reference.Field_Image()));
            }
        }
        reference.Close_File();
    }
    EXPECT_EQ(prompter().messages(), 0);
}

TEST_F(ViewingWindowTest, OpenShowsTheHeatAndCloseEmptiesTheWindow) {
    const std::string path = recording("heat.zk3", heat());
    Form_Kestrune& w = load();
    w.Label_running_fps->setText(QStringLiteral("25 f/s"));
    w.Handle_Open(path);
    EXPECT_EQ(label("Label_running_fps"), "");  // the running arm is emptied
    EXPECT_EQ(label("Label_filesize"), size_label(1, path));
    EXPECT_EQ(w.windowTitle().toStdString(), g_Prog_ID + " " + path);
    EXPECT_EQ(label("Label_read_framesize"), "64*48");
    EXPECT_EQ(w.Text_filename->text().toStdString(), path);
    EXPECT_EQ(label("Label_heat_num"), "3");
    EXPECT_EQ(label("Label_heat_name"), "Test Heat");
    EXPECT_EQ(label("Label_event"), "Test Event");
    EXPECT_EQ(label("Label_heat_length"), "480 m");
    EXPECT_FALSE(w.Frame_settimes->isHidden());
    EXPECT_EQ(w.Frame_settimes->title().toStdString(), "Set Goal times");
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 64);
    EXPECT_EQ(w.Picture_out->ScaleHeight(), 48);
    EXPECT_EQ(w.Line(1).top, (Point_Type{32, 4}));
    EXPECT_EQ(w.Line(2).bottom, (Point_Type{20, 43}));
    EXPECT_EQ(Read_INI("Settings", "last_folder", g_ini_File_Path, ""), files.path() + "/");
    ASSERT_TRUE(w.Form_Kest_Results);
    EXPECT_TRUE(w.Form_Kest_Results->isVisible());

    w.findChild<QAction*>(QStringLiteral("item_close_file"))->trigger();
    expect_closed();
    EXPECT_EQ(label("Label_filesize"), "");
    // The results window's rows are emptied as that window empties them: no names, no
    // ranks, times and splits "00,00", no event or heat.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(result_label("Label_name", i), "") << i;
        EXPECT_EQ(result_label("Label_rank", i), "") << i;
        EXPECT_EQ(result_label("Label_time", i), "00,00") << i;
        EXPECT_EQ(result_label("Label_Split", i), "00,00") << i;
    }
    for (const char* name : {"Label_event_name", "Label_Heat_ID", "Label_Heat_name"})
        EXPECT_EQ(w.Form_Kest_Results->findChild<QLabel*>(QLatin1String(name))->text().toStdString(), "") << name;
    EXPECT_EQ(label("Label_heat_num"), "3");  // the heat labels stay
    // Slider moves do nothing now.
    show_image(3);
    EXPECT_EQ(label("Label_field"), "");
}

TEST_F(ViewingWindowTest, FailedOpensLeaveACleanClosedState) {
    const std::string good = recording("heat.zk3", heat());
    Heat_Recording_Spec empty = heat();
    empty.ticks.clear();
    const std::string no_frames = recording("empty.zk3", empty);
    const std::string short_file = files.file("short.zk3");
    { std::ofstream(short_file) << "not a recording"; }
    const std::string wrong_kind = files.file("heat.txt");
    { std::ofstream(wrong_kind) << std::string(200, 'x'); }

    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {files.file("missing.zk3"), "File open failed"},
        {no_frames, "No video in this file!"},
        {short_file, "File open failed"},
        {wrong_kind, "File open failed"},
    };
    for (const Case& c : cases) {
        Form_Kestrune& w = open(good);
        ASSERT_TRUE(w.Recording_Object().File_open());
        prompter().clear();
        w.Handle_Open(c.path);
        EXPECT_TRUE(prompter().shown(c.message)) << c.path;
        expect_closed();
        // A box click afterwards is refused and writes nothing.
        const Bytes before = file_bytes(good);
        click_box(1);
        EXPECT_TRUE(file_bytes(good) == before);
    }
}

TEST_F(ViewingWindowTest, AnAviPathOpensNothingAndShowsOnlyFileOpenFailed) {
    const std::string good = recording("heat.zk3", heat());
    const std::string avi = files.file("clip.avi");
    riff::write_avi(avi, riff::video(64, 48, 3));
    for (const bool after_recording : {false, true}) {
        SCOPED_TRACE(after_recording ? "after a recording" : "first open of the run");
        Form_Kestrune& w = load();
        if (after_recording) {
            w.Handle_Open(good);
            ASSERT_TRUE(w.Recording_Object().File_open());
            show_image(8);
            click_box(2);
            ASSERT_EQ(result_label("Label_time", 0), "4,82");
        }
        prompter().clear();
        w.Handle_Open(avi);
        EXPECT_EQ(message_texts(), std::vector<std::string>{"File open failed"});
        for (const auto& e : scope->errors.reports) ADD_FAILURE() << e.location << ": " << e.description;
        expect_closed();
        EXPECT_EQ(w.Recording_Object().File_name(), "");
        // Nothing of the recording before is left to show: no header document and no
        // results.
        EXPECT_FALSE(w.Recording_Object().Header().Has_XML());
        for (int i = 0; w.Form_Kest_Results && i < 6; ++i) {
            EXPECT_EQ(result_label("Label_name", i), "") << i;
            EXPECT_EQ(result_label("Label_time", i), "00,00") << i;
        }
        delete window;
        window = nullptr;
        scope->errors.clear();
    }
}

TEST_F(ViewingWindowTest, OpenCommandsAndTheirRefusals) {
    const std::string path = recording("heat.zk3", heat());
    Form_Kestrune& w = load();
    std::string asked;
    Form_Kestrune::Open_Dialog() = [&](const std::string& folder) {
        asked = folder;
        return std::string();
    };
    w.findChild<QAction*>(QStringLiteral("item_open_file"))->trigger();
    EXPECT_EQ(asked, "N/A");  // no folder remembered yet
    EXPECT_FALSE(w.Recording_Object().File_open());

    Form_Kestrune::Open_Dialog() = [&](const std::string&) { return path; };
    w.findChild<QAction*>(QStringLiteral("item_open_file"))->trigger();
    EXPECT_TRUE(w.Recording_Object().File_open());

    // A cancelled dialog leaves the recording open.
    Form_Kestrune::Open_Dialog() = [&](const std::string& folder) {
        asked = folder;
        return std::string();
    };
    w.findChild<QAction*>(QStringLiteral("item_open_file"))->trigger();
    EXPECT_EQ(asked, files.path() + "/");
    EXPECT_TRUE(w.Recording_Object().File_open());

    prompter().clear();
    w.findChild<QAction*>(QStringLiteral("item_last_heat"))->trigger();
    EXPECT_TRUE(prompter().shown("No last file found! Try using normal file open."));
    Write_INI("Settings", "last_file", path, g_ini_File_Path);
    w.Do_Close();
    w.findChild<QAction*>(QStringLiteral("item_last_heat"))->trigger();
    EXPECT_TRUE(w.Recording_Object().File_open());
}

TEST_F(ViewingWindowTest, BoxClicksWriteTheHeaderAndLeaveTheSlots) {
    const std::string path = recording("heat.zk3", heat());
    Form_Kestrune& w = open(path);
    const Bytes before = file_bytes(path);

    show_image(8);  // 4822 ms
    click_box(2);
    Bytes now = file_bytes(path);
    EXPECT_EQ(box_value(now, 2, "dog_heat_time"), "4822");
    EXPECT_EQ(box_value(now, 2, "dog_heat_frame"), "8");
    EXPECT_EQ(box_value(now, 2, "dog_heat_click_time"), std::to_string(int32_t(clock().tick())));
    EXPECT_EQ(box_value(now, 2, "dog_dead_heat"), "False");

    click(QStringLiteral("Cmd_add_hundredth"));
    EXPECT_TRUE(w.Add_Hundredth_Armed());
    click_box(3);
    EXPECT_FALSE(w.Add_Hundredth_Armed());
    EXPECT_EQ(box_value(file_bytes(path), 3, "dog_heat_time"), "4832");

    clock().advance(50);
    click(QStringLiteral("Cmd_DeadHeat"));
    click_box(4);
    EXPECT_FALSE(w.Dead_Heat_Armed());
    EXPECT_EQ(box_value(file_bytes(path), 4, "dog_heat_time"), "4822");
    EXPECT_EQ(box_value(file_bytes(path), 4, "dog_dead_heat"), "True");

    w.item_DNF->trigger();
    EXPECT_EQ(w.Cmd_Notime->text().toStdString(), "DNF");
    EXPECT_FALSE(w.No_Time_Armed());  // choosing does not arm
    click(QStringLiteral("Cmd_Notime"));
    click_box(5);
    EXPECT_EQ(box_value(file_bytes(path), 5, "dog_heat_time"), "888886");
    EXPECT_EQ(box_value(file_bytes(path), 5, "dog_heat_frame"), "8");
    EXPECT_EQ(w.Cmd_Notime->text().toStdString(), "DNF");
    w.item_disqualified->trigger();
    click(QStringLiteral("Cmd_Notime"));
    click_box(6);
    EXPECT_EQ(box_value(file_bytes(path), 6, "dog_heat_time"), "888887");

    // Split mode: the split time and frame, modifiers kept for the next goal click.
    clock().advance(400);
    click(QStringLiteral("Cmd_DeadHeat"));
    click(QStringLiteral("Cmd_Split"));
    EXPECT_EQ(w.Frame_settimes->title().toStdString(), "Set Split times");
    EXPECT_TRUE(w.Cmd_DeadHeat->isHidden());
    show_image(5);
    click_box(2);
    now = file_bytes(path);
    EXPECT_EQ(box_value(now, 2, "dog_split_time"), "802");
    EXPECT_EQ(box_value(now, 2, "dog_split_frame"), "5");
    EXPECT_EQ(box_value(now, 2, "dog_heat_time"), "4822");
    EXPECT_TRUE(w.Dead_Heat_Armed());
    // A second switch within 300 ms changes nothing.
    click(QStringLiteral("Cmd_Split"));
    EXPECT_EQ(w.Timing_Line(), 2);
    clock().advance(300);
    click(QStringLiteral("Cmd_Split"));
    EXPECT_EQ(w.Timing_Line(), 1);

    EXPECT_TRUE(slots_of(file_bytes(path)) == slots_of(before));
    EXPECT_EQ(file_bytes(path).size(), before.size());
    EXPECT_TRUE(scope->errors.empty());

    // Ranks in the results window: 2 (4822), 4 (4822, dead heat: shares), 3 (4832), then the
    // codes.
    EXPECT_EQ(result_label("Label_rank", 0), "1");
    EXPECT_EQ(result_label("Label_name", 0), "Dog 2");
    EXPECT_EQ(result_label("Label_time", 0), "4,82");
    EXPECT_EQ(result_label("Label_Split", 0), "0,80");
    EXPECT_EQ(result_label("Label_rank", 1), "1");
    EXPECT_EQ(result_label("Label_name", 1), "Dog 4");
    EXPECT_EQ(result_label("Label_rank", 2), "3");
    EXPECT_EQ(result_label("Label_time", 2), "4,83");
    EXPECT_EQ(result_label("Label_time", 3), "DNF");
    EXPECT_EQ(result_label("Label_rank", 3), "---");
    EXPECT_EQ(result_label("Label_time", 4), "DSQ");
    EXPECT_EQ(result_label("Label_time", 5), "---,---");
    EXPECT_EQ(result_label("Label_Split", 5), "---,---");
    auto* circle = w.Form_Kest_Results->findChild<QLabel*>(QStringLiteral("Shape_dead_circle_1"));
    EXPECT_FALSE(circle->isHidden());

    // Jumps: to the goal image of rank 3 (box 3, image 8) and to rank 1's split image.
    show_image(1);
    w.GoTo_rank(3);
    EXPECT_EQ(w.Slider_play->value(), 8);
    w.Goto_SplitTime(1);
    EXPECT_EQ(w.Slider_play->value(), 5);
    prompter().clear();
    w.Goto_SplitTime(3);  // no split time: beep, image kept
    EXPECT_EQ(prompter().beeps(), 1);
    EXPECT_EQ(w.Slider_play->value(), 5);

    // Clear all results.
    w.Clear_all_Results();
    now = file_bytes(path);
    for (int b = 1; b <= 6; ++b) EXPECT_EQ(box_value(now, b, "dog_heat_time"), "0") << b;
    EXPECT_EQ(result_label("Label_rank", 0), "---");
}

TEST_F(ViewingWindowTest, ReadOnlyRecordingRefusesAndStaysByteIdentical) {
    const std::string path = recording("heat.zk3", heat());
    readonly_path = path;
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Bytes before = file_bytes(path);
    Form_Kestrune& w = open(path);
    ASSERT_TRUE(w.Recording_Object().File_open());
    EXPECT_EQ(w.windowTitle().toStdString(), g_Prog_ID + " " + path + "(read-only)");
    click(QStringLiteral("Cmd_add_hundredth"));
    prompter().clear();
    show_image(8);
    click_box(1);
    EXPECT_TRUE(prompter().shown("File is read only!"));
    EXPECT_TRUE(w.Add_Hundredth_Armed());  // stays armed
    prompter().clear();
    w.Clear_all_Results();
    EXPECT_TRUE(prompter().shown("File is read only!"));
    EXPECT_TRUE(file_bytes(path) == before);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(ViewingWindowTest, ClicksRefusedWithoutAStartedHeatOrARecording) {
    Form_Kestrune& w = load();
    prompter().clear();
    w.Frame_settimes->show();
    click_box(1);
    EXPECT_EQ(prompter().beeps(), 1);
    // With no recording open clearing does nothing, not even a beep.
    w.Clear_all_Results();
    EXPECT_EQ(prompter().beeps(), 1);
    EXPECT_EQ(prompter().messages(), 0);

    Heat_Recording_Spec s = heat();
    s.start_tick.clear();  // never started
    const std::string path = recording("unstarted.zk3", s);
    const Bytes before = file_bytes(path);
    open(path);
    ASSERT_TRUE(w.Recording_Object().File_open());
    EXPECT_EQ(w.Viewed_Start_Mill(), 0);
    show_image(3);
    EXPECT_EQ(label("Label_field"), "3");  // the images show
    prompter().clear();
    click_box(1);
    EXPECT_TRUE(prompter().shown("never started"));
    EXPECT_TRUE(file_bytes(path) == before);
}

TEST_F(ViewingWindowTest, GotoTimeFindsTheFirstImageReachingTheTarget) {
    Heat_Recording_Spec s = heat();
    s.ticks = even_ticks(50, 1000000, 40);  // frames every 40 ms from the start
    Form_Kestrune& w = open(recording("long.zk3", s));
    struct Case {
        int32_t target;
        int image;
    } cases[] = {
        {-500, 1}, {-198, 1}, {-197, 2}, {-178, 2}, {-177, 3}, {802, 51}, {1000, 61}, {1762, 99}, {1763, 100},
        {99999, 100},
    };
    for (const Case& c : cases) {
        w.Goto_Time(c.target);
        EXPECT_EQ(w.Slider_play->value(), c.image) << c.target;
        if (c.target > 1762) continue;
        EXPECT_GE(w.Heat_Time_On_Show(), c.target) << c.target;
        if (c.image > 1) {  // the image before does not reach it
            show_image(c.image - 1);
            EXPECT_LT(w.Heat_Time_On_Show(), c.target) << c.target;
        }
    }
}

// A long interlaced heat, written byte by byte: 17,000 frames of 32x24 (34,000 fields, more
// than a 16-bit number holds), each with a capture tick of its own. A few frames have a
// colour of their own, the others are grey, so the picture tells which frame is shown.
struct Long_Heat {
    static constexpr int kFrames = 17000;
    static constexpr int32_t kStart = 1000000;
    std::vector<int32_t> ticks;  // ticks[k - 1]: the tick written into slot k
    std::map<int, std::array<uint8_t, 3>> colours{{16384, {200, 40, 40}},
                                                  {16385, {40, 200, 40}},
                                                  {16386, {40, 40, 200}},
                                                  {16999, {200, 200, 40}},
                                                  {17000, {200, 40, 200}}};
    Zk3Recording rec;

    Long_Heat() {
        rec.width = 32;
        rec.height = 24;
        rec.interlaced = true;
        rec.fps = 25;
        rec.heat_start_mill = std::to_string(kStart);
        const std::vector<uint8_t> grey = make_test_jpeg(32, 24, 128, 128, 128);
        for (int k = 1; k <= kFrames; ++k) {
            Zk3Slot slot;
            // 40 ms apart, with an uneven few ms on top, so no formula of the frame number
            // gives a slot's tick.
            slot.capture_mill = kStart - 1000 + (k - 1) * 40 + (k * 7919) % 13;
            slot.capture_delta = 40;
            slot.capture_local = 36000000 + (k - 1) * 40;
            const auto c = colours.find(k);
            slot.jpeg = c == colours.end() ? grey : make_test_jpeg(32, 24, c->second[0], c->second[1], c->second[2]);
            ticks.push_back(slot.capture_mill);
            rec.frame_slots.push_back(std::move(slot));
        }
        // The heat's start date for the results, and box records with every element a time
        // is stored in.
        std::string text = zk3_header_text(rec);
        const std::string start = "<kest_start_PC_mill>";
        text.insert(text.find(start), "<kest_start_datetime>2026-05-16 14:30:00</kest_start_datetime>\r\n");
        const std::string plain = "<dog_dead_heat>f</dog_dead_heat>";
        const std::string full = "<dog_heat_click_time>0</dog_heat_click_time>\r\n<dog_heat_frame>000000</dog_heat_frame>"
                                 "\r\n<dog_split_time>000000</dog_split_time>\r\n<dog_split_frame>000000</dog_split_frame>"
                                 "\r\n<dog_dead_heat>False</dog_dead_heat>";
        for (size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at + full.size()))
            text.replace(at, plain.size(), full);
        rec.xml = text;
    }
    // The heat time of field n as the operator reads it: the slot's tick less the heat start,
    // + 2, + 20 for a frame's second field, less the goal-camera delay of 200.
    int32_t field_time(int n) const { return ticks[size_t((n + 1) / 2 - 1)] - kStart + 2 + (n % 2 == 0 ? 20 : 0) - 200; }
};

// The frame whose colour the picture shows (0: grey or none of them), read in the lower half
// of the picture, where the fixture's image has its full colour.
int shown_colour_frame(Form_Kestrune& w, const Long_Heat& heat) {
    const QImage& img = w.Picture_out->image();
    const QRgb p = img.pixel(img.width() / 2, img.height() * 3 / 4);
    for (const auto& [frame, c] : heat.colours)
        if (std::abs(qRed(p) - c[0]) <= 12 && std::abs(qGreen(p) - c[1]) <= 12 && std::abs(qBlue(p) - c[2]) <= 12)
            return frame;
    return 0;
}

// Every field of a heat of more than 16,383 interlaced frames is reached: by the slider (to
// its last field), by a set time (stored as the field number it is and shown again from the
// results after a reopen), and by a jump to a heat time. A time past the last image shows the
// last image with its own heat time and beeps.
TEST_F(ViewingWindowTest, EveryFieldOfALongInterlacedHeatIsShownTimedAndJumpedTo) {
    const Long_Heat heat;
    const std::string path = files.file("long_heat.zk3");
    write_zk3(path, heat.rec);
    Form_Kestrune& w = load();
    Form_Kestrune::Open_Dialog() = [&](const std::string&) { return path; };
    w.findChild<QAction*>(QStringLiteral("item_open_file"))->trigger();
    ASSERT_TRUE(w.Recording_Object().File_open()) << prompter().last_message();
    ASSERT_TRUE(w.Showing_Fields());
    const int last = 2 * Long_Heat::kFrames;
    EXPECT_EQ(w.Slider_play->maximum(), last);

    struct Case {
        int field;
        int colour_frame;  // the frame whose colour is shown
    } cases[] = {{2 * 16384 - 1, 16384}, {2 * 16384, 16384}, {2 * 16384 + 1, 16385}, {2 * 16384 + 2, 16385},
                 {2 * 16384 + 3, 16386}, {last - 2, 16999},  {last - 1, 17000},      {last, 17000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        show_image(c.field);
        EXPECT_EQ(label("Label_field"), std::to_string(c.field));
        EXPECT_EQ(shown_colour_frame(w, heat), c.colour_frame);
        EXPECT_EQ(w.Heat_Time_On_Show(), heat.field_time(c.field));
        EXPECT_EQ(label("Label_heat_time"), Display_Mill_Time(heat.field_time(c.field), false));
    }

    // The keys take the slider to its last field.
    show_image(1);
    w.Slider_play->setFocus();
    QTest::keyClick(w.Slider_play, Qt::Key_End);
    EXPECT_EQ(w.Slider_play->value(), last);
    EXPECT_EQ(shown_colour_frame(w, heat), 17000);
    EXPECT_EQ(w.Heat_Time_On_Show(), heat.field_time(last));
    QTest::keyClick(w.Slider_play, Qt::Key_Left);
    EXPECT_EQ(w.Slider_play->value(), last - 1);
    EXPECT_EQ(w.Heat_Time_On_Show(), heat.field_time(last - 1));

    // A time set on field 2 x 16384 + 1 stores that field number, and the results take the
    // operator back to it after a reopen.
    const int timed = 2 * 16384 + 1;
    show_image(timed);
    click_box(2);
    EXPECT_EQ(box_value(file_bytes(path), 2, "dog_heat_frame"), std::to_string(timed));
    EXPECT_EQ(box_value(file_bytes(path), 2, "dog_heat_time"), std::to_string(heat.field_time(timed)));
    w.Do_Close();
    w.findChild<QAction*>(QStringLiteral("item_open_file"))->trigger();
    ASSERT_TRUE(w.Recording_Object().File_open());
    EXPECT_EQ(w.Slider_play->value(), 1);
    w.GoTo_rank(1);
    EXPECT_EQ(w.Slider_play->value(), timed);
    EXPECT_EQ(shown_colour_frame(w, heat), 16385);
    EXPECT_EQ(w.Heat_Time_On_Show(), heat.field_time(timed));

    // Jumps to a heat time: the first field reaching it, however far into the heat.
    prompter().clear();
    for (const int field : {timed, timed + 1, last - 1, last}) {
        SCOPED_TRACE(field);
        show_image(1);
        w.Goto_Time(heat.field_time(field));
        EXPECT_EQ(w.Slider_play->value(), field);
        EXPECT_EQ(w.Heat_Time_On_Show(), heat.field_time(field));
    }
    EXPECT_EQ(prompter().beeps(), 0);
    // Past the last image: the last image with its own time, and a beep.
    show_image(timed);
    w.Goto_Time(heat.field_time(last) + 1);
    EXPECT_EQ(w.Slider_play->value(), last);
    EXPECT_EQ(shown_colour_frame(w, heat), 17000);
    EXPECT_EQ(label("Label_heat_time"), Display_Mill_Time(heat.field_time(last), false));
    EXPECT_EQ(prompter().beeps(), 1);
    EXPECT_EQ(prompter().messages(), 0) << prompter().last_message();
    EXPECT_TRUE(scope->errors.empty()) << scope->errors.last().description;
}

// A box whose stored image the recording does not have (a header another program changed,
// or a recording that lost its last frames): the jump from the results beeps and leaves the
// image shown, rather than showing the recording's last image as if it were the dog's.
TEST_F(ViewingWindowTest, AJumpToAStoredImageTheRecordingLacksBeepsAndStays) {
    const std::string path = recording("heat.zk3", heat());
    {
        cls_VideoFile_handler h;
        ASSERT_TRUE(h.Open_File(path));
        h.Kest_Heat_time(1, false, 4000);
        h.Kest_heat_frame(1, 13);  // the recording has 12 fields
        h.Kest_Heat_time(2, false, 5000);
        h.Kest_heat_frame(2, 12);
        h.Write_XML_Header();
        h.Close_File();
    }
    Form_Kestrune& w = open(path);
    ASSERT_EQ(w.Slider_play->maximum(), 12);
    show_image(5);
    prompter().clear();
    w.GoTo_rank(1);  // box 1, field 13
    EXPECT_EQ(prompter().beeps(), 1);
    EXPECT_EQ(w.Slider_play->value(), 5);
    EXPECT_EQ(label("Label_field"), "5");
    w.GoTo_rank(2);  // box 2, field 12: there
    EXPECT_EQ(prompter().beeps(), 1);
    EXPECT_EQ(w.Slider_play->value(), 12);
}

TEST_F(ViewingWindowTest, LinesDragSaveAndReset) {
    Form_Kestrune& w = open(recording("heat.zk3", heat()));
    ASSERT_EQ(w.Edit_Line(), 1);
    const QPoint origin = w.Picture_out->contentsRect().topLeft();
    auto at = [&](int x, int y) { return origin + QPoint(x, y); };
    // Grab the upper end (32, 4) from 3 pixels off and drag it by (+10, +5).
    QTest::mousePress(w.Picture_out, Qt::LeftButton, {}, at(35, 4));
    QMouseEvent move(QEvent::MouseMove, QPointF(at(45, 9)), QPointF(w.Picture_out->mapToGlobal(at(45, 9))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Picture_out, &move);
    QTest::mouseRelease(w.Picture_out, Qt::LeftButton, {}, at(45, 9));
    EXPECT_EQ(w.Line(1).top, (Point_Type{42, 9}));
    EXPECT_EQ(Read_INI("Goal_Lines", "goal_Line1", g_ini_File_Path, ""), "42,9,32,43");

    // A move that would leave the picture leaves the end where it is; nothing is saved.
    QTest::mousePress(w.Picture_out, Qt::LeftButton, {}, at(32, 43));
    QMouseEvent out(QEvent::MouseMove, QPointF(at(32, 60)), QPointF(w.Picture_out->mapToGlobal(at(32, 60))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Picture_out, &out);
    QTest::mouseRelease(w.Picture_out, Qt::LeftButton, {}, at(32, 60));
    EXPECT_EQ(w.Line(1).bottom, (Point_Type{32, 43}));

    // A press beside the boxes starts no drag.
    QTest::mousePress(w.Picture_out, Qt::LeftButton, {}, at(10, 20));
    QMouseEvent miss(QEvent::MouseMove, QPointF(at(20, 20)), QPointF(w.Picture_out->mapToGlobal(at(20, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Picture_out, &miss);
    QTest::mouseRelease(w.Picture_out, Qt::LeftButton, {}, at(20, 20));
    EXPECT_EQ(w.Line(1).top, (Point_Type{42, 9}));

    // The recording keeps its own copy of the line.
    EXPECT_EQ(w.Recording_Object().Kest_Goal_Finish(), "32,4,32,43");

    w.findChild<QAction*>(QStringLiteral("item_reset_line"))->trigger();
    EXPECT_EQ(w.Line(1).top, (Point_Type{32, 5}));
    EXPECT_EQ(w.Line(1).bottom, (Point_Type{32, 43}));

    // The split line: selected, read back from the settings at the next read.
    w.Option_selected_camera_Click(2);
    EXPECT_EQ(w.Edit_Line(), 2);
    Write_INI("Goal_lines", "Goal_line2", "1,2,3,4", g_ini_File_Path);
    Write_INI("Goal_lines", "Goal_line1", "bad,line,text,!", g_ini_File_Path);
    const Point_Type goal_top = w.Line(1).top;
    EXPECT_THROW(w.Read_Goal_Lines(), RuntimeError);
    EXPECT_EQ(w.Line(1).top, goal_top);  // the malformed one is kept as it was
    EXPECT_EQ(w.Line(2).top, (Point_Type{1, 2}));
}

TEST_F(ViewingWindowTest, ShiftClickCaptionGivesWholePixelsOfThePictureShownSmaller) {
    Form_Kestrune& w = open(recording("heat.zk3", heat()));
    w.Picture_out->setDisplayScale(0.75);  // the 64x48 picture shown 48x36
    const QPoint origin = w.Picture_out->contentsRect().topLeft();
    struct Case {
        QPoint on_screen;     // inside the shown picture
        const char* caption;  // the picture's pixel there: on-screen / 0.75, to the nearest
    };
    const Case cases[] = {
        {{25, 10}, "X = 33 Y= 13"},  // 33.33, 13.33
        {{26, 11}, "X = 35 Y= 15"},  // 34.67, 14.67
        {{30, 3}, "X = 40 Y= 4"},
        {{1, 2}, "X = 1 Y= 3"},    // 1.33, 2.67
        {{47, 35}, "X = 63 Y= 47"},  // 62.67, 46.67
    };
    for (const Case& c : cases) {
        QTest::mousePress(w.Picture_out, Qt::LeftButton, Qt::ShiftModifier, origin + c.on_screen);
        QTest::mouseRelease(w.Picture_out, Qt::LeftButton, Qt::ShiftModifier, origin + c.on_screen);
        EXPECT_EQ(w.windowTitle().toStdString(), c.caption);
    }
    // Without Shift the caption stays.
    QTest::mousePress(w.Picture_out, Qt::LeftButton, {}, origin + QPoint(5, 5));
    QTest::mouseRelease(w.Picture_out, Qt::LeftButton, {}, origin + QPoint(5, 5));
    EXPECT_EQ(w.windowTitle().toStdString(), "X = 63 Y= 47");
}

TEST_F(ViewingWindowTest, DrawnLineIsTheTimingLineInItsColour) {
    Heat_Recording_Spec s = heat();
    s.goal_line = "10,5,10,40";
    s.split_line = "50,5,50,40";
    Form_Kestrune& w = open(recording("heat.zk3", s));
    show_image(3);
    const QImage& img = w.Picture_out->image();
    auto green_at = [&](int x) { return qGreen(img.pixel(x, 20)) > 240 && qRed(img.pixel(x, 20)) < 200; };
    auto yellow_at = [&](int x) { return qRed(img.pixel(x, 20)) > 240 && qGreen(img.pixel(x, 20)) > 240 && qBlue(img.pixel(x, 20)) < 60; };
    EXPECT_TRUE(green_at(10) || green_at(9));
    EXPECT_FALSE(yellow_at(50) || yellow_at(49));
    clock().advance(1000);
    w.Cmd_Split_Click();
    EXPECT_TRUE(yellow_at(50) || yellow_at(49));
}

TEST_F(ViewingWindowTest, DisplaceGoallineMovesTheDrawnLineSideways) {
    Heat_Recording_Spec s = heat();
    s.goal_line = "10,5,10,40";
    const std::string path = recording("heat.zk3", s);
    Form_Kestrune& w = open(path);
    show_image(3);
    // The columns of row 20 where the light-green line shows.
    auto line_columns = [&] {
        const QImage& img = w.Picture_out->image();
        std::vector<int> cols;
        for (int x = 0; x < img.width(); ++x)
            if (qGreen(img.pixel(x, 20)) > 240 && qRed(img.pixel(x, 20)) < 200) cols.push_back(x);
        return cols;
    };
    auto shifted = [](std::vector<int> cols, int by) {
        for (int& c : cols) c += by;
        return cols;
    };
    const std::vector<int> at_rest = line_columns();
    ASSERT_FALSE(at_rest.empty());
    const Bytes before = file_bytes(path);
    auto keypad = [&](Qt::Key key) { QTest::keyClick(w.Slider_play, key, Qt::KeypadModifier); };

    // Keys do nothing while the mode is off.
    keypad(Qt::Key_6);
    EXPECT_EQ(w.Goal_Displacement(), 0);
    EXPECT_EQ(line_columns(), at_rest);

    QAction* item = w.findChild<QAction*>(QStringLiteral("item_displace_goalline"));
    item->trigger();
    ASSERT_TRUE(item->isChecked());
    for (int i = 0; i < 3; ++i) keypad(Qt::Key_6);
    EXPECT_EQ(w.Goal_Displacement(), 3);
    EXPECT_EQ(label("Label_field"), "3");  // the same image, redrawn
    EXPECT_EQ(line_columns(), shifted(at_rest, 3));
    keypad(Qt::Key_4);
    EXPECT_EQ(line_columns(), shifted(at_rest, 2));
    // The next image keeps the displacement.
    show_image(4);
    EXPECT_EQ(line_columns(), shifted(at_rest, 2));
    // The line itself stays: not in the settings, not in the recording, not in the members.
    EXPECT_EQ(w.Line(1).top, (Point_Type{10, 5}));
    EXPECT_EQ(w.Line(1).bottom, (Point_Type{10, 40}));
    EXPECT_EQ(Read_INI("Goal_Lines", "goal_Line1", g_ini_File_Path, ""), "N/A");
    EXPECT_TRUE(file_bytes(path) == before);

    // Switched off: the count is 0 and the line is back.
    item->trigger();
    EXPECT_EQ(w.Goal_Displacement(), 0);
    EXPECT_EQ(line_columns(), at_rest);

    // Never further than the picture is wide (64 pixels).
    item->trigger();
    for (int i = 0; i < 70; ++i) w.Handle_Goal_Offset(37);
    EXPECT_EQ(w.Goal_Displacement(), -64);
    EXPECT_TRUE(line_columns().empty());
    EXPECT_TRUE(scope->errors.empty());

    // An open starts again at 0, with the mode off.
    w.Handle_Open(path);
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(w.Goal_Displacement(), 0);
    show_image(3);
    EXPECT_EQ(line_columns(), at_rest);
}

TEST_F(ViewingWindowTest, RedrawGuardIsReleasedAfterAnError) {
    Heat_Recording_Spec s = heat();
    s.deltas = {0, 100000};  // frame 2 (images 3 and 4): an interval beyond 16 bits
    Form_Kestrune& w = open(recording("heat.zk3", s));
    w.item_display_sample_data->setChecked(true);
    show_image(3);
    EXPECT_FALSE(w.Slider_Busy());
    ASSERT_EQ(scope->errors.count(), 1u);
    EXPECT_EQ(scope->errors.reports[0].location, "Slider_play_Scroll of Form Form_Kestrune");
    w.item_display_sample_data->setChecked(false);
    show_image(5);
    EXPECT_EQ(label("Label_field"), "5");
    EXPECT_FALSE(w.Slider_Busy());
}

TEST_F(ViewingWindowTest, KeyboardHookActsOncePer150ms) {
    Form_Kestrune& w = open(recording("heat.zk3", heat()));
    w.item_displace_goalline->setChecked(true);
    w.IWindowsHook_HookProc(102);
    EXPECT_EQ(w.Goal_Displacement(), 1);
    clock().advance(149);
    w.IWindowsHook_HookProc(102);
    EXPECT_EQ(w.Goal_Displacement(), 1);
    clock().advance(1);
    w.IWindowsHook_HookProc(100);
    EXPECT_EQ(w.Goal_Displacement(), 0);
    // Keypad 4 and 6 in either Num Lock state.
    QKeyEvent four(QEvent::KeyPress, Qt::Key_4, Qt::KeypadModifier);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::KeypadModifier);
    QKeyEvent six(QEvent::KeyPress, Qt::Key_6, Qt::KeypadModifier);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(Form_Kestrune::Virtual_Key_Code(four), 100);
    EXPECT_EQ(Form_Kestrune::Virtual_Key_Code(left), 100);
    EXPECT_EQ(Form_Kestrune::Virtual_Key_Code(six), 102);
    EXPECT_EQ(Form_Kestrune::Virtual_Key_Code(right), 39);
}

TEST_F(ViewingWindowTest, KeypadFourAndSixMoveTheLineOnePixelAPressInEitherNumLockState) {
    Form_Kestrune& w = open(recording("heat.zk3", heat()));
    ASSERT_TRUE(w.Hook_Installed());  // the keyboard hook sees every press before the slider
    w.show();
    QApplication::setActiveWindow(&w);
    w.Slider_play->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.Slider_play);
    show_image(3);
    w.item_displace_goalline->trigger();
    ASSERT_TRUE(w.item_displace_goalline->isChecked());
    struct Case {
        Qt::Key key;  // as the keypad key arrives: a digit with Num Lock on, an arrow with it off
        int step;
        const char* what;
    };
    const Case cases[] = {{Qt::Key_6, +1, "keypad 6, Num Lock on"},
                          {Qt::Key_Right, +1, "keypad 6, Num Lock off"},
                          {Qt::Key_4, -1, "keypad 4, Num Lock on"},
                          {Qt::Key_Left, -1, "keypad 4, Num Lock off"}};
    for (const Case& c : cases)
        for (uint32_t gap : {200u, 40u}) {  // presses the hook acts on, and presses inside its 150 ms
            const int32_t before = w.Goal_Displacement();
            for (int press = 0; press < 3; ++press) {
                clock().advance(gap);
                QTest::keyClick(w.Slider_play, c.key, Qt::KeypadModifier);
            }
            EXPECT_EQ(w.Goal_Displacement() - before, 3 * c.step) << c.what << ", " << gap << " ms apart";
            EXPECT_EQ(w.Slider_play->value(), 3) << c.what;  // the image stays
            EXPECT_EQ(label("Label_field"), "3") << c.what;
        }
    // The real arrow keys still step the slider.
    QTest::keyClick(w.Slider_play, Qt::Key_Right);
    EXPECT_EQ(w.Slider_play->value(), 4);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(ViewingWindowTest, XStretchFromTheMenuIndex) {
    Form_Kestrune& w = open(recording("heat.zk3", heat()));
    w.item_extension[2]->trigger();
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 128);
    w.item_extension[1]->trigger();
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 96);
    EXPECT_TRUE(w.item_extension[1]->isChecked());
    EXPECT_FALSE(w.item_extension[2]->isChecked());
    w.item_extension[0]->trigger();
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 64);
    EXPECT_EQ(w.Line(1).top, (Point_Type{32, 4}));  // the line ends do not move
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

TEST_F(ViewingWindowTest, SliderMouseSampleDataAndEmptyGoToRank) {
    Form_Kestrune& w = open(recording("heat.zk3", heat()));
    show_image(7);
    // A press within 170 twips of the slider's left end shows the first image.
    w.Slider_play_MouseDown(1, 12);
    EXPECT_EQ(w.Slider_play->value(), 7);
    w.Slider_play_MouseDown(1, 11);
    EXPECT_EQ(w.Slider_play->value(), 1);
    EXPECT_EQ(label("Label_field"), "1");
    w.Set_Print_Dog_Name("Rex");
    w.Slider_play_MouseUp();
    EXPECT_EQ(w.Print_Dog_Name(), "");

    // The sample data: a blue box with the frame's values at the top left.
    w.item_display_sample_data->trigger();
    ASSERT_TRUE(w.item_display_sample_data->isChecked());
    const QRgb p = w.Picture_out->image().pixel(1, 1);
    EXPECT_EQ(qBlue(p), 255);
    EXPECT_EQ(qRed(p), 0);
    w.item_display_sample_data->trigger();
    EXPECT_NE(w.Picture_out->image().pixel(1, 1), p);

    // A recording taller than the room for the picture is shown in its aspect ratio at the
    // height of the room; the picture keeps the recording's pixels.
    w.Set_Max_Picture_Height(24);
    w.Handle_Open(w.Viewed_Path());
    EXPECT_EQ(w.Picture_out->DisplaySize().height(), 24);
    EXPECT_EQ(w.Picture_out->DisplaySize().width(), 32);
    EXPECT_EQ(w.Picture_out->ScaleHeight(), 48);
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 64);
    show_image(1);

    // No goal time for the dog at rank 1: a beep, the image stays.
    prompter().clear();
    w.GoTo_rank(1);
    EXPECT_EQ(prompter().beeps(), 1);
    EXPECT_EQ(w.Slider_play->value(), 1);
    // A rank outside 1 to 6 is an error the procedure reports.
    w.GoTo_rank(7);
    EXPECT_TRUE(scope->errors.reported("GoTo_rank of Form Form_Kestrune"));
}

}  // namespace
}  // namespace kestrune::ktest
