/*
 * Moves a card id from a dragged widget to the widget it is dropped on. The id travels twice: in
 * the drag data, which arrives only with the drop and decides what onDrop gets, and in a
 * process-wide string that can be read while the pointer is still moving. Drag sources set that
 * string themselves through setDraggedCard; makeCardDragSource does not touch it.
 */
#include "app/ui/components/common/card_drag.h"

#include <vector>

namespace quorvel::ui {
namespace {

std::vector<Gtk::TargetEntry> targets() {
  return {Gtk::TargetEntry(kCardDragTarget, Gtk::TARGET_SAME_APP, 0)};
}

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::string& dragged() {
  static std::string id;
  return id;
}

}  // namespace

void setDraggedCard(std::string id) { dragged() = std::move(id); }
const std::string& draggedCard() { return dragged(); }

void makeCardDragSource(Gtk::Widget& card, const std::string& id) {
  card.drag_source_set(targets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  // The handler keeps its own copy of the id, since the caller's string may be gone when the data
  // is asked for.
  card.signal_drag_data_get().connect(
      [id](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        // The 8 is the number of bits per unit; the length is passed along, so no terminating zero
        // is sent.
        data.set(kCardDragTarget, 8, reinterpret_cast<const guint8*>(id.data()),
                 static_cast<int>(id.size()));
      });
  card.signal_drag_begin().connect([&card](const Glib::RefPtr<Gdk::DragContext>&) {
    card.get_style_context()->add_class("app-dragging");
  });
  card.signal_drag_end().connect([&card](const Glib::RefPtr<Gdk::DragContext>&) {
    card.get_style_context()->remove_class("app-dragging");
  });
}

void makeCardDropTarget(Gtk::Widget& target, std::function<bool(const std::string& id)> onDrop,
                        std::function<bool(const std::string& id)> takes) {
  target.drag_dest_set(targets(), Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_DROP,
                       Gdk::ACTION_MOVE);
  target.signal_drag_motion().connect(
      [&target, takes = std::move(takes)](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                          guint time) {
        const std::string& id = draggedCard();
        // Without a known id the target lights up like any other, and the decision falls to
        // onDrop.
        if (takes && !id.empty() && !takes(id)) {
          // Refused here: the pointer shows it, and nothing lights up.
          target.get_style_context()->remove_class("app-drop-target");
          // Action 0 withdraws the offer at this position, so a release here does not count as a
          // move.
          context->drag_status(Gdk::DragAction(0), time);
          return false;
        }
        target.get_style_context()->add_class("app-drop-target");
        return false;
      },
      false);
  target.signal_drag_leave().connect([&target](const Glib::RefPtr<Gdk::DragContext>&, guint) {
    target.get_style_context()->remove_class("app-drop-target");
  });
  target.signal_drag_data_received().connect(
      [&target, onDrop = std::move(onDrop)](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                            const Gtk::SelectionData& data, guint, guint time) {
        target.get_style_context()->remove_class("app-drop-target");
        const std::string id = data.get_length() > 0 ? data.get_data_as_string() : std::string();
        // An empty payload never reaches onDrop, and a target without an onDrop takes nothing.
        const bool taken = !id.empty() && onDrop && onDrop(id);
        context->drag_finish(taken, false, time);
      });
}

}  // namespace quorvel::ui
