// The note sheet's screen: header, banner, title, editor, toolbar and meta row.

#include <algorithm>
#include <array>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/defines/tab_themes.h"
#include "app/defines/task_colors.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/sheet_sections.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/notes/note_detail_sheet.h"
#include "app/ui/components/notes/note_export_flow.h"
#include "app/ui/components/notes/note_tag_picker.h"
#include "app/ui/components/sheets/emoji_sheet.h"
#include "app/ui/components/sheets/item_sheet_pickers.h"
#include "app/ui/components/sheets/template_sheet.h"
#include "app/ui/components/tasks/task_detail_state.h"

namespace quorvel::ui {
namespace {

// The title field, the restore button and the pickers take their theme from here, so they change
// together.
const TabTheme* toolbarTheme() { return &TabThemes::green; }

// One menu item of the toolbar: its value, label, icon, and the attribute it shows as lit.
struct FormatItem {
  // Also the name under which the command is added to actions_, so it must be unique across all
  // four tables: inline code is "code" and the code block "blockCode".
  const char* value;
  // A pointer to the getter rather than the text itself, because the tables are built once while
  // the label is looked up each time a menu opens.
  const std::string& (AppLocalizations::*label)() const;
  const char* icon;
  const char* key;  // null: never lit
  // The JSON text to compare with and to set, quotes included for strings. It is null wherever key
  // is null.
  const char* raw;
};

// The tables are static because the commands and menu buttons made in buildToolbar keep references
// and pointers into them long after that method has returned.
const std::vector<FormatItem>& textStyleItems() {
  static const std::vector<FormatItem> items = {
      {"bold", &AppLocalizations::noteFormatBold, "format_bold", "b", "true"},
      {"italic", &AppLocalizations::noteFormatItalic, "format_italic", "i", "true"},
      {"underline", &AppLocalizations::noteFormatUnderline, "format_underlined", "u", "true"},
      {"strike", &AppLocalizations::noteFormatStrikethrough, "format_strikethrough", "s", "true"},
      {"code", &AppLocalizations::noteFormatInlineCode, "code", "c", "true"}};
  return items;
}
// These items carry no key, so the menu marks none of them. Their commands call applyNoteHeading,
// and refreshToolbar looks for the heading attribute itself.
const std::vector<FormatItem>& headingItems() {
  static const std::vector<FormatItem> items = {
      {"p", &AppLocalizations::noteFormatParagraph, "notes", nullptr, nullptr},
      {"h1", &AppLocalizations::noteFormatHeading1, "looks_one", nullptr, nullptr},
      {"h2", &AppLocalizations::noteFormatHeading2, "looks_two", nullptr, nullptr},
      {"h3", &AppLocalizations::noteFormatHeading3, "looks_3", nullptr, nullptr}};
  return items;
}
// All five share the key "block", so a line holds one of them at a time, and choosing another
// replaces the first.
const std::vector<FormatItem>& listItems() {
  static const std::vector<FormatItem> items = {
      {"number", &AppLocalizations::noteFormatNumberedList, "format_list_numbered", "block",
       "\"ol\""},
      {"bullet", &AppLocalizations::noteFormatBulletedList, "format_list_bulleted", "block",
       "\"ul\""},
      {"check", &AppLocalizations::noteFormatChecklist, "check_box", "block", "\"cl\""},
      {"quote", &AppLocalizations::noteFormatQuote, "format_quote", "block", "\"quote\""},
      {"blockCode", &AppLocalizations::noteFormatCodeBlock, "settings_ethernet", "block",
       "\"code\""}};
  return items;
}
// Left has no key because it is the absence of an alignment. The order matters: buildToolbar picks
// center, right and justify by their positions 1 to 3.
const std::vector<FormatItem>& alignmentItems() {
  static const std::vector<FormatItem> items = {
      {"left", &AppLocalizations::noteFormatAlignLeft, "format_align_left", nullptr, nullptr},
      {"center", &AppLocalizations::noteFormatAlignCenter, "format_align_center", "alignment",
       "\"center\""},
      {"right", &AppLocalizations::noteFormatAlignRight, "format_align_right", "alignment",
       "\"right\""},
      {"justify", &AppLocalizations::noteFormatJustify, "format_align_justify", "alignment",
       "\"justify\""},
      {"indentMore", &AppLocalizations::noteFormatIndentMore, "format_indent_increase", nullptr,
       nullptr},
      {"indentLess", &AppLocalizations::noteFormatIndentLess, "format_indent_decrease", nullptr,
       nullptr}};
  return items;
}

}  // namespace

// Packs the sheet from top to bottom and then connects it to its data. The order near the end
// matters: refreshMetaRow uses the icons made in buildMetaRow without checking them, so the row
// must exist before the first refresh and before a listener can ask for one.
void NoteDetailSheet::build() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  set_name("__note_detail_sheet__");
  actions_.attach(*this);

  // Header.
  heading_.set_text(isNew() ? l10n.noteNew() : l10n.noteEdit());
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("app-dialog-title");
  header_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  if (!isNew()) {
    sheetIconButton(export_, "share", 20, l10n.noteExport());
    export_.signal_clicked().connect([this] { exportCurrent(); });
    header_.pack_start(export_, Gtk::PACK_SHRINK);
  }
  closeButton_ = Gtk::manage(new DetailSheetCloseButton(frame_));
  header_.pack_end(*closeButton_, Gtk::PACK_SHRINK);
  // Templates are offered for a new note only, and only where the services include them.
  if (isNew() && services_.templates) {
    header_.pack_end(*makeTemplateHeaderButton(services_.catalog, [this] { openTemplates(); }),
                     Gtk::PACK_SHRINK);
  }
  packSheetHeader(*this, header_);
  // Enter in the title does nothing while saving_ is set. Clearing it whenever the frame stops
  // being busy means Enter works again even if the sheet stays open after a save.
  connections_.push_back(frame_->signalBusyChanged().connect([this] {
    if (!frame_->busy() && saving_) saving_ = false;
  }));

  // The banner of a note deleted elsewhere.
  banner_.set_name("note-deleted-banner");
  banner_.set_app_paintable(true);
  // The false after the handler connects it ahead of the default drawing, so the colour is painted
  // first and lies behind the icon, text and button.
  banner_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        const auto& colors = UiTheme::instance().theme().colorScheme;
        // A container colour of 0 counts as not set, and the plain error colour takes its place.
        const color::Argb base = colors.errorContainer ? colors.errorContainer : colors.error;
        setSourceArgb(cr, color::withAlpha(base, 0.6));
        cr->paint();
        (void)this;
        // Returning false lets GTK carry on and draw the children over the background.
        return false;
      },
      false);
  banner_.set_border_width(8);
  banner_.pack_start(
      *Gtk::manage(new AppIcon("delete", 20, UiTheme::instance().theme().colorScheme.error)),
      Gtk::PACK_SHRINK);
  bannerText_.set_text(l10n.noteDeletedElsewhere());
  wrapLeft(bannerText_);
  banner_.pack_start(bannerText_, Gtk::PACK_EXPAND_WIDGET);
  restore_.set_label(l10n.trashRestore());
  restore_.set_relief(Gtk::RELIEF_NONE);
  AppButton::moduleTextStyle(restore_, toolbarTheme());
  restore_.signal_clicked().connect([this] { restoreDeletedNote(); });
  banner_.pack_start(restore_, Gtk::PACK_SHRINK);
  // The order counts: show_all makes the children visible once, and the flag then keeps a later
  // show_all of the sheet from revealing the hidden banner. With the flag set first, show_all on
  // the banner would do nothing and the children would stay hidden.
  banner_.show_all();
  banner_.set_no_show_all(true);
  banner_.hide();
  pack_start(banner_, Gtk::PACK_SHRINK);

  // Title, editor and links.
  content_.set_margin_start(20);
  content_.set_margin_end(20);
  content_.set_margin_top(12);
  content_.set_margin_bottom(12);
  title_.set_text(note_ ? note_->title : std::string());
  title_.set_placeholder_text(l10n.noteTitleHint());
  title_.get_accessible()->set_name(l10n.noteTitleHint());
  title_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  title_.get_style_context()->add_class("app-dialog-title");
  styleDetailField(title_, toolbarTheme(), true);
  title_.signal_activate().connect([this] {
    if (!saving_) frame_->saveAndClose();
  });
  // A new note starts in its title, one opened again in its text.
  setInitialFocus(isNew() ? static_cast<Gtk::Widget&>(title_) : editor_);
  content_.pack_start(title_, Gtk::PACK_SHRINK);
  content_.pack_start(*Gtk::manage(new Gtk::Box()), Gtk::PACK_SHRINK);
  // The last child is the spacer just packed. A width of -1 leaves that side to GTK, and the
  // height of 8 is the gap.
  content_.get_children().back()->set_size_request(-1, 8);

  editor_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  editor_.set_accepts_tab(false);  // Tab moves on through the sheet
  editor_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  editor_.set_pixels_below_lines(6);
  editor_.setCatalog(&services_.catalog);
  editor_.get_accessible()->set_name(l10n.noteEdit());
  // The host is made once here and kept inside the builder, so every picture view gets the same
  // one.
  editor_.setEmbedBuilder([host = embedHost()](const DeltaOp& embed) -> Gtk::Widget* {
    return NoteImageEmbedView::build(embed, host);
  });
  // A minimum, not a fixed height: an empty note still shows a text area of 220, and the box grows
  // from there.
  editorBox_.set_size_request(-1, 220);
  editorBox_.pack_start(editor_, Gtk::PACK_EXPAND_WIDGET);
  editorBox_.pack_end(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  content_.pack_start(editorBox_, Gtk::PACK_EXPAND_WIDGET);
  linksSection_.set_name("note-links-section");
  content_.pack_start(linksSection_, Gtk::PACK_SHRINK);

  // As tall as title, editor and links, up to the frame's limit; beyond it they scroll.
  growWithContent(scroller_);
  scroller_.add(content_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  auto* bottom = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  bottom->set_margin_start(12);
  bottom->set_margin_end(12);
  bottom->set_margin_top(8);
  bottom->set_margin_bottom(12);
  buildToolbar(*bottom);
  buildMetaRow(*bottom);
  pack_start(*bottom, Gtk::PACK_SHRINK);

  setController(controller_);
  if (services_.projects)
    connections_.push_back(services_.projects->addListener([this] { refreshMetaRow(); }));
  // The tag count in the meta row depends on the tags held by the notes provider, so it is worked
  // out again on each change there.
  connections_.push_back(services_.notes.addListener([this] { refreshMetaRow(); }));
  refreshMetaRow();
}

// Adds the commands first, then the buttons whose menus refer to them by name. The handlers read
// controller_ when they run and do not capture the controller of this moment, so they keep working
// after another one is set.
void NoteDetailSheet::buildToolbar(Gtk::Box& into) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  // The menu commands: each runs against the controller shown when it is chosen, and gives the
  // keyboard back to the text, so typing goes on where it was (not into the menu's button).
  auto format = [this](const char* name, std::function<void()> run) {
    // The action outlives this call, so it takes over the function rather than referring to the
    // parameter.
    actions_.add(name, [this, run = std::move(run)] {
      run();
      editor_.grab_focus();
    });
  };
  for (const FormatItem& item : textStyleItems())
    format(item.value, [this, &item] { toggleNoteAttribute(*controller_, item.key, item.raw); });
  // Headings need commands of their own, as their table has no attribute to toggle. Passing no
  // level turns the line back into a paragraph.
  format("p", [this] { applyNoteHeading(*controller_, std::nullopt); });
  format("h1", [this] { applyNoteHeading(*controller_, 1); });
  format("h2", [this] { applyNoteHeading(*controller_, 2); });
  format("h3", [this] { applyNoteHeading(*controller_, 3); });
  for (const FormatItem& item : listItems())
    format(item.value, [this, &item] { toggleNoteAttribute(*controller_, item.key, item.raw); });
  // Clears the alignment instead of toggling it, so choosing left twice still leaves the line at
  // the left.
  format("left", [this] {
    DeltaAttributes attributes;
    attributes.setRaw("alignment", "null");
    controller_->formatSelection(attributes);
  });
  // Covers center, right and justify. Left at 0 and the indents at 4 and 5 must stay out of this
  // loop: their key is null, and toggleNoteAttribute would build a string_view from it, which is
  // undefined.
  for (size_t i = 1; i <= 3; ++i) {
    const FormatItem& item = alignmentItems()[i];
    format(item.value, [this, &item] { toggleNoteAttribute(*controller_, item.key, item.raw); });
  }
  format("indentMore", [this] { changeNoteIndent(*controller_, true); });
  format("indentLess", [this] { changeNoteIndent(*controller_, false); });

  toolbar_.set_selection_mode(Gtk::SELECTION_NONE);
  toolbar_.set_homogeneous(true);
  toolbar_.set_min_children_per_line(1);
  toolbar_.set_max_children_per_line(8);
  toolbar_.set_column_spacing(0);
  toolbar_.set_row_spacing(0);
  toolbar_.set_halign(Gtk::ALIGN_START);
  auto add = [this](Gtk::Widget& button) {
    button.set_size_request(36, 40);
    toolbar_.add(button);
  };
  // Makes one menu button. The name given here is the one refreshToolbar looks up, so the two must
  // agree.
  auto menu = [&](const char* name, const char* icon, const std::string& tooltip,
                  const std::vector<FormatItem>* items) {
    auto* button = Gtk::manage(new Gtk::Button());
    sheetIconButton(*button, icon, 20, tooltip);
    // Captures plain values only, because the locals of buildToolbar are gone by the time the
    // button is clicked.
    button->signal_clicked().connect([this, button, items] {
      std::vector<MenuEntry> entries;
      // Fetched at each opening, so the labels follow the catalog's current texts.
      const AppLocalizations& l10n = services_.catalog.l10n();
      // The entries are built anew each time to show the state at the selection. An item without a
      // key gets no selected state at all, which is different from being unselected.
      for (const FormatItem& item : *items)
        entries.push_back(MenuEntry{.action = actions_.detailed(item.value),
                                    .label = (l10n.*item.label)(),
                                    .icon = item.icon,
                                    .selected = item.key
                                                    ? std::optional<bool>(isNoteAttributeActive(
                                                          *controller_, item.key, item.raw))
                                                    : std::nullopt});
      AppMenu::popupAtWidget(*button, entries);
    });
    menuButtons_[name] = button;
    add(*button);
  };
  menu("textStyle", "text_fields", l10n.noteTextStyleMenu(), &textStyleItems());
  menu("heading", "title", l10n.noteHeadingMenu(), &headingItems());
  menu("list", "format_list_bulleted", l10n.taskListOptions(), &listItems());
  menu("alignment", "format_align_left", l10n.noteAlignmentMenu(), &alignmentItems());
  sheetIconButton(undo_, "undo", 20, l10n.noteUndo());
  undo_.signal_clicked().connect([this] { controller_->undo(); });
  add(undo_);
  sheetIconButton(redo_, "redo", 20, l10n.noteRedo());
  redo_.signal_clicked().connect([this] { controller_->redo(); });
  add(redo_);
  sheetIconButton(emoji_, "sentiment_satisfied", 20, l10n.insertEmoji());
  emoji_.signal_clicked().connect([this] { openEmojiPicker(); });
  add(emoji_);
  pictureButton_.set_relief(Gtk::RELIEF_NONE);
  // The names "idle" and "busy" are the ones refreshToolbar switches between.
  pictureStack_.add(*Gtk::manage(new AppIcon("add_a_photo", 20)), "idle");
  pictureSpinner_.set_size_request(18, 18);
  pictureStack_.add(pictureSpinner_, "busy");
  pictureButton_.add(pictureStack_);
  setTooltipAndName(pictureButton_, l10n.accountChooseFile());
  pictureButton_.signal_clicked().connect([this] { openPictureDialog(); });
  add(pictureButton_);
  // Replaces the limit set above with the real number of buttons: four menus plus undo, redo,
  // emoji and picture make 8. A wide sheet shows them in one row, and a narrow one wraps them.
  toolbar_.set_max_children_per_line(static_cast<guint>(toolbar_.get_children().size()));
  into.pack_start(toolbar_, Gtk::PACK_SHRINK);
}

// Brings the buttons in line with the controller and the running picture insertion. It reads state
// and changes no text, and it returns early as long as there is no controller.
void NoteDetailSheet::refreshToolbar() {
  if (!controller_) return;
  const color::Argb primary = UiTheme::instance().theme().colorScheme.primary;
  // A menu button lights up when at least one of its items is active at the selection. A name
  // without a button is passed over.
  auto light = [&](const char* name, const std::vector<FormatItem>& items) {
    auto found = menuButtons_.find(name);
    if (found == menuButtons_.end()) return;
    bool lit = false;
    for (const FormatItem& item : items)
      if (item.key && isNoteAttributeActive(*controller_, item.key, item.raw)) lit = true;
    // The loop above finds nothing for headings, as their items have no key. Testing for the
    // attribute lights the button for any level, including 4 to 6, which the menu does not offer.
    if (std::string_view(name) == "heading") lit = controller_->selectionStyle().has("heading");
    // Indenting sits in the alignment menu, so an indented line lights this button even without an
    // alignment.
    if (std::string_view(name) == "alignment")
      lit = lit || controller_->selectionStyle().integer("indent").value_or(0) > 0;
    if (auto* icon = dynamic_cast<AppIcon*>(found->second->get_child()))
      icon->setIconColor(lit ? primary : 0);
  };
  light("textStyle", textStyleItems());
  light("heading", headingItems());
  light("list", listItems());
  light("alignment", alignmentItems());
  undo_.set_sensitive(controller_->canUndo());
  redo_.set_sensitive(controller_->canRedo());
  // Disabled during an insertion, so a second picture cannot be started from here before the first
  // is done.
  pictureButton_.set_sensitive(!insertingImage_);
  pictureStack_.set_visible_child(insertingImage_ ? "busy" : "idle");
  if (insertingImage_)
    pictureSpinner_.start();
  else
    pictureSpinner_.stop();
  // The picture at the selected offset may be another one now, or rebuilt.
  if (selectedImage_) refreshEmbeds();
}

void NoteDetailSheet::buildMetaRow(Gtk::Box& into) {
  // Equal widths are what the calculation below relies on when it gives each button a quarter of
  // the row.
  metaRow_.set_homogeneous(true);
  // Shared by the four buttons: icon first, then a label that is cut with an ellipsis and takes
  // the remaining width.
  auto content = [](Gtk::Box& box, Gtk::Widget& icon, Gtk::Label& label) {
    box.set_spacing(8);
    box.pack_start(icon, Gtk::PACK_SHRINK);
    ellipsizeEnd(label);
    box.pack_start(label, Gtk::PACK_EXPAND_WIDGET);
  };
  // Colour.
  content(colorContent_, *Gtk::manage(new Gtk::Box()), colorLabel_);
  styleSheetMetaButton(colorButton_, colorContent_);
  colorButton_.signal_clicked().connect([this] { openColorPicker(); });
  metaRow_.pack_start(colorButton_);
  // Importance.
  {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    importanceFlag_ = Gtk::manage(new AppIcon("flag", 16));
    content(*box, *importanceFlag_, importanceLabel_);
    importanceArrow_ = Gtk::manage(new AppIcon("arrow_drop_down", 20));
    box->pack_start(*importanceArrow_, Gtk::PACK_SHRINK);
    styleSheetMetaButton(importanceButton_, *box);
    importanceButton_.signal_clicked().connect([this] { openImportanceMenu(); });
    metaRow_.pack_start(importanceButton_);
    // The index is captured by value, so each action keeps its own number. The cast relies on the
    // importance values running from 0 without gaps.
    for (int i = 0; i < kTaskImportanceCount; ++i)
      actions_.add("importance" + std::to_string(i),
                   [this, i] { chooseImportance(static_cast<TaskImportance>(i)); });
  }
  // Tags.
  {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    tagsIcon_ = Gtk::manage(new AppIcon("label_outline", 16));
    content(*box, *tagsIcon_, tagsLabel_);
    styleSheetMetaButton(tagsButton_, *box);
    tagsButton_.signal_clicked().connect([this] { openTagPicker(); });
    metaRow_.pack_start(tagsButton_);
  }
  // Project.
  {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    projectIcon_ = Gtk::manage(new AppIcon("workspaces", 16));
    content(*box, *projectIcon_, projectLabel_);
    styleSheetMetaButton(projectButton_, *box);
    projectButton_.signal_clicked().connect([this] { openProjectPicker(); });
    metaRow_.pack_start(projectButton_);
  }
  // Labels show only where all of them fit; the tooltips always carry them.
  metaRow_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    // A quarter of the row less a fixed allowance is left for each label: a row 624 wide gives 600
    // / 4 - 68 = 82 pixels. At 296 or less nothing remains and the labels are hidden.
    const double room = ((allocation.get_width() - 24) / 4.0) - 68;
    bool fits = room > 0;
    // The project label is not measured, so a long project name is shortened by its ellipsis and
    // does not hide the other labels.
    for (Gtk::Label* label : {&colorLabel_, &importanceLabel_, &tagsLabel_}) {
      if (!fits) break;
      int width = 0, height = 0;
      label->get_layout()->get_pixel_size(width, height);
      fits = width <= room;
    }
    // Acts on a change only; otherwise each refresh could cause a new allocation and that another
    // refresh.
    if (fits != metaLabels_) {
      metaLabels_ = fits;
      // Showing or hiding labels asks for a new layout, which must not happen in the middle of an
      // allocation, so it waits for the idle loop. The sheet may be gone by then, hence the watch.
      Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
        if (watch) refreshMetaRow();
      });
    }
  });
  into.pack_start(metaRow_, Gtk::PACK_SHRINK);
}

// Rewrites icons, labels and tooltips from the sheet's current values. It can be called at any
// time after buildMetaRow and keeps nothing from the previous call except the swatch holder.
void NoteDetailSheet::refreshMetaRow() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const color::Argb primary = UiTheme::instance().theme().colorScheme.primary;
  // Colour.
  // The swatch holder is the first child; its one child is replaced.
  if (auto* holder = dynamic_cast<Gtk::Box*>(colorContent_.get_children().front())) {
    // The children come as a separate list, so removing them while looping does not disturb it.
    for (Gtk::Widget* child : holder->get_children()) holder->remove(*child);
    const TaskColorScheme* scheme = taskColorForKey(
        colorKey_ ? std::optional<int>(static_cast<int>(*colorKey_)) : std::nullopt);
    // The swatch and the palette icon are different kinds of widget, so the child is replaced
    // rather than recoloured. A missing or unknown colour key gives the palette.
    Gtk::Widget* swatch =
        scheme ? static_cast<Gtk::Widget*>(Gtk::manage(new TaskColorIndicator(*scheme, 16)))
               : Gtk::manage(new AppIcon("palette", 16));
    holder->pack_start(*swatch, Gtk::PACK_SHRINK);
    // A widget added to a row already on screen starts hidden in GTK 3.
    swatch->show();
  }
  const std::string colorText = backgroundColorName(l10n, colorKey_);
  colorLabel_.set_text(colorText);
  setTooltipAndName(colorButton_, l10n.taskBgColor() + ": " + colorText);
  // Importance.
  const std::string importance = importanceLabel(l10n, importance_);
  importanceFlag_->setIconColor(importanceFlagColor(importance_));
  importanceLabel_.set_text(importance);
  setTooltipAndName(importanceButton_, l10n.taskImportance() + ": " + importance);
  // Tags: the module's tags that are chosen.
  size_t chosen = 0;
  // Goes through the existing tags, not the note's ids, so an id whose tag is gone is not counted:
  // with a, b and c chosen and c deleted, the row shows 2.
  for (const auto& tag : services_.notes.tags())
    if (std::find(tagIds_.begin(), tagIds_.end(), tag->id) != tagIds_.end()) ++chosen;
  tagsIcon_->setIcon(chosen > 0 ? "label" : "label_outline");
  tagsIcon_->setIconColor(chosen > 0 ? primary : 0);
  tagsLabel_.set_text(std::to_string(chosen));
  setTooltipAndName(tagsButton_, l10n.taskTags() + ": " + std::to_string(chosen));
  // Project.
  auto project = services_.projects ? services_.projects->projectById(projectId_) : nullptr;
  // No projects provider and no project found look the same here: both show the text for no
  // project and the uncoloured icon.
  const std::string projectName = project ? project->name : l10n.projectNone();
  projectIcon_->setIconColor(project ? primary : 0);
  projectLabel_.set_text(projectName);
  setTooltipAndName(projectButton_, l10n.project() + ": " + projectName);
  // The texts above are set even while the labels are hidden, because the size handler measures
  // them to decide when they fit again.
  for (Gtk::Label* label : {&colorLabel_, &importanceLabel_, &tagsLabel_, &projectLabel_})
    label->set_visible(metaLabels_);
  importanceArrow_->set_visible(metaLabels_);
}

void NoteDetailSheet::refreshDeletedBanner() {
  banner_.set_visible(deletedElsewhere_);
  // The banner can appear without its button, namely when the note is deleted but cannot be
  // restored from here.
  restore_.set_visible(deletedElsewhere_ && deletedRestorable_);
}

void NoteDetailSheet::openImportanceMenu() {
  // The entries are built at each opening from the importance of that moment. They lead to the
  // actions added in buildMetaRow.
  AppMenu::popupAtWidget(importanceButton_,
                         importanceMenuEntries(actions_, services_.catalog.l10n(), importance_));
}

void NoteDetailSheet::openEmojiPicker() {
  // Remembered before the picker opens, so the emoji goes where the caret was, whatever happens to
  // the selection meanwhile. insertEmoji receives this copy.
  const TextSelection remembered = controller_->selection();
  showEmojiPicker(*this, toolbarTheme(), services_.catalog,
                  [this, watch = alive_.watch(), remembered](std::optional<std::string> emoji) {
                    // An empty result means nothing was chosen. The watch is tested before the
                    // sheet is touched, as the answer may come after the sheet has been destroyed.
                    if (emoji && watch) insertEmoji(remembered, *emoji);
                  });
}

// Gives the colour, tag and project pickers the same parent, theme, watch and test for an open
// sheet. The object is a temporary at each call below, so it is gone before a later choice could
// arrive.
ItemSheetPickers NoteDetailSheet::pickers() {
  return ItemSheetPickers(*this, services_.catalog, toolbarTheme(), alive_.watch(),
                          [this] { return open(); });
}

void NoteDetailSheet::openColorPicker() {
  pickers().backgroundColor(colorKey_, [this](int key) { chooseColor(key); });
}

void NoteDetailSheet::openTagPicker() {
  pickers().tags(noteTagPickerStore(services_.notes), services_.notes.tags(), tagIds_,
                 [this](std::vector<std::string> ids) { chooseTags(std::move(ids)); });
}

void NoteDetailSheet::openProjectPicker() {
  // Without a projects provider the button stays visible but does nothing.
  if (!services_.projects) return;
  pickers().project(*services_.projects, services_.projectClearers, projectId_,
                    [this](std::optional<std::string> id) { chooseProject(std::move(id)); });
}

void NoteDetailSheet::exportCurrent() {
  // Exporting needs a file dialog to ask for the target, so without one the click has no effect.
  if (!services_.fileDialog) return;
  // The export runs on after this method returns, so body and title are handed over as they stand
  // now, unsaved edits included. The title is copied into a string of its own because the text it
  // is trimmed from is a temporary that ends with this statement.
  spawn(exportNote(*this, alive_, services_.fileDialog, services_.catalog.l10n(), serializedBody(),
                   std::string(trimUnicode(title_.get_text().raw()))),
        "note export");
}

}  // namespace quorvel::ui
