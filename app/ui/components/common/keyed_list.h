#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel::ui {

// A list whose rows are kept by record id: `update` reuses the widget of every id that stays (so
// focus, caret and scroll survive a reload), creates widgets for new ids, drops the others and
// puts everything in the new order. It is a Gtk::ListBox, so it brings keyboard navigation,
// selection and the list and list-item roles; each row is named by its first label unless
// `setRowName` says otherwise.
class KeyedList : public Gtk::ListBox {
 public:
  using Create = std::function<Gtk::Widget*(const std::string& key)>;
  using Update = std::function<void(Gtk::Widget& widget, const std::string& key)>;
  using RowName = std::function<std::string(const std::string& key)>;

  explicit KeyedList(int spacing = 0);

  // `create` returns a new (managed) widget; `update` refreshes a kept or new one, or only a new
  // one when `refreshKept` is false (what the kept ones show has not changed).
  void update(const std::vector<std::string>& keys, const Create& create,
              const Update& update = {}, bool refreshKept = true);

  // The widget `create` made for the key, and the row around it.
  Gtk::Widget* widgetFor(const std::string& key) const;
  Gtk::ListBoxRow* rowFor(const std::string& key) const;
  const std::vector<std::string>& keys() const { return order_; }
  // The key of a row or of the widget inside it; empty for none.
  std::string keyOf(const Gtk::Widget& widget) const;

  std::optional<std::string> selectedKey() const;
  void selectKey(const std::string& key);

  // Moves the row of `key` to `index` (drag reordering uses it).
  void move(const std::string& key, int index);

  void setRowName(RowName name) { rowName_ = std::move(name); }
  // Rows of ids that go are given to new ids instead of being destroyed and built again. Only
  // for an `update` that sets everything a widget shows from its id.
  void setRecycleRows(bool recycle) { recycle_ = recycle; }

 private:
  struct Row {
    Gtk::ListBoxRow* row;
    Gtk::Widget* widget;
  };
  void reposition();
  void nameRow(const std::string& key, const Row& row);

  int spacing_;
  std::unordered_map<std::string, Row> byKey_;
  std::unordered_map<const GtkListBoxRow*, std::string> keyOfRow_;
  std::unordered_map<std::string, int> position_;
  std::vector<std::string> order_;
  RowName rowName_;
  bool recycle_ = false;
};

// A keyed list for thousands of rows of one height: only the rows in view, plus `margin` rows on
// either side, have widgets; the list is as tall as all rows, and a header of the first realised
// row holds the space of the rows before it. A row keeps its widget while it stays in that
// window, so scrolling by a few rows rebuilds nothing. The arrow, page, Home and End keys move the
// cursor over all rows, scrolling the window along.
class VirtualKeyedList : public Gtk::ScrolledWindow {
 public:
  VirtualKeyedList(int rowHeight, KeyedList::Create create, KeyedList::Update update = {},
                   int margin = 8);
  ~VirtualKeyedList() override;

  void setKeys(std::vector<std::string> keys);
  const std::vector<std::string>& keys() const { return keys_; }
  KeyedList& list() { return list_; }
  // The widget of a key in the realised window, else nullptr.
  Gtk::Widget* widgetFor(const std::string& key) const;
  std::size_t realizedCount() const { return list_.keys().size(); }
  int rowHeight() const { return rowHeight_; }
  void scrollToIndex(std::size_t index);
  // Until the list has its size, only the rows that fit in `height` are made (none of the margin):
  // the first frame comes sooner, and the rest follows once the list is allocated.
  void setFirstPageHeight(double height) { firstPage_ = height; }
  // A widget above the rows that scrolls with them (a page's heading and numbers): one scrolling
  // list. Set once.
  void setLeading(Gtk::Widget& leading);

 private:
  // The height above the first row (the leading widget's), in the list's scrolled space.
  double leadingHeight() const;
  void refreshWindow();
  void scheduleRefresh();
  bool moveCursor(long delta);

  int rowHeight_;
  int margin_;
  double firstPage_ = 0;
  KeyedList::Create create_;
  KeyedList::Update update_;
  std::vector<std::string> keys_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;  // exclusive
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* leading_ = nullptr;
  KeyedList list_;
  std::optional<std::string> selected_;
  bool refreshing_ = false;
  // Whether the keys were set since the window was last refreshed: a scroll alone changes no
  // row that stays.
  bool keysChanged_ = false;
  sigc::connection pending_;
};

}  // namespace quorvel::ui
