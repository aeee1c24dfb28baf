// Kestrune: photo-finish and timing for dog races.
//
// Until the race window exists the program starts, initialises its program-wide values,
// creates its settings file and shows those values in a small window. With
// KESTRUNE_SMOKE=1 it prints them to standard output and exits instead.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/error_form.h"
#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/time_helpers.h"
#include "platform/prompter.h"

using namespace kestrune;

namespace {

std::vector<std::pair<std::string, std::string>> program_values() {
    return {
        {"G_compiled", Bool_To_String(G_compiled)},
        {"g_Prog_ID", g_Prog_ID},
        {"g_Version", g_Version},
        {"g_Comp_Name", g_Comp_Name},
        {"g_AppData_Folder", g_AppData_Folder},
        {"g_ini_File_Path", g_ini_File_Path},
        {"g_AppCompat_Layers", g_AppCompat_Layers},
        {"g_Dog_Race_Mode", Bool_To_String(g_Dog_Race_Mode)},
        {"g_Comp_PhysRAM", g_Comp_PhysRAM},
        {"g_Comp_CPUInfo", g_Comp_CPUInfo},
        {"g_OS_Version", g_OS_Version},
        {"g_Comp_OSBitness", g_Comp_OSBitness},
        {"g_Comp_CPUBitness", g_Comp_CPUBitness},
        {"g_Init_Done", Bool_To_String(g_Init_Done)},
        {"Now", Now_String()},
        {"Up time", Tick_Time_String()},
    };
}

bool smoke_mode() {
    const char* s = std::getenv("KESTRUNE_SMOKE");
    return s && std::string(s) == "1";
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = smoke_mode();
    if (smoke) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));

    Test_Compiled();
    Install_Error_Report_Window();  // trapped errors are shown from now on
    try {
        Init_Globals();
    } catch (const std::exception&) {
        ErrorReportArgs a = describe_current_exception();
        const std::string text = "Kestrune cannot start: " + a.description;
        std::fprintf(stderr, "%s\n", text.c_str());
        if (!smoke) prompter().message(text, MsgButtons::OK, MsgIcon::Critical, "Kestrune");
        return 1;
    }
    QtPrompter::default_title = g_Prog_ID;

    const auto values = program_values();
    if (smoke) {
        for (const auto& [name, value] : values) std::printf("%s = %s\n", name.c_str(), value.c_str());
        return 0;
    }

    QWidget window;
    window.setObjectName(QStringLiteral("Form_Kestrune"));
    window.setWindowTitle(QString::fromStdString(g_Prog_ID + " " + g_Version));
    auto* layout = new QVBoxLayout(&window);
    auto* heading = new QLabel(QStringLiteral("Kestrune started. Program-wide values:"), &window);
    layout->addWidget(heading);
    auto* table = new QTableWidget(int(values.size()), 2, &window);
    table->setObjectName(QStringLiteral("Table_values"));
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < int(values.size()); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(values[size_t(i)].first)));
        table->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(values[size_t(i)].second)));
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    window.resize(720, 480);
    window.show();
    return app.exec();
}
