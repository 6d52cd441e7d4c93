/*
 * Carries a sheet's edits to a save or a discard question, and draws the fields, close button and
 * body that such a sheet is made of. A leave request reaches the frame, which closes at once when
 * nothing changed, otherwise runs the save action and acts on its answer, asking before it
 * discards. The busy flag links the two sides: the frame sets it around a save, and the button
 * listens to it for its spinner. The frame must be bound to an open route before a request has any
 * effect. Field styles and the body's tint are refreshed by the theme's change signal.
 */
#include "app/ui/components/common/detail_sheet_frame.h"

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "app/common/debug_log.h"
#include "app/defines/task_colors.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

// Each combination of colours and density gets one provider, kept for the life of the process and
// shared by the fields that use it. Callers may therefore compare providers by pointer to see
// whether a look has changed.
Glib::RefPtr<Gtk::CssProvider> detailFieldStyle(color::Argb accent, color::Argb line, bool dense) {
  static std::map<std::tuple<color::Argb, color::Argb, bool>, Glib::RefPtr<Gtk::CssProvider>>
      styles;
  // A reference into the map: a new key inserts an empty pointer here, and the assignment below
  // fills that same entry.
  auto& provider = styles[{accent, line, dense}];
  if (provider) return provider;
  provider = Gtk::CssProvider::create();
  const std::string fields = "entry, textview, scrolledwindow";
  // The focused line is the border plus a half-pixel inner shadow: 1.5 px. A scroller draws the
  // line of the text view inside it, which keeps the padding.
  loadCssOrFallback(
      provider,
      fields + " { background-color: transparent; border-style: none none solid none; " +
          "border-width: 0 0 1px 0; border-color: " + color::cssColor(line) +
          "; border-radius: 4px 4px 0 0; box-shadow: none; padding: 0 0 " +
          (dense ? "8px" : "12px") + " 0; }\n" +
          "scrolledwindow { padding: 0; }\n"
          "entry:focus, textview:focus, scrolledwindow.focused { border-color: " +
          color::cssColor(accent) + "; box-shadow: inset 0 -0.5px 0 0 " + color::cssColor(accent) +
          "; }\n" + "entry:disabled, textview:disabled, scrolledwindow:disabled { border-color: " +
          color::cssColor(color::withAlpha(line, 0.6)) + "; }\n",
      "", "a sheet field's look");
  return provider;
}

}  // namespace

color::Argb detailFieldBorderColor(Brightness brightness) {
  return brightness == Brightness::dark ? color::withAlpha(0xFFFFFFFF, 0.32)
                                        : color::withAlpha(0xFF000000, 0.3);
}

// The slot keeps `tabTheme` as a plain pointer and reads it at each theme change, so the theme
// must live as long as the field.
void styleDetailField(Gtk::Widget& field, const TabTheme* tabTheme, bool dense) {
  // Shared because connecting copies the lambda: the call below and the connected copy must agree
  // on which provider the field has now.
  auto shown = std::make_shared<Glib::RefPtr<Gtk::CssProvider>>();
  auto apply = [&field, tabTheme, dense, shown] {
    const UiTheme& ui = UiTheme::instance();
    auto provider = detailFieldStyle(ui.effectiveTabTheme(tabTheme).accent,
                                     detailFieldBorderColor(ui.brightness()), dense);
    // A theme signal that leaves accent, line and density alone yields the same cached provider,
    // so the style context is not touched.
    if (provider == *shown) return;
    auto style = field.get_style_context();
    // The old provider goes first; otherwise each theme change would leave one more on the field.
    if (*shown) style->remove_provider(*shown);
    // One step above the application's priority, so these rules win over the application's own
    // style sheet.
    style->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    *shown = provider;
  };
  apply();
  // Tracked by the field: gone with it.
  UiTheme::instance().signalChanged().connect(sigc::track_obj(apply, field));
}

void styleDetailTextArea(Gtk::ScrolledWindow& scroller, Gtk::TextView& view,
                         const TabTheme* tabTheme, bool dense) {
  // A provider added to a style context styles that widget alone and not its children, so the view
  // and the scroller each need their own call.
  styleDetailField(view, tabTheme, dense);
  styleDetailField(scroller, tabTheme, dense);
  // Keyboard focus belongs to the text view, so the scroller does not match `:focus` itself; the
  // class carries the state over to it. The scroller is held by reference and must live as long as
  // the view can report focus.
  auto follow = [&scroller](bool focused) {
    if (focused)
      scroller.get_style_context()->add_class("focused");
    else
      scroller.get_style_context()->remove_class("focused");
    // False lets GTK's own focus handling go on, which the text cursor depends on.
    return false;
  };
  view.signal_focus_in_event().connect([follow](GdkEventFocus*) { return follow(true); });
  view.signal_focus_out_event().connect([follow](GdkEventFocus*) { return follow(false); });
}

void confirmDiscardChanges(Gtk::Widget& context, const TabTheme* tabTheme,
                           const CatalogHolder& catalog, std::function<void(bool)> done) {
  const AppLocalizations& l10n = catalog.l10n();
  // The answer has three states: confirmed, refused, or none when the dialog gives no choice.
  // Comparing with true folds the last two into false, so a dismissed question keeps the edits.
  showConfirmDialog(context,
                    ConfirmDialogParams{.message = l10n.discardChangesMessage(),
                                        .cancelLabel = l10n.discardChangesKeepEditing(),
                                        .confirmLabel = l10n.discardChangesConfirm(),
                                        .tabTheme = tabTheme},
                    [done = std::move(done)](std::optional<bool> answer) { done(answer == true); });
}

void DetailSheetFrame::setBusy(bool busy) {
  // Listeners hear real changes only; setting the same value twice emits nothing.
  if (busy_ == busy) return;
  busy_ = busy;
  busyChanged_.emit();
}

void DetailSheetFrame::saveAndClose() {
  // `open()` is also false before `bind`, which protects the calls to `close_` below: it is an
  // empty function until then, and calling it would throw.
  if (busy_ || !open()) return;
  // A missing `hasChanges` counts as no changes, so such a sheet closes without saving.
  if (!params_.hasChanges || !params_.hasChanges()) {
    close_();
    return;
  }
  // With changes but no way to store them, the user is asked about discarding instead.
  if (!params_.save) {
    discardAndClose();
    return;
  }
  // Set before the action runs, because it may answer at once and `finishSave` then has to find
  // the flag to clear.
  setBusy(true);
  // The answer may come after the sheet is gone, or more than once from a faulty action.
  auto answered = std::make_shared<bool>(false);
  // The weak pointer keeps a slow save from holding the frame alive; an answer that arrives after
  // the frame is gone is dropped.
  auto done = [weak = weak_from_this(), answered](DetailSheetSaveResult result) {
    if (*answered) return;
    *answered = true;
    if (auto self = weak.lock()) self->finishSave(result);
  };
  try {
    // If the action answers and then throws, the `failed` sent from the handler is ignored, since
    // the first answer has already been taken.
    params_.save(done);
  } catch (const std::exception& e) {
    debugLog(std::string("detail sheet: save failed: ") + e.what());
    done(DetailSheetSaveResult::failed);
  }
}

void DetailSheetFrame::finishSave(DetailSheetSaveResult result) {
  // Cleared before the switch: `discardAndClose` returns early while busy, so the `nothing` case
  // could not ask its question otherwise.
  setBusy(false);
  switch (result) {
    case DetailSheetSaveResult::saved:
    case DetailSheetSaveResult::rejected:
      return;
    case DetailSheetSaveResult::nothing:
      // The sheet may have been closed by other means while the save ran, so its state is tested
      // again.
      if (open()) discardAndClose();
      return;
    case DetailSheetSaveResult::failed:
      // A sheet that is gone has no overlay to look up, and without a catalog there is no text;
      // the failure then stays unreported.
      if (!open() || !sheet_ || !params_.catalog) return;
      if (AppOverlay* overlay = AppOverlay::of(*sheet_))
        overlay->snackBars().show(
            SnackBar{.text = params_.catalog->l10n().detailSheetSaveFailed()});
      return;
  }
}

void DetailSheetFrame::discardAndClose() {
  if (busy_ || !open()) return;
  if (!params_.hasChanges || !params_.hasChanges()) {
    close_();
    return;
  }
  // The question needs a widget to open over and a catalog for its texts. Lacking either, the
  // sheet stays open with its edits rather than losing them unasked.
  if (!sheet_ || !params_.catalog) return;
  confirmDiscardChanges(*sheet_, params_.tabTheme, *params_.catalog,
                        [weak = weak_from_this()](bool discard) {
                          // The user can take any time to answer, so both the frame and the open
                          // state are tested again before closing.
                          auto self = weak.lock();
                          if (discard && self && self->open()) self->close_();
                        });
}

void DetailSheetFrame::keepBeforeExit() {
  // A save that is already running is left to finish rather than started a second time.
  if (busy_ || !open() || !params_.save || !params_.hasChanges || !params_.hasChanges()) return;
  try {
    // Whatever it answers, nothing is asked or shown any more.
    (params_.saveAtExit ? params_.saveAtExit : params_.save)([](DetailSheetSaveResult) {});
  } catch (const std::exception& e) {
    // The exception is stopped here so that it cannot break into the closing of the window.
    debugLog(std::string("detail sheet: save at exit failed: ") + e.what());
  }
}

void DetailSheetFrame::leave() {
  if (params_.save)
    saveAndClose();
  else
    discardAndClose();
}

// The button shares ownership of the frame, so `frame_` is valid in every handler below.
DetailSheetCloseButton::DetailSheetCloseButton(std::shared_ptr<DetailSheetFrame> frame)
    : frame_(std::move(frame)) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("app-button-text");
  spinner_.set_size_request(18, 18);
  stack_.add(*Gtk::manage(new AppIcon("close", 20)), "idle");
  stack_.add(spinner_, "busy");
  add(stack_);
  if (frame_->params().catalog) {
    set_tooltip_text(frame_->params().catalog->l10n().dialogCloseTooltip());
    nameFromTooltip(*this);
  }
  longPress_ = Gtk::GestureLongPress::create(*this);
  // In the capture phase the gesture sees the press before the button's own handling does.
  longPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  longPress_->signal_pressed().connect([this](double, double) {
    longPressed_ = true;
    longPress();
  });
  // A new press clears the flag. Without this, a long press whose release fell outside the button,
  // and so gave no click, would swallow the next real tap.
  longPress_->signal_begin().connect([this](GdkEventSequence*) { longPressed_ = false; });
  signal_clicked().connect([this] {
    // The release that ends a long press is not a tap.
    if (longPressed_) {
      longPressed_ = false;
      return;
    }
    tap();
  });
  // The slot is bound to a trackable widget, so it is disconnected when the button is destroyed,
  // even if the frame lives on.
  frame_->signalBusyChanged().connect(sigc::mem_fun(*this, &DetailSheetCloseButton::refresh));
  // Must come before `refresh`: a stack does not switch to a child that is not itself visible.
  show_all();
  refresh();
}

void DetailSheetCloseButton::refresh() {
  const bool busy = frame_->busy();
  stack_.set_visible_child(busy ? "busy" : "idle");
  if (busy)
    spinner_.start();
  else
    spinner_.stop();
}

void DetailSheetCloseButton::tap() {
  if (!frame_->busy()) frame_->saveAndClose();
}

void DetailSheetCloseButton::longPress() {
  if (!frame_->busy()) frame_->discardAndClose();
}

DetailDialogBody::DetailDialogBody(Gtk::Widget& child, double width, double heightFactor,
                                   std::optional<color::Argb> background)
    : width_(width), heightFactor_(heightFactor), background_(background) {
  // Without a window of its own the body draws on its parent's, and its allocation is in that
  // window's coordinates.
  set_has_window(false);
  set_redraw_on_allocate(true);
  add(child);
  // Tracked by the widget: disconnected when it goes away.
  UiTheme::instance().signalChanged().connect(sigc::mem_fun(*this, &Gtk::Widget::queue_draw));
}

void DetailDialogBody::setBackground(std::optional<color::Argb> background) {
  background_ = background;
  // Background and tint key exclude each other: each setter clears the other's value, so the last
  // call decides.
  tintKey_.reset();
  queue_draw();
}

void DetailDialogBody::setTintKey(std::optional<int64_t> colorKey) {
  tintKey_ = colorKey;
  background_.reset();
  queue_draw();
}

std::optional<color::Argb> DetailDialogBody::tint() const {
  if (!tintKey_) return background_;
  // The palette is looked up by int. A key such as 2147483648, one above the largest 32-bit value,
  // gives no tint instead of being narrowed into some other key.
  if (*tintKey_ < INT32_MIN || *tintKey_ > INT32_MAX) return std::nullopt;
  const TaskColorScheme* scheme = taskColorForKey(static_cast<int>(*tintKey_));
  if (!scheme) return std::nullopt;
  return scheme->forBrightness(UiTheme::instance().brightness());
}

// Measured anew at each call, so a resized window is taken into account at the next layout.
// Without a toplevel the sheet's own width stands in and the height is 0.
layout::detail_sheet::Constraints DetailDialogBody::screenConstraints() const {
  const auto* top = const_cast<DetailDialogBody*>(this)->get_toplevel();
  const double w = top ? top->get_width() : width_;
  const double h = top ? top->get_height() : 0;
  return layout::detail_sheet::constraints(w, h, heightFactor_, width_);
}

Gtk::SizeRequestMode DetailDialogBody::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void DetailDialogBody::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child()) child->get_preferred_width(minimum, natural);
  const auto c = screenConstraints();
  const auto* top = const_cast<DetailDialogBody*>(this)->get_toplevel();
  const double screen = top ? top->get_width() : width_;
  // An infinite maximum width marks the screen that the sheet fills; otherwise the configured
  // width is wanted. The child's minimum still wins: a wanted 480 with a child that needs 500
  // gives 500.
  const double wanted = std::isinf(c.maxWidth) ? screen : width_;
  natural = std::max(minimum, static_cast<int>(wanted));
}

void DetailDialogBody::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                            int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child())
    child->get_preferred_height_for_width(width, minimum, natural);
  const auto c = screenConstraints();
  // A cap of 600 on a child with minimum 700 and natural 900 gives 600 for both: the natural
  // height is cut first, then the minimum is pulled down to it, since GTK requires minimum not to
  // exceed natural. A cap of zero or less is ignored.
  if (c.maxHeight > 0) natural = std::min(natural, static_cast<int>(c.maxHeight));
  minimum = std::min(minimum, natural);
}

void DetailDialogBody::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int w = 0, ignored = 0;
  // The height is asked for at the natural width, the one the sheet would like to have, not at the
  // minimum, where wrapped text would make it taller.
  get_preferred_width_vfunc(ignored, w);
  get_preferred_height_for_width_vfunc(w, minimum, natural);
}

void DetailDialogBody::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // The child gets the same rectangle without an offset, as both use the parent window's
  // coordinates.
  if (Gtk::Widget* child = get_child()) child->size_allocate(allocation);
}

bool DetailDialogBody::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (const auto color = tint()) {
    // The context may reach beyond the sheet (over the page behind it): fill the sheet's own
    // shape, the dialog's rounded panel, only.
    cr->save();
    // Cairo's origin is already the body's top left corner here, so the path starts at zero and
    // needs just the size.
    roundedRectPath(cr, get_allocated_width(), get_allocated_height(),
                    AppDialogStyle::kCornerRadius, AppDialogStyle::kCornerRadius);
    setSourceArgb(cr, color::withAlpha(*color, 0.82));
    cr->fill();
    cr->restore();
  }
  // Drawn after the tint, so that the child lies on top of it.
  return Gtk::Bin::on_draw(cr);
}

}  // namespace quorvel::ui
