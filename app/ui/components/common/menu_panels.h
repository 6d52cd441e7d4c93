#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel {
class AccountProvider;
}

namespace quorvel::ui {

// Sets a label's colour (and weight) the way every left-menu text is coloured.
void setLeftMenuLabelColor(Gtk::Label& label, color::Argb argb, bool semibold = false);

struct HeaderTexts {
  std::string primary;
  std::optional<std::string> secondary;
  bool operator==(const HeaderTexts&) const = default;
};

// Who is signed in: the trimmed name over the e-mail, else the e-mail alone, else the app title.
HeaderTexts leftMenuHeaderTexts(const std::string& name, const std::string& email,
                                const std::string& appTitle);

// The top of a module's left menu. In the rail (menu closed) it keeps its height and shows
// nothing, so the entries below stay where they are when the menu opens.
class LeftMenuHeader : public Gtk::Box {
 public:
  LeftMenuHeader(AccountProvider& account, const CatalogHolder& catalog, const TabTheme* tabTheme,
                 bool headerBarMode);
  void setOpen(bool open);
  const HeaderTexts& texts() const { return texts_; }

 private:
  void refresh();

  AccountProvider& account_;
  const CatalogHolder& catalog_;
  HeaderTexts texts_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label primary_, secondary_;
  bool open_ = true;
};

struct ArchivedListEntry {
  std::string id;
  std::string name;
};

// A collapsible section of archived lists, each with a bring-back button; starts collapsed and
// shows nothing without archived lists or with the menu closed.
class ArchivedListsSection : public Gtk::Box {
 public:
  ArchivedListsSection(const CatalogHolder& catalog, const TabTheme* tabTheme,
                       std::function<void(const std::string& id)> onUnarchive);
  void setLists(std::vector<ArchivedListEntry> lists);
  void setMenuOpen(bool open);
  // The colour of its texts and icons: the text colour of the panel it sits on.
  void setInk(color::Argb ink);
  void toggle();
  bool expanded() const { return expanded_; }
  std::string headerText() const { return count_.get_text(); }
  // The rows shown, by name (tests).
  std::vector<std::string> shownNames() const;
  Gtk::Button* unarchiveButton(std::size_t row) const;

 private:
  void rebuild();

  const CatalogHolder& catalog_;
  std::function<void(const std::string&)> onUnarchive_;
  std::vector<ArchivedListEntry> lists_;
  bool expanded_ = false;
  bool menuOpen_ = true;
  std::optional<color::Argb> ink_;
  Gtk::Button header_;
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  AppIcon chevron_{"chevron_right", 18};
  AppIcon archive_{"archive", 18};
  Gtk::Label count_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Gtk::Button*> buttons_;
};

// The colour set of the account, security and help pages (the first module's set under the
// colour style).
const TabTheme& accountTabTheme();

// The coloured header of the account, security and help pages: back, title, subtitle.
class SubpageHeader : public Gtk::EventBox {
 public:
  SubpageHeader(const std::string& title, const std::optional<std::string>& subtitle, double height,
                const TabTheme& theme, const std::string& backTooltip,
                std::function<void()> onBack);
  // New texts (a change of language); a subtitle only where the header was built with one.
  void setTexts(const std::string& title, const std::optional<std::string>& subtitle,
                const std::string& backTooltip);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  const TabTheme& theme_;
  Gtk::Button* back_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
};

// A titled, framed panel of those pages.
class ScreenPanel : public Gtk::Frame {
 public:
  ScreenPanel(Gtk::Widget& child, const std::optional<std::string>& title = std::nullopt,
              const std::optional<std::string>& icon = std::nullopt,
              Gtk::Widget* trailing = nullptr, int margin = 16);
  bool hasTitleRow() const { return hasTitle_; }
  // A new title (a change of language) for a panel built with one.
  void setTitle(const std::string& title);

 private:
  bool hasTitle_;
  Gtk::Label* title_ = nullptr;
};

// A centred column at most `maxWidth` wide with 16 at the sides and top and 32 at the bottom.
class ScreenColumn : public Gtk::Box {
 public:
  explicit ScreenColumn(int maxWidth = 720);
  void addChild(Gtk::Widget& child) { column_.pack_start(child, false, false); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int maxWidth_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
};

// A screen that scrolls up and down: `child` in a ScreenColumn at most `maxWidth` wide.
Gtk::ScrolledWindow* scrollingScreenColumn(Gtk::Widget& child, int maxWidth = 720);

}  // namespace quorvel::ui
