#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/views/documents/document_sheet_preview.h"

namespace quorvel {
class AudioPlayer;
class AudioPlayerFacade;
class DocumentsProvider;
class IdleHolds;
class ProjectsProvider;
class UrlOpenerFacade;
}  // namespace quorvel

namespace quorvel::ui {

class AppIcon;

struct DocumentDetailServices {
  DocumentsProvider& documents;
  const CatalogHolder& catalog;
  ProjectsProvider* projects = nullptr;
  std::vector<ProjectReferenceClearer> projectClearers = {};
  // Hands the file to the desktop's application; none: nothing opens.
  std::shared_ptr<UrlOpenerFacade> opener = nullptr;
  // Plays audio documents; none: their card has no play button.
  std::shared_ptr<AudioPlayerFacade> audio = nullptr;
  // The signed-in session's access token and its type; none when signed out.
  std::function<std::optional<std::pair<std::string, std::string>>()> session = {};
  // Null: the process-wide holds.
  IdleHolds* idleHolds = nullptr;
};

// What the sheet compares to tell an edit: title and notes trimmed, importance, colour, project
// and the tag ids in their order.
struct DocumentSheetSnapshot {
  std::string title;
  std::string notes;
  TaskImportance importance = TaskImportance::none;
  std::optional<int64_t> colorKey;
  std::optional<std::string> projectId;
  std::string tagIds;
  bool operator==(const DocumentSheetSnapshot&) const = default;
};

// One document's sheet: the preview by file type (fetching the file when only the server has it,
// playing audio, opening the file with the desktop's application on a double click) and its
// title, notes, colour, importance, tags and project. Nothing is written while it is open; the
// edits are saved in one step when it closes, onto the document as stored then.
class DocumentDetailSheet : public Gtk::Box {
 public:
  // What the preview shows.
  enum class PreviewState {
    preparing,    // the file is being looked up
    notOnDevice,  // no usable copy here
    picture,
    pictureLoading,
    pictureBroken,
    text,
    textLoading,
    textEmpty,  // unreadable, empty or blank
    audio,
    generic,  // video, other documents and other files
  };

  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context,
                                                  DocumentDetailServices services,
                                                  DocumentPtr document);

  DocumentDetailSheet(DocumentDetailServices services, DocumentPtr document,
                      DialogHandle<bool>& handle, std::shared_ptr<DetailSheetFrame> frame);
  ~DocumentDetailSheet() override;

  DocumentSheetSnapshot currentSnapshot() const;
  bool hasUnsavedChanges() const;
  DetailSheetSaveResult save(DetailSheetSaveMoment moment = DetailSheetSaveMoment::leaving);
  bool saving() const { return saving_; }
  // The document was deleted elsewhere: its edits cannot be saved.
  bool deletedElsewhere() const { return deletedElsewhere_; }

  PreviewState previewState() const { return previewState_; }
  DocumentSheetPreview& preview() { return preview_; }
  bool preparing() const { return preparing_; }
  const std::optional<LocalFile>& localFile() const { return localFile_; }
  bool audioPlaying() const { return audioPlaying_; }
  bool hasAudioPlayer() const { return player_ != nullptr; }

  Gtk::Entry& titleField() { return title_; }
  Gtk::TextView& notesField() { return notes_; }
  Gtk::Button& colorButton() { return colorButton_; }
  Gtk::Label& colorLabel() { return colorLabel_; }
  Gtk::Button& importanceButton() { return importanceButton_; }
  Gtk::Button& tagsButton() { return tagsButton_; }
  Gtk::Button& projectButton() { return projectButton_; }
  DetailSheetCloseButton& closeButton() { return *closeButton_; }
  DetailDialogBody* body() const { return body_; }

  // The file lookup after the first frame, the download, the audio button and the double click.
  void prepareFile();
  void downloadFile();
  void toggleAudio();
  void openWithSystemApp();
  // Stops the sound and lets go of the player and its idle hold (the sheet closing).
  void releasePlayer();
  // The meta row's choices (the buttons open the pickers and pass the answer here).
  void chooseImportance(TaskImportance importance);
  void chooseColor(std::optional<int64_t> key);
  void chooseTags(std::vector<std::string> tagIds);
  void chooseProject(std::optional<std::string> projectId);

 private:
  void build();
  void buildMetaRow(Gtk::Box& into);
  void refreshMetaRow();
  void refreshPreview();
  void previewPicture();
  void previewText();
  void useLocalFile(LocalFile file);
  void endPlayback();
  void showSnack(const std::string& text);
  IdleHolds& idleHolds() const;
  bool open() const;

  DocumentDetailServices services_;
  DocumentPtr document_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  DetailDialogBody* body_ = nullptr;
  friend class DocumentDetailSheetShow;

  TaskImportance importance_ = TaskImportance::none;
  std::optional<int64_t> colorKey_;
  std::vector<std::string> tagIds_;
  std::optional<std::string> projectId_;
  DocumentSheetSnapshot savedSnapshot_;
  bool saving_ = false;
  bool deletedElsewhere_ = false;

  bool preparing_ = true;
  std::optional<LocalFile> localFile_;
  // Answers for an earlier file are dropped.
  int fileGeneration_ = 0;
  PreviewState previewState_ = PreviewState::preparing;
  // Decoded or read once per local file.
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  bool pictureStarted_ = false;
  bool pictureFailed_ = false;
  std::optional<std::string> text_;
  bool textStarted_ = false;
  std::unique_ptr<AudioPlayer> player_;
  bool audioPlaying_ = false;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label heading_;
  DetailSheetCloseButton* closeButton_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  DocumentSheetPreview preview_;
  Gtk::Button downloadButton_;
  Gtk::Label downloadLabel_;
  Gtk::Button playButton_;
  AppIcon* playIcon_ = nullptr;
  Gtk::Label playLabel_;
  Gtk::Entry title_;
  Gtk::TextView notes_;
  Gtk::FlowBox metaRow_;
  Gtk::Button colorButton_;
  Gtk::Label colorLabel_;
  Gtk::Button importanceButton_;
  AppIcon* importanceFlag_ = nullptr;
  Gtk::Label importanceLabel_;
  Gtk::Button tagsButton_;
  Gtk::Label tagsLabel_;
  Gtk::Button projectButton_;
  Gtk::Label projectLabel_;
  AppActions actions_{"documentSheet"};
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
  std::function<void()> onDestroyed_;
};

}  // namespace quorvel::ui
