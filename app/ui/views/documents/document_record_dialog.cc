/*
 * Runs one audio recording at a time from a modal dialog and passes the finished file to the save
 * callback. The owner holds the recorder and changes its state; the dialog keeps no state of its
 * own and redraws from the recorder whenever changed_ fires. Opening the dialog and starting a
 * recording both wait for an answer first, so their callbacks test a watch on alive_ before
 * touching the owner. The dialog in turn may outlive the owner while it fades, and tests
 * ownerAlive_ for the same reason.
 */
#include "app/ui/views/documents/document_record_dialog.h"

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/uuid.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/documents/document_parts.h"

namespace quorvel::ui {
namespace {

constexpr int kBelowIcon = 10;

// The barrier callback gets no event, so this looks at the one GTK is handling now. That is a copy
// the caller must free, or null outside event handling, which counts as not Escape.
bool escapePressed() {
  GdkEvent* event = gtk_get_current_event();
  const bool escape = event && event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape;
  if (event) gdk_event_free(event);
  return escape;
}

}  // namespace

DocumentRecording::DocumentRecording(Gtk::Widget& host, Services services)
    : host_(host), services_(std::move(services)), recorder_(services_.recorder) {
  recorder_.onState = [this](RecorderState) { changed_.emit(); };
}

DocumentRecording::~DocumentRecording() {
  if (auto handle = handle_.lock()) closeIfOpen(handle_);
}

// The weak handle decides, not dialog_ alone: once the route is gone the pointer is not handed
// out.
DocumentRecordDialog* DocumentRecording::dialog() const {
  return handle_.expired() ? nullptr : dialog_;
}

void DocumentRecording::showDialog() {
  recorder_.hasPermission([this, watch = alive_.watch()](bool allowed) {
    if (!watch) return;
    const AppLocalizations& l10n = services_.catalog.l10n();
    if (!allowed) {
      services_.showSnack(l10n.documentsRecordingPermission());
      return;
    }
    // Tested after the answer, not before the question: two quick requests can both be waiting,
    // and the second must not open another dialog.
    if (!handle_.expired()) return;
    RouteOptions options;
    options.barrierDismissible = false;
    options.transitionMs = AppDialogStyle::kDialogTransitionMs;
    // A click outside does nothing; Escape closes only while nothing records.
    options.onBarrierTap = [this, watch] {
      if (!watch || !escapePressed() || recorder_.active()) return;
      closeIfOpen(handle_);
    };
    handle_ = detail::openRoute<bool>(
        host_,
        [this, &l10n](DialogHandle<bool>& handle) -> Gtk::Widget* {
          auto* content = Gtk::manage(new DocumentRecordDialog(*this, handle));
          AppDialogParams params;
          params.title = l10n.documentsRecordAudio();
          params.content = content;
          params.actions = {&content->cancelButton(), &content->mainButton()};
          params.tabTheme = &documentsTabTheme();
          auto* dialog = Gtk::manage(new AppDialog(std::move(params)));
          dialog->show_all();
          return dialog;
        },
        [this, watch](std::optional<bool>) {
          // However the dialog closes, its result is ignored and whatever still records is
          // dropped.
          if (watch) abandon();
        },
        std::move(options));
  });
}

void DocumentRecording::start() {
  // The recorder is not active yet while the folder is being made; preparing_ covers that gap, so
  // a second click starts nothing.
  if (recorder_.active() || preparing_) return;
  preparing_ = true;
  // Owner and watch are parameters, not captures: a coroutine copies its parameters into its
  // frame, while captures would go with this closure when start() returns.
  auto begin = [](DocumentRecording* self, AliveToken::Watch watch) -> Task<void> {
    ManagedFileService& files =
        self->services_.files ? *self->services_.files : ManagedFileService::instance();
    std::string folder;
    try {
      folder = co_await files.prepareFolder(std::string(ManagedFileService::kRecordingsFolder));
    } catch (const std::exception& failure) {
      // A failure leaves `folder` empty, which ends the start below after preparing_ is reset.
      debugLog(std::string("the recordings folder could not be made: ") + failure.what());
    }
    if (!watch) co_return;
    self->preparing_ = false;
    if (folder.empty()) co_return;
    self->recorder_.start(folder + "/" + newUuidV4() + ".m4a", [self, watch](AudioRecorder::Error) {
      if (watch) self->changed_.emit();
    });
    self->changed_.emit();
  };
  spawn(begin(this, alive_.watch()), "while starting a recording");
}

void DocumentRecording::stopAndSave() {
  // Without a path nothing is saved. changed_ fires once at the end of this method and again here,
  // so the main button follows both the stopping and the stopped state.
  recorder_.stop([this](std::optional<std::string> path, AudioRecorder::Error) {
    if (path) services_.save(*path);
    changed_.emit();
  });
  changed_.emit();
}

void DocumentRecording::abandon() {
  // A recording that is already stopping is on its way to save(), so closing the dialog then must
  // not cancel it.
  if (recorder_.active() && !recorder_.stopping()) recorder_.cancel();
  changed_.emit();
}

DocumentRecordDialog::DocumentRecordDialog(DocumentRecording& owner, DialogHandle<bool>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kBelowIcon),
      owner_(owner),
      ownerAlive_(owner.alive_.watch()),
      handle_(handle.weak()) {
  const AppLocalizations& l10n = owner.services_.catalog.l10n();
  owner.dialog_ = this;
  pack_start(icon_, false, false);
  wrapCentred(status_);
  pack_start(status_, false, false);
  cancel_ = AppButton::moduleText(
      l10n.dialogCancel(),
      [this] {
        if (ownerAlive_) owner_.abandon();
        closeIfOpen(handle_);
      },
      &documentsTabTheme());
  main_ = AppButton::moduleText(
      l10n.documentsStartRecording(),
      [this] {
        if (!ownerAlive_) return;
        if (owner_.recorder_.active())
          owner_.stopAndSave();
        else
          owner_.start();
      },
      &documentsTabTheme());
  // The dialog is a sigc::trackable, so this connection ends with it.
  owner.changed_.connect(sigc::mem_fun(*this, &DocumentRecordDialog::refresh));
  refresh();
}

DocumentRecordDialog::~DocumentRecordDialog() {
  // A newer dialog may have registered itself while this one faded out; its pointer must stay.
  if (ownerAlive_ && owner_.dialog_ == this) owner_.dialog_ = nullptr;
}

void DocumentRecordDialog::refresh() {
  if (!ownerAlive_) return;
  const AppLocalizations& l10n = owner_.services_.catalog.l10n();
  const bool recording = owner_.recorder_.active();
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  icon_.setIcon(recording ? "mic" : "mic_none");
  icon_.setIconColor(recording ? scheme.error : scheme.primary);
  status_.set_text(recording ? l10n.documentsRecordingNow() : l10n.documentsReadyToRecord());
  main_->setText(recording ? l10n.documentsStopAndSave() : l10n.documentsStartRecording());
  // One stop at a time: the muxer is finishing the file.
  main_->set_sensitive(!owner_.recorder_.stopping() && !owner_.preparing_);
}

}  // namespace quorvel::ui
