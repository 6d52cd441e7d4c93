/*
 * Runs the sheet in which an event is created, changed or deleted. The values being edited live in
 * fields_: pickers hand their choice to a pick or choose method, which changes fields_ and
 * refreshes the rows concerned. Unsaved changes are found by comparing a snapshot of fields_ with
 * the one taken at the end of the constructor. Saving and deleting run as coroutines outside the
 * sheet, so they finish even if it closes, and their callbacks test a watch and the handle before
 * touching it. saving_ keeps a save and a delete from overlapping.
 */
#include "app/ui/components/events/event_editor_sheet.h"

#include <exception>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/projects_provider.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/item_sheet_opening.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/events/event_editor_sheet_parts.h"
#include "app/ui/components/events/events_dates.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"
#include "app/ui/components/sheets/item_sheet_pickers.h"

namespace quorvel::ui {
namespace {

// Local times: made on first use, so that loading the library does not read the zone database.
const DateTime& firstPickable() {
  // With lastPickable(), the usual range of the date pickers; the open methods widen it for an
  // event that lies outside.
  static const DateTime first = DateTime::local(2020, 1, 1);
  return first;
}

const DateTime& lastPickable() {
  static const DateTime last = DateTime::local(2099, 1, 1);
  return last;
}

// Awaits the write and reports how it went; runs on the UI loop whether or not the sheet is still
// there.
Task<void> saveAndReport(EventsProvider& events, EventSavePlan plan,
                         std::function<void(const StoredEvent&)> afterSave,
                         std::function<void(std::exception_ptr)> after) {
  // Stays null when the write succeeds, so the one call at the end reports both outcomes.
  std::exception_ptr failure;
  StoredEvent saved;
  try {
    saved = co_await runEventSave(events, std::move(plan));
  } catch (...) {
    failure = std::current_exception();
  }
  // Called only when the write returned an event, and before the sheet hears of it. It does not
  // depend on the sheet, so it also runs when the sheet has closed.
  if (saved && afterSave) afterSave(saved);
  after(failure);
}

// The id is taken by value, so it lives in the coroutine and not in the sheet, which may go before
// the deletion ends.
Task<void> deleteAndReport(EventsProvider& events, std::string id,
                           std::function<void(std::exception_ptr)> after) {
  std::exception_ptr failure;
  try {
    co_await events.deleteEventInCalendar(std::move(id));
  } catch (...) {
    failure = std::current_exception();
  }
  after(failure);
}

}  // namespace

// Describes the sheet to showItemSheet() as a set of callbacks. The services and the event are
// captured by value, so the callbacks do not refer to this call's parameters.
std::shared_ptr<DialogHandle<bool>> EventEditorSheet::show(Gtk::Widget& context,
                                                           EventEditorServices services,
                                                           StoredEvent event, EventEditorSeed seed,
                                                           std::function<void()> onClosed) {
  ItemSheetOpening<EventEditorSheet> opening;
  opening.tabTheme = event_sheet::theme();
  opening.catalog = &services.catalog;
  // The same rule as isReadOnly(), worked out here because no sheet exists yet. A read-only event
  // gets no save callback at all.
  const bool readOnly = event && isCalendarEvent(*event) && !services.events.canEditEvent(*event);
  if (!readOnly) {
    opening.save = [](EventEditorSheet& sheet, DetailSheetSaveMoment moment,
                      std::function<void(DetailSheetSaveResult)> done) {
      sheet.save(std::move(done), moment);
    };
  }
  opening.make = [services, event, seed](DialogHandle<bool>& handle,
                                         const std::shared_ptr<DetailSheetFrame>& frame) {
    return Gtk::manage(new EventEditorSheet(services, event, seed, handle, frame));
  };
  opening.onDestroyed = &EventEditorSheet::onDestroyed_;
  opening.body = [](EventEditorSheet& sheet) {
    auto* body = Gtk::manage(new DetailDialogBody(
        sheet, 640, 0.88, event_sheet::tintOf(sheet.fields().backgroundColorKey)));
    sheet.tintBody_ = body;
    body->set_name("__event_editor_sheet__");
    return body;
  };
  opening.closed = [onClosed](EventEditorSheet*) {
    if (onClosed) onClosed();
  };
  return showItemSheet(context, std::move(opening));
}

// Fills fields_ from the event, or from the seed when there is none, then builds the rows and last
// takes the snapshot.
EventEditorSheet::EventEditorSheet(EventEditorServices services, StoredEvent event,
                                   const EventEditorSeed& seed, DialogHandle<bool>& handle,
                                   std::shared_ptr<DetailSheetFrame> frame)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(services),
      event_(std::move(event)),
      handle_(handle.weak()),
      frame_(std::move(frame)) {
  if (event_) {
    fields_ = EventEditorFields::forEvent(*event_);
  } else {
    // A new event starts in the project selected at present; without a projects provider it starts
    // with none.
    std::optional<std::string> project =
        services_.projects ? services_.projects->selectedProjectId() : std::nullopt;
    fields_ = EventEditorFields::forNew(seed.start, seed.end, seed.allDay, std::move(project),
                                        DateTime::now());
    // The holder's default calendar is where a new event goes unless the user picks another;
    // taking it is not a change.
    fields_.targetId = services_.events.defaultEventTargetId();
  }
  targets_ = services_.events.availableEventTargets();
  build();
  // Must stay after the defaults above and after build(): whatever is in fields_ by now counts as
  // unchanged, so a new sheet that nobody touched has nothing to save.
  savedSnapshot_ = fields_.snapshot();
}

// The connections are cut first, so no listener reaches the sheet while it is being taken apart.
EventEditorSheet::~EventEditorSheet() {
  for (auto& connection : connections_) connection.disconnect();
  if (onDestroyed_) onDestroyed_();
}

// A new event and an event that is not from a calendar can be edited; for a calendar event the
// holder is asked each time.
bool EventEditorSheet::isReadOnly() const {
  return event_ && isCalendarEvent(*event_) && !services_.events.canEditEvent(*event_);
}

bool EventEditorSheet::open() const { return itemSheetOpen(handle_); }

void EventEditorSheet::closeSheet() { closeItemSheet(handle_); }

void EventEditorSheet::showSnack(const std::string& text) { showSheetSnack(*this, text); }

// Made anew for each use, with a watch and an open test, so that a picker answered late can find
// out that the sheet has gone.
ItemSheetPickers EventEditorSheet::pickers() {
  return ItemSheetPickers(*this, services_.catalog, event_sheet::theme(), alive_.watch(),
                          [this] { return open(); });
}

// Compares values, not actions: a field changed and then set back counts as unchanged.
bool EventEditorSheet::hasUnsavedChanges() const {
  if (isReadOnly()) return false;
  return fields_.snapshot() != savedSnapshot_;
}

// Tries to turn the typed text into a participant. Empty text is ignored; an invalid address stays
// in the field to be corrected; a duplicate clears the field just as an added one does, as that
// person is already in the list.
void EventEditorSheet::addParticipant() {
  if (isReadOnly()) return;
  switch (fields_.addParticipant()) {
    case EventEditorFields::ParticipantAdd::empty:
      return;
    case EventEditorFields::ParticipantAdd::invalid:
      showSnack(services_.catalog.l10n().eventsParticipantInvalid());
      return;
    case EventEditorFields::ParticipantAdd::duplicate:
    case EventEditorFields::ParticipantAdd::added:
      participantInput_.set_text("");
      refreshParticipants();
      return;
  }
}

void EventEditorSheet::pickStart(const DateTime& picked) {
  fields_.pickStart(picked);
  refreshDates();
}

void EventEditorSheet::pickEnd(const DateTime& picked) {
  // A refused end is reported, and the date rows are left as they were.
  if (!fields_.pickEnd(picked)) {
    showSnack(services_.catalog.l10n().eventsInvalidRange());
    return;
  }
  refreshDates();
}

// Replaces the whole selection, so the picker must return all chosen ids and not only the new
// ones.
void EventEditorSheet::chooseTags(std::vector<std::string> tagIds) {
  fields_.tagIds = std::move(tagIds);
  refreshTags();
}

// An empty value takes the event out of its project.
void EventEditorSheet::chooseProject(std::optional<std::string> projectId) {
  fields_.projectId = std::move(projectId);
  refreshProject();
}

void EventEditorSheet::chooseColor(int key) {
  fields_.backgroundColorKey = colorKeyOf(key);
  refreshColor();
}

void EventEditorSheet::chooseTarget(const std::string& targetId) {
  fields_.targetId = targetId;
  refreshTarget();
}

// A value outside the fixed range widens it rather than being unreachable.
void EventEditorSheet::openDateTimePicker(const DateTime& current,
                                          std::function<void(DateTime)> chosen) {
  DatePickerParams days;
  days.initial = current;
  // An event on 3 May 2018 lies before 1 January 2020, so its own day becomes the first one
  // offered; otherwise the initial date would be outside the range.
  days.first = current.isBefore(firstPickable()) ? dayOf(current) : firstPickable();
  days.last = current.isAfter(lastPickable()) ? dayOf(current) : lastPickable();
  pickers().dayThenTime(days, TimeOfDay{current.hour(), current.minute()}, std::move(chosen));
}

// A timed event asks for a day and then a time, an all-day event for a day only; both answers go
// through pickStart().
void EventEditorSheet::openStartPicker() {
  if (!fields_.isAllDay) {
    openDateTimePicker(fields_.startAt, [this](DateTime picked) { pickStart(picked); });
    return;
  }
  DatePickerParams days;
  days.initial = fields_.startAt;
  days.first = fields_.startAt.isBefore(firstPickable()) ? dayOf(fields_.startAt) : firstPickable();
  days.last = fields_.startAt.isAfter(lastPickable()) ? dayOf(fields_.startAt) : lastPickable();
  pickers().day(days, [this](DateTime day) { pickStart(day); });
}

void EventEditorSheet::openEndPicker() {
  if (!fields_.isAllDay) {
    openDateTimePicker(fields_.endAt, [this](DateTime picked) { pickEnd(picked); });
    return;
  }
  // Starts from the end day as the sheet displays it, which fields_ works out, and not from endAt
  // itself.
  const DateTime lastDay = dayOf(fields_.displayAllDayEnd());
  DatePickerParams days;
  // The range begins on the start day, so an all-day event cannot be given an earlier end here.
  days.first = dayOf(fields_.startAt);
  days.initial = lastDay;
  days.last = lastDay.isAfter(lastPickable()) ? lastDay : lastPickable();
  pickers().day(days, [this](DateTime day) { pickEnd(day); });
}

void EventEditorSheet::openTagPicker() {
  pickers().tags(eventTagPickerStore(services_.events), services_.events.tags(), fields_.tagIds,
                 [this](std::vector<std::string> ids) { chooseTags(std::move(ids)); });
}

void EventEditorSheet::openProjectPicker() {
  // Without a projects provider there is nothing to choose from, so the call does nothing.
  if (!services_.projects) return;
  pickers().project(*services_.projects, services_.projectClearers, fields_.projectId,
                    [this](std::optional<std::string> id) { chooseProject(std::move(id)); });
}

void EventEditorSheet::openColorPicker() {
  pickers().backgroundColor(fields_.backgroundColorKey, [this](int key) { chooseColor(key); });
}

// A new event has nothing stored to delete, and a read-only one may not be deleted, so neither
// gets the question.
void EventEditorSheet::askDelete() {
  if (!event_ || isReadOnly()) return;
  const AppLocalizations& l10n = services_.catalog.l10n();
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.eventsDelete(),
                                        .message = l10n.eventsDeleteConfirm(),
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.dialogOk(),
                                        .tabTheme = event_sheet::theme()},
                    [this, watch = alive_.watch()](std::optional<bool> yes) {
                      // An empty answer means the question was dismissed and counts as no. The
                      // watch comes before open(), which reads a member.
                      if (yes && *yes && watch && open()) deleteConfirmed();
                    });
}

// Tests the conditions again because time has passed since the question was asked; a save may have
// started meanwhile.
void EventEditorSheet::deleteConfirmed() {
  if (!event_ || isReadOnly() || saving_) return;
  setSaving(true);
  spawn(deleteAndReport(services_.events, event_->id,
                        [this, watch = alive_.watch()](std::exception_ptr failure) {
                          // If the sheet has gone, the deletion has still run and there is nothing
                          // left here to update.
                          if (!watch || !open()) return;
                          // Unlocked before the outcome is looked at, so after a failure the user
                          // can try again.
                          setSaving(false);
                          if (failure) {
                            showSnack(calendarErrorMessage(services_.catalog.l10n(), failure));
                            return;
                          }
                          closeSheet();
                        }),
        "event editor delete");
}

// Each path calls done exactly once, at once or when the write ends. The order matters: the typed
// participant is added before changes are looked for, and the time range is checked only when
// there is something to write.
void EventEditorSheet::save(std::function<void(DetailSheetSaveResult)> done,
                            DetailSheetSaveMoment moment) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  // A second save during a running write or deletion is turned away, so the same event is not
  // written twice.
  if (saving_) return done(DetailSheetSaveResult::rejected);
  if (isReadOnly()) {
    if (open()) closeSheet();
    return done(DetailSheetSaveResult::saved);
  }
  // Leaving a sheet without a name saves nothing. At any other moment an empty name does not stop
  // the save here.
  if (trimUnicode(fields_.name).empty() && moment == DetailSheetSaveMoment::leaving)
    return done(DetailSheetSaveResult::nothing);
  // An address typed but not yet added is taken in, so it is not lost on saving; an invalid one
  // stops the save and stays in the field.
  if (!trimUnicode(fields_.participantInput).empty()) {
    if (!isValidParticipantEmail(trimUnicode(fields_.participantInput))) {
      showSnack(l10n.eventsParticipantInvalid());
      return done(DetailSheetSaveResult::rejected);
    }
    addParticipant();
  }
  // Nothing to write, so the sheet closes and reports success without calling the holder.
  if (!hasUnsavedChanges()) {
    if (open()) closeSheet();
    return done(DetailSheetSaveResult::saved);
  }
  // The end must be later than the start: 10:00 to 10:00 is refused, 10:00 to 10:01 passes.
  if (!fields_.endAt.isAfter(fields_.startAt)) {
    showSnack(l10n.eventsInvalidRange());
    return done(DetailSheetSaveResult::rejected);
  }
  setSaving(true);
  // Everything written comes from the values as they are now; the sheet may close meanwhile.
  EventSavePlan plan = planEventSave(event_, fields_);
  // The callback touches members only after the watch shows that the sheet still exists. On
  // failure the sheet stays open and unlocked with its values, so the save can be repeated.
  spawn(saveAndReport(services_.events, std::move(plan), services_.afterSave,
                      [this, watch = alive_.watch(), done](std::exception_ptr failure) {
                        if (!watch || !open()) return done(DetailSheetSaveResult::saved);
                        if (failure) {
                          showSnack(calendarErrorMessage(services_.catalog.l10n(), failure));
                          setSaving(false);
                          return done(DetailSheetSaveResult::rejected);
                        }
                        setSaving(false);
                        closeSheet();
                        done(DetailSheetSaveResult::saved);
                      }),
        "event editor save");
}

// Locks the target choice and the delete button while a write runs; save() and deleteConfirmed()
// test saving_ themselves, so they hold even when called another way.
void EventEditorSheet::setSaving(bool saving) {
  saving_ = saving;
  targetChoice_.set_sensitive(!saving);
  deleteButton_.set_sensitive(!saving);
}

}  // namespace quorvel::ui
