#pragma once
// The list of loaded windows, in load order. Each window registers when it is loaded
// (shown or created hidden) with the routine that unloads it, and deregisters when it is
// unloaded or destroyed. The shut-down unloads the windows from this list, the last loaded
// first, hidden ones included.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kestrune {

using FormId = uint64_t;

// Adds a window to the end of the list. `unload` runs the window's unload handlers and,
// when the window agrees to go, deregisters it; a window that refuses stays registered.
FormId Register_Form(const std::string& name, std::function<void()> unload);
// Removes the window from the list; unknown ids are ignored.
void Deregister_Form(FormId id);
bool Form_Loaded(FormId id);

int Loaded_Form_Count();
std::vector<std::string> Loaded_Form_Names();  // load order
// Runs the unload routine of the window at position index (from 0). False when there is
// no such position.
bool Unload_Form_At(int index);

// Registers a widget under its objectName. Its unload routine is close(): the close
// event runs the window's unload handlers and may refuse; an accepted close deregisters
// it (and deletes it when it has Qt::WA_DeleteOnClose). Destroying the widget also
// deregisters it. Registering a widget twice keeps its first place. Returns its id.
FormId Register_Window(QWidget* w);
// The id of a registered widget, 0 when it is not registered.
FormId Window_Form_Id(const QWidget* w);

}  // namespace kestrune
