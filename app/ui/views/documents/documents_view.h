#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/common/module_page_frame.h"
#include "app/ui/views/documents/document_card.h"
#include "app/ui/views/documents/document_record_dialog.h"

namespace quorvel::ui {

// Rows of equal height in reading order: the list layout in one column, the files layout in two
// once the width reaches 680 px.
class DocumentRowsGrid : public VirtualTileGrid {
 public:
  static constexpr double kTwoColumnsFrom = 680;
  DocumentRowsGrid(double rowHeight, bool twoColumnsWhenWide, Create create, Update update);
  int columns() const { return columns_; }

 protected:
  void place(double width) override;

 private:
  double rowHeight_;
  bool twoColumnsWhenWide_;
  int columns_ = 1;
};

// A folder of the selected list: its icon, name and the number and size of its files. A tap
// opens it; its menu renames or deletes it.
class DocumentFolderTile : public DocumentBox {
 public:
  explicit DocumentFolderTile(DocumentActions& actions);
  void bind(const DocumentFolderPtr& folder);
  const DocumentFolderPtr& folder() const { return folder_; }
  Gtk::Label& summary() { return summary_; }

 private:
  DocumentActions& actions_;
  DocumentFolderPtr folder_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 4};
  AppIcon icon_;
  Gtk::Label name_;
  Gtk::Label summary_;
};

// The page of the documents module: the documents of the holder's scope in its layout (files,
// list, tiles, cards or grid), the folders of the selected list above them (or the way back out
// of an open folder), the empty states and the add button with its menu. Every notification of
// the holder refreshes it; only the rows and cards in view are widgets.
class DocumentsView : public ModulePageFrame {
 public:
  explicit DocumentsView(DocumentsViewContext context);
  ~DocumentsView() override;

  // What the page shows now (contentKey): the layout ("files", "list", "tiles", "cards", "grid"),
  // "hint" (an empty list or folder) or "text" (nothing to show in this scope).
  // The empty state's text; empty while documents are shown.
  const std::string& emptyText() const { return emptyText_; }
  bool folderChromeShown() const { return chrome_.get_visible(); }
  bool backRowShown() const { return chrome_.get_visible() && back_.get_visible(); }
  Gtk::Button& backRow() { return back_; }
  std::vector<DocumentFolderTile*> folderTiles() const;
  const std::vector<DocumentPtr>& items() const { return items_; }
  DocumentRow* rowFor(const std::string& documentId) const {
    return itemWidget<DocumentRow>(documentId);
  }
  DocumentCard* cardFor(const std::string& documentId) const {
    return itemWidget<DocumentCard>(documentId);
  }
  DocumentActions& actions() { return actions_; }

  // The reorders a drop runs (public so that tests and the keyboard share the path).
  void dropRow(const std::string& draggedId, const std::string& targetId);
  void dropCard(const std::string& draggedId, const std::string& targetId);
  // Alt+arrows: the document one place earlier (-1) or later (+1); it keeps the focus.
  void moveDocument(const std::string& documentId, int delta);

  // The add menu ("Record Audio", "Select File", and "Folder" while a folder can be made there).
  void showAddMenu();
  DocumentRecording& recording() { return recording_; }
  // The file chooser limited to the documents' extensions; the chosen file is added.
  void pickFile();
  // Adds the file at `path` to the selected list (its open folder); a copy that fails adds
  // nothing and says so.
  Task<void> persistFile(std::string path, std::optional<int64_t> size = std::nullopt);
  // A finished recording: an audio document ("audio/mp4") that takes the file over.
  Task<void> persistRecording(std::string path);

 protected:
  void addItem() override { showAddMenu(); }
  const std::function<void()>& quickCapture() const override { return context_.quickCapture; }
  std::unique_ptr<Gtk::Widget> buildContent(const std::string& key) override;

 private:
  void refresh();
  void refreshChrome(bool shown);
  void fillContent(bool chrome);
  Task<void> addDocument(NewDocumentFile file);

  DocumentsViewContext context_;
  DocumentActions actions_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box chrome_{Gtk::ORIENTATION_VERTICAL};
  Gtk::FlowBox folders_;
  std::vector<std::string> folderKeys_;
  Gtk::Button back_;
  Gtk::Box backLine_{Gtk::ORIENTATION_HORIZONTAL, 8};
  AppIcon backIcon_;
  Gtk::Label backText_;
  std::string emptyText_;
  std::vector<DocumentPtr> items_;
  AliveToken alive_;
  DocumentRecording recording_;
};

}  // namespace quorvel::ui
