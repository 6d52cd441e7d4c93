/*
 * Turns one typed line into a task, a note, an event or a scratchpad text. Each edit parses the
 * line for a date, and refresh() then works out from target_, parsed_, saving_ and savedTarget_
 * what is visible and whether saving is possible. save() copies the line into a request and spawns
 * a coroutine that creates the item. The outcome comes back to finish(), which closes the sheet,
 * keeps it for another try or empties it for the next line. Code that changes this state has to
 * call refresh() afterwards, since the widgets do not follow by themselves.
 */
#include "app/ui/components/sheets/quick_capture_sheet.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/note_body/note_plain_text.h"
#include "app/models/app_module.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
namespace {

// The order in which the choices appear. A new target also needs an entry in kModules, a case in
// capture() and a larger targets_, which has four slots.
constexpr std::array kTargets{CaptureTarget::task, CaptureTarget::note, CaptureTarget::event,
                              CaptureTarget::scratchpad};

// The enum value is the index into targets_ and kModules, so kModules has to keep the order of
// CaptureTarget: task 0, note 1, event 2, scratchpad 3.
size_t slot(CaptureTarget target) { return static_cast<size_t>(target); }

// Each target is named after its module.
const std::string& targetName(const AppLocalizations& l10n, CaptureTarget target) {
  constexpr std::array kModules{AppModule::tasks, AppModule::notes, AppModule::events,
                                AppModule::scratchpad};
  return moduleName(l10n, kModules[slot(target)]);
}

// The holder's selected list, else its first; none without any list.
template <typename Holder>
std::optional<std::string> captureListOf(const Holder& holder) {
  if (holder.selectedListId()) return holder.selectedListId();
  if (holder.lists().empty()) return std::nullopt;
  return holder.lists().front()->id;
}

// A snapshot taken by save(), so that typing on while the item is being created does not change
// what is stored.
struct CaptureRequest {
  CaptureTarget target;
  std::string text;  // trimmed
  ParsedDate parsed;
};

// A date phrase cut out leaves the rest as the title; a line that was only the phrase keeps it.
std::string titleOf(const CaptureRequest& request) {
  // With a date found and "Buy milk" left in parsed.text, the title is "Buy milk"; with nothing
  // left it is the full line. Without a date, parsed.text is not consulted.
  if (request.parsed.date && !request.parsed.text.empty()) return request.parsed.text;
  return request.text;
}

// Answers whether something was created; a create that fails throws.
Task<bool> capture(QuickCaptureServices services, CaptureRequest request) {
  // Both parameters are taken by value, so the coroutine owns them across a suspension. The
  // providers behind services are not copied and have to live until it ends.
  switch (request.target) {
    case CaptureTarget::task: {
      // A missing provider or list answers false instead of throwing; finish() then closes the
      // sheet with the general failure text.
      if (!services.tasks) co_return false;
      const std::optional<std::string> listId = captureListOf(*services.tasks);
      if (!listId) co_return false;
      NewTaskFields fields;
      fields.dueDate = request.parsed.date;  // at the time named, else at 0:00
      services.tasks->createTask(*listId, titleOf(request), std::move(fields));
      co_return true;
    }
    case CaptureTarget::note: {
      if (!services.notes) co_return false;
      const std::optional<std::string> listId = captureListOf(*services.notes);
      if (!listId) co_return false;
      // The note starts with an empty body and gets the whole line, date phrase included, because
      // no date is stored for a note.
      services.notes->createNote(noteContentJsonFromPlainText(""), *listId, request.text);
      co_return true;
    }
    case CaptureTarget::event: {
      // saveAllowed() already refuses an event without a date; the check here also protects the
      // dereference below.
      if (!services.events || !request.parsed.date) co_return false;
      EventsProvider& events = *services.events;
      DateTime start = *request.parsed.date;
      // A date without a time starts at 9:00 local time, so 14 May becomes 9:00 to 10:00 on that
      // day. A named time is kept, and the end is one hour after the start in both cases.
      if (!request.parsed.hasTime)
        start = DateTime::local(start.year(), start.month(), start.day(), 9);
      NewEvent fields;
      fields.name = titleOf(request);
      fields.startAt = start;
      fields.endAt = start.add(std::chrono::hours(1));
      co_await events.createEventInTarget(std::move(fields), events.defaultEventTargetId());
      co_return true;
    }
    case CaptureTarget::scratchpad:
      if (!services.addToScratchpad) co_return false;
      co_return co_await services.addToScratchpad(request.text);
  }
  co_return false;
}

Task<void> captureAndReport(QuickCaptureServices services, CaptureRequest request,
                            std::function<void(bool created, std::exception_ptr failure)> after) {
  bool created = false;
  std::exception_ptr failure;
  // An exception from a direct create or an awaited one is stored rather than passed on, so after
  // still runs and saving_ can be released. after is called outside the try, so an exception of
  // its own is not taken for a failed save.
  try {
    created = co_await capture(std::move(services), std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  after(created, failure);
}

}  // namespace

CaptureTarget captureTargetForModule(int lastSelectedModule, bool scratchpadAvailable) {
  // An index that names no module counts as tasks. The result can be the event target although
  // nothing is typed yet; the sheet then opens with the hint that an event needs a time, and with
  // saving off.
  switch (appModuleFromIndex(lastSelectedModule).value_or(AppModule::tasks)) {
    case AppModule::notes:
      return CaptureTarget::note;
    case AppModule::events:
      return CaptureTarget::event;
    case AppModule::scratchpad:
      return scratchpadAvailable ? CaptureTarget::scratchpad : CaptureTarget::task;
    case AppModule::tasks:
    case AppModule::documents:
      break;
  }
  return CaptureTarget::task;
}

std::shared_ptr<DialogHandle<bool>> QuickCaptureSheet::show(Gtk::Widget& context,
                                                            QuickCaptureServices services,
                                                            std::function<void()> onClosed) {
  return showAppBottomSheet<bool>(
      context,
      [services](DialogHandle<bool>& handle) -> Gtk::Widget* {
        return Gtk::manage(new QuickCaptureSheet(services, handle));
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        if (onClosed) onClosed();
      });
}

QuickCaptureSheet::QuickCaptureSheet(QuickCaptureServices services, DialogHandle<bool>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      services_(std::move(services)),
      handle_(handle.weak()),
      saveButton_("", [this] { save(); }) {
  set_name("quick-capture-sheet");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(16);
  set_margin_bottom(16);
  target_ = captureTargetForModule(services_.settings.lastSelectedModule(),
                                   static_cast<bool>(services_.addToScratchpad));

  title_.set_xalign(0);
  title_.get_style_context()->add_class("app-dialog-title");
  pack_start(title_, Gtk::PACK_SHRINK);

  field_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  field_.signal_changed().connect([this] { textChanged(); });
  // Enter gets here even while the save button is insensitive, which is why save() checks
  // saveAllowed() itself.
  field_.signal_activate().connect([this] { save(); });
  pack_start(field_, Gtk::PACK_SHRINK);
  setInitialFocus(field_);

  dateLine_.pack_start(*Gtk::manage(new AppIcon("calendar_today", 18)), Gtk::PACK_SHRINK);
  dateLabel_.set_xalign(0);
  dateLine_.pack_start(dateLabel_, Gtk::PACK_SHRINK);
  pack_start(dateLine_, Gtk::PACK_SHRINK);

  // Toggle buttons rather than a radio group: Tab reaches each choice.
  for (CaptureTarget target : kTargets) {
    if (target == CaptureTarget::scratchpad && !services_.addToScratchpad) continue;
    // targets_ owns the buttons and the box only displays them. The slot of a skipped scratchpad
    // stays null, so users of targetChoice() have to check for that.
    auto& choice = targets_[slot(target)];
    choice = std::make_unique<Gtk::ToggleButton>();
    choice->signal_toggled().connect([this, target] {
      // set_active() in refresh() emits this signal too; without the flag, refresh() would be
      // entered again from its own loop.
      if (refreshing_) return;
      // Pressing the chosen one again keeps it chosen.
      if (targets_[slot(target)]->get_active())
        setTarget(target);
      else
        refresh();
    });
    choices_.pack_start(*choice, Gtk::PACK_SHRINK);
  }
  pack_start(choices_, Gtk::PACK_SHRINK);

  wrapLeft(eventNeedsTime_);
  eventNeedsTime_.get_style_context()->add_class("dim-label");
  pack_start(eventNeedsTime_, Gtk::PACK_SHRINK);

  savedLine_.pack_start(*Gtk::manage(new AppIcon("check", 18)), Gtk::PACK_SHRINK);
  savedLabel_.set_xalign(0);
  savedLine_.pack_start(savedLabel_, Gtk::PACK_SHRINK);
  pack_start(savedLine_, Gtk::PACK_SHRINK);

  // The check box's own label toggles it too.
  actionRow_.pack_start(multipleAdd_, Gtk::PACK_SHRINK);
  actionRow_.pack_end(saveButton_, Gtk::PACK_SHRINK);
  pack_start(actionRow_, Gtk::PACK_SHRINK);

  // Sets the fixed texts from the catalog. The saved line is put together in refresh() from the
  // catalog and savedTarget_, hence the call at the end.
  relabel(*this, services_.catalog, [this](const AppLocalizations& l10n) {
    title_.set_text(l10n.captureTitle());
    field_.set_placeholder_text(l10n.captureHint());
    field_.get_accessible()->set_name(l10n.captureHint());
    for (CaptureTarget target : kTargets)
      if (auto* choice = targetChoice(target)) choice->set_label(targetName(l10n, target));
    eventNeedsTime_.set_text(l10n.captureEventNeedsTime());
    multipleAdd_.set_label(l10n.taskMultipleAdd());
    saveButton_.setText(l10n.captureSave());
    refresh();
  });

  // The order matters. show_all() first makes the icons and labels inside the three optional lines
  // visible; had the lines been excluded before, their contents would stay hidden. Excluding them
  // afterwards keeps a later show_all() from revealing them, and refresh() decides which ones to
  // show.
  show_all();
  dateLine_.set_no_show_all(true);
  eventNeedsTime_.set_no_show_all(true);
  savedLine_.set_no_show_all(true);
  refresh();
}

// A save still running holds a watch on this token, and once it is invalid the outcome is not
// delivered to the deleted sheet.
QuickCaptureSheet::~QuickCaptureSheet() { alive_.invalidate(); }

Gtk::ToggleButton* QuickCaptureSheet::targetChoice(CaptureTarget target) {
  return targets_[slot(target)].get();
}

// Ignores a target that has no button. An event without a date is accepted here and held back by
// saveAllowed().
void QuickCaptureSheet::setTarget(CaptureTarget target) {
  if (!targetChoice(target)) return;
  target_ = target;
  refresh();
}

bool QuickCaptureSheet::saveAllowed() const {
  // Blocks a second save while one is running, as well as a line that is empty after trimming.
  if (saving_ || trimmedText(field_.get_text()).empty()) return false;
  return target_ != CaptureTarget::event || parsed_.date.has_value();
}

void QuickCaptureSheet::textChanged() {
  // Parsing anew on each edit means that deleting the phrase also drops the date. It has to come
  // before refresh(), which reads parsed_.
  parsed_ = NaturalDate::parse(field_.get_text().raw(), services_.catalog.language());
  savedTarget_.reset();
  refresh();
}

void QuickCaptureSheet::refresh() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const bool dated = parsed_.date.has_value();
  refreshing_ = true;
  for (CaptureTarget target : kTargets) {
    Gtk::ToggleButton* choice = targetChoice(target);
    if (!choice) continue;
    choice->set_active(target == target_);
    // The event choice can be both chosen and insensitive, for example when the date is deleted
    // after choosing it. The hint below then tells why saving is off.
    choice->set_sensitive(target != CaptureTarget::event || dated);
  }
  refreshing_ = false;
  dateLabel_.set_text(parsed_.label.value_or(""));
  // Notes and scratchpad texts store no date, so the line stays hidden for them even when one was
  // found.
  dateLine_.set_visible(dated &&
                        (target_ == CaptureTarget::task || target_ == CaptureTarget::event));
  eventNeedsTime_.set_visible(target_ == CaptureTarget::event && !dated);
  if (savedTarget_) savedLabel_.set_text(l10n.captureSaved(targetName(l10n, *savedTarget_)));
  savedLine_.set_visible(savedTarget_.has_value());
  saveButton_.set_sensitive(saveAllowed());
}

void QuickCaptureSheet::save() {
  if (!saveAllowed()) return;
  // Set before the spawn, because a coroutine that does not suspend may reach finish(), which
  // clears the flag, before spawn() returns.
  saving_ = true;
  savedTarget_.reset();
  refresh();
  CaptureRequest request{target_, trimmedText(field_.get_text()), parsed_};
  // The target is captured because another choice can be pressed while the save runs, and the
  // message has to name the one that was used.
  spawn(captureAndReport(services_, std::move(request),
                         [watch = alive_.watch(), this, target = target_](
                             bool created, std::exception_ptr failure) {
                           if (watch.alive()) finish(target, created, failure);
                         }),
        "quick capture");
}

void QuickCaptureSheet::finish(CaptureTarget target, bool created, std::exception_ptr failure) {
  // A sheet closed meanwhile is left alone.
  auto handle = handle_.lock();
  if (!handle || !handle->isOpen()) return;
  const AppLocalizations& l10n = services_.catalog.l10n();
  // Looked up while the sheet is still in place. After close() below, no member of the sheet is
  // used any more.
  AppOverlay* overlay = AppOverlay::of(*this);
  auto tell = [overlay](std::string text) {
    if (!overlay) return;
    overlay->snackBars().clear();
    overlay->snackBars().show(SnackBar{.text = std::move(text)});
  };
  if (failure) {
    // Nothing reads as saved: the sheet and its text stay, and saving can be tried again.
    saving_ = false;
    refresh();
    field_.grab_focus();
    tell(calendarErrorMessage(l10n, failure));
    return;
  }
  // A save that found nowhere to put the line closes the sheet even with multipleAdd_ ticked;
  // staying open for the next line is only for a created item.
  if (!created || !multipleAdd_.get_active()) {
    std::string text = created ? l10n.captureSaved(targetName(l10n, target)) : l10n.captureFailed();
    handle->close(created);
    tell(std::move(text));
    return;
  }
  saving_ = false;
  // Emptying the field runs textChanged(), which resets savedTarget_. It is therefore set after
  // this, or the saved line would not appear.
  field_.set_text("");
  parsed_ = ParsedDate{};
  savedTarget_ = target;
  refresh();
  field_.grab_focus();
}

}  // namespace quorvel::ui
