/*
 * Makes a widget behave as a module item and lets items be dragged onto one another. The handlers
 * on one widget share a small state, so that press, long press and release agree on whether a tap
 * took place. A drag carries only an id, which the drop side compares with its own before it
 * reports the pair. Items are reached through callbacks asked at each event, so a widget can pass
 * to another item without being wired again.
 */
#include "app/ui/views/common/module_card_gestures.h"

#include <memory>
#include <utility>

#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

// The handlers on `item` share ownership of the state, so it and the gesture in it last as long as
// they do; the reference answered is good for no longer.
Gtk::GestureLongPress& wireModuleItem(Gtk::Widget& item, ModuleItemGestures gestures) {
  struct State {
    ModuleItemGestures gestures;
    // Set by the long press and cleared by the next primary press, so the release that ends a hold
    // does not also run `open`.
    bool longPressed = false;
    Glib::RefPtr<Gtk::GestureLongPress> longPress;
    bool bound() const { return !gestures.bound || gestures.bound(); }
  };
  auto state = std::make_shared<State>();
  state->gestures = std::move(gestures);
  item.set_can_focus(true);
  // An event box draws no focus of its own: the ring lies inside the item's edge, in its text
  // colour as the other controls' rings are.
  item.signal_draw().connect(
      [&item, radius = state->gestures.ringRadius](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Runs after the item's own drawing, so the ring lies over the children.
        if (!item.has_visible_focus()) return false;
        const double w = item.get_allocated_width();
        const double h = item.get_allocated_height();
        cr->save();
        // A 2 pixel stroke reaches 1 pixel to each side of its path. In an item of 100 by 48 the
        // path is 98 by 46 from (1, 1), so the stroke ends at the edge and is not clipped.
        cr->translate(1, 1);
        roundedRectPath(cr, w - 2, h - 2, radius, radius);
        const Gdk::RGBA ink = item.get_style_context()->get_color(item.get_state_flags());
        cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
        cr->set_line_width(2);
        cr->stroke();
        cr->restore();
        return false;
      },
      true);
  if (auto* holder = dynamic_cast<Gtk::Container*>(&item)) tabIntoControls(*holder);
  item.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  item.signal_button_press_event().connect([state](GdkEventButton* event) {
    if (event->button == 3 && state->bound()) {
      state->gestures.menu(reinterpret_cast<GdkEvent*>(event));
      return true;
    }
    if (event->button == 1) state->longPressed = false;
    return false;
  });
  item.signal_button_release_event().connect([state](GdkEventButton* event) {
    if (event->button != 1 || state->longPressed || !state->bound()) return false;
    // Asked last: `passOn` sees only primary releases on a bound item that do not end a hold.
    if (state->gestures.passOn && state->gestures.passOn(event)) return false;
    state->gestures.open();
    return true;
  });
  state->longPress = Gtk::GestureLongPress::create(item);
  // The gesture belongs to the state: a raw pointer, so that the two do not keep each other.
  state->longPress->signal_pressed().connect([raw = state.get()](double x, double y) {
    if (!raw->bound()) return;
    raw->longPressed = true;
    if (raw->gestures.hold)
      raw->gestures.hold(x, y);
    else
      raw->gestures.menu(nullptr);
  });
  item.signal_key_press_event().connect(
      [state](GdkEventKey* event) {
        if (!state->bound()) return false;
        if (state->gestures.keys) {
          // An answer of false ends here too: the key is passed on and the common keys below are
          // not tried.
          if (std::optional<bool> taken = state->gestures.keys(*event)) return *taken;
        }
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
            event->keyval == GDK_KEY_space) {
          state->gestures.open();
          return true;
        }
        if (event->keyval == GDK_KEY_Menu ||
            (event->keyval == GDK_KEY_F10 && (event->state & GDK_SHIFT_MASK))) {
          state->gestures.menu(nullptr);
          return true;
        }
        return false;
      },
      false);
  return *state->longPress.operator->();
}

std::optional<int> moveKeyDelta(const GdkEventKey& key, bool vertical) {
  // Other modifiers do not matter: Alt+Shift+Up is still -1, while Up without Alt is none.
  if ((key.state & GDK_MOD1_MASK) == 0) return std::nullopt;
  switch (key.keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return -1;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return 1;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return vertical ? std::nullopt : std::optional(-1);
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return vertical ? std::nullopt : std::optional(1);
    default:
      return std::nullopt;
  }
}

void makeModuleItemDragSource(Gtk::Widget& handle, std::function<std::string()> currentId,
                              std::function<std::string()> currentTitle,
                              Gtk::GestureLongPress* hold) {
  handle.drag_source_set({Gtk::TargetEntry(kCardDragTarget, Gtk::TARGET_SAME_APP, 0)},
                         Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  giveModuleItemDragData(handle, std::move(currentId));
  if (hold) {
    // `hold` is kept as a bare pointer, so it must last as long as `handle` can start drags.
    handle.signal_drag_begin().connect(
        [hold](const Glib::RefPtr<Gdk::DragContext>&) { hold->reset(); });
  }
  if (!currentTitle) return;
  // The image under the pointer: the title on a rounded chip.
  handle.signal_drag_begin().connect(
      [&handle,
       currentTitle = std::move(currentTitle)](const Glib::RefPtr<Gdk::DragContext>& drag) {
        const std::string title = currentTitle();
        auto layout =
            handle.create_pango_layout(title.empty() ? Glib::ustring(" ") : Glib::ustring(title));
        layout->set_width(240 * PANGO_SCALE);
        layout->set_ellipsize(Pango::ELLIPSIZE_END);
        int tw = 0, th = 0;
        layout->get_pixel_size(tw, th);
        // Room of 12 pixels at each side and 8 above and below: a title of 100 by 18 makes a chip
        // of 124 by 34, with the text at (12, 8).
        const int w = tw + 24, h = th + 16;
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
        auto cr = Cairo::Context::create(surface);
        const auto& scheme = UiTheme::instance().theme().colorScheme;
        roundedRectPath(cr, w, h, 8, 8);
        setSourceArgb(cr, scheme.surfaceContainerHighest);
        cr->fill();
        setSourceArgb(cr, scheme.onSurface);
        cr->move_to(12, 8);
        layout->show_in_cairo_context(cr);
        drag->set_icon(surface);
      },
      true);
}

// The id is read when the drop side asks for the data, so `currentId` must still name the dragged
// item then.
void giveModuleItemDragData(Gtk::Widget& source, std::function<std::string()> currentId) {
  source.signal_drag_data_get().connect(
      [currentId = std::move(currentId)](const Glib::RefPtr<Gdk::DragContext>&,
                                         Gtk::SelectionData& data, guint, guint) {
        const std::string id = currentId();
        data.set(kCardDragTarget, 8, reinterpret_cast<const guint8*>(id.data()),
                 static_cast<int>(id.size()));
      });
}

void takeModuleItemDrops(
    Gtk::Widget& target, std::function<std::string()> currentId,
    std::function<void(const std::string& draggedId, const std::string& targetId)> dropped) {
  makeCardDropTarget(target, [currentId = std::move(currentId),
                              dropped = std::move(dropped)](const std::string& id) {
    const std::string current = currentId();
    // Refused when no item is bound here, when an item lands on itself, or when there is no
    // callback.
    if (current.empty() || id == current || !dropped) return false;
    dropped(id, current);
    return true;
  });
}

bool fromControl(const GdkEventButton* event, std::initializer_list<const Gtk::Widget*> controls) {
  GtkWidget* target =
      gtk_get_event_widget(reinterpret_cast<GdkEvent*>(const_cast<GdkEventButton*>(event)));
  if (!target) return false;
  for (const Gtk::Widget* control : controls) {
    auto* widget = const_cast<GtkWidget*>(control->gobj());
    // For GTK a widget is not its own ancestor, hence both tests: the control itself, then
    // anything inside it.
    if (target == widget || gtk_widget_is_ancestor(target, widget)) return true;
  }
  return false;
}

}  // namespace quorvel::ui
