/*
 * Builds the application's standard buttons and the round add button of a module page. An
 * AppButton stores its press callback, and one click handler connected at construction reads it at
 * each click, so the callback can be replaced later; an empty one makes the button insensitive.
 * The add button paints itself and turns a click, a long press or a secondary click into adding or
 * capturing. Both take colours from UiTheme and follow its change signal where a module colour is
 * shown.
 */
#include "app/ui/components/common/app_button.h"

#include <cmath>

#include "app/defines/app_dialog_style.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kAddButtonSize = 56;
constexpr int kAddIconSize = 28;

// Per-button colour through its own provider, so that it follows the module set.
void setButtonTextColor(Gtk::Button& button, color::Argb c) {
  // The provider is kept on the button under this key, so a later call reloads the same one rather
  // than stacking another.
  static constexpr const char* kKey = "quorvel-text-provider";
  GObject* object = G_OBJECT(button.gobj());
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(object, kKey));
  if (!provider) {
    provider = gtk_css_provider_new();
    // One step above application priority, so this colour wins over rules loaded at that priority,
    // whatever their selectors.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(button.gobj())),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The style context holds its own reference; the one from gtk_css_provider_new passes to the
    // button's data and is dropped with the button.
    g_object_set_data_full(object, kKey, provider, g_object_unref);
  }
  const std::string css =
      "button, button label { color: " + color::cssColor(c) + "; border-color: transparent; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

}  // namespace

AppButton::AppButton(const std::string& label, std::function<void()> onPressed,
                     AppButtonVariant variant)
    : Gtk::Button(label), variant_(variant), onPressed_(std::move(onPressed)) {
  init();
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, label);
}

AppButton::AppButton(Gtk::Widget& child, std::function<void()> onPressed, AppButtonVariant variant)
    : variant_(variant), onPressed_(std::move(onPressed)) {
  add(child);
  child.show();
  init();
  nameFromTooltip(*this);
}

// The callback is an empty lambda rather than null, because init() would turn a null one into an
// insensitive button.
AppButton* AppButton::forAction(const std::string& label, const std::string& detailedAction,
                                AppButtonVariant variant) {
  // The command runs through the button's action; the press callback has nothing left to do.
  auto* button = Gtk::manage(new AppButton(
      label, [] {}, variant));
  // From here GTK takes the sensitivity from the command's enabled state. The name is looked up
  // through the button's ancestors, so it may be set before there is a parent.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button->gobj()), detailedAction.c_str());
  return button;
}

AppButton* AppButton::forAction(Gtk::Widget& icon, const std::string& tooltip,
                                const std::string& detailedAction, AppButtonVariant variant) {
  auto* button = Gtk::manage(new AppButton(
      icon, [] {}, variant));
  button->set_tooltip_text(tooltip);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button->gobj()), detailedAction.c_str());
  return button;
}

void AppButton::setText(const std::string& label) {
  set_label(label);
  setAccessibleName(*this, label);
}

void AppButton::init() {
  // Indexed by the enum's value (filled 0, text 1, outlined 2), so the order here must match
  // AppButtonVariant.
  static constexpr const char* kClasses[] = {"app-button-filled", "app-button-text",
                                             "app-button-outlined"};
  get_style_context()->add_class(kClasses[static_cast<int>(variant_)]);
  set_sensitive(static_cast<bool>(onPressed_));
  signal_clicked().connect([this] {
    if (onPressed_) onPressed_();
  });
}

void AppButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  set_sensitive(static_cast<bool>(onPressed_));
}

// Works on any Gtk::Button. `set` is kept as a pointer and resolved again at each theme change, so
// it has to outlive the button.
void AppButton::moduleTextStyle(Gtk::Button& button, const TabTheme* set) {
  button.get_style_context()->add_class("app-button-text");
  auto apply = [&button, set] {
    setButtonTextColor(button, UiTheme::instance().effectiveTabTheme(set).accent);
  };
  apply();
  // Follows later changes of the colour style and brightness while the button lives.
  UiTheme::instance().signalChanged().connect(sigc::track_obj(apply, button));
}

void AppButton::redTextStyle(Gtk::Button& button) {
  button.get_style_context()->add_class("app-red-text");
}

AppButton* AppButton::moduleText(const std::string& label, std::function<void()> onPressed,
                                 const TabTheme* set) {
  auto* button = Gtk::manage(new AppButton(label, std::move(onPressed), AppButtonVariant::text));
  moduleTextStyle(*button, set);
  return button;
}

AppButton* AppButton::moduleText(Gtk::Widget& child, std::function<void()> onPressed,
                                 const TabTheme* set) {
  auto* button = Gtk::manage(new AppButton(child, std::move(onPressed), AppButtonVariant::text));
  moduleTextStyle(*button, set);
  return button;
}

AppButton* AppButton::redText(const std::string& label, std::function<void()> onPressed) {
  auto* button = Gtk::manage(new AppButton(label, std::move(onPressed), AppButtonVariant::text));
  redTextStyle(*button);
  return button;
}

AddButton::AddButton(std::function<void()> onAdd, std::function<void()> onCapture,
                     const TabTheme* tabTheme)
    : onAdd_(std::move(onAdd)), onCapture_(std::move(onCapture)), tabTheme_(tabTheme) {
  get_style_context()->add_class("app-add-button");
  nameFromTooltip(*this);
  set_relief(Gtk::RELIEF_NONE);
  // 56 + 16 = 72 a side, which leaves 8 around the circle for the shadow and the focus ring.
  set_size_request(kAddButtonSize + 16, kAddButtonSize + 16);
  set_app_paintable(true);
  auto* plus = Gtk::manage(new AppIcon("add", kAddIconSize, 0xFFFFFFFF));
  add(*plus);
  plus->show();
  signal_clicked().connect([this] {
    // The release that ends a long press can still arrive as a click; the flag swallows that one,
    // or both actions would run.
    if (longPressed_) {
      longPressed_ = false;
      return;
    }
    tap();
  });
  // A GTK 3 widget does not own its gestures, so the member reference keeps this one working.
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  longPress_->signal_pressed().connect([this](double, double) {
    longPressed_ = true;
    longPress();
  });
  // Tracked by the widget: disconnected when it goes away.
  UiTheme::instance().signalChanged().connect(sigc::mem_fun(*this, &Gtk::Widget::queue_draw));
}

void AddButton::setTabTheme(const TabTheme* tabTheme) {
  tabTheme_ = tabTheme;
  queue_draw();
}

const TabTheme& AddButton::shownTheme() const {
  return UiTheme::instance().effectiveTabTheme(tabTheme_);
}

// With addThenCapture a tap adds and a long press captures; otherwise the two swap. An empty
// callback makes the gesture do nothing.
void AddButton::tap() {
  const bool addFirst = UiTheme::instance().addButtonGesture() == AddButtonGesture::addThenCapture;
  auto& action = addFirst ? onAdd_ : onCapture_;
  if (action) action();
}

void AddButton::longPress() {
  const bool addFirst = UiTheme::instance().addButtonGesture() == AddButtonGesture::addThenCapture;
  auto& action = addFirst ? onCapture_ : onAdd_;
  if (action) action();
}

bool AddButton::on_button_press_event(GdkEventButton* event) {
  // GTK follows the second press of a double click with an extra GDK_2BUTTON_PRESS; the type test
  // leaves it out, so one press runs one action.
  if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
    longPress();
    return true;
  }
  ink_.forward(*this, [this](double) { queue_draw(); });
  return Gtk::Button::on_button_press_event(event);
}

bool AddButton::on_button_release_event(GdkEventButton* event) {
  ink_.reverse(*this, [this](double) { queue_draw(); });
  return Gtk::Button::on_button_release_event(event);
}

bool AddButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const TabTheme& set = shownTheme();
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double r = kAddButtonSize / 2.0;
  // The centre sits higher by half the shadow's drop of 3: in a height of 72, at 34.5.
  const double cx = w / 2, cy = h / 2 - 1.5;
  // Shadow: 0x44000000, 3 down, blur radius 8, as a few widening translucent rings.
  for (int i = 4; i >= 1; --i) {
    // Radii 36, 34, 32 and 30 with alphas from 0.267 / 5 up to 0.267 / 2, where 0.267 is 0x44 /
    // 255. The discs overlap, so the shadow darkens towards the circle.
    cr->begin_new_path();
    cr->arc(cx, cy + 3, r + i * 2, 0, 2 * M_PI);
    setSourceArgb(cr, color::withAlpha(AppDialogStyle::kAddButtonShadow, 0.267 / (i + 1)));
    cr->fill();
  }
  cr->begin_new_path();
  cr->arc(cx, cy, r, 0, 2 * M_PI);
  auto gradient = Cairo::LinearGradient::create(cx - r, cy - r, cx + r, cy + r);
  auto stop = [&](double offset, color::Argb c) {
    gradient->add_color_stop_rgba(offset, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                  color::blueOf(c) / 255.0, color::alphaOf(c) / 255.0);
  };
  stop(0, set.gradient[0]);
  stop(1, set.gradient[1]);
  cr->set_source(gradient);
  // Keeps the circle as the path for the ink; begin_new_path() drops it before the focus ring is
  // stroked.
  cr->fill_preserve();
  // The ink stays inside the circle: hover tint, then the press fading in over 200 ms.
  const double ink =
      (get_state_flags() & Gtk::STATE_FLAG_PRELIGHT ? 0.08 : 0.0) + 0.16 * ink_.value();
  // Hover and an ink value of 1 together give 0.08 + 0.16 = 0.24 white.
  if (ink > 0) {
    cr->set_source_rgba(1, 1, 1, ink);
    cr->fill_preserve();
  }
  cr->begin_new_path();
  // Reached by keyboard: a ring in the page's accent, clear of the circle, shows where the focus
  // is.
  if (has_visible_focus()) {
    cr->arc(cx, cy, r + 4, 0, 2 * M_PI);
    setSourceArgb(cr, UiTheme::instance().theme().colorScheme.primary);
    cr->set_line_width(2.5);
    cr->stroke();
  }
  // The base class's drawing is not called, so the plus has to be drawn here.
  if (Gtk::Widget* child = get_child()) propagate_draw(*child, cr);
  return true;
}

}  // namespace quorvel::ui
