/*
 * Runs a note editor from opening to destruction: it loads a note into the form, writes edits back
 * through the notes provider and merges in changes made to the stored note meanwhile. Two records
 * steer this: savedSnapshot_ is the form as last written or adopted, base_ the stored fields as
 * last seen. An edit starts a timer that ends in write(), and a provider notice ends in
 * catchUpWithStored(), which compares both records field by field. Apart from the closing flush,
 * write() catches up first on an existing note, so that older form values do not replace newer
 * stored ones. Deferred work checks the alive watch before it touches the sheet.
 */
#include "app/ui/components/notes/note_detail_sheet.h"

#include <exception>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/note_body/note_images.h"
#include "app/common/text/unicode_text.h"
#include "app/defines/tab_themes.h"
#include "app/defines/task_colors.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/ui/components/common/item_sheet_opening.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/item_links_section.h"
#include "app/ui/components/sheets/item_sheet_pickers.h"
#include "app/ui/components/sheets/template_sheet.h"

namespace quorvel::ui {
namespace {

const TabTheme* notesTheme() { return &TabThemes::green; }

}  // namespace

// ---- Opening and closing

class NoteDetailSheetShow {
 public:
  // Fills in the steps showItemSheet runs for a sheet. It is a friend of the sheet because it sets
  // the private body_ and calls refreshTint().
  static std::shared_ptr<DialogHandle<bool>> open(Gtk::Widget& context, NoteDetailServices services,
                                                  NotePtr note, std::string listId,
                                                  std::function<void()> onClosed) {
    ItemSheetOpening<NoteDetailSheet> opening;
    opening.tabTheme = notesTheme();
    opening.catalog = &services.catalog;
    opening.save = [](NoteDetailSheet& sheet, DetailSheetSaveMoment moment,
                      std::function<void(DetailSheetSaveResult)> done) {
      done(sheet.save(true, moment));
    };
    opening.make = [services, note, listId](DialogHandle<bool>& handle,
                                            const std::shared_ptr<DetailSheetFrame>& frame) {
      return Gtk::manage(new NoteDetailSheet(services, note, listId, handle, frame));
    };
    opening.onDestroyed = &NoteDetailSheet::onDestroyed_;
    opening.body = [](NoteDetailSheet& sheet) {
      auto* body = Gtk::manage(new DetailDialogBody(sheet, 800, 0.9));
      body->set_name("__note_detail_sheet__");
      // Must be set before the tint is refreshed, as refreshTint() does nothing while body_ is
      // null.
      sheet.body_ = body;
      sheet.refreshTint();
      return body;
    };
    // The sheet pointer can be null here, so only the flush depends on it; onClosed runs either
    // way.
    opening.closed = [onClosed](NoteDetailSheet* sheet) {
      // Closed from outside too (another route replacing this one): keep the last edits.
      if (sheet) sheet->flushPendingAutoSave();
      if (onClosed) onClosed();
    };
    return showItemSheet(context, std::move(opening));
  }
};

std::shared_ptr<DialogHandle<bool>> NoteDetailSheet::show(Gtk::Widget& context,
                                                          NoteDetailServices services, NotePtr note,
                                                          std::function<void()> onClosed) {
  // Copied out before the note is moved into the call below. A null note gives an empty list id
  // and a sheet that counts as new.
  std::string listId = note ? note->listId : std::string();
  return NoteDetailSheetShow::open(context, services, std::move(note), std::move(listId),
                                   std::move(onClosed));
}

std::shared_ptr<DialogHandle<bool>> NoteDetailSheet::showNew(Gtk::Widget& context,
                                                             NoteDetailServices services,
                                                             std::string listId,
                                                             std::function<void()> onClosed) {
  return NoteDetailSheetShow::open(context, services, nullptr, std::move(listId),
                                   std::move(onClosed));
}

NoteDetailSheet::NoteDetailSheet(NoteDetailServices services, NotePtr note, std::string listId,
                                 DialogHandle<bool>& handle,
                                 std::shared_ptr<DetailSheetFrame> frame)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(services),
      note_(std::move(note)),
      listId_(std::move(listId)),
      handle_(handle.weak()),
      frame_(std::move(frame)) {
  controller_ = std::make_shared<RichTextController>(
      loadNoteDocument(note_ ? std::string_view(note_->contentJson) : std::string_view()),
      noteEditorAutoFormats());
  if (note_) {
    importance_ = note_->importance;
    colorKey_ = note_->backgroundColorKey;
    tagIds_ = note_->tagIds;
    projectId_ = note_->projectId;
  }
  if (!projectId_ && services_.projects) projectId_ = services_.projects->selectedProjectId();
  build();
  // Taken only now, so that the default project chosen above and whatever build() sets up do not
  // count as edits.
  savedSnapshot_ = currentSnapshot();
  // A new note has no stored counterpart: no links, no provider listener and no autosave.
  if (isNew()) return;

  base_ = NoteStoredFields::of(*note_);
  if (services_.links) {
    linksSection_.pack_start(*Gtk::manage(new ItemLinksSection(ItemLinksSectionParams{
                                 .links = services_.links,
                                 .navigation = services_.navigation,
                                 .catalog = services_.catalog,
                                 .module = AppModule::notes,
                                 .itemId = note_->id,
                                 // Leaving through the frame writes a pending autosave first.
                                 .closeRoute = [this] { frame_->saveAndClose(); }})),
                             Gtk::PACK_SHRINK);
    linksSection_.show_all();
  }
  services_.notes.noteOpenedInEditor(note_->id);
  connections_.push_back(services_.notes.addListener([this] { onNotesChanged(); }));
  connections_.push_back(title_.signal_changed().connect([this] { scheduleAutoSave(); }));
  // The listener hears only later changes. This idle call picks up what changed in the store
  // between the note being handed in and now, once construction is over.
  Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
    if (!watch || !open()) return;
    catchUpWithStored();
    if (hasLocalNoteImageFiles(serializedBody())) inlineLocalImages();
  });
}

// The order matters. The listeners go first, so that the notice of the last write cannot call back
// into a sheet being torn down. The flush comes before the cancel, because it writes only while
// the timer is active. The provider is told of the closing after that write, and the editor gives
// up its bare pointer to the controller last.
NoteDetailSheet::~NoteDetailSheet() {
  for (auto& connection : connections_) connection.disconnect();
  controllerConnection_.disconnect();
  flushPendingAutoSave();
  endDragRoute();
  autoSave_.cancel();
  if (note_) services_.notes.noteClosedInEditor(note_->id);
  editor_.setController(nullptr);
  if (onDestroyed_) onDestroyed_();
}

bool NoteDetailSheet::open() const { return itemSheetOpen(handle_); }

void NoteDetailSheet::closeSheet() { closeItemSheet(handle_); }

void NoteDetailSheet::showSnack(const std::string& text) { showSheetSnack(*this, text); }

void NoteDetailSheet::setController(std::shared_ptr<RichTextController> controller) {
  controllerConnection_.disconnect();
  // Keeps the old controller alive while the editor still points at it; without this, the
  // assignment below could free it before the editor has switched.
  std::shared_ptr<RichTextController> old = std::move(controller_);
  controller_ = std::move(controller);
  editor_.setController(controller_.get());
  controllerConnection_ = controller_->addListener([this] {
    refreshToolbar();
    scheduleAutoSave();
  });
  refreshToolbar();
  // The old controller may be the one notifying right now.
  if (old) Glib::signal_idle().connect_once([old] {});
}

// ---- Saving

NoteSnapshot NoteDetailSheet::currentSnapshot() const {
  return noteSnapshot(title_.get_text().raw(), serializedBody(), importance_, colorKey_, projectId_,
                      tagIds_);
}

// Compares contents instead of keeping a changed flag, so a choice that is set back to its saved
// value leaves nothing to write.
bool NoteDetailSheet::hasUnsavedChanges() const { return currentSnapshot() != savedSnapshot_; }

void NoteDetailSheet::scheduleAutoSave() {
  if (isNew() || !open()) return;
  // Each edit puts a new timer in place of the last: edits at 0 ms and 500 ms lead to one write at
  // 1400 ms. If that write throws, savedSnapshot_ stays as it was and the next edit tries again.
  autoSave_ = startTimer(kAutoSaveDelay, [this, watch = alive_.watch()] {
    if (!watch || !open()) return;
    try {
      write(false, true);
    } catch (const std::exception& e) {
      debugLog(std::string("Note autosave failed: ") + e.what());
    }
  });
}

void NoteDetailSheet::flushPendingAutoSave() {
  if (!autoSave_.isActive()) return;
  autoSave_.cancel();
  try {
    // No catch-up here: the sheet may be half torn down, and it caught up at every notification.
    write(false, false);
  } catch (const std::exception& e) {
    debugLog(std::string("Note autosave failed: ") + e.what());
  }
}

// Turns an exception into a failed result for the frame. Only the exit moment lets a note without
// a title be written.
DetailSheetSaveResult NoteDetailSheet::save(bool closeOnSave, DetailSheetSaveMoment moment) {
  try {
    return write(closeOnSave, true, moment == DetailSheetSaveMoment::exit);
  } catch (const std::exception& e) {
    debugLog(std::string("Note save failed: ") + e.what());
    return DetailSheetSaveResult::failed;
  }
}

// The one place that writes the form. It answers rejected when another write is running, nothing
// when the title is blank (unless keepUntitled) or the note is deleted elsewhere, and saved also
// when there was no change to write.
DetailSheetSaveResult NoteDetailSheet::write(bool closeOnSave, bool catchUpFirst,
                                             bool keepUntitled) {
  // The provider can notify its listeners during a write; this stops a write started from there
  // from running inside the first.
  if (saving_) return DetailSheetSaveResult::rejected;
  // Runs before the title is read and the changes are compared, since it can alter both the form
  // and savedSnapshot_.
  if (!isNew() && catchUpFirst) catchUpWithStored();
  const std::string title(trimUnicode(title_.get_text().raw()));
  if (title.empty() && !keepUntitled) return DetailSheetSaveResult::nothing;
  if (!hasUnsavedChanges()) {
    if (closeOnSave && open()) closeSheet();
    return DetailSheetSaveResult::saved;
  }
  // The edits stay in the form and can still be written once the note is back.
  if (deletedElsewhere_) return DetailSheetSaveResult::nothing;
  saving_ = true;
  // Taken before the provider is called, so that savedSnapshot_ later describes what was written,
  // not what the form may have become by then.
  const NoteSnapshot snapshot = currentSnapshot();
  const std::string body = serializedBody();
  try {
    if (isNew()) {
      NewNoteFields fields;
      fields.importance = importance_;
      fields.projectId = projectId_;
      fields.tagIds = tagIds_;
      NotePtr created = services_.notes.createNote(body, listId_, title, std::move(fields));
      // The creation fields filled above carry no colour, so it is set on the created note in a
      // second call.
      if (colorKey_ && created) services_.notes.setNoteBackgroundColor(created, colorKey_);
    } else {
      // Copies from the stored note, not the one the sheet was opened with, so that fields this
      // sheet does not edit keep their latest values. The opened note serves only when the store
      // has none.
      NotePtr stored = services_.notes.storedNote(note_->id);
      if (!stored) stored = note_;
      NoteCopyOptions options;
      options.title = title;
      options.contentJson = body;
      options.importance = importance_;
      options.tagIds = tagIds_;
      // Having no colour is passed as an explicit clear flag, since an unset option does not by
      // itself ask for the old value to be removed. The project below works the same way.
      if (colorKey_)
        options.backgroundColorKey = colorKey_;
      else
        options.clearBackgroundColor = true;
      if (projectId_)
        options.projectId = projectId_;
      else
        options.clearProject = true;
      auto copy = stored->copyWith(options);
      // What is written is not a change made elsewhere when its notice comes back.
      base_ = NoteStoredFields::of(*copy);
      services_.notes.updateNote(std::move(copy));
    }
  } catch (...) {
    // Without this reset, every later save would be rejected as already running.
    saving_ = false;
    throw;
  }
  saving_ = false;
  autoSave_.cancel();
  savedSnapshot_ = snapshot;
  if (closeOnSave && open()) closeSheet();
  return DetailSheetSaveResult::saved;
}

// ---- Keeping up with the stored note

void NoteDetailSheet::onNotesChanged() {
  if (!open()) return;
  catchUpWithStored();
  // Set when an earlier run replaced nothing before the first pull; the flag is cleared first, so
  // that this is one retry and not one per notice.
  if (inlineAfterPull_ && services_.notes.hasPulledNotes()) {
    inlineAfterPull_ = false;
    inlineLocalImages();
  }
}

// Merges by field: a value that changed in the store is taken over only if the user has not
// touched it. With the title "A" in store and form, a stored "B" appears in the form and in
// savedSnapshot_, so nothing needs writing. Had the user typed "C", "C" would stay and the next
// save would write it over "B".
void NoteDetailSheet::catchUpWithStored() {
  if (isNew() || !open()) return;
  NotePtr stored = services_.notes.storedNote(note_->id);
  if (!stored) {
    // A note missing from the store counts as deleted only if this sheet has seen it there before.
    if (seenStored_) noteDeletedElsewhere(false);
    return;
  }
  seenStored_ = true;
  if (stored->deletedAt) {
    noteDeletedElsewhere(true);
    return;
  }
  const NoteStoredFields fresh = NoteStoredFields::of(*stored);
  if (deletedElsewhere_) {
    deletedElsewhere_ = false;
    refreshDeletedBanner();
    // After a restore from this sheet the form wins: the stored note becomes the reference without
    // being merged in, so whatever differs in the form is an unsaved change that the autosave
    // writes.
    if (restoring_) {
      base_ = fresh;
      savedSnapshot_ = noteSnapshotOf(*stored);
      scheduleAutoSave();
      return;
    }
    // The deletion cancelled the timer, so edits held back since then need a new one. The normal
    // merge follows.
    scheduleAutoSave();
  }
  if (fresh == base_) return;

  const NoteSnapshot current = currentSnapshot();
  NoteSnapshot saved = savedSnapshot_;
  const NoteStoredFields old = base_;
  base_ = fresh;
  auto untouched = [&](int field) { return current[field] == saved[field]; };

  if (fresh.title != old.title && untouched(kSnapTitle)) {
    title_.set_text(fresh.title);
    title_.set_position(-1);
    // Read back from the entry and trimmed, so that it matches what later snapshots are compared
    // with: a stored " Plan " is kept here as "Plan".
    saved[kSnapTitle] = std::string(trimUnicode(title_.get_text().raw()));
  }
  if (fresh.body != old.body) {
    try {
      // A body the user has edited keeps its text and takes over only the pictures whose sources
      // moved.
      if (!untouched(kSnapBody)) {
        replaceImageSources(noteImageMovesBetween(old.body, fresh.body));
      } else if (adoptBody(fresh.body)) {
        // Serialized again from the adopted document, not copied from the store, because later
        // comparisons use this form's own output.
        saved[kSnapBody] = serializedBody();
      }
    } catch (const std::exception& e) {
      debugLog(std::string("Note body from elsewhere not taken in: ") + e.what());
    }
  }
  bool redraw = false;
  if (fresh.importance != old.importance && untouched(kSnapImportance)) {
    importance_ = fresh.importance;
    // Passes the one value through noteSnapshot to get it in the snapshot's notation; the other
    // arguments are fillers. Colour and project do the same.
    saved[kSnapImportance] = noteSnapshot("", "", importance_, {}, {}, {})[kSnapImportance];
    redraw = true;
  }
  if (fresh.colorKey != old.colorKey && untouched(kSnapColor)) {
    colorKey_ = fresh.colorKey;
    saved[kSnapColor] = noteSnapshot("", "", {}, colorKey_, {}, {})[kSnapColor];
    redraw = true;
  }
  if (fresh.projectId != old.projectId && untouched(kSnapProject)) {
    projectId_ = fresh.projectId;
    saved[kSnapProject] = noteSnapshot("", "", {}, {}, projectId_, {})[kSnapProject];
    redraw = true;
  }
  if (fresh.tags != old.tags && untouched(kSnapTags)) {
    // The form keeps the ids as the stored note lists them, while the snapshot takes the form of
    // the tags already prepared for comparing.
    tagIds_ = stored->tagIds;
    saved[kSnapTags] = fresh.tags;
    redraw = true;
  }
  savedSnapshot_ = saved;
  if (redraw) {
    refreshMetaRow();
    refreshTint();
  }
}

// Replaces the whole document and carries the selection over. A body that cannot be parsed returns
// false and leaves the editor as it was.
bool NoteDetailSheet::adoptBody(const std::string& body) {
  auto doc = noteDocumentFrom(body);
  if (!doc) return false;
  auto next = std::make_shared<RichTextController>(std::move(*doc), noteEditorAutoFormats());
  next->setSelection(
      carriedSelection(controller_->selection(), controller_->document(), next->document()));
  // The selected and dragged pictures are known by their offsets in the old document, which mean
  // nothing in the new one.
  selectedImage_.reset();
  endDragRoute();
  dragKind_.reset();
  draggedImage_.reset();
  dragStart_.reset();
  // The listener moves only now, so adopting schedules no autosave.
  setController(std::move(next));
  return true;
}

// Called again at each notice while the note is deleted, so an unchanged state returns before the
// banner is redrawn. A note that can be restored is one still stored with a deletion time; one
// gone from the store cannot.
void NoteDetailSheet::noteDeletedElsewhere(bool restorable) {
  autoSave_.cancel();
  if (deletedElsewhere_ && deletedRestorable_ == restorable) return;
  deletedElsewhere_ = true;
  deletedRestorable_ = restorable;
  refreshDeletedBanner();
}

void NoteDetailSheet::restoreDeletedNote() {
  if (isNew() || restoring_) return;
  // Stays set through the catch-up below, which thereby takes its restoring branch. If the
  // provider's notice has already caught up during restoreNote, the second call finds nothing new.
  restoring_ = true;
  bool restored = false;
  try {
    restored = services_.notes.restoreNote(note_->id);
  } catch (...) {
    restoring_ = false;
    throw;
  }
  if (open()) {
    if (restored)
      catchUpWithStored();
    else
      showSnack(services_.catalog.l10n().trashFailed());
  }
  restoring_ = false;
}

void NoteDetailSheet::inlineLocalImages() {
  if (isNew() || inliningImages_) return;
  // Allows one run at a time; each way out that still has a sheet clears it.
  inliningImages_ = true;
  // Captures nothing and takes what it needs as parameters: those are copied into the coroutine
  // frame, while captures would die with this local lambda at the first wait.
  auto run = [](NoteDetailSheet* self, AliveToken::Watch watch, std::string id) -> Task<void> {
    NotesRepository::ImageReplacements replaced;
    try {
      replaced = co_await self->services_.notes.inlineLocalImages(id);
    } catch (const std::exception& e) {
      if (watch) self->inliningImages_ = false;
      debugLog(std::string("Note image move failed: ") + e.what());
      co_return;
    }
    if (!watch) co_return;
    self->inliningImages_ = false;
    if (!self->open()) co_return;
    // With nothing replaced, local pictures may still be waiting for notes that have not been
    // pulled, so a retry is left to onNotesChanged().
    if (replaced.empty()) {
      self->inlineAfterPull_ =
          !self->services_.notes.hasPulledNotes() && hasLocalNoteImageFiles(self->serializedBody());
      co_return;
    }
    // Takes in the stored body first; the replacement after it then changes only sources the form
    // still holds in their old form.
    self->catchUpWithStored();
    self->replaceImageSources(replaced);
  };
  spawn(run(this, alive_.watch(), note_->id), "note picture inlining");
}

void NoteDetailSheet::replaceImageSources(const std::map<std::string, std::string>& dataUris) {
  NoteDelta change = imageSourcesChange(controller_->document(), dataUris);
  if (change.empty()) return;
  controller_->compose(change, controller_->selection());
}

// ---- Emoji and dictation

void NoteDetailSheet::insertEmoji(TextSelection remembered, const std::string& emoji) {
  if (emoji.empty() || !open()) return;
  insertNoteText(*controller_, remembered, emoji);
  // The picker took the keyboard: typing goes on after the emoji.
  editor_.grab_focus();
}

std::string NoteDetailSheet::dictationPrefix() { return dictation_.prefix(*controller_); }

void NoteDetailSheet::writeDictation(const std::string& text) {
  dictation_.write(*controller_, text);
}

// ---- Meta row choices (each starts the autosave, like a text edit)

void NoteDetailSheet::chooseImportance(TaskImportance importance) {
  importance_ = importance;
  refreshMetaRow();
  scheduleAutoSave();
}

void NoteDetailSheet::chooseColor(int key) {
  colorKey_ = colorKeyOf(key);
  refreshMetaRow();
  refreshTint();
  scheduleAutoSave();
}

void NoteDetailSheet::chooseTags(std::vector<std::string> tagIds) {
  tagIds_ = std::move(tagIds);
  refreshMetaRow();
  scheduleAutoSave();
}

// An empty value takes the note out of its project; write() turns it into the clear flag.
void NoteDetailSheet::chooseProject(std::optional<std::string> projectId) {
  projectId_ = std::move(projectId);
  refreshMetaRow();
  scheduleAutoSave();
}

// ---- Templates (a new note only)

void NoteDetailSheet::openTemplates() {
  // Needs a templates provider and a new note, and opens no second sheet while one is showing.
  if (!services_.templates || !isNew() || (templateSheet_ && templateSheet_->isOpen())) return;
  NoteTemplatePayload payload;
  payload.title = std::string(trimUnicode(title_.get_text().raw()));
  // Embeds are stripped before formEmpty is worked out, so a picture in the body does not reach
  // the payload.
  payload.contentJson = stripNoteEmbeds(serializedBody());
  payload.importance = importance_;
  if (colorKey_) payload.colorKey = *colorKey_;
  payload.projectId = projectId_;
  payload.tagIds = tagIds_;
  templateSheet_ =
      TemplateSheet::show(*this,
                          TemplateSheet::Params{.templates = *services_.templates,
                                                .catalog = services_.catalog,
                                                .module = TemplateModule::note,
                                                .formEmpty = payload.isEmpty(),
                                                .payloadJson = payload.encode()},
                          [this, watch = alive_.watch()](std::optional<std::string> id) {
                            if (id && watch && open()) applyTemplate(*id);
                          });
}

// Body, importance, colour and tags are replaced even when the template leaves them empty, but
// title and project only when it has one. With "Trip" typed and a template without title or tags,
// "Trip" stays and the chosen tags go. An unknown id changes nothing.
void NoteDetailSheet::applyTemplate(const std::string& templateId) {
  auto payload = services_.templates->notePayload(templateId);
  if (!payload) return;
  auto found = services_.templates->byId(templateId);
  if (!payload->title.empty()) title_.set_text(payload->title);
  setController(std::make_shared<RichTextController>(loadNoteDocument(payload->contentJson),
                                                     noteEditorAutoFormats()));
  importance_ = payload->importance;
  colorKey_ = payload->colorKey;
  if (payload->projectId) projectId_ = payload->projectId;
  tagIds_ = payload->tagIds;
  refreshMetaRow();
  refreshTint();
  showSnack(services_.catalog.l10n().templatesApplied(found ? found->name : ""));
}

void NoteDetailSheet::refreshTint() {
  if (!body_) return;
  const TaskColorScheme* scheme =
      taskColorForKey(colorKey_ ? std::optional<int>(static_cast<int>(*colorKey_)) : std::nullopt);
  // No colour, or a key without a scheme, removes the tint, so a colour cleared by the user or the
  // store does not linger.
  if (!scheme) {
    body_->setBackground(std::nullopt);
    return;
  }
  body_->setBackground(UiTheme::instance().theme().isDark() ? scheme->dark : scheme->light);
}

}  // namespace quorvel::ui
