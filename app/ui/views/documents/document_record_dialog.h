#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/voice_recorder.h"

namespace quorvel {
class ManagedFileService;
}  // namespace quorvel

namespace quorvel::ui {

class DocumentRecordDialog;

// The documents view's recording: its recorder (made with the view, gone with it), the recording
// flag and "Record Audio". Recordings are written to the private recordings folder below the
// managed root and handed over to the new document; a cancelled or cut-off one is deleted.
class DocumentRecording {
 public:
  struct Services {
    std::shared_ptr<AudioRecorderFacade> recorder;
    const CatalogHolder& catalog;
    // Where recordings are written; null: the process-wide managed files.
    ManagedFileService* files = nullptr;
    // Adds a finished recording (its file is the document's to take).
    std::function<void(std::string path)> save;
    std::function<void(const std::string& text)> showSnack;
  };

  // `host` is the view that owns this and opens the dialog.
  DocumentRecording(Gtk::Widget& host, Services services);
  ~DocumentRecording();

  // Asks whether a capture device is present, then opens the dialog (or says it is missing).
  void showDialog();
  bool recording() const { return recorder_.active(); }
  // The open dialog; null when none is open.
  DocumentRecordDialog* dialog() const;

 private:
  friend class DocumentRecordDialog;
  void start();
  void stopAndSave();
  // Cancel, Escape and a dialog that goes: an unfinished recording is deleted.
  void abandon();

  Gtk::Widget& host_;
  Services services_;
  VoiceRecorder recorder_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  DocumentRecordDialog* dialog_ = nullptr;
  sigc::signal<void> changed_;
  bool preparing_ = false;
  AliveToken alive_;
};

// What "Record Audio" shows: the microphone (filled in the error colour while recording), the
// state's text, Cancel and Start Recording or Stop and Save (the dialog's action row).
class DocumentRecordDialog : public Gtk::Box {
 public:
  static constexpr double kIconSize = 44;

  DocumentRecordDialog(DocumentRecording& owner, DialogHandle<bool>& handle);
  ~DocumentRecordDialog() override;

  Gtk::Label& status() { return status_; }
  AppIcon& icon() { return icon_; }
  AppButton& mainButton() { return *main_; }
  AppButton& cancelButton() { return *cancel_; }
  void refresh();

 private:
  DocumentRecording& owner_;
  // The dialog fades out after the view (and its recording) went.
  AliveToken::Watch ownerAlive_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  AppIcon icon_{"mic_none", kIconSize};
  Gtk::Label status_;
  AppButton* cancel_ = nullptr;
  AppButton* main_ = nullptr;
};

}  // namespace quorvel::ui
