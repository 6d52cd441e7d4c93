/*
 * Builds the tag chooser shown in a dialog and answers the ids ticked in it. One widget has two
 * modes: management rows with a check box, edit and delete, plus an inline add row; or wrapping
 * chips, with an optional button that prompts for a new tag. Storage is reached through the
 * store's callbacks; after a successful change the tags are read back and the rows or chips
 * rebuilt from them and the ordered selection. Answers of nested dialogs come later, so their
 * handlers first test that the picker exists and its dialog is open.
 */
#include "app/ui/components/sheets/tag_picker_dialog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <tuple>

#include "app/defines/tab_themes.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// The mask drops the alpha byte, so 0xFF2196F3 gives "#2196F3". Those seven characters and the
// terminating null fill the buffer exactly.
std::string hexOf(int64_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(argb & 0xFFFFFF));
  return text;
}

// A filter chip: when checked a wash of the tag's colour edged in that colour, else edged in the
// divider colour. Chips of the same look share their style.
void styleFilterChip(Gtk::Widget& chip, int64_t tag, bool checked) {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  const auto tagColor = static_cast<color::Argb>(tag);
  // Unchecked, the fill is 0, which is fully transparent, so the background behind the chip shows
  // through.
  const color::Argb fill = checked ? color::withAlpha(tagColor, 0.24) : 0;
  const color::Argb edge = checked ? color::withAlpha(tagColor, 1.0) : scheme.outlineVariant;
  // The providers live as long as the process. Every value written into the CSS must be part of
  // the key: a theme change alters the scheme colours and so leads to a new entry instead of a
  // stale look.
  static std::map<std::tuple<color::Argb, color::Argb, color::Argb>, Glib::RefPtr<Gtk::CssProvider>>
      styles;
  // A new key gets an empty pointer here, and the reference lets the block below fill that entry
  // in place.
  auto& provider = styles[{fill, edge, scheme.onSurface}];
  if (!provider) {
    provider = Gtk::CssProvider::create();
    loadCssOrFallback(provider,
                      "button { background-color: " + color::cssColor(fill) +
                          "; border: 1px solid " + color::cssColor(edge) +
                          "; border-radius: 8px; padding: 4px 10px; color: " +
                          color::cssColor(scheme.onSurface) + "; }",
                      "", "a filter chip's look");
  }
  // One step above application priority, so the chip's own look wins over rules the app adds at
  // that level. Providers add up on a style context, so a chip is styled once and a changed look
  // needs a new chip, as refresh() makes.
  chip.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// A dot in the colour; a ringed one for the chosen colour.
std::string dotMarkup(int64_t argb, bool ringed = false) {
  return "<span foreground=\"" + hexOf(argb) + "\">" + (ringed ? "◉" : "●") + "</span>";
}

// The catalog names of the tag colours, in palette order.
constexpr const std::string& (AppLocalizations::*kTagColorNames[])() const = {
    &AppLocalizations::colorBlue,   &AppLocalizations::colorGreen,  &AppLocalizations::colorRed,
    &AppLocalizations::colorOrange, &AppLocalizations::colorPurple, &AppLocalizations::colorTeal,
    &AppLocalizations::colorPink,   &AppLocalizations::colorBrown};
// The names are looked up by palette position, so a colour added to just one of the two arrays
// stops the build. The order is not checked here and must be kept by hand.
static_assert(std::size(kTagColorNames) == kTagPalette.size());

std::string tagColorName(const AppLocalizations& l10n, int64_t argb) {
  // The whole value is compared, alpha included: 0xFF4CAF50 sits at index 1 and yields the name
  // for green. A colour outside the palette, such as 0xFF112233, falls through to "#112233".
  for (size_t i = 0; i < kTagPalette.size(); ++i)
    if (kTagPalette[i] == argb) return (l10n.*kTagColorNames[i])();
  return hexOf(argb);
}

// The eight colours as buttons, the chosen one ringed; `chosen` runs with the tapped one.
Gtk::Box* paletteRow(const AppLocalizations& l10n, int64_t current,
                     std::function<void(int64_t)> chosen) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2));
  std::vector<std::pair<Gtk::Label*, int64_t>> dots;
  for (int64_t color : kTagPalette) {
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_relief(Gtk::RELIEF_NONE);
    auto* dot = Gtk::manage(new Gtk::Label());
    dots.emplace_back(dot, color);
    button->add(*dot);
    setTooltipAndName(*button, ATK_ROLE_PUSH_BUTTON, tagColorName(l10n, color));
    row->pack_start(*button, Gtk::PACK_SHRINK);
  }
  // Each label's markup is written again, which also takes the ring off the previous colour. The
  // list is captured by value because the handlers outlive this function; the labels it points to
  // belong to the same row as the buttons. A colour outside the palette rings none.
  auto ring = [dots](int64_t on) {
    for (auto [dot, color] : dots)
      dot->set_markup("<big>" + dotMarkup(color, color == on) + "</big>");
  };
  ring(current);
  int i = 0;
  // The children come back in packing order, which is palette order, so a running index finds each
  // button's colour. The cast holds because nothing but buttons was packed into the row.
  for (Gtk::Widget* child : row->get_children()) {
    const int64_t color = kTagPalette[static_cast<size_t>(i++)];
    static_cast<Gtk::Button*>(child)->signal_clicked().connect([chosen, ring, color] {
      // The ring moves first, so the row is already up to date when the callback runs.
      ring(color);
      chosen(color);
    });
  }
  return row;
}

}  // namespace

// The store's functions hold the provider by reference, so it must outlive the picker and any copy
// of the store.
TagPickerStore TagPickerStore::forTasks(TasksProvider& tasks) { return of(tasks); }

std::shared_ptr<DialogHandle<std::vector<std::string>>> TagPickerDialog::show(
    Gtk::Widget& context, std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
    TasksProvider& tasks, const CatalogHolder& catalog, bool allowTagManagement,
    DialogCallback<std::vector<std::string>> onResult) {
  return show(context, std::move(tags), std::move(selected), TagPickerStore::forTasks(tasks),
              catalog, allowTagManagement, std::move(onResult));
}

std::shared_ptr<DialogHandle<std::vector<std::string>>> TagPickerDialog::show(
    Gtk::Widget& context, std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
    TagPickerStore store, const CatalogHolder& catalog, bool allowTagManagement,
    DialogCallback<std::vector<std::string>> onResult) {
  // Read before the store is moved into the builder's captures below.
  const TabTheme* theme = store.tabTheme;
  // The builder keeps the catalog by reference, so the catalog must outlive the dialog. Its other
  // captures are const inside the call, so the picker gets its own copies of the tags, the
  // selection and the store.
  return showAppDialog<std::vector<std::string>>(
      context,
      [tags = std::move(tags), selected = std::move(selected), store = std::move(store), &catalog,
       allowTagManagement, theme](DialogHandle<std::vector<std::string>>& handle) -> Gtk::Widget* {
        auto pickerTheme = [theme] { return theme; };
        const AppLocalizations& l10n = catalog.l10n();
        // Made before the buttons, because the OK button's handler needs the pointer to it.
        auto* picker = Gtk::manage(
            new TagPickerDialog(tags, selected, store, catalog, allowTagManagement, handle));
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [&handle] { handle.close(std::nullopt); }, pickerTheme());
        auto* ok = AppButton::moduleText(
            l10n.dialogOk(), [picker] { picker->confirm(); }, pickerTheme());
        AppDialogParams dialog;
        dialog.content = picker;
        dialog.actions = {cancel, ok};
        dialog.tabTheme = pickerTheme();
        // A positive width of the store wins. With 0 the picker takes 360 when tags can be managed
        // and 480 when they are only chips to tick.
        const int width = store.width > 0 ? store.width : (allowTagManagement ? 360 : 480);
        // A maximum only shapes the natural width, so the dialog can still shrink with its window.
        // Otherwise the width becomes a size request, a minimum that GTK keeps; -1 leaves the
        // height to the content.
        if (store.widthIsMaximum) {
          picker->setMaximumWidth(width);
          dialog.insetPadding = AppDialogStyle::Insets{32, 24, 32, 24};
        } else {
          picker->set_size_request(width, -1);
        }
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      std::move(onResult));
}

void TagPickerDialog::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The natural width is replaced in both directions: with a maximum of 480, a natural width of
  // 900 falls to 480 and one of 300 rises to it. If the content needs at least 520, the result is
  // 520, since GTK does not accept a natural width below the minimum.
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // As wide as allowed where there is room; the chips wrap into as many lines as it takes.
  if (maximumWidth_ > 0) natural = std::max(minimum, maximumWidth_);
}

TagPickerDialog::TagPickerDialog(std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
                                 TasksProvider& tasks, const CatalogHolder& catalog,
                                 bool allowTagManagement,
                                 DialogHandle<std::vector<std::string>>& handle)
    : TagPickerDialog(std::move(tags), std::move(selected), TagPickerStore::forTasks(tasks),
                      catalog, allowTagManagement, handle) {}

// The handle is held weakly, so the picker does not keep it alive; each use has to lock it and
// cope with it being gone.
TagPickerDialog::TagPickerDialog(std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
                                 TagPickerStore store, const CatalogHolder& catalog,
                                 bool allowTagManagement,
                                 DialogHandle<std::vector<std::string>>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      tags_(std::move(tags)),
      store_(std::move(store)),
      catalog_(catalog),
      manage_(allowTagManagement),
      handle_(handle.weak()) {
  // Duplicates are dropped at their later places: a, b, a becomes a, b. toggle() erases a single
  // entry, so a second copy would leave the tag ticked after it was unticked.
  for (auto& id : selected)
    if (std::find(selected_.begin(), selected_.end(), id) == selected_.end())
      selected_.push_back(id);
  const AppLocalizations& l10n = catalog.l10n();

  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* title = Gtk::manage(new Gtk::Label((l10n.*store_.title)()));
  title->set_xalign(0);
  title->get_style_context()->add_class("app-dialog-title");
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* close = Gtk::manage(new Gtk::Button());
  close->set_relief(Gtk::RELIEF_NONE);
  close->add(*Gtk::manage(new AppIcon("close", 20)));
  setTooltipAndName(*close, ATK_ROLE_PUSH_BUTTON, l10n.close());
  close->signal_clicked().connect([this] {
    if (auto h = handle_.lock()) h->close(std::nullopt);
  });
  header->pack_end(*close, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  growWithContent(*scroller, 420);
  // Ticks live in selected_ and in the toggle buttons, so the flow box's own selection is turned
  // off.
  chips_.set_selection_mode(Gtk::SELECTION_NONE);
  // Lines as tall as their chips: the wrap does not stretch them over the scroller's height.
  chips_.set_valign(Gtk::ALIGN_START);
  chips_.set_row_spacing(8);
  chips_.set_column_spacing(8);
  // Just one of the two containers gets a parent. The other stays an empty member, which lets
  // refresh() clear both without asking for the mode.
  if (manage_)
    scroller->add(rows_);
  else
    scroller->add(chips_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  if (manage_) {
    pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
    auto* add = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    colorButton_.set_relief(Gtk::RELIEF_NONE);
    colorButton_.add(colorDot_);
    // The palette opens above the add row inside the dialog: a popup window of its own would
    // sit outside the dialog's keyboard focus and close before a colour could be taken.
    palette_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
    // Opening builds the palette anew from newColor_, so its ring matches the current colour even
    // after addTag() has reset it.
    colorButton_.signal_toggled().connect([this] {
      if (!colorButton_.get_active()) {
        palette_.set_reveal_child(false);
        return;
      }
      // Null at the first opening, which delete accepts. The old row goes here and not when a
      // colour is taken, because that handler runs inside a click on one of the row's own buttons.
      delete palette_.get_child();
      auto* row = paletteRow(catalog_.l10n(), newColor_, [this](int64_t color) {
        setNewTagColor(color);
        // This emits the toggled signal again, and its inactive branch hides the palette. Focus
        // then returns to the colour button, as the tapped one is disappearing.
        colorButton_.set_active(false);
        colorButton_.grab_focus();
      });
      row->set_halign(Gtk::ALIGN_START);
      // The constructor's show_all() ran before this row existed, so it must be shown by itself.
      row->show_all();
      palette_.add(*row);
      palette_.set_reveal_child(true);
    });
    pack_start(palette_, Gtk::PACK_SHRINK);
    newName_.set_placeholder_text(l10n.taskTagNew());
    newName_.get_accessible()->set_name(l10n.taskTagNew());
    newName_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
    newName_.signal_activate().connect([this] { addTag(); });
    auto* addButton = Gtk::manage(new Gtk::Button());
    addButton->set_relief(Gtk::RELIEF_NONE);
    addButton->add(*Gtk::manage(new AppIcon("add", 22)));
    addButton->set_tooltip_text(l10n.taskTagNew());
    nameFromTooltip(*addButton);
    addButton->signal_clicked().connect([this] { addTag(); });
    add->pack_start(colorButton_, Gtk::PACK_SHRINK);
    add->pack_start(newName_, Gtk::PACK_EXPAND_WIDGET);
    add->pack_start(*addButton, Gtk::PACK_SHRINK);
    pack_start(*add, Gtk::PACK_SHRINK);
    // Sets the colour, the dot and the accessible name together; until this call the dot label is
    // blank.
    setNewTagColor(kTagPalette[0]);
  } else if (store_.promptedNewTagColor) {
    // Reached only with management off. If a store names a prompt colour while management is on,
    // the inline add row is used instead.
    auto* add = Gtk::manage(new Gtk::Button());
    add->set_relief(Gtk::RELIEF_NONE);
    add->set_halign(Gtk::ALIGN_START);
    add->set_margin_top(12);
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    content->pack_start(*Gtk::manage(new AppIcon("add", 18)), Gtk::PACK_SHRINK);
    content->pack_start(*Gtk::manage(new Gtk::Label(l10n.taskTagNew())), Gtk::PACK_SHRINK);
    add->add(*content);
    add->get_accessible()->set_name(l10n.taskTagNew());
    AppButton::moduleTextStyle(*add, store_.tabTheme);
    add->signal_clicked().connect([this] { promptNewTag(); });
    pack_start(*add, Gtk::PACK_SHRINK);
  }
  // Fills the list for the first time, before show_all() makes the picker's widgets visible.
  refresh();
  show_all();
}

void TagPickerDialog::promptNewTag() {
  const AppLocalizations& l10n = catalog_.l10n();
  TextPromptParams params;
  params.title = l10n.taskTagNew();
  params.hint = l10n.taskTagNameHint();
  params.capitalization = TextCapitalization::none;
  params.tabTheme = store_.tabTheme;
  showTextPromptDialog(*this, std::move(params), catalog_,
                       [this, watch = alive_.watch()](std::optional<std::string> name) {
                         // The order of the tests matters: a dismissed prompt has no name, and
                         // open() reads a member, so the watch must first confirm that the picker
                         // still exists.
                         if (name && watch && open()) createPromptedTag(*name);
                       });
}

void TagPickerDialog::createPromptedTag(const std::string& name) {
  const std::string trimmed = trimmedText(name);
  // The colour is dereferenced below, so a store without one has to stop here, as a blank name
  // does.
  if (trimmed.empty() || !store_.promptedNewTagColor) return;
  TaskTagPtr tag;
  try {
    tag = store_.create(*store_.promptedNewTagColor, trimmed);
  } catch (const std::exception&) {
    return;  // the chips and the selection stay as they were
  }
  // Nothing is changed until the creation has succeeded. The list is then read back from the
  // store, and the new id goes to the end of the selection, last in ticking order; a null result
  // leaves the selection alone.
  tags_ = store_.tags();
  if (tag) selected_.push_back(tag->id);
  refresh();
}

bool TagPickerDialog::open() const {
  // False both when the handle is gone and when it exists but has been closed.
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

// The button's name ends with the colour's name, because the dot alone tells a screen reader
// nothing. newColor_ is what addTag() passes on, so change it through here to keep dot, name and
// value in step.
void TagPickerDialog::setNewTagColor(int64_t color) {
  newColor_ = color;
  colorDot_.set_markup("<big>" + dotMarkup(color) + "</big>");
  const AppLocalizations& l10n = catalog_.l10n();
  const std::string name = l10n.taskTagNew() + ": " + tagColorName(l10n, color);
  setTooltipAndName(colorButton_, ATK_ROLE_TOGGLE_BUTTON, name);
}

// Unticking and ticking again moves a tag to the end: with a, b, c, toggling a twice gives b, c,
// a.
void TagPickerDialog::toggle(const std::string& id) {
  auto found = std::find(selected_.begin(), selected_.end(), id);
  if (found == selected_.end())
    selected_.push_back(id);
  else
    selected_.erase(found);
  // refresh() deletes the chips and check boxes, and this method is called from the signal of one
  // of them. Waiting for the idle loop lets that signal finish before its widget goes; the watch
  // covers a picker destroyed in between.
  Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
    if (watch) refresh();
  });
}

void TagPickerDialog::refresh() {
  const AppLocalizations& l10n = catalog_.l10n();
  // get_children() returns a separate vector, so deleting the children does not disturb the loop.
  for (Gtk::Widget* child : rows_.get_children()) delete child;
  for (Gtk::Widget* child : chips_.get_children()) delete child;
  // The notice goes into the container that is on screen, where the next refresh clears it like
  // any other child.
  if (tags_.empty()) {
    auto* empty = Gtk::manage(new Gtk::Label((l10n.*store_.emptyText)()));
    empty->get_style_context()->add_class("dim-label");
    empty->set_margin_top(16);
    empty->set_margin_bottom(16);
    if (manage_)
      rows_.pack_start(*empty, Gtk::PACK_SHRINK);
    else
      chips_.add(*empty);
  }
  for (const auto& tag : tags_) {
    const bool ticked = std::find(selected_.begin(), selected_.end(), tag->id) != selected_.end();
    // The handlers outlive this loop and tags_ may be replaced meanwhile, so they keep their own
    // copy of the id.
    const std::string id = tag->id;
    if (!manage_) {
      auto* chip = Gtk::manage(new Gtk::ToggleButton());
      auto* label = Gtk::manage(new Gtk::Label());
      // The name is user text inside Pango markup and must be escaped: the ampersand in R&D would
      // otherwise make the markup invalid.
      label->set_markup(dotMarkup(tag->colorValue) + " <span weight=\"" + (ticked ? "600" : "500") +
                        "\">" + Glib::Markup::escape_text(tag->name).raw() + "</span>");
      chip->add(*label);
      // A chip hugs its text, whatever its line and column are given.
      chip->set_halign(Gtk::ALIGN_START);
      chip->set_valign(Gtk::ALIGN_CENTER);
      styleFilterChip(*chip, tag->colorValue, ticked);
      // Set before the handler is connected. Activating a toggle button in code emits its signals
      // too, so the other order would call toggle() and untick the tag on each rebuild.
      chip->set_active(ticked);
      chip->get_accessible()->set_name(tag->name);
      chip->signal_clicked().connect([this, id] { toggle(id); });
      chips_.add(*chip);
      continue;
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    // The dot and the name are the check box's own label: a tap anywhere on them toggles.
    auto* check = Gtk::manage(new Gtk::CheckButton());
    auto* label = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    check->add(*label);
    // As with the chips, the state comes before the connection, or building a ticked row would
    // untick its tag.
    check->set_active(ticked);
    check->get_accessible()->set_name(tag->name);
    check->signal_toggled().connect([this, id] { toggle(id); });
    auto* dot = Gtk::manage(new Gtk::Label());
    dot->set_markup(dotMarkup(tag->colorValue));
    auto* name = ellipsizedLabel(tag->name);
    label->pack_start(*dot, Gtk::PACK_SHRINK);
    label->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    auto* edit = Gtk::manage(new Gtk::Button());
    sheetIconButton(*edit, "edit", 18, l10n.taskTagEdit());
    edit->signal_clicked().connect([this, id] { editTag(id); });
    auto* remove = Gtk::manage(new Gtk::Button());
    sheetIconButton(*remove, "delete", 18, l10n.taskTagDelete(), 0xFFF44336);
    remove->signal_clicked().connect([this, id] { deleteTag(id); });
    row->pack_start(*check, Gtk::PACK_EXPAND_WIDGET);
    // pack_end() fills from the far end inwards, so delete is outermost and edit sits beside it.
    row->pack_end(*remove, Gtk::PACK_SHRINK);
    row->pack_end(*edit, Gtk::PACK_SHRINK);
    rows_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  // Widgets made in a later refresh start hidden, and nothing else shows them.
  rows_.show_all();
  chips_.show_all();
}

void TagPickerDialog::addTag() {
  const std::string name = trimmedText(newName_.get_text());
  if (name.empty()) return;
  TaskTagPtr tag;
  try {
    // The store is asked first. Only after it succeeds are the field emptied and the colour set
    // back to the first of the palette, so a failure keeps what the user typed.
    tag = store_.create(newColor_, name);
  } catch (const std::exception&) {
    return;  // the list, selection and field stay as they were
  }
  tags_ = store_.tags();
  if (tag) selected_.push_back(tag->id);
  newName_.set_text("");
  setNewTagColor(kTagPalette[0]);
  refresh();
}

void TagPickerDialog::editTag(const std::string& id) {
  auto found = std::find_if(tags_.begin(), tags_.end(), [&](auto& t) { return t->id == id; });
  if (found == tags_.end()) return;
  // Copied out of tags_, because the list can be replaced while the dialog is open, and the
  // iterator would then be invalid.
  const TaskTagPtr tag = *found;
  const AppLocalizations& l10n = catalog_.l10n();
  struct Answer {
    std::string name;
    int64_t color;
  };
  showAppDialog<Answer>(
      *this,
      [tag, &l10n, store = store_](DialogHandle<Answer>& handle) -> Gtk::Widget* {
        auto pickerTheme = [&store] { return store.tabTheme; };
        auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
        auto* field = Gtk::manage(new Gtk::Entry());
        field->set_text(tag->name);
        field->set_placeholder_text((l10n.*store.editNameHint)());
        field->get_accessible()->set_name((l10n.*store.editNameHint)());
        // The palette's handler writes this value and submit reads it after the builder has
        // returned, so both share one heap value. Without a tap it keeps the tag's own colour,
        // even one outside the palette.
        auto color = std::make_shared<int64_t>(tag->colorValue);
        auto* palette = paletteRow(l10n, *color, [color](int64_t c) { *color = c; });
        // Enter in the field and the OK button share this path, so both send the trimmed name and
        // the colour last tapped.
        auto submit = [&handle, field, color] {
          handle.close(Answer{trimmedText(field->get_text()), *color});
        };
        field->signal_activate().connect(submit);
        content->pack_start(*field, Gtk::PACK_SHRINK);
        content->pack_start(*palette, Gtk::PACK_SHRINK);
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [&handle] { handle.close(std::nullopt); }, pickerTheme());
        auto* ok = AppButton::moduleText(l10n.dialogOk(), submit, pickerTheme());
        AppDialogParams dialog;
        dialog.title = l10n.taskTagEdit();
        dialog.content = content;
        dialog.actions = {cancel, ok};
        dialog.tabTheme = pickerTheme();
        setInitialFocus(*field);
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [this, tag, watch = alive_.watch()](std::optional<Answer> answer) {
        if (!answer || !watch || !open()) return;
        // The changes go into a copy, so the tag in the list keeps its values if the store throws.
        // A blank name keeps the old name, while the colour is still applied.
        TaskTag changed = *tag;
        if (!answer->name.empty()) changed.name = answer->name;
        changed.colorValue = answer->color;
        try {
          store_.update(changed);
        } catch (const std::exception&) {
          return;
        }
        // The selection holds ids, so a new name or colour needs no change there.
        tags_ = store_.tags();
        refresh();
      });
}

void TagPickerDialog::deleteTag(const std::string& id) {
  const AppLocalizations& l10n = catalog_.l10n();
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.taskTagDelete(),
                                        .message = l10n.taskTagDeleteConfirm(),
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.dialogOk(),
                                        .tabTheme = store_.tabTheme},
      [this, id, watch = alive_.watch()](std::optional<bool> yes) {
        // A dismissed dialog gives no value and a refusal gives false; both stop here.
        if (!yes || !*yes || !watch || !open()) return;
        try {
          store_.remove(id);
        } catch (const std::exception&) {
          return;
        }
        // Tested a second time because the call into the store can run other code that closes the
        // dialog or destroys the picker, and the lines below touch members.
        if (!watch || !open()) return;
        tags_ = store_.tags();
        // Without this, OK would still answer the id of the deleted tag.
        std::erase(selected_, id);
        refresh();
      });
}

void TagPickerDialog::confirm() {
  if (auto h = handle_.lock()) h->close(selected_);
}

}  // namespace quorvel::ui
