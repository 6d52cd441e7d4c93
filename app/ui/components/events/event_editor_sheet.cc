#include "app/ui/components/events/event_editor_sheet.h"

#include <algorithm>
#include <exception>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/defines/task_colors.h"
#include "app/providers/projects_provider.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/sheet_sections.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/events/events_dates.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"
#include "app/ui/components/sheets/project_picker_dialog.h"

namespace quorvel::ui {
namespace {

const TabTheme* sheetTheme() { return &eventsTabTheme(); }

std::optional<color::Argb> tintOf(std::optional<int64_t> key) {
  const TaskColorScheme* scheme =
      taskColorForKey(key ? std::optional<int>(static_cast<int>(*key)) : std::nullopt);
  if (!scheme) return std::nullopt;
  return scheme->forBrightness(UiTheme::instance().brightness());
}

Gtk::Label* plainLabel(const std::string& text, bool dim = false) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (dim) label->get_style_context()->add_class("dim-label");
  return label;
}

void labelled(Gtk::Widget& widget, const std::string& name) {
  widget.get_accessible()->set_name(name);
}

// A titled field: the small label above the entry.
Gtk::Box* titled(const std::string& title, Gtk::Widget& field) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  box->pack_start(*plainLabel(title, true), Gtk::PACK_SHRINK);
  box->pack_start(field, Gtk::PACK_SHRINK);
  return box;
}

void setupChips(Gtk::FlowBox& box) {
  box.set_selection_mode(Gtk::SELECTION_NONE);
  box.set_row_spacing(6);
  box.set_column_spacing(6);
  box.set_homogeneous(false);
  box.set_max_children_per_line(20);
}

void clearChildren(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) delete child;
}

// Local times: made on first use, so that loading the library does not read the zone database.
const DateTime& firstPickable() {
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
  std::exception_ptr failure;
  StoredEvent saved;
  try {
    saved = co_await runEventSave(events, std::move(plan));
  } catch (...) {
    failure = std::current_exception();
  }
  if (saved && afterSave) afterSave(saved);
  after(failure);
}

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

std::shared_ptr<DialogHandle<bool>> EventEditorSheet::show(Gtk::Widget& context,
                                                           EventEditorServices services,
                                                           StoredEvent event, EventEditorSeed seed,
                                                           std::function<void()> onClosed) {
  // The frame is made before the sheet; it reaches the sheet through this link while it exists.
  struct Link {
    EventEditorSheet* sheet = nullptr;
  };
  auto link = std::make_shared<Link>();
  DetailSheetFrame::Params params;
  const bool readOnly = event && isCalendarEvent(*event) && !services.events.canEditEvent(*event);
  if (!readOnly) {
    params.save = [link](std::function<void(DetailSheetSaveResult)> done) {
      if (link->sheet)
        link->sheet->save(std::move(done));
      else
        done(DetailSheetSaveResult::saved);
    };
  }
  params.hasChanges = [link] { return link->sheet && link->sheet->hasUnsavedChanges(); };
  params.tabTheme = sheetTheme();
  params.catalog = &services.catalog;
  return showDetailSheet<bool>(
      context, std::move(params),
      [link, services, event, seed](DialogHandle<bool>& handle,
                                    const std::shared_ptr<DetailSheetFrame>& frame) {
        auto* sheet = Gtk::manage(new EventEditorSheet(services, event, seed, handle, frame));
        link->sheet = sheet;
        sheet->onDestroyed_ = [link] { link->sheet = nullptr; };
        auto* body = Gtk::manage(
            new DetailDialogBody(*sheet, 640, 0.88, tintOf(sheet->fields().backgroundColorKey)));
        sheet->tintBody_ = body;
        body->set_name("__event_editor_sheet__");
        return body;
      },
      [onClosed](std::optional<bool>) {
        if (onClosed) onClosed();
      });
}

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
  savedSnapshot_ = fields_.snapshot();
}

EventEditorSheet::~EventEditorSheet() {
  for (auto& connection : connections_) connection.disconnect();
  if (onDestroyed_) onDestroyed_();
}

bool EventEditorSheet::isReadOnly() const {
  return event_ && isCalendarEvent(*event_) && !services_.events.canEditEvent(*event_);
}

bool EventEditorSheet::open() const {
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

void EventEditorSheet::closeSheet() {
  if (auto handle = handle_.lock()) handle->close(true);
}

void EventEditorSheet::showSnack(const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(*this)) {
    overlay->snackBars().clear();
    overlay->snackBars().show(SnackBar{.text = text});
  }
}

Gtk::Label& EventEditorSheet::heading(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  label->set_xalign(0);
  return *label;
}

void EventEditorSheet::build() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const bool readOnly = isReadOnly();
  set_name("__event_editor__");

  // Header.
  heading_.set_text(readOnly      ? l10n.eventsCalendarDetails()
                    : isEditing() ? l10n.eventsEdit()
                                  : l10n.eventsNew());
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("app-dialog-title");
  header_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  if (readOnly) {
    plainClose_.set_relief(Gtk::RELIEF_NONE);
    plainClose_.add(*Gtk::manage(new AppIcon("close", 22)));
    labelled(plainClose_, l10n.close());
    plainClose_.set_tooltip_text(l10n.close());
    plainClose_.signal_clicked().connect([this] { closeSheet(); });
    header_.pack_end(plainClose_, Gtk::PACK_SHRINK);
  } else {
    closeButton_ = Gtk::manage(new DetailSheetCloseButton(frame_));
    labelled(*closeButton_, l10n.dialogCloseTooltip());
    header_.pack_end(*closeButton_, Gtk::PACK_SHRINK);
  }
  packSheetHeader(*this, header_);
  packSheetFields(*this, scroller_, body_);

  // Calendar line or target list.
  for (const EventTarget& target : targets_) {
    targetChoice_.append(target.id, target.isInternal ? std::string("Quorvel")
                                                      : target.label + " · " + target.accountLabel);
  }
  labelled(targetChoice_, l10n.eventsCalendarTarget());
  targetChoice_.signal_changed().connect([this] {
    if (filling_) return;
    const Glib::ustring id = targetChoice_.get_active_id();
    if (!id.empty()) chooseTarget(id.raw());
  });
  calendarLine_.set_xalign(0);
  calendarLine_.set_ellipsize(Pango::ELLIPSIZE_END);
  calendarLine_.get_style_context()->add_class("dim-label");
  targetSubtitle_.set_xalign(0);
  targetSubtitle_.set_line_wrap(true);
  targetSubtitle_.get_style_context()->add_class("dim-label");
  if (!isEditing() && targets_.size() > 1) {
    body_.pack_start(*titled(l10n.eventsCalendarTarget(), targetChoice_), Gtk::PACK_SHRINK);
    body_.pack_start(targetSubtitle_, Gtk::PACK_SHRINK);
  } else {
    body_.pack_start(calendarLine_, Gtk::PACK_SHRINK);
  }

  // Name, summary, description.
  name_.set_text(fields_.name);
  name_.set_placeholder_text(l10n.eventsNameHint());
  labelled(name_, l10n.eventsNameHint());
  name_.get_style_context()->add_class("title-entry");
  name_.signal_changed().connect([this] { fields_.name = name_.get_text().raw(); });
  name_.signal_activate().connect([this] {
    if (!saving_ && !isReadOnly()) frame_->saveAndClose();
  });
  body_.pack_start(name_, Gtk::PACK_SHRINK);
  // A new event is typed right away; one opened again starts on its name too.
  setInitialFocus(name_);

  summary_.set_text(fields_.summary);
  summary_.set_placeholder_text(l10n.eventsSummaryHint());
  labelled(summary_, l10n.eventsSummary());
  summary_.signal_changed().connect([this] { fields_.summary = summary_.get_text().raw(); });
  body_.pack_start(*titled(l10n.eventsSummary(), summary_), Gtk::PACK_SHRINK);

  description_.get_buffer()->set_text(fields_.description);
  description_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  description_.set_accepts_tab(false);  // Tab moves on to the next field
  description_.set_size_request(-1, 60);
  description_.set_tooltip_text(l10n.eventsDescriptionHint());
  labelled(description_, l10n.eventsDescription());
  description_.get_buffer()->signal_changed().connect(
      [this] { fields_.description = description_.get_buffer()->get_text().raw(); });
  auto* descriptionFrame = Gtk::manage(new Gtk::Frame());
  // The field draws its own underline.
  descriptionFrame->set_shadow_type(Gtk::SHADOW_NONE);
  descriptionFrame->add(description_);
  body_.pack_start(*titled(l10n.eventsDescription(), *descriptionFrame), Gtk::PACK_SHRINK);
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  // All day, start and end.
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    row->pack_start(*plainLabel(l10n.eventsAllDay()), Gtk::PACK_EXPAND_WIDGET);
    allDay_.set_active(fields_.isAllDay);
    labelled(allDay_, l10n.eventsAllDay());
    allDay_.property_active().signal_changed().connect([this] {
      if (filling_) return;
      fields_.setAllDay(allDay_.get_active());
      refreshDates();
    });
    row->pack_end(allDay_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->set_homogeneous(true);
    startButton_.signal_clicked().connect([this] { openStartPicker(); });
    endButton_.signal_clicked().connect([this] { openEndPicker(); });
    row->pack_start(startButton_, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(endButton_, Gtk::PACK_EXPAND_WIDGET);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Meeting URL.
  meetingUrl_.set_text(fields_.meetingUrl);
  meetingUrl_.set_placeholder_text(l10n.eventsMeetingUrlHint());
  meetingUrl_.set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  labelled(meetingUrl_, l10n.eventsMeetingUrl());
  meetingUrl_.signal_changed().connect(
      [this] { fields_.meetingUrl = meetingUrl_.get_text().raw(); });
  body_.pack_start(*titled(l10n.eventsMeetingUrl(), meetingUrl_), Gtk::PACK_SHRINK);

  // Participants.
  body_.pack_start(heading(l10n.eventsParticipants()), Gtk::PACK_SHRINK);
  setupChips(participantChips_);
  body_.pack_start(participantChips_, Gtk::PACK_SHRINK);
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    participantInput_.set_placeholder_text(l10n.eventsParticipantHint());
    participantInput_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    labelled(participantInput_, l10n.eventsParticipantHint());
    participantInput_.signal_changed().connect(
        [this] { fields_.participantInput = participantInput_.get_text().raw(); });
    participantInput_.signal_activate().connect([this] { addParticipant(); });
    participantAdd_.set_relief(Gtk::RELIEF_NONE);
    participantAdd_.add(*Gtk::manage(new AppIcon("add", 22)));
    labelled(participantAdd_, l10n.eventsParticipantHint());
    participantAdd_.set_tooltip_text(l10n.eventsParticipantHint());
    participantAdd_.signal_clicked().connect([this] { addParticipant(); });
    row->pack_start(participantInput_, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(participantAdd_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Reminders.
  body_.pack_start(heading(l10n.eventsReminders()), Gtk::PACK_SHRINK);
  setupChips(reminderChips_);
  for (int64_t minutes : kEventReminderChoices) {
    auto* chip = Gtk::manage(new Gtk::ToggleButton(reminderLabel(l10n, minutes)));
    chip->get_style_context()->add_class("app-chip");
    chip->signal_toggled().connect([this, minutes, chip] {
      if (filling_) return;
      const bool held = std::find(fields_.reminderMinutes.begin(), fields_.reminderMinutes.end(),
                                  minutes) != fields_.reminderMinutes.end();
      if (held != chip->get_active()) fields_.toggleReminder(minutes);
    });
    reminderButtons_.emplace_back(minutes, chip);
    reminderChips_.add(*chip);
  }
  body_.pack_start(reminderChips_, Gtk::PACK_SHRINK);

  // Tags.
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->pack_start(heading(l10n.taskTags()), Gtk::PACK_EXPAND_WIDGET);
    tagButton_.set_label(l10n.taskTagSelect());
    tagButton_.set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(tagButton_, sheetTheme());
    tagButton_.signal_clicked().connect([this] { openTagPicker(); });
    row->pack_end(tagButton_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
    setupChips(tagChips_);
    body_.pack_start(tagChips_, Gtk::PACK_SHRINK);
    connections_.push_back(services_.events.addListener([this] { refreshTags(); }));
  }

  // Project.
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->pack_start(heading(l10n.project()), Gtk::PACK_EXPAND_WIDGET);
    projectButton_.set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(projectButton_, sheetTheme());
    projectButton_.signal_clicked().connect([this] { openProjectPicker(); });
    row->pack_end(projectButton_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Background colour.
  {
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    texts->pack_start(*plainLabel(l10n.taskBgColor()), Gtk::PACK_SHRINK);
    colorLabel_.set_xalign(0);
    colorLabel_.get_style_context()->add_class("dim-label");
    texts->pack_start(colorLabel_, Gtk::PACK_SHRINK);
    inner->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    colorSwatch_.set_size_request(20, 20);
    colorSwatch_.set_valign(Gtk::ALIGN_CENTER);
    colorSwatch_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      const TaskColorScheme* scheme =
          taskColorForKey(fields_.backgroundColorKey
                              ? std::optional<int>(static_cast<int>(*fields_.backgroundColorKey))
                              : std::nullopt);
      if (!scheme) return true;
      setSourceArgb(cr, scheme->forBrightness(UiTheme::instance().brightness()));
      cr->arc(10, 10, 10, 0, 2 * G_PI);
      cr->fill();
      return true;
    });
    inner->pack_end(colorSwatch_, Gtk::PACK_SHRINK);
    colorRow_.set_relief(Gtk::RELIEF_NONE);
    colorRow_.add(*inner);
    labelled(colorRow_, l10n.taskBgColor());
    colorRow_.signal_clicked().connect([this] { openColorPicker(); });
    colorRow_.set_no_show_all(true);
    inner->show_all();
    body_.pack_start(colorRow_, Gtk::PACK_SHRINK);
  }

  // Delete.
  if (isEditing() && !readOnly) {
    deleteButton_.set_label(l10n.eventsDelete());
    AppButton::redTextStyle(deleteButton_);
    deleteButton_.set_halign(Gtk::ALIGN_START);
    deleteButton_.signal_clicked().connect([this] { askDelete(); });
    body_.pack_start(deleteButton_, Gtk::PACK_SHRINK);
  }

  if (readOnly) {
    for (Gtk::Entry* entry : {&name_, &summary_, &meetingUrl_, &participantInput_})
      entry->set_editable(false);
    description_.set_editable(false);
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{
             &allDay_, &startButton_, &endButton_, &participantAdd_, &reminderChips_, &tagButton_,
             &projectButton_, &participantChips_})
      widget->set_sensitive(false);
  }

  refreshTarget();
  refreshDates();
  refreshParticipants();
  refreshReminders();
  refreshTags();
  refreshProject();
  refreshColor();
  for (Gtk::Widget* field : std::initializer_list<Gtk::Widget*>{&name_, &summary_, &description_,
                                                                &meetingUrl_, &participantInput_})
    styleDetailField(*field, sheetTheme());
  show_all();
  if (!isEditing() && targets_.size() <= 1) targetSubtitle_.hide();
}

std::string EventEditorSheet::calendarLabel() const {
  const AppLocalizations& l10n = services_.catalog.l10n();
  if (!event_ || !isCalendarEvent(*event_)) return "Quorvel";
  const std::string kind = services_.events.providerKindForEvent(*event_);
  std::string source = kind == "google"  ? l10n.eventsCalendarSourceGoogle()
                       : kind == "ical"  ? l10n.eventsCalendarSourceIcal()
                       : kind == "apple" ? l10n.eventsCalendarSourceApple()
                                         : l10n.eventsCalendarProviderExternal();
  return source + " / " + services_.events.calendarNameForEvent(*event_);
}

void EventEditorSheet::refreshTarget() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  calendarLine_.set_text(l10n.eventsCalendarCurrent() + ": " + calendarLabel());
  const auto shown = std::find_if(targets_.begin(), targets_.end(), [&](const auto& target) {
    return target.id == fields_.targetId;
  });
  const EventTarget& target = shown == targets_.end() ? targets_.front() : *shown;
  filling_ = true;
  targetChoice_.set_active_id(target.id);
  filling_ = false;
  if (target.isInternal) {
    targetSubtitle_.set_text(l10n.eventsCalendarTargetQuorvelSubtitle());
  } else {
    targetSubtitle_.set_text(target.accountLabel + "\n" +
                             l10n.eventsCalendarColorManagedByCalendar());
  }
  const bool showColor = isEditing() ? !isCalendarEvent(*event_) : fields_.usesInternalTarget();
  colorRow_.set_visible(showColor);
  refreshTint();
}

std::string EventEditorSheet::formatDate(const DateTime& date, bool withTime) const {
  const std::string& language = services_.catalog.language();
  std::string text = formatDateSkeleton(date, "yMMMd", language);
  if (withTime) text += " " + formatTimeOfDay(date, language);
  return text;
}

void EventEditorSheet::refreshDates() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const bool allDay = fields_.isAllDay;
  startButton_.set_label(l10n.eventsStart() + ": " + formatDate(fields_.startAt, !allDay));
  endButton_.set_label(l10n.eventsEnd() + ": " +
                       formatDate(allDay ? fields_.displayAllDayEnd() : fields_.endAt, !allDay));
  labelled(startButton_, startButton_.get_label());
  labelled(endButton_, endButton_.get_label());
  filling_ = true;
  allDay_.set_active(allDay);
  filling_ = false;
}

void EventEditorSheet::refreshParticipants() {
  clearChildren(participantChips_);
  const bool editable = !isReadOnly();
  for (const std::string& email : fields_.participantEmails) {
    auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    chip->get_style_context()->add_class("app-chip");
    chip->pack_start(*plainLabel(email), Gtk::PACK_SHRINK);
    auto* remove = Gtk::manage(new Gtk::Button());
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->add(*Gtk::manage(new AppIcon("close", 14)));
    labelled(*remove, services_.catalog.l10n().documentsDelete() + ": " + email);
    remove->set_sensitive(editable);
    remove->signal_clicked().connect([this, email] {
      fields_.removeParticipant(email);
      Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
        if (watch) refreshParticipants();
      });
    });
    chip->pack_start(*remove, Gtk::PACK_SHRINK);
    participantChips_.add(*chip);
  }
  participantChips_.show_all();
}

void EventEditorSheet::refreshReminders() {
  filling_ = true;
  for (auto& [minutes, chip] : reminderButtons_) {
    chip->set_active(std::find(fields_.reminderMinutes.begin(), fields_.reminderMinutes.end(),
                               minutes) != fields_.reminderMinutes.end());
  }
  filling_ = false;
}

Gtk::ToggleButton& EventEditorSheet::reminderChip(int64_t minutes) {
  for (auto& [value, chip] : reminderButtons_)
    if (value == minutes) return *chip;
  return *reminderButtons_.front().second;
}

void EventEditorSheet::refreshTags() {
  clearChildren(tagChips_);
  const auto& tags = services_.events.tags();
  for (const std::string& id : fields_.tagIds) {
    auto found = std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t->id == id; });
    if (found == tags.end()) continue;
    auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    chip->get_style_context()->add_class("app-chip");
    auto* dot = Gtk::manage(new Gtk::DrawingArea());
    dot->set_size_request(10, 10);
    dot->set_valign(Gtk::ALIGN_CENTER);
    const Argb color = static_cast<Argb>((*found)->colorValue);
    dot->signal_draw().connect([color](const Cairo::RefPtr<Cairo::Context>& cr) {
      setSourceArgb(cr, color);
      cr->arc(5, 5, 5, 0, 2 * G_PI);
      cr->fill();
      return true;
    });
    chip->pack_start(*dot, Gtk::PACK_SHRINK);
    chip->pack_start(*plainLabel((*found)->name), Gtk::PACK_SHRINK);
    labelled(*chip, (*found)->name);
    tagChips_.add(*chip);
  }
  tagChips_.show_all();
}

void EventEditorSheet::refreshProject() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::string text = l10n.projectSelect();
  if (services_.projects && fields_.projectId) {
    if (auto project = services_.projects->projectById(fields_.projectId)) text = project->name;
  }
  projectButton_.set_label(text);
  labelled(projectButton_, l10n.project() + ": " + text);
}

void EventEditorSheet::refreshColor() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  colorLabel_.set_text(backgroundColorName(l10n, fields_.backgroundColorKey));
  colorSwatch_.queue_draw();
  refreshTint();
}

void EventEditorSheet::refreshTint() {
  if (!tintBody_) return;
  const bool showColor = isEditing() ? !isCalendarEvent(*event_) : fields_.usesInternalTarget();
  tintBody_->setBackground(showColor ? tintOf(fields_.backgroundColorKey) : std::nullopt);
}

bool EventEditorSheet::hasUnsavedChanges() const {
  if (isReadOnly()) return false;
  return fields_.snapshot() != savedSnapshot_;
}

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
  if (!fields_.pickEnd(picked)) {
    showSnack(services_.catalog.l10n().eventsInvalidRange());
    return;
  }
  refreshDates();
}

void EventEditorSheet::chooseTags(std::vector<std::string> tagIds) {
  fields_.tagIds = std::move(tagIds);
  refreshTags();
}

void EventEditorSheet::chooseProject(std::optional<std::string> projectId) {
  fields_.projectId = std::move(projectId);
  refreshProject();
}

void EventEditorSheet::chooseColor(int key) {
  if (key == 0)
    fields_.backgroundColorKey.reset();
  else
    fields_.backgroundColorKey = key;
  refreshColor();
}

void EventEditorSheet::chooseTarget(const std::string& targetId) {
  fields_.targetId = targetId;
  refreshTarget();
}

void EventEditorSheet::openDateTimePicker(const DateTime& current,
                                          std::function<void(DateTime)> chosen) {
  DatePickerParams params;
  params.initial = current;
  // A value outside the fixed range widens it rather than being unreachable.
  params.first = current.isBefore(firstPickable()) ? dayOf(current) : firstPickable();
  params.last = current.isAfter(lastPickable()) ? dayOf(current) : lastPickable();
  params.tabTheme = sheetTheme();
  showDatePickerDialog(
      *this, params, services_.catalog,
      [this, watch = alive_.watch(), current, chosen](std::optional<DateTime> day) {
        if (!day || !watch || !open()) return;
        showTimePickerDialog(
            *this, TimeOfDay{current.hour(), current.minute()}, sheetTheme(), services_.catalog,
            [this, watch, day = *day, chosen](std::optional<TimeOfDay> time) {
              if (!time || !watch || !open()) return;
              chosen(DateTime::local(day.year(), day.month(), day.day(), time->hour, time->minute));
            });
      });
}

void EventEditorSheet::openStartPicker() {
  if (!fields_.isAllDay) {
    openDateTimePicker(fields_.startAt, [this](DateTime picked) { pickStart(picked); });
    return;
  }
  DatePickerParams params;
  params.initial = fields_.startAt;
  params.first =
      fields_.startAt.isBefore(firstPickable()) ? dayOf(fields_.startAt) : firstPickable();
  params.last = fields_.startAt.isAfter(lastPickable()) ? dayOf(fields_.startAt) : lastPickable();
  params.tabTheme = sheetTheme();
  showDatePickerDialog(*this, params, services_.catalog,
                       [this, watch = alive_.watch()](std::optional<DateTime> day) {
                         if (day && watch && open()) pickStart(*day);
                       });
}

void EventEditorSheet::openEndPicker() {
  if (!fields_.isAllDay) {
    openDateTimePicker(fields_.endAt, [this](DateTime picked) { pickEnd(picked); });
    return;
  }
  const DateTime lastDay = dayOf(fields_.displayAllDayEnd());
  DatePickerParams params;
  params.first = dayOf(fields_.startAt);
  params.initial = lastDay;
  params.last = lastDay.isAfter(lastPickable()) ? lastDay : lastPickable();
  params.tabTheme = sheetTheme();
  showDatePickerDialog(*this, params, services_.catalog,
                       [this, watch = alive_.watch()](std::optional<DateTime> day) {
                         if (day && watch && open()) pickEnd(*day);
                       });
}

void EventEditorSheet::openTagPicker() {
  EventsTagPickerDialog::show(
      *this, services_.events.tags(), fields_.tagIds, services_.events, services_.catalog, true,
      [this, watch = alive_.watch()](std::optional<std::vector<std::string>> ids) {
        if (ids && watch && open()) chooseTags(std::move(*ids));
      });
}

void EventEditorSheet::openProjectPicker() {
  if (!services_.projects) return;
  showProjectFieldPicker(
      *this, *services_.projects, services_.catalog, services_.projectClearers, fields_.projectId,
      sheetTheme(),
      [this, watch = alive_.watch()](const std::string& id) {
        if (watch && fields_.projectId == id) chooseProject(std::nullopt);
      },
      [this, watch = alive_.watch()](std::optional<std::string> id) {
        if (watch && open()) chooseProject(std::move(id));
      });
}

void EventEditorSheet::openColorPicker() {
  showBackgroundColorPicker(*this, fields_.backgroundColorKey, sheetTheme(),
                            services_.catalog.l10n(),
                            [this, watch = alive_.watch()](std::optional<int64_t> key) {
                              if (watch && open()) chooseColor(static_cast<int>(key.value_or(0)));
                            });
}

void EventEditorSheet::askDelete() {
  if (!event_ || isReadOnly()) return;
  const AppLocalizations& l10n = services_.catalog.l10n();
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.eventsDelete(),
                                        .message = l10n.eventsDeleteConfirm(),
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.dialogOk(),
                                        .tabTheme = sheetTheme()},
      [this, watch = alive_.watch()](std::optional<bool> yes) {
        if (yes && *yes && watch && open()) deleteConfirmed();
      });
}

void EventEditorSheet::deleteConfirmed() {
  if (!event_ || isReadOnly() || saving_) return;
  setSaving(true);
  spawn(deleteAndReport(services_.events, event_->id,
                        [this, watch = alive_.watch()](std::exception_ptr failure) {
                          if (!watch || !open()) return;
                          setSaving(false);
                          if (failure) {
                            showSnack(calendarErrorMessage(services_.catalog.l10n(), failure));
                            return;
                          }
                          closeSheet();
                        }),
        "event editor delete");
}

void EventEditorSheet::save(std::function<void(DetailSheetSaveResult)> done) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  if (saving_) return done(DetailSheetSaveResult::rejected);
  if (isReadOnly()) {
    if (open()) closeSheet();
    return done(DetailSheetSaveResult::saved);
  }
  if (trimUnicode(fields_.name).empty()) return done(DetailSheetSaveResult::nothing);
  if (!trimUnicode(fields_.participantInput).empty()) {
    if (!isValidParticipantEmail(trimUnicode(fields_.participantInput))) {
      showSnack(l10n.eventsParticipantInvalid());
      return done(DetailSheetSaveResult::rejected);
    }
    addParticipant();
  }
  if (!hasUnsavedChanges()) {
    if (open()) closeSheet();
    return done(DetailSheetSaveResult::saved);
  }
  if (!fields_.endAt.isAfter(fields_.startAt)) {
    showSnack(l10n.eventsInvalidRange());
    return done(DetailSheetSaveResult::rejected);
  }
  setSaving(true);
  // Everything written comes from the values as they are now; the sheet may close meanwhile.
  EventSavePlan plan = planEventSave(event_, fields_);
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

void EventEditorSheet::setSaving(bool saving) {
  saving_ = saving;
  targetChoice_.set_sensitive(!saving);
  deleteButton_.set_sensitive(!saving);
}

}  // namespace quorvel::ui
