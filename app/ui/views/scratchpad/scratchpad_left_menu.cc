/*
 * Builds the side menu that lists the scratchpad's pages and, beneath them, the Today, project and
 * generate entries. The providers hold the data: their listeners call refresh, which hands the
 * page ids to a keyed list and then updates the rows that exist for them. Clicks go the other way,
 * through a hook or straight to the provider. Rows store a page id and look up its index when they
 * need it, since positions shift, while the commands of the page menus share one index remembered
 * when a menu opens. Dialog answers arrive later and first check that the menu is still alive.
 */
#include "app/ui/views/scratchpad/scratchpad_left_menu.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

// Equal to kRailWidth, so the icon column fills the closed rail exactly and labels begin to the
// right of it.
constexpr int kIconBox = 50;
constexpr int kIconSize = 22;
constexpr int kModule = 4;  // the scratchpad's place in the module bar

// An entry's icon column and its one-line label.
void fillEntry(Gtk::Button& button, AppIcon& icon, Gtk::Label& label) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("left-menu-row");
  button.set_size_request(-1, ScratchpadLeftMenu::kRowHeight);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  icon.set_size_request(kIconBox, -1);
  row->pack_start(icon, false, false);
  ellipsizeEnd(label);
  label.set_single_line_mode(true);
  // A parent's show_all passes over the label, so it cannot bring back text that the rail hides.
  // For the same reason the label needs its own show() here.
  label.set_no_show_all(true);
  label.show();
  row->pack_start(label, true, true);
  button.add(*row);
}

}  // namespace

// One page of the list: its entry (a tap chooses it; a right click or a press and hold opens its
// menu at the pointer) and, in the wide menu, its ⋮ button.
class ScratchpadLeftMenu::PageRow : public Gtk::Box {
 public:
  // The parameter hides the member of the same name and is moved from, which is why the handlers
  // below spell out this->pageId.
  PageRow(ScratchpadLeftMenu& menu, std::string pageId)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
        pageId(std::move(pageId)),
        menu_(menu),
        icon_(moduleIconName(AppModule::scratchpad), kIconSize) {
    set_size_request(-1, kRowHeight);
    fillEntry(entry, icon_, label);
    seeThroughLeftMenu(entry);
    entry.signal_clicked().connect([this] {
      // In GTK 3 set_active emits clicked when it changes the state, so without this guard
      // setCurrent would choose a page as if the user had tapped it.
      if (settingCurrent_) return;
      // Releasing the button after a long press may still count as a click. The hold has set
      // held_, so exchange returns true, the page is not chosen, and the flag is clear for the
      // next click.
      if (!std::exchange(held_, false)) {
        if (auto index = menu_.indexOf(this->pageId)) menu_.choosePage(*index);
      }
      // The pressed state shows the current page, whatever the click did to it.
      if (auto index = menu_.indexOf(this->pageId))
        setCurrent(*index == menu_.scratchpad_.currentPageIndex());
    });
    entry.signal_button_press_event().connect(
        [this](GdkEventButton* event) {
          // A hold that ended without a click leaves held_ set. Clearing it on each new left press
          // keeps the next ordinary tap from being swallowed.
          if (event->button == 1) held_ = false;
          // GDK reports a double click as an extra event of another type, so testing for
          // GDK_BUTTON_PRESS opens one menu per press. Returning true for a right press stops the
          // toggle button from handling it as well.
          if (event->type != GDK_BUTTON_PRESS || event->button != 3) return false;
          openMenu(reinterpret_cast<const GdkEvent*>(event));
          return true;
        },
        false);
    // The keyboard's way to the menu. There is no pointer event to place it by, so it opens at the
    // entry.
    entry.signal_popup_menu().connect([this] {
      openMenu(nullptr);
      return true;
    });
    // In GTK 3 the widget does not own its gesture, so hold_ must keep the reference or the long
    // press stops working.
    hold_ = Gtk::GestureLongPress::create(entry);
    // The capture phase lets the gesture see the press before the button's own handling does.
    hold_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    hold_->signal_pressed().connect([this](double, double) {
      held_ = true;
      openMenu(nullptr);
    });
    pack_start(entry, true, true);
    more.set_relief(Gtk::RELIEF_NONE);
    // Kept out of the show_all below, because refreshRow decides by the menu's width whether the
    // button shows. Its icon is then skipped too and has to be shown by hand.
    more.set_no_show_all(true);
    more.add(moreIcon);
    moreIcon.show();
    more.signal_clicked().connect([this] {
      if (auto index = menu_.indexOf(this->pageId)) menu_.showPageMenu(*index, more);
    });
    pack_start(more, false, false);
    // Connected ahead of the default handler, so the highlight lies beneath the entry. Returning
    // false lets the normal drawing of the children follow.
    signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
          if (get_style_context()->has_class("selected")) {
            setSourceArgb(cr, menu_.panelTheme().selectedColor);
            cr->paint();
          }
          return false;
        },
        false);
    show_all();
  }

  // Lit, and pressed for assistive technology.
  void setCurrent(bool current) {
    // The list's row around it exists once the list has taken it.
    if (auto* listRow = get_parent(); listRow && !rowStyled_) {
      // Done once, on the first call that finds a parent. The constructor cannot do it, since the
      // row has no parent yet.
      seeThroughLeftMenu(*listRow);
      rowStyled_ = true;
    }
    // Set only around set_active, so that the clicked signal it may emit is ignored while real
    // clicks still get through.
    settingCurrent_ = true;
    entry.set_active(current);
    settingCurrent_ = false;
    setLeftMenuHighlight(*this, current);
  }

  // Covers the two icons; the label's colour depends on whether the page is current and is set in
  // refreshRow.
  void recolor(const TabTheme& theme) {
    icon_.setIconColor(theme.iconColor);
    moreIcon.setIconColor(theme.iconColor);
  }

  // The row's link to its page. It never changes, whereas the page's index does when pages are
  // added or removed before it.
  const std::string pageId;
  Gtk::ToggleButton entry;
  Gtk::Label label;
  Gtk::Button more;
  AppIcon moreIcon{"more_vert", 20};

 private:
  void openMenu(const GdkEvent* trigger) {
    if (auto index = menu_.indexOf(pageId)) menu_.showPageMenu(*index, entry, trigger);
  }

  ScratchpadLeftMenu& menu_;
  AppIcon icon_;
  Glib::RefPtr<Gtk::GestureLongPress> hold_;
  bool held_ = false;
  bool settingCurrent_ = false;
  bool rowStyled_ = false;
};

// Sets up the widgets first, then the actions, then the listeners, whose refresh needs the
// widgets. setOpen comes last because it hides what show_all has just revealed.
ScratchpadLeftMenu::ScratchpadLeftMenu(ScratchpadProvider& scratchpad, ProjectsProvider& projects,
                                       const CatalogHolder& catalog, ScratchpadLeftMenuHooks hooks,
                                       AccountProvider* account)
    : scratchpad_(scratchpad),
      projects_(projects),
      catalog_(catalog),
      hooks_(std::move(hooks)),
      pages_(
          kRowHeight, [this](const std::string& id) { return makeRow(id); },
          [this](Gtk::Widget& widget, const std::string&) {
            refreshRow(static_cast<PageRow&>(widget));
          }) {
  set_name("scratchpad-left-menu");
  get_style_context()->add_class("module-left-menu");
  set_visible_window(false);
  set_app_paintable(true);
  add(column_);

  top_ = std::make_unique<LeftMenuTop>(catalog_, account, panelTheme(),
                                       [this]() -> const TabTheme& { return panelTheme(); });
  column_.pack_start(top_->widget(), false, false);
  column_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);

  // No sideways scrolling: long page names are cut with an ellipsis instead.
  pages_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The list's own selection is off because the lit row follows the provider's current page,
  // through setCurrent.
  pages_.list().set_selection_mode(Gtk::SELECTION_NONE);
  pages_.list().get_style_context()->add_class("scratchpad-pages");
  // Looks the name up in the provider by id, so it does not depend on a row widget. An id that is
  // no longer among the pages gives an empty name.
  pages_.list().setRowName([this](const std::string& id) {
    for (const auto& page : scratchpad_.pages()) {
      if (page->id == id) return shownName(*page);
    }
    return std::string();
  });
  seeThroughLeftMenu(pages_);
  seeThroughLeftMenu(pages_.list());
  // A scrolled window puts a viewport around a child that cannot scroll by itself, and that layer
  // has to be see-through too for the painted panel to show.
  if (Gtk::Widget* viewport = pages_.get_child()) seeThroughLeftMenu(*viewport);
  column_.pack_start(pages_, true, true);
  column_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);

  addEntry(today_, todayLabel_, "calendar_today", [this] {
    if (hooks_.showToday) hooks_.showToday();
  });
  addEntry(project_, projectLabel_, "workspaces", [this] { showProjectView(); });
  project_.set_name("left-menu-project-view");
  addEntry(generate_, generateLabel_, "auto_awesome", [this] {
    if (hooks_.generateForCurrentPage) hooks_.generateForCurrentPage();
  });

  // Commands of the page menus, for the page the last menu was opened for.
  auto act = [this](ScratchpadPageMenuAction action) {
    // Each command carries only its action; the page comes from menuIndex_ at the time it runs.
    // Before any page menu has opened the index is empty and the command does nothing.
    return [this, action] {
      if (menuIndex_) handlePageMenuAction(*menuIndex_, action);
    };
  };
  actions_.add("rename", act(ScratchpadPageMenuAction::rename));
  actions_.add("generate", act(ScratchpadPageMenuAction::generate));
  actions_.add("delete", act(ScratchpadPageMenuAction::remove));
  actions_.attach(*this);

  connections_.push_back(scratchpad_.addListener([this] { refresh(); }));
  connections_.push_back(projects_.addListener([this] { refresh(); }));
  connections_.push_back(UiTheme::instance().signalChanged().connect([this] {
    const TabTheme& theme = panelTheme();
    // Entries are recoloured in place through the pointers addEntry stored, so a new theme does
    // not rebuild them.
    for (auto& [label, icon] : entryParts_) {
      setLeftMenuLabelColor(*label, theme.textColor);
      icon->setIconColor(theme.iconColor);
    }
    for (const std::string& id : pages_.keys()) {
      if (PageRow* row = rowOf(id)) row->recolor(theme);
    }
    // Must follow the loop above, which gives every entry label the plain colour; this restores
    // the lit state of the project label.
    refreshTexts();
    queue_draw();
  }));
  relabel(*this, catalog_, [this](const AppLocalizations&) { refresh(); });
  show_all();
  setOpen(true);
}

// Open dialogs hold callbacks with a pointer to this menu, so the token is invalidated first. The
// providers and the theme are then disconnected, as they would otherwise call refresh on a
// destroyed menu.
ScratchpadLeftMenu::~ScratchpadLeftMenu() {
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
}

// The caller owns button and label, which must live as long as the menu because entryParts_ and
// the draw handler keep referring to them. Each click runs tap first and reports the choice
// through chosen afterwards.
Gtk::Button& ScratchpadLeftMenu::addEntry(Gtk::Button& button, Gtk::Label& label, const char* icon,
                                          std::function<void()> tap) {
  auto* glyph = Gtk::make_managed<AppIcon>(icon, kIconSize, panelTheme().iconColor);
  fillEntry(button, *glyph, label);
  setLeftMenuLabelColor(label, panelTheme().textColor);
  entryParts_.emplace_back(&label, glyph);
  button.signal_clicked().connect([this, tap = std::move(tap)] {
    tap();
    chosen();
  });
  button.signal_draw().connect(
      [this, &button](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (button.get_style_context()->has_class("selected")) {
          setSourceArgb(cr, panelTheme().selectedColor);
          cr->paint();
        }
        return false;
      },
      false);
  column_.pack_start(button, false, false);
  return button;
}

// Trimming serves only the test: a name of three spaces gives the module's name, while " Ideas "
// comes back with its spaces.
std::string ScratchpadLeftMenu::shownName(const ScratchpadPage& page) const {
  // A page synced without a name still reads as something.
  return trimUnicode(page.name).empty() ? catalog_.l10n().scratchpad() : page.name;
}

// Resolved anew on each call, so callers get the current colour style and brightness without a
// cached copy to keep in step.
const TabTheme& ScratchpadLeftMenu::panelTheme() const {
  const auto& theme = UiTheme::instance();
  return TabThemes::resolve(theme.colorStyle(), kModule, theme.brightness());
}

// Follows the brightness but not the user's colour style: dialogs take the coloured variant even
// when the panel uses another.
const TabTheme* ScratchpadLeftMenu::dialogTheme() const {
  return &TabThemes::resolve(ColorStyle::colored, kModule, UiTheme::instance().brightness());
}

bool ScratchpadLeftMenu::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The panel has to be painted before the base class draws the children, or it would cover them.
  paintLeftMenuPanel(cr, panelTheme(), get_allocated_height());
  return Gtk::EventBox::on_draw(cr);
}

// ---- What is shown

void ScratchpadLeftMenu::refreshTexts() {
  const AppLocalizations& l10n = catalog_.l10n();
  todayLabel_.set_text(l10n.todayMenuEntry());
  setAccessible(today_, ATK_ROLE_PUSH_BUTTON, l10n.todayMenuEntry());
  generateLabel_.set_text(l10n.scratchpadAiGenerate());
  setAccessible(generate_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadAiGenerate());
  // The selected project's name, lit while it limits the pages.
  const auto project = projects_.selectedProject();
  // Without a selected project the entry falls back to its general label and loses the highlight.
  const std::string projectText = project ? project->name : l10n.projectView();
  projectLabel_.set_text(projectText);
  setAccessible(project_, ATK_ROLE_PUSH_BUTTON, projectText);
  setLeftMenuHighlight(project_, static_cast<bool>(project));
  setLeftMenuLabelColor(projectLabel_, panelTheme().textColor, static_cast<bool>(project));
  // In the rail only the icons show; their names stay for the reader and the tooltip.
  today_.set_tooltip_text(open_ ? "" : l10n.todayMenuEntry());
  project_.set_tooltip_text(open_ ? "" : projectText);
  generate_.set_tooltip_text(open_ ? "" : l10n.scratchpadAiGenerate());
}

bool ScratchpadLeftMenu::isProjectEntryHighlighted() const {
  return project_.get_style_context()->has_class("selected");
}

void ScratchpadLeftMenu::refresh() {
  refreshTexts();
  std::vector<std::string> keys;
  keys.reserve(scratchpad_.pages().size());
  for (const auto& page : scratchpad_.pages()) keys.push_back(page->id);
  // The keys go in provider order, which sets the order of the rows. Rows are looked up only after
  // this, so none is sought for a page that has gone.
  pages_.setKeys(std::move(keys));
  // Kept rows whose page did not change are refreshed too: the current page may have moved.
  for (const std::string& id : pages_.keys()) {
    // A key need not have a widget, so a null row is skipped.
    if (PageRow* row = rowOf(id)) refreshRow(*row);
  }
}

Gtk::Widget* ScratchpadLeftMenu::makeRow(const std::string& pageId) {
  auto* row = Gtk::make_managed<PageRow>(*this, pageId);
  // The row's icons are created without a theme colour, so they get one before the row is handed
  // to the list.
  row->recolor(panelTheme());
  return row;
}

void ScratchpadLeftMenu::refreshRow(PageRow& row) {
  auto index = indexOf(row.pageId);
  // The page may have left the provider while its row still exists; the row then stays as it is.
  if (!index) return;
  const auto& page = scratchpad_.pages()[*index];
  const bool current = *index == scratchpad_.currentPageIndex();
  const AppLocalizations& l10n = catalog_.l10n();
  const std::string name = shownName(*page);
  row.label.set_text(name);
  setLeftMenuLabelColor(row.label, panelTheme().textColor, current);
  row.label.set_visible(open_);
  setAccessible(row.entry, ATK_ROLE_TOGGLE_BUTTON, name);
  row.entry.set_tooltip_text(open_ ? "" : name);
  row.more.set_visible(open_);
  setTooltipAndName(row.more, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadPageMenu());
  row.setCurrent(current);
}

void ScratchpadLeftMenu::setOpen(bool open) {
  // Stored before anything else, because refresh at the end reads open_ for the tooltips and for
  // the parts of each row.
  open_ = open;
  set_size_request(open ? -1 : kRailWidth, -1);
  todayLabel_.set_visible(open);
  projectLabel_.set_visible(open);
  generateLabel_.set_visible(open);
  top_->setOpen(open);
  // The screens the entries open are not there yet.
  today_.set_no_show_all(true);
  // With the flag set, a later show_all from a host cannot reveal an entry whose hook is empty.
  generate_.set_no_show_all(true);
  today_.set_visible(static_cast<bool>(hooks_.showToday));
  generate_.set_visible(static_cast<bool>(hooks_.generateForCurrentPage));
  refresh();
}

std::optional<size_t> ScratchpadLeftMenu::indexOf(const std::string& pageId) const {
  const auto& pages = scratchpad_.pages();
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]->id == pageId) return i;
  }
  return std::nullopt;
}

// The cast holds because makeRow is the list's factory and creates nothing but PageRow. A null
// widget stays null, and callers test for it.
ScratchpadLeftMenu::PageRow* ScratchpadLeftMenu::rowOf(const std::string& pageId) const {
  return static_cast<PageRow*>(pages_.widgetFor(pageId));
}

Gtk::Button* ScratchpadLeftMenu::pageButton(const std::string& pageId) const {
  PageRow* row = rowOf(pageId);
  return row ? &row->entry : nullptr;
}

Gtk::Button* ScratchpadLeftMenu::pageMoreButton(const std::string& pageId) const {
  PageRow* row = rowOf(pageId);
  return row && row->more.get_visible() ? &row->more : nullptr;
}

bool ScratchpadLeftMenu::isPageHighlighted(const std::string& pageId) const {
  PageRow* row = rowOf(pageId);
  return row && row->get_style_context()->has_class("selected");
}

bool ScratchpadLeftMenu::pageLabelShown(const std::string& pageId) const {
  PageRow* row = rowOf(pageId);
  return row && row->label.get_visible();
}

// ---- Flows

void ScratchpadLeftMenu::chosen() {
  if (hooks_.itemChosen) hooks_.itemChosen();
}

void ScratchpadLeftMenu::showProjectView() {
  showProjectViewPicker(*this, ProjectPickerServices{projects_, catalog_, hooks_.projectClearers},
                        dialogTheme(), alive_.watch());
}

void ScratchpadLeftMenu::choosePage(size_t index) {
  // The hook replaces the provider call and does not add to it, so a hook that is set must select
  // the page itself. itemChosen is reported either way.
  if (hooks_.selectPage) {
    hooks_.selectPage(index);
  } else {
    scratchpad_.selectPage(static_cast<std::ptrdiff_t>(index));
  }
  chosen();
}

void ScratchpadLeftMenu::showPageMenu(size_t index, Gtk::Widget& anchor, const GdkEvent* trigger) {
  // The menu's actions take no argument, so the page has to be remembered before the menu appears.
  menuIndex_ = index;
  const AppLocalizations& l10n = catalog_.l10n();
  std::vector<MenuEntry> entries{
      MenuEntry{.action = actions_.detailed("rename"),
                .label = l10n.scratchpadRenamePage(),
                .icon = "edit"},
  };
  // Only the entry is left out without the hook. The action stays registered, so
  // handlePageMenuAction tests the hook again.
  if (hooks_.generateForPage) {
    entries.push_back(MenuEntry{.action = actions_.detailed("generate"),
                                .label = l10n.scratchpadAiGenerate(),
                                .icon = "auto_awesome"});
  }
  entries.push_back(MenuEntry{.action = actions_.detailed("delete"),
                              .label = l10n.scratchpadDelete(),
                              .icon = "delete",
                              .destructive = true});
  // Held weakly, so this member does not keep a closed menu alive; openPageMenu then returns null.
  pageMenu_ = trigger ? AppMenu::popupAtPointer(anchor, entries, trigger)
                      : AppMenu::popupAtWidget(anchor, entries);
}

void ScratchpadLeftMenu::handlePageMenuAction(size_t index, ScratchpadPageMenuAction action) {
  // The pages as they are now: an exchange may have changed them while the menu was open.
  const auto& pages = scratchpad_.pages();
  // If the menu was opened for index 2 of three pages and one has since gone, the size is 2 and
  // the command is dropped.
  if (index >= pages.size()) return;
  const ScratchpadPagePtr page = pages[index];
  switch (action) {
    case ScratchpadPageMenuAction::generate:
      if (hooks_.generateForPage) hooks_.generateForPage(index);
      break;
    case ScratchpadPageMenuAction::remove:
      confirmDeletePage(page->id, page->name);
      break;
    case ScratchpadPageMenuAction::rename:
      showRenamePageDialog(page->id, page->name);
      break;
  }
}

// Takes the id and not the index, because pages may move before the user answers.
void ScratchpadLeftMenu::confirmDeletePage(const std::string& pageId, const std::string& name) {
  const AppLocalizations& l10n = catalog_.l10n();
  std::string shown(trimUnicode(name));
  if (shown.empty()) shown = l10n.scratchpad();
  confirmation_ =
      showConfirmDialog(*this,
                        ConfirmDialogParams{.title = l10n.scratchpadDelete(),
                                            .message = l10n.scratchpadDeletePageConfirm(shown),
                                            .cancelLabel = l10n.dialogCancel(),
                                            .confirmLabel = l10n.scratchpadDelete(),
                                            .tabTheme = dialogTheme()},
                        [this, watch = alive_.watch(), pageId](std::optional<bool> yes) {
                          // The watch is tested before any member is touched. An optional compared
                          // with true is unequal both when empty and when false, so only an
                          // explicit yes deletes.
                          if (!watch.alive() || yes != true) return;
                          scratchpad_.deletePage(pageId);
                        });
}

void ScratchpadLeftMenu::showRenamePageDialog(const std::string& pageId, const std::string& name) {
  const AppLocalizations& l10n = catalog_.l10n();
  // The field starts with the stored name, not the fallback shown in the list, so a nameless page
  // is not renamed to the module's name by merely confirming.
  rename_ = showTextPromptDialog(
      *this,
      TextPromptParams{.title = l10n.scratchpadRenamePage(),
                       .hint = l10n.scratchpadPageNameHint(),
                       .initialValue = name,
                       .capitalization = TextCapitalization::sentences,
                       .tabTheme = dialogTheme()},
      catalog_, [this, watch = alive_.watch(), pageId](std::optional<std::string> text) {
        // No text means the dialog ended without an answer, and the name stays.
        if (!watch.alive() || !text) return;
        spawn(scratchpad_.renamePage(pageId, *text), "renaming a scratchpad page");
      });
}

}  // namespace quorvel::ui
