#pragma once

#include <gtkmm.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/app_dialog_style.h"
#include "app/defines/tab_themes.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/route_handle.h"

namespace quorvel::ui {

// The application's dialog surface: translucent, tinted with the module's colour set, radius 4.
// Without `child` it lays out title, content and actions like an alert; with `child` it is a plain
// frame around it.
struct AppDialogParams {
  std::string title;
  Gtk::Widget* content = nullptr;
  std::vector<Gtk::Widget*> actions;
  Gtk::Widget* child = nullptr;
  const TabTheme* tabTheme = nullptr;
  bool scrollable = false;
  std::optional<AppDialogStyle::Insets> contentPadding;  // default 24 left/right, 20 top, 24 bottom
  std::optional<AppDialogStyle::Insets> insetPadding;    // default: adaptive to the layout
  // A plain alert dialog: an opaque surface with the theme's dialog corners, never blurring what
  // lies behind it.
  bool plain = false;
};

class AppDialog : public Gtk::EventBox {
 public:
  explicit AppDialog(AppDialogParams params);

  // The inset padding of a dialog in a window of this width.
  static AppDialogStyle::Insets adaptiveInsetPadding(const Gtk::Widget& context,
                                                     double desktopHorizontal = 40);
  color::Argb backgroundColor() const;
  const AppDialogParams& params() const { return params_; }
  // A new title for a dialog laid out with one (a state that changes what the dialog says).
  void setTitle(const std::string& title);

  // Outside a modal route (which blurs the whole window) the dialog blurs what lies behind it
  // itself, from a snapshot of the window taken when it is shown or moved.
  bool blursOwnBackdrop() const { return static_cast<bool>(backdrop_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  bool onRoute() const;
  void scheduleBackdrop();
  void captureBackdrop();
  void afterPaint();

  AppDialogParams params_;
  Cairo::RefPtr<Cairo::ImageSurface> backdrop_;
  int backdropX_ = 0, backdropY_ = 0, overlayWidth_ = 0, overlayHeight_ = 0;
  bool capturing_ = false;
  sigc::connection backdropIdle_;
  Gtk::Label* title_ = nullptr;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ButtonBox actionRow_{Gtk::ORIENTATION_HORIZONTAL};
};

// The answer channel of one open dialog or sheet.
template <typename T>
using DialogHandle = RouteHandle<T, ModalRoute>;

template <typename T>
using DialogBuilder = std::function<Gtk::Widget*(DialogHandle<T>&)>;
template <typename T>
using DialogCallback = std::function<void(std::optional<T>)>;

namespace detail {
template <typename T>
std::shared_ptr<DialogHandle<T>> openRoute(Gtk::Widget& context, const DialogBuilder<T>& builder,
                                           DialogCallback<T> onResult, RouteOptions options) {
  auto handle = std::make_shared<DialogHandle<T>>();
  AppOverlay* overlay = AppOverlay::of(context);
  if (!overlay) {
    reportNoOverlay("a dialog");
    handle->answerWithoutRoute(std::move(onResult));
    return handle;
  }
  if (!options.owner) options.owner = PageRoute::of(context);
  Gtk::Widget* content = builder(*handle);
  auto* route = Gtk::manage(new ModalRoute(*overlay, *content, std::move(options),
                                           [weak = handle->weak()] { closeIfOpen(weak); }));
  attachRoute(handle, route, std::move(onResult));
  return handle;
}
}  // namespace detail

// Opens a dialog route in the overlay of `context`; `onResult` gets the value the dialog closes
// with, or none when it was dismissed. A barrier tap dismisses only when `barrierDismissible`.
// The callback form is the base of the awaitable one (`Task<std::optional<T>>`).
template <typename T>
std::shared_ptr<DialogHandle<T>> showAppDialog(Gtk::Widget& context, DialogBuilder<T> builder,
                                               DialogCallback<T> onResult,
                                               bool barrierDismissible = true) {
  RouteOptions options;
  options.barrierDismissible = barrierDismissible;
  options.transitionMs = AppDialogStyle::kDialogTransitionMs;
  return detail::openRoute<T>(context, builder, std::move(onResult), std::move(options));
}

// A raw dialog route: always dismissible by the barrier (unless `onBarrierTap` takes over),
// 240 ms transition.
template <typename T>
std::shared_ptr<DialogHandle<T>> showAppGeneralDialog(Gtk::Widget& context,
                                                      DialogBuilder<T> builder,
                                                      DialogCallback<T> onResult,
                                                      std::function<void()> onBarrierTap = {}) {
  RouteOptions options;
  options.barrierDismissible = true;
  options.transitionMs = AppDialogStyle::kGeneralDialogTransitionMs;
  options.onBarrierTap = std::move(onBarrierTap);
  options.enterScale = 0.88;
  return detail::openRoute<T>(context, builder, std::move(onResult), std::move(options));
}

// A plain alert dialog (an AppDialog built with `plain`): what lies behind only darkens, with no
// blur.
template <typename T>
std::shared_ptr<DialogHandle<T>> showAlertDialog(Gtk::Widget& context, DialogBuilder<T> builder,
                                                 DialogCallback<T> onResult) {
  RouteOptions options;
  options.transitionMs = AppDialogStyle::kDialogTransitionMs;
  options.blurBackdrop = false;
  return detail::openRoute<T>(context, builder, std::move(onResult), std::move(options));
}

// A header row for panels: the title and a compact close button that runs `onClose`.
class PanelDialogHeader : public Gtk::Box {
 public:
  PanelDialogHeader(const std::string& title, const std::string& closeTooltip,
                    std::function<void()> onClose);
  Gtk::Button& closeButton() { return close_; }
  void setTitle(const std::string& title) { title_.set_text(title); }

 private:
  Gtk::Label title_;
  Gtk::Button close_;
};

// A panel: an AppDialog around the builder's widget with the blue set, no scrolling and the
// detail-sheet insets, opened as a general dialog.
template <typename T>
std::shared_ptr<DialogHandle<T>> showPanelDialog(Gtk::Widget& context, DialogBuilder<T> builder,
                                                 DialogCallback<T> onResult) {
  return showAppGeneralDialog<T>(
      context,
      [builder = std::move(builder), &context](DialogHandle<T>& handle) -> Gtk::Widget* {
        AppDialogParams params;
        params.child = builder(handle);
        params.tabTheme = &TabThemes::blue;
        const bool compact = AppDialog::adaptiveInsetPadding(context).left < 40;
        params.insetPadding =
            AppDialogStyle::Insets{compact ? 0.0 : 32.0, 24, compact ? 0.0 : 32.0, 24};
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

// The bottom sheet panel: module-bar colour (at most 0.82 opaque), top corners radius 4, at most
// 640 wide, with an optional drag handle. A downward drag past a third of its height dismisses.
class AppBottomSheetSurface : public Gtk::EventBox {
 public:
  AppBottomSheetSurface(Gtk::Widget& child, bool showDragHandle);
  std::function<void()> onDraggedDown;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::DrawingArea handle_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  bool showDragHandle_;
};

template <typename T>
std::shared_ptr<DialogHandle<T>> showAppBottomSheet(Gtk::Widget& context, DialogBuilder<T> builder,
                                                    DialogCallback<T> onResult,
                                                    bool showDragHandle = false) {
  RouteOptions options;
  options.placement = RoutePlacement::bottom;
  options.barrierColor = kAppBarrierColor;
  options.transitionMs = 250;
  return detail::openRoute<T>(
      context,
      [builder = std::move(builder), showDragHandle](DialogHandle<T>& h) -> Gtk::Widget* {
        auto* surface = Gtk::manage(new AppBottomSheetSurface(*builder(h), showDragHandle));
        // A drag can end while the sheet fades out, after the handle is gone.
        surface->onDraggedDown = [weak = h.weak()] { closeIfOpen(weak); };
        return surface;
      },
      std::move(onResult), std::move(options));
}

// The awaitable form: `std::optional<T> answer = co_await awaitDialog<T>(open);` where `open`
// starts one of the show functions above with the callback it is given. Works from any coroutine
// type. The coroutine resumes from the main loop (never inside the widget handler that closed the
// dialog); if the coroutine is destroyed while waiting, the dialog is closed and nothing resumes.
template <typename T>
class DialogAwaiter {
 public:
  using Opener = std::function<std::shared_ptr<DialogHandle<T>>(DialogCallback<T>)>;

  explicit DialogAwaiter(Opener open) : open_(std::move(open)) {}
  DialogAwaiter(DialogAwaiter&&) = default;
  ~DialogAwaiter() {
    if (!state_) return;
    state_->abandoned = true;
    state_->resume.disconnect();
    if (auto handle = state_->handle.lock()) handle->close(std::nullopt);
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<State>();
    std::weak_ptr<State> weak = state_;
    state_->handle = open_([weak, waiting](std::optional<T> value) {
      auto state = weak.lock();
      if (!state || state->abandoned) return;
      state->result = std::move(value);
      state->resume = Glib::signal_idle().connect([weak, waiting] {
        if (auto s = weak.lock(); s && !s->abandoned) waiting.resume();
        return false;
      });
    });
  }
  std::optional<T> await_resume() {
    auto result = std::move(state_->result);
    state_.reset();
    return result;
  }

 private:
  struct State {
    std::optional<T> result;
    std::weak_ptr<DialogHandle<T>> handle;
    sigc::connection resume;
    bool abandoned = false;
  };
  Opener open_;
  std::shared_ptr<State> state_;
};

template <typename T>
DialogAwaiter<T> awaitDialog(typename DialogAwaiter<T>::Opener open) {
  return DialogAwaiter<T>(std::move(open));
}

}  // namespace quorvel::ui
