/*
 * Holds the parts shared by the documents views: theme, icon and score helpers, the move dialog,
 * the wiring of document boxes and the commands behind their menus. A box asks for its current
 * document at each event and passes it to DocumentActions, which opens it or pops up a menu. The
 * menu methods first store the item in menuDocument_ or menuFolder_, and the commands registered
 * in the constructor work on that slot. Commands that need an answer or a download go through a
 * dialog and change data through the provider only in its callback.
 */
#include "app/ui/views/documents/document_parts.h"

#include <algorithm>
#include <utility>

#include "app/common/text/utf16.h"
#include "app/models/app_module.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/file_download_dialog.h"

namespace quorvel::ui {

// Resolved anew on each call, so a change between light and dark is picked up the next time a
// caller asks.
const TabTheme& documentsTabTheme() {
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(AppModule::documents),
                            UiTheme::instance().brightness());
}

// Rates a document from 0 to 1 by its type, plus up to 0.3 for the length of its text. An image
// with a title of 20 and notes of 130 UTF-16 units scores 0.72 + 0.3 * (150 / 300) = 0.87; an
// untitled file of type other without notes scores 0.2.
double documentContentScore(const DocumentItem& document) {
  double base = 0.2;
  switch (document.fileType) {
    case DocumentFileType::image:
      base = 0.72;
      break;
    case DocumentFileType::video:
      base = 0.55;
      break;
    case DocumentFileType::document:
      base = 0.32;
      break;
    case DocumentFileType::audio:
      base = 0.25;
      break;
    // Keeps the starting value of 0.2.
    case DocumentFileType::other:
      break;
  }
  // Text counts in full from 300 units on; anything longer adds no more.
  const double text = std::clamp(
      static_cast<double>(utf16Length(document.title) + utf16Length(document.notes)) / 300.0, 0.0,
      1.0);
  // The upper limit matters for images only: 0.72 + 0.3 would be 1.02, whereas a video reaches
  // 0.85 at most.
  return std::clamp(base + 0.3 * text, 0.0, 1.0);
}

// The generic file icon after the switch serves the type other and any value outside the enum.
const char* documentIconName(DocumentFileType type) {
  switch (type) {
    case DocumentFileType::image:
      return "image";
    case DocumentFileType::video:
      return "videocam";
    case DocumentFileType::audio:
      return "music_note";
    case DocumentFileType::document:
      return "description";
    case DocumentFileType::other:
      break;
  }
  return "insert_drive_file";
}

// ---- Move dialog

namespace {

// Builds one row of the move dialog and leaves packing it to the caller. Folders are indented by
// 32 instead of 4, which sets them visibly under the list they belong to.
Gtk::Widget* placeRow(const std::string& name, bool folder, bool current,
                      std::function<void()> chosen) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->set_margin_start(folder ? 32 : 4);
  row->set_margin_end(4);
  row->set_margin_top(2);
  row->set_margin_bottom(2);
  const color::Argb accent = current ? UiTheme::instance().theme().colorScheme.primary
                                     : UiTheme::instance().theme().colorScheme.onSurfaceVariant;
  row->pack_start(*Gtk::manage(new AppIcon(folder ? "subdirectory_arrow_right" : "folder", 20,
                                           accent)),
                  Gtk::PACK_SHRINK);
  auto* label = ellipsizedLabel(name);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  button->add(*row);
  setAccessible(*button, ATK_ROLE_PUSH_BUTTON, name);
  if (current) {
    // Marked as the current place and not offered.
    button->get_style_context()->add_class("selected");
    // An insensitive button emits no click, so the dialog cannot answer with the place the
    // document is already in.
    button->set_sensitive(false);
  }
  button->signal_clicked().connect(std::move(chosen));
  return button;
}

}  // namespace

// Offers every list with its folders and answers with the chosen place. The provider and the
// catalog are captured by reference and must live until the dialog has been built; of the document
// only the current place is copied, so it may go away earlier.
std::shared_ptr<DialogHandle<DocumentPlace>> showDocumentMoveDialog(
    Gtk::Widget& context, const DocumentItem& document, const DocumentsProvider& documents,
    const CatalogHolder& catalog, DialogCallback<DocumentPlace> onResult) {
  const DocumentPlace current{document.listId, document.folderId};
  return showAppDialog<DocumentPlace>(
      context,
      [&documents, &catalog, current](DialogHandle<DocumentPlace>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        // Makes the click handler for one place. It holds the dialog weakly, so the rows do not
        // keep their own dialog alive, and it closes only an open one, so a second click has no
        // effect.
        auto choose = [weak = handle.weak()](DocumentPlace place) {
          return [weak, place = std::move(place)] {
            if (auto open = weak.lock(); open && open->isOpen()) open->close(place);
          };
        };
        for (const auto& list : documents.lists()) {
          // A place without a folder is the list itself. For a document in folder F of list L, the
          // row of F is marked and disabled while the row of L stays available, which is how a
          // document is taken out of a folder.
          DocumentPlace atList{list->id, std::nullopt};
          column->pack_start(*placeRow(list->name, false, atList == current, choose(atList)),
                             Gtk::PACK_SHRINK);
          for (const auto& folder : documents.repository().getFoldersForList(list->id)) {
            DocumentPlace inFolder{list->id, folder->id};
            column->pack_start(
                *placeRow(folder->name, true, inFolder == current, choose(inFolder)),
                Gtk::PACK_SHRINK);
          }
        }
        AppDialogParams dialog;
        dialog.title = catalog.l10n().documentsMove();
        dialog.content = column;
        dialog.tabTheme = &documentsTabTheme();
        dialog.scrollable = true;
        dialog.contentPadding = AppDialogStyle::Insets{8, 8, 8, 8};
        auto* widget = Gtk::manage(new AppDialog(std::move(dialog)));
        widget->show_all();
        return widget;
      },
      std::move(onResult));
}

// ---- Gestures

Gtk::GestureLongPress& wireItemGestures(Gtk::Widget& widget, std::function<void()> tap,
                                        std::function<void(const GdkEvent* trigger)> menu,
                                        double ringRadius) {
  return wireModuleItem(widget, {.open = std::move(tap),
                                 .menu = std::move(menu),
                                 .keys = [](const GdkEventKey& key) -> std::optional<bool> {
                                   // Keys pressed with Alt get a definite false here; for all
                                   // others the empty answer leaves the decision to
                                   // wireModuleItem.
                                   if ((key.state & GDK_MOD1_MASK) != 0) return false;
                                   return std::nullopt;
                                 },
                                 .ringRadius = ringRadius});
}

// ---- DocumentBox

void DocumentBox::wireDocument(DocumentActions& actions, std::function<DocumentPtr()> current,
                               Gtk::Widget* handle, Dropped dropped, Moved moved, bool vertical) {
  // The handlers keep the function current, not a document, so a box that is given another
  // document needs no new wiring. They hold actions by reference and the box by pointer, so
  // actions must outlive the box.
  Gtk::GestureLongPress& hold = wireModuleItem(
      *this, {.open = [&actions, current] { actions.open(current()); },
              .menu = [this, &actions, current](
                          const GdkEvent* trigger) { actions.showMenu(*this, current(), trigger); },
              .bound = [current] { return current() != nullptr; },
              .keys = [current, moved = std::move(moved),
                       vertical](const GdkEventKey& key) -> std::optional<bool> {
                // Only Alt combinations are dealt with here. With Alt held, a key that is no move,
                // or a box without a moved callback, gives false; a move key reports the
                // document's id with its step and gives true.
                if ((key.state & GDK_MOD1_MASK) == 0) return std::nullopt;
                const std::optional<int> delta = moved ? moveKeyDelta(key, vertical) : std::nullopt;
                if (!delta) return false;
                moved(current()->id, *delta);
                return true;
              },
              .ringRadius = radius()});
  // Shared by dragging and dropping. A box without a document has an empty id.
  auto currentId = [current] {
    DocumentPtr document = current();
    return document ? document->id : std::string();
  };
  // Dragging starts from the handle only, and a box without one cannot be dragged. The long-press
  // gesture from above is passed along, so it has to be wired first.
  if (handle) {
    makeModuleItemDragSource(
        *handle, currentId,
        [current] {
          DocumentPtr document = current();
          return document ? document->title : std::string();
        },
        &hold);
  }
  // Drops are taken by the whole box, not just by its handle.
  if (dropped) takeModuleItemDrops(*this, currentId, std::move(dropped));
}

// ---- DocumentActions

DocumentActions::DocumentActions(DocumentsViewContext& context, Gtk::Widget& page)
    : ModuleItemActions(page, "documentitem"), context_(context) {
  // The commands are tied to a slot, not to a document: each one acts on what the slot holds, and
  // a menu fills the slot before it opens. The first four use the document slot, the last two the
  // folder slot.
  addItemCommand("open", menuDocument_, &DocumentActions::open);
  addItemCommand("move", menuDocument_, &DocumentActions::showMove);
  addItemCommand("openexternal", menuDocument_, &DocumentActions::openExternal);
  addItemCommand("delete", menuDocument_, &DocumentActions::confirmDelete);
  addItemCommand("renamefolder", menuFolder_, &DocumentActions::promptFolder);
  addItemCommand("deletefolder", menuFolder_, &DocumentActions::confirmDeleteFolder);
  attachActions();
}

// Does nothing for an empty box or when the view has set no openDocument handler.
void DocumentActions::open(const DocumentPtr& document) {
  if (document && context_.openDocument) context_.openDocument(document);
}

std::shared_ptr<AppMenu> DocumentActions::showMenu(Gtk::Widget& anchor,
                                                   const DocumentPtr& document,
                                                   const GdkEvent* trigger) {
  // Has to be stored before the menu opens, because the entries name only an action and carry no
  // id.
  menuDocument_ = document;
  const AppLocalizations& l10n = context_.catalog.l10n();
  std::vector<MenuEntry> entries{
      MenuEntry{
          .action = actions_.detailed("open"), .label = l10n.documentsOpen(), .icon = "file_open"},
      MenuEntry{.action = actions_.detailed("move"),
                .label = l10n.documentsMove(),
                .icon = "drive_file_move"},
      MenuEntry{.action = actions_.detailed("openexternal"),
                .label = l10n.documentsOpenExternal(),
                .icon = "open_in_new"},
  };
  for (MenuEntry& entry : deleteMenuEntries(actions_, "delete", l10n.documentsDelete()))
    entries.push_back(std::move(entry));
  return AppMenu::popupAtPointer(anchor, entries, trigger);
}

std::shared_ptr<AppMenu> DocumentActions::showFolderMenu(Gtk::Widget& anchor,
                                                         const DocumentFolderPtr& folder,
                                                         const GdkEvent* trigger) {
  // A separate slot from the document's, so opening a folder menu leaves the document of an
  // earlier menu in place.
  menuFolder_ = folder;
  const AppLocalizations& l10n = context_.catalog.l10n();
  std::vector<MenuEntry> entries{
      MenuEntry{.action = actions_.detailed("renamefolder"),
                .label = l10n.documentsRenameFolder(),
                .icon = "edit"},
  };
  for (MenuEntry& entry : deleteMenuEntries(actions_, "deletefolder", l10n.documentsDeleteFolder()))
    entries.push_back(std::move(entry));
  return AppMenu::popupAtPointer(anchor, entries, trigger);
}

// Needs a document, as its id is read at once. Only the id is kept for the confirmed step, so the
// deletion does not depend on this copy of the document.
void DocumentActions::confirmDelete(const DocumentPtr& document) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  confirmThen(ConfirmDialogParams{.title = "",
                                  .message = l10n.documentsDeleteConfirm(),
                                  .cancelLabel = l10n.dialogCancel(),
                                  .confirmLabel = l10n.documentsDelete(),
                                  .tabTheme = &documentsTabTheme()},
              [this, id = document->id] { context_.documents.deleteItem(id); });
}

void DocumentActions::showMove(const DocumentPtr& document) {
  // The document as stored now: sync may have moved it meanwhile.
  DocumentPtr stored = context_.documents.repository().getItem(document->id);
  // A document that is gone or already marked as deleted gets no dialog.
  if (!stored || stored->deletedAt) return;
  showDocumentMoveDialog(page_, *stored, context_.documents, context_.catalog,
                         [this, stored, watch = alive_.watch()](std::optional<DocumentPlace> place) {
                           // No place means that the dialog was dismissed. The watch covers the
                           // case where these actions were destroyed while it was open.
                           if (!place || !watch) return;
                           context_.documents.moveItem(*stored, place->listId, place->folderId);
                         });
}

// Calls use with a local copy of the file, fetching it first if needed. A file already on the
// device is used before this method returns; otherwise use runs later, from the download dialog's
// callback, or not at all.
void DocumentActions::makeAvailable(const DocumentPtr& document,
                                    std::function<void(const LocalFile&)> use) {
  DocumentsProvider& documents = context_.documents;
  if (auto local = documents.lookupFile(*document)) {
    use(*local);
    return;
  }
  // An empty storage path leaves nothing to download, so the user is told that the file is
  // missing.
  if (document->storagePath.empty()) {
    showSnack(context_.catalog.l10n().documentsExternalOpenMissing());
    return;
  }
  auto session = context_.session ? context_.session() : std::nullopt;
  // Without a session, or with an empty first part, it stops without a message.
  if (!session || session->first.empty()) return;
  showFileDownloadDialog(
      page_, document->fileName, &documentsTabTheme(), context_.catalog,
      [&documents, document, session](DownloadCancellationTest isCancelled,
                                      DownloadProgress onProgress) {
        // The download captures the provider, the document and a copy of the session, but not
        // this, so it does not rely on these actions still existing. The provider is held by
        // reference and must outlive it.
        return documents.ensureFileAvailable(document, session->first, std::move(isCancelled),
                                             std::move(onProgress), session->second);
      },
      [watch = alive_.watch(), use = std::move(use)](std::optional<LocalFile> file) {
        // A cancelled or failed download, or a file that is not available after all, ends here.
        // The watch also protects use, since a callback such as the one in openExternal captures
        // this.
        if (!watch || !file || !file->isAvailable()) return;
        use(*file);
      });
}

void DocumentActions::openExternal(const DocumentPtr& document) {
  makeAvailable(document, [this](const LocalFile& file) {
    openLocalFile(page_, file, context_.catalog, context_.opener);
  });
}

// Serves both creating and renaming: a null folder asks for a new name in an empty field, an
// existing one starts with its present name.
void DocumentActions::promptFolder(const DocumentFolderPtr& folder) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  TextPromptParams params;
  params.title = folder ? l10n.documentsRenameFolder() : l10n.documentsNewFolder();
  params.hint = l10n.documentsFolderNameHint();
  params.initialValue = folder ? folder->name : std::string();
  params.tabTheme = &documentsTabTheme();
  showTextPromptDialog(
      page_, std::move(params), context_.catalog,
      [this, id = folder ? std::optional(folder->id) : std::nullopt,
       watch = alive_.watch()](std::optional<std::string> name) {
        // Dismissing the dialog and confirming an empty name both leave the folders unchanged.
        if (!watch || !name || name->empty()) return;
        // The id was taken when the prompt opened, so a menu opened since then cannot redirect the
        // rename to another folder.
        if (id)
          context_.documents.renameFolder(*id, *name);
        else
          context_.documents.createFolder(*name);
      });
}

void DocumentActions::confirmDeleteFolder(const DocumentFolderPtr& folder) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  // The question names the list selected at this moment, or has an empty name in that spot when
  // none is selected. It only affects the text; the deletion goes by the folder's id.
  auto list = context_.documents.selectedList();
  confirmThen(
      ConfirmDialogParams{.title = l10n.documentsDeleteFolder(),
                          .message = l10n.documentsDeleteFolderConfirm(list ? list->name : ""),
                          .cancelLabel = l10n.dialogCancel(),
                          .confirmLabel = l10n.documentsDelete(),
                          .tabTheme = &documentsTabTheme()},
      [this, id = folder->id] { context_.documents.deleteFolder(id); });
}

void DocumentActions::showSnack(const std::string& text) {
  showSnackBar(SnackBar{.text = text, .floating = true}, false);
}

}  // namespace quorvel::ui
