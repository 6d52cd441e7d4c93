#include <gdk/gdkkeysyms.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/shell/shell_style.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// One set of commands reached from a menu, a top-bar button and the keyboard.
class ActionsTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    actions_.add(
        "rename", [this] { ran_.push_back("rename"); }, "<Control>r");
    actions_.addToggle("pin", false, [this](bool on) { ran_.push_back(on ? "pin" : "unpin"); });
    actions_.add(
        "delete", [this] { ran_.push_back("delete"); }, "<Control><Shift>d");
    actions_.attach(page_);
    renameButton_ = AppButton::forAction("Rename", actions_.detailed("rename"));
    page_.pack_start(*renameButton_, false, false);
    renameButton_->show();
    pumpEvents();
  }

  std::vector<MenuEntry> entries() {
    return {{.action = "list.rename", .label = "Rename", .icon = "edit"},
            {.action = "list.pin", .label = "Pinned"},
            MenuEntry::separator(),
            {.label = "More", .children = {{.action = "list.delete", .label = "Delete"}}}};
  }

  void choose(AppMenu& menu, const std::string& action) {
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu.menu().gobj()),
                                 GTK_WIDGET(menu.item(action)->gobj()), TRUE);
    pumpEvents();
  }

  AppActions actions_{"list"};
  AppButton* renameButton_ = nullptr;
  std::vector<std::string> ran_;
};

TEST_F(ActionsTest, MenuEntriesRunTheCommandsAndFollowTheirState) {
  auto menu = AppMenu::popupAtWidget(pageButton_, entries());
  ASSERT_TRUE(waitUntil([&] { return menu->menu().get_mapped(); }));
  ASSERT_NE(menu->item("list.delete"), nullptr);  // in the sub-menu
  auto* pin = dynamic_cast<Gtk::CheckMenuItem*>(menu->item("list.pin"));
  ASSERT_NE(pin, nullptr);
  EXPECT_FALSE(pin->get_active());
  EXPECT_EQ(accessibleRole(*pin), ATK_ROLE_CHECK_MENU_ITEM);
  EXPECT_EQ(accessibleName(*menu->item("list.rename")), "Rename");

  // Disabled while the menu is open: the entry follows at once and cannot run it.
  actions_.setEnabled("rename", false);
  EXPECT_FALSE(menu->item("list.rename")->get_sensitive());
  gtk_menu_item_activate(GTK_MENU_ITEM(menu->item("list.rename")->gobj()));
  EXPECT_TRUE(ran_.empty());
  actions_.setEnabled("rename", true);
  EXPECT_TRUE(menu->item("list.rename")->get_sensitive());

  choose(*menu, "list.pin");
  EXPECT_EQ(ran_, (std::vector<std::string>{"pin"}));

  // The next menu shows the new state; an entry without a provider is disabled.
  std::vector<MenuEntry> more = entries();
  more.push_back({.action = "other.thing", .label = "Elsewhere"});
  auto second = AppMenu::popupAtWidget(pageButton_, more);
  EXPECT_TRUE(dynamic_cast<Gtk::CheckMenuItem*>(second->item("list.pin"))->get_active());
  EXPECT_FALSE(second->item("other.thing")->get_sensitive());
  second->close();
  pumpEvents();
}

// A screen reader hears which entry of a choice is the current one; plain commands stay plain.
TEST_F(ActionsTest, AChoiceTellsItsCurrentEntryToAssistiveTechnology) {
  ShellStyle style;
  auto menu = AppMenu::popupAtWidget(
      pageButton_, {{.action = "list.rename", .label = "Current", .selected = true},
                    {.action = "list.delete", .label = "Other", .selected = false}});
  ASSERT_TRUE(waitUntil([&] { return menu->menu().get_mapped(); }));
  auto checked = [](Gtk::Widget* item) {
    AtkStateSet* states = atk_object_ref_state_set(item->get_accessible()->gobj());
    const bool on = atk_state_set_contains_state(states, ATK_STATE_CHECKED);
    g_object_unref(states);
    return on;
  };
  for (const char* action : {"list.rename", "list.delete"})
    EXPECT_EQ(accessibleRole(*menu->item(action)), ATK_ROLE_CHECK_MENU_ITEM) << action;
  EXPECT_TRUE(checked(menu->item("list.rename")));
  EXPECT_FALSE(checked(menu->item("list.delete")));
  EXPECT_TRUE(menu->item("list.rename")->get_style_context()->has_class("selected"));
  // The current entry shows by colour and weight: no room is kept for a check mark.
  for (const char* action : {"list.rename", "list.delete"}) {
    gint toggle = -1;
    gtk_menu_item_toggle_size_request(GTK_MENU_ITEM(menu->item(action)->gobj()), &toggle);
    EXPECT_EQ(toggle, 0) << action;
  }

  // Choosing still runs the command, once, whatever the item's own toggle did.
  choose(*menu, "list.delete");
  EXPECT_EQ(ran_, (std::vector<std::string>{"delete"}));
}

TEST_F(ActionsTest, ButtonsAndShortcutsShareTheEnabledState) {
  EXPECT_TRUE(renameButton_->get_sensitive());
  EXPECT_EQ(accessibleName(*renameButton_), "Rename");
  renameButton_->clicked();
  pageButton_.grab_focus();
  pressKey(GDK_KEY_r, GDK_CONTROL_MASK);
  pressKey(GDK_KEY_D, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  pressKey(GDK_KEY_r);  // no modifier: not the shortcut
  EXPECT_EQ(ran_, (std::vector<std::string>{"rename", "rename", "delete"}));

  actions_.setEnabled("rename", false);
  pumpEvents();
  EXPECT_FALSE(renameButton_->get_sensitive());
  pressKey(GDK_KEY_r, GDK_CONTROL_MASK);
  EXPECT_FALSE(actions_.activate("rename"));
  EXPECT_EQ(ran_.size(), 3u);
  EXPECT_FALSE(actions_.accelLabel("rename").empty());
  EXPECT_TRUE(actions_.accelLabel("pin").empty());
}

}  // namespace
}  // namespace quorvel::testing
