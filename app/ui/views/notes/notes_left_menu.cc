#include "app/ui/views/notes/notes_left_menu.h"

#include <algorithm>

#include "app/models/app_module.h"
#include "app/providers/account_provider.h"
#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/list_background_picker.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"
#include "app/ui/components/tasks/list_sharing_dialog.h"
#include "app/ui/components/tasks/tag_picker_dialog.h"

namespace quorvel::ui {
namespace {

constexpr int kRowHeight = 48;
constexpr int kIconBox = 50;

// Every dialog the menu opens shows the notes colours of the coloured style, whatever the panel's.
const TabTheme* dialogTheme() { return &notesTabTheme(); }

void setForeground(Gtk::Label& label, color::Argb argb, bool semibold = false) {
  Pango::AttrList attributes;
  auto foreground =
      Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(argb) * 257),
                                               static_cast<guint16>(color::greenOf(argb) * 257),
                                               static_cast<guint16>(color::blueOf(argb) * 257));
  attributes.insert(foreground);
  if (semibold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
    attributes.insert(weight);
  }
  label.set_attributes(attributes);
}

// The lists sit on the panel's gradient: no list or row background of the desktop theme.
void seeThrough(Gtk::Widget& widget) {
  static const auto css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "list, row, viewport { background: transparent; border: none; }"
        "row { padding: 0; margin: 0; min-height: 0; }");
    return provider;
  }();
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The small rounded "Shared" chip of a list shared with the account.
void chipStyle(Gtk::Widget& widget) {
  static const auto css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "label { background-color: rgba(255, 255, 255, 0.22); border-radius: 9px;"
        " padding: 1px 8px; font-size: 11px; }");
    return provider;
  }();
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

const char* iconOr(const char* name, const char* fallback) {
  return hasIcon(name) ? name : fallback;
}

// The two-answer confirmation: Cancel (false) and a red OK (true); anything else is no.
void confirm(Gtk::Widget& context, const std::string& title, const std::string& text,
             const AppLocalizations& l10n, std::function<void(bool)> done) {
  showAppDialog<bool>(
      context,
      [title, text, &l10n](DialogHandle<bool>& handle) -> Gtk::Widget* {
        const TabTheme* theme = dialogTheme();
        auto* cancel = Gtk::manage(new AppButton(
            l10n.dialogCancel(),
            [weak = handle.weak()] {
              if (auto h = weak.lock()) h->close(false);
            },
            AppButtonVariant::text));
        AppButton::moduleTextStyle(*cancel, theme);
        auto* ok = Gtk::manage(new AppButton(
            l10n.dialogOk(),
            [weak = handle.weak()] {
              if (auto h = weak.lock()) h->close(true);
            },
            AppButtonVariant::text));
        AppButton::redTextStyle(*ok);
        auto* message = Gtk::manage(new Gtk::Label(text));
        message->set_line_wrap(true);
        message->set_xalign(0);
        AppDialogParams params;
        params.title = title;
        params.content = message;
        params.actions = {cancel, ok};
        params.tabTheme = theme;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      [done = std::move(done)](std::optional<bool> answer) { done(answer == true); });
}

// One choice row of a menu dialog: an icon and a text, red for a destructive choice.
Gtk::Button* choiceRow(const char* icon, const std::string& text, bool red,
                       std::function<void()> tap) {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  const color::Argb tint = red ? scheme.error : scheme.onSurface;
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("app-menu-choice");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  row->pack_start(*Gtk::manage(new AppIcon(icon, 22, tint)), false, false);
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  setForeground(*label, tint);
  row->pack_start(*label, true, true);
  button->add(*row);
  setAccessible(*button, ATK_ROLE_PUSH_BUTTON, text);
  button->signal_clicked().connect(std::move(tap));
  return button;
}

std::shared_ptr<DialogHandle<NoteListMenuOption>> showListOptionsDialog(
    Gtk::Widget& context, const TaskList& list, const AppLocalizations& l10n,
    DialogCallback<NoteListMenuOption> onResult) {
  const bool subscriber = list.sharingRole == "subscriber";
  return showAppDialog<NoteListMenuOption>(
      context,
      [subscriber, &l10n](DialogHandle<NoteListMenuOption>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        auto add = [&](const char* icon, const std::string& text, NoteListMenuOption option,
                       bool red = false) {
          column->pack_start(*choiceRow(icon, text, red,
                                        [weak = handle.weak(), option] {
                                          if (auto h = weak.lock()) h->close(option);
                                        }),
                             false, false);
        };
        if (subscriber) {
          add("person_remove", l10n.taskListRemoveShare(), NoteListMenuOption::removeShare);
        } else {
          add("edit", l10n.taskListRename(), NoteListMenuOption::rename);
          add("share", l10n.taskListShare(), NoteListMenuOption::share);
          add("wallpaper", l10n.taskListBackground(), NoteListMenuOption::background);
          add("archive", l10n.listArchive(), NoteListMenuOption::archive);
          add("delete", l10n.taskListDelete(), NoteListMenuOption::remove, true);
        }
        column->show_all();
        AppDialogParams params;
        params.title = l10n.taskListOptions();
        params.content = column;
        params.tabTheme = dialogTheme();
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace

NotesLeftMenu::NotesLeftMenu(NotesProvider& notes, ProjectsProvider& projects,
                             const CatalogHolder& catalog, NotesLeftMenuHooks hooks,
                             AccountProvider* account)
    : notes_(notes),
      projects_(projects),
      catalog_(catalog),
      hooks_(std::move(hooks)),
      account_(account),
      aiTasks_(hooks_.tasks ? std::make_unique<TasksProviderAiTarget>(*hooks_.tasks) : nullptr),
      archived_(catalog, nullptr,
                [this](const std::string& id) { notes_.setListArchived(id, false); }) {
  set_name("notes-left-menu");
  get_style_context()->add_class("module-left-menu");
  get_style_context()->add_class("notes-left-menu");
  set_visible_window(false);
  set_app_paintable(true);
  add(column_);

  // The header (or its height in the rail) and a divider. With the window's own header bar, the
  // header also carries the leading caption buttons.
  const bool headerBar = WindowChrome::shared().usesHeaderBar();
  if (account_) {
    header_ = std::make_unique<LeftMenuHeader>(*account_, catalog_, &panelTheme(), headerBar);
  } else {
    headerSpace_.set_size_request(-1, headerBar ? LeftMenuCaption::kHeaderBarHeight : 64);
  }
  caption_ = std::make_unique<LeftMenuCaption>(
      catalog_, header_ ? static_cast<Gtk::Widget*>(header_.get()) : &headerSpace_);
  caption_->setGlyphColor([this] { return panelTheme().textColor; });
  column_.pack_start(*caption_, false, false);
  column_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);

  // All Notes, then Add list at the end of the same row.
  Gtk::Button* all = makeEntry(
      kAllNotes, nullptr, 0, [this] { chooseAllNotes(); },
      [this] {
        return !notes_.selectedListId() && !projects_.selectedProjectId() &&
               notes_.tagFilter().empty();
      });
  Gtk::Button* add = makeEntry(kAddList, "add", 22, [this] { createList(); }, {});
  all->show_all();
  all->set_no_show_all(true);  // the rail hides it
  topRow_.pack_start(*all, true, true);
  topRow_.pack_end(*add, false, false);
  column_.pack_start(topRow_, false, false);

  // The lists and the archived ones fill the height left, and scroll.
  lists_.set_selection_mode(Gtk::SELECTION_NONE);
  lists_.get_style_context()->add_class("notes-left-menu-lists");
  lists_.onReorder = [this](const std::string&, int oldIndex, int newIndex) {
    // The holder counts the gap the row is dropped in: one past its place when moving down.
    const auto to = static_cast<size_t>(newIndex > oldIndex ? newIndex + 1 : newIndex);
    notes_.reorderLists(static_cast<size_t>(oldIndex), to);
    dropped_ = true;
    Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
      if (watch.alive()) dropped_ = false;
    });
  };
  scrolled_.pack_start(lists_, false, false);
  scrolled_.pack_start(archived_, false, false);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(scrolled_);
  seeThrough(lists_);
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroll_.get_child())) seeThrough(*viewport);
  column_.pack_start(scroll_, true, true);
  column_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);

  // Today and the scopes that take the place of a list.
  column_.pack_start(*makeEntry(kToday, "calendar_today", 22, [this] { showToday(); }, {}), false,
                     false);
  column_.pack_start(
      *makeEntry(
          kProjectView, iconOr("workspaces", "folder"), 22, [this] { showProjectView(); },
          [this] { return projects_.selectedProjectId().has_value(); }),
      false, false);
  column_.pack_start(
      *makeEntry(
          kTagView, "label", 22, [this] { showTagView(); },
          [this] { return !notes_.tagFilter().empty() && !projects_.selectedProjectId(); }),
      false, false);
  column_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);

  // Never highlighted, larger icons.
  column_.pack_start(*makeEntry(kSearch, "search", 26, [this] { showSearch(); }, {}), false, false);
  column_.pack_start(*makeEntry(kAiTools, "auto_awesome", 26, [this] { showAiTools(); }, {}), false,
                     false);

  connections_.push_back(notes_.addListener([this] { refresh(); }));
  connections_.push_back(projects_.addListener([this] { refresh(); }));
  connections_.push_back(UiTheme::instance().signalChanged().connect([this] { recolor(); }));
  relabel(*this, catalog_, [this](const AppLocalizations&) {
    refreshTexts();
    refresh();
  });
  show_all();
  setOpen(true);
}

NotesLeftMenu::~NotesLeftMenu() {
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
}

const TabTheme& NotesLeftMenu::panelTheme() const {
  const auto& theme = UiTheme::instance();
  if (tabTheme_) return TabThemes::effective(tabTheme_, theme.colorStyle(), theme.brightness());
  return TabThemes::resolve(theme.colorStyle(), appModuleIndex(AppModule::notes),
                            theme.brightness());
}

Gtk::Button* NotesLeftMenu::makeEntry(std::string_view key, const char* icon, int iconSize,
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
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->set_no_show_all(true);
  label->show();
  setForeground(*label, theme.textColor);
  row->pack_start(*label, true, true);
  button->add(*row);
  if (key != kAddList) button->set_size_request(-1, kRowHeight);
  button->signal_clicked().connect(std::move(tap));
  button->signal_draw().connect(
      [this, button](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (button->get_style_context()->has_class("selected")) {
          setSourceArgb(cr, panelTheme().selectedColor);
          cr->paint();
        }
        return false;
      },
      false);
  entries_[std::string(key)] = Entry{button, label, glyph, std::move(highlighted)};
  return button;
}

void NotesLeftMenu::setHighlight(Gtk::Widget& widget, bool on) {
  auto style = widget.get_style_context();
  if (on == style->has_class("selected")) return;
  if (on) {
    style->add_class("selected");
  } else {
    style->remove_class("selected");
  }
  widget.queue_draw();
}

void NotesLeftMenu::refreshTexts() {
  const AppLocalizations& l10n = catalog_.l10n();
  auto text = [&](std::string_view key, const std::string& value) {
    Entry& entry = entries_.find(key)->second;
    entry.label->set_text(value);
    setAccessible(*entry.button, ATK_ROLE_PUSH_BUTTON, value);
  };
  text(kAllNotes, l10n.allNotes());
  text(kAddList, l10n.taskListAdd());
  text(kToday, l10n.todayMenuEntry());
  auto project = projects_.selectedProject();
  text(kProjectView, project ? project->name : l10n.projectView());
  text(kTagView, l10n.taskTagView());
  text(kSearch, l10n.noteSearch());
  text(kAiTools, l10n.aiTools());
  // The Add list button shows only its icon in the rail; its name stays for the reader.
  entries_.find(kAddList)->second.button->set_tooltip_text(l10n.taskListAdd());
}

void NotesLeftMenu::refresh() {
  refreshTexts();
  for (auto& [key, entry] : entries_) {
    setHighlight(*entry.button, entry.highlighted && entry.highlighted());
  }
  std::vector<std::string> keys;
  keys.reserve(notes_.lists().size());
  for (const auto& list : notes_.lists()) keys.push_back(list->id);
  // Rows that went: drop their parts before the list lets go of the widgets.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
      dragEnabled_.erase(it->first);
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  if (!lists_.dragging()) {
    lists_.update(
        keys, [this](const std::string& id) { return makeListRow(id); },
        [this](Gtk::Widget&, const std::string& id) { refreshListRow(id); });
    // A long press on a row drags it; the row exists only once the list has taken it.
    for (const std::string& id : keys) {
      if (!dragEnabled_.insert(id).second) continue;
      lists_.enableLongPress(id);
      if (Gtk::ListBoxRow* row = lists_.rowFor(id)) {
        seeThrough(*row);
        row->set_activatable(false);
      }
    }
  }
  std::vector<ArchivedListEntry> archived;
  for (const auto& list : notes_.archivedLists()) archived.push_back({list->id, list->name});
  archived_.setLists(std::move(archived));
  archived_.setMenuOpen(open_);
}

Gtk::Widget* NotesLeftMenu::makeListRow(const std::string& listId) {
  const TabTheme& theme = panelTheme();
  ListRow row;
  row.box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  row.box->set_size_request(-1, kRowHeight);
  row.button = Gtk::manage(new Gtk::Button());
  row.button->set_relief(Gtk::RELIEF_NONE);
  row.button->get_style_context()->add_class("left-menu-row");
  auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  row.glyph = Gtk::manage(new AppIcon(iconOr("note", "notes"), 22, theme.iconColor));
  row.glyph->set_size_request(kIconBox, -1);
  inner->pack_start(*row.glyph, false, false);
  row.label = Gtk::manage(new Gtk::Label());
  row.label->set_xalign(0);
  row.label->set_ellipsize(Pango::ELLIPSIZE_END);
  row.label->set_single_line_mode(true);
  row.label->set_no_show_all(true);
  setForeground(*row.label, theme.textColor);
  inner->pack_start(*row.label, true, true);
  row.chip = Gtk::manage(new Gtk::Label());
  row.chip->get_style_context()->add_class("app-chip");
  row.chip->set_margin_start(6);
  row.chip->set_no_show_all(true);
  row.chip->set_valign(Gtk::ALIGN_CENTER);
  chipStyle(*row.chip);
  setForeground(*row.chip, theme.textColor);
  inner->pack_start(*row.chip, false, false);
  row.button->add(*inner);
  row.button->signal_clicked().connect([this, listId] {
    // The release that ends a drag is no tap on the row.
    if (lists_.dragging() || dropped_) return;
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
  row.moreIcon->show();
  row.more->signal_clicked().connect([this, listId] {
    showListOptions(listId);
    chosen();
  });
  row.box->pack_start(*row.more, false, false);
  row.box->signal_draw().connect(
      [this, box = row.box](const Cairo::RefPtr<Cairo::Context>& cr) {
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

void NotesLeftMenu::refreshListRow(const std::string& listId) {
  auto it = rows_.find(listId);
  NoteListPtr list = findList(listId);
  if (it == rows_.end() || !list) return;
  const AppLocalizations& l10n = catalog_.l10n();
  ListRow& row = it->second;
  row.label->set_text(list->name);
  setAccessible(*row.button, ATK_ROLE_PUSH_BUTTON, list->name);
  row.label->set_visible(open_);
  row.chip->set_text(l10n.taskListShared());
  row.chip->set_visible(open_ && list->sharingRole == "subscriber");
  row.badge->set_visible(open_ && list->isSharedOwner());
  row.more->set_visible(open_);
  row.more->set_tooltip_text(l10n.taskListOptions());
  setAccessible(*row.more, ATK_ROLE_PUSH_BUTTON, l10n.taskListOptions());
  setHighlight(*row.box, notes_.selectedListId() == listId);
}

void NotesLeftMenu::setOpen(bool open) {
  open_ = open;
  set_size_request(open ? -1 : kRailWidth, -1);
  for (auto& [key, entry] : entries_) entry.label->set_visible(open);
  entries_.find(kAllNotes)->second.button->set_visible(open);
  if (header_) header_->setOpen(open);
  caption_->setOpen(open);
  for (auto& [id, row] : rows_) refreshListRow(id);
  archived_.setMenuOpen(open);
}

void NotesLeftMenu::setTabTheme(const TabTheme* theme) {
  tabTheme_ = theme;
  recolor();
}

void NotesLeftMenu::recolor() {
  queue_draw();
  const TabTheme& theme = panelTheme();
  // The theme animates frame by frame; the panel's set changes only at its ends.
  if (&theme == colored_) return;
  colored_ = &theme;
  for (auto& [key, entry] : entries_) {
    setForeground(*entry.label, theme.textColor);
    if (entry.icon) entry.icon->setIconColor(theme.iconColor);
  }
  for (auto& [id, row] : rows_) {
    setForeground(*row.label, theme.textColor);
    row.glyph->setIconColor(theme.iconColor);
    row.badge->setIconColor(theme.textColor);
    row.moreIcon->setIconColor(theme.iconColor);
  }
}

bool NotesLeftMenu::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto colors = panelTheme().panelColors();
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, get_allocated_height());
  for (int i = 0; i < 2; ++i) {
    const color::Argb c = colors[static_cast<size_t>(i)];
    // Translucency off: the panel is opaque.
    gradient->add_color_stop_rgb(i, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                 color::blueOf(c) / 255.0);
  }
  cr->set_source(gradient);
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

Gtk::Button* NotesLeftMenu::entry(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.button;
}

bool NotesLeftMenu::isHighlighted(std::string_view key) const {
  if (auto it = entries_.find(key); it != entries_.end()) {
    return it->second.button->get_style_context()->has_class("selected");
  }
  auto row = rows_.find(std::string(key));
  return row != rows_.end() && row->second.box->get_style_context()->has_class("selected");
}

std::string NotesLeftMenu::entryText(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? std::string() : it->second.label->get_text().raw();
}

bool NotesLeftMenu::labelShown(std::string_view key) const {
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.label->get_visible();
}

Gtk::Button* NotesLeftMenu::listButton(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it == rows_.end() ? nullptr : it->second.button;
}

Gtk::Button* NotesLeftMenu::listMoreButton(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it == rows_.end() || !it->second.more->get_visible() ? nullptr : it->second.more;
}

bool NotesLeftMenu::showsOwnerBadge(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it != rows_.end() && it->second.badge->get_visible();
}

bool NotesLeftMenu::showsSharedChip(const std::string& listId) const {
  auto it = rows_.find(listId);
  return it != rows_.end() && it->second.chip->get_visible();
}

NoteListPtr NotesLeftMenu::findList(const std::string& listId) const {
  for (const auto& list : notes_.lists()) {
    if (list->id == listId) return list;
  }
  return nullptr;
}

void NotesLeftMenu::chosen() {
  if (hooks_.itemChosen) hooks_.itemChosen();
}

// ---- Flows

void NotesLeftMenu::chooseAllNotes() {
  notes_.selectList(std::nullopt);
  chosen();
}

void NotesLeftMenu::chooseList(const std::string& listId) {
  notes_.selectList(listId);
  chosen();
}

void NotesLeftMenu::createList() {
  const AppLocalizations& l10n = catalog_.l10n();
  showTextPromptDialog(*this,
                       TextPromptParams{.title = l10n.taskListNew(),
                                        .hint = l10n.taskListNameHint(),
                                        .initialValue = {},
                                        .tabTheme = dialogTheme()},
                       catalog_, [this, watch = alive_.watch()](std::optional<std::string> name) {
                         if (!watch.alive() || !name || name->empty()) return;
                         notes_.createList(*name);
                       });
  chosen();
}

void NotesLeftMenu::showListOptions(const std::string& listId) {
  NoteListPtr list = findList(listId);
  if (!list) return;
  showListOptionsDialog(
      *this, *list, catalog_.l10n(),
      [this, watch = alive_.watch(), listId](std::optional<NoteListMenuOption> option) {
        if (!watch.alive() || !option) return;
        applyListOption(listId, *option);
      });
}

void NotesLeftMenu::applyListOption(const std::string& listId, NoteListMenuOption option) {
  switch (option) {
    case NoteListMenuOption::rename:
      renameList(listId);
      break;
    case NoteListMenuOption::share:
      shareList(listId);
      break;
    case NoteListMenuOption::background:
      chooseListBackground(listId);
      break;
    case NoteListMenuOption::archive:
      archiveList(listId);
      break;
    case NoteListMenuOption::remove:
      deleteList(listId);
      break;
    case NoteListMenuOption::removeShare:
      leaveSharedList(listId);
      break;
  }
}

void NotesLeftMenu::renameList(const std::string& listId) {
  NoteListPtr list = findList(listId);
  if (!list) return;
  const AppLocalizations& l10n = catalog_.l10n();
  showTextPromptDialog(*this,
                       TextPromptParams{.title = l10n.taskListRename(),
                                        .hint = l10n.taskListNameHint(),
                                        .initialValue = list->name,
                                        .tabTheme = dialogTheme()},
                       catalog_,
                       [this, watch = alive_.watch(), listId](std::optional<std::string> name) {
                         if (!watch.alive() || !name || name->empty()) return;
                         // The list as it is now: sync may have changed it while the prompt was
                         // open.
                         NoteListPtr current = findList(listId);
                         if (!current || *name == current->name) return;
                         TaskList renamed = *current;
                         renamed.name = *name;
                         notes_.updateList(renamed);
                       });
}

void NotesLeftMenu::shareList(const std::string& listId) {
  NoteListPtr list = findList(listId);
  if (!list) return;
  std::string accountEmail = account_ ? account_->email() : std::string();
  std::vector<std::string> members = sharedListEmails(*list, accountEmail);
  showListSharingDialog(
      *this, *list, std::move(members), catalog_,
      [this, watch = alive_.watch(), listId](std::optional<ShareDialogResult> answer) {
        if (!watch.alive() || !answer) return;
        if (answer->action == ShareDialogAction::add) {
          notes_.shareList(listId, answer->email);
          return;
        }
        const AppLocalizations& l10n = catalog_.l10n();
        confirm(*this, l10n.taskListRemoveSubscriber(),
                l10n.taskListRemoveSubscriberConfirm(answer->email), l10n,
                [this, watch, listId, email = answer->email](bool ok) {
                  if (ok && watch.alive()) notes_.unshareList(listId, email);
                });
      });
}

void NotesLeftMenu::chooseListBackground(const std::string& listId) {
  NoteListPtr list = findList(listId);
  if (!list) return;
  showListBackgroundPicker(
      *this, *list, ListBackgroundPickerLook::notes, catalog_,
      [this, watch = alive_.watch(), listId](std::optional<ListBackgroundChoice> choice) {
        if (!watch.alive() || !choice) return;
        NoteListPtr current = findList(listId);
        if (!current) return;
        notes_.setListBackground(*current, choice->colorKey, choice->imageAsset);
      });
}

void NotesLeftMenu::archiveList(const std::string& listId) {
  NoteListPtr list = findList(listId);
  const std::string name = list ? list->name : std::string();
  notes_.setListArchived(listId, true);
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  const AppLocalizations& l10n = catalog_.l10n();
  overlay->snackBars().clear();
  // The bar may outlive the menu; its action reaches the holder, which lives for the process.
  overlay->snackBars().show(SnackBar{
      .text = l10n.listArchived(name),
      .actionLabel = l10n.listUnarchive(),
      .action = [&notes = notes_, listId] { notes.setListArchived(listId, false); },
      .floating = true,
      .persist = true,
  });
}

void NotesLeftMenu::deleteList(const std::string& listId) {
  const AppLocalizations& l10n = catalog_.l10n();
  confirm(*this, l10n.taskListDelete(), l10n.taskListDeleteConfirm(), l10n,
          [this, watch = alive_.watch(), listId](bool ok) {
            if (ok && watch.alive()) notes_.deleteList(listId);
          });
}

void NotesLeftMenu::leaveSharedList(const std::string& listId) {
  const AppLocalizations& l10n = catalog_.l10n();
  confirm(*this, l10n.taskListRemoveShare(), l10n.taskListRemoveShareConfirm(), l10n,
          [this, watch = alive_.watch(), listId](bool ok) {
            if (ok && watch.alive()) notes_.leaveSharedList(listId);
          });
}

void NotesLeftMenu::showProjectView() {
  const AppLocalizations& l10n = catalog_.l10n();
  showProjectPickerDialog(
      *this,
      ProjectPickerParams{.selectedProjectId = projects_.selectedProjectId(),
                          .title = l10n.projectView(),
                          .noneLabel = l10n.projectAll(),
                          .tabTheme = dialogTheme()},
      ProjectPickerServices{projects_, catalog_, hooks_.projectClearers},
      [this, watch = alive_.watch()](std::optional<ProjectSelectionResult> result) {
        if (!watch.alive() || !result) return;
        projects_.selectProject(result->projectId);
      });
  chosen();
}

void NotesLeftMenu::showTagView() {
  TagPickerStore store;
  store.tags = [&notes = notes_] { return notes.tags(); };
  store.create = [&notes = notes_](int64_t color, const std::string& name) {
    return notes.createTag(color, name);
  };
  store.update = [&notes = notes_](const TaskTag& tag) { notes.updateTag(tag); };
  store.remove = [&notes = notes_](const std::string& id) { notes.deleteTag(id); };
  store.tabTheme = dialogTheme();
  store.editNameHint = &AppLocalizations::taskTagNameHint;
  TagPickerDialog::show(
      *this, notes_.tags(), notes_.tagFilter(), std::move(store), catalog_, false,
      [this, watch = alive_.watch()](std::optional<std::vector<std::string>> ids) {
        if (!watch.alive() || !ids) return;
        notes_.selectTagFilter(std::move(*ids));
      });
  chosen();
}

void NotesLeftMenu::showToday() {
  if (hooks_.showToday) hooks_.showToday();
  chosen();
}

void NotesLeftMenu::showSearch() {
  if (hooks_.showSearch) hooks_.showSearch();
  chosen();
}

void NotesLeftMenu::showAiTools() {
  if (hooks_.aiPending) {
    NoteAiToolsContext tools;
    tools.notes = &notes_;
    tools.pending = hooks_.aiPending;
    tools.catalog = &catalog_;
    tools.requestContext = hooks_.aiRequestContext;
    tools.tasks = aiTasks_.get();
    showNotesAiToolsDialog(*this, std::move(tools), hooks_.tasks);
  }
  chosen();
}

}  // namespace quorvel::ui
