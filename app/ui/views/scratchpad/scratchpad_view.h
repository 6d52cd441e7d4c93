#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/scratchpad.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/views/scratchpad/scratchpad_block_cards.h"
#include "app/ui/views/scratchpad/scratchpad_card_column.h"

namespace quorvel {
class AudioRecorderFacade;
class DocumentsProvider;
class FileDialogFacade;
class ManagedFileService;
class NotesProvider;
class TasksProvider;
class ProjectsProvider;
class ScratchpadProvider;
class ScratchpadStrokePictures;
class UrlOpenerFacade;
}  // namespace quorvel

namespace quorvel::ui {

struct ScratchpadStrokeEditorResult;
enum class ScratchpadGenerateAction;

// What the scratchpad page needs besides its holder.
struct ScratchpadViewServices {
  ScratchpadProvider& scratchpad;
  const CatalogHolder& catalog;
  // The name of the selected project in the no-page state.
  ProjectsProvider* projects = nullptr;
  // Picks the file of "Add file"; none: nothing is picked.
  std::shared_ptr<FileDialogFacade> fileDialog = nullptr;
  // Hands block files to the desktop's default application.
  std::shared_ptr<UrlOpenerFacade> opener = nullptr;
  // The signed-in session a download uses (access token, token type); none when signed out.
  std::function<std::optional<std::pair<std::string, std::string>>()> session = {};
  // Where picked files are staged; none: the process-wide managed files.
  ManagedFileService* files = nullptr;
  // "Record audio"'s recorder; none: recording is not permitted.
  std::shared_ptr<AudioRecorderFacade> audioRecorder = nullptr;
  // Where "Generate" writes; none: that choice is not offered.
  TasksProvider* tasks = nullptr;
  NotesProvider* notes = nullptr;
  // Where "Create document" and the documents of the other choices go; none: not offered, and
  // the other choices carry only the text.
  DocumentsProvider* documents = nullptr;
};

// The choices of the add menu.
enum class ScratchpadAddAction { text, handwriting, drawing, audio, file };

// The paper of a page: a rounded panel with a soft shadow, ruled like a notebook (a line every
// 32 px from y = 26, a margin line at x = 62), with the page's content above the ruling. The
// shadow takes a border of kShadow around the sheet.
class ScratchpadPaper : public Gtk::EventBox {
 public:
  static constexpr double kFirstLine = 26;
  static constexpr double kLineGap = 32;
  static constexpr double kMarginX = 62;
  static constexpr int kShadow = 6;
  static constexpr int kShadowDrop = 2;

  ScratchpadPaper();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  static void paintPaper(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h);
  // The ruled gradient as last drawn, kept in the display's own memory: a frame copies it
  // instead of filling the whole page with a gradient again.
  Cairo::RefPtr<Cairo::Surface> drawn_;
  std::tuple<int, int, color::Argb, color::Argb, color::Argb> drawnFor_{};
};

// The page of the scratchpad module: a header with the page's title, its place among the pages,
// previous and next and "Add scratchpad"; the paper with the current page's blocks (or the blank
// slate, or the no-page state); the add button. Every change goes through the holder; the view
// follows its notifications, and its card column keeps the cards in view by block id.
class ScratchpadView : public Gtk::Overlay {
 public:
  static constexpr int kBlockGap = 14;
  static constexpr int kBottomSpace = 92;

  explicit ScratchpadView(ScratchpadViewServices services);
  ~ScratchpadView() override;

  // Writes the title buffer back as the current page's name (unchanged names change nothing).
  Task<void> commitTitle();
  // Runs `action` under the busy overlay; while one runs, another is dropped without running.
  Task<void> runBusy(std::function<Task<void>()> action);
  bool busy() const { return busy_; }

  // The add menu and what its choices run (public so that keyboard and tests share the path).
  void showAddMenu();
  void runAddAction(ScratchpadAddAction action);
  // Copies a picked file into the staging folder on a worker and adds it to the current page.
  Task<void> storeExternalFile(std::string name, std::string sourcePath);
  // The block's file: the copy on this device, else downloaded when signed in, then opened.
  Task<void> openBlockFile(ScratchpadBlock block);

  // "Generate from scratchpad" for the current page; a page without blocks only gets a message.
  void showGenerateMenu();

  // What the paper shows: "blocks", "blank" or "noPage".
  const std::string& contentKey() const { return contentKey_; }
  Gtk::Label& headerTitle() { return title_; }
  Gtk::Label& position() { return position_; }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Button& addPageButton() { return addPage_; }
  AddButton& addButton() { return addButton_; }
  bool busyOverlayShown() const { return busyLayer_.get_visible(); }
  // The card of a block while it is built (in view or near it), else null.
  ScratchpadCard* cardFor(const std::string& blockId) const;
  // The blocks shown, in order, by id.
  std::vector<std::string> shownBlockIds() const;
  // The column of the cards while the page has blocks, else null.
  ScratchpadCardColumn* cardColumn() const { return blocks_; }

 private:
  void refresh();
  void refreshHeader();
  void setContent(const std::string& key);
  std::unique_ptr<Gtk::Widget> buildContent(const std::string& key);
  void fillBlocks();
  ScratchpadCard* makeCard(const ScratchpadBlock& block);
  static void updateCard(ScratchpadCard& card, const ScratchpadBlock& block);
  void showMessage(const std::string& text);
  // Runs a write of the page; one that fails is logged and said, and what is on screen stays.
  void write(Task<void> task, std::string context);
  void addText();
  // `add` (an append to the page), then its block brought into view wherever the page is
  // scrolled to. Unless the view is alive, `add` alone.
  static Task<void> revealing(Task<void> add, ScratchpadView* view, AliveToken::Watch watch);
  void revealLastBlock();
  // The stroke editor for a new handwriting or drawing block, or for a block of the page.
  void addSketch(ScratchpadBlockType type);
  void editSketch(const ScratchpadBlock& block);
  // `store` runs before the editor closes; while it fails the editor stays open.
  void openStrokeEditor(ScratchpadBlockType type, std::vector<ScratchpadStroke> strokes,
                        std::string text,
                        std::function<Task<void>(ScratchpadStrokeEditorResult)> store);
  Task<void> addFile();
  // "Record audio": a recording into the staging folder, named after the page.
  void recordAudio(std::function<void(std::string path)> recorded);
  // A finished recording as an audio card, under the busy guard; one that does not become a card
  // is deleted.
  Task<void> addRecording(std::string path);
  void goTo(bool next);
  using PagePtr = std::shared_ptr<const ScratchpadPage>;
  // The target list, the generation under the busy guard, then the delete offer when the page
  // was carried over whole. The steps answer that (none: nothing was created).
  Task<void> generate(ScratchpadGenerateAction action, PagePtr page);
  // The inbox alone, or the list chosen in "Save into"; none when closed.
  Task<std::optional<std::string>> pickTargetListId(ScratchpadGenerateAction action);
  Task<std::optional<bool>> generateTasks(PagePtr page, std::string listId);
  Task<std::optional<bool>> generateNote(PagePtr page, std::string listId);
  Task<std::optional<bool>> generateDocuments(PagePtr page, std::string listId);
  // Fetches the page's file blocks that only the server has, in one dialog; answers how many
  // are still missing, and the page as it is afterwards.
  Task<std::pair<int64_t, PagePtr>> ensureBlockFilesAvailable(PagePtr page);
  // One drawn or file block as a document; false when it could not be (no picture, file gone).
  // A drawn block's picture is the next of `pictures`.
  Task<bool> createDocumentForBlock(std::string name, ScratchpadBlock block, int number,
                                    std::optional<std::string> projectId,
                                    std::optional<std::string> listId,
                                    ScratchpadStrokePictures* pictures);
  // The page's drawn and file blocks as documents, named after `title`, in the project of the
  // page. Answers how many were made and whether every one was; none when the view went.
  Task<std::optional<std::pair<int64_t, bool>>> createBlockDocuments(
      PagePtr page, std::string title, std::optional<std::string> listId);
  const TabTheme& tabTheme() const;
  // The scratchpad's red whatever the colour style: its download dialogs.
  static const TabTheme& redTheme();

  ScratchpadViewServices services_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label title_;
  Gtk::Button previous_;
  Gtk::Label position_;
  Gtk::Button next_;
  Gtk::Button addPage_;
  Gtk::Label addPageLabel_;
  ScratchpadPaper paper_;
  std::unique_ptr<PullToSearchWrapper> pull_;
  std::unique_ptr<Gtk::Widget> content_;
  std::string contentKey_;
  ScratchpadCardColumn* blocks_ = nullptr;
  Gtk::Label* noPageHeading_ = nullptr;
  AddButton addButton_;
  Gtk::EventBox busyLayer_;
  Gtk::Spinner spinner_;
  sigc::connection changed_;
  // The page name the title buffer mirrors, and the page it belongs to.
  std::string titleBuffer_;
  std::optional<std::string> titlePageId_;
  bool busy_ = false;
  bool refreshing_ = false;
  bool refreshAgain_ = false;
  AliveToken alive_;
};

}  // namespace quorvel::ui
