#pragma once

#include <functional>

// No GTK here: the library's entry file includes it.
typedef struct _GtkWidget GtkWidget;

namespace quorvel {
class AppHolders;
}

namespace quorvel::ui {

// Registers a callback that runs once after the next drawn frame.
using ScheduleAfterFirstFrame = std::function<void(std::function<void()>)>;

// The C++ bindings of the toolkit, made once, before the first widget; on the main thread: they
// register the toolkit's types, which beside a class initialising on another thread can deadlock.
void prepareToolkitBindings();

// The root widget of the application over the given holders (floating reference); start-up runs
// after the first frame, and `startOver` once it has finished.
GtkWidget* createApplicationRoot(AppHolders& holders, ScheduleAfterFirstFrame schedule,
                                 std::function<void()> startOver = {});

// The window holding `root` goes (closed without a tray, quit from the tray, or the process asked
// to end): the dialogs and sheets open in it keep what an ordinary close would keep, now, while
// their widgets still stand.
void windowClosing(GtkWidget* root);

}  // namespace quorvel::ui
