#include "app/ui/views/documents/document_parts.h"

#include <algorithm>
#include <utility>

#include "app/common/text/utf16.h"
#include "app/models/app_module.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/views/notes/note_parts.h"
#include "app/ui/views/tasks/task_parts.h"

namespace quorvel::ui {

const TabTheme& documentsTabTheme() {
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(AppModule::documents),
                            UiTheme::instance().brightness());
}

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
    case DocumentFileType::other:
      break;
  }
  const double text = std::clamp(
      static_cast<double>(utf16Length(document.title) + utf16Length(document.notes)) / 300.0, 0.0,
      1.0);
  return std::clamp(base + 0.3 * text, 0.0, 1.0);
}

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
  auto* label = Gtk::manage(new Gtk::Label(name));
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  button->add(*row);
  setAccessible(*button, ATK_ROLE_PUSH_BUTTON, name);
  if (current) {
    // Marked as the current place and not offered.
    button->get_style_context()->add_class("selected");
    button->set_sensitive(false);
  }
  button->signal_clicked().connect(std::move(chosen));
  return button;
}

}  // namespace

std::shared_ptr<DialogHandle<DocumentPlace>> showDocumentMoveDialog(
    Gtk::Widget& context, const DocumentItem& document, const DocumentsProvider& documents,
    const CatalogHolder& catalog, DialogCallback<DocumentPlace> onResult) {
  const DocumentPlace current{document.listId, document.folderId};
  return showAppDialog<DocumentPlace>(
      context,
      [&documents, &catalog, current](DialogHandle<DocumentPlace>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        auto choose = [weak = handle.weak()](DocumentPlace place) {
          return [weak, place = std::move(place)] {
            if (auto open = weak.lock(); open && open->isOpen()) open->close(place);
          };
        };
        for (const auto& list : documents.lists()) {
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
                                        std::function<void(const GdkEvent* trigger)> menu) {
  struct State {
    bool longPressed = false;
    Glib::RefPtr<Gtk::GestureLongPress> longPress;
  };
  auto state = std::make_shared<State>();
  widget.set_can_focus(true);
  if (auto* holder = dynamic_cast<Gtk::Container*>(&widget)) tabIntoControls(*holder);
  widget.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  widget.signal_button_press_event().connect([state, menu](GdkEventButton* event) {
    if (event->button == 3) {
      menu(reinterpret_cast<GdkEvent*>(event));
      return true;
    }
    if (event->button == 1) state->longPressed = false;
    return false;
  });
  widget.signal_button_release_event().connect([state, tap](GdkEventButton* event) {
    if (event->button != 1 || state->longPressed) return false;
    tap();
    return true;
  });
  state->longPress = Gtk::GestureLongPress::create(widget);
  // The gesture belongs to the state: a raw pointer, so that the two do not keep each other.
  state->longPress->signal_pressed().connect([raw = state.get(), menu](double, double) {
    raw->longPressed = true;
    menu(nullptr);
  });
  widget.signal_key_press_event().connect(
      [tap, menu](GdkEventKey* event) {
        if ((event->state & GDK_MOD1_MASK) != 0) return false;
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
            event->keyval == GDK_KEY_space) {
          tap();
          return true;
        }
        if (event->keyval == GDK_KEY_Menu ||
            (event->keyval == GDK_KEY_F10 && (event->state & GDK_SHIFT_MASK))) {
          menu(nullptr);
          return true;
        }
        return false;
      },
      false);
  return *state->longPress.operator->();
}

// ---- DocumentBox

DocumentBox::DocumentBox(double radius) : radius_(radius) {
  set_visible_window(false);
  set_app_paintable(true);
}

void DocumentBox::setColorKey(std::optional<int64_t> key) {
  if (key == colorKey_) return;
  colorKey_ = key;
  queue_draw();
}

void DocumentBox::on_style_updated() {
  Gtk::EventBox::on_style_updated();
  // The drop target's class comes and goes with a hovering drag.
  const bool hovered = get_style_context()->has_class("app-drop-target");
  if (hovered == hovered_) return;
  hovered_ = hovered;
  outline_.animateTo(*this, hovered ? 1.0 : 0.0, [this](double) { queue_draw(); });
}

bool DocumentBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const AppTheme& theme = UiTheme::instance().theme();
  cr->save();
  roundedRectPath(cr, w, h, radius_, radius_);
  cr->clip_preserve();
  setSourceArgb(cr, taskColorOf(colorKey_, theme));
  cr->fill();
  Gtk::EventBox::on_draw(cr);
  cr->restore();
  const double outline = outline_.value();
  if (outline > 0) {
    cr->save();
    cr->translate(0.75, 0.75);
    roundedRectPath(cr, w - 1.5, h - 1.5, radius_, radius_);
    const color::Argb primary = theme.colorScheme.primary;
    cr->set_source_rgba(color::redOf(primary) / 255.0, color::greenOf(primary) / 255.0,
                        color::blueOf(primary) / 255.0, std::clamp(outline, 0.0, 1.0));
    cr->set_line_width(1.5);
    cr->stroke();
    cr->restore();
  }
  return false;
}

void DocumentBox::wireDocument(DocumentActions& actions, std::function<DocumentPtr()> current,
                               Gtk::Widget* handle, Dropped dropped, Moved moved, bool vertical) {
  Gtk::GestureLongPress& longPress = wireItemGestures(
      *this,
      [&actions, current] {
        if (DocumentPtr document = current()) actions.open(document);
      },
      [this, &actions, current](const GdkEvent* trigger) {
        if (DocumentPtr document = current()) actions.showMenu(*this, document, trigger);
      });
  if (moved) {
    signal_key_press_event().connect(
        [current, moved, vertical](GdkEventKey* event) {
          DocumentPtr document = current();
          if (!document || (event->state & GDK_MOD1_MASK) == 0) return false;
          switch (event->keyval) {
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
              moved(document->id, -1);
              return true;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
              moved(document->id, 1);
              return true;
            case GDK_KEY_Left:
            case GDK_KEY_KP_Left:
              if (vertical) return false;
              moved(document->id, -1);
              return true;
            case GDK_KEY_Right:
            case GDK_KEY_KP_Right:
              if (vertical) return false;
              moved(document->id, 1);
              return true;
            default:
              return false;
          }
        },
        false);
  }
  if (handle) {
    // A drag from the handle is no long press: its menu would take the drag's pointer grab half
    // a second in, and the drop would never come.
    handle->signal_drag_begin().connect(
        [&longPress](const Glib::RefPtr<Gdk::DragContext>&) { longPress.reset(); });
    makeNoteDragSource(
        *handle,
        [current] {
          DocumentPtr document = current();
          return document ? document->id : std::string();
        },
        [current] {
          DocumentPtr document = current();
          return document ? document->title : std::string();
        });
  }
  if (dropped) {
    makeCardDropTarget(*this, [current, dropped = std::move(dropped)](const std::string& id) {
      DocumentPtr document = current();
      if (!document || id == document->id) return false;
      dropped(id, document->id);
      return true;
    });
  }
}

// ---- DocumentActions

DocumentActions::DocumentActions(DocumentsViewContext& context, Gtk::Widget& page)
    : context_(context), page_(page) {
  actions_.add("open", [this] {
    if (menuDocument_) open(menuDocument_);
  });
  actions_.add("move", [this] {
    if (menuDocument_) showMove(menuDocument_);
  });
  actions_.add("openexternal", [this] {
    if (menuDocument_) openExternal(menuDocument_);
  });
  actions_.add("delete", [this] {
    if (menuDocument_) confirmDelete(menuDocument_);
  });
  actions_.add("renamefolder", [this] {
    if (menuFolder_) promptFolder(menuFolder_);
  });
  actions_.add("deletefolder", [this] {
    if (menuFolder_) confirmDeleteFolder(menuFolder_);
  });
  actions_.attach(page_);
}

void DocumentActions::open(const DocumentPtr& document) {
  if (document && context_.openDocument) context_.openDocument(document);
}

std::shared_ptr<AppMenu> DocumentActions::showMenu(Gtk::Widget& anchor,
                                                   const DocumentPtr& document,
                                                   const GdkEvent* trigger) {
  menuDocument_ = document;
  const AppLocalizations& l10n = context_.catalog.l10n();
  std::vector<MenuEntry> entries{
      MenuEntry{.action = actions_.detailed("open"), .label = l10n.documentsOpen(),
                .icon = "file_open"},
      MenuEntry{.action = actions_.detailed("move"), .label = l10n.documentsMove(),
                .icon = "drive_file_move"},
      MenuEntry{.action = actions_.detailed("openexternal"),
                .label = l10n.documentsOpenExternal(),
                .icon = "open_in_new"},
      MenuEntry::separator(),
      MenuEntry{.action = actions_.detailed("delete"),
                .label = l10n.documentsDelete(),
                .icon = "delete",
                .destructive = true},
  };
  return AppMenu::popupAtPointer(anchor, entries, trigger);
}

std::shared_ptr<AppMenu> DocumentActions::showFolderMenu(Gtk::Widget& anchor,
                                                         const DocumentFolderPtr& folder,
                                                         const GdkEvent* trigger) {
  menuFolder_ = folder;
  const AppLocalizations& l10n = context_.catalog.l10n();
  std::vector<MenuEntry> entries{
      MenuEntry{.action = actions_.detailed("renamefolder"),
                .label = l10n.documentsRenameFolder(),
                .icon = "edit"},
      MenuEntry::separator(),
      MenuEntry{.action = actions_.detailed("deletefolder"),
                .label = l10n.documentsDeleteFolder(),
                .icon = "delete",
                .destructive = true},
  };
  return AppMenu::popupAtPointer(anchor, entries, trigger);
}

void DocumentActions::confirmDelete(const DocumentPtr& document) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  showConfirmDialog(page_,
                    ConfirmDialogParams{.title = "",
                                        .message = l10n.documentsDeleteConfirm(),
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.documentsDelete(),
                                        .tabTheme = &documentsTabTheme()},
                    [this, id = document->id, watch = alive_.watch()](std::optional<bool> yes) {
                      if (yes != true || !watch) return;
                      context_.documents.deleteItem(id);
                    });
}

void DocumentActions::showMove(const DocumentPtr& document) {
  // The document as stored now: sync may have moved it meanwhile.
  DocumentPtr stored = context_.documents.repository().getItem(document->id);
  if (!stored || stored->deletedAt) return;
  showDocumentMoveDialog(page_, *stored, context_.documents, context_.catalog,
                         [this, stored, watch = alive_.watch()](std::optional<DocumentPlace> place) {
                           if (!place || !watch) return;
                           context_.documents.moveItem(*stored, place->listId, place->folderId);
                         });
}

void DocumentActions::makeAvailable(const DocumentPtr& document,
                                    std::function<void(const LocalFile&)> use) {
  DocumentsProvider& documents = context_.documents;
  if (auto local = documents.lookupFile(*document)) {
    use(*local);
    return;
  }
  if (document->storagePath.empty()) {
    showSnack(context_.catalog.l10n().documentsExternalOpenMissing());
    return;
  }
  auto session = context_.session ? context_.session() : std::nullopt;
  if (!session || session->first.empty()) return;
  showFileDownloadDialog(
      page_, document->fileName, &documentsTabTheme(), context_.catalog,
      [&documents, document, session](DownloadCancellationTest isCancelled,
                                      DownloadProgress onProgress) {
        return documents.ensureFileAvailable(document, session->first, std::move(isCancelled),
                                             std::move(onProgress), session->second);
      },
      [watch = alive_.watch(), use = std::move(use)](std::optional<LocalFile> file) {
        if (!watch || !file || !file->isAvailable()) return;
        use(*file);
      });
}

void DocumentActions::openExternal(const DocumentPtr& document) {
  makeAvailable(document, [this](const LocalFile& file) {
    openLocalFile(page_, file, context_.catalog, context_.opener);
  });
}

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
        if (!watch || !name || name->empty()) return;
        if (id)
          context_.documents.renameFolder(*id, *name);
        else
          context_.documents.createFolder(*name);
      });
}

void DocumentActions::confirmDeleteFolder(const DocumentFolderPtr& folder) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  auto list = context_.documents.selectedList();
  showConfirmDialog(page_,
                    ConfirmDialogParams{
                        .title = l10n.documentsDeleteFolder(),
                        .message = l10n.documentsDeleteFolderConfirm(list ? list->name : ""),
                        .cancelLabel = l10n.dialogCancel(),
                        .confirmLabel = l10n.documentsDelete(),
                        .tabTheme = &documentsTabTheme()},
                    [this, id = folder->id, watch = alive_.watch()](std::optional<bool> yes) {
                      if (yes != true || !watch) return;
                      context_.documents.deleteFolder(id);
                    });
}

void DocumentActions::showSnack(const std::string& text) {
  AppOverlay* overlay = AppOverlay::of(page_);
  if (!overlay) return;
  overlay->snackBars().show(SnackBar{.text = text, .floating = true});
}

}  // namespace quorvel::ui
