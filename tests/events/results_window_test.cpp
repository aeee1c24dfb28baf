// The results window offscreen: its captions, the export text byte for byte, clearing, the
// clear-all question and the jumps handed to the race window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/printing.h"
#include "events/form_kest_results.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "tests/support/fixtures.h"
#include "tests/support/locale_text.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// Records every call the window makes on the link as one text in `calls`, in call order.
// Viewed_Recording answers nullptr, so the window has no recording to act on. Result_Box hands
// back its argument unchanged. Print_Dialog_Wanted answers false.
struct Fake_Link : Results_Link {
    // One entry per call. Jumps carry their number after a space (GoTo_rank(2) gives "GoTo_rank
    // 2"), and the print name carries the name, so tests can compare the whole sequence with one
    // vector.
    std::vector<std::string> calls;
    cls_VideoFile_handler* Viewed_Recording() override { return nullptr; }
    void Display_Result_Array() override { calls.push_back("Display"); }
    void Load_Result_Array() override { calls.push_back("Load"); }
    void Sort_Result_Array() override { calls.push_back("Sort"); }
    void Clear_all_Results() override { calls.push_back("Clear_all"); }
    void GoTo_Box(int r) override { calls.push_back("GoTo_Box " + std::to_string(r)); }
    void GoTo_rank(int r) override { calls.push_back("GoTo_rank " + std::to_string(r)); }
    void Goto_SplitTime(int r) override { calls.push_back("Goto_SplitTime " + std::to_string(r)); }
    void Set_Print_Dog_Name(const std::string& n) override { calls.push_back("Print name " + n); }
    int Result_Box(int r) override { return r; }
    void Focus_Slider() override { calls.push_back("Focus"); }
    bool Print_Dialog_Wanted() override { return false; }
};

// Members are built in declaration order, so scope exists before the window and the link is
// complete before the window takes it. They are destroyed in reverse, so the window goes first,
// while link and scope still exist.
class ResultsWindowTest : public ::testing::Test {
protected:
    test::Program_Scope scope;
    Fake_Link link;
    // The window is built with no parent and holds the fixture's link, so every call it makes
    // lands in link.calls.
    std::unique_ptr<Form_Kest_Results> w = std::make_unique<Form_Kest_Results>(nullptr, link);

    // Looks a label up by its object name. findChild gives nullptr when no label has that name.
    QLabel* label(const QString& name) { return w->findChild<QLabel*>(name); }
    // Writes the four texts of row i straight into its rank, name, time and split labels without
    // going through Show_Results. This lets a test set up exact label contents, including empty or
    // odd ones.
    void set_row(int i, const char* rank, const char* name, const char* time, const char* split) {
        label(QStringLiteral("Label_rank_%1").arg(i))->setText(QString::fromUtf8(rank));
        label(QStringLiteral("Label_name_%1").arg(i))->setText(QString::fromUtf8(name));
        label(QStringLiteral("Label_time_%1").arg(i))->setText(QString::fromUtf8(time));
        label(QStringLiteral("Label_Split_%1").arg(i))->setText(QString::fromUtf8(split));
    }
};

TEST_F(ResultsWindowTest, CaptionsAndNames) {
    EXPECT_EQ(w->windowTitle(), "Kestrune HDMI Results");
    EXPECT_EQ(label("Label_Kestrune")->text(), "Kestrune dog race timing system");
    EXPECT_EQ(label("Label_header")->text(), "Rank Dog    Name                         Time      Split");
    EXPECT_EQ(w->findChild<QGroupBox*>("Frame_event")->title(), "Event");
    EXPECT_EQ(w->findChild<QGroupBox*>("Frame_heat")->title(), "Heat");
    // The four menu actions, by object name, with the caption each must show.
    const std::pair<const char*, const char*> items[] = {{"item_print", "Print"},
                                                         {"item_hide", "Hide"},
                                                         {"item_clear_results", "Clear all results"},
                                                         {"item_export_to_clipboard", "Export results to Clipboard"}};
    for (const auto& [name, caption] : items) {
        auto* a = w->findChild<QAction*>(name);
        // Stops before a missing action is dereferenced, and names the action that is missing.
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->text(), caption);
    }
    // The window has six rows, 0 to 5. Each must have a picture box and a dead-heat circle label.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(w->findChild<PictureBox*>(QStringLiteral("Picture_box_%1").arg(i)));
        EXPECT_TRUE(label(QStringLiteral("Shape_dead_circle_%1").arg(i)));
    }
}

// Traced from the rows below: the first line is "Heat" followed directly by the heat ID. Rows with
// an empty name are dropped (rows 2 and 5). A split of "00,00" or "" is left off the line (rows 0,
// 1 and 4), while "6,10" is kept (row 3). Each tab, CR and LF in a name becomes a space, so "\r\n"
// gives two spaces. Every line ends in CR LF.
TEST_F(ResultsWindowTest, TheExportTextByteForByte) {
    label("Label_Heat_ID")->setText("5");
    set_row(0, "1", "Alpha", "12,34", "00,00");
    set_row(1, "2", "Bravo", "DNF", "00,00");
    set_row(2, "3", "", "13,00", "6,00");          // no name: left out
    set_row(3, "---", "Tab\tand\r\nbreak", "DSQ", "6,10");
    set_row(4, "5", "Empty split", "14,00", "");
    // An all-default row with no rank or name, which must not appear in the export.
    set_row(5, "", "", "00,00", "00,00");
    w->Export_to_Clipboard();
    const std::string want =
        "Heat5\r\n"
        "1\tAlpha\t12,34\r\n"
        "2\tBravo\tDNF\r\n"
        "---\tTab and  break\tDSQ\t6,10\r\n"
        "5\tEmpty split\t14,00\r\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), want);
    // The export also shows its text through the prompter. The ASSERT keeps back() off an empty
    // vector.
    ASSERT_FALSE(scope.prompter.calls.empty());
    EXPECT_EQ(scope.prompter.calls.back().title, "Kestrune results export");
    EXPECT_EQ(scope.prompter.calls.back().text, want);
}

// Clearing empties the names, ranks and times of the heat shown before; its start, the box
// delay, the box pictures and the dead-heat circles stay as they were.
TEST_F(ResultsWindowTest, ClearingTheDisplay) {
    // Row i gets rank i+1 and box 6-i, so row 0 shows box 6 and row 5 box 1. Only row 3 is a dead
    // heat.
    Results_Shown shown;
    shown.event_name = "E";
    shown.heat_id = "3";
    shown.heat_name = "Final";
    shown.started = "Started at: 2026-05-16 14:30:00";
    shown.box_delay = "Box delay = 200ms";
    for (size_t i = 0; i < 6; ++i)
        shown.rows[i] = {std::to_string(i + 1), int16_t(6 - i), "Name", "12,00", "6,00", i == 3};
    w->Show_Results(shown);
    // The box pictures as painted by Show_Results, kept to compare after clearing.
    std::vector<QImage> boxes;
    for (int i = 0; i < 6; ++i) {
        boxes.push_back(w->findChild<PictureBox*>(QStringLiteral("Picture_box_%1").arg(i))->image());
        // Painted, number and colours: a box of one colour (blank, or cleared black) is not.
        const QImage& box = boxes.back();
        // Scans until the first pixel that differs from the top-left one.
        bool one_colour = true;
        for (int y = 0; y < box.height() && one_colour; ++y)
            for (int x = 0; x < box.width() && one_colour; ++x) one_colour = box.pixel(x, y) == box.pixel(0, 0);
        // Without a painted picture, the later "unchanged" check would pass even if clearing had
        // blanked the boxes.
        ASSERT_FALSE(one_colour) << "box picture " << i;
    }
    // The circle is shown before clearing, so its staying visible afterwards is a real check.
    ASSERT_FALSE(label("Shape_dead_circle_3")->isHidden());
    w->Clear_Results_Display();
    // The event name, heat ID and heat name are emptied.
    for (const char* name : {"Label_event_name", "Label_Heat_ID", "Label_Heat_name"})
        EXPECT_EQ(label(name)->text(), "") << name;
    // The start and box delay texts are kept exactly as Show_Results set them.
    EXPECT_EQ(label("Label_heat_started")->text().toStdString(), "Started at: 2026-05-16 14:30:00");
    EXPECT_EQ(label("Label_box_delay")->text().toStdString(), "Box delay = 200ms");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(label(QStringLiteral("Label_rank_%1").arg(i))->text(), "");
        EXPECT_EQ(label(QStringLiteral("Label_name_%1").arg(i))->text(), "");
        EXPECT_EQ(label(QStringLiteral("Label_name_%1").arg(i))->toolTip(), "");
        // Times and splits go back to "00,00", not to an empty text.
        EXPECT_EQ(label(QStringLiteral("Label_time_%1").arg(i))->text(), "00,00");
        EXPECT_EQ(label(QStringLiteral("Label_Split_%1").arg(i))->text(), "00,00");
        // Clearing does not touch the circles: only row 3, marked by Show_Results, stays shown.
        EXPECT_EQ(label(QStringLiteral("Shape_dead_circle_%1").arg(i))->isHidden(), i != 3);
        const QImage kept = w->findChild<PictureBox*>(QStringLiteral("Picture_box_%1").arg(i))->image();
        // QImage equality compares the pixels, so any repaint that changes the picture fails.
        EXPECT_TRUE(kept == boxes[size_t(i)]) << "the box picture changed";
    }
}

TEST_F(ResultsWindowTest, ClearAllAsksFirstAndCancelDoesNothing) {
    // The queued answer is what the prompter returns to the next question.
    scope.prompter.answers.push_back(MsgResult::Cancel);
    w->item_clear_results_Click();
    ASSERT_EQ(scope.prompter.calls.size(), 1u);
    EXPECT_EQ(scope.prompter.calls[0].text, "Clearing all results, are you sure?");
    EXPECT_EQ(scope.prompter.calls[0].title, "Kestrune clearing results");
    EXPECT_EQ(scope.prompter.calls[0].buttons, MsgButtons::OKCancel);
    // With Button2 as the default button, pressing Return gives Cancel.
    EXPECT_EQ(scope.prompter.calls[0].default_button, MsgDefault::Button2) << "Return answers Cancel";
    // After Cancel the window calls nothing on the link, so Clear_all_Results is not reached.
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(ResultsWindowTest, JumpsGoToTheRaceWindowAndFocusItsSlider) {
    // Shown, so the clicks reach the labels.
    w->show();
    label("Label_name_1")->setText("Bravo");
    // The expected numbers are one above the row index: rank row 1 gives 2, split row 2 gives 3,
    // box 0 gives 1. A rank click first passes that row's name for printing. Each jump ends by
    // focusing the slider.
    QTest::mouseClick(label("Label_rank_1"), Qt::LeftButton);
    QTest::mouseClick(label("Label_Split_2"), Qt::LeftButton);
    QTest::mouseClick(w->findChild<PictureBox*>("Picture_box_0"), Qt::LeftButton);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"Print name Bravo", "GoTo_rank 2", "Focus", "Goto_SplitTime 3",
                                                    "Focus", "GoTo_Box 1", "Focus"}));
    // A rank acts on a click of the left button only: the other buttons do nothing there.
    link.calls.clear();
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) QTest::mouseClick(label("Label_rank_1"), b);
    // The streamed front() is only evaluated when the expectation fails, and then calls holds at
    // least one entry.
    EXPECT_TRUE(link.calls.empty()) << link.calls.front();
    QTest::mouseClick(label("Label_rank_1"), Qt::LeftButton);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"Print name Bravo", "GoTo_rank 2", "Focus"}));
    // Without a recording a name change only beeps.
    link.calls.clear();
    // A right click on a name, with no recording from Viewed_Recording.
    QTest::mouseClick(label("Label_name_1"), Qt::RightButton);
    EXPECT_EQ(scope.prompter.beeps(), 1);
    // No reload is asked of the link.
    EXPECT_EQ(std::count(link.calls.begin(), link.calls.end(), "Load"), 0);
}

// The headings "Rank", "Dog", "Name", "Time" and "Split" each stand over their own column at
// every size the names are fitted to, and the times are shown as large as the names. The
// place of each heading word is taken from the label that shows it, as the operator sees it.
TEST_F(ResultsWindowTest, EachHeadingStandsOverItsColumnAtEveryFittedNameSize) {
    // Shown, so visibility and geometry are the real ones.
    w->show();
    const QStringList words{"Rank", "Dog", "Name", "Time", "Split"};
    // The horizontal span of a heading word in the window, from the visible label showing it.
    auto word_span = [&](const QString& word) -> std::pair<int, int> {
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(w.get())) continue;
            const QString t = l->text();
            const qsizetype at = t.indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(word)));
            if (at < 0) continue;
            const QFontMetrics fm(l->font());
            // The span starts at the label's contents left edge in window coordinates, plus the
            // width of the text before the word, in the label's own font.
            const int left = l->mapTo(w.get(), l->contentsRect().topLeft()).x() + fm.horizontalAdvance(t.left(at));
            return {left, left + fm.horizontalAdvance(word)};
        }
        return {-1, -1};
    };
    // The six cells of column c, looked up by name prefix. Column 1, under "Dog", is the picture
    // boxes.
    auto column_cells = [&](int c) {
        std::vector<QWidget*> cells;
        static const char* names[] = {"Label_rank", "Picture_box", "Label_name", "Label_time", "Label_Split"};
        for (int i = 0; i < 6; ++i) cells.push_back(w->findChild<QWidget*>(QStringLiteral("%1_%2").arg(names[c]).arg(i)));
        return cells;
    };
    // The distinct point sizes of the name font met so far.
    std::set<int> sizes_seen;
    // The name grows by one character per pass. When its length is 9, 19, 29 and so on, a space is
    // added instead of 'o', so the text has word breaks. The loop stops at four sizes or 400
    // characters.
    QString name = QStringLiteral("Bo");
    while (sizes_seen.size() < 4 && name.size() < 400) {
        Results_Shown shown;
        shown.event_name = "Event";
        for (size_t i = 0; i < 6; ++i) {
            // All six rows get the same name, so every name label is fitted to the same text.
            shown.rows[i] = {std::to_string(i + 1), int16_t(i + 1), name.toStdString(), "12,34", "6,05", false};
        }
        w->Show_Results(shown);
        // Lets posted layout and resize events run, so fonts and geometry reflect the new names
        // before anything is measured.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        const int size = label("Label_name_0")->font().pointSize();
        // Grown before the duplicate check, so the continue below still makes progress.
        name += name.size() % 10 == 9 ? QLatin1Char(' ') : QLatin1Char('o');
        // insert gives false for a size already checked, so each size is checked once.
        if (!sizes_seen.insert(size).second) continue;
        for (int c = 0; c < 5; ++c) {
            const auto [a, b] = word_span(words[c]);
            // Every heading word must be on some visible label.
            ASSERT_GE(a, 0) << words[c].toStdString() << " shown at name size " << size;
            for (int o = 0; o < 5; ++o) {
                for (QWidget* cell : column_cells(o)) {
                    ASSERT_TRUE(cell);
                    const QRect g(cell->mapTo(w.get(), QPoint(0, 0)), cell->size());
                    // QRect::right() is the last pixel inside, so a word overlaps the cell when
                    // [a, b) meets [left, right].
                    const bool over = a <= g.right() && b > g.left();
                    // A heading must overlap every cell of its own column and no cell of the other
                    // four.
                    EXPECT_EQ(over, o == c) << words[c].toStdString() << " [" << a << "," << b << ") against "
                                            << cell->objectName().toStdString() << " [" << g.left() << ","
                                            << g.right() + 1 << ") at name size " << size;
                }
            }
        }
        // Whatever size the names shrink to, times and splits keep the name font family and stay
        // at a fixed 14 points.
        for (int i = 0; i < 6; ++i) {
            const QFont name_font = label(QStringLiteral("Label_name_%1").arg(i))->font();
            for (const char* kind : {"Label_time", "Label_Split"}) {
                const QFont f = label(QStringLiteral("%1_%2").arg(kind).arg(i))->font();
                EXPECT_EQ(f.family(), name_font.family()) << kind;
                EXPECT_GE(f.pointSize(), name_font.pointSize()) << kind << " at name size " << size;
                EXPECT_EQ(f.pointSize(), 14) << kind;  // the size of a name that fits
            }
        }
    }
    // Exactly these four sizes are reached, and no others.
    EXPECT_EQ(sizes_seen, (std::set<int>{8, 10, 12, 14}));
    // The caption of the headings is kept and not shown twice.
    EXPECT_FALSE(label("Label_header")->isVisibleTo(w.get()));
}

// The printed window carries who printed it and when: the date and time of the print in
// the system's general date format, as the heat start is written. The line is there while
// the page is made, and gone afterwards.
TEST_F(ResultsWindowTest, ThePrintedLineGivesTheDateInTheSystemsGeneralDateFormat) {
    // The PDF is written into a temporary directory.
    ktest::TempDir dir;
    const std::string pdf = dir.file("results.pdf");
    // The printer is taken by reference, so the output settings made here are undone at the end.
    QPrinter& printer = Program_Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    std::vector<std::string> shown;  // the line's texts while the print waits
    // Runs each time the clock pumps messages during the print. It records each new non-empty text
    // of the printed line and skips a text equal to the last one.
    scope.clock.on_pump = [&] {
        const std::string t = w->Label_printed->text().toStdString();
        if (!t.empty() && (shown.empty() || shown.back() != t)) shown.push_back(t);
    };
    w->show();
    // The clock before and after the print brackets its time, so any general date in between is
    // accepted.
    const LocalDateTime before = scope.clock.now();
    w->findChild<QAction*>("item_print")->trigger();
    const LocalDateTime after = scope.clock.now();
    // Cleared so the clock no longer calls into this test's locals once they are gone.
    scope.clock.on_pump = nullptr;
    printer.setOutputFileName(QString());
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // The line shows a single text while the page is made.
    ASSERT_EQ(shown.size(), 1u);
    const std::string head = "Printed by " + g_Prog_ID + " version " + g_Version + " at: ";
    // rfind(head, 0) is 0 only when the text starts with head.
    ASSERT_EQ(shown[0].rfind(head, 0), 0u) << shown[0];
    // The general date texts for every time from before to after. The printed tail must be one of
    // them.
    const std::vector<std::string> dates = ktest::general_dates_between(before, after);
    EXPECT_NE(std::find(dates.begin(), dates.end(), shown[0].substr(head.size())), dates.end())
        << "printed \"" << shown[0] << "\", the general date of the print is \"" << dates.front() << "\"";
    EXPECT_TRUE(w->Label_printed->text().isEmpty());
}

}  // namespace
}  // namespace kestrune
