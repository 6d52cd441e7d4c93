#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/common/rich_text/rich_text_controller.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_menu.h"

namespace quorvel::ui {

// The widget of an embed (a picture, or anything a later build adds); null draws the default.
using EmbedBuilder = std::function<Gtk::Widget*(const DeltaOp& embed)>;

// What a list line shows before its text.
struct ListMarker {
  enum class Kind { none, bullet, number, checkbox };
  Kind kind = Kind::none;
  int number = 0;  // numbered lines: counts the run of numbered lines at the same indent
  bool checked = false;
  int indent = 0;
  bool rtl = false;
};

// A text view over a `RichTextController`. The controller holds the truth: typing, deleting,
// pasting and formatting go to it, and its changes (from here, from undo or from elsewhere) are
// mirrored into the buffer as text, text tags (inline attributes), line tags (headings, blocks,
// alignment, indent, direction) and child anchors (embeds). The clipboard carries plain text.
class RichTextEditor : public Gtk::TextView {
 public:
  RichTextEditor();
  ~RichTextEditor() override;

  // The controller shown; it must outlive the editor or be replaced first. Null shows nothing.
  void setController(RichTextController* controller);
  RichTextController* controller() const { return controller_; }
  void setEmbedBuilder(EmbedBuilder builder);

  // The texts of the link picker and its address dialog; without them a link click does nothing.
  void setCatalog(const CatalogHolder* catalog) { catalog_ = catalog; }

  // Opens a link the user chose to open. Only http, https and mailto links ever reach it; while
  // it is unset the picker cannot open links.
  std::function<void(const std::string& url)> onOpenLink;

  // The link picker (open, copy, edit, remove) for the link at `position`; null when there is
  // none. A click on a link opens it.
  std::shared_ptr<AppMenu> showLinkPicker(size_t position, const GdkEvent* trigger = nullptr);
  std::shared_ptr<AppMenu> linkPicker() const { return linkMenu_.lock(); }

  // The marker drawn before a buffer line, and where (widget coordinates); a click on a check
  // box ticks or clears it.
  ListMarker listMarkerOf(int bufferLine);
  std::optional<Gdk::Rectangle> markerArea(int bufferLine);

  // Model position (UTF-16 units) <-> buffer offset (characters).
  int bufferOffsetOf(size_t position) const;
  size_t positionOf(int bufferOffset) const;

  // The model position of an embed's widget, none when it is not shown here.
  std::optional<size_t> positionOfEmbed(const Gtk::Widget& widget) const;

  // The link under a buffer offset, or empty.
  std::string linkAt(int bufferOffset) const;

  // Inline tags are named "<key>=<raw value>", line tags "line:<key>=<raw value>".
  static std::string tagName(std::string_view key, std::string_view raw, bool line);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  // Nothing is dropped into the text. The drop site itself stays: the text view renews its
  // targets with every new format tag, which a widget without one warns about.
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                      guint time) override;
  bool on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                    guint time) override;

 private:
  void reload();
  void onModelChange(const RichTextChange& change);
  void retag(size_t start, size_t end);
  int charsOf(size_t position) const;
  void insertOps(const NoteDelta& doc, size_t start, size_t end, Gtk::TextIter at);
  void showSelection();
  Glib::RefPtr<Gtk::TextTag> tagFor(std::string_view key, std::string_view raw, bool line);
  Glib::RefPtr<Gtk::TextTag> marginTag(const DeltaAttributes& line);

  void onInsert(const Gtk::TextIter& at, const Glib::ustring& text, int bytes);
  void onDelete(const Gtk::TextIter& start, const Gtk::TextIter& end);
  void onMarkSet(const Gtk::TextIter& at, const Glib::RefPtr<Gtk::TextMark>& mark);
  void copy(bool cut);
  void paste();
  void toggleInline(std::string_view key);

  struct LineInfo {
    std::string block;
    int indent = 0;
    bool checked = false;
    bool rtl = false;
  };
  std::optional<Gdk::Point> widgetPoint(const GdkEventButton& event);
  LineInfo lineInfo(int bufferLine);
  ListMarker markerOf(int bufferLine, std::map<int, int>* numbers);
  void drawMarkers(const Cairo::RefPtr<Cairo::Context>& cr);
  std::optional<int> checkboxLineAt(int x, int y);
  void toggleChecked(int bufferLine);

  struct PickedLink {
    size_t start = 0;
    size_t end = 0;
    std::string url;
  };
  bool pickedLinkStands();
  void openPickedLink();
  void copyPickedLink();
  void editPickedLink();
  void setPickedLink(const std::optional<std::string>& url);

  RichTextController* controller_ = nullptr;
  sigc::connection changeConnection_;
  EmbedBuilder embedBuilder_;
  // Where each embed widget stands; entries of removed embeds are dropped as new ones come.
  std::map<const Gtk::Widget*, Glib::RefPtr<Gtk::TextChildAnchor>> embedAnchors_;
  std::map<std::string, Glib::RefPtr<Gtk::TextTag>, std::less<>> tags_;
  // True while every character of the document is one UTF-16 unit: positions and offsets agree.
  bool plainUnits_ = true;
  int mirroring_ = 0;  // > 0 while the buffer follows the model
  const CatalogHolder* catalog_ = nullptr;
  AppActions actions_{"richText"};
  PickedLink picked_;
  std::weak_ptr<AppMenu> linkMenu_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel::ui
