/*
 * Tests how a modal dialog takes focus, clicks and accessibility actions away from what lies
 * beneath it, and how it gives them back on closing. The fixture puts a button and an entry on a
 * page, and openForm() lays a dialog with three controls over them. The tests wait until the route
 * is mapped or covering before they probe it: mapped is enough for the focus and Tab checks, while
 * blocked clicks and presses are checked only once covering() holds. The last two tests follow
 * lifetimes, of a closed dialog and of one whose window is destroyed under it.
 */
#include <atk/atk.h>
#include <gtkmm.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/modal_route.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// What an assistive technology does to press a button.
bool atkPress(Gtk::Widget& widget) {
  // Index 0 is the button's first accessible action, its click. The result tells whether the
  // action was accepted, which the tests use to see if a button is within reach.
  return atk_action_do_action(ATK_ACTION(widget.get_accessible()->gobj()), 0);
}

// Asks for focus through the accessible object, a second way in beside grab_focus() that a dialog
// has to hold off too.
bool atkFocus(Gtk::Widget& widget) {
  return atk_component_grab_focus(ATK_COMPONENT(widget.get_accessible()->gobj()));
}

// A flag that is set when a widget is finalized.
class Finalized {
 public:
  // A weak reference does not keep the widget alive. GObject is given the address of `done`, so
  // this object must stay in place until the widget goes or the destructor withdraws the
  // reference.
  explicit Finalized(Gtk::Widget& widget) : object_(G_OBJECT(widget.gobj())) {
    g_object_weak_ref(object_, &Finalized::notify, &done);
  }
  // After the notification the weak reference is used up and `object_` must not be touched. Before
  // it, the reference has to be withdrawn, or a later notification would write to a flag that no
  // longer exists.
  ~Finalized() {
    if (!done) g_object_weak_unref(object_, &Finalized::notify, &done);
  }
  bool done = false;

 private:
  static void notify(gpointer done, GObject*) { *static_cast<bool*>(done) = true; }
  GObject* object_;
};

// A page with a button and a field under dialogs with a field and two buttons.
class ModalRouteTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    pageButton_.signal_clicked().connect([this] { ++pageClicks_; });
    page_.pack_start(pageField_, false, false);
    // GTK 3 widgets start hidden and packing does not show them; a hidden entry could not take the
    // focus.
    pageField_.show();
  }

  // The handle is shared, but the three widgets are managed by the dialog's containers, so these
  // pointers are good only while the dialog exists.
  struct Form {
    std::shared_ptr<DialogHandle<int>> handle;
    Gtk::Entry* field = nullptr;
    Gtk::Button* first = nullptr;
    Gtk::Button* second = nullptr;
  };

  // `focusField`: the field is marked as where the dialog starts, after a leading button.
  Form openForm(Gtk::Widget& context, bool focusField = false) {
    Form form;
    // The builder fills the local `form` by reference, so it has to run before openForm() returns;
    // the tests use the pointers straight away.
    form.handle = showAppDialog<int>(
        context,
        [&](DialogHandle<int>& handle) -> Gtk::Widget* {
          auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
          form.first = Gtk::manage(new AppButton("First", [&handle] { handle.close(1); }));
          form.field = Gtk::manage(new Gtk::Entry());
          if (focusField) {
            box->pack_start(*form.first, false, false);
            box->pack_start(*form.field, false, false);
            // Without this mark the focus would start in the first control, which in this branch
            // is the button.
            setInitialFocus(*form.field);
          } else {
            box->pack_start(*form.field, false, false);
            box->pack_start(*form.first, false, false);
          }
          form.second = Gtk::manage(new AppButton("Second", [&handle] { handle.close(2); }));
          AppDialogParams params;
          params.title = "Form";
          params.content = box;
          params.actions = {form.second};
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        [](std::optional<int>) {});
    return form;
  }

  // is_ancestor() is strict, so focus on the route itself counts as not inside. A missing widget
  // or a route that is gone gives false as well.
  bool inside(Gtk::Widget* widget, DialogHandle<int>& handle) {
    return widget && handle.route() && widget->is_ancestor(*handle.route());
  }

  Gtk::Entry pageField_;
  int pageClicks_ = 0;
};

TEST_F(ModalRouteTest, TabAndShiftTabCycleThroughEveryControlOfTheTopDialog) {
  pageField_.grab_focus();
  Form form = openForm(pageButton_);
  ASSERT_TRUE(waitUntil([&] { return form.handle->route()->get_mapped(); }));
  ASSERT_EQ(window_.get_focus(), form.field);  // the first control

  const std::vector<Gtk::Widget*> forward = tabCycle();
  // The list holds the stops after the current one and ends back at the start: from the field, Tab
  // goes to First, Second and the field again.
  EXPECT_EQ(forward, (std::vector<Gtk::Widget*>{form.first, form.second, form.field}));
  const std::vector<Gtk::Widget*> backward = tabCycle(true);
  EXPECT_EQ(backward, (std::vector<Gtk::Widget*>{form.second, form.first, form.field}));

  // A dialog opened from it takes the keys over; Tab stays in the top one only.
  Form upper = openForm(*form.first);
  ASSERT_TRUE(waitUntil([&] { return upper.handle->route()->get_mapped(); }));
  const std::vector<Gtk::Widget*> top = tabCycle();
  EXPECT_EQ(top, (std::vector<Gtk::Widget*>{upper.first, upper.second, upper.field}));
  upper.handle->close();
  EXPECT_EQ(window_.get_focus(), form.field);  // back where it was
  // Three stops mean that Tab runs through the lower dialog's own controls again, without the
  // page's.
  EXPECT_EQ(tabCycle().size(), 3u);

  form.handle->close();
  EXPECT_EQ(window_.get_focus(), &pageField_);
  // Without a dialog Tab reaches the page again.
  const std::vector<Gtk::Widget*> page = tabCycle();
  EXPECT_NE(std::find(page.begin(), page.end(), &pageButton_), page.end());
}

TEST_F(ModalRouteTest, ADialogWithoutControlsHoldsTheKeysItself) {
  bool dismissed = false;
  auto handle = showAppDialog<int>(
      pageButton_, [](DialogHandle<int>&) { return Gtk::manage(new Gtk::Label("Note")); },
      [&](std::optional<int> v) { dismissed = !v; });
  ASSERT_TRUE(waitUntil([&] { return handle->route()->get_mapped(); }));
  // A label takes no focus, so the route holds it; otherwise Escape would have no widget inside
  // the dialog to arrive at.
  EXPECT_EQ(window_.get_focus(), handle->route());
  EXPECT_EQ(tabCycle(), (std::vector<Gtk::Widget*>{handle->route()}));
  pressKey(GDK_KEY_Escape);
  EXPECT_TRUE(dismissed);
}

TEST_F(ModalRouteTest, WhatLiesBehindCanBeNeitherFocusedNorActivated) {
  Form form = openForm(pageButton_);
  ModalRoute& route = *form.handle->route();
  ASSERT_TRUE(waitUntil([&] { return route.covering(); }));

  pageButton_.grab_focus();
  EXPECT_TRUE(inside(window_.get_focus(), *form.handle));
  // The result is ignored, since only where the focus ends up matters.
  atkFocus(pageField_);
  EXPECT_FALSE(atkPress(pageButton_));
  // Gives a click that was merely queued the chance to be counted before the checks.
  pumpEvents();
  EXPECT_TRUE(inside(window_.get_focus(), *form.handle));
  EXPECT_EQ(pageClicks_, 0);

  // A dialog over the first covers it as well, once it is drawn over it.
  Form upper = openForm(*form.first);
  ASSERT_TRUE(waitUntil([&] { return upper.handle->route()->covering(); }));
  // Had this press got through, it would have closed the lower dialog with 2, which the next check
  // would show.
  EXPECT_FALSE(atkPress(*form.second));
  EXPECT_TRUE(form.handle->isOpen());
  EXPECT_TRUE(atkPress(*upper.second));
  ASSERT_TRUE(waitUntil([&] { return !upper.handle->isOpen(); }));

  // The lower dialog is within reach again, the page only once that one closes too.
  EXPECT_FALSE(atkPress(pageButton_));
  EXPECT_TRUE(atkPress(*form.second));
  ASSERT_TRUE(waitUntil([&] { return !form.handle->isOpen(); }));
  EXPECT_TRUE(atkPress(pageButton_));
  EXPECT_TRUE(waitUntil([&] { return pageClicks_ == 1; }));
  pageButton_.grab_focus();
  atkFocus(pageField_);
  EXPECT_EQ(window_.get_focus(), &pageField_);
}

TEST_F(ModalRouteTest, AClickMeantForThePageReachesItWhileTheDialogFadesOut) {
  Form form = openForm(pageButton_);
  ASSERT_TRUE(waitUntil([&] { return form.handle->route()->covering(); }));
  click(pageButton_);
  EXPECT_EQ(pageClicks_, 0);
  form.handle->close(1);
  ASSERT_EQ(overlay_.modalCount(), 1);  // still fading out
  // There is no wait after close(), and the count above shows that the route is still in the
  // overlay. The click therefore gets past a route that is present but closing.
  click(pageButton_);
  EXPECT_EQ(pageClicks_, 1);
}

TEST_F(ModalRouteTest, ADialogOpensWithTheFocusInTheFieldItAsksFor) {
  Form form = openForm(pageButton_, true);
  ASSERT_TRUE(waitUntil([&] { return form.handle->route()->get_mapped(); }));
  pumpEvents();
  EXPECT_EQ(window_.get_focus(), form.field);  // not the button before it
  // Here the order is First, field, Second, so Tab from the field goes to Second, wraps round to
  // First and returns to the field.
  EXPECT_EQ(tabCycle(), (std::vector<Gtk::Widget*>{form.second, form.first, form.field}));
}

TEST_F(ModalRouteTest, AClosedDialogAndItsRouteAreFreed) {
  // Closing with an answer and dismissing with Escape must both release the widgets.
  for (bool dismissed : {false, true}) {
    auto* label = Gtk::manage(new Gtk::Label("Gone soon"));
    auto handle = showAppDialog<int>(
        pageButton_, [label](DialogHandle<int>&) { return label; }, [](std::optional<int>) {});
    Finalized content(*label);
    Finalized route(*handle->route());
    ASSERT_TRUE(waitUntil([&] { return handle->route()->covering(); }));
    if (dismissed)
      pressKey(GDK_KEY_Escape);
    else
      handle->close(1);
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
    // Lets releases that were put off to the main loop run. `handle` is still held at this point,
    // so the checks also show that a handle does not keep its route alive.
    pumpEvents();
    EXPECT_TRUE(content.done);
    EXPECT_TRUE(route.done);
  }
}

// A page that closes its dialog when it goes, as a module's options menu does.
class PageClosingItsDialog : public Gtk::Box {
 public:
  ~PageClosingItsDialog() override {
    // isOpen() keeps a dialog that has already been answered from being closed again; std::nullopt
    // is the answer of a dismissed one.
    if (dialog && dialog->isOpen()) dialog->close(std::nullopt);
  }
  std::shared_ptr<DialogHandle<int>> dialog;
};

TEST_F(ModalRouteTest, ARouteClosedWhileItsWindowIsTornDownGoesAtOnce) {
  int criticals = 0;
  // GLib handlers are set per log domain, so the default domain and "Gtk" get one each. Both add
  // warnings as well as criticals to one counter.
  const guint logHandler = g_log_set_handler(
      nullptr, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &criticals);
  const guint gtkHandler = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &criticals);
  // The window is on the heap so that the test can choose the moment it is destroyed; its managed
  // children go with it.
  auto* window = new Gtk::Window();
  window->set_default_size(400, 300);
  auto* overlay = Gtk::manage(new AppOverlay());
  auto* page = Gtk::manage(new PageClosingItsDialog());
  auto* opener = Gtk::manage(new Gtk::Button("Sort"));
  page->pack_start(*opener, false, false);
  window->add(*overlay);
  overlay->pushRoute(*page);
  ASSERT_TRUE(showAndWait(*window));
  // Gives the dialog a widget to return the focus to, one that is itself being destroyed when the
  // dialog closes.
  opener->grab_focus();
  std::vector<std::optional<int>> answers;
  page->dialog = showAppDialog<int>(
      *opener, [](DialogHandle<int>&) { return Gtk::manage(new Gtk::Label("Open")); },
      [&](std::optional<int> answer) { answers.push_back(answer); });
  ASSERT_TRUE(waitUntil([&] { return page->dialog->route()->covering(); }));

  // This takes the managed page with it, and the page's destructor closes the dialog in the middle
  // of the teardown. `page`, `overlay` and `opener` must not be used from here on.
  delete window;
  pumpEvents();
  // The handlers point at the local counter, so they have to go before the test returns.
  g_log_remove_handler(nullptr, logHandler);
  g_log_remove_handler("Gtk", gtkHandler);
  // Exactly one empty answer: the result callback must be neither skipped nor run twice.
  EXPECT_EQ(answers, (std::vector<std::optional<int>>{std::nullopt}));
  EXPECT_EQ(criticals, 0);
}

}  // namespace
}  // namespace quorvel::testing
