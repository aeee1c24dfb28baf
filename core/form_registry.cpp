/*
 * Keeps the program's loaded windows in a function-local vector in load order, each with an id and
 * an unload routine. Register_Window ties a QWidget to its entry through a dynamic property
 * holding the id and deregisters it on close or destruction; Unload_Form_At runs the stored
 * routine, which may change the list.
 */
#include "core/form_registry.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace kestrune {

namespace {

struct Entry {
    FormId id;
    std::string name;
    std::function<void()> unload;
};

// The list is built on first use, so registrations made during static initialisation still find
// it.
std::vector<Entry>& forms() {
    static std::vector<Entry> list;
    return list;
}

// Ids start at 1 and are never reused, so 0 always means "not registered".
FormId g_next_id = 1;
const char* const kIdProperty = "kestrune_form_id";

}  // namespace

FormId Register_Form(const std::string& name, std::function<void()> unload) {
    FormId id = g_next_id++;
    forms().push_back({id, name, std::move(unload)});
    return id;
}

void Deregister_Form(FormId id) {
    auto& f = forms();
    // Removes the entry with this id; an id already removed leaves the list unchanged.
    f.erase(std::remove_if(f.begin(), f.end(), [id](const Entry& e) { return e.id == id; }), f.end());
}

bool Form_Loaded(FormId id) {
    const auto& f = forms();
    return std::any_of(f.begin(), f.end(), [id](const Entry& e) { return e.id == id; });
}

int Loaded_Form_Count() { return static_cast<int>(forms().size()); }

std::vector<std::string> Loaded_Form_Names() {
    std::vector<std::string> names;
    for (const auto& e : forms()) names.push_back(e.name);
    return names;
}

bool Unload_Form_At(int index) {
    auto& f = forms();
    if (index < 0 || index >= static_cast<int>(f.size())) return false;
    // Copy the routine first: it changes the list.
    std::function<void()> unload = f[static_cast<size_t>(index)].unload;
    if (unload) unload();
    return true;
}

FormId Window_Form_Id(const QWidget* w) {
    if (!w) return 0;
    // A widget without the property gives 0. An id left behind after deregistration is rejected by
    // the Form_Loaded check.
    FormId id = w->property(kIdProperty).toULongLong();
    return Form_Loaded(id) ? id : 0;
}

FormId Register_Window(QWidget* w) {
    if (!w) return 0;
    if (FormId existing = Window_Form_Id(w)) return existing;
    // QPointer becomes null once the widget is destroyed, so a late unload call does nothing.
    QPointer<QWidget> guard(w);
    // The id is known only after registering; the routine reads it from the widget.
    FormId id = Register_Form(w->objectName().toStdString(), [guard] {
        if (!guard) return;
        FormId own = guard->property(kIdProperty).toULongLong();
        // close() returns false when the window refuses, in which case the entry stays.
        if (guard->close()) Deregister_Form(own);
    });
    w->setProperty(kIdProperty, QVariant::fromValue<qulonglong>(id));
    // Destruction without a close also deregisters; if close already deregistered, this second
    // call finds nothing and changes nothing.
    QObject::connect(w, &QObject::destroyed, [id] { Deregister_Form(id); });
    return id;
}

}  // namespace kestrune
