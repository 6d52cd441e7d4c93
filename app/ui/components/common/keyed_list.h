#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel::ui {

// A box whose children are kept by record id: `update` reuses the widget of every id that stays
// (so focus, caret and scroll survive a reload), creates widgets for new ids, drops the others and
// puts everything in the new order.
class KeyedList : public Gtk::Box {
 public:
  using Create = std::function<Gtk::Widget*(const std::string& key)>;
  using Update = std::function<void(Gtk::Widget& widget, const std::string& key)>;

  explicit KeyedList(Gtk::Orientation orientation = Gtk::ORIENTATION_VERTICAL, int spacing = 0);

  // `create` returns a new (managed) widget; `update` refreshes a kept or new one.
  void update(const std::vector<std::string>& keys, const Create& create,
              const Update& update = {});

  Gtk::Widget* widgetFor(const std::string& key) const;
  const std::vector<std::string>& keys() const { return order_; }
  std::string keyOf(const Gtk::Widget& widget) const;

  // Moves the child of `key` to `index` (drag reordering uses it).
  void move(const std::string& key, int index);

 private:
  std::unordered_map<std::string, Gtk::Widget*> byKey_;
  std::vector<std::string> order_;
};

}  // namespace quorvel::ui
