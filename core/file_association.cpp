/*
 * Registers a file extension for the program in two places: string values under the key store's
 * classes root, and freedesktop files (a shared-mime-info package, a hidden desktop entry and a
 * default-application line in mimeapps.list) under data and config folders that callers may
 * override. A failed value or file write shows a fixed message and returns false at once; a failed
 * key or folder creation is shown and the work goes on, ending in false. The MIME type and desktop
 * file name both come from the prog id, so the files refer to one another. After writing, the
 * system database tools run if installed.
 */
#include "core/file_association.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

#include "core/file_helpers.h"
#include "core/ini_file.h"
#include "core/trace.h"
#include "platform/app_data.h"
#include "platform/file_io.h"
#include "platform/key_store.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

const char* const kCreateKeyError = "Error: Creating Key!";
const char* const kSetValueError = "Error Setting String Value!";

std::string xml_text(const std::string& s) {
    // Escapes the characters that would break XML text or a double-quoted attribute; single quotes
    // pass unchanged because only double quotes are used.
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

// A value of a desktop entry: backslash and line breaks escaped.
std::string desktop_value(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '\\': r += "\\\\"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\t': r += "\\t"; break;
            default: r += c;
        }
    }
    return r;
}

// Letters, digits, "-", "_" and "." only (what a desktop file name may hold).
std::string file_id(const std::string& s) {
    std::string r;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        // Each other byte, every byte of a multi-byte UTF-8 character included, becomes one "_".
        // Example: "zk3 ext" gives "zk3_ext".
        r += ok ? c : '_';
    }
    return r;
}

bool has_control(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

void refresh_database(const QString& program, const std::string& folder) {
    // Runs the tool only if it is on the PATH, waits up to 5 s for it to start and 20 s to finish,
    // then kills it; every outcome is ignored, since the files are already written.
    const QString tool = QStandardPaths::findExecutable(program);
    if (tool.isEmpty()) return;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(tool, {QString::fromStdString(folder)});
    if (!p.waitForStarted(5000)) return;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

// Takes a function so the standard folder is looked up only when none is given.
std::string folder_or(const std::string& given, std::string (*standard)()) {
    return given.empty() ? standard() : given;
}

}  // namespace

std::string Association_Mime_Type(const std::string& prog_id) {
    std::string t;
    // Example: "zk3_ext" gives "application/x-zk3-ext"; capitals are lowered and each "_",
    // original or put in by file_id, becomes "-".
    for (char c : file_id(prog_id)) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        t += c == '_' ? '-' : c;
    }
    return "application/x-" + t;
}

std::string Desktop_Exec_Line(const std::string& exe) {
    // Quoted as a whole; inside the quotes ", `, $ and \ take a backslash.
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    // Then the rules of every value (a backslash doubles) and of field codes (% doubles).
    std::string line;
    for (char c : desktop_value(quoted)) {
        line += c;
        if (c == '%') line += '%';
    }
    // Example: exe /opt/k$1 becomes "/opt/k\$1" in quotes, then "/opt/k\\$1" once the value rule
    // doubles the backslash; a "%" would become "%%", and the final %f passes the opened file.
    return line + " %f";
}

bool Create_File_Association(const std::string& ext, const std::string& exe, const std::string& prog_id,
                             const std::string& description, const std::string& icon,
                             const Association_Folders& folders) {
    Trace("*Create_File_Association", ext, exe, prog_id);
    // Checked before anything is written, so a rejected call leaves no partial registration; the
    // non-empty ext is also what ext.front() below needs.
    if (ext.empty() || prog_id.empty() || has_control(exe) || has_control(description) || has_control(icon)) {
        prompter().message(kSetValueError);
        return false;
    }
    bool complete = true;

    // The classes root of the key store.
    KeyStore& store = key_store();
    // Returns false only when setting the value fails; a failed key creation is shown and recorded
    // in complete, and the value is still tried.
    auto set_default = [&](const std::string& key, const std::string& value) {
        if (store.create_key(root_key::ClassesRoot, key) != reg_result::Success) {
            prompter().message(kCreateKeyError);
            complete = false;
        }
        KeyValue v;
        v.type = reg_type::String;
        v.data.assign(value.begin(), value.end());
        // The string value is stored with its terminating zero byte.
        v.data.push_back(0);
        if (store.set_value(root_key::ClassesRoot, key, "", v) != reg_result::Success) {
            prompter().message(kSetValueError);
            return false;
        }
        return true;
    };
    auto create = [&](const std::string& key) {
        if (store.create_key(root_key::ClassesRoot, key) != reg_result::Success) {
            prompter().message(kCreateKeyError);
            complete = false;
        }
    };
    if (!set_default(ext, prog_id)) return false;
    if (!set_default(prog_id, description)) return false;
    if (!set_default(prog_id + "\\DefaultIcon", icon)) return false;
    create(prog_id + "\\shell");
    create(prog_id + "\\shell\\open");
    // %1 is the key store command's place for the opened file, where the desktop entry uses %f.
    if (!set_default(prog_id + "\\shell\\open\\command", "\"" + exe + "\" \"%1\"")) return false;

    // The freedesktop files.
    const std::string data_home = folder_or(folders.data_home, data_home_path);
    const std::string config_home = folder_or(folders.config_home, config_home_path);
    const std::string mime_type = Association_Mime_Type(prog_id);
    const std::string desktop_id = "kestrune-" + file_id(prog_id) + ".desktop";
    // A leading dot is added when missing: "zk3" and ".zk3" both give "*.zk3".
    const std::string glob = "*" + (ext.front() == '.' ? ext : "." + ext);

    const std::string packages = data_home + "/mime/packages";
    const std::string applications = data_home + "/applications";
    for (const std::string& folder : {packages, applications, config_home}) {
        if (!Make_Folders(folder)) {
            prompter().message(kCreateKeyError);
            complete = false;
        }
    }

    const std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + xml_text(mime_type) + "\">\n"
        "    <comment>" + xml_text(description) + "</comment>\n"
        "    <glob pattern=\"" + xml_text(glob) + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    if (file_io::replace_atomically(packages + "/kestrune-" + file_id(prog_id) + ".xml", package) != 0) {
        prompter().message(kSetValueError);
        return false;
    }

    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Kestrune\n"
        "Comment=" + desktop_value(description) + "\n"
        "Exec=" + Desktop_Exec_Line(exe) + "\n"
        "Icon=" + desktop_value(icon) + "\n"
        "MimeType=" + mime_type + ";\n"
        "NoDisplay=true\n"
        "Terminal=false\n";
    if (file_io::replace_atomically(applications + "/" + desktop_id, desktop) != 0) {
        prompter().message(kSetValueError);
        return false;
    }

    // The program becomes the type's default application; other entries stay as they are.
    const std::string list_path = config_home + "/mimeapps.list";
    std::string list_bytes;
    // ENOENT means no list exists yet, and an empty one is started.
    if (const int e = file_io::read_whole_file(list_path, list_bytes); e != 0 && e != ENOENT) {
        // Rewriting a list that could not be read would drop every other default in it.
        prompter().message(kSetValueError);
        return false;
    }
    IniText list(list_bytes);
    list.set("Default Applications", mime_type, desktop_id);
    if (file_io::replace_atomically(list_path, list.bytes()) != 0) {
        prompter().message(kSetValueError);
        return false;
    }

    // Runs after every file is written, and its outcome does not change the result.
    refresh_database(QStringLiteral("update-mime-database"), data_home + "/mime");
    refresh_database(QStringLiteral("update-desktop-database"), applications);
    return complete;
}

bool Associate_File_Extension(const Association_Folders& folders) {
    std::string dir, file = "kestrune";
    // Without a QCoreApplication, dir stays empty and file is the bare name given above.
    if (QCoreApplication::instance()) {
        dir = QCoreApplication::applicationDirPath().toStdString();
        file = QCoreApplication::applicationFilePath().toStdString();
    }
    const bool ok =
        Create_File_Association(".zk3", file, "zk3_ext", "Kestrune data file", dir + "/" + "Kestrune5.ico", folders);
    // The message appears only when every step, key and folder creation included, succeeded.
    if (ok) prompter().message("Associated the file extension .zk3 with this application!");
    return ok;
}

}  // namespace kestrune
