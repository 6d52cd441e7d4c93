/*
 * Builds a module's side menu and keeps it in step with the list and project holders. The
 * constructor lays out the top and the lists, the derived class adds its scopes, and
 * `finishEntries` adds the rest and starts listening; column order is simply the order of these
 * calls. From then on a change in a holder runs `refresh`, which reads texts, highlights and rows
 * anew. Entries and rows are recorded as bare pointers to widgets that the widget tree owns, so a
 * row's record has to go before its widget does. Colours take a separate path through `recolor`.
 */
#include "app/ui/views/common/module_left_menu.h"

#include <algorithm>

#include "app/providers/account_provider.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kRowHeight = 48;
// As wide as the rail (`kRailWidth`, also 50): once the labels are hidden the icon column alone
// fills it, and the glyphs stay where they were.
constexpr int kIconBox = 50;

// The small rounded "Shared" chip of a list shared with the account.
void chipStyle(Gtk::Widget& widget) {
  // Made at the first call and shared by every chip after that.
  static const auto css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "label { background-color: rgba(255, 255, 255, 0.22); border-radius: 9px;"
        " padding: 1px 8px; font-size: 11px; }");
    return provider;
  }();
  // One step above the application priority, so these rules win over application styles that set
  // the same properties.
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

const char* iconOr(const char* name, const char* fallback) {
  return hasIcon(name) ? name : fallback;
}

}  // namespace

// `archived_` takes its holder from `lists_`, since the parameter has been moved from by then;
// this relies on `lists_` being declared before `archived_`. The menu keeps references to
// `projects` and `catalog`, so both must outlive it.
ModuleLeftMenu::ModuleLeftMenu(ModuleLeftMenuLook look, std::shared_ptr<LeftMenuLists> lists,
                               ProjectsProvider& projects, const CatalogHolder& catalog,
                               ModuleLeftMenuHooks hooks, AccountProvider* account)
    : look_(look),
      lists_(std::move(lists)),
      projects_(projects),
      catalog_(catalog),
      hooks_(std::move(hooks)),
      account_(account),
      archived_(catalog, nullptr,
                [lists = lists_](const std::string& id) { lists->setListArchived(id, false); }) {
  set_name(look_.name);
  get_style_context()->add_class("module-left-menu");
  get_style_context()->add_class(look_.name);
  set_visible_window(false);
  set_app_paintable(true);
  add(column_);

  // The header (or its height in the rail) and a divider.
  top_ = std::make_unique<LeftMenuTop>(catalog_, account_, panelTheme(),
                                       [this]() -> const TabTheme& { return panelTheme(); });
  column_.pack_start(top_->widget(), false, false);
  column_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);

  // All, then Add list at the end of the same row.
  Gtk::Button* all = makeEntry(
      look_.allKey, nullptr, 0,
      [text = look_.allText](const AppLocalizations& l10n) { return (l10n.*text)(); },
      [this] { chooseAll(); },
      [this] {
        // All is lit only when nothing narrows the view. The test is just stored here and first
        // runs from `refresh`; called inside this constructor, `moduleScopeChosen` would not yet
        // reach the derived class.
        return !lists_->selectedListId() && !projects_.selectedProjectId() &&
               !moduleScopeChosen() && lists_->tagFilter().empty();
      });
  Gtk::Button* add = makeEntry(
      look_.addKey, "add", 22,
      [text = look_.listTexts.add](const AppLocalizations& l10n) { return (l10n.*text)(); },
      [this] { createList(); }, {});
  // Must come before the next line: `show_all` does nothing on a widget that has opted out of it,
  // and the label and box inside would stay hidden.
  all->show_all();
  all->set_no_show_all(true);  // the rail hides it
  topRow_.pack_start(*all, true, true);
  topRow_.pack_end(*add, false, false);
  column_.pack_start(topRow_, false, false);

  // The lists and the archived ones fill the height left, and scroll.
  listRows_.set_selection_mode(Gtk::SELECTION_NONE);
  listRows_.get_style_context()->add_class(std::string(look_.name) + "-lists");
  listRows_.onReorder = [this](const std::string&, int oldIndex, int newIndex) {
    // The holder counts the gap the row is dropped in: one past its place when moving down.
    const auto to = static_cast<size_t>(newIndex > oldIndex ? newIndex + 1 : newIndex);
    // Dragging row 1 to place 3 passes 4, the gap after the old row 3; dragging row 3 to place 1
    // passes 1 as it is.
    lists_->reorderLists(static_cast<size_t>(oldIndex), to);
    // Stays set until the main loop is next idle, so that the click from the drop's own release
    // finds it and chooses no list.
    dropped_ = true;
    // The menu may be destroyed before the idle call comes, so the watch is asked before `this` is
    // touched.
    Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
      if (watch.alive()) dropped_ = false;
    });
  };
  scrolled_.pack_start(listRows_, false, false);
  scrolled_.pack_start(archived_, false, false);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(scrolled_);
  seeThroughLeftMenu(listRows_);
  // GTK wraps a child that cannot scroll by itself in a viewport, which has to be made see-through
  // as well.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroll_.get_child()))
    seeThroughLeftMenu(*viewport);
  column_.pack_start(scroll_, true, true);
  column_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  archived_.setInk(panelTheme().textColor);
}

// The entry goes to the end of the column as built so far, so it lands above Today only if this is
// called before `finishEntries`.
void ModuleLeftMenu::addScopeEntry(std::string_view key, const char* icon,
                                   std::function<std::string(const AppLocalizations&)> text,
                                   std::function<void()> tap, std::function<bool()> highlighted) {
  column_.pack_start(*makeEntry(key, icon, look_.searchLeads ? 24 : 22, std::move(text),
                                std::move(tap), std::move(highlighted)),
                     false, false);
}

// To be called once, after the module's own scopes. It needs the All and Add entries of the
// constructor, which `refreshTexts` and `setOpen` look up without a check.
void ModuleLeftMenu::finishEntries() {
  // Never highlighted.
  auto search = [this](int iconSize) {
    // Built in one of two places depending on the look: at 24 pixels ahead of Today, or at 26
    // below the rule.
    return makeEntry(
        kSearch, "search", iconSize,
        [text = look_.searchText](const AppLocalizations& l10n) { return (l10n.*text)(); },
        [this] { showSearch(); }, {});
  };
  if (look_.searchLeads) column_.pack_start(*search(24), false, false);
  // Today and the scopes that take the place of a list.
  addScopeEntry(
      kToday, "calendar_today", [](const AppLocalizations& l10n) { return l10n.todayMenuEntry(); },
      [this] { showToday(); }, {});
  // Shows the name of the selected project in place of the general text, which is why a change of
  // project has to refresh texts and not only highlights.
  addScopeEntry(
      kProjectView, iconOr("workspaces", "folder"),
      [this](const AppLocalizations& l10n) {
        auto project = projects_.selectedProject();
        return project ? project->name : l10n.projectView();
      },
      [this] { showProjectView(); }, [this] { return projects_.selectedProjectId().has_value(); });
  // A selected project goes before a tag filter: with both set, Project view is lit and this entry
  // is not.
  addScopeEntry(
      kTagView, "label",
      [text = look_.tagViewText](const AppLocalizations& l10n) { return (l10n.*text)(); },
      [this] { showTagView(); },
      [this] { return !lists_->tagFilter().empty() && !projects_.selectedProjectId(); });
  if (!look_.searchLeads) {
    // Never highlighted, larger icons.
    column_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    column_.pack_start(*search(26), false, false);
  }
  column_.pack_start(*makeEntry(
                         kAiTools, "auto_awesome", look_.searchLeads ? 24 : 26,
                         [](const AppLocalizations& l10n) { return l10n.aiTools(); },
                         [this] { showAiTools(); }, {}),
                     false, false);

  // These listeners hold a bare `this`, and the holders can outlive the menu; the connections are
  // kept so that the destructor can cut them.
  connections_.push_back(lists_->addListener([this] { refresh(); }));
  connections_.push_back(projects_.addListener([this] { refresh(); }));
  connections_.push_back(UiTheme::instance().signalChanged().connect([this] { recolor(); }));
  relabel(*this, catalog_, [this](const AppLocalizations&) {
    refreshTexts();
    refresh();
  });
  // `setOpen` comes last because labels, badges and row buttons opt out of `show_all`, and it is
  // what decides whether they show.
  show_all();
  setOpen(true);
}

ModuleLeftMenu::~ModuleLeftMenu() {
  // First of all, so that an idle call or dialog answer still on its way finds the menu gone.
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
}

// Asked anew at each use, never stored by the drawing code. `recolor` compares the address of the
// answer, so the same colour set has to come back as the same object.
const TabTheme& ModuleLeftMenu::panelTheme() const {
  const auto& theme = UiTheme::instance();
  if (tabTheme_) return TabThemes::effective(tabTheme_, theme.colorStyle(), theme.brightness());
  return TabThemes::resolve(theme.colorStyle(), appModuleIndex(look_.module), theme.brightness());
}

// Ignores both `setTabTheme` and the chosen colour style; only the brightness is followed. Never
// null.
const TabTheme* ModuleLeftMenu::dialogTheme() const {
  return &TabThemes::resolve(ColorStyle::colored, appModuleIndex(look_.module),
                             UiTheme::instance().brightness());
}

// Makes the button and records it under `key`, but leaves placing it to the caller. The label
// stays empty until `refreshTexts` runs. A second call with the same key would replace the record
// of the first button.
Gtk::Button* ModuleLeftMenu::makeEntry(std::string_view key, const char* icon, int iconSize,
                                       std::function<std::string(const AppLocalizations&)> text,
                                       std::function<void()> tap,
                                       std::function<bool()> highlighted) {
  const TabTheme& theme = panelTheme();
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("left-menu-row");
  button->set_name(std::string(key));
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  AppIcon* glyph = nullptr;
  if (icon) {
    glyph = Gtk::manage(new AppIcon(icon, iconSize, theme.iconColor));
    glyph->set_size_request(kIconBox, -1);
    row->pack_start(*glyph, false, false);
  } else {
    row->set_margin_start(16);
  }
  auto* label = ellipsizedLabel("");
  label->set_single_line_mode(true);
  // Opts out of `show_all`, so that a later one on a parent cannot bring back a label the rail has
  // hidden; it then has to be shown by hand.
  label->set_no_show_all(true);
  label->show();
  setLeftMenuLabelColor(*label, theme.textColor);
  row->pack_start(*label, true, true);
  button->add(*row);
  // Add list shares its row with All and sets no height of its own.
  if (key != look_.addKey) button->set_size_request(-1, kRowHeight);
  button->signal_clicked().connect(std::move(tap));
  const bool filled = look_.addFilled && key == look_.addKey;
  button->signal_draw().connect(
      [this, button, filled](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Runs before the button's own drawing, so the fill lies under icon and text. The colour
        // is asked at each draw, so a new theme needs only a redraw. The filled look goes before
        // the selected one.
        if (filled) {
          setSourceArgb(cr, panelTheme().selectedColor);
          roundedRectPath(cr, button->get_allocated_width(), button->get_allocated_height(), 8, 8);
          cr->fill();
        } else if (button->get_style_context()->has_class("selected")) {
          setSourceArgb(cr, panelTheme().selectedColor);
          cr->paint();
        }
        return false;
      },
      false);
  entries_[std::string(key)] = Entry{button, label, glyph, std::move(text), std::move(highlighted)};
  return button;
}

void ModuleLeftMenu::refreshTexts() {
  const AppLocalizations& l10n = catalog_.l10n();
  for (auto& [key, entry] : entries_) {
    const std::string value = entry.text(l10n);
    entry.label->set_text(value);
    setAccessible(*entry.button, ATK_ROLE_PUSH_BUTTON, value);
  }
  // The Add list button shows only its icon in the rail; its name stays for the reader.
  entries_.find(look_.addKey)->second.button->set_tooltip_text((l10n.*look_.listTexts.add)());
}

// Safe to repeat: it takes everything from the holders and keeps only what belongs to widgets.
// Records of vanished lists go first, then rows are matched to the lists in their order, and only
// then are new rows made draggable.
void ModuleLeftMenu::refresh() {
  refreshTexts();
  for (auto& [key, entry] : entries_) {
    // An entry without a test is set to not highlighted each time.
    setLeftMenuHighlight(*entry.button, entry.highlighted && entry.highlighted());
  }
  std::vector<std::string> keys;
  keys.reserve(lists_->lists().size());
  for (const auto& list : lists_->lists()) keys.push_back(list->id);
  // Rows that went: drop their parts before the list lets go of the widgets.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
      // Forgotten along with the row: a list that comes back gets a new row, which must be made
      // draggable again.
      dragEnabled_.erase(it->first);
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  // Rows are not rebuilt or reordered under a drag in progress; the next refresh after it catches
  // up.
  if (!listRows_.dragging()) {
    listRows_.update(
        keys, [this](const std::string& id) { return makeListRow(id); },
        [this](Gtk::Widget&, const std::string& id) { refreshListRow(id); });
    // A long press on a row drags it; the row exists only once the list has taken it.
    for (const std::string& id : keys) {
      // The insert fails for an id seen before, so each row is set up once.
      if (!dragEnabled_.insert(id).second) continue;
      listRows_.enableLongPress(id);
      if (Gtk::ListBoxRow* row = listRows_.rowFor(id)) {
        seeThroughLeftMenu(*row);
        // The button inside the row answers the click, not the list box.
        row->set_activatable(false);
      }
    }
  }
  std::vector<ArchivedListEntry> archived;
  for (const auto& list : lists_->archivedLists()) archived.push_back({list->id, list->name});
  archived_.setLists(std::move(archived));
  archived_.setMenuOpen(open_);
}

// Builds the widgets of one row and records them, without text. Name, chip, badge and the options
// button are filled in and shown by `refreshListRow`, which finds the row through `rows_`.
Gtk::Widget* ModuleLeftMenu::makeListRow(const std::string& listId) {
  const TabTheme& theme = panelTheme();
  ListRow row;
  row.box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  row.box->set_size_request(-1, kRowHeight);
  row.button = Gtk::manage(new Gtk::Button());
  row.button->set_relief(Gtk::RELIEF_NONE);
  row.button->get_style_context()->add_class("left-menu-row");
  auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  const char* glyph =
      look_.listIconFallback ? iconOr(look_.listIcon, look_.listIconFallback) : look_.listIcon;
  row.glyph = Gtk::manage(new AppIcon(glyph, 22, theme.iconColor));
  row.glyph->set_size_request(kIconBox, -1);
  inner->pack_start(*row.glyph, false, false);
  row.label = Gtk::manage(new Gtk::Label());
  row.label->set_xalign(0);
  row.label->set_ellipsize(Pango::ELLIPSIZE_END);
  row.label->set_single_line_mode(true);
  row.label->set_no_show_all(true);
  setLeftMenuLabelColor(*row.label, theme.textColor);
  inner->pack_start(*row.label, true, true);
  row.chip = Gtk::manage(new Gtk::Label());
  row.chip->get_style_context()->add_class("app-chip");
  row.chip->set_margin_start(6);
  row.chip->set_no_show_all(true);
  row.chip->set_valign(Gtk::ALIGN_CENTER);
  chipStyle(*row.chip);
  setLeftMenuLabelColor(*row.chip, theme.textColor);
  inner->pack_start(*row.chip, false, false);
  row.button->add(*inner);
  // At the click the drag may already be over for `listRows_`; `dropped_` covers the time from the
  // drop to the next idle.
  row.button->signal_clicked().connect([this, listId] {
    // The release that ends a drag is no tap on the row.
    if (listRows_.dragging() || dropped_) return;
    chooseList(listId);
  });
  row.box->pack_start(*row.button, true, true);
  row.badge = Gtk::manage(new AppIcon("people", 16, theme.textColor));
  row.badge->set_name("shared-owner-" + listId);
  row.badge->set_no_show_all(true);
  row.box->pack_start(*row.badge, false, false);
  row.more = Gtk::manage(new Gtk::Button());
  row.more->set_relief(Gtk::RELIEF_NONE);
  row.more->set_no_show_all(true);
  row.moreIcon = Gtk::manage(new AppIcon("more_vert", 20, theme.iconColor));
  row.more->add(*row.moreIcon);
  // `show_all` stops at the options button, which opts out, so its icon is shown here; otherwise
  // the button would appear empty.
  row.moreIcon->show();
  row.more->signal_clicked().connect([this, listId] {
    showListOptions(listId);
    chosen();
  });
  row.box->pack_start(*row.more, false, false);
  row.box->signal_draw().connect(
      [this, box = row.box](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Drawn on the outer box, so the highlight runs behind the badge and the options button
        // too.
        if (box->get_style_context()->has_class("selected")) {
          setSourceArgb(cr, panelTheme().selectedColor);
          cr->paint();
        }
        return false;
      },
      false);
  row.box->show_all();
  rows_[listId] = row;
  return row.box;
}

// Does nothing for an id without a row or without a current list, so it may be called while the
// two are out of step.
void ModuleLeftMenu::refreshListRow(const std::string& listId) {
  auto it = rows_.find(listId);
  TaskListPtr list = findList(listId);
  if (it == rows_.end() || !list) return;
  const AppLocalizations& l10n = catalog_.l10n();
  ListRow& row = it->second;
  row.label->set_text(list->name);
  setAccessible(*row.button, ATK_ROLE_PUSH_BUTTON, list->name);
  row.label->set_visible(open_);
  row.chip->set_text(l10n.taskListShared());
  // The chip marks a list shared with the account, the badge one the account shares itself; both
  // show only in the wide menu.
  row.chip->set_visible(open_ && list->sharingRole == "subscriber");
  row.badge->set_visible(open_ && list->isSharedOwner());
  row.more->set_visible(open_);
  setTooltipAndName(*row.more, ATK_ROLE_PUSH_BUTTON, (l10n.*look_.listTexts.options)());
  setLeftMenuHighlight(*row.box, lists_->selectedListId() == listId);
}

// Only changes what is visible and how wide the menu is; no widget is made or dropped, so it can
// be called at any time after `finishEntries`.
void ModuleLeftMenu::setOpen(bool open) {
  open_ = open;
  // -1 gives the width back to the content; the rail asks for 50.
  set_size_request(open ? -1 : kRailWidth, -1);
  for (auto& [key, entry] : entries_) entry.label->set_visible(open);
  entries_.find(look_.allKey)->second.button->set_visible(open);
  // Only a filled Add button changes its plus: 14 pixels in the wide menu, 16 in the rail.
  if (Entry& add = entries_.find(look_.addKey)->second; look_.addFilled && add.icon)
    add.icon->setIconSize(open ? 14 : 16);
  top_->setOpen(open);
  for (auto& [id, row] : rows_) refreshListRow(id);
  archived_.setMenuOpen(open);
}

// Keeps the pointer and makes no copy, so the set must last until another one, or null, is given.
void ModuleLeftMenu::setTabTheme(const TabTheme* theme) {
  tabTheme_ = theme;
  recolor();
}

void ModuleLeftMenu::recolor() {
  queue_draw();
  const TabTheme& theme = panelTheme();
  // The theme animates frame by frame; the panel's set changes only at its ends.
  if (&theme == colored_) return;
  // Null at first, so the first call always gets this far. Later calls with the same set stop
  // above, after asking for a redraw.
  colored_ = &theme;
  for (auto& [key, entry] : entries_) {
    setLeftMenuLabelColor(*entry.label, theme.textColor);
    if (entry.icon) entry.icon->setIconColor(theme.iconColor);
  }
  for (auto& [id, row] : rows_) {
    setLeftMenuLabelColor(*row.label, theme.textColor);
    row.glyph->setIconColor(theme.iconColor);
    row.badge->setIconColor(theme.textColor);
    row.moreIcon->setIconColor(theme.iconColor);
  }
  archived_.setInk(theme.textColor);
}

bool ModuleLeftMenu::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The panel goes first; the base class then draws the children over it.
  paintLeftMenuPanel(cr, panelTheme(), get_allocated_height());
  return Gtk::EventBox::on_draw(cr);
}

Gtk::Button* ModuleLeftMenu::entry(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.button;
}

// Looks among the fixed entries first, then among the list rows. It reads the style class, so it
// answers what the last refresh showed and not what the holders say now.
bool ModuleLeftMenu::isHighlighted(std::string_view key) const {
  if (auto it = entries_.find(key); it != entries_.end()) {
    return it->second.button->get_style_context()->has_class("selected");
  }
  auto row = rows_.find(std::string(key));
  return row != rows_.end() && row->second.box->get_style_context()->has_class("selected");
}

std::string ModuleLeftMenu::entryText(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? std::string() : it->second.label->get_text().raw();
}

bool ModuleLeftMenu::labelShown(std::string_view key) const {
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.label->get_visible();
}

Gtk::Button* ModuleLeftMenu::listButton(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it == rows_.end() ? nullptr : it->second.button;
}

// Also null while the button is hidden, as it is in the rail.
Gtk::Button* ModuleLeftMenu::listMoreButton(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it == rows_.end() || !it->second.more->get_visible() ? nullptr : it->second.more;
}

// False in the rail even for a list the account shares, since the badge is hidden there.
bool ModuleLeftMenu::showsOwnerBadge(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it != rows_.end() && it->second.badge->get_visible();
}

bool ModuleLeftMenu::showsSharedChip(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it != rows_.end() && it->second.chip->get_visible();
}

// Searches only the current lists: an archived or deleted one gives null, which callers have to
// check.
TaskListPtr ModuleLeftMenu::findList(const std::string& listId) const {
  for (const auto& list : lists_->lists()) {
    if (list->id == listId) return list;
  }
  return nullptr;
}

void ModuleLeftMenu::chosen() {
  if (hooks_.itemChosen) hooks_.itemChosen();
}

}  // namespace quorvel::ui
