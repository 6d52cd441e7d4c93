// The documents left menu: its entries and folder texts, the owner's folder menu, Add folder,
// renaming, archiving with its snack bar and the tag filter.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/models/app_module.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/list_background_picker.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/views/documents/document_parts.h"
#include "app/ui/views/documents/documents_ai_tools_sheet.h"
#include "app/ui/views/documents/documents_left_menu.h"
#include "app/ui/views/documents/documents_tag_picker_dialog.h"
#include "tests/ui/documents/documents_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;

// Tests the documents left menu on its own, without the documents page beside it. start() builds
// the menu over the documents and projects holders and wires its hooks to a counter and a list of
// panel names, so a test can tell how often the menu reported a choice and which panel it asked
// for. Tests click entries or call the menu's methods, answer the dialog that opens, then compare
// the holder, the stored list and the highlighted entry. Since view_ stays null here, base helpers
// that go through the page, such as add(), cannot be used.
class DocumentsLeftMenuTest : public DocumentsViewTest {
 protected:
  void TearDown() override {
    // The menu refers to the holders that the base TearDown() destroys, so it has to leave the
    // page and go first.
    if (menu_) page_.remove(*menu_);
    menu_.reset();
    DocumentsViewTest::TearDown();
  }
  DocumentsLeftMenu& start() {
    startDocuments();
    DocumentsLeftMenuHooks hooks;
    // Counts the menu's reports that something was chosen; tests compare the running total.
    hooks.itemChosen = [this] { ++chosen_; };
    hooks.aiPending = &aiPending_;
    hooks.showToday = [this] { opened_.push_back("today"); };
    hooks.showSearch = [this] { opened_.push_back("search"); };
    menu_ =
        std::make_unique<DocumentsLeftMenu>(*documents_, *projects_, catalog_, std::move(hooks));
    page_.pack_start(*menu_, true, true);
    pumpEvents();
    return *menu_;
  }
  // Reads the repository and not the holder's lists, so a deleted folder can still be looked up
  // and its deletedAt checked.
  DocumentListPtr list(const std::string& id) { return documents_->repository().getList(id); }
  std::vector<std::string> listNames() {
    std::vector<std::string> names;
    for (const auto& l : documents_->lists()) names.push_back(l->name);
    return names;
  }
  std::vector<std::string> modalChoices() {
    std::vector<std::string> names;
    if (!modal()) return names;
    // A std::function because the lambda calls itself. It visits parents before children, so the
    // names come out in the order of the widgets, and the style class leaves out other buttons
    // such as the header's.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* b = dynamic_cast<Gtk::Button*>(&w);
          b && b->get_visible() && b->get_style_context()->has_class("app-menu-choice"))
        names.push_back(accessibleName(*b));
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : c->get_children()) walk(*child);
    };
    walk(*modal());
    return names;
  }

  AiPendingChangeProvider aiPending_;
  std::unique_ptr<DocumentsLeftMenu> menu_;
  int chosen_ = 0;
  // Hides the base fixture's opened_, which collects document ids; here it holds the names of the
  // panels asked for.
  std::vector<std::string> opened_;
};

// One walk through the entries on a single menu, so later counts include earlier clicks: adding
// the folder and All Docs make 2, Search and Today bring chosen_ to 4.
TEST_F(DocumentsLeftMenuTest, EntriesSpeakOfFolders) {
  DocumentsLeftMenu& menu = start();
  EXPECT_EQ(menu.entryText(DocumentsLeftMenu::kAllDocs), "All Docs");
  EXPECT_EQ(menu.entryText(DocumentsLeftMenu::kTagView), "Tags");
  EXPECT_EQ(accessibleName(*menu.entry(DocumentsLeftMenu::kAddList)), "Add folder");
  for (auto key :
       {DocumentsLeftMenu::kToday, DocumentsLeftMenu::kSearch, DocumentsLeftMenu::kProjectView,
        DocumentsLeftMenu::kTagView, DocumentsLeftMenu::kAiTools})
    EXPECT_TRUE(menu.entry(key)->get_visible()) << key;

  // Add folder: the new folder is listed and selected; All Docs is no longer lit.
  menu.entry(DocumentsLeftMenu::kAddList)->clicked();
  answerPrompt(" Taxes ");
  ASSERT_TRUE(modalGone());
  // The prompt was answered with " Taxes ", so the stored name must have lost its outer blanks.
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Taxes"));
  const std::string taxes = documents_->lists().back()->id;
  EXPECT_EQ(documents_->selectedListId(), taxes);
  EXPECT_TRUE(menu.isHighlighted(taxes));
  EXPECT_FALSE(menu.isHighlighted(DocumentsLeftMenu::kAllDocs));
  menu.entry(DocumentsLeftMenu::kAllDocs)->clicked();
  // All Docs is the state without a selected list, not a list of its own.
  EXPECT_FALSE(documents_->selectedListId());
  EXPECT_TRUE(menu.isHighlighted(DocumentsLeftMenu::kAllDocs));
  EXPECT_EQ(chosen_, 2);
  // Search and Today open their panels and count as choices too (the drawer closes).
  menu.entry(DocumentsLeftMenu::kSearch)->clicked();
  menu.entry(DocumentsLeftMenu::kToday)->clicked();
  EXPECT_THAT(opened_, ElementsAre("search", "today"));
  EXPECT_EQ(chosen_, 4);

  // The owner's folder menu, then a folder shared with the user: only leaving it.
  EXPECT_EQ(accessibleName(*menu.listMoreButton(taxes)), "Folder options");
  menu.listMoreButton(taxes)->clicked();
  // The whole vector is compared, so the order of the choices counts and an extra one would fail.
  EXPECT_EQ(modalChoices(),
            (std::vector<std::string>{"Rename folder", "Share List", "List background",
                                      "Archive list", "Delete folder"}));
  dismiss();
  ASSERT_TRUE(modalGone());
  // Shared by the user: the people icon on its row (a folder shared with the user offers only
  // "Remove share", as every module's menu does).
  documents_->shareList(taxes, "ana@example.com");
  pumpEvents();
  // The badge marks a folder the user shares out, the chip one shared with the user; the owner
  // must see just the first.
  EXPECT_TRUE(menu.showsOwnerBadge(taxes));
  EXPECT_FALSE(menu.showsSharedChip(taxes));

  // AI Tools: the documents tools, never shown as chosen.
  menu.entry(DocumentsLeftMenu::kAiTools)->clicked();
  ASSERT_TRUE(waitUntil([&] { return modal() && findIn<DocumentsAIToolsSheet>(*modal()); }));
  EXPECT_FALSE(menu.isHighlighted(DocumentsLeftMenu::kAiTools));
  dismiss();
  ASSERT_TRUE(modalGone());
}

TEST_F(DocumentsLeftMenuTest, SearchLeadsTheBottomEntriesAndEveryDialogWearsTheDocumentsColours) {
  DocumentsLeftMenu& menu = start();
  // Laid out once the window's frame comes, which a busy machine can hold back.
  ASSERT_TRUE(waitUntil(
      [&] { return menu.entry(DocumentsLeftMenu::kAiTools)->get_allocated_height() > 1; }));
  // Starts below zero so that a first entry at y 0 still passes; after that each entry must begin
  // strictly lower than the one before.
  int above = -1;
  for (auto key :
       {DocumentsLeftMenu::kSearch, DocumentsLeftMenu::kToday, DocumentsLeftMenu::kProjectView,
        DocumentsLeftMenu::kTagView, DocumentsLeftMenu::kAiTools}) {
    const int y = menu.entry(key)->get_allocation().get_y();
    EXPECT_GT(y, above) << key;
    above = y;
  }

  // Compared by address below: a dialog has to carry this very theme object, and an equal copy
  // would not pass.
  const TabTheme* documents = &TabThemes::resolve(
      ColorStyle::colored, appModuleIndex(AppModule::documents), UiTheme::instance().brightness());
  auto dialogTheme = [&] {
    auto* dialog = modal() ? findIn<AppDialog>(*modal()) : nullptr;
    // Null when no dialog is open or it has no theme. That can never equal the expected address,
    // so a missing dialog also fails the comparison.
    return dialog ? dialog->params().tabTheme : nullptr;
  };
  // Four different ways to open a dialog from the menu. The lambdas run inside the loop, so each
  // dialog opens after the previous one has gone.
  const std::vector<std::function<void()>> openers = {
      [&] { menu.chooseListBackground(inbox()); }, [&] { menu.shareList(inbox()); },
      [&] { menu.showTagView(); }, [&] { menu.listMoreButton(inbox())->clicked(); }};
  for (size_t i = 0; i < openers.size(); ++i) {
    openers[i]();
    // No wait here: these dialogs must be up as soon as the opener returns, while the tools sheet
    // further down is waited for.
    ASSERT_NE(modal(), nullptr) << i;
    EXPECT_EQ(dialogTheme(), documents) << i;
    dismiss();
    ASSERT_TRUE(modalGone()) << i;
  }

  // The tools' icons wear the documents accent.
  menu.entry(DocumentsLeftMenu::kAiTools)->clicked();
  ASSERT_TRUE(waitUntil([&] { return modal() && findIn<DocumentsAIToolsSheet>(*modal()); }));
  auto* sparkle =
      findIn<AppIcon>(*modal(), [](AppIcon& icon) { return icon.iconName() == "auto_awesome"; });
  ASSERT_NE(sparkle, nullptr);
  EXPECT_EQ(sparkle->iconColor(), documentsTabTheme().accent);
  dismiss();
  ASSERT_TRUE(modalGone());
}

TEST_F(DocumentsLeftMenuTest, FolderEditsReachTheHolderAndSameOrBlankNamesStoreNothing) {
  DocumentsLeftMenu& menu = start();
  const std::string inbox = documents_->lists().front()->id;
  const std::string id = documents_->createList("Taxes")->id;
  // Lets the menu take in the folder that was created behind it through the holder.
  pumpEvents();
  // The first input equals the current name, the second is blank once trimmed; both must close the
  // prompt and leave the folder as it was.
  for (const char* typed : {"Taxes", "   "}) {
    SCOPED_TRACE(typed);
    const int64_t version = list(id)->version;
    menu.renameList(id);
    answerPrompt(typed);
    ASSERT_TRUE(modalGone());
    EXPECT_EQ(list(id)->name, "Taxes");
    // An unchanged version shows that nothing was written, which the name alone could not tell
    // when the same name is typed.
    EXPECT_EQ(list(id)->version, version);
  }
  menu.renameList(id);
  answerPrompt("Taxes 2025");
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(list(id)->name, "Taxes 2025");

  menu.applyListOption(id, ListMenuOption::background);
  auto* picker = findIn<ListBackgroundPickerView>(*modal());
  ASSERT_NE(picker, nullptr);
  picker->swatch(5)->clicked();
  ASSERT_TRUE(modalGone());
  // The stored key is the number of the swatch, 5 in and 5 out.
  EXPECT_EQ(list(id)->backgroundColorKey, 5);

  // Archived: the selection moves, the snack bar stays and brings it back.
  documents_->selectList(id);
  menu.applyListOption(id, ListMenuOption::archive);
  EXPECT_THAT(listNames(), ElementsAre("Inbox"));
  // The archived folder was the selected one, so the selection has to fall back to a list that is
  // still shown.
  EXPECT_EQ(documents_->selectedListId(), inbox);
  const SnackBar* bar = overlay_.snackBars().current();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->persist);
  overlay_.snackBars().actionButton()->clicked();
  // The snack bar's action undoes the archiving, and the folder returns to its place after Inbox.
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Taxes 2025"));

  menu.deleteList(id);
  ASSERT_NE(modal(), nullptr);
  EXPECT_NE(findIn<Gtk::Label>(*modal(),
                               [](Gtk::Label& l) {
                                 return l.get_text() == "Delete this folder and all its files?";
                               }),
            nullptr);
  press(l10n().dialogOk());
  ASSERT_TRUE(modalGone());
  // Deleting marks the folder and keeps its record, so list(id) still finds it.
  EXPECT_TRUE(list(id)->deletedAt.has_value());
}

TEST_F(DocumentsLeftMenuTest, TheTagFilterChangesOnlyOnOk) {
  DocumentsLeftMenu& menu = start();
  const std::string tag = documents_->createTag("2025")->id;
  const std::string other = documents_->createTag("home")->id;
  const std::string taxes = documents_->createList("Taxes")->id;
  pumpEvents();
  struct Case {
    const char* what;
    std::vector<std::string> tick;
    bool ok;
    std::vector<std::string> filter;
  };
  // The cases build on each other and must keep this order. The first leaves {tag}; the second
  // ticks another tag, but Cancel must keep {tag}; the third opens with that tag ticked, so
  // toggling it unticks it and OK stores an empty filter.
  const std::vector<Case> cases = {
      {"OK with one", {tag}, true, {tag}},
      {"Cancel", {other}, false, {tag}},
      {"OK with none", {tag}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu.entry(DocumentsLeftMenu::kTagView)->clicked();
    auto* picker = findIn<TagPickerDialog>(*modal());
    ASSERT_NE(picker, nullptr);
    EXPECT_NE(
        findIn<Gtk::Label>(*modal(), [](Gtk::Label& l) { return l.get_text() == "All Tags"; }),
        nullptr);
    EXPECT_LE(picker->get_width(), DocumentsTagsSheet::kMaxWidth);
    expectTagChipsHugTheirText({"2025", "home"});
    // toggle() flips a tick and does not set it, so the outcome depends on the picker opening with
    // the current filter.
    for (const auto& id : c.tick) picker->toggle(id);
    if (c.ok)
      picker->confirm();
    else
      press(l10n().dialogCancel());
    ASSERT_TRUE(modalGone());
    EXPECT_EQ(documents_->tagFilter(), c.filter);
    EXPECT_FALSE(documents_->selectedListId());
    // Exactly one of the two entries is lit: Tags while a filter is set, All Docs once it is
    // empty.
    EXPECT_EQ(menu.isHighlighted(DocumentsLeftMenu::kTagView), !c.filter.empty());
    EXPECT_EQ(menu.isHighlighted(DocumentsLeftMenu::kAllDocs), c.filter.empty());
  }
  // A click outside changes nothing either.
  menu.listButton(taxes)->clicked();
  menu.entry(DocumentsLeftMenu::kTagView)->clicked();
  findIn<TagPickerDialog>(*modal())->toggle(tag);
  dismiss();
  ASSERT_TRUE(modalGone());
  // The tag was ticked before the click outside, so the empty filter shows that ticks stay inside
  // the dialog until OK. The folder chosen before must also still be selected.
  EXPECT_TRUE(documents_->tagFilter().empty());
  EXPECT_EQ(documents_->selectedListId(), taxes);
}

}  // namespace
}  // namespace quorvel::testing
