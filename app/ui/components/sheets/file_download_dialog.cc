/*
 * Runs a download step behind a dialog with a progress bar, for one file or for several.
 * showDownloadDialog() builds the widgets and, after the dialog is mapped, spawns runDownload(),
 * which awaits the step and then closes the dialog with the result or turns it into a failure
 * notice. Both sides share a DownloadState: the button raises its cancelled flag, the step can
 * test it, and progress goes through it to the widgets. The widget pointers are usable only while
 * shown() holds, so code that resumes after an await has to test that first.
 */
#include "app/ui/components/sheets/file_download_dialog.h"

#include <algorithm>
#include <type_traits>

#include "app/common/async/spawn.h"
#include "app/common/color/color_utils.h"
#include "app/common/common_repository_exception.h"
#include "app/common/locale/display_texts.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// With the bar's pulse step of 0.1, ten ticks move the block by about one bar length, so 10 * 120
// ms = 1.2 s.
constexpr int kPulseMs = 120;

// What the dialog's widgets and the running download share. The widget pointers are cleared when
// the dialog goes; the download may report once more after that.
struct DownloadState {
  bool cancelled = false;
  int64_t received = 0;
  std::optional<int64_t> total;
  // Once this is set, showProgress() ignores further reports, so the failure notice stays as it
  // is.
  std::optional<std::string> error;

  AppDialog* dialog = nullptr;
  Gtk::ProgressBar* bar = nullptr;
  Gtk::Label* status = nullptr;
  Gtk::Label* errorText = nullptr;
  AppButton* button = nullptr;
  sigc::connection pulse;

  bool shown() const { return dialog != nullptr; }
  // A total of zero or less counts as unknown, which also keeps showProgress() from dividing by
  // zero.
  bool knownTotal() const { return total && *total >= 1; }

  // Reached from the dialog's unrealize signal and from its result callback, so it has to bear
  // running twice; cutting a connection that is already cut does nothing. The timer must go
  // together with bar, since its callback holds that bare pointer.
  void forgetWidgets() {
    pulse.disconnect();
    dialog = nullptr;
    bar = nullptr;
    status = nullptr;
    errorText = nullptr;
    button = nullptr;
  }
};

void showProgress(DownloadState& state, const AppLocalizations& l10n) {
  // Returning here also leaves l10n unread, whose texts may have gone with the dialog.
  if (!state.shown() || state.error) return;
  if (state.knownTotal()) {
    // The total can become known after reports without one, so the pulsing stops before the bar
    // shows a real share. 512 of 2048 gives 0.25; 2100 of 2048 would pass 1 and is held at 1.0.
    state.pulse.disconnect();
    const double fraction = static_cast<double>(state.received) / static_cast<double>(*state.total);
    state.bar->set_fraction(std::clamp(fraction, 0.0, 1.0));
    state.status->set_text(formatFileBytes(state.received) + " / " + formatFileBytes(*state.total));
    return;
  }
  // Without this test each report would start another timer and lose the connection to the one
  // before.
  if (!state.pulse.connected()) {
    state.pulse = Glib::signal_timeout().connect(
        [bar = state.bar] {
          bar->pulse();
          return true;
        },
        kPulseMs);
  }
  state.status->set_text(state.received > 0 ? formatFileBytes(state.received)
                                            : l10n.fileDownloadStarting());
}

// Needs state.error set and the dialog still shown; runDownload() sees to both, with no suspension
// in between. The button that raised the cancel flag now closes the dialog, and it holds the
// handle weakly so that it does not keep it alive.
template <typename T>
void showFailure(DownloadState& state, const AppLocalizations& l10n,
                 const std::shared_ptr<DialogHandle<T>>& handle) {
  state.pulse.disconnect();
  state.dialog->setTitle(l10n.fileDownloadFailedTitle());
  state.bar->hide();
  state.status->hide();
  state.errorText->set_text(*state.error);
  state.errorText->show();
  state.button->setText(l10n.close());
  state.button->setOnPressed([weak = handle->weak()] { closeIfOpen(weak); });
  state.button->grab_focus();
}

// The progress bar in the module's accent, following the colour style while it lives.
void paintBar(Gtk::ProgressBar& bar, const TabTheme* tabTheme) {
  auto provider = Gtk::CssProvider::create();
  // One step above the application priority, so this rule wins over a stylesheet installed there.
  // It is added to this bar's own context, which leaves other bars alone.
  bar.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto apply = [provider, tabTheme] {
    const std::string accent =
        color::cssColor(UiTheme::instance().effectiveTabTheme(tabTheme).accent);
    loadCssOrFallback(
        provider,
        "progressbar progress { background-color: " + accent + "; border-color: " + accent + "; }",
        "", "the download bar's colour");
  };
  apply();
  // track_obj ties the slot to the bar, so the connection ends when the bar is destroyed. tabTheme
  // is kept as a bare pointer and must live as long as the bar.
  UiTheme::instance().signalChanged().connect(sigc::track_obj(apply, bar));
}

// The parameters are taken by value so that they live in the coroutine frame: the step's callable
// and the state last through the await even if the dialog closes. The weak handle lets the dialog
// go while the download still runs.
template <typename T>
Task<void> runDownload(DownloadStepOf<T> step, std::shared_ptr<DownloadState> state,
                       std::weak_ptr<DialogHandle<T>> weak, const AppLocalizations* l10n) {
  std::optional<T> file;
  // Worded only once the dialog is known to be open: its texts may be gone with it.
  enum class Failure { none, missingOnServer, other };
  Failure failure = Failure::none;
  // The callbacks are named before the await: GCC 12 destroys the captures of lambdas that are
  // temporaries inside a co_await expression twice.
  DownloadCancellationTest cancelled = [state] { return state->cancelled; };
  DownloadProgress progress = [state, l10n](int64_t received, std::optional<int64_t> total) {
    state->received = received;
    state->total = total;
    showProgress(*state, *l10n);
  };
  try {
    file = co_await step(cancelled, progress);
  } catch (const CommonRepositoryException& error) {
    // 404, HTTP's "not found", gets a text of its own; other statuses and other exceptions share
    // the general one.
    failure = error.statusCode() == 404 ? Failure::missingOnServer : Failure::other;
  } catch (...) {
    failure = Failure::other;
  }
  auto handle = weak.lock();
  if (!handle || !state->shown()) co_return;
  // An exception after a cancel is treated as part of the cancel: the dialog closes with none
  // instead of showing a failure.
  if (failure == Failure::none || state->cancelled) {
    bool usable = failure == Failure::none && file.has_value();
    // Only a LocalFile can be asked whether it is available, so the test is compiled for that type
    // alone. A count of files is passed on as it is, even 0.
    if constexpr (std::is_same_v<T, LocalFile>) usable = usable && file->isAvailable();
    handle->close(usable ? file : std::nullopt);
    co_return;
  }
  state->error = failure == Failure::missingOnServer ? l10n->fileDownloadMissingOnServer()
                                                     : l10n->fileDownloadFailed();
  showFailure(*state, *l10n, handle);
}

template <typename T>
std::shared_ptr<DialogHandle<T>> showDownloadDialog(
    Gtk::Widget& context, const std::string& fileName, const TabTheme* tabTheme,
    const CatalogHolder& catalog, DownloadStepOf<T> step, DialogCallback<T> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  auto state = std::make_shared<DownloadState>();
  auto started = std::make_shared<bool>(false);
  std::shared_ptr<DialogHandle<T>> handle;
  handle = showAppDialog<T>(
      context,
      [&l10n, fileName, tabTheme, state, started,
       step](DialogHandle<T>& dialogHandle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
        column->set_name("__file_download__");
        auto* name = wrappedLabel(fileName, 36);
        name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        name->set_lines(2);
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        Pango::AttrList weight;
        auto semiBold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
        weight.insert(semiBold);
        name->set_attributes(weight);
        column->pack_start(*name, Gtk::PACK_SHRINK);

        auto* error = wrappedLabel("", 36);
        // Keeps a show_all() on the dialog from revealing the empty error line; showFailure()
        // shows it explicitly.
        error->set_no_show_all(true);
        column->pack_start(*error, Gtk::PACK_SHRINK);

        auto* bar = Gtk::manage(new Gtk::ProgressBar());
        bar->set_size_request(280, -1);
        bar->set_pulse_step(0.1);
        setAccessibleName(*bar, l10n.fileDownloadTitle());
        paintBar(*bar, tabTheme);
        column->pack_start(*bar, Gtk::PACK_SHRINK);
        auto* status = Gtk::manage(new Gtk::Label(l10n.fileDownloadStarting()));
        status->set_xalign(0);
        status->get_style_context()->add_class("dim-label");
        column->pack_start(*status, Gtk::PACK_SHRINK);

        // Cancel only raises the flag: the dialog closes when the download notices it.
        auto* button = AppButton::moduleText(
            l10n.fileDownloadCancel(), [state] { state->cancelled = true; }, tabTheme);

        AppDialogParams params;
        params.title = l10n.fileDownloadTitle();
        params.content = column;
        params.actions = {button};
        params.tabTheme = tabTheme;
        auto* dialog = Gtk::manage(new AppDialog(std::move(params)));
        state->dialog = dialog;
        state->bar = bar;
        state->status = status;
        state->errorText = error;
        state->button = button;
        dialog->signal_unrealize().connect([state] { state->forgetWidgets(); });
        // Has to follow the assignments above, since showProgress() returns at once while dialog
        // is null. With nothing received and no total it starts the pulsing.
        showProgress(*state, l10n);
        // The download starts after the dialog's first frame: an idle callback runs after the
        // pending redraw.
        dialog->signal_map().connect([state, started, step, weak = dialogHandle.weak(), &l10n] {
          // A widget can be mapped more than once, and only the first time may start a download.
          if (*started) return;
          *started = true;
          Glib::signal_idle().connect_once([state, step, weak, &l10n] {
            // The dialog may have closed between the map signal and this callback; then no
            // download starts.
            if (state->shown())
              spawn(runDownload<T>(step, state, weak, &l10n), "downloading a file");
          });
        });
        return dialog;
      },
      [state, onResult = std::move(onResult)](std::optional<T> file) {
        // Any way out of the dialog stops the download.
        if (!file) state->cancelled = true;
        // Done before the caller's callback, so a late report finds no widgets whatever that
        // callback does.
        state->forgetWidgets();
        if (onResult) onResult(std::move(file));
      },
      false);
  return handle;
}

}  // namespace

std::shared_ptr<DialogHandle<LocalFile>> showFileDownloadDialog(
    Gtk::Widget& context, const std::string& fileName, const TabTheme* tabTheme,
    const CatalogHolder& catalog, FileDownloadStep step, DialogCallback<LocalFile> onResult) {
  return showDownloadDialog<LocalFile>(context, fileName, tabTheme, catalog, std::move(step),
                                       std::move(onResult));
}

std::shared_ptr<DialogHandle<int64_t>> showFilesDownloadDialog(
    Gtk::Widget& context, const std::string& heading, const TabTheme* tabTheme,
    const CatalogHolder& catalog, FilesDownloadStep step, DialogCallback<int64_t> onResult) {
  return showDownloadDialog<int64_t>(context, heading, tabTheme, catalog, std::move(step),
                                     std::move(onResult));
}

}  // namespace quorvel::ui
