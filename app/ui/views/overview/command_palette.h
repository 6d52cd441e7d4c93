#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/providers/links/links_provider.h"
#include "app/ui/components/common/app_commands.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/views/overview/search_parts.h"

namespace quorvel {
class NavigationProvider;
}  // namespace quorvel

namespace quorvel::ui {

struct CommandPaletteServices {
  const CatalogHolder& catalog;
  NavigationProvider& navigation;
  // What the search looks through; none: commands only.
  const LinkSources* sources = nullptr;
};

// One query field over the commands whose label holds the query and the items whose texts do
// (five per module, module order). Choosing an entry closes the palette, then runs the command
// or opens the item. Enter in the field runs nothing; Down moves into the list, whose rows run on
// a click, Enter or Space.
class CommandPalette : public Gtk::Box {
 public:
  static constexpr size_t kHitsPerModule = 5;
  static constexpr int kMaxWidth = 560;
  static constexpr int kMaxHeight = 520;
  static constexpr int kSideInset = 24;
  static constexpr int kTopInset = 80;

  CommandPalette(CommandPaletteServices services, std::vector<AppCommand> commands,
                 std::function<void()> close);

  // Opens the palette at the top of `context`'s window; `closed` runs once it has closed.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context,
                                                  CommandPaletteServices services,
                                                  std::vector<AppCommand> commands,
                                                  std::function<void()> closed = {});

  Gtk::Entry& queryField() { return query_; }
  // The commands, then the items found; each under its heading.
  Gtk::ListBox& commandList() { return commandList_; }
  Gtk::ListBox& hitList() { return hitList_; }
  // What the list shows, top to bottom: headings, command labels (with their shortcut after
  // " | ") and hit titles; or the nothing-matches line alone.
  std::vector<std::string> shownRows() const;
  // Reads the query and lists what it finds.
  void rebuild();

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Entry {
    std::optional<size_t> command;
    std::optional<SearchHit> hit;
    std::string title;
  };
  void choose(int index);
  void setUpList(Gtk::ListBox& list, Gtk::Label& heading);
  Gtk::ListBoxRow* makeRow(const Entry& entry, const std::string& trailing);

  CommandPaletteServices services_;
  std::vector<AppCommand> commands_;
  std::function<void()> close_;
  std::optional<SearchItemCache> items_;
  std::vector<Entry> entries_;
  size_t commandRows_ = 0;
  Gtk::Box queryRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Separator divider_;
  Gtk::Entry query_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box results_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label* commandHeading_ = nullptr;
  Gtk::ListBox commandList_;
  Gtk::Label* hitHeading_ = nullptr;
  Gtk::ListBox hitList_;
  Gtk::Label message_;
};

}  // namespace quorvel::ui
