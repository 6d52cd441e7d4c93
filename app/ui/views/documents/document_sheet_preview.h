#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/services/local_file.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/avatar_picture.h"

namespace quorvel::ui {

// The picture scaled while it is read so that it covers `width` x `height`, then cut to exactly
// that from its middle; none when it cannot be read or has more than 60 megapixels. Blocking:
// for a worker.
OwnedPixbuf decodeCoverPicture(const LocalFile& file, int width, int height);

// The document sheet's preview: a card (icon, title, subtitle, an optional button at the end), a
// picture, or selectable text. A double click, Enter or Space on it asks to open the file.
class DocumentSheetPreview : public Gtk::EventBox {
 public:
  static constexpr int kPictureHeight = 220;
  static constexpr int kTextHeight = 240;
  enum class Kind { card, picture, text };

  DocumentSheetPreview();
  void showCard(const std::string& icon, const std::string& title, const std::string& subtitle,
                Gtk::Button* action = nullptr);
  void showPicture(Glib::RefPtr<Gdk::Pixbuf> picture);
  // The start at once, the rest appended while idle: a text view lays out every line it holds
  // before the frame that first shows it.
  void showText(const std::string& text);

  Kind kind() const { return kind_; }
  const std::string& icon() const { return icon_; }
  std::string title() const { return title_.get_text(); }
  std::string subtitle() const { return subtitle_.get_text(); }
  // What the view holds so far.
  std::string text() const { return text_.get_buffer()->get_text(); }
  Gtk::Button* action() const { return action_; }
  Gtk::TextView& textView() { return text_; }
  Glib::RefPtr<Gdk::Pixbuf> picture() const { return picture_; }
  sigc::signal<void()>& signalOpen() { return open_; }

 protected:
  // Tab stops on the preview itself (Enter opens the file), then on its button or text.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  void clear();
  Gtk::Widget* inner();
  bool appendTextSlice();

  Kind kind_ = Kind::card;
  std::string icon_;
  Gtk::Box card_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box cardIcon_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Button* action_ = nullptr;
  Gtk::DrawingArea pictureArea_;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  Gtk::ScrolledWindow textScroller_;
  // A text view lays a long text out in steps; a label would measure all of it at once.
  Gtk::TextView text_;
  std::string textRest_;
  std::size_t textRestAt_ = 0;
  sigc::connection textAppend_;
  sigc::signal<void()> open_;
};

}  // namespace quorvel::ui
