#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/defines/help_links.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/menu_panels.h"

namespace quorvel {
class UrlOpenerFacade;
}

namespace quorvel::ui {

class WindowChrome;

// One section of the help page: a header that opens and closes it (closed at first), the body
// below it. Several can be open at once.
class HelpSectionCard : public Gtk::Expander {
 public:
  explicit HelpSectionCard(std::string_view icon);

  void setTexts(const std::string& title, const std::string& body);
  bool expanded() const { return get_expanded(); }
  std::string title() const { return title_.get_text(); }
  // The body as shown: the text without its markup, the bold and italic runs as attributes.
  Gtk::Label& body() { return body_; }

 private:
  void refreshArrow();

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  AppIcon icon_;
  Gtk::Label title_;
  AppIcon arrow_{"expand_more", 24};
  Gtk::Label body_;
};

// The help page: every part of the application in collapsible sections, then the links to the
// website and its support pages. Texts follow a change of language in place.
class HelpView : public Gtk::Box {
 public:
  static constexpr int kHeaderHeight = 132;
  static constexpr int kMaxWidth = 720;

  HelpView(const CatalogHolder& catalog, std::shared_ptr<UrlOpenerFacade> opener, HelpLinks links,
           std::function<void()> onBack);

  const std::vector<HelpSectionCard*>& sections() const { return sections_; }
  AppButton& websiteButton() { return *website_; }
  AppButton& contactButton() { return *contact_; }
  AppButton& privacyButton() { return *privacy_; }
  AppButton& termsButton() { return *terms_; }

 private:
  void relabelAll(const AppLocalizations& l10n);
  // Hands the address to the desktop's browser; a failure is told while the page is shown.
  void open(const std::string& address);

  const CatalogHolder& catalog_;
  std::shared_ptr<UrlOpenerFacade> opener_;
  const HelpLinks links_;
  AliveToken alive_;
  SubpageHeader* header_ = nullptr;
  std::vector<HelpSectionCard*> sections_;
  ScreenPanel* support_ = nullptr;
  Gtk::Label supportBody_;
  AppButton* website_ = nullptr;
  AppButton* contact_ = nullptr;
  AppButton* privacy_ = nullptr;
  AppButton* terms_ = nullptr;
};

// Pushes the help page as a full page below the window's title row; the back button, Escape and
// Alt+Left close it.
void openHelpView(Gtk::Widget& context, const CatalogHolder& catalog, WindowChrome& chrome,
                  std::shared_ptr<UrlOpenerFacade> opener, HelpLinks links = HelpLinks::product());

}  // namespace quorvel::ui
