#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <string>

#include "app/common/rich_text/rich_text_controller.h"

namespace quorvel::ui {

// The widget of an embed (a picture, or anything a later build adds); null draws the default.
using EmbedBuilder = std::function<Gtk::Widget*(const DeltaOp& embed)>;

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

  // Asked before a link opens (true to open): the link picker. Only http, https and mailto links
  // ever reach it.
  std::function<void(const std::string& url)> onOpenLink;

  // Model position (UTF-16 units) <-> buffer offset (characters).
  int bufferOffsetOf(size_t position) const;
  size_t positionOf(int bufferOffset) const;

  // The link under a buffer offset, or empty.
  std::string linkAt(int bufferOffset) const;

  // Inline tags are named "<key>=<raw value>", line tags "line:<key>=<raw value>".
  static std::string tagName(std::string_view key, std::string_view raw, bool line);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  void reload();
  void onModelChange(const RichTextChange& change);
  void retag(size_t start, size_t end);
  int charsOf(size_t position) const;
  void insertOps(const NoteDelta& doc, size_t start, size_t end, Gtk::TextIter at);
  void showSelection();
  Glib::RefPtr<Gtk::TextTag> tagFor(std::string_view key, std::string_view raw, bool line);

  void onInsert(const Gtk::TextIter& at, const Glib::ustring& text, int bytes);
  void onDelete(const Gtk::TextIter& start, const Gtk::TextIter& end);
  void onMarkSet(const Gtk::TextIter& at, const Glib::RefPtr<Gtk::TextMark>& mark);
  void copy(bool cut);
  void paste();
  void toggleInline(std::string_view key);

  RichTextController* controller_ = nullptr;
  sigc::connection changeConnection_;
  EmbedBuilder embedBuilder_;
  std::map<std::string, Glib::RefPtr<Gtk::TextTag>, std::less<>> tags_;
  // True while every character of the document is one UTF-16 unit: positions and offsets agree.
  bool plainUnits_ = true;
  int mirroring_ = 0;  // > 0 while the buffer follows the model
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel::ui
