// The event sheet's widgets, laid out once when it opens.
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/events/event_editor_sheet.h"

#include <algorithm>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/sheet_sections.h"
#include "app/ui/components/events/event_editor_sheet_parts.h"

namespace quorvel::ui {

// Builds the sheet's widgets in order from top to bottom and joins them to fields_, the working
// copy of the event. Text and switches take their starting values from fields_ before their
// handlers are connected, so filling them does not count as an edit. Afterwards typed text goes
// straight back to fields_, while buttons such as start, end and tags open pickers. The flag
// filling_ marks changes made by the code itself, which the target list, the all-day switch and
// the reminder chips ignore. The refresh methods run last, because they need the finished rows.
Gtk::Label& EventEditorSheet::heading(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  label->set_xalign(0);
  return *label;
}

// Must run once, with fields_, targets_ and frame_ already set: targets are appended and rows
// packed here, so a second run would add them again. targets_ needs at least one entry, since
// refreshTarget() falls back to its first.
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
  // A read-only event has nothing to save, so it gets a plain button that calls closeSheet().
  // Otherwise the close button works through frame_. closeButton_ stays null in the read-only
  // case, and callers of closeButton() must allow for that.
  if (readOnly) {
    sheetIconButton(plainClose_, "close", 22, l10n.close());
    plainClose_.signal_clicked().connect([this] { closeSheet(); });
    header_.pack_end(plainClose_, Gtk::PACK_SHRINK);
  } else {
    closeButton_ = Gtk::manage(new DetailSheetCloseButton(frame_));
    setAccessibleName(*closeButton_, l10n.dialogCloseTooltip());
    header_.pack_end(*closeButton_, Gtk::PACK_SHRINK);
  }
  packSheetHeader(*this, header_);
  packSheetFields(*this, scroller_, body_);

  // Calendar line or target list.
  for (const EventTarget& target : targets_) {
    targetChoice_.append(target.id, target.isInternal ? std::string("Quorvel")
                                                      : target.label + " · " + target.accountLabel);
  }
  setAccessibleName(targetChoice_, l10n.eventsCalendarTarget());
  // refreshTarget() selects a row from code, and that emits this signal too; filling_ keeps it
  // from being taken as the user's choice. An empty id means that no row is active, so there is
  // nothing to choose.
  targetChoice_.signal_changed().connect([this] {
    if (filling_) return;
    const Glib::ustring id = targetChoice_.get_active_id();
    if (!id.empty()) chooseTarget(id.raw());
  });
  ellipsizeEnd(calendarLine_);
  calendarLine_.get_style_context()->add_class("dim-label");
  wrapLeft(targetSubtitle_);
  targetSubtitle_.get_style_context()->add_class("dim-label");
  // The target can be picked just for a new event with at least two targets. Otherwise the list
  // and its subtitle stay out of the sheet and a single line names the calendar, though
  // refreshTarget() still fills all three.
  if (!isEditing() && targets_.size() > 1) {
    body_.pack_start(*event_sheet::titled(l10n.eventsCalendarTarget(), targetChoice_),
                     Gtk::PACK_SHRINK);
    body_.pack_start(targetSubtitle_, Gtk::PACK_SHRINK);
  } else {
    body_.pack_start(calendarLine_, Gtk::PACK_SHRINK);
  }

  // Name, summary, description.
  name_.set_text(fields_.name);
  name_.set_placeholder_text(l10n.eventsNameHint());
  setAccessibleName(name_, l10n.eventsNameHint());
  name_.get_style_context()->add_class("title-entry");
  name_.signal_changed().connect([this] { fields_.name = name_.get_text().raw(); });
  // The checks are needed because an entry that is not editable still emits activate on Enter, and
  // because a running write must not be joined by a second one.
  name_.signal_activate().connect([this] {
    if (!saving_ && !isReadOnly()) frame_->saveAndClose();
  });
  body_.pack_start(name_, Gtk::PACK_SHRINK);
  // A new event is typed right away; one opened again starts on its name too.
  setInitialFocus(name_);

  summary_.set_text(fields_.summary);
  summary_.set_placeholder_text(l10n.eventsSummaryHint());
  setAccessibleName(summary_, l10n.eventsSummary());
  summary_.signal_changed().connect([this] { fields_.summary = summary_.get_text().raw(); });
  body_.pack_start(*event_sheet::titled(l10n.eventsSummary(), summary_), Gtk::PACK_SHRINK);

  description_.get_buffer()->set_text(fields_.description);
  description_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  description_.set_accepts_tab(false);  // Tab moves on to the next field
  description_.set_size_request(-1, 60);
  description_.set_tooltip_text(l10n.eventsDescriptionHint());
  setAccessibleName(description_, l10n.eventsDescription());
  description_.get_buffer()->signal_changed().connect(
      [this] { fields_.description = description_.get_buffer()->get_text().raw(); });
  auto* descriptionFrame = Gtk::manage(new Gtk::Frame());
  // The field draws its own underline.
  descriptionFrame->set_shadow_type(Gtk::SHADOW_NONE);
  descriptionFrame->add(description_);
  body_.pack_start(*event_sheet::titled(l10n.eventsDescription(), *descriptionFrame),
                   Gtk::PACK_SHRINK);
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  // All day, start and end.
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    row->pack_start(*sheetLabel(l10n.eventsAllDay()), Gtk::PACK_EXPAND_WIDGET);
    allDay_.set_active(fields_.isAllDay);
    setAccessibleName(allDay_, l10n.eventsAllDay());
    // refreshDates() sets this switch again, so without the filling_ check a refresh would come
    // back in here. Switching to all day takes the time out of both button labels, which is why
    // they are rewritten at once.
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
  setAccessibleName(meetingUrl_, l10n.eventsMeetingUrl());
  meetingUrl_.signal_changed().connect(
      [this] { fields_.meetingUrl = meetingUrl_.get_text().raw(); });
  body_.pack_start(*event_sheet::titled(l10n.eventsMeetingUrl(), meetingUrl_), Gtk::PACK_SHRINK);

  // Participants.
  body_.pack_start(heading(l10n.eventsParticipants()), Gtk::PACK_SHRINK);
  event_sheet::setupChips(participantChips_);
  body_.pack_start(participantChips_, Gtk::PACK_SHRINK);
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    participantInput_.set_placeholder_text(l10n.eventsParticipantHint());
    participantInput_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    setAccessibleName(participantInput_, l10n.eventsParticipantHint());
    participantInput_.signal_changed().connect(
        [this] { fields_.participantInput = participantInput_.get_text().raw(); });
    participantInput_.signal_activate().connect([this] { addParticipant(); });
    sheetIconButton(participantAdd_, "add", 22, l10n.eventsParticipantHint());
    participantAdd_.signal_clicked().connect([this] { addParticipant(); });
    row->pack_start(participantInput_, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(participantAdd_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Reminders.
  body_.pack_start(heading(l10n.eventsReminders()), Gtk::PACK_SHRINK);
  event_sheet::setupChips(reminderChips_);
  for (int64_t minutes : kEventReminderChoices) {
    auto* chip = Gtk::manage(new Gtk::ToggleButton(reminderLabel(l10n, minutes)));
    chip->get_style_context()->add_class("app-chip");
    // The chip has already flipped when this runs, so it is compared with the list. If 10 is in
    // the list and its chip was just switched off, held is true and the chip inactive, so
    // toggleReminder(10) is called; when both agree, the list is left alone.
    chip->signal_toggled().connect([this, minutes, chip] {
      if (filling_) return;
      const bool held = std::find(fields_.reminderMinutes.begin(), fields_.reminderMinutes.end(),
                                  minutes) != fields_.reminderMinutes.end();
      if (held != chip->get_active()) fields_.toggleReminder(minutes);
    });
    // The flow box owns the chips. The raw pointers kept here are valid as long as the chips stay
    // in it, and let refreshReminders() reuse them instead of building new ones.
    reminderButtons_.emplace_back(minutes, chip);
    reminderChips_.add(*chip);
  }
  body_.pack_start(reminderChips_, Gtk::PACK_SHRINK);

  // Tags.
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->pack_start(heading(l10n.taskTags()), Gtk::PACK_EXPAND_WIDGET);
    tagButton_.set_label(l10n.taskTagSelect());
    sheetTextButton(tagButton_, event_sheet::theme());
    tagButton_.signal_clicked().connect([this] { openTagPicker(); });
    row->pack_end(tagButton_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
    event_sheet::setupChips(tagChips_);
    body_.pack_start(tagChips_, Gtk::PACK_SHRINK);
    // Tags can change in the provider while the sheet is open, so the chips are rebuilt on its
    // notice. The callback uses this sheet, so the connection is kept in connections_ where it can
    // be cut.
    connections_.push_back(services_.events.addListener([this] { refreshTags(); }));
  }

  // Project.
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->pack_start(heading(l10n.project()), Gtk::PACK_EXPAND_WIDGET);
    sheetTextButton(projectButton_, event_sheet::theme());
    projectButton_.signal_clicked().connect([this] { openProjectPicker(); });
    row->pack_end(projectButton_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Background colour.
  {
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    texts->pack_start(*sheetLabel(l10n.taskBgColor()), Gtk::PACK_SHRINK);
    colorLabel_.set_xalign(0);
    colorLabel_.get_style_context()->add_class("dim-label");
    texts->pack_start(colorLabel_, Gtk::PACK_SHRINK);
    inner->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    colorSwatch_.set_size_request(20, 20);
    colorSwatch_.set_valign(Gtk::ALIGN_CENTER);
    // The colour is looked up at drawing time, so a new key needs no more than a redraw. Without a
    // colour nothing is painted. A radius of 10 around 10,10 fills the 20 by 20 area requested
    // above.
    colorSwatch_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      const std::optional<color::Argb> tint = event_sheet::tintOf(fields_.backgroundColorKey);
      if (!tint) return true;
      setSourceArgb(cr, *tint);
      cr->arc(10, 10, 10, 0, 2 * G_PI);
      cr->fill();
      return true;
    });
    inner->pack_end(colorSwatch_, Gtk::PACK_SHRINK);
    colorRow_.set_relief(Gtk::RELIEF_NONE);
    colorRow_.add(*inner);
    setAccessibleName(colorRow_, l10n.taskBgColor());
    colorRow_.signal_clicked().connect([this] { openColorPicker(); });
    // refreshTarget() decides whether this row is seen. Without this flag the show_all() at the
    // end would bring it back for an event whose calendar manages the colour. The flag also stops
    // show_all() from reaching the children, so they are shown by hand.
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

  // Text fields are made non-editable rather than insensitive, so their text can still be selected
  // and copied. For the chip boxes, being insensitive reaches the children too, including chips
  // that a later refresh adds.
  if (readOnly) {
    for (Gtk::Entry* entry : {&name_, &summary_, &meetingUrl_, &participantInput_})
      entry->set_editable(false);
    description_.set_editable(false);
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{
             &allDay_, &startButton_, &endButton_, &participantAdd_, &reminderChips_, &tagButton_,
             &projectButton_, &participantChips_})
      widget->set_sensitive(false);
  }

  // These calls fill the labels and chips left empty above. They come after the rows because
  // refreshReminders() walks reminderButtons_, and before show_all() so that the sheet appears
  // with its final texts.
  refreshTarget();
  refreshDates();
  refreshParticipants();
  refreshReminders();
  refreshTags();
  refreshProject();
  refreshColor();
  for (Gtk::Widget* field : std::initializer_list<Gtk::Widget*>{&name_, &summary_, &description_,
                                                                &meetingUrl_, &participantInput_})
    styleDetailField(*field, event_sheet::theme());
  show_all();
  if (!isEditing() && targets_.size() <= 1) targetSubtitle_.hide();
}

}  // namespace quorvel::ui
