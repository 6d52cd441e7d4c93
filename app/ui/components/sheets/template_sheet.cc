/*
 * Shows a module's saved templates in a bottom sheet and answers the id of the one picked. The
 * sheet listens to the templates provider and rebuilds its keyed rows from it; renaming,
 * duplicating, deleting and reordering go to the provider and do not edit the rows directly.
 * Saving the current form and renaming share one name dialog. Dialog handlers that can run after
 * the sheet is gone work on captured values and leave the sheet's members alone unless it is still
 * alive.
 */
#include "app/ui/components/sheets/template_sheet.h"

#include <algorithm>
#include <map>

#include "app/providers/templates/templates_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
namespace {

void clearTemplateBox(Gtk::Box& box) {
  // get_children() returns a separate vector, so the loop can delete as it goes. The box itself
  // stays and can be filled again.
  for (Gtk::Widget* child : box.get_children()) delete child;
}

}  // namespace

std::shared_ptr<DialogHandle<std::string>> showTemplateNameDialog(
    Gtk::Widget& context, const std::string& title, const std::string& initial,
    const CatalogHolder& catalog, DialogCallback<std::string> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<std::string>(
      context,
      [title, initial, &l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* field = Gtk::manage(new Gtk::Entry());
        field->set_text(initial);
        field->set_placeholder_text(l10n.templatesNameHint());
        field->get_accessible()->set_name(l10n.templatesNameHint());
        field->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
        // Shared by Enter and the save button. A name that is blank after trimming closes with
        // none, just like Cancel, so callers never receive an empty name.
        auto submit = [&handle, field] {
          std::string name = trimmedText(field->get_text());
          if (name.empty())
            handle.close(std::nullopt);
          else
            handle.close(std::move(name));
        };
        field->signal_activate().connect(submit);
        auto* cancel = Gtk::manage(new AppButton(
            l10n.accountCancel(), [&handle] { handle.close(std::nullopt); },
            AppButtonVariant::text));
        auto* save = Gtk::manage(new AppButton(l10n.accountSave(), submit, AppButtonVariant::text));
        AppDialogParams dialog;
        dialog.title = title;
        dialog.content = field;
        dialog.actions = {cancel, save};
        // The field can take focus only once it is on screen, hence the map signal. Taking focus
        // may select the whole text; setting the position afterwards drops that selection and puts
        // the caret behind the initial name.
        field->signal_map().connect([field] {
          field->grab_focus();
          field->set_position(-1);
        });
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      std::move(onResult));
}

Gtk::Button* makeTemplateHeaderButton(const CatalogHolder& catalog, std::function<void()> action) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*Gtk::manage(new AppIcon("bookmarks", 20)));
  setTooltipAndName(*button, catalog.l10n().templatesTitle());
  button->signal_clicked().connect(std::move(action));
  button->show_all();
  return button;
}

std::shared_ptr<DialogHandle<std::string>> TemplateSheet::show(
    Gtk::Widget& context, Params params, DialogCallback<std::string> onResult) {
  return showAppBottomSheet<std::string>(
      context,
      [params](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        return Gtk::manage(new TemplateSheet(params, handle));
      },
      std::move(onResult), true);
}

// The handle is kept weakly, so closing has to lock it first and does nothing once it is gone.
TemplateSheet::TemplateSheet(Params params, DialogHandle<std::string>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), params_(std::move(params)), handle_(handle.weak()) {
  set_name("__template_sheet__");
  const AppLocalizations& l10n = params_.catalog.l10n();
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);

  title_.set_text(l10n.templatesTitle());
  title_.set_xalign(0);
  title_.get_style_context()->add_class("app-dialog-title");
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.add(*Gtk::manage(new AppIcon("close", 20)));
  setTooltipAndName(close_, l10n.close());
  close_.signal_clicked().connect([this] {
    if (auto handle = handle_.lock()) handle->close(std::nullopt);
  });
  header_.pack_end(close_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  {
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    content->pack_start(*Gtk::manage(new AppIcon("bookmark_border", 20)), Gtk::PACK_SHRINK);
    auto* label = Gtk::manage(new Gtk::Label(l10n.templatesSaveCurrent()));
    label->set_xalign(0);
    content->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    save_.add(*content);
    save_.set_relief(Gtk::RELIEF_NONE);
    save_.get_accessible()->set_name(l10n.templatesSaveCurrent());
    AppButton::moduleTextStyle(save_, &TabThemes::blue);
    save_.signal_clicked().connect([this] { saveCurrent(); });
    pack_start(save_, Gtk::PACK_SHRINK);
  }
  pack_start(divider_, Gtk::PACK_SHRINK);

  rows_.set_selection_mode(Gtk::SELECTION_NONE);
  rows_.get_accessible()->set_name(l10n.templatesTitle());
  // Activating a row of the list picks the same way as clicking the name button inside it; the
  // row's key is the template's id.
  rows_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row) pick(rows_.keyOf(*row));
  });
  // A key without a name gives an empty string, where at() would throw.
  rows_.setRowName([this](const std::string& key) {
    auto found = names_.find(key);
    return found == names_.end() ? std::string() : found->second;
  });
  rows_.onReorder = [this](const std::string& id, int, int newIndex) { move(id, newIndex); };
  growWithContent(scroller_);
  scroller_.add(rows_);
  pack_start(scroller_, Gtk::PACK_SHRINK);

  empty_.set_text(l10n.templatesEmpty());
  wrapLeft(empty_);
  empty_.get_style_context()->add_class("dim-label");
  pack_start(empty_, Gtk::PACK_SHRINK);

  show_all();
  // Must follow show_all(), which would otherwise skip this sheet. From here on a show_all() by a
  // container leaves the sheet alone and cannot bring back the parts that rebuild() hides.
  set_no_show_all(true);
  // The listener only reports later changes, so the first fill is a direct call.
  changed_ = params_.templates.addListener([this] { rebuild(); });
  rebuild();
}

// The listener captures this sheet, so it must be cut off before the members go.
TemplateSheet::~TemplateSheet() { changed_.disconnect(); }

void TemplateSheet::rebuild() {
  const auto templates = params_.templates.templatesFor(params_.module);
  std::vector<std::string> keys;
  // The names are refilled before the rows are updated, because the row builder reads them with
  // at(), which throws for a key that is not there.
  names_.clear();
  for (const auto& entry : templates) {
    keys.push_back(entry->id);
    names_[entry->id] = entry->name;
  }
  rows_.update(
      keys,
      [](const std::string&) -> Gtk::Widget* {
        return Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      },
      [this](Gtk::Widget& widget, const std::string& key) {
        auto& row = static_cast<Gtk::Box&>(widget);
        // Emptied first, so that filling a row that already has content does not leave its old
        // name and buttons beside the new ones.
        clearTemplateBox(row);
        auto* label = ellipsizedLabel(names_.at(key));
        // A flat button, so a pointer, the keyboard and assistive tools all pick the same way.
        auto* name = Gtk::manage(new Gtk::Button());
        name->set_relief(Gtk::RELIEF_NONE);
        name->add(*label);
        name->get_accessible()->set_name(names_.at(key));
        name->signal_clicked().connect([this, key] { pick(key); });
        auto* handle = Gtk::manage(new Gtk::EventBox());
        handle->add(*Gtk::manage(new AppIcon("drag_indicator", 20)));
        row.pack_start(*handle, Gtk::PACK_SHRINK);
        row.pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
        auto* more = Gtk::manage(new Gtk::Button());
        more->set_relief(Gtk::RELIEF_NONE);
        more->add(*Gtk::manage(new AppIcon("more_vert", 20)));
        more->set_tooltip_text(params_.catalog.l10n().taskMoreActions());
        nameFromTooltip(*more);
        more->signal_clicked().connect([this, key, more] { showRowMenu(key, *more); });
        row.pack_end(*more, Gtk::PACK_SHRINK);
        row.show_all();
        // The handle widget is made anew each time a row is filled, so it has to be registered
        // again under its key.
        rows_.setDragHandle(key, *handle);
      });
  // At most half the window's height; beyond it the list scrolls.
  int maxHeight = 300;
  // During the constructor the sheet is not yet in a window, so the first rebuild keeps 300.
  // Later, a window 900 high gives 450 and one 200 high gives the floor of 120.
  if (auto* toplevel = get_toplevel(); toplevel && toplevel->get_is_toplevel())
    maxHeight = std::max(120, toplevel->get_allocated_height() / 2);
  scroller_.set_max_content_height(maxHeight);
  // Saving is offered only when the form has content, and the divider appears only with both the
  // save button above it and rows below it. The list and the empty text are never visible
  // together.
  save_.set_visible(!params_.formEmpty);
  divider_.set_visible(!params_.formEmpty && !keys.empty());
  scroller_.set_visible(!keys.empty());
  rows_.set_visible(!keys.empty());
  empty_.set_visible(keys.empty());
}

void TemplateSheet::showRowMenu(const std::string& id, Gtk::Widget& anchor) {
  const AppLocalizations& l10n = params_.catalog.l10n();
  // The popup call returns while the menu is still open, so a member has to own the menu. Opening
  // another one destroys the one before.
  menu_ = std::make_unique<Gtk::Menu>();
  auto add = [this](const std::string& label, std::function<void()> run) {
    auto* item = Gtk::manage(new Gtk::MenuItem(label));
    item->signal_activate().connect(std::move(run));
    menu_->append(*item);
  };
  add(l10n.templatesRename(), [this, id] { rename(id); });
  add(l10n.templatesDuplicate(), [this, id] { duplicate(id); });
  add(l10n.templatesDelete(), [this, id] { remove(id); });
  menu_->show_all();
  menu_->attach_to_widget(anchor);
  // The menu's top right corner is placed at the anchor's bottom right corner, so it opens
  // downwards and extends to the left.
  menu_->popup_at_widget(&anchor, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, nullptr);
}

void TemplateSheet::saveCurrent() {
  // The module, the payload and the provider reference are captured apart from the sheet, so the
  // template is saved even if the sheet has closed while the name was being typed. The provider
  // itself must outlive the dialog.
  showTemplateNameDialog(
      *this, params_.catalog.l10n().templatesSaveCurrent(), "", params_.catalog,
      [watch = alive_.watch(), this, &templates = params_.templates, module = params_.module,
       payload = params_.payloadJson](std::optional<std::string> name) {
        if (!name) return;
        templates.save(module, *name, payload);
        // Only the message needs the sheet, so the test comes after the save and before the first
        // use of a member.
        if (!watch.alive()) return;
        if (AppOverlay* overlay = AppOverlay::of(*this)) {
          overlay->snackBars().clear();
          overlay->snackBars().show(SnackBar{.text = params_.catalog.l10n().templatesSaved()});
        }
      });
}

// Only the id is answered; the template's content is not read here.
void TemplateSheet::pick(const std::string& id) {
  if (auto handle = handle_.lock()) handle->close(id);
}

void TemplateSheet::rename(const std::string& id) {
  // The provider is asked again because the template may have been removed since its row was
  // drawn. The dialog handler below captures the provider and the id, not the sheet, so a rename
  // still works after the sheet has closed.
  auto found = params_.templates.byId(id);
  if (!found) return;
  showTemplateNameDialog(*this, params_.catalog.l10n().templatesRename(), found->name,
                         params_.catalog,
                         [&templates = params_.templates, id](std::optional<std::string> name) {
                           if (name) templates.rename(id, *name);
                         });
}

void TemplateSheet::duplicate(const std::string& id) {
  auto found = params_.templates.byId(id);
  if (!found) return;
  // The copy's name is built from the name the provider holds now, not from the one cached for the
  // row.
  params_.templates.duplicate(id, params_.catalog.l10n().templatesCopyOf(found->name));
}

void TemplateSheet::remove(const std::string& id) {
  auto found = params_.templates.byId(id);
  if (!found) return;
  const AppLocalizations& l10n = params_.catalog.l10n();
  showAppDialog<bool>(
      *this,
      [&l10n, name = found->name](DialogHandle<bool>& handle) -> Gtk::Widget* {
        auto* text = wrappedLabel(l10n.templatesDeleteConfirm(name));
        auto* cancel = Gtk::manage(new AppButton(
            l10n.accountCancel(), [&handle] { handle.close(false); }, AppButtonVariant::text));
        auto* confirm =
            AppButton::redText(l10n.templatesDelete(), [&handle] { handle.close(true); });
        AppDialogParams dialog;
        dialog.content = text;
        dialog.actions = {cancel, confirm};
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [&templates = params_.templates, id](std::optional<bool> yes) {
        // The comparison is true only for an optional that holds true, so both a dismissal and
        // Cancel's false keep the template.
        if (yes == true) templates.remove(id);
      });
}

void TemplateSheet::move(const std::string& id, int newIndex) {
  std::vector<std::string> ids;
  // The order is read fresh from the provider, and an id that is no longer in it ends the move.
  for (const auto& entry : params_.templates.templatesFor(params_.module)) ids.push_back(entry->id);
  auto found = std::find(ids.begin(), ids.end(), id);
  if (found == ids.end()) return;
  // The id is taken out before the new place is worked out, so the index counts the remaining
  // entries: moving a to 2 in a, b, c, d leaves b, c, d and then gives b, c, a, d.
  ids.erase(found);
  // Out-of-range targets are clamped: with three entries left, -1 becomes 0 and 9 becomes 3, the
  // end. The negative case is handled before the cast, which would turn -1 into a huge number.
  const size_t index = std::min(static_cast<size_t>(std::max(newIndex, 0)), ids.size());
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(index), id);
  params_.templates.reorder(params_.module, ids);
}

}  // namespace quorvel::ui
