#include "app/ui/components/common/keyed_list.h"

#include <algorithm>
#include <unordered_set>

namespace quorvel::ui {

KeyedList::KeyedList(Gtk::Orientation orientation, int spacing) : Gtk::Box(orientation, spacing) {}

void KeyedList::update(const std::vector<std::string>& keys, const Create& create,
                       const Update& refresh) {
  std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  for (auto it = byKey_.begin(); it != byKey_.end();) {
    if (!wanted.count(it->first)) {
      remove(*it->second);
      it = byKey_.erase(it);
    } else {
      ++it;
    }
  }
  order_.clear();
  int position = 0;
  for (const std::string& key : keys) {
    if (std::find(order_.begin(), order_.end(), key) != order_.end()) continue;  // duplicate id
    Gtk::Widget* widget = widgetFor(key);
    if (!widget) {
      widget = create(key);
      if (!widget) continue;
      byKey_[key] = widget;
      pack_start(*widget, false, false);
      widget->show();
    }
    if (refresh) refresh(*widget, key);
    reorder_child(*widget, position++);
    order_.push_back(key);
  }
}

Gtk::Widget* KeyedList::widgetFor(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second;
}

std::string KeyedList::keyOf(const Gtk::Widget& widget) const {
  for (const auto& [key, w] : byKey_) {
    if (w == &widget) return key;
  }
  return {};
}

void KeyedList::move(const std::string& key, int index) {
  auto it = std::find(order_.begin(), order_.end(), key);
  Gtk::Widget* widget = widgetFor(key);
  if (it == order_.end() || !widget) return;
  order_.erase(it);
  index = std::clamp(index, 0, static_cast<int>(order_.size()));
  order_.insert(order_.begin() + index, key);
  reorder_child(*widget, index);
}

}  // namespace quorvel::ui
