/*
 * Collects digits from key taps and the keyboard into one string and hands it over when it reaches
 * the set length. Both inputs meet in typeDigit() and backspace(), which ignore input while the
 * pad is disabled. Changes to the entry, the error or the enabled state end in refresh(), which
 * brings the widgets into line, while the dots are painted from the same fields. The entry is
 * cleared before the callback runs, so the owner can set a message, disable the pad or ask for
 * another PIN from inside it.
 */
#include "app/ui/components/app_lock/pin_pad.h"

#include <cmath>
#include <string>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

// A dot with its gap on both sides takes 14 + 2 * 7 = 28 pixels, so six dots need 168.
constexpr double kDot = 14;
constexpr double kDotGap = 7;
constexpr int kKeyWidth = 64, kKeyHeight = 56, kCellWidth = 80, kCellHeight = 64;

// The minimum sizes repeat kKeyWidth and kKeyHeight and must change with them; the radius is half
// the height, which rounds the ends fully.
const char* kKeyCss =
    ".pin-key { border-radius: 28px; min-width: 64px; min-height: 56px; padding: 0; }";

void styleKey(Gtk::Button& key) {
  // One provider serves every key. Its priority, one above the application level, lets these rules
  // win over style sheets added at that level.
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(kKeyCss);
    return css;
  }();
  key.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  key.get_style_context()->add_class("pin-key");
  key.set_relief(Gtk::RELIEF_NONE);
  key.set_size_request(kKeyWidth, kKeyHeight);
  key.set_halign(Gtk::ALIGN_CENTER);
  key.set_valign(Gtk::ALIGN_CENTER);
}

std::string countText(int entered, int length) {
  return std::to_string(entered) + " / " + std::to_string(length);
}

}  // namespace

PinPad::PinPad(std::function<void(std::string)> onCompleted, int length,
               std::string backspaceTooltip)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onCompleted_(std::move(onCompleted)), length_(length) {
  get_style_context()->add_class("pin-pad");
  set_halign(Gtk::ALIGN_CENTER);

  // The dots take the keyboard focus; assistive technology reads how many digits are in.
  dots_.set_size_request(static_cast<int>(length_ * (kDot + 2 * kDotGap)), 28);
  dots_.set_halign(Gtk::ALIGN_CENTER);
  dots_.set_can_focus(true);
  dots_.add_events(Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK);
  dots_.signal_button_press_event().connect([this](GdkEventButton*) {
    dots_.grab_focus();
    return false;
  }, false);
  dots_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
    const double top = (dots_.get_allocated_height() - kDot) / 2;
    // Centres the row: six dots in a width of 200 start at (200 - 168) / 2 = 16, with centres at
    // 30, 58 and so on.
    const double left = (dots_.get_allocated_width() - length_ * (kDot + 2 * kDotGap)) / 2;
    for (int i = 0; i < length_; ++i) {
      const double cx = left + kDotGap + kDot / 2 + i * (kDot + 2 * kDotGap);
      const double cy = top + kDot / 2;
      cr->begin_new_sub_path();
      // The radius is cut by half the line width, so the outline's outer edge lies exactly at kDot
      // / 2.
      cr->arc(cx, cy, kDot / 2 - 0.75, 0, 2 * M_PI);
      if (i < enteredCount()) {
        setSourceArgb(cr, scheme.primary);
        // Keeps the path, which the outline below still strokes.
        cr->fill_preserve();
      }
      setSourceArgb(cr, errorText_ ? scheme.error : scheme.outline);
      cr->set_line_width(1.5);
      cr->stroke();
    }
    if (dots_.has_focus()) {
      auto style = dots_.get_style_context();
      style->render_focus(cr, 0, 0, dots_.get_allocated_width(), dots_.get_allocated_height());
    }
    return true;
  });
  pack_start(dots_, Gtk::PACK_SHRINK);

  // The height is reserved even without a message, so the keys stay put when a short one appears.
  error_.set_size_request(-1, 40);
  wrapCentred(error_);
  error_.set_max_width_chars(36);
  error_.set_halign(Gtk::ALIGN_CENTER);
  error_.set_valign(Gtk::ALIGN_CENTER);
  error_.get_style_context()->add_class("pin-pad-error");
  pack_start(error_, Gtk::PACK_SHRINK);

  keys_.set_halign(Gtk::ALIGN_CENTER);
  keys_.set_row_homogeneous(true);
  keys_.set_column_homogeneous(true);
  auto cell = [](Gtk::Widget& child) {
    auto* box = Gtk::manage(new Gtk::Box());
    box->set_size_request(kCellWidth, kCellHeight);
    box->set_center_widget(child);
    return box;
  };
  for (int digit = 0; digit <= 9; ++digit) {
    Gtk::Button& key = digitKeys_[digit];
    const char symbol = static_cast<char>('0' + digit);
    auto* label = Gtk::manage(new Gtk::Label(std::string(1, symbol)));
    setLabelFont(*label, 24, 400);
    key.add(*label);
    styleKey(key);
    setAccessibleName(key, std::string(1, symbol));
    key.signal_clicked().connect([this, symbol] { typeDigit(symbol); });
    if (digit == 0) {
      keys_.attach(*cell(key), 1, 3);
    } else {
      // Digit 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, the middle of the pad; 0 is placed
      // apart, under 8.
      keys_.attach(*cell(key), (digit - 1) % 3, (digit - 1) / 3);
    }
  }
  auto* icon = Gtk::manage(new AppIcon("backspace", 24));
  backspaceKey_.add(*icon);
  styleKey(backspaceKey_);
  nameFromTooltip(backspaceKey_);
  setBackspaceTooltip(backspaceTooltip);
  backspaceKey_.signal_clicked().connect([this] { backspace(); });
  // Sized even when empty, which keeps the cell left of 0 in place.
  leadingCell_.set_size_request(kCellWidth, kCellHeight);
  keys_.attach(leadingCell_, 0, 3);
  keys_.attach(*cell(backspaceKey_), 2, 3);
  pack_start(keys_, Gtk::PACK_SHRINK);

  show_all_children();
  refresh();
}

PinPad::~PinPad() = default;

// Anything but a digit throws std::out_of_range: a character below '0' turns into a huge index.
Gtk::Button& PinPad::key(char digit) { return digitKeys_.at(static_cast<size_t>(digit - '0')); }

void PinPad::setBackspaceTooltip(const std::string& tooltip) {
  backspaceKey_.set_tooltip_text(tooltip);
}

void PinPad::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  refresh();
}

void PinPad::setErrorText(std::optional<std::string> text) {
  errorText_ = std::move(text);
  refresh();
}

void PinPad::setLeading(Gtk::Widget* leading) {
  // The previous control has to leave before another can become the centre widget; with nullptr
  // the cell just stays empty.
  for (Gtk::Widget* child : leadingCell_.get_children()) leadingCell_.remove(*child);
  if (leading) {
    leadingCell_.set_center_widget(*leading);
    leading->show();
  }
}

void PinPad::typeDigit(char digit) {
  if (!enabled_ || digit < '0' || digit > '9' || enteredCount() >= length_) return;
  entered_.push_back(digit);
  if (enteredCount() < length_) {
    refresh();
    return;
  }
  // A moved-from string has unspecified contents, hence the explicit clear before refresh() counts
  // the digits.
  std::string pin = std::move(entered_);
  entered_.clear();
  refresh();
  // Last: the callback may take the pad away.
  if (onCompleted_) onCompleted_(std::move(pin));
}

void PinPad::backspace() {
  if (!enabled_ || entered_.empty()) return;
  entered_.pop_back();
  refresh();
}

void PinPad::takeFocus() { dots_.grab_focus(); }

// Key presses reach the pad from whichever child has the focus. Shortcuts with Ctrl, Alt or Super
// pass on untouched. Digits and Backspace are consumed even while the pad is disabled, though they
// then change nothing.
bool PinPad::on_key_press_event(GdkEventKey* event) {
  constexpr auto kShortcutModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  if (event->state & kShortcutModifiers) return Gtk::Box::on_key_press_event(event);
  if (event->keyval == GDK_KEY_BackSpace) {
    backspace();
    return true;
  }
  // Going through Unicode makes the numeric keypad's digits count like those of the main row.
  const guint32 character = gdk_keyval_to_unicode(event->keyval);
  if (character >= '0' && character <= '9') {
    typeDigit(static_cast<char>(character));
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

// Takes the focus whenever the pad appears, so a PIN can be typed without a click first.
void PinPad::on_map() {
  Gtk::Box::on_map();
  takeFocus();
}

void PinPad::refresh() {
  // Read anew on each refresh, so the error text takes the colour of the theme in force at that
  // moment.
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  error_.set_text(errorText_.value_or(""));
  styleLabel(error_, 12, scheme.error);
  for (Gtk::Button& key : digitKeys_) key.set_sensitive(enabled_);
  backspaceKey_.set_sensitive(enabled_);
  setAccessible(dots_, ATK_ROLE_LABEL, countText(enteredCount(), length_));
  dots_.queue_draw();
}

}  // namespace quorvel::ui
