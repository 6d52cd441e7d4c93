/*
 * Shows the documents of the current scope, with folder tiles or a back row above them, and adds
 * new ones. refresh follows the provider and the language: it takes the items, picks a content key
 * from which buildContent makes a grid or an empty state, and then updates the chrome, the padding
 * and the keys. Drops and moves are passed to the provider instead of changing items_ here. The
 * add menu leads to a recording, a file or a folder, and both kinds of file end in addDocument.
 */
#include "app/ui/views/documents/documents_view.h"

#include <cctype>
#include <filesystem>
#include <string_view>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/locale/display_texts.h"
#include "app/common/state/reorder.h"
#include "app/providers/documents/new_document_file.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/ui_theme.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::ui {
namespace {

// Space kept free at the top of the page. The chrome carries it as a margin while it is shown, and
// the grid then needs only the small inset below it; without chrome the grid takes it as its own
// padding.
constexpr double kDocumentsTopInset = 64;
constexpr double kBelowChromeInset = 8;

// The add menu's choices, in its order.
enum class DocumentsAddChoice { recordAudio, selectFile, folder };

// "*.[pP][dD][fF]": the desktop's chooser matches patterns case by case.
std::string anyCasePattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The cast to unsigned char is needed: tolower and toupper are undefined for a negative char.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Digits and other characters without case are added as they are: "mp3" gives "*.[mM][pP]3".
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

Gtk::Widget* addMenuRow(const char* icon, const std::string& label, std::function<void()> chosen) {
  return choiceRow(*Gtk::manage(new AppIcon(icon, 22, documentsTabTheme().accent)),
                   *Gtk::manage(new Gtk::Label(label)), std::move(chosen), 6, 8);
}

}  // namespace

// ---- DocumentRowsGrid

DocumentRowsGrid::DocumentRowsGrid(double rowHeight, bool twoColumnsWhenWide, Create create,
                                   Update update)
    : VirtualTileGrid(std::move(create), std::move(update)),
      rowHeight_(rowHeight),
      twoColumnsWhenWide_(twoColumnsWhenWide) {}

// Fills the rows from left to right with equal columns and a fixed row height, and works out the
// full height from the number of items alone.
void DocumentRowsGrid::place(double width) {
  columns_ = twoColumnsWhenWide_ && width >= kTwoColumnsFrom ? 2 : 1;
  const double columnWidth = width / columns_;
  placements_.clear();
  placements_.reserve(itemCount());
  for (std::size_t i = 0; i < itemCount(); ++i) {
    // With two columns, item 3 lands in row 3 / 2 = 1 and column 3 % 2 = 1, the right half of the
    // second row.
    const auto row = static_cast<double>(i / static_cast<std::size_t>(columns_));
    const auto column = static_cast<double>(i % static_cast<std::size_t>(columns_));
    placements_.push_back({i, {column * columnWidth, row * rowHeight_, columnWidth, rowHeight_}});
  }
  // Rounds up so that a part-filled last row counts: 5 items in 2 columns make (5 + 1) / 2 = 3
  // rows. No items make 0 rows and no height.
  const std::size_t rows = (itemCount() + static_cast<std::size_t>(columns_) - 1) /
                           static_cast<std::size_t>(columns_);
  contentHeight_ = static_cast<double>(rows) * rowHeight_;
}

// ---- DocumentFolderTile

DocumentFolderTile::DocumentFolderTile(DocumentActions& actions)
    : DocumentBox(10), actions_(actions), icon_("folder", 28, documentsTabTheme().accent) {
  get_style_context()->add_class("document-folder-tile");
  // At least 170 wide; -1 leaves the height to the content.
  set_size_request(170, -1);
  column_.set_margin_start(12);
  column_.set_margin_end(12);
  column_.set_margin_top(10);
  column_.set_margin_bottom(10);
  icon_.set_halign(Gtk::ALIGN_START);
  column_.pack_start(icon_, false, false);
  ellipsizeEnd(name_);
  name_.set_single_line_mode(true);
  setLabelFont(name_, 14, 500);
  column_.pack_start(name_, false, false);
  ellipsizeEnd(summary_);
  summary_.set_single_line_mode(true);
  styleLabel(summary_, 12, UiTheme::instance().theme().colorScheme.onSurfaceVariant);
  column_.pack_start(summary_, false, false);
  add(column_);
  // Both gestures read folder_ when they fire and not when they are wired, so a tile acts on the
  // folder bound last, and one without a folder does nothing.
  wireItemGestures(
      *this,
      [this] {
        if (folder_) actions_.context().documents.enterFolder(folder_->id);
      },
      [this](const GdkEvent* trigger) {
        if (folder_) actions_.showFolderMenu(*this, folder_, trigger);
      },
      radius());
  show_all();
}

void DocumentFolderTile::bind(const DocumentFolderPtr& folder) {
  folder_ = folder;
  // A null folder makes the gestures do nothing but leaves the last texts in place.
  if (!folder) return;
  name_.set_text(folder->name);
  // Asked again at each bind, because the documents in a folder can change while the folder itself
  // does not.
  const auto [bytes, count] = actions_.context().documents.folderStats(folder->id);
  summary_.set_text(actions_.context().catalog.l10n().documentsFolderSummary(
      static_cast<int64_t>(count), formatFileBytes(bytes)));
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, folder->name);
  get_accessible()->set_description(summary_.get_text());
}

// ---- DocumentsView

DocumentsView::DocumentsView(DocumentsViewContext context)
    : ModulePageFrame(context.catalog, {&documentsTabTheme(), &AppLocalizations::documentsAdd},
                      modulePull(context.sync, {}, "documents page pull to sync")),
      context_(std::move(context)),
      actions_(context_, *this),
      backIcon_("arrow_back", 20),
      recording_(*this, {context_.audioRecorder, context_.catalog, context_.files,
                         [this](std::string path) {
                           // The recorder does not wait for this; persistRecording decides whether
                           // the file is kept or deleted.
                           spawn(persistRecording(std::move(path)), "while adding a recording");
                         },
                         [this](const std::string& text) { actions_.showSnack(text); }}) {
  get_style_context()->add_class("documents-view");
  folders_.set_selection_mode(Gtk::SELECTION_NONE);
  folders_.set_homogeneous(true);
  folders_.set_row_spacing(8);
  folders_.set_column_spacing(8);
  folders_.set_max_children_per_line(12);
  folders_.set_margin_start(12);
  folders_.set_margin_end(12);
  chrome_.pack_start(folders_, false, false);
  backLine_.pack_start(backIcon_, false, false);
  ellipsizeEnd(backText_);
  backText_.set_single_line_mode(true);
  backLine_.pack_start(backText_, true, true);
  back_.add(backLine_);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_margin_start(8);
  back_.set_margin_end(8);
  back_.signal_clicked().connect([this] { context_.documents.exitFolder(); });
  chrome_.pack_start(back_, false, false);
  chrome_.set_margin_top(static_cast<int>(kDocumentsTopInset));
  column_.pack_start(chrome_, false, false);
  column_.pack_start(body(), true, true);
  add(column_);

  context_.documents.addListener(sigc::mem_fun(*this, &DocumentsView::refresh));
  show_all();
  // Must come after the show_all above, which has to reach the children of both once. From here on
  // a show_all from outside cannot bring back a chrome or back row that refreshChrome has hidden.
  chrome_.set_no_show_all(true);
  back_.set_no_show_all(true);
  // The texts of the folder tiles, the back row and the empty states follow the language.
  relabel(*this, context_.catalog, [this](const AppLocalizations&) {
    // With no keys remembered, the next look at a list with folders makes its tiles anew instead
    // of only binding them.
    folderKeys_.clear();
    refresh();
  });
}

DocumentsView::~DocumentsView() = default;

void DocumentsView::refresh() {
  DocumentsProvider& documents = context_.documents;
  items_ = documents.items();
  const bool listSelected = documents.selectedListId().has_value();
  const bool project = documents.projectViewActive();
  const bool tagged = !documents.tagFilter().empty();
  const bool hasDocuments = !items_.empty();
  // Folders belong to one selected list, so the chrome is left out in a project or under a tag
  // filter. Inside a folder it is needed for the way back, even if the list has nothing else to
  // show.
  const bool chrome = listSelected && !project && !tagged &&
                      (documents.inFolder() || !documents.folders().empty());
  const AppLocalizations& l10n = context_.catalog.l10n();

  std::string key;
  emptyText_.clear();
  if (hasDocuments) {
    // With documents the key is the name of the layout, so a change of layout is also a change of
    // content.
    key = std::string(name(documents.viewLayout()));
  } else if (listSelected && !project) {
    key = "hint";
    emptyText_ = documents.inFolder() ? l10n.documentsFolderEmpty() : l10n.listEmptyUsePlusHint();
  } else {
    key = "text";
    // Checked before the scope: with no list at all, the text for a new list wins over those for
    // all documents and for a project.
    if (documents.lists().empty()) {
      emptyText_ = l10n.documentsListNew();
    } else if (!listSelected && !project) {
      emptyText_ = l10n.allDocuments();
    } else {
      emptyText_ = l10n.documentsEmpty();
    }
  }
  // emptyText_ has to be final by now, since buildContent reads it. The text is also passed on
  // separately because the key alone does not settle it: an empty list and an empty folder both
  // use "hint" with different texts.
  setContent(key, hasDocuments);
  setEmptyText(emptyText_);
  refreshChrome(chrome);
  fillContent(chrome);
  // New files go into the selected list, so there is no add button without one, nor in a project
  // view.
  showAddButton(listSelected && !project && !documents.lists().empty());
}

void DocumentsView::refreshChrome(bool shown) {
  DocumentsProvider& documents = context_.documents;
  chrome_.set_visible(shown);
  if (!shown) return;
  const bool inFolder = documents.inFolder();
  back_.set_visible(inFolder);
  folders_.set_visible(!inFolder);
  // The hidden tiles and folderKeys_ stay as they are; they are compared again once the folder is
  // left.
  if (inFolder) {
    auto list = documents.selectedList();
    const std::string text = context_.catalog.l10n().documentsBackTo(list ? list->name : "");
    backText_.set_text(text);
    setAccessible(back_, ATK_ROLE_PUSH_BUTTON, text);
    return;
  }
  // The tiles are made again only when the folders change; their numbers always follow.
  std::vector<std::string> keys;
  for (const auto& folder : documents.folders()) keys.push_back(folder->id);
  if (keys != folderKeys_) {
    // get_children returns a vector of its own, so deleting the children does not disturb the
    // loop. They are the slots the flow box has put around the tiles.
    for (Gtk::Widget* child : folders_.get_children()) delete child;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto* tile = Gtk::make_managed<DocumentFolderTile>(actions_);
      folders_.add(*tile);
      // The tile takes the focus itself; its slot would be a second stop.
      if (Gtk::Widget* slot = tile->get_parent()) slot->set_can_focus(false);
    }
    folderKeys_ = keys;
    folders_.show_all();
  }
  // A renamed folder keeps its id and so its tile, which is why binding is not limited to new
  // tiles. Tiles and folders are in the same order, so one index serves both.
  const auto tiles = folderTiles();
  for (std::size_t i = 0; i < tiles.size() && i < documents.folders().size(); ++i)
    tiles[i]->bind(documents.folders()[i]);
}

std::vector<DocumentFolderTile*> DocumentsView::folderTiles() const {
  std::vector<DocumentFolderTile*> tiles;
  // The const overload would return const widgets, but the callers bind the tiles they get. The
  // box itself is not changed here.
  for (Gtk::Widget* child : const_cast<Gtk::FlowBox&>(folders_).get_children()) {
    // The flow box wraps each widget added to it in a FlowBoxChild, so the tile sits one level
    // down.
    auto* slot = dynamic_cast<Gtk::FlowBoxChild*>(child);
    if (auto* tile = slot ? dynamic_cast<DocumentFolderTile*>(slot->get_child()) : nullptr)
      tiles.push_back(tile);
  }
  return tiles;
}

// Makes the widget for one content key: two kinds of empty state, the row grid for "files" and
// "list", and a card grid for the other layouts.
std::unique_ptr<Gtk::Widget> DocumentsView::buildContent(const std::string& key) {
  if (key == "hint") return emptyHint(emptyText_);
  if (key == "text") return emptyLabel(emptyText_);
  auto dropRow = afterDrag(*this, [this](const std::string& dragged, const std::string& target) {
    // The local of the same name hides the method, hence the explicit this.
    this->dropRow(dragged, target);
  });
  auto dropCard = afterDrag(*this, [this](const std::string& dragged, const std::string& target) {
    this->dropCard(dragged, target);
  });
  auto moved = [this](const std::string& id, int delta) { moveDocument(id, delta); };
  if (key == "files" || key == "list") {
    const bool files = key == "files";
    // `files` also decides the columns: file rows may stand in two when the page is wide, list
    // rows stay in one.
    auto grid = std::make_unique<DocumentRowsGrid>(
        files ? DocumentRow::kFileRowHeight : DocumentRow::kListRowHeight, files,
        [this, files, dropRow, moved](std::size_t) -> Gtk::Widget* {
          return Gtk::make_managed<DocumentRow>(
              actions_, files ? DocumentRow::Kind::file : DocumentRow::Kind::list, dropRow, moved);
        },
        bindItems<DocumentRow>(items_));
    // Rows never scroll sideways. A vertical bar that is always there keeps the row width from
    // changing when the content outgrows the page.
    grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    return grid;
  }
  auto create = [this, key, dropCard, moved](std::size_t) -> Gtk::Widget* {
    auto* card = Gtk::make_managed<DocumentCard>(actions_, dropCard, moved);
    if (key == "cards") card->setOfferedHeight(std::nullopt);
    return card;
  };
  ModuleCardLayouts layouts{
      [this](std::size_t index) {
        // refresh replaces items_ before fillContent gives the grid its new keys. An index from
        // the old, longer list can lie past the end in between, and 0 answers for it.
        return index < items_.size() ? documentContentScore(*items_[index]) : 0.0;
      },
      {8, 104, 118, 340, 340},
      [this](std::size_t index, double width) {
        return index < items_.size() ? DocumentCard::naturalHeight(*items_[index], width) : 0.0;
      },
      230};
  return makeCardGrid(key, layouts, create, bindItems<DocumentCard>(items_));
}

void DocumentsView::fillContent(bool chrome) {
  auto* grid = this->grid();
  // The empty states have no grid, and so neither padding nor keys to set.
  if (!grid) return;
  const double top = chrome ? kBelowChromeInset : kDocumentsTopInset;
  const double bottom = moduleListBottomPadding(*this);
  // Rows reach the edges of the page, while cards keep 12 on both sides.
  const double side = contentKey() == "files" || contentKey() == "list" ? 0 : 12;
  grid->setPadding({side, top, side, bottom});
  grid->setKeys(itemKeys(items_));
}

void DocumentsView::dropRow(const std::string& draggedId, const std::string& targetId) {
  // A row drop becomes a single move within the list; with no result the order stays as it is.
  if (auto move = rowDropMove(items_, itemIdOf, draggedId, targetId))
    context_.documents.reorderItems(move->first, move->second);
}

void DocumentsView::dropCard(const std::string& draggedId, const std::string& targetId) {
  // A card drop hands over an order instead of the one move that dropRow makes.
  if (auto order = cardDropOrder(items_, itemIdOf, draggedId, targetId))
    context_.documents.reorderItemsInOrder(*order);
}

void DocumentsView::moveDocument(const std::string& movedId, int delta) {
  // A copy: the id may live in a record that the reorder below replaces.
  const std::string documentId = movedId;
  const auto targetId = neighbourId(items_, documentId, delta);
  // No neighbour at that distance leaves the document where it is and the focus untouched.
  if (!targetId) return;
  // Uses the same paths as a drop on that neighbour, so both ways of moving a document give the
  // same order.
  if (contentKey() == "files" || contentKey() == "list")
    dropRow(documentId, *targetId);
  else
    dropCard(documentId, *targetId);

  // The moved document's widget stays its own (widgets are kept by key); bring it into view.
  if (Gtk::Widget* widget = grid() ? scrollToItem(*grid(), documentId) : nullptr)
    widget->grab_focus();
}

void DocumentsView::showAddMenu() {
  const AppLocalizations& l10n = context_.catalog.l10n();
  // Read as the menu opens; the folder row is left out altogether when no folder can be made here.
  const bool folder = context_.documents.canCreateFolder();
  showAppDialog<DocumentsAddChoice>(
      *this,
      [&l10n, folder](DialogHandle<DocumentsAddChoice>& handle) -> Gtk::Widget* {
        // Makes the callback of one row. The handle is held weakly because the rows are part of
        // the dialog it stands for, and the check for an open dialog keeps a second click from
        // answering again.
        auto choose = [weak = handle.weak()](DocumentsAddChoice choice) {
          return [weak, choice] {
            if (auto open = weak.lock(); open && open->isOpen()) open->close(choice);
          };
        };
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        column->pack_start(*addMenuRow("mic", l10n.documentsRecordAudio(),
                                       choose(DocumentsAddChoice::recordAudio)),
                           Gtk::PACK_SHRINK);
        column->pack_start(*addMenuRow("attach_file", l10n.documentsSelectFile(),
                                       choose(DocumentsAddChoice::selectFile)),
                           Gtk::PACK_SHRINK);
        if (folder) {
          column->pack_start(*addMenuRow("create_new_folder", l10n.documentsAddFolder(),
                                         choose(DocumentsAddChoice::folder)),
                             Gtk::PACK_SHRINK);
        }
        AppDialogParams dialog;
        dialog.title = l10n.documentsAdd();
        dialog.content = column;
        dialog.tabTheme = &documentsTabTheme();
        dialog.contentPadding = AppDialogStyle::Insets{8, 8, 8, 8};
        auto* widget = Gtk::manage(new AppDialog(std::move(dialog)));
        widget->show_all();
        return widget;
      },
      [this, watch = alive_.watch()](std::optional<DocumentsAddChoice> choice) {
        // There is no choice when the dialog was dismissed, and the view may have gone while it
        // was open. Both are checked before any member is used.
        if (!choice || !watch) return;
        if (*choice == DocumentsAddChoice::recordAudio)
          recording_.showDialog();
        else if (*choice == DocumentsAddChoice::selectFile)
          pickFile();
        else
          actions_.promptFolder(nullptr);
      });
}

void DocumentsView::pickFile() {
  auto dialog = context_.fileDialog ? context_.fileDialog() : nullptr;
  // Without a file dialog, either because no maker was given or because it made none, the choice
  // does nothing.
  if (!dialog) return;
  const AppLocalizations& l10n = context_.catalog.l10n();
  OpenFileOptions options;
  options.title = l10n.documentsSelectFile();
  FileTypeFilter filter;
  filter.label = l10n.documentsSelectFile();
  for (std::string_view extension : kDocumentPickExtensions)
    filter.patterns.push_back(anyCasePattern(extension));
  options.filters.push_back(std::move(filter));
  dialog->openFiles(options, [this, watch = alive_.watch()](std::vector<std::string> paths) {
    // No paths means that nothing was picked. Only the first one is added, even if several come
    // back.
    if (paths.empty() || !watch) return;
    spawn(persistFile(paths.front()), "while adding a document");
  });
}

// The path is taken by value: the coroutine may still need it after the caller's string has gone.
Task<void> DocumentsView::persistFile(std::string path, std::optional<int64_t> size) {
  // Read after the file was picked, so the document goes into the list selected at that moment,
  // not the one shown when the menu opened.
  const auto listId = context_.documents.selectedListId();
  if (!listId) co_return;
  co_await addDocument(newDocumentFileFor(path, size, *listId));
}

Task<void> DocumentsView::persistRecording(std::string path) {
  // The selection may have changed during the recording, so a missing list is an ordinary case
  // here.
  const auto listId = context_.documents.selectedListId();
  if (!listId) {
    // Nobody takes the file: it must not stay behind.
    std::error_code error;
    // The overload with an error code does not throw, so a file that cannot be deleted does not
    // make the task fail.
    std::filesystem::remove(path, error);
    co_return;
  }
  NewDocumentFile file = newDocumentFileFor(path, std::nullopt, *listId);
  // Type and kind are set outright for a recording and do not depend on the name of its file.
  file.mimeType = "audio/mp4";
  file.fileType = DocumentFileType::audio;
  // Nobody else owns the recording, as the removal above shows. A file the user picked is added
  // without setting this.
  file.takeSource = true;
  co_await addDocument(std::move(file));
}

Task<void> DocumentsView::addDocument(NewDocumentFile file) {
  DocumentsProvider& documents = context_.documents;
  // Taken before the wait, during which the view may be destroyed.
  auto watch = alive_.watch();
  // A standard exception ends here, so the callers see a task that finished normally, whether or
  // not the document was added.
  try {
    co_await documents.addFile(std::move(file));
  } catch (const std::exception& failure) {
    // An unreadable file or a full disk: nothing was added, and the user is told.
    debugLog(std::string("a document could not be added: ") + failure.what());
    // actions_ and context_ belong to the view and are used only if it is still there; the log
    // line above needs neither.
    if (watch) actions_.showSnack(context_.catalog.l10n().documentsAddFailed());
  }
}

}  // namespace quorvel::ui
