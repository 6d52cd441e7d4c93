#include <gdk/gdkkeysyms.h>
#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/page_route.h"
#include "tests/support/ui/overlay_window.h"
#include "toolkit/error_reporting.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

class PageRouteTest : public OverlayWindowTest {
 protected:
  // Pushes a page with a text field; its answer lands in `answer_`.
  std::shared_ptr<PageHandle<std::string>> pushFieldPage(PageRouteOptions options = {}) {
    answered_ = false;
    return pushPage<std::string>(
        pageButton_,
        [this](PageHandle<std::string>&) -> Gtk::Widget* {
          auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
          field_ = Gtk::manage(new Gtk::Entry());
          box->pack_start(*field_, false, false);
          box->show_all();
          return box;
        },
        [this](std::optional<std::string> value) {
          answer_ = std::move(value);
          answered_ = true;
        },
        std::move(options));
  }

  std::shared_ptr<DialogHandle<int>> openDialogFrom(Gtk::Widget& context,
                                                    std::optional<int>& answer) {
    return showAppDialog<int>(
        context, [](DialogHandle<int>&) { return Gtk::manage(new Gtk::Label("?")); },
        [&answer](std::optional<int> v) { answer = v.value_or(-1); }, /*barrierDismissible=*/false);
  }

  Gtk::Entry* field_ = nullptr;
  std::optional<std::string> answer_;
  bool answered_ = false;
};

TEST_F(PageRouteTest, APageAnswersWithItsValueOrNoneWhenLeftByEscapeOrBack) {
  std::vector<std::string> life;
  PageRoute* root = overlay_.currentRoute();
  root->signalHidden().connect([&] { life.push_back("root hidden"); });
  root->signalShown().connect([&] { life.push_back("root shown"); });

  auto handle = pushFieldPage();
  ASSERT_EQ(overlay_.routeCount(), 2u);
  EXPECT_TRUE(handle->route()->isCurrent());
  EXPECT_EQ(life, (std::vector<std::string>{"root hidden"}));
  handle->close("typed");
  EXPECT_EQ(answer_, "typed");
  EXPECT_EQ(overlay_.routeCount(), 1u);
  EXPECT_EQ(life, (std::vector<std::string>{"root hidden", "root shown"}));

  // Escape, Alt+Left and the pointer's back button each leave the page without a value.
  const std::vector<std::function<void()>> backs = {
      [&] { pressKey(GDK_KEY_Escape); }, [&] { pressKey(GDK_KEY_Left, GDK_MOD1_MASK); },
      [&] { pressAt(*field_, 2, 2, 8); },
      [&] { overlay_.popRoute(); },  // the shell dropping the page answers too
  };
  for (std::size_t i = 0; i < backs.size(); ++i) {
    pushFieldPage();
    pumpEvents();
    field_->grab_focus();
    backs[i]();
    EXPECT_TRUE(answered_) << i;
    EXPECT_EQ(answer_, std::nullopt) << i;
    EXPECT_EQ(overlay_.routeCount(), 1u) << i;
  }
  // The first page never goes back.
  pageButton_.grab_focus();
  pressKey(GDK_KEY_Escape);
  EXPECT_EQ(overlay_.routeCount(), 1u);
}

TEST_F(PageRouteTest, AnEditorCanTakeOverGoingBack) {
  int asked = 0;
  auto handle = pushFieldPage({.onBack = [&] { ++asked; }});
  pumpEvents();
  field_->grab_focus();
  field_->set_text("unsaved");
  pressKey(GDK_KEY_Escape);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(handle->isOpen());
  EXPECT_EQ(field_->get_text(), "unsaved");
  handle->close("unsaved");
  EXPECT_EQ(answer_, "unsaved");
}

TEST_F(PageRouteTest, DialogsGoWithThePageThatOpenedThem) {
  std::optional<int> onRoot, onPage, fromDialog;
  PageRoute* root = overlay_.currentRoute();
  auto rootDialog = openDialogFrom(pageButton_, onRoot);
  auto page = pushFieldPage();
  auto pageDialog = openDialogFrom(*field_, onPage);
  // A dialog opened from a dialog belongs to the page of the first.
  auto nested = openDialogFrom(pageDialog->route()->content(), fromDialog);
  EXPECT_EQ(pageDialog->route()->owner(), page->route());
  EXPECT_EQ(nested->route()->owner(), page->route());
  EXPECT_EQ(rootDialog->route()->owner(), root);
  EXPECT_EQ(overlay_.modalCount(), 3);
  // Escape does not leave a page while a dialog is open above it.
  field_->grab_focus();
  pressKey(GDK_KEY_Escape);
  EXPECT_TRUE(page->isOpen());

  page->close("done");
  // Not dismissible by the barrier, yet dismissed with their page.
  EXPECT_EQ(onPage, -1);
  EXPECT_EQ(fromDialog, -1);
  EXPECT_FALSE(pageDialog->isOpen());
  EXPECT_TRUE(rootDialog->isOpen());
  EXPECT_EQ(onRoot, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  rootDialog->close(1);
}

TEST_F(PageRouteTest, EscapeLeavesThePageWhileTheDialogClosedOverItStillFades) {
  std::optional<int> onPage;
  pushFieldPage();
  pumpEvents();
  auto dialog = openDialogFrom(*field_, onPage);
  pumpEvents();
  dialog->close(1);
  ASSERT_EQ(overlay_.modalCount(), 1);  // on its way out
  // The second Escape of a person closing the dialog, then the page, at once.
  field_->grab_focus();
  pressKey(GDK_KEY_Escape);
  EXPECT_TRUE(answered_);
  EXPECT_EQ(overlay_.routeCount(), 1u);
}

TEST_F(PageRouteTest, TheFocusGoesBackToWhatOpenedAPageOrToTheLayerBelow) {
  focusWindow();
  pageButton_.grab_focus();
  // A page opens at its first control, and gives the focus back to its opener when it closes.
  auto page = pushFieldPage();
  pumpEvents();
  EXPECT_EQ(window_.get_focus(), field_);
  page->close("done");
  EXPECT_EQ(window_.get_focus(), &pageButton_);

  // Opened from a dialog, which waits hidden under it: the dialog's button has the focus back,
  // and the keys reach the dialog again.
  Gtk::Button* opener = nullptr;
  Gtk::Button* other = nullptr;
  std::optional<int> answer;
  auto dialog = showAppDialog<int>(
      pageButton_,
      [&](DialogHandle<int>&) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        other = Gtk::manage(new Gtk::Button("other"));
        opener = Gtk::manage(new Gtk::Button("open"));
        box->pack_start(*other, false, false);
        box->pack_start(*opener, false, false);
        box->show_all();
        return box;
      },
      [&answer](std::optional<int> v) { answer = v.value_or(-1); });
  ASSERT_TRUE(waitUntil([&] { return dialog->route()->get_mapped(); }));
  opener->grab_focus();
  page = pushFieldPage();
  pumpEvents();
  EXPECT_EQ(window_.get_focus(), field_);
  pressKey(GDK_KEY_Escape);
  EXPECT_FALSE(page->isOpen());
  EXPECT_EQ(window_.get_focus(), opener);

  // An opener gone meanwhile: the dialog's first control.
  page = pushFieldPage();
  pumpEvents();
  delete opener;
  page->close("done");
  EXPECT_EQ(window_.get_focus(), other);

  // A focus lost without a layer closing (what had it went away) comes back to the top layer.
  window_.unset_focus();
  EXPECT_TRUE(waitUntil([&] { return window_.get_focus() == other; }));
  pressKey(GDK_KEY_Escape);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(window_.get_focus(), &pageButton_);
}

TEST_F(PageRouteTest, AnUnmanagedPageIsHandedBackToItsOwner) {
  Gtk::Label own("mine");
  overlay_.pushRoute(own);
  overlay_.popRoute();
  EXPECT_EQ(own.get_parent(), nullptr);
  EXPECT_EQ(own.get_text(), "mine");  // still a live widget
}

TEST_F(PageRouteTest, RoutesOutsideAnOverlayAnswerNoneAndAreReported) {
  std::vector<ErrorReport> reports;
  ErrorReportHandler previous =
      std::exchange(errorReportHandler(), [&](const ErrorReport& r) { reports.push_back(r); });
  Gtk::Button loose("loose");
  bool dialogAnswered = false, pageAnswered = false;
  auto dialog = showAppDialog<int>(
      loose, [](DialogHandle<int>&) { return Gtk::manage(new Gtk::Label("?")); },
      [&](std::optional<int> v) { dialogAnswered = !v.has_value(); });
  auto page = pushPage<int>(
      loose, [](PageHandle<int>&) { return Gtk::manage(new Gtk::Label("?")); },
      [&](std::optional<int> v) { pageAnswered = !v.has_value(); });
  errorReportHandler() = std::move(previous);
  EXPECT_TRUE(dialogAnswered);
  EXPECT_TRUE(pageAnswered);
  EXPECT_FALSE(dialog->isOpen());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].message.find("dialog"), std::string::npos);
}

TEST_F(PageRouteTest, ASheetDraggedDownDuringItsFadeOutAnswersOnce) {
  int answers = 0;
  auto handle = showAppBottomSheet<bool>(
      pageButton_, [](DialogHandle<bool>&) { return Gtk::manage(new Gtk::Label("sheet")); },
      [&](std::optional<bool>) { ++answers; }, true);
  pumpEvents();
  auto* surface = dynamic_cast<AppBottomSheetSurface*>(&handle->route()->content());
  ASSERT_NE(surface, nullptr);
  std::weak_ptr<DialogHandle<bool>> weak = handle;
  handle->close(true);
  handle.reset();
  ASSERT_TRUE(weak.expired());  // the answer went, the route still fades out
  ASSERT_EQ(overlay_.modalCount(), 1);
  surface->onDraggedDown();
  EXPECT_EQ(answers, 1);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
}

}  // namespace
}  // namespace quorvel::testing
