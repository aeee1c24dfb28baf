// The about box: what it shows, the folder link, the Debug menu and "Ok".
#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QRegularExpression>
#include <QPushButton>
#include <QUrl>
#include <QPrinter>
#include <filesystem>

#include "core/printing.h"

#include "core/window_helpers.h"
#include "imaging/picture_box.h"
#include "tests/diagnostics/diagnostics_fixture.h"

namespace kestrune::ktest {
namespace {

// Tests the about box built by frmAbout. The box is opened through the race window's About command
// or straight through Show_About, and the tests check its labels, its picture and the folder
// label, which hands a file URL to the fixture's list of opened URLs. They also cover the Debug
// menu, shown only when Ctrl is held as the form menu opens; the date-formats message; printing to
// PDF; and the single-box rule, where Ok unloads the box and a later Show_About builds a new one
// while an open box is reused. The DiagnosticsTest scope collects errors, prompter messages and
// opened URLs for the checks.
TEST_F(DiagnosticsTest, AboutShowsTheProgramAndTheVersionsOfItsPieces) {
    load();
    // Set before the command so the Lbl_AppFlags check below can expect exactly this global's
    // text.
    g_AppCompat_Layers = "**Not found!";
    w->item_about->trigger();
    frmAbout* a = frmAbout::Loaded();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(a->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(a->windowTitle().toStdString(), "About Kestrune_HDMI");
    EXPECT_EQ(text(a->Lbldescription), "Kestrune_HDMI");
    // The pattern wants three dot-separated numbers and a compile date as four-digit year, month,
    // day, hours and minutes; the label's text is printed if it fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+, Compile date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                    .match(a->Lblversion->text())
                    .hasMatch())
        << text(a->Lblversion);
    // rfind(prefix, 0) == 0 is a starts-with test. The prefix has 16 characters, so the size check
    // below needs at least two more after it.
    EXPECT_EQ(text(a->Lbl_filedate).rfind(".exe Filedate = ", 0), 0u);
    EXPECT_GT(a->Lbl_filedate->text().size(), 17);
    EXPECT_EQ(text(a->Lbl_AppFlags), "**Not found!");
    // The prefix has 9 characters, so the next line's size check needs something after it; the
    // TolvGraphics prefix has 14, checked the same way.
    EXPECT_EQ(text(a->Lbl_tolvcap).rfind("TolvCap: ", 0), 0u);
    EXPECT_GT(a->Lbl_tolvcap->text().size(), 9);  // the component answers its build
    EXPECT_EQ(text(a->Lbl_TolvGraphics).rfind("TolvGraphics: ", 0), 0u);
    EXPECT_GT(a->Lbl_TolvGraphics->text().size(), 14);
    EXPECT_NE(text(a->Label_phidget_version).find("Phidget21 - Version 2.1.8"), std::string::npos);
    // The folder label shows the fixture's data folder unchanged.
    EXPECT_EQ(text(a->Label_userapp), scope->data_folder());
    EXPECT_EQ(a->Label_userapp->toolTip().toStdString(), "Click to open this folder!");
    EXPECT_NE(text(a->Lbldisclaimer).find("https://"), std::string::npos);
    EXPECT_EQ(a->Frame_user_Appdata->title().toStdString(), "\"USER Appdata\" folder at");
    // Hidden by default; only Ctrl on the form menu shows it.
    EXPECT_FALSE(a->Debug_Menu_Visible());
    // The picture: drawn, centred across the window.
    const QImage& img = a->Picture_product->image();
    // A fixed size plus two differing pixels show something was drawn rather than one flat fill.
    EXPECT_EQ(img.size(), QSize(415, 129));
    EXPECT_NE(img.pixel(10, 10), img.pixel(200, 60));
    EXPECT_TRUE(scope->errors.empty());
}

// Same fixture, but its options give kit::Backend::Absent, so the box must fill its labels without
// that library.
class NoKitAbout : public DiagnosticsTest {
public:
    test::Program_Options options() const override { return diagnostics_options({}, kit::Backend::Absent); }
};

TEST_F(NoKitAbout, WithoutTheKitLibraryTheBoxSaysSoAndFillsTheRest) {
    // Called without load(), so the box also works without the race window.
    frmAbout* a = frmAbout::Show_About("/data");
    EXPECT_EQ(text(a->Label_phidget_version), "No Phidget driver found");
    EXPECT_EQ(text(a->Lbl_TolvGraphics).rfind("TolvGraphics: ", 0), 0u);
    EXPECT_EQ(text(a->Label_userapp), "/data");
}

TEST_F(DiagnosticsTest, ClickingTheFolderOpensItWithTheDesktopNotAShell) {
    // The space lets the test see that the URL is percent-encoded, as QUrl::fromLocalFile gives
    // it.
    const std::string folder = scope->data_folder() + "/with space";
    frmAbout* a = frmAbout::Show_About(folder);
    QTest::mouseClick(a->Label_userapp, Qt::LeftButton);
    // One click must record exactly one opened URL.
    ASSERT_EQ(scope->opened_urls.size(), 1u);
    EXPECT_EQ(scope->opened_urls[0], QUrl::fromLocalFile(QString::fromStdString(folder)).toEncoded().toStdString());
    EXPECT_EQ(scope->opened_urls[0].rfind("file:///", 0), 0u);
    EXPECT_NE(scope->opened_urls[0].find("with%20space"), std::string::npos);
}

TEST_F(DiagnosticsTest, CtrlOnTheFormMenuShowsAndHidesTheDebugMenu) {
    frmAbout* a = frmAbout::Show_About("/data");
    // A click without Ctrl leaves the menu hidden.
    a->Menu_Form_Click();
    EXPECT_FALSE(a->Debug_Menu_Visible());
    QTest::keyPress(a, Qt::Key_Control, Qt::ControlModifier);
    emit a->Menu_Form->aboutToShow();
    EXPECT_TRUE(a->Debug_Menu_Visible());
    // A plain click hides it again even though Ctrl is still down; the key is released at the end
    // so later steps do not see it held.
    a->Menu_Form_Click();
    EXPECT_FALSE(a->Debug_Menu_Visible());
    QTest::keyRelease(a, Qt::Key_Control);
}

TEST_F(DiagnosticsTest, DateFormatsShowFiveLines) {
    frmAbout* a = frmAbout::Show_About("/data");
    a->item_date_formats->trigger();
    const std::string m = scope->prompter.last_message();
    EXPECT_EQ(m.rfind("date = ", 0), 0u) << m;
    // Lines are joined with CR LF; the ISO values come from the fixture's fake clock start.
    EXPECT_NE(m.find("\r\ntime = "), std::string::npos);
    EXPECT_NE(m.find("\r\nnow = "), std::string::npos);
    EXPECT_NE(m.find("\r\nISODate = 2026-05-16\r\n"), std::string::npos);
    EXPECT_NE(m.find("\r\nISOnow = 2026-05-16 14:30:00\r\n"), std::string::npos);
}

TEST_F(DiagnosticsTest, OkUnloadsAndTheNextAboutMakesTheBoxAnew) {
    frmAbout* a = frmAbout::Show_About("/one");
    QTest::mouseClick(a->Command_OK, Qt::LeftButton);
    // Ok's unload goes through deferred deletion, so posted DeferredDelete events must run before
    // Loaded() can be nullptr.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmAbout::Loaded(), nullptr);
    a = frmAbout::Show_About("/two");
    EXPECT_EQ(text(a->Label_userapp), "/two");
    // A second About while it is open refreshes the folder and keeps the one box.
    frmAbout* again = frmAbout::Show_About("/three");
    EXPECT_EQ(again, a);
    EXPECT_EQ(text(a->Label_userapp), "/three");
}

TEST(AboutTexts, VersionLabel) {
    EXPECT_EQ(Version_Label_Text("2.4.7", "2026-05-16 19:15"), "Version 2.4.7, Compile date: 2026-05-16 19:15");
    // Compile_Date_Text gives date and time to the minute, the same shape the version label
    // pattern expects.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                    .match(QString::fromStdString(Compile_Date_Text()))
                    .hasMatch());
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

TEST_F(DiagnosticsTest, PrintPutsAPictureOfTheBoxOnThePage) {
    frmAbout* a = frmAbout::Show_About("/data");
    TempDir dir;
    const std::string pdf = dir.file("about.pdf");
    // Program_Printer is shared by the program, so the PDF output is set here and cleared
    // afterwards.
    Program_Printer().setOutputFormat(QPrinter::PdfFormat);
    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(a->item_print_Click());
    Program_Printer().setOutputFileName(QString());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Over 1000 bytes means more than an empty page was written; no prompter message means
    // printing raised no error box.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    EXPECT_EQ(scope->prompter.messages(), 0);
}

}  // namespace
}  // namespace kestrune::ktest
