// The five windows that print themselves as a picture (results, event registration, speaker
// card, about box, frame-rate window): each page, rendered from its PDF file, shows the
// window at its own size (15 twips to a screen pixel) at its corner inside the margins, or
// made smaller in its proportions where a small page has not the room, with the progress
// window's caption of that window. On a machine without a printer they, and the debug
// report, ask with the printer dialog first.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QPointer>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "capture/form_select_video.h"
#include "core/globals.h"
#include "core/printing.h"
#include "core/progress_form.h"
#include "events/form_event_registration.h"
#include "events/form_kest_results.h"
#include "tests/events/quiet_results_link.h"
#include "events/form_kestrune_speakercard.h"
#include "tests/diagnostics/diagnostics_fixture.h"
#include "tests/support/ci.h"
#include "tests/support/file_bytes.h"
#include "platform/instance_lock.h"
#include "tests/support/pdf_pages.h"

namespace kestrune::ktest {
namespace {

// A printed window: the widget whose picture is printed, and its print command.
struct Printed {
    QWidget* picture = nullptr;
    std::function<void()> print;
};

// Pages are rendered at 96 dots per inch: one dot is 15 twips, a screen pixel at its own size.
constexpr int kDpi = 96;
double dots(double mm) { return mm / 25.4 * kDpi; }

class WindowPagesTest : public DiagnosticsTest {
public:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        QPrinter& p = Program_Printer();
        saved_layout_ = p.pageLayout();
        p.setOutputFormat(QPrinter::PdfFormat);
        // Margins of every size, so that each edge shows where it comes from.
        p.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 15, 10, 25),
                                    QPageLayout::Millimeter));
    }
    void TearDown() override {
        QPrinter& p = Program_Printer();
        p.setOutputFileName(QString());
        p.setPageLayout(saved_layout_);
        if (Frm_progress::exists()) Frm_progress::instance().hide();
        results_.reset();
        if (auto* c = Form_Kestrune_SpeakerCard::Loaded()) delete c;
        delete Kestrune_debug_form::Loaded();
        DiagnosticsTest::TearDown();
    }

    Printed results() {
        results_ = std::make_unique<Form_Kest_Results>(nullptr, link_);
        results_->show();
        return {results_->centralWidget(), [this] { results_->findChild<QAction*>("item_print")->trigger(); }};
    }
    Printed registration() {
        Form_event_registration* f = Form_event_registration::Load();
        f->show();
        return {f, [f] { f->findChild<QAction*>("intem_print_form")->trigger(); }};
    }
    Printed speaker_card() {
        Form_Kestrune_SpeakerCard* card = Form_Kestrune_SpeakerCard::Load();
        card->show();
        return {card->centralWidget(), [card] { card->findChild<QAction*>("item_print")->trigger(); }};
    }
    Printed about() {
        frmAbout* a = frmAbout::Show_About("/data");
        return {a, [this, a] { EXPECT_EQ(a->item_print_Click(), expect_printed_); }};
    }
    Printed frame_rate() {
        Form_HDMI_performance* f = Form_HDMI_performance::Load();
        f->show();
        return {f, [this, f] { EXPECT_EQ(f->Command_Print_Form_Click(), expect_printed_); }};
    }
    Printed debug_report() {
        Kestrune_debug_form* f = Kestrune_debug_form::Show_Report("Kestrune file properties\r\nFrames = 8");
        return {f, [this, f] { EXPECT_EQ(f->item_print_Click(), expect_printed_); }};
    }

    std::unique_ptr<Form_Kest_Results> results_;
    // What the commands that answer it (about box, frame-rate window, debug report) say.
    bool expect_printed_ = true;

private:
    Quiet_Results_Link link_;
    QPageLayout saved_layout_;
};

// Every window with a print command, and how a test opens it.
struct Printing_Window {
    const char* name;
    Printed (WindowPagesTest::*open)();
};
const Printing_Window kEveryPrintingWindow[] = {
    {"results", &WindowPagesTest::results},
    {"registration", &WindowPagesTest::registration},
    {"speaker card", &WindowPagesTest::speaker_card},
    {"about", &WindowPagesTest::about},
    {"frame rate", &WindowPagesTest::frame_rate},
    {"debug report", &WindowPagesTest::debug_report},
};

// The printing windows, each with its corner on the page in twips from the printable
// area's top-left corner and the progress window's caption ("" when it shows none).
struct Page_Case {
    const char* name;
    Printed (WindowPagesTest::*open)();
    QPoint corner;
    const char* caption;
};
const Page_Case kPictureWindows[] = {
    {"results", &WindowPagesTest::results, {800, 1200}, "Printing results on"},
    {"registration", &WindowPagesTest::registration, {0, 0}, "Printing form, on"},
    {"speaker card", &WindowPagesTest::speaker_card, {300, 1200}, "Printing spkr card on"},
    {"about", &WindowPagesTest::about, {0, 0}, ""},
    {"frame rate", &WindowPagesTest::frame_rate, {0, 0}, ""},
};

// Opens the window, tints its background so that its edges show on white paper, prints it
// to a PDF file in `dir` and renders the page; `window` is the printed widget's size in
// screen pixels.
QImage print_window_page(WindowPagesTest& t, const Page_Case& c, const TempDir& dir, QSize& window) {
    const std::string pdf = dir.file(std::string(c.name) + ".pdf");
    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    const Printed printed = (t.*c.open)();
    QPalette pal = printed.picture->palette();
    pal.setColor(QPalette::Window, QColor(200, 200, 200));
    printed.picture->setPalette(pal);
    printed.picture->setAutoFillBackground(true);
    t.scope->pump_events();
    window = printed.picture->size();
    Frm_progress::instance().Set_Caption("untouched");
    printed.print();
    EXPECT_EQ(pdf_pages(pdf), 1);
    const std::string shown = Frm_progress::instance().Text_caption()->text().toStdString();
    EXPECT_EQ(shown, *c.caption ? std::string(c.caption) + "\r\n" + pdf : "untouched");
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    return pdf_page(pdf, dir.file(c.name), kDpi);
}

TEST_F(WindowPagesTest, EachWindowIsPrintedAtItsOwnSizeFromItsCorner) {
    if (!have_pdftoppm()) KTEST_SKIP_OR_FAIL_UNDER_CI("poppler-utils not installed");
    // The printable area of A4 (210 x 297 mm) starts inside the margins at 20 mm from the
    // left and 15 from the top. A window w x h pixels is w x h dots, t twips are t / 15 dots.
    const QPointF printable_corner(dots(20), dots(15));
    TempDir dir;
    for (const Page_Case& c : kPictureWindows) {
        SCOPED_TRACE(c.name);
        QSize window;
        const QImage page = print_window_page(*this, c, dir, window);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_FALSE(page.isNull());
        const QRect ink = ink_box(page);
        const QPointF at = printable_corner + QPointF(c.corner) / 15.0;
        EXPECT_NEAR(ink.left(), at.x(), 2);
        EXPECT_NEAR(ink.top(), at.y(), 2);
        EXPECT_NEAR(ink.width(), window.width(), 2) << "window " << window.width() << "x" << window.height();
        EXPECT_NEAR(ink.height(), window.height(), 2) << "window " << window.width() << "x" << window.height();
    }
    // The results window's printing line is on paper only.
    ASSERT_TRUE(results_);
    EXPECT_TRUE(results_->Label_printed->text().isEmpty());
    EXPECT_EQ(scope->prompter.messages(), 0);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(WindowPagesTest, OnASmallPageEachWindowIsMadeSmallerToFitInItsProportions) {
    if (!have_pdftoppm()) KTEST_SKIP_OR_FAIL_UNDER_CI("poppler-utils not installed");
    // A card 100 x 70 mm inside margins of 5: the printable area is 90 x 60 mm from (5, 5),
    // 340 x 227 dots, smaller than every window at its own size.
    Program_Printer().setPageLayout(QPageLayout(QPageSize(QSizeF(100, 70), QPageSize::Millimeter),
                                                QPageLayout::Portrait, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
    const QRectF printable(dots(5), dots(5), dots(90), dots(60));
    TempDir dir;
    for (const Page_Case& c : kPictureWindows) {
        SCOPED_TRACE(c.name);
        QSize window;
        const QImage page = print_window_page(*this, c, dir, window);
        ASSERT_FALSE(page.isNull());
        ASSERT_NEAR(page.width(), dots(100), 1);
        const QPointF at = printable.topLeft() + QPointF(c.corner) / 15.0;
        const QSizeF room(printable.right() - at.x(), printable.bottom() - at.y());
        ASSERT_TRUE(window.width() > room.width() || window.height() > room.height())
            << "window " << window.width() << "x" << window.height() << " fits the page";
        const QRect ink = ink_box(page);
        EXPECT_NEAR(ink.left(), at.x(), 2);
        EXPECT_NEAR(ink.top(), at.y(), 2);
        // Wholly on the page: it ends at the printable area's right or bottom edge and
        // not past the other.
        EXPECT_LE(ink.right(), printable.right() + 1);
        EXPECT_LE(ink.bottom(), printable.bottom() + 1);
        EXPECT_TRUE(std::abs(ink.right() + 1 - printable.right()) <= 2 ||
                    std::abs(ink.bottom() + 1 - printable.bottom()) <= 2)
            << "printed " << ink.width() << "x" << ink.height();
        const double aspect = double(window.width()) / window.height();
        EXPECT_NEAR(double(ink.width()) / ink.height(), aspect, 0.02 * aspect)
            << "window " << window.width() << "x" << window.height() << ", printed " << ink.width() << "x"
            << ink.height();
    }
    EXPECT_EQ(scope->prompter.messages(), 0);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(WindowPagesTest, APrinterThatCannotBeWrittenIsToldInEachWindowsWords) {
    struct Case {
        const char* name;
        Printed (WindowPagesTest::*open)();
        const char* message;
    } cases[] = {
        {"results", &WindowPagesTest::results, "Printing failed: the file "},
        {"registration", &WindowPagesTest::registration, "Printing failed: the file "},
        {"speaker card", &WindowPagesTest::speaker_card, "Printing failed: the file "},
        {"frame rate", &WindowPagesTest::frame_rate, "Sorry can't print this time....\r\nWindows reports Printer error!"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = scope->prompter.messages();
        Program_Printer().setOutputFileName(QString::fromStdString(dir.file("no/such/folder/page.pdf")));
        const Printed printed = (this->*c.open)();
        if (std::string(c.name) == "frame rate") {
            EXPECT_FALSE(static_cast<Form_HDMI_performance*>(printed.picture)->Command_Print_Form_Click());
        } else {
            printed.print();
        }
        EXPECT_EQ(scope->prompter.messages(), before + 1);
        EXPECT_EQ(scope->prompter.last_message().rfind(c.message, 0), 0u) << scope->prompter.last_message();
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
    }
    frmAbout* a = frmAbout::Show_About("/data");
    EXPECT_FALSE(a->item_print_Click());
    EXPECT_EQ(scope->prompter.last_message(),
              "Printing failed: the file " + dir.file("no/such/folder/page.pdf") + " cannot be written");
    EXPECT_TRUE(scope->errors.empty());
}


TEST_F(WindowPagesTest, WithNoPrinterInstalledEachCommandAsksWithTheDialogAndPrintsToTheFileChosen) {
    // A fresh machine without a print server: no printer, and the program printer not yet
    // pointed at a file. The dialog setting is off.
    set_installed_printers(QStringList{});
    TempDir dir;
    for (const bool confirm : {true, false}) {
        for (const Printing_Window& c : kEveryPrintingWindow) {
            SCOPED_TRACE(std::string(c.name) + (confirm ? ", Print" : ", Cancel"));
            const std::string pdf = dir.file(std::string(c.name) + (confirm ? ".pdf" : " cancelled.pdf"));
            Program_Printer().setOutputFileName(QString());
            const Printed printed = (this->*c.open)();
            int dialogs = 0;
            QWidget* owner = nullptr;
            bool quiet_before = false;
            set_printer_dialog([&](QWidget* o, const QPrinter&, Printer_Choice& choice) {
                ++dialogs;
                owner = o;
                // Nothing was said before the dialog, and no progress window stands in front.
                quiet_before = scope->prompter.messages() == 0 &&
                               !(Frm_progress::exists() && Frm_progress::instance().isVisible());
                choice.output_file = pdf;  // "Print to File (PDF)" with this name
                return confirm;
            });
            expect_printed_ = confirm;
            printed.print();
            EXPECT_EQ(dialogs, 1);
            EXPECT_EQ(owner, printed.picture->window());
            EXPECT_TRUE(quiet_before);
            EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
            EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
            if (confirm) {
                ASSERT_EQ(pdf_pages(pdf), 1);
            } else {
                EXPECT_FALSE(std::filesystem::exists(pdf));
            }
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

// One printer installed, and a PDF file chosen earlier in a printer dialog (the program's
// printer since). A print that shows no printer dialog (the about box, the frame-rate
// window and the debug report always; the others while the dialog setting is off) asks for
// the file first, offering the earlier one: Cancel prints nothing, another name prints
// there; the earlier file is left byte for byte.
TEST_F(WindowPagesTest, WithAPdfChosenEarlierEachPrintWithoutADialogAsksForTheFile) {
    set_installed_printers(QStringList{"Acme LaserJet"});
    TempDir dir;
    const std::string earlier = dir.file("results printed earlier.pdf");
    set_printer_dialog([&](QWidget*, const QPrinter&, Printer_Choice& choice) {
        choice.output_file = earlier;  // "Print to File (PDF)"
        return true;
    });
    ASSERT_TRUE(Select_Printer(nullptr));
    set_printer_dialog([&](QWidget*, const QPrinter&, Printer_Choice&) {
        ADD_FAILURE() << "a printer dialog was shown";
        return false;
    });
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'o', 'k'};
    write_file_bytes(earlier, earlier_bytes);
    for (const bool cancel : {true, false}) {
        for (const Printing_Window& c : kEveryPrintingWindow) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? ", Cancel" : ", another file"));
            Program_Printer().setOutputFileName(QString::fromStdString(earlier));
            const std::string other = dir.file(std::string(c.name) + ".pdf");
            const Printed printed = (this->*c.open)();
            std::vector<std::string> offered;
            QWidget* owner = nullptr;
            set_print_file_dialog([&](QWidget* o, const std::string& last) -> std::optional<std::string> {
                offered.push_back(last);
                owner = o;
                if (cancel) return std::nullopt;
                return other;
            });
            expect_printed_ = !cancel;
            printed.print();
            EXPECT_EQ(offered, std::vector<std::string>{earlier});
            EXPECT_EQ(owner, printed.picture->window());
            EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
            EXPECT_EQ(read_file_bytes(earlier), earlier_bytes);
            if (cancel) {
                EXPECT_FALSE(std::filesystem::exists(other));
            } else {
                EXPECT_EQ(pdf_pages(other), 1);
            }
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

// Closes a window as its close box does, then lets the deletion the close asked for happen,
// as the event loop would.
void close_box(QWidget* w) {
    if (!w) return;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The windows whose print waits with events running behind the progress window. Any window
// may close in those waits: the program runs on. A window closed before its page gets no
// page (no file is left) and nothing is said; one closed after its page keeps the page (it
// is whole); a closed progress window is not opened again and the page still prints.
TEST_F(WindowPagesTest, AWindowOrItsProgressWindowClosedWhileThePrintWaitsEndsThePrintNotTheProgram) {
    struct Window_Case {
        const char* name;
        Printed (WindowPagesTest::*open)();
    } windows[] = {
        {"results", &WindowPagesTest::results},
        {"registration", &WindowPagesTest::registration},
        {"speaker card", &WindowPagesTest::speaker_card},
    };
    struct Close_Case {
        const char* name;
        bool progress;    // the progress window, else the printed window
        bool after_page;  // in the wait after the page went out, else in the one before it
        bool page;
    } closes[] = {
        {"progress window before the page", true, false, true},
        {"progress window after the page", true, true, true},
        {"window before the page", false, false, false},
        {"window after the page", false, true, true},
    };
    TempDir dir;
    for (const Window_Case& w : windows) {
        for (const Close_Case& c : closes) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            const std::string pdf = dir.file(std::string(w.name) + " " + c.name + ".pdf");
            Program_Printer().setOutputFileName(QString::fromStdString(pdf));
            const Printed printed = (this->*w.open)();
            const QPointer<QWidget> window = printed.picture->window();
            bool closed = false;
            scope->clock.on_pump = [&] {
                QCoreApplication::processEvents();
                if (closed || std::filesystem::exists(pdf) != c.after_page) return;
                closed = true;
                close_box(c.progress ? static_cast<QWidget*>(&Frm_progress::instance()) : window.data());
            };
            printed.print();
            scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
            EXPECT_TRUE(closed);
            if (c.page) {
                EXPECT_EQ(pdf_pages(pdf), 1);
            } else {
                EXPECT_FALSE(std::filesystem::exists(pdf));
            }
            EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
            if (c.progress) {
                EXPECT_FALSE(Frm_progress::exists()) << "a closed progress window is not opened again";
                EXPECT_TRUE(window && window->isVisible());
            } else {
                EXPECT_FALSE(window && window->isVisible());
                EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
            }
        }
    }
    // The results window's printing line is gone with the print.
    ASSERT_TRUE(results_);
    EXPECT_TRUE(results_->Label_printed->text().isEmpty());
    EXPECT_TRUE(scope->errors.empty());
}

// The race window closed while the results window prints ends the program in order: the
// windows are unloaded, the program is asked to quit, and no page is printed.
TEST_F(WindowPagesTest, TheRaceWindowClosedWhileTheResultsPrintWaitsEndsTheProgramWithoutAPage) {
    TempDir dir;
    const std::string pdf = dir.file("results.pdf");
    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    Form_Kestrune& race = load();
    race.show();
    const QPointer<Form_Kest_Results> results = race.Results_Window();
    ASSERT_TRUE(results);
    results->show();
    bool closed = false;
    scope->clock.on_pump = [&] {
        QCoreApplication::processEvents();
        if (closed || !(Frm_progress::exists() && Frm_progress::instance().isVisible())) return;
        closed = true;
        close_box(&race);
    };
    results->findChild<QAction*>("item_print")->trigger();
    scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
    EXPECT_TRUE(closed);
    EXPECT_EQ(scope->quits, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_TRUE(results);
    EXPECT_FALSE(results->isVisible());
    EXPECT_TRUE(results->Label_printed->text().isEmpty());
    EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
    EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
    EXPECT_TRUE(scope->errors.empty());
}

// The about box and the frame-rate window print without waits of their own, but the printer
// step's file dialog runs events: a window closed there prints nothing. The about box's
// Form menu lets events run too: a box closed there is left alone.
TEST_F(WindowPagesTest, TheAboutBoxAndTheFrameRateWindowClosedInThePrinterStepPrintNothing) {
    struct Case {
        const char* name;
        Printed (WindowPagesTest::*open)();
    } cases[] = {
        {"about", &WindowPagesTest::about},
        {"frame rate", &WindowPagesTest::frame_rate},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir.file(std::string(c.name) + ".pdf");
        Program_Printer().setOutputFileName(QString::fromStdString(pdf));
        const Printed printed = (this->*c.open)();
        const QPointer<QWidget> window = printed.picture->window();
        set_print_file_dialog([&](QWidget*, const std::string& last) -> std::optional<std::string> {
            close_box(window);
            return last;
        });
        expect_printed_ = false;
        printed.print();
        set_print_file_dialog(nullptr);
        // The window is kept while its command runs; its deletion follows in the event loop.
        scope->pump_events();
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
    }

    const QPointer<frmAbout> about = frmAbout::Show_About("/data");
    scope->clock.on_pump = [&] { close_box(about); };
    about->Menu_Form_Click();
    scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
    scope->pump_events();
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(scope->errors.empty());
}


// ---- Commands chosen through the open menu ----------------------------------------------
// The operator chooses a command in the window's menu: a click on the menu's title in the
// menu bar opens it, and the item is chosen on the open popup with the arrow keys and Return,
// or with a click on it. The clicks and keys come from the window system, to the popup's own
// window, so the command runs inside that key press or click, under the popup's handlers.
enum class Chosen_By { Keys, Click };

const char* how_name(Chosen_By how) { return how == Chosen_By::Keys ? "keys" : "click"; }

void make_active(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

// A click of the window system at a point of a widget, delivered to its window.
void system_click(QWidget* widget, QPoint at) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

// Opens the menu by a click on its title; true when its popup is open.
bool open_menu(QMainWindow* window, QMenu* menu) {
    make_active(window);
    const QPointer<QMenu> popup(menu);
    QMenuBar* bar = window->menuBar();
    system_click(bar, bar->actionGeometry(menu->menuAction()).center());
    return popup && popup->isVisible() && QApplication::activePopupWidget() == popup;
}

// Chooses the item on the open popup; the command runs in here.
void choose_item(QMenu* menu, QAction* item, Chosen_By how) {
    QWindow* popup = menu->windowHandle();
    ASSERT_NE(popup, nullptr);
    if (how == Chosen_By::Keys) {
        for (int i = 0; i < 20 && menu->activeAction() != item; ++i) QTest::keyClick(popup, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), item);
        QTest::keyClick(popup, Qt::Key_Return);
    } else {
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(popup, at);
        QTest::mouseClick(popup, Qt::LeftButton, {}, at);
    }
}

// Chooses the item through the open menu. `menu_done` tells whether the menu's own handling
// went on to its end after the command returned (it tells the item chosen last), with the
// window and its menus still there.
void choose_from_menu(QMainWindow* window, const char* menu_name, const char* item_name, Chosen_By how,
                      bool& menu_done) {
    menu_done = false;
    QMenu* menu = window->findChild<QMenu*>(menu_name);
    QAction* item = window->findChild<QAction*>(item_name);
    ASSERT_TRUE(menu && item) << menu_name << " " << item_name;
    // The menu bar hears of the item chosen from the menu's handling once the command returned.
    QObject::connect(window->menuBar(), &QMenuBar::triggered, [&menu_done](QAction*) { menu_done = true; });
    ASSERT_TRUE(open_menu(window, menu)) << menu_name;
    choose_item(menu, item, how);
}

// The window's close box: the close comes as an event of its own, while the command waits.
void close_box_later(QWidget* window) { QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection); }

// The two windows that delete themselves when closed and print behind the progress window,
// with their menu and print item.
struct Menu_Print_Window {
    const char* name;
    QMainWindow* (*open)();
    const char* menu;
    const char* item;
};
QMainWindow* open_registration() {
    Form_event_registration* f = Form_event_registration::Load();
    f->show();
    return f;
}
QMainWindow* open_speaker_card() {
    Form_Kestrune_SpeakerCard* card = Form_Kestrune_SpeakerCard::Load();
    card->show();
    return card;
}
const Menu_Print_Window kMenuPrintWindows[] = {
    {"registration", &open_registration, "menu_form", "intem_print_form"},
    {"speaker card", &open_speaker_card, "menu_form", "item_print"},
};

bool progress_shown() { return Frm_progress::exists() && Frm_progress::instance().isVisible(); }

// The registration window and the speaker card, their print chosen through the open menu
// with the keys or the mouse, closed with the close box in the wait before the page or in
// the one after it: the program runs on, the print stops as it does for the results window
// (no page, no file, nothing said, before the page; the whole page after it), and the window
// is deleted once the command has returned to the event loop.
TEST_F(WindowPagesTest, AWindowClosedWhileThePrintChosenInItsMenuWaitsIsDeletedOnlyAfterTheCommand) {
    struct Close_Case {
        const char* name;
        bool after_page;
    } closes[] = {{"before the page", false}, {"after the page", true}};
    TempDir dir;
    for (const Menu_Print_Window& w : kMenuPrintWindows) {
        for (const Chosen_By how : {Chosen_By::Keys, Chosen_By::Click}) {
            for (const Close_Case& c : closes) {
                SCOPED_TRACE(std::string(w.name) + ", " + how_name(how) + ", " + c.name);
                const std::string pdf = dir.file(std::string(w.name) + how_name(how) + c.name + ".pdf");
                Program_Printer().setOutputFileName(QString::fromStdString(pdf));
                const QPointer<QMainWindow> window = w.open();
                scope->pump_events();
                bool closed = false;
                scope->clock.on_pump = [&] {
                    QCoreApplication::processEvents();
                    if (closed || !progress_shown() || std::filesystem::exists(pdf) != c.after_page) return;
                    closed = true;
                    close_box_later(window);
                };
                bool menu_done = false;
                choose_from_menu(window, w.menu, w.item, how, menu_done);
                scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
                EXPECT_TRUE(closed);
                EXPECT_TRUE(menu_done) << "the window outlived its command and the menu that started it";
                if (c.after_page) {
                    EXPECT_EQ(pdf_pages(pdf), 1);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(pdf));
                }
                EXPECT_FALSE(progress_shown());
                EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
                // The command has returned: the deletion the close asked for happens now.
                EXPECT_FALSE(window && window->isVisible());
                scope->pump_events();
                EXPECT_TRUE(window.isNull());
            }
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

// Exit (Ctrl+X on the race window) while the print of the registration window or of the
// speaker card, chosen through its open menu, waits before its page: the program ends in
// order (the windows unloaded, the quit asked for), no page is printed, and the printing
// window is deleted only after its command returned.
TEST_F(WindowPagesTest, ExitWhileThePrintChosenInAWindowsMenuWaitsEndsTheProgramInOrder) {
    TempDir dir;
    for (const Menu_Print_Window& w : kMenuPrintWindows) {
        for (const Chosen_By how : {Chosen_By::Keys, Chosen_By::Click}) {
            SCOPED_TRACE(std::string(w.name) + ", " + how_name(how));
            // Each run starts as the program does.
            delete this->w;
            this->w = nullptr;
            g_Program_Ending = false;
            Program_Instance_Lock().Release();
            scope->quits = 0;
            Form_Kestrune& race = load();
            const std::string pdf = dir.file(std::string(w.name) + how_name(how) + ".pdf");
            Program_Printer().setOutputFileName(QString::fromStdString(pdf));
            const QPointer<QMainWindow> window = w.open();
            scope->pump_events();
            bool exited = false;
            scope->clock.on_pump = [&] {
                QCoreApplication::processEvents();
                if (exited || !progress_shown()) return;
                exited = true;
                make_active(&race);
                QTest::keyClick(race.windowHandle(), Qt::Key_X, Qt::ControlModifier);
            };
            bool menu_done = false;
            choose_from_menu(window, w.menu, w.item, how, menu_done);
            scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
            EXPECT_TRUE(exited);
            EXPECT_TRUE(menu_done) << "the window outlived its command and the menu that started it";
            EXPECT_TRUE(g_Program_Ending);
            EXPECT_EQ(scope->quits, 1);
            EXPECT_FALSE(std::filesystem::exists(pdf));
            EXPECT_FALSE(progress_shown());
            EXPECT_FALSE(window && window->isVisible());
            scope->pump_events();
            EXPECT_TRUE(window.isNull());
            EXPECT_EQ(scope->prompter.messages(), 0) << scope->prompter.last_message();
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

// The other windows that delete themselves when closed and have a menu command that lets
// events run: the about box's Form menu (its opening lets events run), and the source
// selection's "Form capture to ClipBoard" (it waits for the picture). Closed in that wait,
// the window is deleted once the command and its menu have returned.
TEST_F(WindowPagesTest, TheAboutBoxAndTheSourceSelectionClosedWhileTheirMenuCommandWaitsAreDeletedAfterIt) {
    {
        SCOPED_TRACE("about box, opening its Form menu");
        const QPointer<frmAbout> about = frmAbout::Show_About("/data");
        scope->pump_events();
        bool closed = false;
        // The box's menu pumps once: the close and the deletion it asks for both come then.
        scope->clock.on_pump = [&] {
            if (!closed) {
                closed = true;
                close_box_later(about);
            }
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        // Runs after the box's own handler of the menu's opening, inside the menu's opening.
        bool menu_done = false;
        QObject::connect(about->Menu_Form, &QMenu::aboutToShow, [&] { menu_done = !about.isNull(); });
        open_menu(about, about->Menu_Form);
        scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
        EXPECT_TRUE(closed);
        EXPECT_TRUE(menu_done) << "the box outlived its menu's opening";
        EXPECT_FALSE(about && about->isVisible());
        scope->pump_events();
        EXPECT_TRUE(about.isNull());
    }
    for (const Chosen_By how : {Chosen_By::Keys, Chosen_By::Click}) {
        SCOPED_TRACE(how_name(how));
        {
            SCOPED_TRACE("source selection, Form capture to ClipBoard");
            const QPointer<Form_select_Video> select = Form_select_Video::Load();
            ASSERT_TRUE(select);
            select->show();
            scope->pump_events();
            bool closed = false;
            scope->clock.on_pump = [&] {
                if (!closed) {
                    closed = true;
                    close_box_later(select);
                }
                QCoreApplication::processEvents();
            };
            bool menu_done = false;
            choose_from_menu(select, "menu_form", "item_copy_to_clipboard", how, menu_done);
            scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
            EXPECT_TRUE(closed);
            EXPECT_TRUE(menu_done) << "the window outlived its command and the menu that started it";
            EXPECT_FALSE(select && select->isVisible());
            scope->pump_events();
            EXPECT_TRUE(select.isNull());
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

}  // namespace
}  // namespace kestrune::ktest
