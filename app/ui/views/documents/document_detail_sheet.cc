/*
 * Shows the sheet for one document and writes its edits back through the documents provider.
 * DocumentDetailSheet::show hands a set of hooks to showItemSheet, and these create the sheet,
 * wrap it in a dialog body, save it and stop its player. The text lives in the title and notes
 * widgets, while colour, importance, tags and project live in members that the choose methods
 * change before redrawing the meta row. Saving compares a snapshot of both with the one taken at
 * construction, so an untouched sheet closes without a write. Callbacks that may arrive late check
 * an alive token before they touch the sheet.
 */
#include "app/ui/views/documents/document_detail_sheet.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/common/files/media_types.h"
#include "app/common/files/text_preview.h"
#include "app/common/idle_holds.h"
#include "app/common/locale/display_texts.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/common/item_sheet_opening.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/common/sheet_sections.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/components/tasks/task_detail_state.h"
#include "app/ui/views/documents/document_parts.h"
#include "app/ui/views/documents/documents_tag_picker_dialog.h"
#include "toolkit/facades/audio_player_facade.h"

namespace quorvel::ui {
namespace {

// Packs the ids into one string so that the snapshot can compare them with a plain ==. The order
// counts: {"a", "b"} gives "a|b" and {"b", "a"} gives "b|a", which reads as an edit. No ids give
// an empty string.
std::string joinedTagIds(const std::vector<std::string>& ids) {
  std::string joined;
  for (const std::string& id : ids) joined += (joined.empty() ? "" : "|") + id;
  return joined;
}

}  // namespace

// A friend of the sheet, because the hooks below reach its private colorKey_, body_ and
// onDestroyed_.
class DocumentDetailSheetShow {
 public:
  static std::shared_ptr<DialogHandle<bool>> open(Gtk::Widget& context,
                                                  DocumentDetailServices services,
                                                  DocumentPtr document) {
    ItemSheetOpening<DocumentDetailSheet> opening;
    opening.tabTheme = &documentsTabTheme();
    opening.catalog = &services.catalog;
    // The save runs synchronously, so done is called with the result before this hook returns.
    opening.save = [](DocumentDetailSheet& sheet, DetailSheetSaveMoment moment,
                      std::function<void(DetailSheetSaveResult)> done) {
      done(sheet.save(moment));
    };
    // The services and the document are captured by value. The references inside services are
    // copied as references, so the provider and the catalog must outlive the sheet.
    opening.make = [services, document](DialogHandle<bool>& handle,
                                        const std::shared_ptr<DetailSheetFrame>& frame) {
      return Gtk::manage(new DocumentDetailSheet(services, document, handle, frame));
    };
    opening.onDestroyed = &DocumentDetailSheet::onDestroyed_;
    opening.body = [](DocumentDetailSheet& sheet) {
      auto* body = Gtk::manage(new DetailDialogBody(sheet, 800, 0.9));
      body->set_name("__document_detail_sheet__");
      // The body starts in the document's own colour. The pointer kept in body_ is what lets
      // chooseColor tint it again later.
      body->setTintKey(sheet.colorKey_);
      sheet.body_ = body;
      return body;
    };
    // However it closes, the sound stops with it.
    opening.closed = [](DocumentDetailSheet* sheet) {
      if (sheet) sheet->releasePlayer();
    };
    return showItemSheet(context, std::move(opening));
  }
};

// Gives null when there is no document, since the constructor reads the document's fields without
// a check.
std::shared_ptr<DialogHandle<bool>> DocumentDetailSheet::show(Gtk::Widget& context,
                                                              DocumentDetailServices services,
                                                              DocumentPtr document) {
  if (!document) return nullptr;
  return DocumentDetailSheetShow::open(context, std::move(services), std::move(document));
}

// The members are initialised in the order the class declares them, and document_ comes before the
// fields copied from it. Moving those fields above document_ in the class would make them read a
// pointer that is not set yet.
DocumentDetailSheet::DocumentDetailSheet(DocumentDetailServices services, DocumentPtr document,
                                         DialogHandle<bool>& handle,
                                         std::shared_ptr<DetailSheetFrame> frame)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      document_(std::move(document)),
      handle_(handle.weak()),
      frame_(std::move(frame)),
      importance_(document_->importance),
      colorKey_(document_->backgroundColorKey),
      tagIds_(document_->tagIds),
      projectId_(document_->projectId) {
  build();
  // Must follow build(), because the title and notes are read back from the widgets. Both
  // snapshots are trimmed alike, so spaces around a stored title do not count as an edit.
  savedSnapshot_ = currentSnapshot();
  // After the first frame: the sheet shows at once, the file is looked up behind it.
  Glib::signal_idle().connect_once(
      [this, watch = alive_.watch()] {
        // The idle call can come after the sheet is gone; the watch is then false and this is not
        // touched.
        if (watch) prepareFile();
      },
      Glib::PRIORITY_LOW);
}

// The token goes first, so that any callback still pending finds its watch false. The project
// listener captures a bare this and has no such check, so it has to be disconnected here.
// onDestroyed_ runs last, while the members still exist.
DocumentDetailSheet::~DocumentDetailSheet() {
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
  releasePlayer();
  if (onDestroyed_) onDestroyed_();
}

// Runs both when the sheet closes and from the destructor; the second call finds no player and
// returns. The idle hold is keyed by the player's address, so it is released before the pointer is
// reset.
void DocumentDetailSheet::releasePlayer() {
  if (!player_) return;
  idleHolds().release(player_.get());
  player_->release();
  player_.reset();
  audioPlaying_ = false;
}

IdleHolds& DocumentDetailSheet::idleHolds() const {
  return services_.idleHolds ? *services_.idleHolds : IdleHolds::instance();
}

bool DocumentDetailSheet::open() const { return itemSheetOpen(handle_); }

// Fills the sheet from the document and wires its widgets. The constructor calls it once; later
// changes go through the refresh methods.
void DocumentDetailSheet::build() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  set_name("__document_detail_sheet_content__");
  actions_.attach(*this);

  heading_.set_text(l10n.documents());
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("app-dialog-title");
  header_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  closeButton_ = Gtk::manage(new DetailSheetCloseButton(frame_));
  header_.pack_end(*closeButton_, Gtk::PACK_SHRINK);
  packSheetHeader(*this, header_);

  // The preview's buttons live with the sheet: the card they sit on is rebuilt under them.
  auto button = [](Gtk::Button& button, Gtk::Widget& icon, Gtk::Label& label,
                   std::function<void()> tapped) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    box->pack_start(icon, Gtk::PACK_SHRINK);
    box->pack_start(label, Gtk::PACK_SHRINK);
    button.add(*box);
    button.set_relief(Gtk::RELIEF_NONE);
    button.signal_clicked().connect(std::move(tapped));
    // The buttons are not packed into the sheet here, so they are made visible on their own
    // instead of relying on the show_all at the end of build.
    button.show_all();
  };
  button(downloadButton_, *Gtk::manage(new AppIcon("download", 18)), downloadLabel_,
         [this] { downloadFile(); });
  playIcon_ = Gtk::manage(new AppIcon("play_arrow", 18));
  button(playButton_, *playIcon_, playLabel_, [this] { toggleAudio(); });

  preview_.textView().get_accessible()->set_name(document_->fileName);
  setTooltipAndName(preview_, l10n.documentsOpenHint());
  preview_.signalOpen().connect([this] { openWithSystemApp(); });
  content_.pack_start(preview_, Gtk::PACK_SHRINK);

  title_.set_text(document_->title);
  title_.set_placeholder_text(l10n.noteTitleHint());
  title_.get_accessible()->set_name(l10n.noteTitleHint());
  title_.get_style_context()->add_class("app-dialog-title");
  styleDetailField(title_, &documentsTabTheme(), true);
  // Enter goes through the frame, not straight to save(), so it takes the frame's own path for
  // saving and closing.
  title_.signal_activate().connect([this] { frame_->saveAndClose(); });
  setInitialFocus(title_);
  content_.pack_start(title_, Gtk::PACK_SHRINK);

  // Two to four lines, then it scrolls.
  auto* notesScroller = Gtk::manage(new Gtk::ScrolledWindow());
  growWithContent(*notesScroller);
  notes_.get_buffer()->set_text(document_->notes);
  notes_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next control instead of typing a tab into the notes.
  notes_.set_accepts_tab(false);
  notes_.get_accessible()->set_name(l10n.taskNotesHint());
  notes_.set_tooltip_text(l10n.taskNotesHint());
  {
    int lineHeight = 0;
    int width = 0;
    // Measures a line in the font of the notes widget, so the limits follow the user's font size.
    // With a line height of 18 pixels the field is at least 18 * 2 + 12 = 48 and at most 18 * 4 +
    // 12 = 84 pixels high.
    notes_.create_pango_layout("Ag")->get_pixel_size(width, lineHeight);
    notesScroller->set_min_content_height(lineHeight * 2 + 12);
    notesScroller->set_max_content_height(lineHeight * 4 + 12);
  }
  notesScroller->add(notes_);
  styleDetailTextArea(*notesScroller, notes_, &documentsTabTheme(), true);
  setTextViewHint(notes_, l10n.taskNotesHint());
  content_.pack_start(*notesScroller, Gtk::PACK_SHRINK);

  // Has to come before refreshMetaRow, which uses importanceFlag_ without a null check; the flag
  // icon is created in here.
  buildMetaRow(content_);
  packSheetFields(*this, scroller_, content_);
  refreshMetaRow();
  refreshPreview();
  if (services_.projects)
    connections_.push_back(services_.projects->addListener([this] { refreshMetaRow(); }));
  show_all();
}

// Creates the four meta buttons. Each opens a picker or menu whose answer goes to one of the
// choose methods, so nothing is stored in the document at this point.
void DocumentDetailSheet::buildMetaRow(Gtk::Box& into) {
  metaRow_.set_selection_mode(Gtk::SELECTION_NONE);
  metaRow_.set_column_spacing(8);
  metaRow_.set_row_spacing(8);
  metaRow_.set_homogeneous(false);
  metaRow_.set_max_children_per_line(4);
  auto add = [this](Gtk::Button& button, Gtk::Widget& icon, Gtk::Label& label,
                    std::function<void()> tapped) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    box->pack_start(icon, Gtk::PACK_SHRINK);
    // A long project name is cut with dots instead of widening the row; the tooltip set in
    // refreshMetaRow still carries it in full.
    label.set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(label, Gtk::PACK_EXPAND_WIDGET);
    box->set_margin_start(8);
    box->set_margin_end(8);
    styleSheetMetaButton(button, *box);
    button.signal_clicked().connect(std::move(tapped));
    metaRow_.add(button);
    // The button takes the focus itself; its slot would be a second, nameless stop.
    if (Gtk::Widget* slot = button.get_parent()) slot->set_can_focus(false);
  };
  add(colorButton_, *Gtk::manage(new AppIcon("palette", 16)), colorLabel_, [this] {
    showBackgroundColorPicker(*this, colorKey_, &documentsTabTheme(), services_.catalog.l10n(),
                              [this, watch = alive_.watch()](std::optional<int64_t> key) {
                                // The picker may answer after the sheet has closed or been
                                // destroyed, so the watch is tested first and open(), which needs
                                // a living sheet, second.
                                if (watch && open()) chooseColor(key);
                              });
  });
  importanceFlag_ = Gtk::manage(new AppIcon("flag", 16));
  add(importanceButton_, *importanceFlag_, importanceLabel_, [this] {
    AppMenu::popupAtWidget(importanceButton_,
                           importanceMenuEntries(actions_, services_.catalog.l10n(), importance_));
  });
  // One action per importance level, with i captured by value: "importance0" chooses the level
  // whose enum value is 0, and so on up to kTaskImportanceCount - 1.
  for (int i = 0; i < kTaskImportanceCount; ++i)
    actions_.add("importance" + std::to_string(i),
                 [this, i] { chooseImportance(static_cast<TaskImportance>(i)); });
  add(tagsButton_, *Gtk::manage(new AppIcon("label_outline", 16)), tagsLabel_, [this] {
    DocumentsTagPickerDialog::show(
        *this, tagIds_, services_.documents, services_.catalog,
        [this, watch = alive_.watch()](std::optional<std::vector<std::string>> ids) {
          // No answer leaves the tags as they are, while an empty list is an answer and removes
          // them all.
          if (ids && watch && open()) chooseTags(std::move(*ids));
        });
  });
  add(projectButton_, *Gtk::manage(new AppIcon("workspaces", 16)), projectLabel_, [this] {
    if (!services_.projects) return;
    showProjectFieldPicker(
        *this, *services_.projects, services_.catalog, services_.projectClearers, projectId_,
        &documentsTabTheme(),
        [this, watch = alive_.watch()](const std::string& id) {
          // Clears the choice only if the sheet still points at the project with this id; another
          // project chosen in the meantime stays.
          if (watch && projectId_ == id) chooseProject(std::nullopt);
        },
        [this, watch = alive_.watch()](std::optional<std::string> id) {
          // Unlike the tags, an empty answer is passed on here and means "no project".
          if (watch && open()) chooseProject(std::move(id));
        });
  });
  into.pack_start(metaRow_, Gtk::PACK_SHRINK);
}

// Rewrites all four buttons from the members, so it can run after any choice and whenever the
// projects provider reports a change, such as a renamed project.
void DocumentDetailSheet::refreshMetaRow() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  auto label = [](Gtk::Button& button, Gtk::Label& text, const std::string& shown,
                  const std::string& name) {
    text.set_text(shown);
    setTooltipAndName(button, name);
  };
  const std::string color = backgroundColorName(l10n, colorKey_);
  label(colorButton_, colorLabel_, l10n.taskBgColor(), l10n.taskBgColor() + ": " + color);
  const std::string importance = importanceLabel(l10n, importance_);
  importanceFlag_->setIconColor(importanceFlagColor(importance_));
  label(importanceButton_, importanceLabel_, importance, l10n.taskImportance() + ": " + importance);
  const std::string tags = l10n.taskTags() + ": " + std::to_string(tagIds_.size());
  label(tagsButton_, tagsLabel_, tags, tags);
  // Without a provider or a matching project the button says that there is none, but projectId_
  // keeps its value and is what save() writes.
  auto project = services_.projects ? services_.projects->projectById(projectId_) : nullptr;
  const std::string projectText =
      l10n.project() + ": " + (project ? project->name : l10n.projectNone());
  // The button shows only the "none" text when there is no project; the tooltip and accessible
  // name always carry the field's name in front.
  label(projectButton_, projectLabel_, project ? projectText : l10n.projectNone(), projectText);
}

void DocumentDetailSheet::showSnack(const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = text});
}

// ---- Choices and saving

void DocumentDetailSheet::chooseImportance(TaskImportance importance) {
  importance_ = importance;
  refreshMetaRow();
}

void DocumentDetailSheet::chooseColor(std::optional<int64_t> key) {
  // A key of 0 and a missing key both mean no colour. Storing them alike keeps the snapshot from
  // seeing two different values for the same choice.
  colorKey_ = key && *key != 0 ? key : std::nullopt;
  // body_ is null until the dialog body has been made around the sheet.
  if (body_) body_->setTintKey(colorKey_);
  refreshMetaRow();
}

void DocumentDetailSheet::chooseTags(std::vector<std::string> tagIds) {
  tagIds_ = std::move(tagIds);
  refreshMetaRow();
}

void DocumentDetailSheet::chooseProject(std::optional<std::string> projectId) {
  projectId_ = std::move(projectId);
  refreshMetaRow();
}

DocumentSheetSnapshot DocumentDetailSheet::currentSnapshot() const {
  return DocumentSheetSnapshot{trimmedText(title_.get_text()),
                               trimmedText(notes_.get_buffer()->get_text()),
                               importance_,
                               colorKey_,
                               projectId_,
                               joinedTagIds(tagIds_)};
}

bool DocumentDetailSheet::hasUnsavedChanges() const {
  // Nothing can be saved onto a document deleted elsewhere: leaving discards.
  return !deletedElsewhere_ && currentSnapshot() != savedSnapshot_;
}

// Writes the edits and closes the sheet, or tells the frame why not. Only a thrown exception gives
// failed; a save already under way or a deleted document gives rejected. The sheet stays open in
// all of these cases.
DetailSheetSaveResult DocumentDetailSheet::save(DetailSheetSaveMoment moment) {
  if (saving_) return DetailSheetSaveResult::rejected;
  const DocumentSheetSnapshot now = currentSnapshot();
  // This test comes before the one for changes, so leaving with a blank title writes nothing, even
  // if the notes were edited. A title of spaces only is trimmed to empty and counts as blank.
  if (now.title.empty() && moment == DetailSheetSaveMoment::leaving)
    return DetailSheetSaveResult::nothing;
  auto close = [this] {
    if (open()) closeItemSheet(handle_);
  };
  // Also true once the document is known to be deleted elsewhere: the first save is rejected with
  // a message, and the next one ends here and closes without writing.
  if (!hasUnsavedChanges()) {
    close();
    return DetailSheetSaveResult::saved;
  }
  DocumentItemCopyOptions fields;
  fields.title = now.title;
  fields.importance = importance_;
  fields.tagIds = tagIds_;
  fields.projectId = projectId_;
  // The clear flags state outright that the field is to be emptied, which an absent value alone
  // would leave open. Exactly one of the two holds: a project id or clearProject.
  fields.clearProject = !projectId_;
  fields.backgroundColorKey = colorKey_;
  fields.clearBackgroundColor = !colorKey_;
  // Set around the update so that a save started from within it is rejected at the top. Both the
  // failure path and the normal path must reset it, or no later save would get through.
  saving_ = true;
  DocumentPtr stored;
  try {
    stored = services_.documents.updateMetadata(*document_, now.notes, fields);
  } catch (const std::exception&) {
    // The edits stay; the frame tells the failure and the next close tries again.
    saving_ = false;
    return DetailSheetSaveResult::failed;
  }
  saving_ = false;
  // No document back means it no longer exists. The flag makes hasUnsavedChanges() false from now
  // on, so the user can leave the sheet.
  if (!stored) {
    deletedElsewhere_ = true;
    showSnack(services_.catalog.l10n().documentsDeletedElsewhere());
    return DetailSheetSaveResult::rejected;
  }
  close();
  return DetailSheetSaveResult::saved;
}

}  // namespace quorvel::ui
