/*
 * Runs a query over the modules' cached items and lists the hits under a heading for each module,
 * with a sync status line above the field. Typing, a holder's notification and a language change
 * all lead to rebuild(), which takes current items from the cache and makes the rows anew. rows_
 * pairs each hit with its button in the order they stand in groups_, and shownRows() and hitRow()
 * read the panel back through it. refreshSync() renews the status line when the sync provider
 * notifies. Choosing a hit closes the panel before navigation starts, so no member may be used
 * after that point.
 */
#include "app/ui/views/overview/global_search_view.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/sync_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/module_shell_page.h"
#include "app/ui/views/overview/search_parts.h"

namespace quorvel::ui {

namespace {

constexpr double kSearchPanelWidth = 640;
constexpr double kSearchPanelHeightFactor = 0.85;
// Keeps the results area this tall at least, so it does not shrink to a line of text while the
// prompt or the nothing-found message stands alone.
constexpr int kMinResultsHeight = 240;

}  // namespace

// items_ is built from services_.sources, so services_ must stay declared before it: members are
// initialised in declaration order, whatever the order written here. The cache keeps a reference
// to the sources, which therefore have to outlive the panel.
GlobalSearchView::GlobalSearchView(GlobalSearchServices services, AppModule module,
                                   std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      module_(module),
      close_(std::move(close)),
      items_(services_.sources) {
  set_name("__global_search__");
  const AppLocalizations& l10n = services_.catalog.l10n();
  header_ = std::make_unique<PanelDialogHeader>(l10n.searchEverythingTitle(), l10n.close(), [this] {
    if (close_) close_();
  });
  pack_start(*header_, false, false);

  buildSyncLine();
  pack_start(syncLine_, false, false);

  query_.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  query_.set_activates_default(false);
  query_.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  query_.get_style_context()->add_class("app-search-field");
  // Fires for typed text and for set_text() alike, which is how the clear button empties the
  // results without calling rebuild() itself.
  query_.signal_changed().connect([this] { rebuild(); });
  setInitialFocus(query_);
  queryRow_.pack_start(query_, true, true);
  clear_.set_relief(Gtk::RELIEF_NONE);
  clear_.get_style_context()->add_class("app-flat");
  clear_.add(*Gtk::manage(new AppIcon("close", 18)));
  // rebuild() decides when the button shows, so the show_all() at the end must pass it over. That
  // call then skips the button's child as well, which is why the icon is shown by hand.
  clear_.set_no_show_all(true);
  clear_.get_child()->show();
  clear_.signal_clicked().connect([this] {
    query_.set_text("");
    // Emptying the field has just made rebuild() hide this very button, so the focus goes back to
    // the field.
    query_.grab_focus();
  });
  queryRow_.pack_start(clear_, false, false);
  queryRow_.set_margin_start(16);
  queryRow_.set_margin_end(16);
  queryRow_.set_margin_top(4);
  queryRow_.set_margin_bottom(8);
  pack_start(queryRow_, false, false);
  // The theme's own line is lost on the panel's tint.
  divider_.get_style_context()->add_class("app-divider");
  pack_start(divider_, false, false);

  wrapCentred(message_);
  message_.set_halign(Gtk::ALIGN_CENTER);
  message_.set_valign(Gtk::ALIGN_CENTER);
  message_.set_margin_start(24);
  message_.set_margin_end(24);
  message_.set_vexpand(true);
  message_.get_style_context()->add_class("dim-label");
  // rebuild() shows either this message or groups_; without the flag the final show_all() would
  // override that choice.
  message_.set_no_show_all(true);
  groups_.set_margin_bottom(16);
  results_.pack_start(message_, true, true);
  results_.pack_start(groups_, false, false);
  growWithContent(scroller_);
  scroller_.set_min_content_height(kMinResultsHeight);
  scroller_.add(results_);

  // A pull over the results asks for a pass (the panel has no other primary action).
  PullToSearchParams pull;
  // Starts the same kind of manual pass as a click on the status line, with the same check for one
  // already running.
  pull.onPrimary = [this] { syncNow(); };
  pull.primaryIcon = "sync";
  pull.primaryLabel = l10n.pullReleaseToSync();
  pull.allowSync = false;
  pull_ =
      std::make_unique<PullToSearchWrapper>(scroller_, true, std::move(pull), services_.catalog);
  pack_start(*pull_, true, true);

  // Whichever module changed, the whole search runs again. The cache has marked that module by
  // now, so its items are read anew if the query is long enough to search.
  connections_.push_back(items_.signalChanged().connect([this](AppModule) { rebuild(); }));
  if (services_.sync)
    connections_.push_back(services_.sync->addListener([this] { refreshSync(); }));
  // Placeholder, tooltips, status and results all depend on the language, so one handler renews
  // them together.
  relabel(*this, services_.catalog, [this](const AppLocalizations&) { refreshTexts(); });
  show_all();
}

// The sync provider is not owned here and may notify after the panel is gone; its listener
// captures this and would then call into a destroyed view.
GlobalSearchView::~GlobalSearchView() {
  for (auto& connection : connections_) connection.disconnect();
}

std::shared_ptr<DialogHandle<bool>> GlobalSearchView::show(Gtk::Widget& context,
                                                           GlobalSearchServices services,
                                                           AppModule module,
                                                           std::function<void()> closed) {
  return showPanelDialog<bool>(
      context,
      [services = std::move(services), module](DialogHandle<bool>& handle) -> Gtk::Widget* {
        // The view gets a weak handle, so the close callback it stores does not keep alive the
        // dialog that holds the view.
        auto* view = Gtk::manage(
            new GlobalSearchView(services, module, [weak = handle.weak()] { closeIfOpen(weak); }));
        return Gtk::manage(
            new DetailDialogBody(*view, kSearchPanelWidth, kSearchPanelHeightFactor));
      },
      [closed = std::move(closed)](std::optional<bool>) {
        if (closed) closed();
      });
}

// Builds the status line as one wide button. Spinner and icon share the leading place and
// refreshSync() shows one of them at a time, so both are kept out of show_all().
void GlobalSearchView::buildSyncLine() {
  syncLine_.set_relief(Gtk::RELIEF_NONE);
  syncLine_.get_style_context()->add_class("app-flat");
  syncLine_.get_style_context()->add_class("global-search-sync-line");
  syncLine_.set_halign(Gtk::ALIGN_FILL);
  syncLine_.set_margin_start(12);
  syncLine_.set_margin_end(12);
  syncSpinner_.set_size_request(14, 14);
  syncSpinner_.set_no_show_all(true);
  syncIcon_.set_no_show_all(true);
  ellipsizeEnd(syncText_);
  syncText_.set_single_line_mode(true);
  syncRow_.pack_start(syncSpinner_, false, false);
  syncRow_.pack_start(syncIcon_, false, false);
  syncRow_.pack_start(syncText_, true, true);
  syncLine_.add(syncRow_);
  syncLine_.signal_clicked().connect([this] {
    // The provider is asked directly instead of relying on the line being insensitive, so a click
    // between the start of a pass and the next refreshSync() asks for no second one.
    if (services_.sync && !services_.sync->isSyncing())
      spawn(services_.sync->requestManualSync(), "search panel sync line");
  });
}

// Picks the largest unit that fits and rounds down: 4 s reads as just now, 59 s as 59 seconds, 60
// s to 3599 s as 1 to 59 minutes. There is no unit above hours, so two days read as 48 hours.
std::string GlobalSearchView::describeSync(const AppLocalizations& l10n,
                                           const std::optional<DateTime>& lastSyncedAt,
                                           const DateTime& now) {
  if (!lastSyncedAt) return l10n.syncStatusNotYet();
  // Whole seconds, truncated; a last time in the future counts as just now.
  const int64_t seconds =
      (now.microsecondsSinceEpoch() - lastSyncedAt->microsecondsSinceEpoch()) / 1'000'000;
  if (seconds < 5) return l10n.syncStatusJustNow();
  if (seconds < 60) return l10n.syncStatusSecondsAgo(static_cast<int>(seconds));
  const int64_t minutes = seconds / 60;
  // 3600 s gives 60 minutes and so leaves the minutes branch. Hours are taken from the seconds:
  // 7199 s is still 1 hour.
  if (minutes > 59) return l10n.syncStatusHoursAgo(static_cast<int>(seconds / 3600));
  return l10n.syncStatusMinutesAgo(static_cast<int>(minutes));
}

void GlobalSearchView::refreshSync() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  SyncProvider* sync = services_.sync;
  const bool running = sync && sync->isSyncing();
  // An error left by the previous pass is held back while a new one runs, so the line shows
  // progress and not the old problem.
  const bool failed = !running && sync && sync->lastErrorKey();
  std::string text;
  if (running) {
    text = l10n.syncStatusSyncing();
  } else if (failed) {
    text = l10n.syncStatusProblem();
  } else {
    text = describeSync(l10n, sync ? sync->lastSyncedAt() : std::nullopt, DateTime::now());
  }
  const color::Argb colour = failed ? scheme.error : scheme.onSurfaceVariant;
  syncSpinner_.set_visible(running);
  if (running) {
    syncSpinner_.start();
  } else {
    syncSpinner_.stop();
  }
  syncIcon_.set_visible(!running);
  syncIcon_.setIcon(failed ? "sync_problem" : "cloud_done");
  syncIcon_.setIconColor(colour);
  syncText_.set_text(text);
  styleSearchLabel(syncText_, colour);
  syncLine_.set_tooltip_text(l10n.syncStatusTapToSync());
  // The spoken name joins the state with the action, which sighted users find in the tooltip.
  setAccessible(syncLine_, ATK_ROLE_PUSH_BUTTON, text + ". " + l10n.syncStatusTapToSync());
  // A running pass is not asked for again.
  syncLine_.set_sensitive(!running);
}

void GlobalSearchView::refreshTexts() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  header_->setTitle(l10n.searchEverythingTitle());
  query_.set_placeholder_text(l10n.searchEverythingHint());
  setAccessible(query_, ATK_ROLE_ENTRY, l10n.searchEverythingHint());
  clear_.set_tooltip_text(l10n.searchEverythingClear());
  nameFromTooltip(clear_);
  refreshSync();
  rebuild();
}

// Throws away the old rows and lists the hits of the current query. Each path sets both message_
// and groups_, so exactly one of them is visible afterwards.
void GlobalSearchView::rebuild() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const std::string query = query_.get_text().raw();
  clear_.set_visible(!query.empty());
  const std::string trimmed = trimmedText(query);
  // Under two characters nothing is searched: the holders are not read at all.
  std::vector<SearchHit> hits;
  // The length is judged on the trimmed text, while the search gets the query as typed: a single
  // letter between two spaces counts as one character and searches nothing.
  if (utf16Length(trimmed) >= 2) hits = GlobalSearch::run(query, module_, items_.items());
  // get_children() returns a copy, so the loop may delete as it goes. The deleted buttons are the
  // ones rows_ points to, hence the clear() right after.
  for (Gtk::Widget* child : groups_.get_children()) delete child;
  rows_.clear();
  if (hits.empty()) {
    // No hits can mean two things: a short query gets the prompt, a searched one gets a message
    // naming the trimmed text that matched nothing.
    message_.set_text(utf16Length(trimmed) < 2 ? l10n.searchEverythingPrompt()
                                               : l10n.searchEverythingNoResults(trimmed));
    message_.show();
    groups_.hide();
    return;
  }
  message_.hide();
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  for (const auto& [module, moduleHits] : GlobalSearch::group(hits)) {
    auto* heading = oneLine(toUpperCase(moduleName(l10n, module)));
    heading->set_margin_start(16);
    heading->set_margin_top(12);
    heading->set_margin_bottom(4);
    styleSearchLabel(*heading, scheme.primary, true);
    groups_.pack_start(*heading, false, false);
    for (const SearchHit& hit : moduleHits) {
      // The fallback is for the label and the spoken name; hit.title stays empty in rows_, and so
      // in shownRows().
      const std::string title = hit.title.empty() ? l10n.trashUntitled() : hit.title;
      auto* row = Gtk::manage(new Gtk::Button());
      row->set_relief(Gtk::RELIEF_NONE);
      row->get_style_context()->add_class("app-flat");
      row->get_style_context()->add_class("global-search-hit");
      auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
      auto* icon = Gtk::manage(new AppIcon(hitIcon(module), 20));
      icon->set_valign(Gtk::ALIGN_CENTER);
      line->pack_start(*icon, false, false);
      auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
      texts->pack_start(*oneLine(title), false, false);
      if (hit.excerpt) {
        auto* excerpt = oneLine(*hit.excerpt);
        styleSearchLabel(*excerpt, scheme.onSurfaceVariant);
        texts->pack_start(*excerpt, false, false);
      }
      line->pack_start(*texts, true, true);
      row->add(*line);
      setAccessible(*row, ATK_ROLE_PUSH_BUTTON, title);
      // Module and id are copied into the handler because the grouped hits are gone once this call
      // returns.
      row->signal_clicked().connect(
          [this, module = hit.module, id = hit.itemId] { choose(module, id); });
      groups_.pack_start(*row, false, false);
      // Appended in step with the packing, which shownRows() relies on to match buttons with hits.
      rows_.emplace_back(hit, row);
    }
  }
  // New GTK 3 widgets start hidden, and groups_ itself may still be hidden from an earlier search
  // without hits.
  groups_.show_all();
  groups_.show();
}

void GlobalSearchView::choose(AppModule module, const std::string& id) {
  // The panel goes first; the main view then switches module and opens the item.
  NavigationProvider& navigation = services_.navigation;
  // id lives in the clicked row's handler, and closing may destroy that row together with this
  // view. This copy and the navigation reference are all that is used afterwards.
  const std::string itemId = id;
  if (close_) close_();
  navigation.openItem(module, itemId);
}

void GlobalSearchView::syncNow() {
  if (services_.sync && !services_.sync->isSyncing())
    spawn(services_.sync->requestManualSync(), "search panel pull to sync");
}

// The label keeps its old text while hidden, so its visibility decides what is returned.
std::string GlobalSearchView::message() const {
  return message_.get_visible() ? std::string(message_.get_text()) : std::string();
}

// Walks groups_ in display order, taking a label for a heading and anything else for the next
// entry of rows_. This holds as long as rebuild() packs just those two kinds of children.
std::vector<std::string> GlobalSearchView::shownRows() const {
  std::vector<std::string> shown;
  if (!groups_.get_visible()) return shown;
  size_t next = 0;
  for (const Gtk::Widget* child : groups_.get_children()) {
    if (!child->get_visible()) continue;
    if (const auto* heading = dynamic_cast<const Gtk::Label*>(child)) {
      shown.push_back(heading->get_text());
    } else if (next < rows_.size()) {
      const SearchHit& hit = rows_[next++].first;
      std::string text = hit.title;
      if (hit.excerpt) text += " | " + *hit.excerpt;
      shown.push_back(text);
    }
  }
  return shown;
}

// The returned pointer is good until the next rebuild(), which deletes the button.
Gtk::Button* GlobalSearchView::hitRow(AppModule module, const std::string& id) const {
  for (const auto& [hit, row] : rows_) {
    if (hit.module == module && hit.itemId == id) return row;
  }
  return nullptr;
}

}  // namespace quorvel::ui
