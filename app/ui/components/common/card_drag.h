#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

namespace quorvel::ui {

// In-app drag and drop of cards (tasks onto lists, cards between board columns). Only this process
// can read the dragged id.
inline constexpr const char* kCardDragTarget = "application/x-quorvel-card";

// Lets `card` be dragged, carrying `id`. The card needs its own window (an EventBox, a Button).
void makeCardDragSource(Gtk::Widget& card, const std::string& id);

// `onDrop` gets the id of a card dropped on `target` and answers whether it took it. With
// `takes`, a target lights up (and offers the drop) only for a card it would take, as far as the
// source told which card it carries (`setDraggedCard`).
void makeCardDropTarget(Gtk::Widget& target, std::function<bool(const std::string& id)> onDrop,
                        std::function<bool(const std::string& id)> takes = {});

// The id of the card a drag of this process carries, set by its source while the drag runs;
// empty: none, or a source that does not tell.
void setDraggedCard(std::string id);
const std::string& draggedCard();

}  // namespace quorvel::ui
