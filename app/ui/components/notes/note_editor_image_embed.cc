/*
 * Shows one picture of a note inside the editor, with a tool bar and three resize handles placed
 * around it. build() turns an embed into the widget, whose constructor lays it out and then loads
 * the picture, either from a small cache or by decoding it on a worker and redrawing afterwards.
 * The widget never edits the note itself: buttons and presses look up its current offset and go
 * out through the host's callbacks, and the selection is asked of the host as well. An edit may
 * replace the widget during a wait, so deferred work checks alive_ before touching it.
 */
#include "app/ui/components/notes/note_editor_image_embed.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <deque>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr double kHandle = 28;
constexpr int kLongestShownSide = 1600;

using PixbufPtr = std::shared_ptr<GdkPixbuf>;

// Takes over the caller's reference. Applying the orientation gives a reference of its own, so the
// one passed in is released here, and the deleter releases the other.
PixbufPtr adopt(GdkPixbuf* pixbuf) {
  if (!pixbuf) return nullptr;
  GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(pixbuf);
  g_object_unref(pixbuf);
  return PixbufPtr(upright, [](GdkPixbuf* p) {
    if (p) g_object_unref(p);
  });
}

// Blocking; worker threads only.
PixbufPtr decodeBytes(const ImageBytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns its pixbuf and is released below, so the picture needs a reference of its
    // own.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    // A loader has to be closed before it is released, also after a failed write. The first error
    // is already held, so this close reports none.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
  return adopt(pixbuf);
}

PixbufPtr decodeFile(const std::filesystem::path& path) {
  GError* error = nullptr;
  // Scales the longer side to 1600 and keeps the ratio: 3200 x 1600 is read as 1600 x 800. The
  // bounds are square, so the turn applied afterwards in adopt() does not break the fit.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), kLongestShownSide,
                                                        kLongestShownSide, TRUE, &error);
  if (error) g_error_free(error);
  return adopt(pixbuf);
}

// Decoded pictures by their bytes, so that the embed rebuilt on every drag step draws at once.
struct CachedPicture {
  std::weak_ptr<const ImageBytes> bytes;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
};
std::deque<CachedPicture>& pictureCache() {
  static std::deque<CachedPicture> cache;
  return cache;
}

// Compares the shared buffer itself, not its content, so equal bytes in another buffer do not
// match. The bytes must not be null: an expired entry also locks to null and would match.
Glib::RefPtr<Gdk::Pixbuf> cachedPicture(const std::shared_ptr<const ImageBytes>& bytes) {
  for (const CachedPicture& entry : pictureCache())
    if (entry.bytes.lock() == bytes) return entry.pixbuf;
  return {};
}

void rememberPicture(const std::shared_ptr<const ImageBytes>& bytes,
                     Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  auto& cache = pictureCache();
  // Entries whose bytes nobody holds any more go first. The newest is then put in front and a 17th
  // pushes out the oldest; a lookup does not move an entry.
  std::erase_if(cache, [](const CachedPicture& entry) { return entry.bytes.expired(); });
  cache.push_front({bytes, std::move(pixbuf)});
  if (cache.size() > 16) cache.pop_back();
}

Glib::RefPtr<Gdk::Pixbuf> wrapPixbuf(const PixbufPtr& pixbuf) {
  if (!pixbuf) return {};
  // The wrapper takes over one reference while PixbufPtr later releases its own, so one is added
  // for it.
  return Glib::wrap(GDK_PIXBUF(g_object_ref(pixbuf.get())));
}

void iconButton(Gtk::Button& button, const char* icon, const std::string& tooltip) {
  // A click leaves the keyboard focus where it was, so the editor does not lose it to a tool
  // button.
  sheetIconButton(button, icon, 18, tooltip).set_focus_on_click(false);
}

}  // namespace

// Returns null for embeds other than pictures. A picture whose data cannot be read still gets a
// widget, built from a default NoteImageEmbed.
Gtk::Widget* NoteImageEmbedView::build(const DeltaOp& embed,
                                       std::shared_ptr<const NoteImageEmbedHost> host) {
  if (embed.embedType() != "image") return nullptr;
  auto json = embed.embed();
  NoteImageEmbed image;
  if (json) {
    if (auto read = readNoteImageEmbed(*json)) image = *read;
  }
  return Gtk::manage(new NoteImageEmbedView(image, std::move(host)));
}

NoteImageEmbedView::NoteImageEmbedView(const NoteImageEmbed& image,
                                       std::shared_ptr<const NoteImageEmbedHost> host)
    : image_(image), host_(std::move(host)) {
  set_name("note-image-embed");
  picture_.signal_draw().connect(sigc::mem_fun(*this, &NoteImageEmbedView::drawPicture));
  pictureBox_.add(picture_);
  // The box has no visible window and lies above the drawing area, so it catches the presses
  // without painting over the picture.
  pictureBox_.set_visible_window(false);
  pictureBox_.set_above_child(true);
  pictureBox_.add_events(Gdk::BUTTON_PRESS_MASK);
  pictureBox_.signal_button_press_event().connect(
      [this](GdkEventButton* event) { return press(event, ImageDragKind::move); });
  pictureBox_.show_all();
  put(pictureBox_, 4, 34);

  iconButton(rotate_, "rotate_right", host_->rotateText);
  iconButton(remove_, "delete", host_->removeText);
  iconButton(deselect_, "close", host_->deselectText);
  rotate_.signal_clicked().connect([this] {
    if (auto at = offset()) host_->rotate(*at);
  });
  remove_.signal_clicked().connect([this] {
    if (auto at = offset()) host_->remove(*at);
  });
  deselect_.signal_clicked().connect([this] { host_->clearSelection(); });
  tools_.get_style_context()->add_class("note-image-tools");
  tools_.set_margin_start(4);
  tools_.set_margin_end(4);
  tools_.set_margin_top(2);
  tools_.set_margin_bottom(2);
  tools_.pack_start(rotate_, Gtk::PACK_SHRINK);
  tools_.pack_start(remove_, Gtk::PACK_SHRINK);
  tools_.pack_start(deselect_, Gtk::PACK_SHRINK);
  tools_.show_all();
  // Must follow show_all(), which would otherwise skip the tool bar and leave its buttons hidden.
  // From here on a show_all() of the editor does not reveal the tools; refresh() alone decides.
  tools_.set_no_show_all(true);
  put(tools_, 0, 0);

  handle(right_, ImageDragKind::resizeRight, "swap_horiz", "ew-resize");
  handle(bottom_, ImageDragKind::resizeBottom, "swap_vert", "ns-resize");
  handle(corner_, ImageDragKind::resizeCorner, "zoom_out_map", "nwse-resize");
  put(right_, 0, 0);
  put(bottom_, 0, 0);
  put(corner_, 0, 0);

  relayout();
  load();
  // Comes after load(), which may already have found the picture to be missing.
  describe();
  // The editor learns where this embed stands only once it is placed.
  signal_realize().connect([this] { refresh(); });
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    const double width = host_->lineWidth ? host_->lineWidth() : 700;
    // relayout() stores the new width, so the allocation it causes finds no difference and the
    // exchange ends. Changes below one pixel are ignored.
    if (std::abs(width - lineWidth_) >= 1) {
      // A new line width changes the clamps; not from inside this allocation.
      Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) relayout();
      });
    }
  });
}

// Idle calls and decodes still under way hold only weak pointers to alive_, which expire here. A
// lasting second owner would defeat their checks.
NoteImageEmbedView::~NoteImageEmbedView() { alive_.reset(); }

Gtk::EventBox& NoteImageEmbedView::handle(Gtk::EventBox& box, ImageDragKind kind, const char* icon,
                                          const char* cursor) {
  box.set_size_request(static_cast<int>(kHandle), static_cast<int>(kHandle));
  auto* area = Gtk::manage(new Gtk::DrawingArea());
  area->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    const auto& colors = UiTheme::instance().theme().colorScheme;
    // A radius of 13.5 plus half of the line width of 1 makes 14, so the outline just fits the 28
    // wide handle.
    cr->arc(kHandle / 2, kHandle / 2, kHandle / 2 - 0.5, 0, 2 * M_PI);
    setSourceArgb(cr, colors.surface);
    cr->fill_preserve();
    setSourceArgb(cr, colors.primary);
    cr->set_line_width(1);
    cr->stroke();
    return false;
  });
  auto* overlay = Gtk::manage(new Gtk::Overlay());
  overlay->add(*area);
  auto* glyph = Gtk::manage(new AppIcon(icon, 12, UiTheme::instance().theme().colorScheme.primary));
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  overlay->add_overlay(*glyph);
  box.add(*overlay);
  box.add_events(Gdk::BUTTON_PRESS_MASK);
  box.signal_button_press_event().connect(
      [this, kind](GdkEventButton* event) { return press(event, kind); });
  // The cursor belongs to the GDK window, which does not exist before the box is realized. The
  // name is kept as a bare pointer until then, so callers must pass a string literal.
  box.signal_realize().connect([&box, cursor] {
    if (auto window = box.get_window())
      window->set_cursor(Gdk::Cursor::create(box.get_display(), cursor));
  });
  box.show_all();
  box.set_no_show_all(true);
  return box;
}

std::optional<size_t> NoteImageEmbedView::offset() const {
  return host_->offsetOf ? host_->offsetOf(*this) : std::nullopt;
}

bool NoteImageEmbedView::selectedHere() const {
  auto at = offset();
  auto chosen = host_->selected ? host_->selected() : std::nullopt;
  // Both offsets must be present: an embed that is not placed yet does not count as selected when
  // nothing is selected.
  return at && chosen && *at == *chosen;
}

bool NoteImageEmbedView::press(GdkEventButton* event, ImageDragKind kind) {
  // Double and triple clicks arrive as event types of their own and, like other buttons, are left
  // to other handlers.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
  auto at = offset();
  if (!at) return false;
  int pointer = 0;
  if (GdkDevice* device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)))
    pointer = static_cast<int>(reinterpret_cast<intptr_t>(device) & 0x7fffffff);
  // Root coordinates do not depend on this widget, which the drag itself may move or replace.
  // layout_ gives the drag the geometry it starts from.
  if (host_->beginDrag) host_->beginDrag(kind, *at, event->x_root, event->y_root, pointer, layout_);
  return true;
}

// Places all parts from the clamped geometry. For a 200 x 100 picture without offset, y is 36: the
// tool bar is at (0, 36), the picture at (4, 70), the right handle at (208, 106), the bottom one
// at (90, 178) and the corner at (208, 178). The side handles are thus centred on their edges, 120
// down and 104 across. The frame is 214 high.
void NoteImageEmbedView::relayout() {
  lineWidth_ = host_->lineWidth ? host_->lineWidth() : 700;
  layout_ =
      layoutNoteImage(image_.widthPx, image_.heightPx, image_.offsetX, image_.offsetY, lineWidth_);
  const int w = static_cast<int>(std::round(layout_.width));
  const int h = static_cast<int>(std::round(layout_.height));
  const int x = static_cast<int>(std::round(layout_.offsetX));
  const int y = static_cast<int>(std::round(layout_.offsetY)) + 36;
  picture_.set_size_request(w, h);
  move(pictureBox_, x + 4, y + 34);
  move(tools_, x, y);
  move(right_, x + w + 8, y + h / 2 + 20);
  move(bottom_, x + w / 2 - 10, y + h + 42);
  move(corner_, x + w + 8, y + h + 42);
  // The whole frame (tool bar, picture, handle row) stays inside the line, 4 above and below.
  set_size_request(static_cast<int>(lineWidth_), y + h + 70 + 8);
  set_margin_top(4);
  set_margin_bottom(4);
  refresh();
}

void NoteImageEmbedView::refresh() {
  const bool selected = selectedHere();
  tools_.set_visible(selected);
  right_.set_visible(selected);
  bottom_.set_visible(selected);
  corner_.set_visible(selected);
  // The border's colour depends on the selection too, so the picture is drawn again.
  picture_.queue_draw();
}

void NoteImageEmbedView::load() {
  const std::string& type = image_.sourceType;
  if (type == "data") {
    auto bytes = noteImageBytesFromDataUri(image_.source);
    if (!bytes) {
      missing_ = true;
      return;
    }
    if (auto pixbuf = cachedPicture(bytes)) {
      pixbuf_ = pixbuf;
      return;
    }
    loading_ = true;
    auto task = [](std::shared_ptr<const ImageBytes> bytes, NoteImageEmbedView* self,
                   std::weak_ptr<bool> alive) -> Task<void> {
      // A named job: a temporary one in the await is destroyed twice by this compiler.
      auto decode = [bytes] { return decodeBytes(*bytes); };
      PixbufPtr decoded = co_await runOnWorker(std::move(decode));
      Glib::RefPtr<Gdk::Pixbuf> pixbuf = wrapPixbuf(decoded);
      // Stored before the alive check: if this embed was replaced during the decoding, the one
      // that follows can still find the picture.
      if (pixbuf) rememberPicture(bytes, pixbuf);
      if (alive.expired()) co_return;
      self->loading_ = false;
      self->pixbuf_ = pixbuf;
      self->missing_ = !pixbuf;
      self->describe();
      self->refresh();
    };
    spawn(task(bytes, this, alive_), "note picture decode");
  } else if (type == "file" && host_->resolveFile) {
    // The host decides which file may be read; without a path nothing is started and the
    // placeholder stays.
    auto path = host_->resolveFile(image_.source);
    if (!path) {
      missing_ = true;
      return;
    }
    loading_ = true;
    auto task = [](std::filesystem::path path, NoteImageEmbedView* self,
                   std::weak_ptr<bool> alive) -> Task<void> {
      auto decode = [path] { return decodeFile(path); };
      PixbufPtr decoded = co_await runOnWorker(std::move(decode));
      // File pictures do not enter the cache, which is keyed by the bytes of a data URI.
      if (alive.expired()) co_return;
      self->loading_ = false;
      self->pixbuf_ = wrapPixbuf(decoded);
      self->missing_ = !self->pixbuf_;
      self->describe();
      self->refresh();
    };
    spawn(task(*path, this, alive_), "note picture read");
  } else {
    // Addresses are not fetched by the editor: such a picture shows as not available.
    missing_ = true;
  }
}

void NoteImageEmbedView::describe() {
  if (missing_)
    set_tooltip_text(host_->unavailableText);
  else
    set_has_tooltip(false);
  setAccessible(*this, ATK_ROLE_IMAGE, missing_ ? host_->unavailableText : host_->pictureText);
}

bool NoteImageEmbedView::drawPicture(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& colors = UiTheme::instance().theme().colorScheme;
  const double w = layout_.width;
  const double h = layout_.height;
  cr->save();
  roundedRectPath(cr, w, h, 6, 6);
  cr->clip();
  if (pixbuf_) {
    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // -1 becomes 3, and 5 becomes 1.
    const int turns = ((image_.rotationQuarterTurns % 4) + 4) % 4;
    const bool sideways = turns % 2 == 1;
    const double pw = pixbuf_->get_width();
    const double ph = pixbuf_->get_height();
    // Scaling applies before the turn, so for a sideways picture the sides of the box are swapped.
    // A 400 x 200 picture turned once into a 100 x 200 box is measured against 200 x 100 and
    // scaled by 0.5.
    const double boxW = sideways ? h : w;
    const double boxH = sideways ? w : h;
    // The larger factor covers the whole box and the clip cuts the rest. A 400 x 400 picture in a
    // 200 x 100 box is scaled by 0.5 to 200 x 200 and loses 50 at the top and bottom.
    const double scale = std::max(boxW / pw, boxH / ph);
    // The origin moves to the middle of the box first, so that the turn and the scaling keep the
    // picture centred.
    cr->translate(w / 2, h / 2);
    cr->rotate(turns * M_PI / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, -pw / 2, -ph / 2);
    cr->paint();
  } else {
    setSourceArgb(cr,
                  colors.surfaceContainerHighest ? colors.surfaceContainerHighest : colors.surface);
    cr->paint();
    // While the picture is still loading only the plain fill is shown; the broken picture sign
    // waits until it is known to be missing.
    if (missing_) {
      auto layout = picture_.create_pango_layout(Glib::ustring(iconGlyph("broken_image")));
      Pango::FontDescription font(kIconFontFamily);
      font.set_absolute_size(32 * PANGO_SCALE);
      layout->set_font_description(font);
      int tw = 0, th = 0;
      layout->get_pixel_size(tw, th);
      setSourceArgb(cr, colors.onSurfaceVariant ? colors.onSurfaceVariant : colors.onSurface);
      cr->move_to((w - tw) / 2, (h - th) / 2);
      layout->show_in_cairo_context(cr);
    }
  }
  cr->restore();
  // The path is built again after restore(), so neither the clip nor the picture's turn and scale
  // affect the border.
  roundedRectPath(cr, w, h, 6, 6);
  setSourceArgb(cr, selectedHere() ? colors.primary : colors.outlineVariant);
  cr->set_line_width(1);
  cr->stroke();
  return true;
}

}  // namespace quorvel::ui
