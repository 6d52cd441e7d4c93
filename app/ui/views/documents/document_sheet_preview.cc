/*
 * Shows a document as a card, a picture or text inside one focusable box, and emits open_ on a
 * double click, Enter or Space. The show methods all begin with clear(), which takes out the
 * current child and stops a text still being appended, then add their own long-lived widget. Long
 * text appears with its first slice at once, and an idle handler appends the rest.
 * decodeCoverPicture stands apart from the widget: it decodes a file at a reduced size and cuts
 * out the middle.
 */
#include "app/ui/views/documents/document_sheet_preview.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "app/common/note_body/note_image_encoder.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"

namespace quorvel::ui {
namespace {

// Shared with the loader's signal: width and height are the area to cover, and `refused` carries
// the verdict back to the decoding loop.
struct CoverDecodeRequest {
  int width;
  int height;
  bool refused = false;
};

// Scales while decoding, so a large photo never exists in memory at full size.
void onCoverSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* request = static_cast<CoverDecodeRequest*>(data);
  // The product is taken in 64 bits, as 50000 x 50000 is 2,500,000,000 and would overflow an int.
  if (width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * height > kMostDecodedNoteImagePixels) {
    request->refused = true;
    // The loader cannot be stopped from here, so it gets the smallest size until the feeding ends.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
    return;
  }
  // The larger ratio covers both sides, and 1.0 keeps small pictures from growing. For an 800x300
  // area a 4000x3000 photo has ratios 0.2 and 0.1, so it is decoded at 0.2 as 800x600.
  const double scale = std::min(1.0, std::max(static_cast<double>(request->width) / width,
                                              static_cast<double>(request->height) / height));
  // Rounded up, as rounding down could leave a side one pixel short of the area.
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::ceil(width * scale))),
                             std::max(1, static_cast<int>(std::ceil(height * scale))));
}

// More than fills the text's height at any width; the rest follows in slices.
constexpr std::size_t kFirstTextBytes = 4 * 1024;
constexpr std::size_t kTextSliceBytes = 32 * 1024;

// How much of `text` one slice takes: up to its last line break within `most` bytes, so a
// paragraph is laid out once. A first slice without one ends before the character `most` splits;
// a later one runs to the next line break, as a line laid out again for each slice would cost
// more than once at its full length.
std::size_t textSliceLength(std::string_view text, std::size_t most, bool first) {
  if (text.size() <= most) return text.size();
  // The search starts at most - 1, so a break on that byte still fits and gives a slice of exactly
  // `most` bytes.
  const std::size_t lineEnd = text.rfind('\n', most - 1);
  if (lineEnd != std::string_view::npos) return lineEnd + 1;
  if (!first) {
    const std::size_t next = text.find('\n', most);
    return next == std::string_view::npos ? text.size() : next + 1;
  }
  // UTF-8 continuation bytes have the top bits 10. If a two-byte character sits at 4095 and 4096
  // and `most` is 4096, text[4096] is its second byte, so the cut moves back to 4095.
  std::size_t at = most;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

// Answers null for an empty area, an unavailable file, a read or decoding error, or a picture with
// too many pixels. The result is at most width x height and belongs to the caller.
OwnedPixbuf decodeCoverPicture(const LocalFile& file, int width, int height) {
  if (width <= 0 || height <= 0 || !file.isAvailable()) return nullptr;
  CoverDecodeRequest request{width, height};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onCoverSizePrepared), &request);
  bool fed = true;
  auto feed = [&](const char* data, size_t size) {
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data), size, &error)) {
      g_clear_error(&error);
      fed = false;
    }
    // False ends the file loop early, also when the size was refused in the middle of a write.
    return fed && !request.refused;
  };
  if (file.hasBytes()) {
    feed(file.bytes->data(), file.bytes->size());
  } else {
    std::ifstream in(file.path, std::ios::binary);
    fed = static_cast<bool>(in);
    std::string chunk(64 * 1024, '\0');
    while (fed && !request.refused && in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      // The last read usually comes up short and fails the stream, yet its bytes count: a 70 KiB
      // file gives 64 KiB, then 6 KiB, and only then does the loop end.
      if (in.gcount() > 0 && !feed(chunk.data(), static_cast<size_t>(in.gcount()))) break;
    }
    // Reaching the end of the file is not an error; only a broken read is.
    if (in.bad()) fed = false;
  }
  GError* error = nullptr;
  // The loader must be closed before its last reference goes, even after a failure. Closing also
  // reports data that ended too soon.
  const bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  OwnedPixbuf result;
  // Borrowed from the loader, so it is not released here and must be used before the loader is.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (fed && closed && !request.refused && decoded) {
    const int decodedWidth = gdk_pixbuf_get_width(decoded);
    const int decodedHeight = gdk_pixbuf_get_height(decoded);
    // A picture smaller than the area is shown as large as it is, cut the same way.
    const int cutWidth = std::min(width, decodedWidth);
    // The 800x600 picture from the example above is cut for 800x300 from x 0, y 150, losing 150
    // rows at the top and at the bottom.
    const int cutHeight = std::min(height, decodedHeight);
    GdkPixbuf* middle =
        gdk_pixbuf_new_subpixbuf(decoded, (decodedWidth - cutWidth) / 2,
                                 (decodedHeight - cutHeight) / 2, cutWidth, cutHeight);
    // A copy of its own: the loader's full picture goes with the loader.
    result.reset(gdk_pixbuf_copy(middle));
    g_object_unref(middle);
  }
  g_object_unref(loader);
  return result;
}

DocumentSheetPreview::DocumentSheetPreview() {
  set_can_focus(true);
  set_visible_window(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  signal_button_press_event().connect([this](GdkEventButton* event) {
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) open_.emit();
    return false;
  });
  signal_key_press_event().connect([this](GdkEventKey* event) {
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
        event->keyval != GDK_KEY_space)
      return false;
    open_.emit();
    return true;
  });

  cardIcon_.set_valign(Gtk::ALIGN_CENTER);
  card_.pack_start(cardIcon_, Gtk::PACK_SHRINK);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->set_valign(Gtk::ALIGN_CENTER);
  for (Gtk::Label* label : {&title_, &subtitle_}) {
    ellipsizeEnd(*label);
    label->set_single_line_mode(true);
    texts->pack_start(*label, Gtk::PACK_SHRINK);
  }
  title_.get_style_context()->add_class("document-preview-title");
  subtitle_.get_style_context()->add_class("dim-label");
  card_.pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  card_.set_border_width(16);

  pictureArea_.set_size_request(-1, kPictureHeight);
  pictureArea_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!picture_) return false;
    const double width = pictureArea_.get_allocated_width();
    const double height = pictureArea_.get_allocated_height();
    // Clipped before the translation and scaling below, so the corner radius stays in widget
    // pixels.
    roundedRectPath(cr, width, height, 8, 8);
    cr->clip();
    // Covers the area whatever its size now, from the middle.
    const double scale = std::max(width / picture_->get_width(), height / picture_->get_height());
    // A 400x300 picture in an 800x300 area is scaled by 2 to 800x600 and moved by (300 - 600) / 2
    // = -150, which hides equal parts above and below.
    cr->translate((width - picture_->get_width() * scale) / 2,
                  (height - picture_->get_height() * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
    cr->paint();
    return true;
  });

  text_.set_editable(false);
  text_.set_cursor_visible(false);
  text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  text_.set_left_margin(12);
  text_.set_right_margin(12);
  text_.set_top_margin(12);
  text_.set_bottom_margin(12);
  growWithContent(textScroller_, kTextHeight);
  textScroller_.add(text_);
}

// The second focus stop inside the box: the text, or the card's button if it has one. A picture
// has none.
Gtk::Widget* DocumentSheetPreview::inner() {
  if (kind_ == Kind::text) return &text_;
  return kind_ == Kind::card ? action_ : nullptr;
}

// Makes two focus stops, the box and then inner(), in reverse order when going backwards. True
// means the focus was placed here; false lets it move on to the next widget outside.
bool DocumentSheetPreview::on_focus(Gtk::DirectionType direction) {
  const bool forward = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN ||
                       direction == Gtk::DIR_RIGHT;
  Gtk::Widget* within = inner();
  const bool onSelf = has_focus();
  const bool onInner = within && within->has_focus();
  if (forward) {
    if (!onSelf && !onInner) {
      grab_focus();
      return true;
    }
    if (onSelf && within) {
      within->grab_focus();
      return true;
    }
    return false;
  }
  if (onInner) {
    grab_focus();
    return true;
  }
  // Coming in backwards from outside, the inner widget is the first stop and the box the second.
  if (!onSelf) {
    if (within)
      within->grab_focus();
    else
      grab_focus();
    return true;
  }
  return false;
}

void DocumentSheetPreview::clear() {
  if (get_child()) remove();
  if (action_) {
    // The button came with one showCard() call, unlike the card itself, so it must leave before
    // the card is used again.
    card_.remove(*action_);
    action_ = nullptr;
  }
  picture_.reset();
  // Must happen before new text is shown, or the old text's remaining slices would be appended to
  // it.
  textAppend_.disconnect();
  textRest_ = std::string();
  textRestAt_ = 0;
  text_.get_buffer()->set_text("");
}

void DocumentSheetPreview::showCard(const std::string& icon, const std::string& title,
                                    const std::string& subtitle, Gtk::Button* action) {
  clear();
  kind_ = Kind::card;
  icon_ = icon;
  // get_children() answers a list of its own, so deleting the icons, which also takes them out of
  // the box, does not disturb the loop.
  for (Gtk::Widget* child : cardIcon_.get_children()) delete child;
  cardIcon_.pack_start(*Gtk::manage(new AppIcon(icon, 36)), Gtk::PACK_SHRINK);
  title_.set_text(title);
  subtitle_.set_text(subtitle);
  if (action) {
    action->set_valign(Gtk::ALIGN_CENTER);
    card_.pack_end(*action, Gtk::PACK_SHRINK);
    action_ = action;
  }
  add(card_);
  card_.show_all();
}

void DocumentSheetPreview::showPicture(Glib::RefPtr<Gdk::Pixbuf> picture) {
  clear();
  kind_ = Kind::picture;
  icon_.clear();
  picture_ = std::move(picture);
  add(pictureArea_);
  pictureArea_.show();
  pictureArea_.queue_draw();
}

void DocumentSheetPreview::showText(const std::string& text) {
  clear();
  kind_ = Kind::text;
  icon_.clear();
  const std::size_t first = textSliceLength(text, kFirstTextBytes, true);
  text_.get_buffer()->set_text(text.substr(0, first));
  if (first < text.size()) {
    // Copied, because the slices are appended after this call has returned and `text` may be gone.
    // The low priority lets input and drawing go first.
    textRest_ = text.substr(first);
    textAppend_ = Glib::signal_idle().connect(
        sigc::mem_fun(*this, &DocumentSheetPreview::appendTextSlice), Glib::PRIORITY_LOW);
  }
  add(textScroller_);
  textScroller_.show_all();
}

// Runs once per idle turn; true asks for another, false removes the handler. The rest is not empty
// on entry, so each turn makes progress. With 40,000 bytes left and the last line break in reach
// at index 31,999, the first turn takes 32,000 bytes and the second the remaining 8,000.
bool DocumentSheetPreview::appendTextSlice() {
  const std::string_view rest = std::string_view(textRest_).substr(textRestAt_);
  const std::size_t length = textSliceLength(rest, kTextSliceBytes, false);
  Glib::RefPtr<Gtk::TextBuffer> buffer = text_.get_buffer();
  buffer->insert(buffer->end(), rest.data(), rest.data() + length);
  // Moving an offset spares shifting the remaining text to the front after each slice.
  textRestAt_ += length;
  if (textRestAt_ < textRest_.size()) return true;
  textRest_ = std::string();
  textRestAt_ = 0;
  return false;
}

}  // namespace quorvel::ui
