#pragma once

#include <gtkmm.h>

#include <array>
#include <string>
#include <vector>

#include "app/common/color/color_utils.h"
#include "app/models/app_module.h"
#include "app/providers/links/links_provider.h"

namespace quorvel::ui {

// Small text (12 px) in a colour; bold and letter-spaced for the section headings.
void styleSearchLabel(Gtk::Label& label, color::Argb argb, bool heading = false);
// A managed label on one line, cut with an ellipsis.
Gtk::Label* oneLine(const std::string& text);
// The module bar's icons, but for tasks and notes.
const char* hitIcon(AppModule module);

// The items the searching screens look through, as last read: a holder that notifies is read
// again at the next search. They are lower-cased once, in slices while the screen idles, so the
// first search only reads and compares and later keystrokes only compare.
class SearchItemCache {
 public:
  explicit SearchItemCache(const LinkSources& sources);
  ~SearchItemCache();
  SearchItemCache(const SearchItemCache&) = delete;
  SearchItemCache& operator=(const SearchItemCache&) = delete;

  // The items of every module, the changed ones read again.
  const GlobalSearch::ModuleItems& items();
  // A module's holder notified (after its items were marked for reading again).
  sigc::signal<void(AppModule)>& signalChanged() { return changed_; }

 private:
  // Lower-cases a slice of the items read and not yet lower-cased; true while some are left.
  bool prepareSome();

  const LinkSources& sources_;
  GlobalSearch::ModuleItems items_;
  std::array<bool, kAppModules.size()> stale_{};
  std::array<size_t, kAppModules.size()> prepared_{};
  sigc::connection preparing_;
  std::vector<sigc::connection> connections_;
  sigc::signal<void(AppModule)> changed_;
};

}  // namespace quorvel::ui
