// The event sheet's rows as the fields change: calendar, dates, people, reminders, tags, project
// and colour.
#include "app/ui/components/events/event_editor_sheet.h"

#include <algorithm>

#include "app/common/locale/date_skeleton.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/events/event_editor_sheet_parts.h"

namespace quorvel::ui {

// Carries the state of fields_ into the widgets, one row at a time. Labels are rewritten in place
// and the reminder chips are switched, while participant and tag chips are destroyed and built
// anew. Where setting a widget would fire its own change handler, filling_ is raised around the
// call so that the handler returns early. The colour row and the sheet's tint follow the same rule
// for when a colour applies, so a change of target updates both.
std::string EventEditorSheet::calendarLabel() const {
  const AppLocalizations& l10n = services_.catalog.l10n();
  if (!event_ || !isCalendarEvent(*event_)) return "Quorvel";
  const std::string kind = services_.events.providerKindForEvent(*event_);
  // A kind that is none of these three gets the general label for external calendars.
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
  // A targetId that is not in the list shows the first target, while fields_ keeps its id.
  // targets_ must not be empty here.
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
  // For a stored event the event itself decides, for a new one the chosen target. A new event
  // moved to an external calendar loses the colour row and the tint, but this method leaves the
  // colour key in fields_.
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
  // An all-day event takes its end from displayAllDayEnd() instead of endAt, and shows no time on
  // either button.
  endButton_.set_label(l10n.eventsEnd() + ": " +
                       formatDate(allDay ? fields_.displayAllDayEnd() : fields_.endAt, !allDay));
  setAccessibleName(startButton_, startButton_.get_label());
  setAccessibleName(endButton_, endButton_.get_label());
  // When the value differs, set_active() emits at once, and the handler would call setAllDay() and
  // this method again.
  filling_ = true;
  allDay_.set_active(allDay);
  filling_ = false;
}

void EventEditorSheet::refreshParticipants() {
  deleteChildren(participantChips_);
  const bool editable = !isReadOnly();
  for (const std::string& email : fields_.participantEmails) {
    auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    chip->get_style_context()->add_class("app-chip");
    chip->pack_start(*sheetLabel(email), Gtk::PACK_SHRINK);
    auto* remove = Gtk::manage(new Gtk::Button());
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->add(*Gtk::manage(new AppIcon("close", 14)));
    setAccessibleName(*remove, services_.catalog.l10n().documentsDelete() + ": " + email);
    remove->set_sensitive(editable);
    // The address is captured by value, because the list entry it came from goes with the removal.
    // The rebuild waits for idle time, since it destroys this very button, whose clicked signal is
    // still running; watch skips it if the sheet has gone by then.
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

// Needs build() to have filled reminderButtons_. A value without a chip gives the first chip, not
// an error.
Gtk::ToggleButton& EventEditorSheet::reminderChip(int64_t minutes) {
  for (auto& [value, chip] : reminderButtons_)
    if (value == minutes) return *chip;
  return *reminderButtons_.front().second;
}

void EventEditorSheet::refreshTags() {
  deleteChildren(tagChips_);
  const auto& tags = services_.events.tags();
  for (const std::string& id : fields_.tagIds) {
    // fields_ holds just ids; name and colour come from the provider. An id without a tag there
    // gets no chip but stays in tagIds.
    auto found = std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t->id == id; });
    if (found == tags.end()) continue;
    auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    chip->get_style_context()->add_class("app-chip");
    auto* dot = Gtk::manage(new Gtk::DrawingArea());
    dot->set_size_request(10, 10);
    dot->set_valign(Gtk::ALIGN_CENTER);
    // Copied into the draw handler, so drawing does not depend on the tag object still existing.
    const Argb color = static_cast<Argb>((*found)->colorValue);
    dot->signal_draw().connect([color](const Cairo::RefPtr<Cairo::Context>& cr) {
      setSourceArgb(cr, color);
      cr->arc(5, 5, 5, 0, 2 * G_PI);
      cr->fill();
      return true;
    });
    chip->pack_start(*dot, Gtk::PACK_SHRINK);
    chip->pack_start(*sheetLabel((*found)->name), Gtk::PACK_SHRINK);
    setAccessibleName(*chip, (*found)->name);
    tagChips_.add(*chip);
  }
  tagChips_.show_all();
}

void EventEditorSheet::refreshProject() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::string text = l10n.projectSelect();
  // The prompt stays when there is no projects provider, no chosen project, or an id that the
  // provider does not find.
  if (services_.projects && fields_.projectId) {
    if (auto project = services_.projects->projectById(fields_.projectId)) text = project->name;
  }
  projectButton_.set_label(text);
  setAccessibleName(projectButton_, l10n.project() + ": " + text);
}

void EventEditorSheet::refreshColor() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  colorLabel_.set_text(backgroundColorName(l10n, fields_.backgroundColorKey));
  colorSwatch_.queue_draw();
  refreshTint();
}

void EventEditorSheet::refreshTint() {
  // tintBody_ starts as null, and until it is set there is no background to colour.
  if (!tintBody_) return;
  const bool showColor = isEditing() ? !isCalendarEvent(*event_) : fields_.usesInternalTarget();
  tintBody_->setBackground(showColor ? event_sheet::tintOf(fields_.backgroundColorKey)
                                     : std::nullopt);
}

}  // namespace quorvel::ui
