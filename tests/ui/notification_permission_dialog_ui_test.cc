/*
 * Opens the notification permission prompt over a window, checks its texts and its answers, and
 * checks that a tap outside leaves it open. open() clears the last result, shows the prompt and
 * searches the top modal for its dialog. The prompt's callback stores the result in the fixture,
 * where the tests wait for it.
 */
#include "app/ui/components/notifications/notification_permission_dialog.h"

#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/components/common/modal_route.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using Result = NotificationPermissionPromptResult;

// Walks the tree depth first and appends to texts without clearing it.
void collectLabels(Gtk::Widget& root, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) texts.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) collectLabels(*child, texts);
}

// Returns the first dialog met depth first, root included, or null if there is none.
AppDialog* findDialog(Gtk::Widget& root) {
  if (auto* dialog = dynamic_cast<AppDialog*>(&root)) return dialog;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (AppDialog* found = findDialog(*child)) return found;
  return nullptr;
}

class NotificationPermissionDialogUiTest : public OverlayWindowTest {
 protected:
  AppDialog* open() {
    // One test opens the prompt several times, and a flag left set would end the next wait at
    // once.
    answer = std::nullopt;
    answered = false;
    showNotificationPermissionDialog(pageButton_, catalog_, [this](std::optional<Result> value) {
      answer = value;
      answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
    Gtk::Widget* top = overlay_.topModal();
    return top ? findDialog(*top) : nullptr;
  }
  CatalogHolder catalog_{"en"};
  // Members: the dialog may still answer while the fixture closes it.
  std::optional<Result> answer;
  // Kept apart from answer, because the callback may also deliver an empty value.
  bool answered = false;
};

TEST_F(NotificationPermissionDialogUiTest, ShowsTheExplanationAndEachButtonAnswers) {
  const AppLocalizations& l10n = catalog_.l10n();
  // The number is the button's index in the dialog's actions.
  const std::vector<std::pair<int, Result>> buttons = {
      {0, Result::never}, {1, Result::dismiss}, {2, Result::allow}};
  for (const auto& [index, expected] : buttons) {
    AppDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> texts;
    collectLabels(*dialog, texts);
    for (const std::string& text :
         {l10n.notificationPermissionTitle(), l10n.notificationPermissionMessage(),
          l10n.notificationPermissionUsesIntro(), l10n.notificationPermissionUseReminders(),
          l10n.notificationPermissionUseSharedLists(), l10n.notificationPermissionUseWhenClosed(),
          l10n.notificationPermissionFooter()}) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    // Asserted before the actions are indexed below.
    ASSERT_EQ(dialog->params().actions.size(), 3u);
    EXPECT_EQ(dialog->params().actions[2]->get_accessible()->get_name(),
              l10n.notificationPermissionAllow());
    expectTabCyclesIn(*dialog);
    static_cast<Gtk::Button*>(dialog->params().actions[index])->clicked();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(answer, expected);
    // The old dialog must be gone before the next round, since open() waits for a modal count of 1
    // and would otherwise accept this one.
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  }
}

TEST_F(NotificationPermissionDialogUiTest, AClickOutsideDoesNotCloseIt) {
  ASSERT_NE(open(), nullptr);
  // Calls the barrier's handler directly, in place of a pointer click.
  dynamic_cast<ModalRoute&>(*overlay_.topModal()).barrierTapped();
  pumpEvents();
  EXPECT_FALSE(answered);
  EXPECT_EQ(overlay_.modalCount(), 1);
}

}  // namespace
}  // namespace quorvel::testing
