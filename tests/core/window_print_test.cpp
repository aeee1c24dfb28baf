// A window printed as a page: where the picture lands (a table of hand-worked rectangles),
// the page itself read back from the PDF file (the picture at its own size from its corner,
// made smaller where the page has not the room), the failures, and the command's steps
// (dialog, progress window, waits).
#include "core/window_print.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>
#include <gtest/gtest.h>

#include "core/printing.h"
#include "core/progress_form.h"
#include "platform/key_state.h"
#include "tests/support/ci.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

TEST(PicturePageRect, AtItsOwnSizeFromTheCornerMadeSmallerWhereItWouldRunPastTheArea) {
    struct Case {
        const char* name;
        QSizeF printable;
        QPointF corner;
        QSizeF picture;
        QRectF expected;
    } cases[] = {
        {"own size", {1000, 1400}, {0, 0}, {500, 200}, {0, 0, 500, 200}},
        {"own size from the corner", {1000, 1400}, {100, 150}, {500, 200}, {100, 150, 500, 200}},
        {"just fits", {1000, 1400}, {100, 100}, {900, 1300}, {100, 100, 900, 1300}},
        // 800 of room across for 1600: half size.
        {"too wide", {1000, 1400}, {200, 0}, {1600, 400}, {200, 0, 800, 200}},
        // 1000 of room down for 2000: half size.
        {"too high", {1000, 1400}, {0, 400}, {300, 2000}, {0, 400, 150, 1000}},
        // 500 x 500 of room: the width binds (500 / 1000 against 500 / 800), the height follows.
        {"too large both ways", {1000, 1400}, {500, 900}, {1000, 800}, {500, 900, 500, 400}},
        {"nothing to place", {1000, 1400}, {0, 0}, {0, 300}, {}},
        {"no area", {0, 1400}, {0, 0}, {10, 10}, {}},
        {"corner at the right edge", {1000, 1400}, {1000, 0}, {10, 10}, {}},
        {"corner below the area", {1000, 1400}, {0, 1500}, {10, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF r = Picture_Page_Rect(c.printable, c.corner, c.picture);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
}

// A grey picture with a black square in its top-left quarter (to see it is not turned).
QImage sample_picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.fillRect(0, 0, w / 4, h / 4, Qt::black);
    return img;
}

// Pages are rendered at 96 dots per inch: one dot is 15 twips, a screen pixel at its own size.
constexpr int kDpi = 96;
double dots(double mm) { return mm / 25.4 * kDpi; }

// The width and height of each picture embedded in the PDF file (pdfimages).
std::vector<QSize> pdf_image_sizes(const std::string& pdf) {
    std::vector<QSize> sizes;
    std::istringstream lines(ktest::run_command("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int page = 0, num = 0, width = 0, height = 0;
        std::string type;
        if (fields >> page >> num >> type >> width >> height && type == "image") sizes.emplace_back(width, height);
    }
    return sizes;
}

TEST(PrintPicturePage, ThePictureIsAtItsOwnSizeFromItsCornerAndMadeSmallerToFit) {
    if (!ktest::have_pdftoppm()) KTEST_SKIP_OR_FAIL_UNDER_CI("poppler-utils not installed");
    // Expected places in dots at 96 dpi from the printable area's top-left corner, worked
    // out by hand: a screen pixel is one dot, a corner of t twips is t / 15 dots, and a
    // printable area of m millimetres is m / 25.4 * 96 dots.
    struct Case {
        const char* name;
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        QMarginsF margins;  // left, top, right, bottom in mm
        QPoint corner;      // twips
        QSize picture;      // pixels of the picture
        double pixel_ratio;
        QRectF expected;
    } cases[] = {
        // 6000 x 4500 twips (4.1667 x 3.125 inch) from 800, 1200 twips.
        {"results corner", QPageSize::A4, QPageLayout::Portrait, {20, 15, 10, 25}, {800, 1200}, {400, 300}, 1,
         {800 / 15.0, 80, 400, 300}},
        {"card corner", QPageSize::Letter, QPageLayout::Landscape, {12.7, 12.7, 12.7, 12.7}, {300, 1200}, {640, 200},
         1, {20, 80, 640, 200}},
        {"page corner", QPageSize::A4, QPageLayout::Portrait, {20, 15, 10, 25}, {0, 0}, {500, 120}, 1,
         {0, 0, 500, 120}},
        // Grabbed on a screen scaled by 2: 800 x 600 pixels are 400 x 300 screen pixels.
        {"scaled screen", QPageSize::A4, QPageLayout::Portrait, {20, 15, 10, 25}, {800, 1200}, {800, 600}, 2,
         {800 / 15.0, 80, 400, 300}},
        // A5 148 x 210 inside margins of 10: 128 x 190 mm, 483.78 x 718.11 dots. From 800,
        // 1200 twips there are 483.78 - 53.33 = 430.45 dots across; 1600 x 900 at that width
        // is 242.13 high.
        {"too wide", QPageSize::A5, QPageLayout::Portrait, {10, 10, 10, 10}, {800, 1200}, {1600, 900}, 1,
         {800 / 15.0, 80, dots(128) - 800 / 15.0, (dots(128) - 800 / 15.0) * 900 / 1600}},
        // 718.11 dots down from the corner: 300 x 1200 at that height is 179.53 wide.
        {"too high", QPageSize::A5, QPageLayout::Portrait, {10, 10, 10, 10}, {0, 0}, {300, 1200}, 1,
         {0, 0, dots(190) * 300 / 1200, dots(190)}},
    };
    ktest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir.file(std::string(c.name) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        const QPageLayout layout(QPageSize(c.size), c.orientation, c.margins, QPageLayout::Millimeter);
        ASSERT_TRUE(printer.setPageLayout(layout));
        QImage picture = sample_picture(c.picture.width(), c.picture.height());
        picture.setDevicePixelRatio(c.pixel_ratio);
        std::string reason;
        ASSERT_TRUE(Print_Picture_Page(printer, picture, c.corner, "Kestrune test print", reason)) << reason;
        ASSERT_EQ(ktest::pdf_pages(pdf), 1);
        const QImage page = ktest::pdf_page(pdf, dir.file(c.name), kDpi);
        ASSERT_FALSE(page.isNull());
        const QRect ink = ktest::ink_box(page);
        const QPointF origin(dots(c.margins.left()), dots(c.margins.top()));
        EXPECT_NEAR(ink.left(), origin.x() + c.expected.left(), 2);
        EXPECT_NEAR(ink.top(), origin.y() + c.expected.top(), 2);
        EXPECT_NEAR(ink.right() + 1, origin.x() + c.expected.right(), 2);
        EXPECT_NEAR(ink.bottom() + 1, origin.y() + c.expected.bottom(), 2);
        // Wholly inside the printable area (to a dot of the rendering's smoothing).
        const QRectF printable = layout.paintRect(QPageLayout::Millimeter);
        EXPECT_LE(ink.right(), dots(printable.right()) + 1);
        EXPECT_LE(ink.bottom(), dots(printable.bottom()) + 1);
        // Upright: the black quarter sits at the top-left corner of the printed picture.
        const QColor corner = page.pixelColor(ink.left() + ink.width() / 8, ink.top() + ink.height() / 8);
        const QColor middle = page.pixelColor(ink.center());
        EXPECT_LT(corner.value(), 40);
        EXPECT_NEAR(middle.value(), 128, 20);
        // Every pixel of the picture goes into the file, whatever its size on paper.
        EXPECT_EQ(pdf_image_sizes(pdf), std::vector<QSize>{c.picture});
    }
}

TEST(PrintPicturePage, FailuresSayWhyAndLeaveNoFile) {
    ktest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::string reason;

    printer.setOutputFileName(QString::fromStdString(dir.file("no/such/folder/p.pdf")));
    EXPECT_FALSE(Print_Picture_Page(printer, sample_picture(40, 30), {}, "Kestrune test print", reason));
    EXPECT_EQ(reason, "the file " + dir.file("no/such/folder/p.pdf") + " cannot be written");

    printer.setOutputFileName(QString::fromStdString(dir.file("empty.pdf")));
    EXPECT_FALSE(Print_Picture_Page(printer, QImage(), {}, "Kestrune test print", reason));
    EXPECT_EQ(reason, "there is no picture of the window to print");
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.pdf")));

    // A page 20 mm square inside margins of 5 (10 mm, 567 twips, printable): a corner 800
    // twips in leaves no room for the picture.
    printer.setOutputFileName(QString::fromStdString(dir.file("small.pdf")));
    ASSERT_TRUE(printer.setPageLayout(QPageLayout(QPageSize(QSizeF(20, 20), QPageSize::Millimeter),
                                                  QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                                                  QPageLayout::Millimeter, QMarginsF())));
    EXPECT_FALSE(Print_Picture_Page(printer, sample_picture(40, 30), {800, 0}, "Kestrune test print", reason));
    EXPECT_EQ(reason, "the page has no room for the picture");
    EXPECT_FALSE(std::filesystem::exists(dir.file("small.pdf")));
}

class WindowPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPrinter& p = Program_Printer();
        saved_format_ = p.outputFormat();
        saved_file_ = p.outputFileName();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
    }
    void TearDown() override {
        QPrinter& p = Program_Printer();
        p.setOutputFormat(saved_format_);
        p.setOutputFileName(saved_file_);
        if (Frm_progress::exists()) Frm_progress::instance().hide();
    }
    test::Program_Scope env;
    ktest::TempDir dir;
    std::string pdf = dir.file("window.pdf");

private:
    QPrinter::OutputFormat saved_format_ = QPrinter::NativeFormat;
    QString saved_file_;
};

TEST_F(WindowPrintTest, TheProgramPrinterReportsAFailureToTheOperator) {
    Program_Printer().setOutputFileName(QString::fromStdString(dir.file("missing/window.pdf")));
    Frm_progress::instance().show();
    EXPECT_FALSE(Print_Picture_Page(sample_picture(40, 30), {}, "Kestrune test print"));
    EXPECT_EQ(env.prompter.last_message(), "Printing failed: the file " + dir.file("missing/window.pdf") + " cannot be written");
    EXPECT_FALSE(Frm_progress::instance().isVisible());

    // A window with its own message says that instead.
    std::string told;
    Frm_progress::instance().show();
    EXPECT_FALSE(Print_Picture_Page(QImage(), {}, "Kestrune test print", [&](const std::string& reason) { told = reason; }));
    EXPECT_EQ(told, "there is no picture of the window to print");
    EXPECT_EQ(env.prompter.messages(), 1);
    EXPECT_FALSE(Frm_progress::instance().isVisible());

    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(Print_Picture_Page(sample_picture(40, 30), {}, "Kestrune test print"));
    EXPECT_EQ(ktest::pdf_pages(pdf), 1);
}

TEST_F(WindowPrintTest, TheCommandsStepsRunInOrder) {
    QWidget owner;
    std::vector<std::string> seen;
    Window_Print_Steps steps;
    steps.caption = "Printing things on";
    steps.wait_before_ms = 600;
    steps.percent_before = 10;
    steps.wait_after_ms = 1000;
    steps.before_progress = [&] { seen.push_back(Frm_progress::exists() && Frm_progress::instance().isVisible() ? "before, shown" : "before"); };
    steps.after_page = [&] { seen.push_back("after " + std::to_string(Frm_progress::instance().ProgressBar1()->value())); };
    const uint32_t start = env.clock.tick();
    uint32_t at_page = 0;
    EXPECT_TRUE(Print_Window_Page(&owner, steps, [&] {
        at_page = env.clock.tick();
        seen.push_back("page " + std::to_string(Frm_progress::instance().ProgressBar1()->value()) +
                       (Frm_progress::instance().isVisible() ? ", shown" : ""));
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"before", "page 10, shown", "after 10"}));
    // The waits run on the fake clock (in steps of a few ms): 600 ms before the page, 1000 after.
    EXPECT_GE(at_page - start, 600u);
    EXPECT_LT(at_page - start, 1000u);
    EXPECT_GE(env.clock.tick() - at_page, 1000u);
    EXPECT_EQ(Frm_progress::instance().Text_caption()->text().toStdString(), "Printing things on\r\n" + pdf);
    EXPECT_EQ(Frm_progress::instance().ProgressBar1()->value(), 100);
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    EXPECT_EQ(env.printer_dialogs, 0);

    // A failed page: the closing steps are skipped, the progress window goes.
    seen.clear();
    EXPECT_FALSE(Print_Window_Page(&owner, steps, [&] { return false; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"before"}));
    EXPECT_FALSE(Frm_progress::instance().isVisible());
}

TEST_F(WindowPrintTest, ThePrinterDialogWhenTheSettingAsksAltIsHeldOrNoPrinterIsInstalled) {
    QWidget owner;
    struct Case {
        bool installed, setting, alt, confirm;
        int dialogs;
        bool printed;
    } cases[] = {
        {true, false, false, false, 0, true},
        {true, true, false, true, 1, true},
        {true, false, true, true, 1, true},
        {true, true, false, false, 1, false},  // cancelled: nothing printed
        {true, false, true, false, 1, false},
        // No printer: the dialog is the way to a PDF file, whatever the setting says.
        {false, false, false, true, 1, true},
        {false, false, false, false, 1, false},
        {false, true, true, true, 1, true},
    };
    KeyTracker::instance();
    for (const Case& c : cases) {
        const std::string name = std::string(c.installed ? "" : "no printer ") + (c.setting ? "setting" : "") +
                                 (c.alt ? " alt" : "") + (c.confirm ? " ok" : " cancel");
        set_installed_printers(c.installed ? QStringList{"Acme LaserJet"} : QStringList{});
        Program_Printer().setOutputFileName({});
        int dialogs = 0;
        QWidget* dialog_owner = nullptr;
        set_printer_dialog([&](QWidget* o, const QPrinter&, Printer_Choice& choice) {
            ++dialogs;
            dialog_owner = o;
            choice.output_file = pdf;
            return c.confirm;
        });
        if (c.alt) QTest::keyPress(&owner, Qt::Key_Alt, Qt::AltModifier);
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        steps.dialog_wanted = c.setting;
        int pages = 0;
        std::string printer_at_page;
        const bool printed = Print_Window_Page(&owner, steps, [&] {
            ++pages;
            printer_at_page = Printer_Device_Name(Program_Printer());
            return true;
        });
        if (c.alt) QTest::keyRelease(&owner, Qt::Key_Alt);
        EXPECT_EQ(dialogs, c.dialogs) << name;
        if (c.dialogs) {
            EXPECT_EQ(dialog_owner, &owner) << name;
        }
        EXPECT_EQ(printed, c.printed) << name;
        EXPECT_EQ(pages, c.printed ? 1 : 0) << name;
        // A confirmed dialog sends the page to the file chosen in it.
        if (c.dialogs && c.printed) {
            EXPECT_EQ(printer_at_page, pdf) << name;
        }
        EXPECT_EQ(env.prompter.messages(), 0) << name;
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible()) << name;
    }
}

// A window that is deleted when it closes, as the program's windows are; it may refuse.
class Closing_Window : public QWidget {
public:
    explicit Closing_Window(bool delete_on_close) { setAttribute(Qt::WA_DeleteOnClose, delete_on_close); }
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Closes a window as its close box does, then lets the deletion the close asked for happen,
// as the event loop would.
void close_box(QWidget* w) {
    if (!w) return;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Any window may close in the command's waits. The program runs on; a window that went
// before its page gets no page (no file), nothing is said, the progress window goes; one
// that went after its page keeps the page; a closed progress window is not opened again
// and the page still prints.
TEST_F(WindowPrintTest, WindowsClosedDuringTheWaitsEndThePrintOrItsUpdatesNeverTheProgram) {
    enum class Closed { Progress, Owner, OwnerKept, OwnerRefuses };
    enum class When { BeforePage, AfterPage };
    struct Case {
        const char* name;
        Closed closed;
        When when;
        bool printed, after_page_ran;
    } cases[] = {
        {"progress window before the page", Closed::Progress, When::BeforePage, true, true},
        {"progress window after the page", Closed::Progress, When::AfterPage, true, true},
        {"window deleted before the page", Closed::Owner, When::BeforePage, false, false},
        {"window hidden by its close before the page", Closed::OwnerKept, When::BeforePage, false, false},
        {"window refusing to close", Closed::OwnerRefuses, When::BeforePage, true, true},
        // The page went out whole: it stays; the closing steps are not run.
        {"window deleted after the page", Closed::Owner, When::AfterPage, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pdf);
        env.prompter.clear();
        QPointer<Closing_Window> owner = new Closing_Window(c.closed != Closed::OwnerKept);
        owner->refuse = c.closed == Closed::OwnerRefuses;
        owner->show();
        bool page_out = false, closed = false, after_page_ran = false;
        env.clock.on_pump = [&] {
            if (closed || page_out != (c.when == When::AfterPage)) return;
            closed = true;
            if (c.closed == Closed::Progress) {
                ASSERT_TRUE(Frm_progress::exists());
                close_box(&Frm_progress::instance());
            } else {
                close_box(owner);
            }
        };
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        steps.percent_after_page = 70;
        steps.wait_after_page_ms = 300;
        steps.after_page = [&] { after_page_ran = true; };
        const bool printed = Print_Window_Page(owner, steps, [&] {
            page_out = Print_Picture_Page(sample_picture(40, 30), {}, "Kestrune test print");
            return page_out;
        });
        env.clock.on_pump = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(after_page_ran, c.after_page_ran);
        if (c.printed) {
            EXPECT_EQ(ktest::pdf_pages(pdf), 1);
        } else {
            EXPECT_FALSE(std::filesystem::exists(pdf)) << "no page was started";
        }
        EXPECT_EQ(env.prompter.messages(), 0);
        if (c.closed == Closed::Progress) {
            EXPECT_FALSE(Frm_progress::exists()) << "a closed progress window is not opened again";
        } else {
            EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
        }
        // The window is kept while the command runs; the deletion its close asked for follows
        // in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(owner.isNull(), c.closed == Closed::Owner);
        delete owner.data();
    }
}

// The printer step's own dialogs run events too: a window closed in the file dialog or in
// the question whether to replace the file gets no page and is not asked again.
TEST_F(WindowPrintTest, AWindowClosedInThePrinterStepPrintsNothing) {
    class Closing_Prompter : public RecordingPrompter {
    public:
        std::function<void()> on_message;
        MsgResult message(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                          MsgDefault default_button) override {
            if (on_message) on_message();
            return RecordingPrompter::message(text, buttons, icon, title, default_button);
        }
    };
    struct Case {
        const char* name;
        bool in_question;
        MsgResult answer;
    } cases[] = {
        {"in the file dialog", false, MsgResult::Yes},
        {"in the question, answered No", true, MsgResult::No},
        {"in the question, answered Yes", true, MsgResult::Yes},
    };
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'e', 'a', 'r', 'l', 'y'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktest::write_file_bytes(pdf, earlier_bytes);
        Program_Printer().setOutputFileName(QString::fromStdString(pdf));
        QPointer<Closing_Window> owner = new Closing_Window(true);
        owner->show();
        Closing_Prompter asking;
        asking.answers.push_back(c.answer);
        if (c.in_question) asking.on_message = [&] { close_box(owner); };
        set_prompter(&asking);
        int dialogs = 0;
        set_print_file_dialog([&](QWidget*, const std::string& last) -> std::optional<std::string> {
            if (++dialogs > 1) return std::nullopt;
            if (!c.in_question) close_box(owner);
            return last;
        });
        int pages = 0;
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        const bool printed = Print_Window_Page(owner, steps, [&] { return ++pages, true; });
        set_prompter(&env.prompter);
        set_print_file_dialog(nullptr);
        EXPECT_FALSE(printed);
        EXPECT_EQ(pages, 0);
        EXPECT_EQ(dialogs, 1) << "the file is not asked for again";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(owner.isNull());
        EXPECT_EQ(ktest::read_file_bytes(pdf), earlier_bytes);
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
        delete owner.data();
    }
}

// The real dialogs belong to the window that prints: a window deleted while one of them asks
// (its program ending, say) takes the dialog along, and the print stops there.
TEST_F(WindowPrintTest, AWindowDeletedWhileARealDialogAsksTakesItAlongAndPrintsNothing) {
    set_print_file_dialog(nullptr);
    set_printer_dialog(nullptr);
    struct Case {
        const char* name;
        bool printer_dialog;
    } cases[] = {{"file dialog", false}, {"printer dialog", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pdf);
        Program_Printer().setOutputFileName(QString::fromStdString(pdf));
        const QPointer<QWidget> owner = new QWidget;
        owner->show();
        bool seen = false;
        QTimer look;
        look.setSingleShot(true);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                const bool asking = c.printer_dialog ? qobject_cast<QPrintDialog*>(w) != nullptr
                                                     : qobject_cast<QFileDialog*>(w) != nullptr;
                if (asking && w->isVisible() && w->parentWidget() == owner) seen = true;
            }
            delete owner.data();
        });
        look.start(0);
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        steps.dialog_wanted = c.printer_dialog;
        int pages = 0;
        EXPECT_FALSE(Print_Window_Page(owner, steps, [&] { return ++pages, true; }));
        EXPECT_TRUE(seen);
        EXPECT_TRUE(owner.isNull());
        EXPECT_EQ(pages, 0);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(env.prompter.messages(), 0);
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible());
    }
}

// A PDF file chosen earlier in a printer dialog stays the program's printer. A print that
// shows no dialog asks for the file first, offering the last one; a file that exists is
// replaced only when the operator says so, and No asks again. What is not chosen is left
// byte for byte.
TEST_F(WindowPrintTest, APrintWithoutADialogAsksForThePdfFileAndReplacesNoneUnasked) {
    const std::string earlier = pdf, other = dir.file("other.pdf"), fresh = dir.file("fresh.pdf");
    const std::string replace_earlier = "window.pdf already exists.\r\nDo you want to replace it?";
    const std::string replace_other = "other.pdf already exists.\r\nDo you want to replace it?";
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> chosen;  // the file dialog's answers, in turn
        std::vector<MsgResult> replace;                  // the answers to "replace it?"
        bool printed;
        std::vector<std::string> offered, asked;         // files the dialog offered; questions
        std::string printed_to;                          // the file the page went to
    } cases[] = {
        {"cancel", {std::nullopt}, {}, false, {earlier}, {}, ""},
        {"a new file", {fresh}, {}, true, {earlier}, {}, fresh},
        {"the same file, replaced", {earlier}, {MsgResult::Yes}, true, {earlier}, {replace_earlier}, earlier},
        {"the same file, not replaced, then cancel", {earlier, std::nullopt}, {MsgResult::No}, false,
         {earlier, earlier}, {replace_earlier}, ""},
        {"another existing file, not replaced, then a new one", {other, fresh}, {MsgResult::No}, true,
         {earlier, other}, {replace_other}, fresh},
    };
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'e', 'a', 'r', 'l', 'y'};
    const std::vector<uint8_t> other_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'o', 't', 'h', 'e', 'r'};
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktest::write_file_bytes(earlier, earlier_bytes);
        ktest::write_file_bytes(other, other_bytes);
        std::filesystem::remove(fresh);
        Program_Printer().setOutputFileName(QString::fromStdString(earlier));
        env.prompter.clear();
        for (MsgResult r : c.replace) env.prompter.answers.push_back(r);
        std::vector<std::string> offered;
        std::vector<QWidget*> owners;
        size_t turn = 0;
        set_print_file_dialog([&](QWidget* o, const std::string& last) -> std::optional<std::string> {
            offered.push_back(last);
            owners.push_back(o);
            return turn < c.chosen.size() ? c.chosen[turn++] : std::nullopt;
        });
        int dialogs = 0;
        set_printer_dialog([&](QWidget*, const QPrinter&, Printer_Choice&) { return ++dialogs, false; });
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        const bool printed =
            Print_Window_Page(&owner, steps, [&] { return Print_Picture_Page(sample_picture(40, 30), {}, "Kestrune test print"); });
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(dialogs, 0) << "the printer dialog is not shown";
        EXPECT_EQ(offered, c.offered);
        for (QWidget* o : owners) EXPECT_EQ(o, &owner);
        std::vector<std::string> asked;
        for (const auto& call : env.prompter.calls) {
            ASSERT_EQ(call.kind, RecordingPrompter::Call::Message);
            EXPECT_EQ(call.buttons, MsgButtons::YesNo);
            asked.push_back(call.text);
        }
        EXPECT_EQ(asked, c.asked);
        if (c.printed) {
            EXPECT_EQ(Printer_Device_Name(Program_Printer()), c.printed_to) << "the file stays the printer";
            EXPECT_EQ(ktest::pdf_pages(c.printed_to), 1);
        }
        if (c.printed_to != earlier) {
            EXPECT_EQ(ktest::read_file_bytes(earlier), earlier_bytes) << "earlier file";
        }
        EXPECT_EQ(ktest::read_file_bytes(other), other_bytes) << "other file";
        if (c.printed_to != fresh) {
            EXPECT_FALSE(std::filesystem::exists(fresh));
        }
    }
    set_print_file_dialog(nullptr);

    // A printer that prints to no file (an empty file name ends printing to a file) is used
    // as it stands: no file is asked for.
    Program_Printer().setOutputFileName(QString());
    int asked_for_file = 0;
    set_print_file_dialog([&](QWidget*, const std::string&) -> std::optional<std::string> {
        ++asked_for_file;
        return std::nullopt;
    });
    EXPECT_TRUE(Settle_Printer(&owner, false));
    EXPECT_EQ(asked_for_file, 0);
}

// The file dialog itself: a save dialog on the last file's folder and name, for PDF files;
// Cancel prints nothing. The question before a file is replaced is the program's own.
TEST_F(WindowPrintTest, TheFileDialogOffersTheLastFile) {
    set_print_file_dialog(nullptr);  // the real one
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'e', 'a', 'r', 'l', 'y'};
    ktest::write_file_bytes(pdf, earlier_bytes);
    QWidget owner;
    QString folder, name, filter;
    bool save = false, asks_itself = true, seen = false;
    // A timer of this test's own: it cannot fire once the test is over.
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        ASSERT_NE(dialog, nullptr);
        seen = true;
        folder = dialog->directory().absolutePath();
        const QStringList selected = dialog->selectedFiles();
        name = selected.isEmpty() ? QString() : QFileInfo(selected.constFirst()).fileName();
        filter = dialog->selectedNameFilter();
        save = dialog->acceptMode() == QFileDialog::AcceptSave;
        asks_itself = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    look.start(0);
    EXPECT_FALSE(Settle_Printer(&owner, false));
    ASSERT_TRUE(seen);
    EXPECT_EQ(folder.toStdString(), QFileInfo(QString::fromStdString(pdf)).absolutePath().toStdString());
    EXPECT_EQ(name.toStdString(), "window.pdf");
    EXPECT_EQ(filter.toStdString(), "PDF files (*.pdf)");
    EXPECT_TRUE(save);
    EXPECT_FALSE(asks_itself);
    EXPECT_EQ(ktest::read_file_bytes(pdf), earlier_bytes);
    EXPECT_EQ(env.prompter.messages(), 0);
}

}  // namespace
}  // namespace kestrune
