// The about box.
#include "diagnostics/frm_about.h"

#include <QAction>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

#include "core/error_report.h"
#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/printing.h"
#include "core/time_helpers.h"
#include "core/window_helpers.h"
#include "core/window_print.h"
#include "imaging/picture_box.h"
#include "platform/capture/capture_component.h"
#include "platform/clock.h"
#include "platform/graphics/graphics_kernels.h"
#include "platform/kit/interface_kit.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// The loaded about box, or nullptr. The constructor sets it and the destructor clears it, so after
// a close (WA_DeleteOnClose) the next Show_About builds a new box.
frmAbout* g_form = nullptr;

// Shown word-wrapped in Lbldisclaimer, converted as Latin-1 by Form_Load.
constexpr const char* kDisclaimer =
    "This program is provided as is, without warranty of any kind. Times it measures are for the "
    "organisers' use; check them against the photo before publishing. https://kestrune.example.org";

// The location Trap reports under: the procedure name joined by Of_Sub with the form's name.
std::string location(const char* proc) { return Of_Sub(proc, "frmAbout"); }

// Makes a titled group box holding one selectable label in a vertical layout. The label is handed
// back through `label`, so the caller's member is filled in; the caller adds the returned box to
// its own layout.
QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, QLabel*& label, const char* label_name) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(g);
    label = new QLabel(g);
    label->setObjectName(QString::fromLatin1(label_name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(label);
    return g;
}

}  // namespace

std::string Compile_Date_Text() {
    // __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
    const QDate d = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    // __TIME__ is always eight characters; the first five keep hours and minutes, dropping the
    // seconds.
    const std::string time = std::string(__TIME__).substr(0, 5);
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " " + time;
}

std::string Version_Label_Text(const std::string& version, const std::string& compile_date) {
    // Joined as given, with no trimming or check on either part.
    return "Version " + version + ", Compile date: " + compile_date;
}

// Never creates the box; nullptr when none is loaded.
frmAbout* frmAbout::Loaded() { return g_form; }

// Form_Load runs only when the box is first made, so a second Show_About keeps the texts set then
// and refills only the rest.
frmAbout* frmAbout::Load() {
    if (!g_form) {
        // The result is not kept here because the constructor stores it in g_form.
        new frmAbout();
        g_form->Form_Load();
    }
    return g_form;
}

frmAbout* frmAbout::Show_About(const std::string& ad) {
    frmAbout* f = Load();
    // Set before show(), so the folder is in place when the window first appears.
    f->appdata(ad);
    f->show();
    // TolvCap and Phidgets catch their own exceptions, and TolvGraphics runs under Trap, so each
    // component label is filled independently of the others.
    f->Display_TolvCap();
    f->Display_TolvGraphics();
    f->Display_Phidgets();
    f->Load_Product_Picture("LOGGA");
    f->adjustSize();  // room for the texts just filled in
    // Made topmost last, after the size is final.
    Set_TopMost(f);
    return f;
}

frmAbout::frmAbout() {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    // Set first, before any widget exists, so Loaded() finds the box while it is being built.
    g_form = this;
    setObjectName(QStringLiteral("frmAbout"));
    // Closing deletes the box; the destructor then clears g_form.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* col = new QVBoxLayout(central);
    col->setSizeConstraint(QLayout::SetMinimumSize);  // never squeezed below its texts

    Picture_product = new PictureBox(central);
    Picture_product->setObjectName(QStringLiteral("Picture_product"));
    Picture_product->setFrameShape(QFrame::NoFrame);
    Picture_product->setInnerSize(415, 129);
    // The inner 415 by 129 area plus the (absent) frame, fixed so the layout never stretches the
    // picture.
    Picture_product->setFixedSize(Picture_product->size());
    Picture_product->hDC();  // the backing image at that size
    col->addWidget(Picture_product, 0, Qt::AlignHCenter);

    Lbldescription = new QLabel(central);
    Lbldescription->setObjectName(QStringLiteral("Lbldescription"));
    QFont big = Lbldescription->font();
    big.setPointSize(14);
    big.setBold(true);
    Lbldescription->setFont(big);
    col->addWidget(Lbldescription);

    Frame_version = new QGroupBox(QStringLiteral("Program Version info"), central);
    Frame_version->setObjectName(QStringLiteral("Frame_version"));
    auto* vl = new QVBoxLayout(Frame_version);
    Lblversion = new QLabel(Frame_version);
    Lblversion->setObjectName(QStringLiteral("Lblversion"));
    Lbl_filedate = new QLabel(Frame_version);
    Lbl_filedate->setObjectName(QStringLiteral("Lbl_filedate"));
    vl->addWidget(Lblversion);
    vl->addWidget(Lbl_filedate);
    col->addWidget(Frame_version);

    Lbldisclaimer = new QLabel(central);
    Lbldisclaimer->setObjectName(QStringLiteral("Lbldisclaimer"));
    Lbldisclaimer->setWordWrap(true);
    col->addWidget(Lbldisclaimer);

    Frame_technical = new QGroupBox(QStringLiteral("Technical info"), central);
    Frame_technical->setObjectName(QStringLiteral("Frame_technical"));
    auto* tl = new QVBoxLayout(Frame_technical);
    Frame_TolvCap = frame(Frame_technical, "Frame_TolvCap", QStringLiteral("TolvCap version"), Lbl_tolvcap, "Lbl_tolvcap");
    Frame_Phidget_version = frame(Frame_technical, "Frame_Phidget_version", QStringLiteral("Phidget version"),
                                  Label_phidget_version, "Label_phidget_version");
    Frame_TolvGraphics = frame(Frame_technical, "Frame_TolvGraphics", QStringLiteral("TolvGraphics version"),
                               Lbl_TolvGraphics, "Lbl_TolvGraphics");
    Frame_compat = frame(Frame_technical, "Frame_compat", QStringLiteral("Compatibility flags"), Lbl_AppFlags, "Lbl_AppFlags");
    // Each frame's minimum height comes from its label's text, so shrinking the window cannot
    // squeeze a frame below one line of text.
    for (QGroupBox* g : {Frame_TolvCap, Frame_Phidget_version, Frame_TolvGraphics, Frame_compat}) {
        g->setMinimumHeight(g->minimumSizeHint().height());
        tl->addWidget(g);
    }
    col->addWidget(Frame_technical);

    Frame_user_Appdata = frame(central, "Frame_user_Appdata", QStringLiteral("\"USER Appdata\" folder at"), Label_userapp,
                               "Label_userapp");
    Label_userapp->setStyleSheet(QStringLiteral("color: blue;"));
    Label_userapp->setToolTip(QStringLiteral("Click to open this folder!"));
    Label_userapp->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so its mouse events are routed to eventFilter, which opens the
    // folder.
    Label_userapp->installEventFilter(this);
    col->addWidget(Frame_user_Appdata);

    Command_OK = new QPushButton(QStringLiteral("Ok"), central);
    Command_OK->setObjectName(QStringLiteral("Command_OK"));
    connect(Command_OK, &QPushButton::clicked, this, [this] { Command_OK_Click(); });
    col->addWidget(Command_OK, 0, Qt::AlignRight);

    Menu_Form = menuBar()->addMenu(QStringLiteral("Form"));
    Menu_Form->setObjectName(QStringLiteral("Menu_Form"));
    item_print = Menu_Form->addAction(QStringLiteral("Print"));
    item_print->setObjectName(QStringLiteral("item_print"));
    connect(item_print, &QAction::triggered, this, [this] { item_print_Click(); });
    // Runs each time the Form menu opens, which is where Ctrl toggles the Debug menu.
    connect(Menu_Form, &QMenu::aboutToShow, this, [this] { Menu_Form_Click(); });
    menu_debug = menuBar()->addMenu(QStringLiteral("Debug"));
    menu_debug->setObjectName(QStringLiteral("menu_debug"));
    item_date_formats = menu_debug->addAction(QStringLiteral("Date formats"));
    item_date_formats->setObjectName(QStringLiteral("item_date_formats"));
    connect(item_date_formats, &QAction::triggered, this, [this] { item_date_formats_Click(); });
    // Registered once, when the box is made.
    Register_Window(this);
}

frmAbout::~frmAbout() {
    // Checked so that deleting a box that is no longer the loaded one leaves g_form alone.
    if (g_form == this) g_form = nullptr;
}

void frmAbout::Form_Load() {
    // The body runs under Trap with this procedure's location.
    Trap(location("Form_Load"), [&] {
        setWindowTitle(QString::fromStdString("About " + g_Prog_ID));
        for (QLabel* l : {Lblversion, Lbl_filedate, Lbl_AppFlags, Lbl_tolvcap, Lbl_TolvGraphics, Label_phidget_version})
            l->clear();
        Lbl_AppFlags->setText(QString::fromStdString(g_AppCompat_Layers));
        Lblversion->setText(QString::fromStdString(Version_Label_Text(g_Version, Compile_Date_Text())));
        Lbldisclaimer->setText(QString::fromLatin1(kDisclaimer));
        Lbldescription->setText(QString::fromStdString(g_Prog_ID));
        Lbl_filedate->setText(QString::fromStdString(".exe Filedate = " + FileDate()));
        // Hidden at each load; only opening the Form menu with Ctrl held shows it.
        menu_debug->menuAction()->setVisible(false);
    });
}

// The text is used as the folder path when the label is clicked, so it must be a local path.
void frmAbout::appdata(const std::string& ad) { Label_userapp->setText(QString::fromStdString(ad)); }

void frmAbout::Display_TolvCap() {
    std::string build;
    try {
        // A capture component is made only to read its "buildNumber" property.
        capture::CaptureComponent c;
        build = c.GetProperty("buildNumber");
    } catch (...) {
        // Any exception is traced and dropped, leaving `build` empty.
        Trace_Dropped_Error("Display_TolvCap");
        // The label then reads "TolvCap: " alone.
    }
    Lbl_tolvcap->setText(QString::fromStdString("TolvCap: " + build));
}

void frmAbout::Display_TolvGraphics() {
    Trap(location("Display_TolvGraphics"), [&] {
        // The 64 bytes land in a zeroed 65-byte buffer, so a NUL always follows them even when the
        // record has none.
        char record[65] = {};
        std::memcpy(record, BlendVersion(), 64);
        std::string text(record);  // up to a NUL, if the text has one
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Trailing spaces are trimmed first: "abc" followed by 61 spaces becomes "TolvGraphics:
        // abc".
        Lbl_TolvGraphics->setText(QString::fromStdString("TolvGraphics: " + text));
    });
}

void frmAbout::Display_Phidgets() {
    std::string text;
    try {
        // An interface kit is made only to ask for its library version.
        std::unique_ptr<kit::InterfaceKit> k = kit::InterfaceKit::create();
        text = k->LibraryVersion();
    } catch (...) {
        // Any exception, including a missing driver, gives this fixed text. This label has no
        // prefix, unlike the other two components.
        text = "No Phidget driver found";
    }
    Label_phidget_version->setText(QString::fromStdString(text));
}

void frmAbout::Load_Product_Picture(const std::string& id) {
    (void)id;  // the one product picture, drawn here
    // Makes sure the backing image exists at the picture's size before painting into it.
    Picture_product->hDC();
    QImage& img = Picture_product->image();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The diagonal runs from the top-left to the bottom-right corner, dark blue to lighter blue.
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, QColor(0, 40, 110));
    g.setColorAt(1, QColor(0, 120, 190));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255), 3));
    // At 82% of the width; with the 415-pixel image that is x = 340, from y = 8 down to 121.
    p.drawLine(int(img.width() * 0.82), 8, int(img.width() * 0.82), img.height() - 8);  // a finish line
    QFont f(QStringLiteral("Arial"), 40, QFont::Bold);
    p.setFont(f);
    // The title box starts 16 pixels in, is 80% of the width wide (332 pixels) and ends 24 pixels
    // above the bottom, leaving room for the subtitle.
    p.drawText(QRect(16, 0, int(img.width() * 0.8), img.height() - 24), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Kestrune"));
    f.setPointSize(12);
    f.setBold(false);
    p.setFont(f);
    // A 30-pixel band starting 40 pixels above the bottom edge, at y = 89 on the 129-pixel image.
    p.drawText(QRect(20, img.height() - 40, img.width(), 30), Qt::AlignLeft, QStringLiteral("photo finish and timing"));
    // The painter releases the image before Refresh shows it.
    p.end();
    // The layout keeps the picture centred across the window.
    Picture_product->Refresh();
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e) {
    // Only a left-button release on the folder label is handled and consumed. Every other event
    // goes to the base class.
    if (watched == Label_userapp && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        Label_userapp_Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void frmAbout::Label_userapp_Click() {
    // The desktop's file manager, by URL: no command line is built from the folder's name.
    const QUrl url = QUrl::fromLocalFile(Label_userapp->text());
    Open_Url(url.toEncoded().toStdString());
}

void frmAbout::Menu_Form_Click() {
    // The box may be closed by what runs in the pump; it is kept until its menu is done.
    const Window_Watch self(this);
    // Pending events run before Ctrl is read, so the key state is read as it stands after they
    // ran.
    clock().pump();
    if (self.gone()) return;
    // Each opening with Ctrl held flips the Debug menu: the first shows it, the next hides it.
    if (Ctrl_Pressed()) menu_debug->menuAction()->setVisible(!menu_debug->menuAction()->isVisible());
}

bool frmAbout::Debug_Menu_Visible() const { return menu_debug->menuAction()->isVisible(); }

std::string frmAbout::Date_Formats_Text() {
    // Read from the program's clock rather than the system time, so the texts follow that clock.
    const LocalDateTime t = clock().now();
    const QDateTime dt(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // The default locale decides the first three formats; the ISO lines come from the program's
    // own helpers.
    const QLocale loc;
    std::string s;
    // One line per format, each ending in CR LF.
    s += "date = " + loc.toString(dt.date(), QLocale::ShortFormat).toStdString() + "\r\n";
    s += "time = " + loc.toString(dt.time(), QLocale::LongFormat).toStdString() + "\r\n";
    s += "now = " + loc.toString(dt, QLocale::ShortFormat).toStdString() + "\r\n";
    s += "ISODate = " + Date_YMD() + "\r\n";
    s += "ISOnow = " + Now_String() + "\r\n";
    return s;
}

void frmAbout::item_date_formats_Click() { prompter().message(Date_Formats_Text()); }

// The window as it looks, at its own size from the printable area's corner.
bool frmAbout::item_print_Click() {
    // Settle_Printer short-circuits: when it fails, nothing is grabbed or printed. grab() renders
    // the window at its current size, which is the size printed.
    return Settle_Printer(this, false) && Print_Picture_Page(grab().toImage(), QPoint(0, 0), "Kestrune about box");
}

// close() deletes the box through WA_DeleteOnClose.
void frmAbout::Command_OK_Click() { close(); }

}  // namespace kestrune
