#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/app_module.h"
#include "app/providers/links/links_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/views/overview/search_parts.h"

namespace quorvel {
class NavigationProvider;
class SyncProvider;
}  // namespace quorvel

namespace quorvel::ui {

struct GlobalSearchServices {
  const CatalogHolder& catalog;
  NavigationProvider& navigation;
  // What is searched, and the holders whose notifications search again.
  const LinkSources& sources;
  // The status line and the pull; none: the line reads "Not synced yet" and starts nothing.
  SyncProvider* sync = nullptr;
};

// The panel that searches every module: a query field, the hits grouped by module (the panel's
// module first) and a one-line sync status that can start a pass. A chosen hit closes the panel
// and is opened in its module.
class GlobalSearchView : public Gtk::Box {
 public:
  GlobalSearchView(GlobalSearchServices services, AppModule module, std::function<void()> close);
  ~GlobalSearchView() override;

  // Opens the panel over `context`; `closed` runs once it has closed.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context,
                                                  GlobalSearchServices services, AppModule module,
                                                  std::function<void()> closed = {});

  // The time since the last pass as the status line tells it.
  static std::string describeSync(const AppLocalizations& l10n,
                                  const std::optional<DateTime>& lastSyncedAt, const DateTime& now);

  Gtk::Entry& queryField() { return query_; }
  Gtk::Button& clearButton() { return clear_; }
  Gtk::Button& syncLine() { return syncLine_; }
  const Gtk::Label& syncText() const { return syncText_; }
  const AppIcon& syncIcon() const { return syncIcon_; }
  bool syncShowsProgress() const { return syncSpinner_.get_visible(); }
  // The prompt or the nothing-matches text; empty while hits are listed.
  std::string message() const;
  PullToSearchWrapper& pull() { return *pull_; }
  // What the results show, top to bottom: headings and hit titles (excerpts after " | ").
  std::vector<std::string> shownRows() const;
  // The row of a hit, none when it is not listed.
  Gtk::Button* hitRow(AppModule module, const std::string& id) const;

  // Reads the holders again and lists what the query finds.
  void rebuild();

 private:
  void buildSyncLine();
  void refreshSync();
  void refreshTexts();
  void choose(AppModule module, const std::string& id);
  void syncNow();

  GlobalSearchServices services_;
  AppModule module_;
  std::function<void()> close_;
  std::unique_ptr<PanelDialogHeader> header_;
  Gtk::Button syncLine_;
  Gtk::Box syncRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Spinner syncSpinner_;
  AppIcon syncIcon_{"cloud_done", 16};
  Gtk::Label syncText_;
  Gtk::Box queryRow_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Separator divider_;
  Gtk::Entry query_;
  Gtk::Button clear_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box results_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label message_;
  Gtk::Box groups_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<PullToSearchWrapper> pull_;
  std::vector<std::pair<SearchHit, Gtk::Button*>> rows_;
  SearchItemCache items_;
  std::vector<sigc::connection> connections_;
};

}  // namespace quorvel::ui
