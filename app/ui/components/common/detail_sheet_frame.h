#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/color/color_utils.h"
#include "app/common/layout/tile_layout.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// The answer of a sheet's save action.
enum class DetailSheetSaveResult {
  saved,     // stored (or nothing new); the action has closed or reset the sheet itself
  rejected,  // invalid; the action showed its message and the sheet stays as it is
  nothing,   // nothing storable; the frame offers to discard the changes
  failed,    // the store failed; the frame reports it and the sheet keeps its edits
};

// A save action answers through `done`, at once or later. Throwing counts as `failed`.
using DetailSheetSaveAction = std::function<void(std::function<void(DetailSheetSaveResult)> done)>;

// When a sheet saves: the user leaves it, or the application ends with it open. Then nobody is
// left to answer whether to discard what has no title yet, so it is stored as it is.
enum class DetailSheetSaveMoment { leaving, exit };

// Asks whether the changes may be thrown away; `done(true)` only on "Discard changes".
void confirmDiscardChanges(Gtk::Widget& context, const TabTheme* tabTheme,
                           const CatalogHolder& catalog, std::function<void(bool)> done);

// The save-or-discard path of one open sheet. Every way of leaving the sheet goes through it: the
// close button (tap saves, long press discards), Escape and a tap beside the sheet (save when
// there is a save action, else discard). It keeps the busy flag while the save runs and ignores
// further requests meanwhile.
class DetailSheetFrame : public std::enable_shared_from_this<DetailSheetFrame> {
 public:
  struct Params {
    // May be empty: leaving then discards.
    DetailSheetSaveAction save;
    // The save at exit, which also stores what `save` answers `nothing` for; empty: `save`.
    DetailSheetSaveAction saveAtExit;
    std::function<bool()> hasChanges;  // the fields differ from what the sheet opened with
    const TabTheme* tabTheme = nullptr;
    const CatalogHolder* catalog = nullptr;
  };
  explicit DetailSheetFrame(Params params) : params_(std::move(params)) {}

  // Wires the frame to the sheet's route: how to close it and whether it is still open.
  template <typename T>
  void bind(DialogHandle<T>& handle, Gtk::Widget& sheet) {
    close_ = [weak = handle.weak()] { closeIfOpen(weak); };
    isOpen_ = [weak = handle.weak()] {
      auto h = weak.lock();
      return h && h->isOpen();
    };
    sheet_ = &sheet;
  }

  void saveAndClose();
  void discardAndClose();
  // What Escape and a tap beside the sheet do.
  void leave();
  // The window goes with the sheet open: what leaving would keep, or would ask before discarding,
  // is saved now, without a question or a message. A save that cannot finish at once (it waits
  // for a file copy or the network) is left to itself.
  void keepBeforeExit();

  bool busy() const { return busy_; }
  sigc::signal<void()>& signalBusyChanged() { return busyChanged_; }
  const Params& params() const { return params_; }

 private:
  bool open() const { return isOpen_ && isOpen_(); }
  void setBusy(bool busy);
  void finishSave(DetailSheetSaveResult result);

  Params params_;
  std::function<void()> close_;
  std::function<bool()> isOpen_;
  Gtk::Widget* sheet_ = nullptr;
  bool busy_ = false;
  sigc::signal<void()> busyChanged_;
};

// The line under a sheet's text field: white at 0.32 on a dark theme, black at 0.3 on a light one.
color::Argb detailFieldBorderColor(Brightness brightness);
// Gives a sheet's text field (entry or text view) the underline look: no box, a thin line in
// `detailFieldBorderColor`, 1.5 px in the accent while focused (the module's with the colour
// style "colored", else the style's own), at 0.6 alpha while disabled. Follows theme changes.
void styleDetailField(Gtk::Widget& field, const TabTheme* tabTheme, bool dense = false);
// The same look for a multi-line field: a text view draws no border of its own, so the scroller
// around it draws the line, in the accent while the text view has the focus.
void styleDetailTextArea(Gtk::ScrolledWindow& scroller, Gtk::TextView& view,
                         const TabTheme* tabTheme, bool dense = false);

// The close button at the end of a sheet's header: a tap saves and closes, a long press discards;
// while the frame is busy it shows a spinner and does nothing.
class DetailSheetCloseButton : public Gtk::Button {
 public:
  explicit DetailSheetCloseButton(std::shared_ptr<DetailSheetFrame> frame);
  bool showsSpinner() const { return stack_.get_visible_child_name() == "busy"; }
  // What the gestures run (public so that keyboard and tests share the path).
  void tap();
  void longPress();

 private:
  void refresh();

  std::shared_ptr<DetailSheetFrame> frame_;
  Gtk::Stack stack_;
  Gtk::Spinner spinner_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  bool longPressed_ = false;
};

// The sized, optionally tinted body of a sheet: fills a narrow screen, floats as a panel of
// `width` (at most `heightFactor` of the screen height) on a wide one. The tint covers the sheet's
// own rounded area and nothing beyond it.
class DetailDialogBody : public Gtk::Bin {
 public:
  DetailDialogBody(Gtk::Widget& child, double width, double heightFactor,
                   std::optional<color::Argb> background = std::nullopt);
  void setBackground(std::optional<color::Argb> background);
  // The item's palette colour (none, or a key without an entry: no tint), painted in the tone of
  // the current theme and again when the theme changes.
  void setTintKey(std::optional<int64_t> colorKey);
  // The colour painted now, before its alpha; none without a tint.
  std::optional<color::Argb> tint() const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  layout::detail_sheet::Constraints screenConstraints() const;

  double width_;
  double heightFactor_;
  std::optional<color::Argb> background_;
  std::optional<int64_t> tintKey_;
};

// Opens a detail sheet: a general dialog with the panel entrance whose barrier tap and Escape run
// the frame's `leave`. `build` gets the handle (to close with a value after a save) and the frame
// (for the close button).
template <typename T>
std::shared_ptr<DialogHandle<T>> showDetailSheet(
    Gtk::Widget& context, DetailSheetFrame::Params params,
    std::function<Gtk::Widget*(DialogHandle<T>&, const std::shared_ptr<DetailSheetFrame>&)> build,
    DialogCallback<T> onResult) {
  auto frame = std::make_shared<DetailSheetFrame>(std::move(params));
  const double screenWidth = context.get_toplevel() ? context.get_toplevel()->get_width() : 0;
  auto handle = showAppGeneralDialog<T>(
      context,
      [frame, build = std::move(build), screenWidth](DialogHandle<T>& handle) -> Gtk::Widget* {
        AppDialogParams dialog;
        dialog.child = build(handle, frame);
        dialog.tabTheme = frame->params().tabTheme;
        const auto inset = layout::detail_sheet::insetPadding(screenWidth);
        dialog.insetPadding =
            AppDialogStyle::Insets{inset.left, inset.top, inset.right, inset.bottom};
        auto* sheet = Gtk::manage(new AppDialog(std::move(dialog)));
        frame->bind(handle, *sheet);
        return sheet;
      },
      std::move(onResult), [frame] { frame->leave(); });
  if (ModalRoute* route = handle->route())
    route->onWindowClosing = [frame] { frame->keepBeforeExit(); };
  return handle;
}

}  // namespace quorvel::ui
