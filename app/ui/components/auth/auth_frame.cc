/*
 * Draws and lays out the frame of the screens before a session: a branding panel beside or above a
 * scrolling form, with a submit button and an error line for that form. The size allocation drives
 * it all: AuthFrame compares width with height, applies the shape, which sets the panel's padding
 * and the form's margins, and then allocates both children. The panel and the button paint
 * themselves with Cairo, so their texts are given to assistive technology separately. The form
 * belongs to the caller and is handed back when the frame is destroyed.
 */
#include "app/ui/components/auth/auth_frame.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/asset_paths.h"
#include "app/ui/components/common/cairo_paint.h"

namespace quorvel::ui {

namespace {

// The panel's colours are the button's with a lower alpha, 212 and 224 of 255, so that the cover
// picture shows through the gradient.
constexpr color::Argb kPanelFrom = 0xD4398BFFu;
constexpr color::Argb kPanelTo = 0xE00945A6u;
constexpr color::Argb kButtonFrom = 0xFF398BFFu;
constexpr color::Argb kButtonTo = 0xFF0945A6u;
constexpr color::Argb kShadow = 0x66000000u;
constexpr double kShadowDrop = 3;
constexpr double kShadowBlur = 14;
constexpr double kIconGap = 12;
constexpr char kWordMark[] = "Quorvel";

// Decoded once; none when the build left the picture out (the gradient alone then).
Glib::RefPtr<Gdk::Pixbuf> picture(const char* name) {
  try {
    return Gdk::Pixbuf::create_from_file((assetsDirectory() / "images" / name).string());
  } catch (const Glib::Error&) {
    return {};
  }
}

const Glib::RefPtr<Gdk::Pixbuf>& coverPicture() {
  // An empty result is cached as well: if the picture cannot be read on the first draw, it is not
  // tried again while the process runs.
  static const Glib::RefPtr<Gdk::Pixbuf> cover = picture("mainbg.png");
  return cover;
}

const Glib::RefPtr<Gdk::Pixbuf>& whiteIcon() {
  static const Glib::RefPtr<Gdk::Pixbuf> icon = picture("icon_large_white.png");
  return icon;
}

// Only sets the source, running from the top left to the bottom right corner; the caller then
// paints or fills with it.
void diagonal(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, color::Argb from,
              color::Argb to) {
  auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
  for (auto [offset, c] : {std::pair{0.0, from}, std::pair{1.0, to}}) {
    gradient->add_color_stop_rgba(offset, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                  color::blueOf(c) / 255.0, color::alphaOf(c) / 255.0);
  }
  cr->set_source(gradient);
}

// White text over a soft dark shadow; the blur is drawn as rings of faint copies.
void drawShadowed(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& text,
                  double x, double y) {
  constexpr int kRings = 3;
  constexpr int kSteps = 8;
  // The shadow's 0.4 is spread over 24 copies and raised by 2.2, about 0.037 each. Where all of
  // them overlap they add up to roughly 0.59.
  const double alpha = color::alphaOf(kShadow) / 255.0 / (kRings * kSteps) * 2.2;
  for (int ring = 1; ring <= kRings; ++ring) {
    // The rings have radii of about 2.3, 4.7 and 7, the outermost being half the blur.
    const double radius = kShadowBlur / 2 * ring / kRings;
    for (int step = 0; step < kSteps; ++step) {
      const double angle = 2 * M_PI * step / kSteps;
      cr->move_to(x + radius * std::cos(angle), y + kShadowDrop + radius * std::sin(angle));
      cr->set_source_rgba(0, 0, 0, alpha);
      text->show_in_cairo_context(cr);
    }
  }
  // The white text comes last, on top of its shadow.
  cr->move_to(x, y);
  cr->set_source_rgba(1, 1, 1, 1);
  text->show_in_cairo_context(cr);
}

}  // namespace

AuthBrandingPanel::AuthBrandingPanel(std::string title, bool compact,
                                     std::optional<Gtk::Border> padding)
    : title_(std::move(title)), compact_(compact), padding_(padding) {
  set_name("auth-branding-panel");
  set_hexpand(true);
  set_vexpand(true);
  setAccessible(*this, ATK_ROLE_HEADING, title_);
}

void AuthBrandingPanel::setTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  setAccessibleName(*this, title_);
  queue_draw();
}

void AuthBrandingPanel::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  queue_draw();
}

Gtk::Border AuthBrandingPanel::padding() const {
  // A padding given from outside wins over the one derived from compact_.
  if (padding_) return *padding_;
  const int side = compact_ ? 24 : 40;
  Gtk::Border border;
  border.set_left(side);
  border.set_right(side);
  border.set_top(side);
  border.set_bottom(side);
  return border;
}

void AuthBrandingPanel::setPadding(std::optional<Gtk::Border> padding) {
  padding_ = padding;
  queue_draw();
}

bool AuthBrandingPanel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (const auto& cover = coverPicture()) {
    // Scaled to cover: the whole area filled, the overflow cut evenly.
    const double scale = std::max(w / cover->get_width(), h / cover->get_height());
    cr->save();
    cr->rectangle(0, 0, w, h);
    cr->clip();
    // A 1200 x 800 picture on a 600 x 800 panel has scale 1 and shift (600 - 1200) / 2 = -300,
    // losing 300 on each side. The shift comes before the scaling because it is in panel pixels.
    cr->translate((w - cover->get_width() * scale) / 2, (h - cover->get_height() * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, cover, 0, 0);
    cr->paint();
    cr->restore();
  }
  // Painted over the picture, or alone when there is none.
  diagonal(cr, w, h, kPanelFrom, kPanelTo);
  cr->paint();

  const Gtk::Border pad = padding();
  // Clamped, because the padding can exceed a very small allocation.
  const double innerW = std::max(0.0, w - pad.get_left() - pad.get_right());
  const double innerH = std::max(0.0, h - pad.get_top() - pad.get_bottom());

  // The word mark fitted to its height: measured once at a large size, then scaled.
  auto mark = create_pango_layout(kWordMark);
  Pango::FontDescription markFont = get_style_context()->get_font();
  markFont.set_weight(Pango::WEIGHT_BOLD);
  markFont.set_absolute_size(100 * PANGO_SCALE);
  mark->set_font_description(markFont);
  Pango::Rectangle ink;
  Pango::Rectangle logical;
  mark->get_pixel_extents(ink, logical);
  // The ink height is that of the drawn letters, without the font's line spacing. An ink of 72 at
  // size 100 with a target of 36 gives 0.5, so the font becomes 50. An empty ink keeps size 100
  // and avoids a division by zero.
  const double markScale = ink.get_height() > 0 ? wordMarkHeight(compact_) / ink.get_height() : 1;
  markFont.set_absolute_size(std::max(1.0, 100 * markScale) * PANGO_SCALE);
  mark->set_font_description(markFont);
  // Measured again, since the row below needs the extents at the final size.
  mark->get_pixel_extents(ink, logical);

  const auto& icon = whiteIcon();
  const double iconH = iconHeight(compact_);
  // Follows the picture's proportions; without a picture both the width and the gap after it are
  // zero.
  const double iconW = icon ? iconH * icon->get_width() / icon->get_height() : 0;
  const double rowW = iconW + (icon ? kIconGap : 0) + logical.get_width();
  const double rowH = std::max(iconH, static_cast<double>(logical.get_height()));
  // The row shrinks to fit the width.
  const double rowScale = rowW > innerW && rowW > 0 ? innerW / rowW : 1;

  auto title = create_pango_layout(title_);
  Pango::FontDescription titleFont = get_style_context()->get_font();
  titleFont.set_weight(Pango::WEIGHT_BOLD);
  // In points, unlike the absolute size of the word mark, so the title follows the font
  // resolution.
  titleFont.set_size((compact_ ? 24 : 30) * PANGO_SCALE);
  title->set_font_description(titleFont);
  title->set_alignment(Pango::ALIGN_CENTER);
  // Wraps the title within the padding. The centring also refers to this width, which is why the
  // title is later drawn from the left padding edge.
  title->set_width(static_cast<int>(innerW * PANGO_SCALE));
  title->set_wrap(Pango::WRAP_WORD_CHAR);
  int titleW = 0;
  int titleH = 0;
  title->get_pixel_size(titleW, titleH);

  const double gap = compact_ ? 14 : 18;
  const double columnH = rowH * rowScale + gap + titleH;
  // When the column is taller than the space, the offset is negative and the overflow is split:
  // 140 in 120 starts 10 above the padding edge.
  double y = pad.get_top() + (innerH - columnH) / 2;

  cr->save();
  // The scaled width is used here because the translation happens before the scaling.
  cr->translate(pad.get_left() + (innerW - rowW * rowScale) / 2, y);
  cr->scale(rowScale, rowScale);
  if (icon) {
    cr->save();
    cr->translate(0, (rowH - iconH) / 2);
    cr->scale(iconH / icon->get_height(), iconH / icon->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, icon, 0, 0);
    cr->paint();
    cr->restore();
  }
  // Still under the row's scale, so the positions are unscaled and the shadow shrinks along with
  // the letters.
  drawShadowed(cr, mark, iconW + (icon ? kIconGap : 0), (rowH - logical.get_height()) / 2);
  cr->restore();

  y += rowH * rowScale + gap;
  drawShadowed(cr, title, pad.get_left(), y);
  return true;
}

AuthSubmitButton::AuthSubmitButton(std::string label, std::function<void()> onPressed)
    : label_(std::move(label)), onPressed_(std::move(onPressed)) {
  set_name("auth-submit-button");
  get_style_context()->add_class("auth-submit-button");
  set_size_request(-1, kHeight);
  set_hexpand(true);
  setAccessibleName(*this, label_);
}

void AuthSubmitButton::setLabelText(std::string label) {
  label_ = std::move(label);
  setAccessibleName(*this, label_);
  queue_draw();
}

void AuthSubmitButton::setLoading(bool loading) {
  // Without this return, a repeated true would register a second tick callback and lose the id of
  // the first.
  if (loading == loading_) return;
  loading_ = loading;
  set_opacity(loading_ ? 0.65 : 1.0);
  if (loading_) {
    // Runs only while loading. The frame time is in microseconds: 12,250,000 becomes 12.25, whose
    // fraction 0.25 is a quarter turn.
    spinnerTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      // One turn a second.
      spinnerPhase_ = std::fmod(clock->get_frame_time() / 1e6, 1.0);
      queue_draw();
      return true;
    });
  } else if (spinnerTick_) {
    remove_tick_callback(spinnerTick_);
    // Zero stands for no callback registered.
    spinnerTick_ = 0;
  }
  queue_draw();
}

void AuthSubmitButton::on_clicked() {
  // The button stays sensitive while loading; this is what keeps a second press from submitting
  // again.
  if (loading_ || !onPressed_) return;
  onPressed_();
}

bool AuthSubmitButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  roundedRectPath(cr, w, h, 4, 4);
  diagonal(cr, w, h, kButtonFrom, kButtonTo);
  cr->fill();
  if (loading_) {
    constexpr double kSpinner = 20;
    cr->set_source_rgba(1, 1, 1, 1);
    cr->set_line_width(2);
    // The radius of 9 plus half the line width of 2 fills the 20 pixel spinner exactly.
    progressArc(cr, w / 2, h / 2, kSpinner / 2 - 1, spinnerPhase_);
  } else {
    auto text = create_pango_layout(label_);
    Pango::FontDescription font = get_style_context()->get_font();
    font.set_weight(Pango::WEIGHT_SEMIBOLD);
    font.set_size(15 * PANGO_SCALE);
    text->set_font_description(font);
    text->set_ellipsize(Pango::ELLIPSIZE_END);
    // Leaves 8 pixels on either side, matching the start position below; longer labels end in an
    // ellipsis.
    text->set_width(static_cast<int>(std::max(0.0, w - 16) * PANGO_SCALE));
    text->set_alignment(Pango::ALIGN_CENTER);
    int textW = 0;
    int textH = 0;
    text->get_pixel_size(textW, textH);
    cr->move_to(8, (h - textH) / 2);
    cr->set_source_rgba(1, 1, 1, 1);
    text->show_in_cairo_context(cr);
  }
  if (has_visible_focus()) {
    cr->set_source_rgba(1, 1, 1, 0.9);
    cr->set_line_width(2);
    cr->save();
    cr->translate(3, 3);
    roundedRectPath(cr, w - 6, h - 6, 2, 2);
    // restore() undoes the translation but not the path, which Cairo keeps outside the saved
    // state. The ring therefore stays 3 pixels inside the edge.
    cr->restore();
    cr->stroke();
  }
  return true;
}

void styleAuthField(Gtk::Entry& entry) {
  entry.get_style_context()->add_class("auth-field");
  entry.set_input_hints(entry.get_input_hints() | Gtk::INPUT_HINT_NO_SPELLCHECK);
  // Enter then raises just the entry's own activate signal and leaves the window's default widget
  // alone.
  entry.set_activates_default(false);
}

void setAuthFieldInvalid(Gtk::Entry& entry, bool invalid) {
  if (invalid) {
    entry.get_style_context()->add_class("error");
  } else {
    entry.get_style_context()->remove_class("error");
  }
}

AuthErrorLine::AuthErrorLine() {
  set_name("auth-error-line");
  get_style_context()->add_class("auth-error-line");
  set_justify(Gtk::JUSTIFY_CENTER);
  set_line_wrap(true);
  set_xalign(0.5);
  Pango::AttrList attributes;
  auto size = Pango::Attribute::create_attr_size(13 * PANGO_SCALE);
  attributes.insert(size);
  set_attributes(attributes);
  // The frame calls show_all() on its form; without this flag an empty line would appear there.
  set_no_show_all(true);
  hide();
}

void AuthErrorLine::setError(const std::string& text) {
  set_text(text);
  set_visible(!text.empty());
}

// Both children are parented by hand and listed in children_, through which the container finds
// them. The last call gives the portrait shape until the first allocation; its signal reaches
// nobody, as no listener can be connected yet.
AuthFrame::AuthFrame(const std::string& title, Gtk::Widget& form) : panel_(title), form_(form) {
  set_name("auth-frame");
  set_has_window(false);
  set_hexpand(true);
  set_vexpand(true);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_name("auth-form-scroller");
  column_.set_name("auth-form-column");
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.pack_start(form_, false, false);
  scroller_.add(column_);
  panel_.set_parent(*this);
  scroller_.set_parent(*this);
  children_[0] = GTK_WIDGET(panel_.gobj());
  children_[1] = GTK_WIDGET(scroller_.gobj());
  panel_.show();
  scroller_.show_all();
  applyShape(false);
}

AuthFrame::~AuthFrame() {
  // Emptied first, so that forall_vfunc() visits nothing while the children are being detached.
  children_[0] = children_[1] = nullptr;
  // The form belongs to the caller.
  if (form_.get_parent() == &column_) column_.remove(form_);
  panel_.unparent();
  scroller_.unparent();
}

void AuthFrame::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // Slots are null after a removal and during destruction.
  for (GtkWidget* child : children_) {
    if (child) callback(child, data);
  }
}

// The frame accepts no further children, as child_type_vfunc() also reports.
void AuthFrame::on_add(Gtk::Widget*) {}

void AuthFrame::on_remove(Gtk::Widget* widget) {
  for (GtkWidget*& child : children_) {
    if (widget && child == GTK_WIDGET(widget->gobj())) {
      widget->unparent();
      // Clears the slot so that a later walk does not touch the detached widget.
      child = nullptr;
    }
  }
}

GType AuthFrame::child_type_vfunc() const { return G_TYPE_NONE; }

Gtk::SizeRequestMode AuthFrame::get_request_mode_vfunc() const {
  // Neither request depends on the other dimension; the shape is settled only at allocation.
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void AuthFrame::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int formMin = 0;
  int formNat = 0;
  scroller_.get_preferred_width(formMin, formNat);
  minimum = formMin;
  // In landscape the form gets two fifths of the width, so its natural width is multiplied by 5 /
  // 2: a form of 400 asks for 1000, leaving 600 for the panel.
  natural = std::max(formNat * 5 / 2, formMin);
}

void AuthFrame::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int formMin = 0;
  int formNat = 0;
  scroller_.get_preferred_height(formMin, formNat);
  minimum = formMin;
  // Asks for the portrait arrangement, strip above form. The minimum is the scroller's alone,
  // since the form can scroll vertically.
  natural = std::max(formNat, kPortraitStrip + formNat);
}

void AuthFrame::applyShape(bool landscape) {
  // shaped_ lets the very first call through although landscape_ may already match. Later calls
  // with the same shape stop here, so ordinary allocations neither set margins again nor emit the
  // signal.
  const bool changed = !shaped_ || landscape != landscape_;
  shaped_ = true;
  landscape_ = landscape;
  if (!changed) return;
  panel_.setCompact(!landscape_);
  if (landscape_) {
    panel_.setPadding(std::nullopt);
    column_.set_margin_start(36);
    column_.set_margin_end(36);
    column_.set_margin_top(28);
    column_.set_margin_bottom(28);
  } else {
    Gtk::Border strip;
    strip.set_left(24);
    strip.set_right(24);
    strip.set_top(20);
    strip.set_bottom(20);
    panel_.setPadding(strip);
    column_.set_margin_start(28);
    column_.set_margin_end(28);
    column_.set_margin_top(28);
    column_.set_margin_bottom(32);
  }
  shapeChanged_.emit(landscape_);
}

void AuthFrame::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const int x = allocation.get_x();
  const int y = allocation.get_y();
  const int w = allocation.get_width();
  const int h = allocation.get_height();
  // Comes before the children are measured, because the margins it sets change their requests. A
  // square area counts as portrait.
  applyShape(w > h);
  Gtk::Allocation panel;
  Gtk::Allocation form;
  if (landscape_) {
    // The form takes what integer division leaves: 1001 splits into 600 and 401.
    const int panelW = w * 3 / 5;
    panel = Gtk::Allocation(x, y, panelW, h);
    form = Gtk::Allocation(x + panelW, y, w - panelW, h);
  } else {
    // Limited to the available height, so the form's height cannot become negative.
    const int strip = std::min(kPortraitStrip, h);
    panel = Gtk::Allocation(x, y, w, strip);
    form = Gtk::Allocation(x, y + strip, w, h - strip);
  }
  int minimum = 0;
  int natural = 0;
  // The results are not used: GTK expects a widget's preferred size to be queried before it is
  // allocated and warns otherwise. The scroller below is treated the same way.
  panel_.get_preferred_width(minimum, natural);
  panel_.get_preferred_height(minimum, natural);
  panel_.size_allocate(panel);
  scroller_.get_preferred_width(minimum, natural);
  scroller_.get_preferred_height(minimum, natural);
  scroller_.size_allocate(form);
}

}  // namespace quorvel::ui
