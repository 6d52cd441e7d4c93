#pragma once

#include <gtkmm.h>

#include <unordered_map>

#include "app/defines/color_scheme.h"

namespace quorvel::ui {

// Colours of the parts a widget draws itself (cell fills, borders) that move to a new value over
// a short time instead of jumping. A part is a slot; its first colour is taken as it is.
class ColourTransitions {
 public:
  ColourTransitions(Gtk::Widget& owner, int durationMs);
  ~ColourTransitions();
  ColourTransitions(const ColourTransitions&) = delete;
  ColourTransitions& operator=(const ColourTransitions&) = delete;

  // The colour to draw for `slot` at the owner's frame time, heading for `target`; keeps the
  // owner redrawing while a slot is on its way.
  Argb at(int slot, Argb target);
  // The same at a given time (microseconds on the monotonic clock).
  Argb at(int slot, Argb target, gint64 nowUs);
  bool moving(gint64 nowUs) const;

 private:
  struct Slot {
    Argb from;
    Argb to;
    gint64 startUs;
  };
  Argb valueOf(const Slot& slot, gint64 nowUs) const;
  gint64 now() const;

  Gtk::Widget& owner_;
  gint64 durationUs_;
  std::unordered_map<int, Slot> slots_;
  guint tick_ = 0;
};

}  // namespace quorvel::ui
