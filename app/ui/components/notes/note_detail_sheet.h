#pragma once

#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/timer_service.h"
#include "app/common/note_body/note_image_encoder.h"
#include "app/common/rich_text/rich_text_controller.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/note.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/notes/note_editor_image_embed.h"
#include "app/ui/components/notes/note_editor_state.h"
#include "app/ui/components/rich_text/rich_text_editor.h"
#include "app/ui/components/sheets/project_picker_dialog.h"

namespace quorvel {
class FileDialogFacade;
class LinksProvider;
class ManagedFileService;
class NavigationProvider;
class TemplatesProvider;
class NotesProvider;
class ProjectsProvider;
}  // namespace quorvel

namespace quorvel::ui {

class ItemSheetPickers;
class NoteImageEmbedView;

struct NoteDetailServices {
  NotesProvider& notes;
  const CatalogHolder& catalog;
  ProjectsProvider* projects = nullptr;
  // Pictures and exports go through the file dialog; without it those buttons do nothing.
  std::shared_ptr<FileDialogFacade> fileDialog = nullptr;
  // Where "file" pictures of a body are read from; without it they show as not available.
  ManagedFileService* files = nullptr;
  // The note's links section; without a links holder it shows nothing.
  LinksProvider* links = nullptr;
  NavigationProvider* navigation = nullptr;
  // The saved note templates a new note can be filled from; none: no template button.
  TemplatesProvider* templates = nullptr;
  // A project deleted from the editor's picker is first removed from every module's items.
  std::vector<ProjectReferenceClearer> projectClearers = {};
};

// The note editor: title, rich-text body, importance, colour, tags and project. An existing note
// saves itself 900 ms after the last edit and keeps up with the stored note while open (fields
// the user has not touched follow the store; an untouched body is replaced with the cursor carried
// across); a note deleted elsewhere shows a banner and can be restored. A new note is written when
// the sheet closes.
class NoteDetailSheet : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kAutoSaveDelay{900};

  // Opens an existing note over `context`; `onClosed` runs once the sheet has gone.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context, NoteDetailServices services,
                                                  NotePtr note,
                                                  std::function<void()> onClosed = {});
  // Opens a new note that goes into the list `listId`.
  static std::shared_ptr<DialogHandle<bool>> showNew(Gtk::Widget& context,
                                                     NoteDetailServices services,
                                                     std::string listId,
                                                     std::function<void()> onClosed = {});

  NoteDetailSheet(NoteDetailServices services, NotePtr note, std::string listId,
                  DialogHandle<bool>& handle, std::shared_ptr<DetailSheetFrame> frame);
  ~NoteDetailSheet() override;

  bool isNew() const { return !note_; }
  bool hasUnsavedChanges() const;
  // Writes the sheet; closes it afterwards when `closeOnSave` and it saved.
  DetailSheetSaveResult save(bool closeOnSave,
                             DetailSheetSaveMoment moment = DetailSheetSaveMoment::leaving);
  bool saving() const { return saving_; }
  bool autoSavePending() const { return autoSave_.isActive(); }
  // Writes an autosave that has not fired yet (closing, the window going away).
  void flushPendingAutoSave();

  RichTextController& controller() { return *controller_; }
  RichTextEditor& editor() { return editor_; }
  Gtk::Entry& titleField() { return title_; }
  DetailSheetCloseButton& closeButton() { return *closeButton_; }
  bool deletedBannerShown() const { return deletedElsewhere_; }
  Gtk::Button& restoreButton() { return restore_; }
  Gtk::Button& pictureButton() { return pictureButton_; }
  Gtk::Button& importanceButton() { return importanceButton_; }
  Gtk::Button& tagsButton() { return tagsButton_; }
  Gtk::Button& projectButton() { return projectButton_; }
  Gtk::Box& linksSection() { return linksSection_; }
  AppActions& actions() { return actions_; }
  bool insertingImage() const { return insertingImage_; }
  TaskImportance importance() const { return importance_; }
  const std::vector<std::string>& tagIds() const { return tagIds_; }
  std::optional<int64_t> colorKey() const { return colorKey_; }
  const std::optional<std::string>& projectId() const { return projectId_; }

  // The meta row's choices (its buttons open the pickers and pass the answer here).
  void chooseImportance(TaskImportance importance);
  void chooseColor(int key);  // 0: no colour
  void chooseTags(std::vector<std::string> tagIds);
  void chooseProject(std::optional<std::string> projectId);
  // The template sheet of a new note, and filling the form from a template it answers.
  void openTemplates();
  void applyTemplate(const std::string& templateId);

  // Pictures: a chosen file (checked, read and encoded off the UI thread), the embeds' tools and
  // the pointer drags on them.
  void insertImageFile(const std::filesystem::path& path);
  std::optional<size_t> selectedImage() const { return selectedImage_; }
  void selectImage(std::optional<size_t> offset);
  void rotateImage(size_t offset);
  void removeImage(size_t offset);
  void beginImageDrag(ImageDragKind kind, size_t offset, double x, double y, int pointer,
                      const NoteImageLayout& start);
  void updateImageDrag(double x, double y, int pointer);
  void endImageDrag(int pointer);
  bool imageDragRunning() const { return dragKind_.has_value(); }
  NoteImageEmbedView* imageEmbedAt(size_t offset);

  // The emoji chosen for the selection remembered when the picker opened.
  void insertEmoji(TextSelection remembered, const std::string& emoji);
  // What a dictation button reads before it starts and writes as words arrive.
  std::string dictationPrefix();
  void writeDictation(const std::string& text);

 private:
  void build();
  void buildToolbar(Gtk::Box& into);
  void buildMetaRow(Gtk::Box& into);
  void refreshToolbar();
  void refreshMetaRow();
  void refreshDeletedBanner();
  void refreshTint();
  void openMenu(Gtk::Widget& anchor, const std::vector<std::pair<std::string, std::string>>& items,
                const std::vector<std::string>& icons);
  void openEmojiPicker();
  void openPictureDialog();
  void openColorPicker();
  void openTagPicker();
  void openProjectPicker();
  // The shared pickers, answering while this sheet is open.
  ItemSheetPickers pickers();
  void openImportanceMenu();
  void exportCurrent();

  NoteSnapshot currentSnapshot() const;
  std::string serializedBody() const { return controller_->document().toJson(); }
  void scheduleAutoSave();
  DetailSheetSaveResult write(bool closeOnSave, bool catchUpFirst, bool keepUntitled = false);
  void catchUpWithStored();
  bool adoptBody(const std::string& body);
  void setController(std::shared_ptr<RichTextController> controller);
  void noteDeletedElsewhere(bool restorable);
  void restoreDeletedNote();
  void onNotesChanged();
  void inlineLocalImages();
  void replaceImageSources(const std::map<std::string, std::string>& dataUris);
  void insertImageBytes(ImageBytes bytes);
  void showImageRefusal(NoteImageRefusal refusal);
  void showSnack(const std::string& text);
  void endDragRoute();
  void refreshEmbeds();
  std::shared_ptr<const NoteImageEmbedHost> embedHost();
  void closeSheet();
  bool open() const;

  NoteDetailServices services_;
  NotePtr note_;
  std::string listId_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  DetailDialogBody* body_ = nullptr;
  friend class NoteDetailSheetShow;

  std::shared_ptr<RichTextController> controller_;
  sigc::connection controllerConnection_;
  TaskImportance importance_ = TaskImportance::none;
  std::optional<int64_t> colorKey_;
  std::vector<std::string> tagIds_;
  std::optional<std::string> projectId_;
  NoteSnapshot savedSnapshot_;
  NoteStoredFields base_;
  bool saving_ = false;
  bool seenStored_ = false;
  bool deletedElsewhere_ = false;
  bool deletedRestorable_ = false;
  bool restoring_ = false;
  bool inlineAfterPull_ = false;
  bool inliningImages_ = false;
  bool insertingImage_ = false;
  Timer autoSave_;
  NoteDictation dictation_;

  // Pictures: the selected one, and the drag that runs (its pointer's events are routed here from
  // the whole window until it ends).
  std::optional<size_t> selectedImage_;
  std::optional<ImageDragKind> dragKind_;
  std::optional<size_t> draggedImage_;
  std::optional<std::pair<double, double>> dragStart_;
  std::optional<int> dragPointer_;
  NoteImageLayout dragFrom_;
  std::vector<sigc::connection> dragRoute_;
  GdkSeat* grabbedSeat_ = nullptr;
  std::shared_ptr<const NoteImageEmbedHost> embedHost_;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::shared_ptr<DialogHandle<std::string>> templateSheet_;
  Gtk::Label heading_;
  Gtk::Button export_;
  DetailSheetCloseButton* closeButton_ = nullptr;
  Gtk::Box banner_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label bannerText_;
  Gtk::Button restore_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Entry title_;
  Gtk::Box editorBox_{Gtk::ORIENTATION_VERTICAL, 0};
  RichTextEditor editor_;
  // The item links of the note go here.
  Gtk::Box linksSection_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::FlowBox toolbar_;
  std::map<std::string, Gtk::Button*> menuButtons_;
  Gtk::Button undo_;
  Gtk::Button redo_;
  Gtk::Button emoji_;
  Gtk::Button pictureButton_;
  Gtk::Stack pictureStack_;
  Gtk::Spinner pictureSpinner_;
  Gtk::Box metaRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button colorButton_;
  Gtk::Box colorContent_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label colorLabel_;
  Gtk::Button importanceButton_;
  AppIcon* importanceFlag_ = nullptr;
  Gtk::Label importanceLabel_;
  AppIcon* importanceArrow_ = nullptr;
  Gtk::Button tagsButton_;
  AppIcon* tagsIcon_ = nullptr;
  Gtk::Label tagsLabel_;
  Gtk::Button projectButton_;
  AppIcon* projectIcon_ = nullptr;
  Gtk::Label projectLabel_;
  bool metaLabels_ = true;
  AppActions actions_{"noteEditor"};
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
  std::function<void()> onDestroyed_;
};

}  // namespace quorvel::ui
