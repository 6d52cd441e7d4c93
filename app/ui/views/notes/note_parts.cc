#include "app/ui/views/notes/note_parts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/common/text/utf16.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/notes/move_to_list_dialog.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"
#include "app/ui/views/tasks/task_parts.h"

namespace quorvel::ui {
namespace {}  // namespace

double noteContentScore(const Note& note) {
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  const double text = clamp01(
      static_cast<double>(utf16Length(note.title) + utf16Length(note.previewText())) / 420.0);
  const double tags = clamp01(static_cast<double>(note.tagIds.size()) / 4.0);
  return clamp01(0.85 * text + 0.15 * tags);
}

std::vector<NoteTagPtr> shownTags(const Note& note, const std::vector<NoteTagPtr>& tags) {
  std::vector<NoteTagPtr> shown;
  if (note.tagIds.empty()) return shown;
  for (const NoteTagPtr& tag : tags) {
    if (std::find(note.tagIds.begin(), note.tagIds.end(), tag->id) != note.tagIds.end())
      shown.push_back(tag);
  }
  return shown;
}

// ---- NoteBox

NoteBox::NoteBox(double radius) : radius_(radius) {
  set_visible_window(false);
  set_app_paintable(true);
}

void NoteBox::setColorKey(std::optional<int64_t> key) {
  if (key == colorKey_) return;
  colorKey_ = key;
  queue_draw();
}

bool NoteBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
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
  if (get_style_context()->has_class("app-drop-target")) {
    cr->save();
    cr->translate(0.75, 0.75);
    roundedRectPath(cr, w - 1.5, h - 1.5, 8, 8);
    setSourceArgb(cr, theme.colorScheme.primary);
    cr->set_line_width(1.5);
    cr->stroke();
    cr->restore();
  }
  return false;
}

void NoteBox::wireNote(
    NoteActions& actions, std::function<NotePtr()> current, Gtk::Widget& handle,
    std::function<void(const std::string& draggedId, const std::string& targetId)> dropped) {
  set_can_focus(true);
  tabIntoControls(*this);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  signal_button_press_event().connect([this, &actions, current](GdkEventButton* event) {
    NotePtr note = current();
    if (event->button == 3 && note) {
      actions.showMenu(*this, note, reinterpret_cast<GdkEvent*>(event));
      return true;
    }
    if (event->button == 1) longPressed_ = false;
    return false;
  });
  signal_button_release_event().connect([this, &actions, current](GdkEventButton* event) {
    NotePtr note = current();
    if (event->button != 1 || longPressed_ || !note) return false;
    actions.open(note);
    return true;
  });
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect([this, &actions, current](double, double) {
    NotePtr note = current();
    if (!note) return;
    longPressed_ = true;
    actions.showMenu(*this, note);
  });
  signal_key_press_event().connect(
      [this, &actions, current](GdkEventKey* event) {
        NotePtr note = current();
        if (!note) return false;
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
            event->keyval == GDK_KEY_space) {
          actions.open(note);
          return true;
        }
        if (event->keyval == GDK_KEY_Menu ||
            (event->keyval == GDK_KEY_F10 && (event->state & GDK_SHIFT_MASK))) {
          actions.showMenu(*this, note);
          return true;
        }
        return false;
      },
      false);
  makeNoteDragSource(
      handle,
      [current] {
        NotePtr note = current();
        return note ? note->id : std::string();
      },
      [current] {
        NotePtr note = current();
        return note ? note->title : std::string();
      });
  makeCardDropTarget(*this, [current, dropped = std::move(dropped)](const std::string& id) {
    NotePtr note = current();
    if (!note || id == note->id) return false;
    dropped(id, note->id);
    return true;
  });
}

// ---- NoteTitle

NoteTitle::NoteTitle(std::function<void()> explain)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      markerIcon_("cloud_off", 18, UiTheme::instance().theme().colorScheme.error) {
  label_.set_xalign(0);
  label_.set_yalign(0);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_line_wrap(true);
  label_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  pack_start(label_, true, true);
  marker_.set_relief(Gtk::RELIEF_NONE);
  marker_.set_size_request(24, 24);
  marker_.set_valign(Gtk::ALIGN_START);
  marker_.add(markerIcon_);
  marker_.signal_clicked().connect(std::move(explain));
  pack_start(marker_, false, false);
  show_all();
  marker_.set_no_show_all(true);
  marker_.hide();
}

void NoteTitle::set(const std::string& title, int lines, int size, bool tooLarge,
                    const std::string& tooltip) {
  label_.set_text(title);
  label_.set_lines(lines);
  Pango::AttrList attributes;
  auto sizeAttr = Pango::Attribute::create_attr_size_absolute(size * PANGO_SCALE);
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_MEDIUM);
  attributes.insert(sizeAttr);
  attributes.insert(weight);
  label_.set_attributes(attributes);
  marker_.set_visible(tooLarge);
  if (tooLarge) {
    marker_.set_tooltip_text(tooltip);
    setAccessible(marker_, ATK_ROLE_PUSH_BUTTON, tooltip);
  }
}

// ---- NoteTagChips

NoteTagChips::NoteTagChips(bool padded)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), padded_(padded) {}

void NoteTagChips::set(const std::vector<NoteTagPtr>& tags, size_t limit) {
  for (Gtk::Widget* child : get_children()) delete child;
  for (size_t i = 0; i < tags.size() && i < limit; ++i) {
    auto* chip = Gtk::manage(new Gtk::Label(tags[i]->name));
    chip->set_valign(Gtk::ALIGN_CENTER);
    chip->set_single_line_mode(true);
    styleTagChip(*chip, static_cast<color::Argb>(tags[i]->colorValue), {.padded = padded_});
    pack_start(*chip, false, false);
    chip->show();
  }
}

// ---- NoteActions

NoteActions::NoteActions(NotesViewContext& context, Gtk::Widget& page)
    : context_(context), page_(page) {
  actions_.add("color", [this] {
    if (menuNote_) showColorPicker(menuNote_);
  });
  actions_.add("move", [this] {
    if (menuNote_) showMoveToList(menuNote_);
  });
  actions_.add("delete", [this] {
    if (menuNote_) confirmDelete(menuNote_);
  });
  actions_.attach(page_);
}

void NoteActions::open(const NotePtr& note) {
  if (note && context_.openNote) context_.openNote(note);
}

std::shared_ptr<AppMenu> NoteActions::showMenu(Gtk::Widget& anchor, const NotePtr& note,
                                               const GdkEvent* trigger) {
  menuNote_ = note;
  const AppLocalizations& l10n = context_.catalog.l10n();
  return AppMenu::popup(anchor, listItemMenuEntries(actions_, l10n, l10n.noteDelete()), trigger);
}

void NoteActions::confirmDelete(const NotePtr& note) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  showConfirmDialog(
      page_,
      ConfirmDialogParams{.message = l10n.noteDeleteConfirm(),
                          .cancelLabel = l10n.dialogCancel(),
                          .confirmLabel = l10n.noteDelete(),
                          .tabTheme = &notesTabTheme()},
      [this, id = note->id, watch = alive_.watch()](std::optional<bool> yes) {
        if (yes != true || !watch) return;
        context_.notes.deleteNote(id);
      });
}

void NoteActions::showMoveToList(const NotePtr& note) {
  showMoveToListDialog(page_, alive_.watch(), note, context_.notes, context_.catalog);
}

void NoteActions::showColorPicker(const NotePtr& note) {
  showBackgroundColorPicker(
      page_, note->backgroundColorKey, &notesTabTheme(), context_.catalog.l10n(),
      [this, id = note->id, watch = alive_.watch()](std::optional<int64_t> chosen) {
        if (!watch) return;
        // The note as it is now: sync may have changed it meanwhile.
        NotePtr stored = context_.notes.storedNote(id);
        if (!stored || stored->deletedAt) return;
        context_.notes.setNoteBackgroundColor(stored, chosen);
      });
}

void NoteActions::explainTooLarge() {
  AppOverlay* overlay = AppOverlay::of(page_);
  if (!overlay) return;
  overlay->snackBars().clear();
  overlay->snackBars().show(
      SnackBar{.text = context_.catalog.l10n().noteTooLargeToSync(), .floating = true});
}

void makeNoteDragSource(Gtk::Widget& source, std::function<std::string()> currentId,
                        std::function<std::string()> currentTitle) {
  makeTaskDragSource(source, std::move(currentId));
  // The image under the pointer: the title on a rounded chip.
  source.signal_drag_begin().connect(
      [&source,
       currentTitle = std::move(currentTitle)](const Glib::RefPtr<Gdk::DragContext>& drag) {
        const std::string title = currentTitle();
        auto layout =
            source.create_pango_layout(title.empty() ? Glib::ustring(" ") : Glib::ustring(title));
        layout->set_width(240 * PANGO_SCALE);
        layout->set_ellipsize(Pango::ELLIPSIZE_END);
        int tw = 0, th = 0;
        layout->get_pixel_size(tw, th);
        const int w = tw + 24, h = th + 16;
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
        auto cr = Cairo::Context::create(surface);
        const auto& scheme = UiTheme::instance().theme().colorScheme;
        roundedRectPath(cr, w, h, 8, 8);
        setSourceArgb(cr, scheme.surfaceContainerHighest);
        cr->fill();
        setSourceArgb(cr, scheme.onSurface);
        cr->move_to(12, 8);
        layout->show_in_cairo_context(cr);
        drag->set_icon(surface);
      },
      true);
}

}  // namespace quorvel::ui
