#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/documents/documents_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/views/common/module_card_actions.h"
#include "app/ui/views/common/module_card_box.h"
#include "app/ui/views/common/module_card_gestures.h"

namespace quorvel {
class AudioRecorderFacade;
class FileDialogFacade;
class ManagedFileService;
class SyncProvider;
class UrlOpenerFacade;
}  // namespace quorvel

namespace quorvel::ui {

// What the documents page hands its rows, cards and dialogs.
struct DocumentsViewContext {
  DocumentsProvider& documents;
  const CatalogHolder& catalog;
  // Opens the document's sheet; none: a tap opens nothing.
  std::function<void(const DocumentPtr&)> openDocument = {};
  // The add button's second gesture; the add menu when not given.
  std::function<void()> quickCapture = {};
  // The add menu's file chooser; none: "Select File" picks nothing.
  std::function<std::shared_ptr<FileDialogFacade>()> fileDialog = {};
  // Hands a file to the desktop's application for its type.
  std::shared_ptr<UrlOpenerFacade> opener = nullptr;
  // The signed-in session's access token and its type; none when signed out.
  std::function<std::optional<std::pair<std::string, std::string>>()> session = {};
  // A long pull's manual sync; none: the pull offers only the search.
  SyncProvider* sync = nullptr;
  // "Record Audio"'s recorder; none: recording is not permitted.
  std::shared_ptr<AudioRecorderFacade> audioRecorder = nullptr;
  // Where recordings are written; none: the process-wide managed files.
  ManagedFileService* files = nullptr;
};

const TabTheme& documentsTabTheme();
// How much a card has to show, 0..1: the weight of its tile in the mosaic.
double documentContentScore(const DocumentItem& document);
// The icon of a document's kind.
const char* documentIconName(DocumentFileType type);

// Where a document goes from the move dialog: a list, at its top level or in one of its folders.
struct DocumentPlace {
  std::string listId;
  std::optional<std::string> folderId;
  bool operator==(const DocumentPlace&) const = default;
};

// Lists with their folders indented below them; the document's own place is marked and cannot
// be chosen. Answers the chosen place; a tap beside it answers none.
std::shared_ptr<DialogHandle<DocumentPlace>> showDocumentMoveDialog(
    Gtk::Widget& context, const DocumentItem& document, const DocumentsProvider& documents,
    const CatalogHolder& catalog, DialogCallback<DocumentPlace> onResult);

// A tap runs `tap`; a secondary click, a press-and-hold, Menu or Shift+F10 run `menu` (with the
// click, or none: at the pointer or below the widget); Enter and Space run `tap`; keys with Alt
// are passed on. The widget needs its own window (an EventBox). Answers the press-and-hold, which
// lives with the widget. Its focus ring rounds its corners by `ringRadius`.
Gtk::GestureLongPress& wireItemGestures(Gtk::Widget& widget, std::function<void()> tap,
                                        std::function<void(const GdkEvent* trigger)> menu,
                                        double ringRadius);

class DocumentActions;

// The rounded fill of a row, card or folder tile in the document's colour, with the primary
// outline that fades in while another card hovers over it with a drop.
class DocumentBox : public ModuleCardBox {
 public:
  static constexpr int kHoverMs = 160;
  using Dropped = std::function<void(const std::string& draggedId, const std::string& targetId)>;
  // Alt+arrows: the document one place earlier (-1) or later (+1).
  using Moved = std::function<void(const std::string& documentId, int delta)>;

  explicit DocumentBox(double radius)
      : ModuleCardBox(radius, {.radius = radius, .fadeMs = kHoverMs}) {}

 protected:
  // Taps, menus and keys of a document; `handle` (none: the box itself is not dragged) drags it,
  // the box takes the drop of another document when `dropped` is given, and Alt+arrows reorder
  // with `moved` (`vertical`: only Up and Down).
  void wireDocument(DocumentActions& actions, std::function<DocumentPtr()> current,
                    Gtk::Widget* handle, Dropped dropped, Moved moved, bool vertical);
};

// The document menu, the folder menu and their dialogs, shared by every row, card and tile of
// the page.
class DocumentActions : public ModuleItemActions {
 public:
  DocumentActions(DocumentsViewContext& context, Gtk::Widget& page);

  void open(const DocumentPtr& document);
  // At the pointer of `trigger`, else under the pointer (a press-and-hold).
  std::shared_ptr<AppMenu> showMenu(Gtk::Widget& anchor, const DocumentPtr& document,
                                    const GdkEvent* trigger = nullptr);
  std::shared_ptr<AppMenu> showFolderMenu(Gtk::Widget& anchor, const DocumentFolderPtr& folder,
                                          const GdkEvent* trigger = nullptr);
  void confirmDelete(const DocumentPtr& document);
  void showMove(const DocumentPtr& document);
  // The file made available (this device's copy, else downloaded), then the desktop's
  // application for it.
  void openExternal(const DocumentPtr& document);
  // The folder name dialog: a new folder in the selected list, or a new name for `folder`.
  void promptFolder(const DocumentFolderPtr& folder);
  void confirmDeleteFolder(const DocumentFolderPtr& folder);
  void showSnack(const std::string& text);

  DocumentsViewContext& context() { return context_; }

 private:
  void makeAvailable(const DocumentPtr& document, std::function<void(const LocalFile&)> use);

  DocumentsViewContext& context_;
  DocumentPtr menuDocument_;
  DocumentFolderPtr menuFolder_;
};

}  // namespace quorvel::ui
