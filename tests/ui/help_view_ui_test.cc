/*
 * Opens the help page as a route over the base page and checks its section cards, support buttons,
 * keyboard use, scrolling and way back. Links go to a fake opener that records each address and
 * answers as told. Its answers come from the main loop, so a test pumps events or waits before it
 * looks for a snack bar. The fixture shares the opener with the page and can change the answer
 * while the page is open.
 */
#include "app/ui/views/help/help_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_chrome.h"
#include "tests/support/ui/overlay_window.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::testing::help_view_test {
namespace {

using namespace quorvel::ui;

// Keeps the addresses it is asked to open and answers as told: opened, refused or a throw.
struct FakeOpener : UrlOpenerFacade {
  // The first two answer later through the callback; raise throws out of openUrl itself, so the
  // page has to handle both ways of failing.
  enum class Answer { open, refuse, raise };
  void openUrl(const std::string& url, Done done) override {
    // Recorded before the throw, so a failed attempt is kept too.
    urls.push_back(url);
    if (answer == Answer::raise) throw std::runtime_error("no browser");
    // Answers from an idle handler, which lets a test close the page between the click and the
    // answer. The handler reads the answer when it runs, not when openUrl was called, and it needs
    // the opener to be alive still.
    Glib::signal_idle().connect_once([this, done] {
      if (answer == Answer::open) {
        done(std::nullopt);
      } else {
        done(Failure{FailureKind::noApplication, "no handler"});
      }
    });
  }
  void openFile(const std::string&, Done) override {}
  std::vector<std::string> urls;
  Answer answer = Answer::open;
};

// Walks the tree depth first, starting with the root itself, and returns the first widget that is
// a T or derives from it, or null.
template <typename T>
T* findInside(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (T* found = findInside<T>(*child)) return found;
    }
  }
  return nullptr;
}

// Reads the state that assistive tools get, which is separate from the card's own expanded(). The
// state set comes with a reference of its own that must be released; the accessible object is only
// borrowed.
bool exposedExpanded(Gtk::Widget& widget) {
  AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(widget.gobj()));
  const bool expanded = atk_state_set_contains_state(states, ATK_STATE_EXPANDED);
  g_object_unref(states);
  return expanded;
}

class HelpViewTest : public OverlayWindowTest {
 protected:
  HelpView& open(HelpLinks links = HelpLinks::under("https://help.example.test")) {
    openHelpView(pageButton_, catalog_, chrome_, opener_, std::move(links));
    pumpEvents();
    HelpView* view = findInside<HelpView>(*overlay_.currentRoute());
    // Throws because the fatal gtest assertions return without a value and so cannot be used in a
    // function that returns a reference.
    if (view == nullptr) throw std::logic_error("no help page");
    return *view;
  }
  std::vector<std::string> titles(HelpView& view) {
    std::vector<std::string> out;
    for (HelpSectionCard* card : view.sections()) out.push_back(card->title());
    return out;
  }
  // Null while no snack bar is current, which is how the tests see that nothing was told.
  const SnackBar* snack() { return overlay_.snackBars().current(); }

  CatalogHolder catalog_{"en"};
  WindowChrome chrome_{false};
  std::shared_ptr<FakeOpener> opener_ = std::make_shared<FakeOpener>();
};

TEST_F(HelpViewTest, ListsTheSectionsInOrderAndRelabelsThemInPlace) {
  HelpView& view = open();
  // Takes the localizations as an argument, so the same order can be checked before and after the
  // language changes.
  auto expected = [](const AppLocalizations& l) {
    return std::vector<std::string>{l.helpSectionGettingStarted(), l.helpSectionToday(),
                                    l.helpSectionSearch(),         l.helpSectionCapture(),
                                    l.helpSectionTasks(),          l.helpSectionNotes(),
                                    l.helpSectionDocuments(),      l.helpSectionEvents(),
                                    l.helpSectionScratchpad(),     l.helpSectionProjects(),
                                    l.helpSectionLinks(),          l.helpSectionTemplates(),
                                    l.helpSectionNotifications(),  l.helpSectionSharing(),
                                    l.helpSectionSync(),           l.helpSectionAi(),
                                    l.helpSectionDictation(),      l.helpSectionWidget(),
                                    l.helpSectionShortcuts(),      l.helpSectionData(),
                                    l.helpSectionReview(),         l.helpSectionAppearance(),
                                    l.helpSectionPrivacy()};
  };
  // Fatal, because the fixed index 18 below relies on the full list.
  ASSERT_EQ(view.sections().size(), 23u);
  EXPECT_EQ(titles(view), expected(catalog_.l10n()));
  EXPECT_EQ(titles(view).front(), "Getting started");
  for (HelpSectionCard* card : view.sections()) {
    EXPECT_FALSE(card->expanded()) << card->title();
    EXPECT_EQ(accessibleName(*card), card->title());
  }

  // A card is opened before the language changes. Had the cards been built anew instead of
  // relabelled, it would be closed again afterwards.
  view.sections()[18]->set_expanded(true);
  catalog_.setLanguage("de");
  EXPECT_EQ(titles(view), expected(catalog_.l10n()));
  // Shows that the language did change; otherwise the comparison above could pass with English on
  // both sides.
  EXPECT_NE(titles(view).front(), "Getting started");
  EXPECT_EQ(view.contactButton().get_label(), catalog_.l10n().helpContactSupport());
  EXPECT_TRUE(view.sections()[18]->expanded());
  EXPECT_EQ(accessibleName(*view.sections()[0]), view.sections()[0]->title());
}

TEST_F(HelpViewTest, SectionsOpenEachOnTheirOwnFromTheKeyboard) {
  HelpView& view = open();
  // Positions in the list of the first test, counted from zero: 18 is shortcuts and 14 is sync.
  HelpSectionCard& shortcuts = *view.sections()[18];
  HelpSectionCard& sync = *view.sections()[14];
  focusWindow();
  shortcuts.grab_focus();
  pressKey(GDK_KEY_space);
  EXPECT_TRUE(shortcuts.expanded());
  EXPECT_TRUE(exposedExpanded(shortcuts));
  sync.grab_focus();
  pressKey(GDK_KEY_Return);
  EXPECT_TRUE(sync.expanded());
  // Opening one card leaves the other open; they do not work as a group in which only one is open.
  EXPECT_TRUE(shortcuts.expanded());
  EXPECT_FALSE(exposedExpanded(*view.sections()[0]));
  // The focus is still on the sync card, so the second Return closes it.
  pressKey(GDK_KEY_Return);
  EXPECT_FALSE(sync.expanded());
}

TEST_F(HelpViewTest, BodiesShowTheirMarkupAsAttributes) {
  HelpView& view = open();
  Gtk::Label& body = view.sections()[18]->body();
  const std::string shown = body.get_text();
  // The asterisks of the markup must not reach the reader; they are turned into the attributes
  // examined below.
  EXPECT_EQ(shown.find('*'), std::string::npos);
  const size_t at = shown.find("command palette");
  ASSERT_NE(at, std::string::npos);

  // The iterator belongs to the caller and is destroyed after the loop, while the attribute list
  // stays the label's. It already stands on the first run, hence the do-while.
  PangoAttrIterator* runs = pango_attr_list_get_iterator(gtk_label_get_attributes(body.gobj()));
  bool semibold = false;
  do {
    gint start = 0, end = 0;
    // Pango gives the range in bytes, which fits substr on a std::string even if the text has
    // multi-byte characters.
    pango_attr_iterator_range(runs, &start, &end);
    auto* weight =
        reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(runs, PANGO_ATTR_WEIGHT));
    if (weight && weight->value == 600) {
      // The same words stand plain earlier in the text; only the marked ones are semi-bold.
      EXPECT_EQ(shown.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)),
                "command palette");
      EXPECT_GT(static_cast<size_t>(start), at);
      semibold = true;
    }
  } while (pango_attr_iterator_next(runs));
  pango_attr_iterator_destroy(runs);
  // Without this check, a text with no semi-bold run would pass, since the loop would have
  // compared nothing.
  EXPECT_TRUE(semibold);
}

TEST_F(HelpViewTest, OpensTheSupportLinksAndTellsWhenOneFails) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(HelpLinks::product().website.rfind("https://", 0), 0u);
  // The base ends in a slash here, and the paths must not get a second one.
  const HelpLinks links = HelpLinks::under("https://help.example.test/");
  EXPECT_EQ(links.website, "https://help.example.test/");
  EXPECT_EQ(links.contact, "https://help.example.test/contact");
  EXPECT_EQ(links.privacy, "https://help.example.test/privacy");
  EXPECT_EQ(links.terms, "https://help.example.test/terms");

  HelpView& view = open(links);
  for (AppButton* button :
       {&view.websiteButton(), &view.contactButton(), &view.privacyButton(), &view.termsButton()}) {
    button->clicked();
  }
  EXPECT_EQ(opener_->urls,
            (std::vector<std::string>{links.website, links.contact, links.privacy, links.terms}));
  // The four answers are still waiting in the main loop; they have to arrive before the absence of
  // a snack bar means anything.
  pumpEvents();
  EXPECT_EQ(snack(), nullptr);
  EXPECT_EQ(view.websiteButton().variant(), AppButtonVariant::outlined);
  EXPECT_EQ(view.termsButton().variant(), AppButtonVariant::text);

  for (auto answer : {FakeOpener::Answer::refuse, FakeOpener::Answer::raise}) {
    // Removes the message of the round before, which would otherwise satisfy the wait at once.
    overlay_.snackBars().clear();
    opener_->answer = answer;
    view.contactButton().clicked();
    ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
    EXPECT_EQ(snack()->text, catalog_.l10n().helpLinkFailed());
  }
}

TEST_F(HelpViewTest, ARefusalAfterThePageWentTellsNothing) {
  opener_->answer = FakeOpener::Answer::refuse;
  HelpView& view = open();
  view.websiteButton().clicked();
  // The page goes while the refusal is still queued, so the callback runs without a page to report
  // to. The view reference must not be used from here on.
  overlay_.popRoute();
  pumpEvents();
  EXPECT_EQ(opener_->urls.size(), 1u);
  EXPECT_EQ(snack(), nullptr);
}

TEST_F(HelpViewTest, TabScrollsEverySectionAndButtonIntoView) {
  // A small window, so that the sections and buttons do not simply all fit without scrolling.
  window_.resize(900, 600);
  HelpView& view = open();
  auto* scroller = findInside<Gtk::ScrolledWindow>(view);
  ASSERT_NE(scroller, nullptr);
  focusWindow();
  std::vector<Gtk::Widget*> stops(view.sections().begin(), view.sections().end());
  stops.push_back(&view.websiteButton());
  stops.push_back(&view.termsButton());
  for (Gtk::Widget* stop : stops) {
    stop->grab_focus();
    pumpEvents();
    int x = 0, y = 0;
    // Gives the top of the widget as seen from the scroller. Both edges must lie inside: in a
    // scroller 500 high, a card at 470 that is 40 high would end at 510 and fail.
    ASSERT_TRUE(stop->translate_coordinates(*scroller, 0, 0, x, y));
    EXPECT_GE(y, 0) << accessibleName(*stop);
    EXPECT_LE(y + stop->get_allocated_height(), scroller->get_allocated_height())
        << accessibleName(*stop) << " upper " << scroller->get_vadjustment()->get_upper();
  }
}

TEST_F(HelpViewTest, TheBackButtonClosesThePage) {
  open();
  // The base page and the help page; one route is left after going back.
  ASSERT_EQ(overlay_.routeCount(), 2u);
  Gtk::Button* back = findButtonNamed(*overlay_.currentRoute(), catalog_.l10n().windowBack());
  ASSERT_NE(back, nullptr);
  back->clicked();
  pumpEvents();
  EXPECT_EQ(overlay_.routeCount(), 1u);
}

}  // namespace
}  // namespace quorvel::testing::help_view_test
