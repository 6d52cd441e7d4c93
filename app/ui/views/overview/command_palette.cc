/*
 * Filters the app's commands and searches its items from one query field, and shows both in two
 * lists under headings. Each edit runs rebuild, which refills entries_ with the matching commands
 * followed by the hits and makes one row per entry; commandRows_ marks where the hits begin. A
 * row's activation goes to choose, which turns the row's place into an entry, closes the palette
 * and then runs the command or opens the item. show wraps the palette in a dialog whose handle
 * supplies the close callback.
 */
#include "app/ui/views/overview/command_palette.h"

#include <algorithm>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/providers/navigation_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

constexpr int kListPadding = 8;

// A heading as the section labels read: small, bold, in the primary colour, upper-cased on
// screen only (the text stays the catalog's).
Gtk::Label* sectionLabel(const std::string& text) {
  auto* label = oneLine(text);
  styleSearchLabel(*label, UiTheme::instance().theme().colorScheme.primary, true);
  // The label owns the list it returns, so the uppercase attribute goes into a copy; the label
  // takes its own reference to that copy, and ours is dropped below.
  PangoAttrList* attributes = pango_attr_list_copy(gtk_label_get_attributes(label->gobj()));
  pango_attr_list_insert(attributes, pango_attr_text_transform_new(PANGO_TEXT_TRANSFORM_UPPERCASE));
  gtk_label_set_attributes(label->gobj(), attributes);
  pango_attr_list_unref(attributes);
  label->set_margin_start(16);
  label->set_margin_top(8);
  label->set_margin_bottom(4);
  label->show();
  return label;
}

}  // namespace

CommandPalette::CommandPalette(CommandPaletteServices services, std::vector<AppCommand> commands,
                               std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      commands_(std::move(commands)),
      close_(std::move(close)) {
  set_name("__command_palette__");
  if (services_.sources) items_.emplace(*services_.sources);
  const AppLocalizations& l10n = services_.catalog.l10n();

  auto* bolt = Gtk::manage(new AppIcon("bolt", 20));
  bolt->set_valign(Gtk::ALIGN_CENTER);
  queryRow_.pack_start(*bolt, false, false);
  query_.set_has_frame(false);
  query_.set_activates_default(false);
  query_.set_placeholder_text(l10n.paletteHint());
  setAccessible(query_, ATK_ROLE_ENTRY, l10n.paletteHint());
  query_.signal_changed().connect([this] { rebuild(); });
  // The list is reached with Down; Enter in the field stays inert.
  query_.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        // Returning false passes other keys on to the entry. This handler is connected ahead of
        // the default one, so Down is caught before the entry handles it.
        if (event->keyval != GDK_KEY_Down && event->keyval != GDK_KEY_KP_Down) return false;
        // Through the list's own focus: its cursor, which Enter and Space run, starts there.
        for (Gtk::ListBox* list : {&commandList_, &hitList_}) {
          // A hidden or empty list is skipped, so Down goes to the hits when no command matches.
          if (list->get_visible() && list->get_row_at_index(0))
            return list->child_focus(Gtk::DIR_TAB_FORWARD);
        }
        return false;
      },
      false);
  setInitialFocus(query_);
  queryRow_.pack_start(query_, true, true);
  queryRow_.set_margin_start(16);
  queryRow_.set_margin_end(16);
  queryRow_.set_margin_top(12);
  queryRow_.set_margin_bottom(12);
  pack_start(queryRow_, false, false);
  // The theme's own line is lost on the panel's tint.
  divider_.get_style_context()->add_class("app-divider");
  pack_start(divider_, false, false);

  // The headings must exist before setUpList, which takes their text as the lists' accessible
  // names.
  commandHeading_ = sectionLabel(l10n.paletteCommands());
  hitHeading_ = sectionLabel(l10n.paletteResults());
  setUpList(commandList_, *commandHeading_);
  setUpList(hitList_, *hitHeading_);
  wrapLeft(message_);
  message_.set_margin_start(16);
  message_.set_margin_end(16);
  message_.set_margin_top(12);
  message_.set_margin_bottom(12);
  message_.set_no_show_all(true);
  results_.set_margin_top(kListPadding);
  results_.set_margin_bottom(kListPadding);
  results_.pack_start(*commandHeading_, false, false);
  results_.pack_start(commandList_, false, false);
  results_.pack_start(*hitHeading_, false, false);
  results_.pack_start(hitList_, false, false);
  results_.pack_start(message_, false, false);
  growWithContent(scroller_);
  scroller_.add(results_);
  pack_start(scroller_, true, true);
  // Leaves out the headings, the lists and the message, which are marked no-show-all; rebuild then
  // decides which of them appear.
  show_all();
  rebuild();
}

std::shared_ptr<DialogHandle<bool>> CommandPalette::show(Gtk::Widget& context,
                                                         CommandPaletteServices services,
                                                         std::vector<AppCommand> commands,
                                                         std::function<void()> closed) {
  AppDialog* dialog = nullptr;
  // The builder captures this function's locals by reference, so it must run before showAppDialog
  // returns; that is also how dialog gets its value.
  auto handle = showAppDialog<bool>(
      context,
      [&](DialogHandle<bool>& h) -> Gtk::Widget* {
        // The palette copies services, which is read again below, but takes over commands. Its
        // close callback holds the handle weakly, so the palette does not keep its own dialog's
        // handle alive.
        auto* palette = Gtk::manage(new CommandPalette(services, std::move(commands),
                                                       [weak = h.weak()] { closeIfOpen(weak); }));
        AppDialogParams params;
        params.child = palette;
        params.insetPadding = AppDialogStyle::Insets{kSideInset, kTopInset, kSideInset, kTopInset};
        dialog = Gtk::manage(new AppDialog(std::move(params)));
        return dialog;
      },
      [closed = std::move(closed)](std::optional<bool>) {
        if (closed) closed();
      });
  // At the top of the window, where the route centres its content; named by its field.
  if (dialog) {
    dialog->set_valign(Gtk::ALIGN_START);
    setAccessible(*dialog, ATK_ROLE_DIALOG, services.catalog.l10n().paletteHint());
  }
  return handle;
}

// Asks for the window's width less both side insets, at most kMaxWidth. A window 400 wide gives
// 400 - 48 = 352, and one 1000 wide gives 560. The minimum is capped at that room too, so long
// content does not demand more than the window has; outside a window kMaxWidth stands.
void CommandPalette::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  int room = kMaxWidth;
  if (const Gtk::Widget* top = const_cast<CommandPalette*>(this)->get_toplevel();
      top && top->get_is_toplevel())
    room = std::clamp(top->get_allocated_width() - 2 * kSideInset, 1, kMaxWidth);
  minimum = std::min(minimum, room);
  natural = std::max(minimum, room);
}

void CommandPalette::on_size_allocate(Gtk::Allocation& allocation) {
  // The list scrolls once the palette would pass its height or the window's.
  int limit = kMaxHeight;
  if (Gtk::Widget* top = get_toplevel(); top && top->get_is_toplevel())
    limit = std::min(limit, top->get_allocated_height() - 2 * kTopInset);
  int queryMinimum = 0, queryNatural = 0;
  queryRow_.get_preferred_height(queryMinimum, queryNatural);
  // In a window 600 high the limit is min(520, 600 - 160) = 440; with a query row of 44 the list
  // gets 440 - 44 - 25 = 371 before it scrolls. In a very low window the floor of 48 holds.
  const int listLimit = std::max(48, limit - queryNatural - 24 - 1);
  if (scroller_.get_max_content_height() != listLimit) scroller_.set_max_content_height(listLimit);
  Gtk::Box::on_size_allocate(allocation);
}

void CommandPalette::rebuild() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const std::string query = query_.get_text().raw();
  const std::string trimmed(trimUnicode(query));
  // Command matching ignores case and outer spaces, while the no-results line shows the trimmed
  // text in the case it was typed.
  const std::string q = toLowerCase(trimmed);

  entries_.clear();
  for (size_t index = 0; index < commands_.size(); ++index) {
    const AppCommand& command = commands_[index];
    if (command.isEnabled && !command.isEnabled()) continue;
    std::string label = command.label ? command.label(l10n) : std::string();
    // An empty query keeps every enabled command.
    if (!q.empty() && toLowerCase(label).find(q) == std::string::npos) continue;
    // The entry keeps the place in commands_, which differs from the row's place once an earlier
    // command has been filtered out.
    entries_.push_back(Entry{index, std::nullopt, std::move(label)});
  }
  // Taken before the hits are added. With 3 commands and 2 hits, entries 0 to 2 are commands and 3
  // to 4 are hits.
  commandRows_ = entries_.size();
  // Under two characters nothing is searched: the holders are not read at all.
  if (items_ && utf16Length(q) >= 2) {
    for (SearchHit& hit :
         GlobalSearch::run(query, AppModule::tasks, items_->items(), kHitsPerModule)) {
      std::string title = hit.title.empty() ? l10n.trashUntitled() : hit.title;
      entries_.push_back(Entry{std::nullopt, std::move(hit), std::move(title)});
    }
  }

  for (Gtk::ListBox* list : {&commandList_, &hitList_}) {
    // Deleting a row also takes it out of its list; get_children returned a separate vector, so
    // the loop is not disturbed.
    for (Gtk::Widget* child : list->get_children()) delete child;
  }
  for (size_t index = 0; index < entries_.size(); ++index) {
    const Entry& entry = entries_[index];
    std::string trailing;
    if (entry.command && commands_[*entry.command].shortcut)
      trailing =
          describeShortcut(*commands_[*entry.command].shortcut, services_.catalog.language());
    (index < commandRows_ ? commandList_ : hitList_).append(*makeRow(entry, trailing));
  }
  const bool anyCommand = commandRows_ > 0;
  const bool anyHit = entries_.size() > commandRows_;
  commandHeading_->set_text(l10n.paletteCommands());
  hitHeading_->set_text(l10n.paletteResults());
  commandHeading_->set_visible(anyCommand);
  commandList_.set_visible(anyCommand);
  hitHeading_->set_visible(anyHit);
  hitList_.set_visible(anyHit);
  if (entries_.empty()) {
    message_.set_text(l10n.searchEverythingNoResults(trimmed));
    styleSearchLabel(message_, UiTheme::instance().theme().colorScheme.onSurfaceVariant);
    message_.show();
  } else {
    message_.hide();
  }
}

Gtk::ListBoxRow* CommandPalette::makeRow(const Entry& entry, const std::string& trailing) {
  auto* row = Gtk::manage(new Gtk::ListBoxRow());
  row->get_style_context()->add_class("command-palette-row");
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  line->set_margin_start(16);
  line->set_margin_end(16);
  line->set_margin_top(6);
  line->set_margin_bottom(6);
  // An entry carries either a command or a hit, so a missing command means hit is set.
  const std::string icon =
      entry.command ? commands_[*entry.command].icon : std::string(hitIcon(entry.hit->module));
  auto* leading = Gtk::manage(new AppIcon(icon, 20));
  leading->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*leading, false, false);
  line->pack_start(*oneLine(entry.title), true, true);
  if (!trailing.empty()) {
    auto* shortcut = Gtk::manage(new Gtk::Label(trailing));
    styleSearchLabel(*shortcut, UiTheme::instance().theme().colorScheme.onSurfaceVariant);
    line->pack_end(*shortcut, false, false);
  }
  row->add(*line);
  setAccessible(*row, ATK_ROLE_LIST_ITEM, entry.title);
  // Rows are made after the constructor's show_all, and showing the list alone would leave them
  // hidden.
  row->show_all();
  return row;
}

void CommandPalette::setUpList(Gtk::ListBox& list, Gtk::Label& heading) {
  list.set_selection_mode(Gtk::SELECTION_NONE);
  list.set_activate_on_single_click(true);
  list.get_style_context()->add_class("command-palette-list");
  setAccessible(list, ATK_ROLE_LIST, heading.get_text());
  list.set_no_show_all(true);
  heading.set_no_show_all(true);
  // The rows of the results follow those of the commands in the entries.
  list.signal_row_activated().connect([this, &list](Gtk::ListBoxRow* row) {
    if (!row) return;
    // After 3 commands, the second row of the hits has index 1 and gives entry 4.
    choose(row->get_index() + (&list == &hitList_ ? static_cast<int>(commandRows_) : 0));
  });
}

void CommandPalette::choose(int index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  // Taken before the palette goes, and run after it has been asked to close.
  const Entry entry = entries_[static_cast<size_t>(index)];
  // Closing may destroy the palette, so the command's function and the navigation reference are
  // held in locals, and no member is used once close_ has been called.
  std::function<void()> run = entry.command ? commands_[*entry.command].run : nullptr;
  NavigationProvider& navigation = services_.navigation;
  if (close_) close_();
  // A command with no run function does nothing beyond closing, as its entry has no hit.
  if (run) {
    run();
  } else if (entry.hit) {
    navigation.openItem(entry.hit->module, entry.hit->itemId);
  }
}

// Walks the widgets themselves instead of entries_, so the result reflects what is visible, in the
// order packed.
std::vector<std::string> CommandPalette::shownRows() const {
  std::vector<std::string> shown;
  for (const Gtk::Widget* child : results_.get_children()) {
    if (!child->get_visible()) continue;
    if (const auto* label = dynamic_cast<const Gtk::Label*>(child)) {
      shown.push_back(label->get_text());
      continue;
    }
    const auto* list = dynamic_cast<const Gtk::ListBox*>(child);
    for (const Gtk::Widget* item :
         list ? list->get_children() : std::vector<const Gtk::Widget*>{}) {
      const auto* row = dynamic_cast<const Gtk::ListBoxRow*>(item);
      const auto* line = row ? dynamic_cast<const Gtk::Box*>(row->get_child()) : nullptr;
      std::string text;
      for (const Gtk::Widget* part :
           line ? line->get_children() : std::vector<const Gtk::Widget*>{}) {
        const auto* label = dynamic_cast<const Gtk::Label*>(part);
        // Icons are left out even where they are labels, so only the title and the shortcut are
        // joined.
        if (!label || dynamic_cast<const AppIcon*>(part)) continue;
        text += (text.empty() ? "" : " | ") + std::string(label->get_text());
      }
      shown.push_back(std::move(text));
    }
  }
  return shown;
}

}  // namespace quorvel::ui
