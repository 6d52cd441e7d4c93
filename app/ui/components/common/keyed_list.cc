#include "app/ui/components/common/keyed_list.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <unordered_set>

#include "app/ui/components/common/accessibility.h"

namespace quorvel::ui {

KeyedList::KeyedList(int spacing) : spacing_(spacing) {
  get_style_context()->add_class("app-keyed-list");
  set_selection_mode(Gtk::SELECTION_SINGLE);
  // Rows keep their widgets; a reorder only sorts them again.
  set_sort_func([this](Gtk::ListBoxRow* a, Gtk::ListBoxRow* b) {
    auto pos = [this](Gtk::ListBoxRow* row) {
      auto key = keyOfRow_.find(row->gobj());
      if (key == keyOfRow_.end()) return -1;
      auto it = position_.find(key->second);
      return it == position_.end() ? -1 : it->second;
    };
    return pos(a) - pos(b);
  });
}

void KeyedList::update(const std::vector<std::string>& keys, const Create& create,
                       const Update& refresh, bool refreshKept) {
  std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  std::vector<Row> spare;
  for (auto it = byKey_.begin(); it != byKey_.end();) {
    if (!wanted.count(it->first)) {
      keyOfRow_.erase(it->second.row->gobj());
      position_.erase(it->first);
      if (recycle_) {
        if (it->second.row->is_selected()) unselect_row(it->second.row);
        spare.push_back(it->second);
      } else {
        remove(*it->second.row);
      }
      it = byKey_.erase(it);
    } else {
      ++it;
    }
  }
  order_.clear();
  position_.clear();
  for (const std::string& key : keys) {
    if (position_.count(key)) continue;  // duplicate id
    auto found = byKey_.find(key);
    const bool kept = found != byKey_.end();
    if (found == byKey_.end() && !spare.empty()) {
      found = byKey_.emplace(key, spare.back()).first;
      spare.pop_back();
      keyOfRow_[found->second.row->gobj()] = key;
    } else if (found == byKey_.end()) {
      Gtk::Widget* widget = create(key);
      if (!widget) continue;
      auto* row = dynamic_cast<Gtk::ListBoxRow*>(widget);
      if (!row) {
        row = Gtk::manage(new Gtk::ListBoxRow());
        row->add(*widget);
        widget->show();
      }
      if (spacing_ > 0) row->set_margin_bottom(spacing_);
      found = byKey_.emplace(key, Row{row, widget}).first;
      keyOfRow_[row->gobj()] = key;
      position_[key] = static_cast<int>(order_.size());
      add(*row);
      row->show();
    }
    if (!kept || refreshKept) {
      if (refresh) refresh(*found->second.widget, key);
      nameRow(key, found->second);
    }
    position_[key] = static_cast<int>(order_.size());
    order_.push_back(key);
  }
  for (const Row& row : spare) remove(*row.row);
  invalidate_sort();
}

void KeyedList::nameRow(const std::string& key, const Row& row) {
  setAccessibleName(*row.row, rowName_ ? rowName_(key) : firstLabelText(*row.widget));
}

Gtk::Widget* KeyedList::widgetFor(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second.widget;
}

Gtk::ListBoxRow* KeyedList::rowFor(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second.row;
}

std::string KeyedList::keyOf(const Gtk::Widget& widget) const {
  for (const auto& [key, row] : byKey_) {
    if (row.widget == &widget || row.row == &widget) return key;
  }
  return {};
}

std::optional<std::string> KeyedList::selectedKey() const {
  const Gtk::ListBoxRow* row = get_selected_row();
  if (!row) return std::nullopt;
  auto it = keyOfRow_.find(row->gobj());
  if (it == keyOfRow_.end()) return std::nullopt;
  return it->second;
}

void KeyedList::selectKey(const std::string& key) {
  if (Gtk::ListBoxRow* row = rowFor(key)) select_row(*row);
}

void KeyedList::move(const std::string& key, int index) {
  auto it = std::find(order_.begin(), order_.end(), key);
  if (it == order_.end()) return;
  order_.erase(it);
  index = std::clamp(index, 0, static_cast<int>(order_.size()));
  order_.insert(order_.begin() + index, key);
  reposition();
}

void KeyedList::reposition() {
  for (std::size_t i = 0; i < order_.size(); ++i) position_[order_[i]] = static_cast<int>(i);
  invalidate_sort();
}

VirtualKeyedList::VirtualKeyedList(int rowHeight, KeyedList::Create create,
                                   KeyedList::Update update, int margin)
    : rowHeight_(std::max(1, rowHeight)),
      margin_(std::max(1, margin)),
      create_(std::move(create)),
      update_(std::move(update)) {
  get_style_context()->add_class("app-virtual-list");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The list neither moves nor changes its height on a scroll step (the toolkit paints all of
  // a list again that did): it is as tall as all rows, a header of the first realised row holds
  // the space of the rows before it, and the rows that stay keep their places. A header stays
  // with its row until the row's own update, so a new first row gets a header of its own.
  list_.set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
    if (before != nullptr) {
      if (row->get_header() != nullptr) row->unset_header();
    } else if (row->get_header() == nullptr) {
      row->set_header(*Gtk::manage(new Gtk::Box()));
    }
  });
  column_.pack_start(list_, false, false);
  add(column_);
  column_.show_all();
  // The viewport would scroll to a newly focused row by its allocation, which a row made this
  // turn does not have yet; moveCursor scrolls by index instead.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child())) {
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(viewport->gobj()), nullptr);
    gtk_container_set_focus_hadjustment(GTK_CONTAINER(viewport->gobj()), nullptr);
  }
  // Scrolling may come from inside the list's own handlers (the cursor moving to a row), which
  // must not see rows go; the window follows on the next turn of the loop.
  get_vadjustment()->signal_value_changed().connect([this] {
    // The rows in view are painted again rather than shifted: the scrolled window shifts its
    // cached picture through an offscreen copy of the whole view, which a software display
    // server allocates anew, and the first shift after the list rested was a scroll's slowest
    // frame (10 to 35 ms against 4).
    list_.queue_draw();
    scheduleRefresh();
  });
  get_vadjustment()->signal_changed().connect([this] { scheduleRefresh(); });
  // The list box only knows the realised rows; moving the cursor past them is done here.
  list_.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->state & gtk_accelerator_get_default_mod_mask()) return false;
        const auto page = static_cast<long>(get_vadjustment()->get_page_size() / rowHeight_);
        switch (event->keyval) {
          case GDK_KEY_Down:
          case GDK_KEY_KP_Down:
            return moveCursor(1);
          case GDK_KEY_Up:
          case GDK_KEY_KP_Up:
            return moveCursor(-1);
          case GDK_KEY_Page_Down:
            return moveCursor(std::max(1L, page));
          case GDK_KEY_Page_Up:
            return moveCursor(-std::max(1L, page));
          case GDK_KEY_Home:
            return moveCursor(-static_cast<long>(keys_.size()));
          case GDK_KEY_End:
            return moveCursor(static_cast<long>(keys_.size()));
          default:
            return false;
        }
      },
      false);
  list_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
    if (refreshing_) return;
    if (row) {
      selected_ = list_.keyOf(*row);
    } else {
      selected_.reset();
    }
  });
}

Gtk::Widget* VirtualKeyedList::widgetFor(const std::string& key) const {
  Gtk::ListBoxRow* row = list_.rowFor(key);
  return row ? row->get_child() : nullptr;
}

VirtualKeyedList::~VirtualKeyedList() { pending_.disconnect(); }

void VirtualKeyedList::setLeading(Gtk::Widget& leading) {
  if (leading_) return;
  leading_ = &leading;
  column_.pack_start(leading, false, false);
  column_.reorder_child(leading, 0);
  leading.show();
  // Which rows are in view depends on how tall it is.
  leading.signal_size_allocate().connect([this](Gtk::Allocation&) { scheduleRefresh(); });
}

double VirtualKeyedList::leadingHeight() const {
  if (!leading_ || !leading_->get_visible()) return 0;
  return std::max(0, list_.get_allocation().get_y() - column_.get_allocation().get_y());
}

void VirtualKeyedList::scheduleRefresh() {
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect([this] {
    refreshWindow();
    return false;
  });
}

bool VirtualKeyedList::moveCursor(long delta) {
  auto* focused = dynamic_cast<Gtk::ListBoxRow*>(list_.get_focus_child());
  if (!focused || keys_.empty()) return false;
  const std::string key = list_.keyOf(*focused);
  auto at = std::find(keys_.begin() + static_cast<std::ptrdiff_t>(first_),
                      keys_.begin() + static_cast<std::ptrdiff_t>(last_), key);
  if (at == keys_.begin() + static_cast<std::ptrdiff_t>(last_)) return false;
  const long from = at - keys_.begin();
  const long to = std::clamp(from + delta, 0L, static_cast<long>(keys_.size()) - 1);
  if (to == from) return false;  // at an end: the focus may leave the list
  // Bring the target into view first, so that it has a row to focus.
  auto adjustment = get_vadjustment();
  const double top = static_cast<double>(to) * rowHeight_ + leadingHeight();
  if (top < adjustment->get_value()) {
    adjustment->set_value(top);
  } else if (top + rowHeight_ > adjustment->get_value() + adjustment->get_page_size()) {
    adjustment->set_value(top + rowHeight_ - adjustment->get_page_size());
  }
  pending_.disconnect();
  refreshWindow();
  Gtk::ListBoxRow* row = list_.rowFor(keys_[static_cast<std::size_t>(to)]);
  if (!row) return false;
  row->grab_focus();
  list_.select_row(*row);
  return true;
}

void VirtualKeyedList::setKeys(std::vector<std::string> keys) {
  keys_ = std::move(keys);
  first_ = last_ = 0;
  keysChanged_ = true;
  refreshWindow();
}

void VirtualKeyedList::scrollToIndex(std::size_t index) {
  auto adjustment = get_vadjustment();
  adjustment->set_value(static_cast<double>(index) * rowHeight_ + leadingHeight());
  refreshWindow();
}

void VirtualKeyedList::refreshWindow() {
  if (refreshing_) return;
  auto adjustment = get_vadjustment();
  // The rows begin below the leading widget; while it is in view, so is the top of the rows.
  const double lead = leadingHeight();
  const double top = std::max(0.0, adjustment->get_value() - lead);
  // Before the first allocation the page size is 0: the owner's first page if it gave one, else
  // a screenful of a typical window is assumed.
  const bool sized = adjustment->get_page_size() > 0;
  const bool firstPage = !sized && firstPage_ > 0;
  const double page = sized ? adjustment->get_page_size() : firstPage ? firstPage_ : 1000;
  const std::size_t margin = firstPage ? 0 : static_cast<std::size_t>(margin_);
  const auto total = keys_.size();
  const auto firstInView = static_cast<std::size_t>(std::max(0.0, top / rowHeight_));
  const auto inView = static_cast<std::size_t>(page / rowHeight_) + 1;
  const std::size_t first = firstInView > margin ? std::min(total, firstInView - margin) : 0;
  const std::size_t last = std::min(total, firstInView + inView + margin);
  if (first == first_ && last == last_ && list_.keys().size() == last - first) return;
  refreshing_ = true;
  first_ = first;
  last_ = last;
  std::vector<std::string> window(keys_.begin() + static_cast<std::ptrdiff_t>(first),
                                  keys_.begin() + static_cast<std::ptrdiff_t>(last));
  list_.update(
      window,
      [this](const std::string& key) -> Gtk::Widget* {
        Gtk::Widget* widget = create_(key);
        if (!widget) return nullptr;
        // Exactly one row height whatever the desktop theme pads rows with, so the spacers
        // stand for the rows without widgets to the pixel.
        static const auto flat = [] {
          auto css = Gtk::CssProvider::create();
          css->load_from_data("row { padding: 0; margin: 0; border: none; min-height: 0; }");
          return css;
        }();
        auto* row = Gtk::manage(new Gtk::ListBoxRow());
        row->get_style_context()->add_provider(flat, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        row->set_size_request(-1, rowHeight_);
        widget->set_size_request(-1, rowHeight_);
        row->add(*widget);
        widget->show();
        return row;
      },
      [this](Gtk::Widget& row, const std::string& key) {
        if (!update_) return;
        if (Gtk::Widget* child = static_cast<Gtk::ListBoxRow&>(row).get_child()) {
          update_(*child, key);
        }
      },
      keysChanged_);
  keysChanged_ = false;
  list_.set_size_request(-1, static_cast<int>(total * rowHeight_));
  if (!list_.keys().empty()) {
    if (Gtk::Widget* lead = list_.rowFor(list_.keys().front())->get_header())
      lead->set_size_request(-1, static_cast<int>(first * rowHeight_));
  }
  if (selected_ && list_.rowFor(*selected_)) list_.selectKey(*selected_);
  refreshing_ = false;
}

}  // namespace quorvel::ui
