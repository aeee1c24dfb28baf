// The photo-finish sheet: the printed result table from a ranking table, and both pages
// printed by the race window to PDF, read back with poppler's tools.
#include <charconv>
#include <sstream>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "core/globals.h"
#include "core/printing.h"
#include "core/settings.h"
#include "core/progress_form.h"
#include "imaging/picture_box.h"
#include "race/goal_photos.h"
#include "race/photo_print.h"
#include "recording/video_file_handler.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"
#include "tests/support/ci.h"
#include "tests/support/locale_text.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/print_server.h"

namespace kestrune::ktest {
namespace {

Result_Type row(int16_t box, int32_t time, int32_t split, const std::string& name, bool dh = false) {
    Result_Type r;
    r.Box = box;
    r.Time = time;
    r.Split = split;
    r.Name = name;
    r.Dead_heat = dh;
    return r;
}

TEST(PrintTable, RanksTiesCodesAndTheBoxDelay) {
    const Result_Array rows = {row(3, 12340, 6000, "Alpha"),
                               row(1, 12400, kTime_Unset, "Bravo"),
                               row(5, 12400, kTime_Unset, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", true),
                               row(2, kTime_DNF, kTime_Unset, "Delta"),
                               row(4, kTime_No_Time, 7000, "Echo"),
                               row(6, kTime_Unset, kTime_Unset, "Foxtrot")};
    const std::vector<Print_Table_Line> want = {
        {"1  3  Alpha                       6,05 12,39", false},
        {"2  1  Bravo                       00,00 12,45", false},
        {"2  5  ABCDEFGHIJKLMNOPQRSTUVWXYZ1 00,00 12,45 Dead heat", true},
        {"-  2  Delta                       00,00 DNF", false},
        {"-  4  Echo                        7,05 Notime", false},
    };
    EXPECT_EQ(Print_Table(rows, 50), want);

    // Without a delay the stored times print; the next real time after a tie of two skips
    // a rank, as in the window; disqualified prints "DSQ".
    const Result_Array plain = {row(2, 12340, kTime_Unset, "A"), row(4, 12340, kTime_Unset, "B", true),
                                row(1, 13000, 6000, "C"), row(3, kTime_DSQ, kTime_Unset, "D"),
                                row(5, kTime_Unset, kTime_Unset, "E"), row(6, 14000, kTime_Unset, "F")};
    const auto lines = Print_Table(plain, 0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text.substr(0, 3), "1  ");
    EXPECT_EQ(lines[1].text.substr(0, 3), "1  ");
    EXPECT_EQ(lines[2].text, "3  1  C                           6,00 13,00");
    EXPECT_EQ(lines[3].text, "-  3  D                           00,00 DSQ");
    EXPECT_EQ(Print_Box_Delay_Line(0), "");
    EXPECT_EQ(Print_Box_Delay_Line(50), "Box delay = 50 ms");
}

// The name field counts characters, not bytes: letters beyond ASCII keep the split and
// goal columns where they are, and a name is cut between two letters.
TEST(PrintTable, NamesAreCutAndPaddedByCharacters) {
    std::string dogs30;
    for (int i = 0; i < 30; ++i) dogs30 += "🐕";
    std::string dogs27;
    for (int i = 0; i < 27; ++i) dogs27 += "🐕";
    const Result_Array rows = {row(3, 12340, 6000, "Müller's Flöckchen"),
                               row(1, 12400, kTime_Unset, "Łukasz Żółw z Łodzi, Żółć Wielka"),
                               row(5, 12500, kTime_Unset, "Zoë & <Co>"), row(2, 13000, kTime_Unset, dogs30),
                               row(4, kTime_Unset, kTime_Unset, "Delta"), row(6, kTime_Unset, kTime_Unset, "Echo")};
    const std::vector<Print_Table_Line> want = {
        {"1  3  Müller's Flöckchen          6,00 12,34", false},
        {"2  1  Łukasz Żółw z Łodzi, Żółć W 00,00 12,40", false},
        {"3  5  Zoë & <Co>                  00,00 12,50", false},
        {"4  2  " + dogs27 + " 00,00 13,00", false},
    };
    const std::vector<Print_Table_Line> got = Print_Table(rows, 0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].text, want[i].text);
}

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The poppler tools the page checks read the PDF with; without them those tests skip (fail
// under CI, where the install script has installed them).
bool have_poppler() {
    static const bool present =
        std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfimages >/dev/null 2>&1 && "
                    "command -v pdffonts >/dev/null 2>&1 && command -v pdftohtml >/dev/null 2>&1") == 0;
    return present;
}
#define REQUIRE_POPPLER() \
    if (!have_poppler()) KTEST_SKIP_OR_FAIL_UNDER_CI("poppler-utils (pdftotext, pdfimages, pdffonts, pdftohtml) not installed")

// A box on the page, in points from the top-left corner.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string what;
};

// The value of an attribute of the element that starts at `element`, if it has one.
std::optional<double> find_attribute(const std::string& xml, size_t element, const char* name) {
    const std::string key = std::string(" ") + name + "=\"";
    const size_t end = xml.find('>', element);
    const size_t at = xml.find(key, element);
    if (at == std::string::npos || at > end) return std::nullopt;
    // poppler writes a decimal point whatever the locale the tests run under.
    double v = 0;
    const char* from = xml.c_str() + at + key.size();
    std::from_chars(from, xml.c_str() + xml.size(), v);
    return v;
}

// The same, -1 when the element has no such attribute.
double attribute(const std::string& xml, size_t element, const char* name) {
    return find_attribute(xml, element, name).value_or(-1);
}

// An image stored in the PDF: its own pixel size and, where pdfimages lists it, its
// resolution as printed (pixels per inch).
struct Stored_Image {
    std::pair<int, int> pixels;
    bool ppi_listed = false;
    double x_ppi = 0, y_ppi = 0;
};

// The image lines of `pdfimages -list`: page, number, type, width, height, colour,
// components, bits, encoding, interpolation, object, generation, x-ppi, y-ppi, ...
std::vector<Stored_Image> image_list(const std::string& list) {
    std::vector<Stored_Image> out;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int page_no = 0, num = 0;
        std::string type;
        Stored_Image image;
        if (!(fields >> page_no >> num >> type >> image.pixels.first >> image.pixels.second) || type != "image")
            continue;
        std::vector<std::string> rest;
        for (std::string w; fields >> w;) rest.push_back(w);
        if (rest.size() >= 9) {
            image.ppi_listed = true;
            image.x_ppi = std::stod(rest[7]);
            image.y_ppi = std::stod(rest[8]);
        }
        out.push_back(image);
    }
    return out;
}

// What a printed page holds, as poppler reads it back: the size of the page, every word
// (pdftotext -bbox), every picture drawn (pdftohtml -xml, which places each image; in
// points at zoom 1), and each stored image (pdfimages -list).
struct Page_Layout {
    double width = 0, height = 0;
    std::vector<Box> words;
    size_t whole_words = 0;  // the words given with all four corners
    std::vector<Box> pictures;
    std::vector<Stored_Image> images;
};

// Printed sizes of the page's pictures in points (pixels over ppi); an image listed
// without its resolution is left out.
std::vector<QSizeF> printed_sizes(const Page_Layout& l) {
    std::vector<QSizeF> out;
    for (const Stored_Image& image : l.images)
        if (image.ppi_listed)
            out.emplace_back(image.pixels.first / image.x_ppi * 72.0, image.pixels.second / image.y_ppi * 72.0);
    return out;
}

// Runs of blanks as one (the layout text spaces columns its own way).
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

// Each text appears, in this order.
void expect_in_order(const std::string& layout_text, const std::vector<std::string>& wanted) {
    const std::string text = squeeze(layout_text);
    size_t at = 0;
    for (const auto& want : wanted) {
        const std::string part = squeeze(want);
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: [" << part << "] in\n" << text;
        if (found != std::string::npos) at = found + part.size();
    }
}

class PhotoPrintTest : public RaceWindowTest {
protected:
    void SetUp() override {
        RaceWindowTest::SetUp();
        old_dog_race_ = g_Dog_Race_Mode;
        old_delay_ = g_Box_Delay;
        g_Dog_Race_Mode = true;
        pdf = files.file("sheet.pdf");
        QPrinter& p = Program_Printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageOrientation(QPageLayout::Portrait);
    }
    void TearDown() override {
        set_printer_dialog(nullptr);
        Program_Printer().setOutputFileName({});
        RaceWindowTest::TearDown();
        g_Dog_Race_Mode = old_dog_race_;
        g_Box_Delay = old_delay_;
    }
    // The heat of the viewing tests, with three timed dogs: box 3 first, boxes 1 and 5 in
    // a dead heat.
    Form_Kestrune& open_heat(bool interlaced = true) {
        Heat_Recording_Spec s;
        s.interlaced = interlaced;
        s.ticks = {999000, 1000000, 1001000, 1005000, 1005040, 1005080};
        s.start_tick = "1000000";
        const std::string path = files.file("heat 7.zk3");
        write_heat_recording(path, s);
        Form_Kestrune& w = load();
        w.Handle_Open(path);
        cls_VideoFile_handler& f = w.Recording_Object();
        f.Kest_Heat_time(3, false, 12340);
        f.Kest_heat_frame(3, 4);
        f.Kest_Heat_time(1, false, 12400);
        f.Kest_heat_frame(1, 5);
        f.Kest_Heat_time(5, false, 12400);
        f.Kest_heat_frame(5, 6);
        f.Kest_dead_heat(5, true);
        f.Kest_Dog_name(5, "Speedy Gonzales");
        w.Handle_results();
        return w;
    }
    std::string text() { return run("pdftotext -layout '" + pdf + "' - 2>/dev/null"); }
    // The page's text in the order it was drawn, one printed line a line (a run of blanks
    // reads as one).
    std::string raw_text() { return run("pdftotext -raw '" + pdf + "' - 2>/dev/null"); }
    std::vector<std::string> text_lines() {
        std::vector<std::string> out;
        std::istringstream in(raw_text());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The words and pictures of the page, none overlapping another or off the page; there
    // are more than ten words with all four corners given.
    void expect_no_overlapping_words() {
        const Page_Layout l = layout();
        ASSERT_GT(l.whole_words, 10u);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        keep_copy(name);
        expect_nothing_overlaps(l, name);
    }
    // With KESTRUNE_KEEP_PRINT=<folder>, a copy of the PDF goes there under the name given.
    void keep_copy(const std::string& name) {
        if (const char* keep = std::getenv("KESTRUNE_KEEP_PRINT"))
            std::filesystem::copy_file(pdf, std::string(keep) + "/" + name + ".pdf",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The page as poppler reads it back.
    Page_Layout layout() {
        Page_Layout l;
        const std::string words = run("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
        if (const size_t page = words.find("<page "); page != std::string::npos) {
            l.width = attribute(words, page, "width");
            l.height = attribute(words, page, "height");
        }
        for (size_t at = 0; (at = words.find("<word ", at)) != std::string::npos; ++at) {
            const size_t gt = words.find('>', at), lt = words.find('<', gt);
            const auto x0 = find_attribute(words, at, "xMin"), y0 = find_attribute(words, at, "yMin"),
                       x1 = find_attribute(words, at, "xMax"), y1 = find_attribute(words, at, "yMax");
            if (x0 && y0 && x1 && y1) ++l.whole_words;
            l.words.push_back({x0.value_or(-1), y0.value_or(-1), x1.value_or(-1), y1.value_or(-1),
                               words.substr(gt + 1, lt - gt - 1)});
        }
        const std::string out = files.path() + "/layout";
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        run("pdftohtml -q -xml -zoom 1 '" + pdf + "' '" + out + "/page' 2>/dev/null");
        std::string xml;
        if (FILE* f = std::fopen((out + "/page.xml").c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) xml.append(buf, n);
            std::fclose(f);
        }
        for (size_t at = 0; (at = xml.find("<image ", at)) != std::string::npos; ++at) {
            const double left = attribute(xml, at, "left"), top = attribute(xml, at, "top");
            l.pictures.push_back({left, top, left + attribute(xml, at, "width"), top + attribute(xml, at, "height"),
                                  "picture " + std::to_string(l.pictures.size() + 1)});
        }
        l.images = image_list(run("pdfimages -list '" + pdf + "' 2>/dev/null"));
        return l;
    }
    // Every word and picture lies on the page, and no two of them overlap. Positions are
    // whole points in pdftohtml's list, so a picture may touch a neighbour by up to one.
    static void expect_nothing_overlaps(const Page_Layout& l, const std::string& where) {
        ASSERT_GT(l.width, 0) << where;
        std::vector<Box> all = l.words;
        all.insert(all.end(), l.pictures.begin(), l.pictures.end());
        for (const Box& b : all) {
            EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= l.width + 0.5 && b.y1 <= l.height + 0.5)
                << where << ": off the page: " << b.what << " " << b.x0 << "," << b.y0 << " " << b.x1 << "," << b.y1;
            EXPECT_TRUE(b.x1 > b.x0 && b.y1 > b.y0) << where << ": empty box " << b.what;
        }
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Box &a = all[i], &b = all[j];
                const double slack = (a.what.rfind("picture ", 0) == 0 || b.what.rfind("picture ", 0) == 0) ? 1.0 : 0.5;
                const bool overlap =
                    a.x0 < b.x1 - slack && b.x0 < a.x1 - slack && a.y0 < b.y1 - slack && b.y0 < a.y1 - slack;
                EXPECT_FALSE(overlap) << where << ": " << a.what << " / " << b.what;
            }
    }
    TempDir files;
    std::string pdf;

private:
    bool old_dog_race_ = false;
    int32_t old_delay_ = 0;
};

TEST_F(PhotoPrintTest, TheSeriesPageShowsTheRankedPicturesAndTheTable) {
    REQUIRE_POPPLER();
    Write_INI("Settings", "box_delay", "50", ini());
    Form_Kestrune& w = open_heat();
    g_Box_Delay = 50;
    w.Slider_play->setValue(2);
    w.item_print_series_Click();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    expect_in_order(text(), {"Test Event", "Heat: 3 Test Heat at: 2026-05-16 14:30:00", "Goal photos",
                             "Box delay = 50 ms", "Dog Name                        Split Time",
                             "1  3  Dog 3                       00,00 12,39",
                             "2  1  Dog 1                       00,00 12,45",
                             "2  5  Speedy Gonzales             00,00 12,45 Dead heat", "File name: heat 7.zk3",
                             "Kestrune dog race timing system", "Printed by", "Photo finish by Kestrune"});
    EXPECT_EQ(text().find("Dog 2 "), std::string::npos);  // the table ends at the first row without a time
    const std::vector<std::string> lines = text_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Box delay = 50 ms"), lines.end()) << raw_text();
    const Page_Layout page = layout();
    EXPECT_EQ(page.images.size(), 3u);
    // Each picture is 0.375 of the picture box's size in twips (a twip is 1/20 point),
    // or as large as a third of the page's width allows: never a thumbnail.
    const double want_w = std::min(w.Picture_out->width() * 15 * 0.375 / 20, 595.0 / 3 - 20);
    for (const QSizeF& s : printed_sizes(page)) EXPECT_GE(s.width(), want_w * 0.95) << s.width();
    expect_no_overlapping_words();
    EXPECT_NE(run("pdffonts '" + pdf + "' 2>/dev/null").find("Mono"), std::string::npos);
    // The slider and the picture are back where they were; the progress window is hidden.
    EXPECT_EQ(w.Slider_play->value(), 2);
    EXPECT_FALSE(Frm_progress::instance().isVisible());
}

TEST_F(PhotoPrintTest, TheFramePageShowsTheFrameItsHeatTimeAndTheTypedNameOnce) {
    REQUIRE_POPPLER();
    Form_Kestrune& w = open_heat();
    w.Slider_play->setValue(4);
    const std::string elapsed = w.Label_heat_time->text().toStdString();
    w.Set_Print_Dog_Name("Speedy");
    w.item_print_frame_Click();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string t = text();
    expect_in_order(t, {"Test Event", "Heat: 3 Test Heat", "Elapsed time : " + elapsed, "File name: heat 7.zk3",
                        "Printed by"});
    EXPECT_EQ(t.find("Box delay"), std::string::npos);
    EXPECT_EQ(t.find("Goal photos"), std::string::npos);
    const Page_Layout page = layout();
    EXPECT_EQ(page.images.size(), 1u);
    // The frame is printed at 0.9 of the picture box's size in twips (a twip is 1/20 point)
    // unless the page is too small for that: never a thumbnail.
    const auto sizes = printed_sizes(page);
    ASSERT_EQ(sizes.size(), 1u);
    const double want_w = w.Picture_out->width() * 15 * 0.9 / 20;
    const double want_h = w.Picture_out->height() * 15 * 0.9 / 20;
    EXPECT_TRUE(std::abs(sizes[0].width() - want_w) < 2 || sizes[0].height() > 842 * 0.4)
        << sizes[0].width() << " x " << sizes[0].height() << " wanted " << want_w << " x " << want_h;
    EXPECT_LE(sizes[0].width(), want_w + 2);
    expect_no_overlapping_words();
    EXPECT_TRUE(w.Print_Dog_Name().empty());
}

// Both pages end with who printed them and when: the date and time of the print in the
// system's general date format, as the heat start is written.
TEST_F(PhotoPrintTest, ThePrintedByLineGivesTheDateInTheSystemsGeneralDateFormat) {
    REQUIRE_POPPLER();
    Form_Kestrune& w = open_heat();
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series ? "series page" : "frame page");
        std::filesystem::remove(pdf);
        const LocalDateTime before = clock().now();
        series ? w.item_print_series_Click() : w.item_print_frame_Click();
        const LocalDateTime after = clock().now();
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const std::string head = "Printed by " + g_Prog_ID + " version " + g_Version + " at: ";
        const std::vector<std::string> lines = text_lines();
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
        ASSERT_NE(line, lines.end()) << raw_text();
        const size_t end = line->find(" printer: ", head.size());
        ASSERT_NE(end, std::string::npos) << *line;
        const std::string at = line->substr(head.size(), end - head.size());
        const std::vector<std::string> dates = general_dates_between(before, after);
        EXPECT_NE(std::find(dates.begin(), dates.end(), at), dates.end())
            << "printed \"" << at << "\", the general date of the print is \"" << dates.front() << "\"";
    }
}

// The frame page's heat time is the heat clock's caption for the frame on show, as the
// window shows it whatever the box delay; the box-delay line gives the delay and nothing
// more, and only when there is one.
TEST_F(PhotoPrintTest, TheFramePagePrintsTheHeatTimeOnShowAndTheBoxDelayLine) {
    REQUIRE_POPPLER();
    Form_Kestrune& w = open_heat();
    struct Case {
        int32_t delay;
        int image;
        const char* caption;     // the heat clock for that image (goal delay 200)
        const char* delay_line;  // empty: none
    } cases[] = {
        {0, 8, " 00:04,82", ""},                        // second field 5 s after the start
        {30, 8, " 00:04,82", "Box delay = 30 ms"},      // the same image
        {1250, 1, "-00:01,20", "Box delay = 1250 ms"},  // first field, 1 s before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        g_Box_Delay = c.delay;
        w.Slider_play->setValue(c.image);
        w.Slider_play_Scroll();
        ASSERT_EQ(w.Label_heat_time->text().toStdString(), c.caption);
        std::filesystem::remove(pdf);
        w.item_print_frame_Click();
        ASSERT_TRUE(std::filesystem::exists(pdf));
        // The caption's leading blank after "Elapsed time : " reads as one blank.
        const std::vector<std::string> lines = text_lines();
        const auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), squeeze(line)) != lines.end();
        };
        EXPECT_TRUE(has("Elapsed time : " + w.Label_heat_time->text().toStdString())) << raw_text();
        const auto delay = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("Box delay", 0) == 0; });
        EXPECT_EQ(delay == lines.end() ? std::string() : *delay, c.delay_line) << raw_text();
    }
}

TEST_F(PhotoPrintTest, OnLetterLandscapeNothingOverlaps) {
    REQUIRE_POPPLER();
    Program_Printer().setPageSize(QPageSize(QPageSize::Letter));
    Program_Printer().setPageOrientation(QPageLayout::Landscape);
    Write_INI("Settings", "box_delay", "50", ini());
    Form_Kestrune& w = open_heat();
    w.item_print_series_Click();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    expect_in_order(text(), {"Goal photos", "Box delay = 50 ms", "Split Time", "Dead heat", "File name:", "Printed by"});
    expect_no_overlapping_words();
    w.item_print_frame_Click();
    expect_in_order(text(), {"Heat: 3", "Box delay = 50 ms", "Elapsed time :", "File name:"});
    expect_no_overlapping_words();
}

TEST_F(PhotoPrintTest, NothingPrintsWithoutARecordingOrWhenTheDialogIsCancelled) {
    Form_Kestrune& w = load();
    w.item_print_frame_Click();
    w.item_print_series_Click();
    EXPECT_EQ(prompter().beeps(), 2);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    delete window;
    window = nullptr;
    Form_Kestrune& v = open_heat();
    int dialogs = 0;
    set_printer_dialog([&](QWidget*, const QPrinter&, Printer_Choice&) {
        ++dialogs;
        return false;
    });
    Form_Kestrune_settings::Load()->Check_print_dialog->setChecked(true);
    v.item_print_frame_Click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// Closing the race window while the printer step asks for the file (its dialog runs events)
// ends the program in order, and neither page is printed then.
TEST_F(PhotoPrintTest, TheRaceWindowClosedInThePrinterStepPrintsNoPage) {
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series ? "series" : "frame");
        // Each run starts as the program does.
        delete window;
        window = nullptr;
        g_Program_Ending = false;
        Program_Instance_Lock().Release();
        std::filesystem::remove(files.file("heat 7.zk3"));
        scope->quits = 0;
        Form_Kestrune& w = open_heat();
        w.show();
        const int said = prompter().messages();
        int asked = 0;
        set_print_file_dialog([&](QWidget*, const std::string& last) -> std::optional<std::string> {
            ++asked;
            w.close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return last;
        });
        if (series)
            w.item_print_series_Click();
        else
            w.item_print_frame_Click();
        set_print_file_dialog(nullptr);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(scope->quits, 1);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
        EXPECT_EQ(prompter().messages(), said) << prompter().last_message();
    }
}

TEST_F(PhotoPrintTest, WithNoPrinterInstalledBothPagesAskWithTheDialogAndGoToTheFileChosen) {
    REQUIRE_POPPLER();
    // A fresh machine without a print server: no printer, the program printer not pointed at
    // a file, the dialog setting off.
    set_installed_printers(QStringList{});
    Program_Printer().setOutputFileName({});
    Form_Kestrune& w = open_heat();
    struct Case {
        const char* name;
        std::function<void()> print;
        bool confirm;
        const char* shows;
    } cases[] = {
        {"frame", [&] { w.item_print_frame_Click(); }, true, "Elapsed time :"},
        {"series", [&] { w.item_print_series_Click(); }, true, "Goal photos"},
        {"frame cancelled", [&] { w.item_print_frame_Click(); }, false, ""},
        {"series cancelled", [&] { w.item_print_series_Click(); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf = files.file(std::string(c.name) + ".pdf");
        int dialogs = 0;
        QWidget* owner = nullptr;
        set_printer_dialog([&](QWidget* o, const QPrinter&, Printer_Choice& choice) {
            ++dialogs;
            owner = o;
            choice.output_file = pdf;  // "Print to File (PDF)" with this name
            return c.confirm;
        });
        c.print();
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(owner, &w);
        EXPECT_EQ(prompter().messages(), 0) << prompter().last_message();
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
        if (c.confirm) {
            ASSERT_EQ(pdf_pages(pdf), 1);
            expect_in_order(text(), {"Heat: 3", c.shows, "File name: heat 7.zk3", "Printed by"});
        } else {
            EXPECT_FALSE(std::filesystem::exists(pdf));
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(PhotoPrintTest, OnA4AndLetterInBothOrientationsNothingOverlaps) {
    REQUIRE_POPPLER();
    Write_INI("Settings", "box_delay", "50", ini());
    Heat_Recording_Spec s;
    s.width = 400;
    s.height = 880;
    s.goal_line = "200,88,200,792";
    s.split_line = "150,88,150,792";
    s.ticks = even_ticks(8, 1004000, 40);
    s.start_tick = "1000000";
    const std::string path = files.file("six.zk3");
    write_heat_recording(path, s);
    Form_Kestrune& w = load();
    w.Handle_Open(path);
    ASSERT_TRUE(w.Recording_Object().File_open());
    cls_VideoFile_handler& f = w.Recording_Object();
    f.Kest_event("The Northern Counties Greyhound and Whippet Championship 2026");
    for (int16_t box = 1; box <= 6; ++box) {
        f.Kest_Heat_time(box, false, 3000 + 40 * (6 - box));  // box 6 first
        f.Kest_heat_frame(box, int16_t(7 - box));
    }
    w.Handle_results();
    g_Box_Delay = 50;
    // The pictures are printed as the picture box shows them (the frame fitted to the
    // window's room, aspect kept).
    const std::pair<int, int> shown(w.Picture_out->DisplaySize().width(), w.Picture_out->DisplaySize().height());
    ASSERT_NEAR(double(shown.second) / shown.first, 2.2, 0.01);

    struct Case {
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        const char* name;
    } cases[] = {
        {QPageSize::A4, QPageLayout::Portrait, "A4 portrait"},
        {QPageSize::A4, QPageLayout::Landscape, "A4 landscape"},
        {QPageSize::Letter, QPageLayout::Portrait, "Letter portrait"},
        {QPageSize::Letter, QPageLayout::Landscape, "Letter landscape"},
    };
    for (const Case& c : cases) {
        Program_Printer().setPageSize(QPageSize(c.size));
        Program_Printer().setPageOrientation(c.orientation);
        const bool landscape = c.orientation == QPageLayout::Landscape;

        const std::string series = std::string(c.name) + ", series";
        std::filesystem::remove(pdf);
        w.item_print_series_Click();
        ASSERT_TRUE(std::filesystem::exists(pdf)) << series;
        keep_copy(series);
        Page_Layout l = layout();
        EXPECT_EQ(l.width > l.height, landscape) << series;
        expect_nothing_overlaps(l, series);
        // Six pictures, each the size of the picture on show, in two rows of three: the
        // first row (ranks 1 to 3) above the second, each row left to right from the margin.
        ASSERT_EQ(l.images.size(), 6u) << series;
        for (const Stored_Image& image : l.images) EXPECT_EQ(image.pixels, shown) << series;
        ASSERT_EQ(l.pictures.size(), 6u) << series;
        const double margin = std::round(l.width * 0.1);
        for (int row = 0; row < 2; ++row) {
            const Box* p = &l.pictures[size_t(row * 3)];
            EXPECT_NEAR(p[0].x0, margin, 1.0) << series;
            for (int k = 1; k < 3; ++k) {
                EXPECT_NEAR(p[k].y0, p[0].y0, 1.0) << series << " row " << row;
                EXPECT_GT(p[k].x0, p[k - 1].x1) << series << " row " << row;
            }
        }
        EXPECT_GT(l.pictures[3].y0, l.pictures[0].y1) << series;
        // The pictures keep the frame's aspect (880 / 400), and are 0.375 of the picture
        // box's size in twips (15 a pixel; 20 twips a point) where the page has the room,
        // as on A4 portrait, smaller where it has not.
        const double series_w = 0.375 * shown.first * 15 / 20;
        for (const Box& p : l.pictures) {
            EXPECT_NEAR((p.y1 - p.y0) / (p.x1 - p.x0), 2.2, 0.1) << series;
            EXPECT_LE(p.x1 - p.x0, series_w + 1) << series;
            if (c.size == QPageSize::A4 && !landscape) {
                EXPECT_NEAR(p.x1 - p.x0, series_w, 1) << series;
            }
        }
        const std::string t = text();
        expect_in_order(t, {"Goal photos", "Box delay = 50 ms", "Split Time", "1  6  Dog 6", "6  1  Dog 1",
                            "File name: six.zk3", "Kestrune dog race timing system", "Printed by",
                            "Photo finish by Kestrune"});

        const std::string frame = std::string(c.name) + ", frame";
        std::filesystem::remove(pdf);
        w.item_print_frame_Click();
        ASSERT_TRUE(std::filesystem::exists(pdf)) << frame;
        keep_copy(frame);
        l = layout();
        expect_nothing_overlaps(l, frame);
        ASSERT_EQ(l.images.size(), 1u) << frame;
        EXPECT_EQ(l.images[0].pixels, shown) << frame;
        ASSERT_EQ(l.pictures.size(), 1u) << frame;
        const Box& p = l.pictures[0];
        EXPECT_NEAR((p.y1 - p.y0) / (p.x1 - p.x0), 2.2, 0.1) << frame;
        // 0.9 of the picture box's size, 100 twips (5 points) right of the margin.
        const double frame_w = 0.9 * shown.first * 15 / 20;
        EXPECT_LE(p.x1 - p.x0, frame_w + 1) << frame;
        if (c.size == QPageSize::A4 && !landscape) {
            EXPECT_NEAR(p.x1 - p.x0, frame_w, 1) << frame;
        }
        EXPECT_NEAR(p.x0, margin + 5, 1) << frame;
        // Image 1 (first field, 4000 ms after the start): 4000 + 2 - 200 goal delay, as the
        // heat clock shows it; the box delay is not added.
        expect_in_order(text(), {"Box delay = 50 ms", "Elapsed time : 00:03,80", "File name: six.zk3", "Printed by"});
    }
    EXPECT_TRUE(scope->errors.empty());
}

// The series is made from the recording, not by moving the slider: the slider, the
// picture on show, its heat time and the heat panel stay as they were.
TEST_F(PhotoPrintTest, TheSeriesLeavesTheSliderThePictureAndTheHeatPanelAsTheyWere) {
    Form_Kestrune& w = open_heat();
    w.Slider_play->setValue(2);
    w.Frame_dogs_Heat->show();
    const QImage picture = w.Picture_out->image().copy();
    const QString heat_time = w.Label_heat_time->text(), field = w.Label_field->text();
    int moves = 0;
    QObject::connect(w.Slider_play, &QSlider::valueChanged, [&] { ++moves; });
    ASSERT_TRUE(w.Print_Frame(true));
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(w.Slider_play->value(), 2);
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(w.Picture_out->image() == picture);
    EXPECT_EQ(w.Label_heat_time->text(), heat_time);
    EXPECT_EQ(w.Label_field->text(), field);
    EXPECT_FALSE(w.Frame_dogs_Heat->isHidden());  // a redraw of the slider hides it
    // The picture on show is then drawn as before.
    w.Slider_play_Scroll();
    EXPECT_TRUE(w.Picture_out->image() == picture);
}

// Each goal photo is, pixel for pixel, the picture the slider shows at the box's goal
// image (at the size the picture has on the screen): with the goal or the split line
// active, the goal line displaced, the picture stretched, in field and in frame mode.
TEST_F(PhotoPrintTest, EachGoalPhotoIsThePictureTheSliderShowsAtTheGoalImage) {
    for (const bool interlaced : {true, false}) {
        SCOPED_TRACE(interlaced ? "field mode" : "frame mode");
        delete window;
        window = nullptr;
        std::filesystem::remove(files.file("heat 7.zk3"));
        Form_Kestrune& w = open_heat(interlaced);
        ASSERT_EQ(w.Showing_Fields(), interlaced);
        struct Case {
            const char* name;
            std::function<void()> set;
        } cases[] = {
            {"goal line", [] {}},
            {"split line", [&] { w.Set_Timing_Line(2); }},
            {"displaced goal line",
             [&] {
                 w.Set_Timing_Line(1);
                 w.item_displace_goalline->setChecked(true);
                 for (int i = 0; i < 7; ++i) w.Handle_Goal_Offset(102);
                 EXPECT_EQ(w.Goal_Displacement(), 7);
             }},
            {"stretched", [&] { w.item_extension_Click(2); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.set();
            cls_VideoFile_handler& file = w.Recording_Object();
            const std::vector<Goal_Photo> photos =
                Compose_Goal_Photos(file, Result_Rows(), w.Goal_Photo_View_On_Show());
            ASSERT_EQ(photos.size(), 3u);
            for (const Goal_Photo& photo : photos) {
                w.Slider_play->setValue(file.Kest_heat_frame(photo.box));
                w.Slider_play_Scroll();
                const PictureBox& pic = *w.Picture_out;
                QImage screen = pic.image().copy();
                if (pic.DisplaySize() != screen.size())
                    screen = screen.scaled(pic.DisplaySize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                EXPECT_TRUE(photo.picture == screen) << "box " << photo.box;
            }
        }
    }
}

// Printed, the series table keeps its columns with names of letters beyond ASCII: every
// row's split stands under "Split" of the heading, the goal time six characters further
// on, and each name starts six characters after the row and reads as typed (cut after 27).
TEST_F(PhotoPrintTest, TheSeriesTableKeepsItsColumnsWithLettersBeyondAscii) {
    REQUIRE_POPPLER();
    Form_Kestrune& w = open_heat();
    cls_VideoFile_handler& f = w.Recording_Object();
    f.Kest_Dog_name(3, "Müller's Flöckchen");
    f.Kest_Dog_name(1, "Łukasz Żółw z Łodzi, Żółć Wielka");
    f.Kest_Dog_name(5, "Zoë & <Co>");
    w.Handle_results();
    w.item_print_series_Click();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    keep_copy("letters");
    const Page_Layout page = layout();
    auto unescape = [](std::string t) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"},
                                       {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
            for (size_t at; (at = t.find(from)) != std::string::npos;) t.replace(at, from.size(), to);
        return t;
    };
    // The heading: its "Split" gives the column and, five letters wide, the font's pitch.
    const Box* split = nullptr;
    for (const Box& b : page.words)
        if (b.what == "Split") split = &b;
    ASSERT_NE(split, nullptr);
    const double pitch = (split->x1 - split->x0) / 5;
    ASSERT_GT(pitch, 1);
    const struct {
        std::string goal, name;
    } rows[] = {{"12,34", "Müller's Flöckchen"}, {"12,40", "Łukasz Żółw z Łodzi, Żółć W"}, {"12,40", "Zoë & <Co>"}};
    std::vector<const Box*> splits;
    for (const Box& b : page.words)
        if (b.what == "00,00") splits.push_back(&b);
    ASSERT_EQ(splits.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        const Box& sp = *splits[i];
        EXPECT_NEAR(sp.x0, split->x0, 0.5) << "the split under the heading";
        // The rest of the row: the words on its line, left to right.
        std::vector<const Box*> line;
        for (const Box& b : page.words)
            if (std::abs(b.y0 - sp.y0) < 1) line.push_back(&b);
        std::sort(line.begin(), line.end(), [](const Box* a, const Box* b) { return a->x0 < b->x0; });
        std::string name;
        const Box* first_of_name = nullptr;
        const Box* goal = nullptr;
        for (const Box* b : line) {
            if (b == &sp) continue;
            if (b->x0 > sp.x0 + 0.5) {
                if (!goal) goal = b;
            } else if (b->x0 > split->x0 - 29 * pitch) {
                if (!first_of_name) first_of_name = b;
                name += (name.empty() ? "" : " ") + unescape(b->what);
            }
        }
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->what, rows[i].goal);
        EXPECT_NEAR(goal->x0, split->x0 + 6 * pitch, 0.5) << "the goal time six characters after the split";
        ASSERT_NE(first_of_name, nullptr);
        EXPECT_NEAR(first_of_name->x0, split->x0 - 28 * pitch, 0.5) << "the name after rank and box";
        EXPECT_EQ(name, rows[i].name);
    }
}

// The sheet through a print server the test starts: the queue's own paper, the job's
// title, and a job the server does not take said to the operator.
class PhotoPrintServerTest : public PhotoPrintTest {
protected:
    void SetUp() override {
        PhotoPrintTest::SetUp();
        ASSERT_TRUE(server.ok()) << server.error();
        use_print_server();
    }
    void TearDown() override {
        reset_program_printer();
        PhotoPrintTest::TearDown();
    }
    Private_Print_Server server;
};

TEST_F(PhotoPrintServerTest, BothPagesGoToTheDefaultQueueOnItsPaperWithTheirTitles) {
    ASSERT_TRUE(server.add_queue("kestrune_letter", "Letter")) << server.log();
    ASSERT_TRUE(server.set_default("kestrune_letter")) << server.log();
    Form_Kestrune& w = open_heat();
    const std::string out = server.output("kestrune_letter");
    w.item_print_frame_Click();
    ASSERT_TRUE(server.wait_idle()) << server.log();
    QSizeF page = pdf_page_points(out);
    EXPECT_NEAR(page.width(), 612, 1);
    EXPECT_NEAR(page.height(), 792, 1);
    std::filesystem::remove(out);
    w.item_print_series_Click();
    ASSERT_TRUE(server.wait_idle()) << server.log();
    page = pdf_page_points(out);
    EXPECT_NEAR(page.width(), 612, 1);
    EXPECT_NEAR(page.height(), 792, 1);
    EXPECT_EQ(server.job_titles("kestrune_letter"),
              (std::vector<std::string>{"Kestrune photo finish - heat 7.zk3", "Kestrune goal photo series - heat 7.zk3"}));
    EXPECT_EQ(prompter().messages(), 0) << prompter().last_message();
}

class PhotoPrintBreakTest : public PhotoPrintServerTest, public ::testing::WithParamInterface<Print_Break> {};

TEST_P(PhotoPrintBreakTest, BothPagesSayTheServersRefusalAndPrintNothing) {
    Form_Kestrune& w = open_heat();
    take_default_queue(server);
    break_printing(server, GetParam());
    for (const bool series : {false, true}) {
        prompter().clear();
        series ? w.item_print_series_Click() : w.item_print_frame_Click();
        const std::string said = prompter().last_message();
        EXPECT_EQ(said.rfind("Printing failed: the printer kestrune_a4 did not take the job: ", 0), 0u) << said;
        EXPECT_NE(said.find(reason_words(GetParam())), std::string::npos) << said;
        EXPECT_EQ(prompter().messages(), 1);
        EXPECT_FALSE(Frm_progress::instance().isVisible());
    }
    EXPECT_FALSE(std::filesystem::exists(server.output("kestrune_a4")));
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

INSTANTIATE_TEST_SUITE_P(PrintServer, PhotoPrintBreakTest, KTEST_ALL_PRINT_BREAKS);

}  // namespace
}  // namespace kestrune::ktest
