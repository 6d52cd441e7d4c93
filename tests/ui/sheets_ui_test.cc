/*
 * Drives the app's modal sheets, prompts, pickers, tile grids, pull gesture and menu panels
 * through real GTK widgets and checks what the user would see or get back. The modal tests open a
 * dialog on the fixture's page, reach its widgets through the top modal of the overlay, and record
 * the answer in fixture fields that the assertions read. A closed dialog answers at once but
 * leaves the overlay later, so tests wait on the modal count before they open or look up the next
 * one. Grids and panels need no overlay and are built directly, some of them without a window.
 */
#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/defines/app_theme.h"
#include "app/defines/task_colors.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/tile_grids.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/emoji_sheet.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/shell/project_view_entry.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing::sheets_test {
namespace {

using namespace quorvel::ui;

// Depth-first search that tests the root itself before its children, so the first match in child
// order wins. An empty match accepts the first widget of type T. Null means nothing in the tree
// fits.
template <typename T>
T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child, match)) return found;
  return nullptr;
}

// Compares the full label text, so the name given must be exactly what the catalog's language
// shows. Null when no button carries it.
Gtk::Button* buttonNamed(Gtk::Widget& root, const std::string& label) {
  return findWidget<Gtk::Button>(root, [&](Gtk::Button& b) { return b.get_label() == label; });
}

class SheetsTest : public OverlayWindowTest {
 protected:
  // Dereferences the overlay's top entry, so a modal must be open. With a confirmation over a
  // sheet this is the confirmation, not the sheet.
  Gtk::Widget& topModal() { return *overlay_.topModal(); }
  // The reference cast throws std::bad_cast if the top modal is not a ModalRoute, which fails the
  // test instead of passing silently.
  void barrierTapOnTop() { dynamic_cast<ModalRoute&>(topModal()).barrierTapped(); }

  // Fixed to English because the tests find buttons and compare hints by their English text.
  CatalogHolder catalog_{"en"};
};

// One sheet with a close button; the save action answers what the test says.
class DetailSheetTest : public SheetsTest {
 protected:
  // Can be called again while earlier sheets are open. The handle, frame, button and closeSheet_
  // then refer to the newest sheet, while saves_ keeps counting across all of them. Without a save
  // action params.save stays empty, which the frame treats as having no way to keep the changes.
  void open(bool withSave = true) {
    DetailSheetFrame::Params params;
    params.hasChanges = [this] { return changed_; };
    if (withSave)
      params.save = [this](std::function<void(DetailSheetSaveResult)> done) {
        // Counted before the throw and before a held answer, so saves_ is the number of attempts,
        // not of successes.
        ++saves_;
        if (saveThrows_) throw std::runtime_error("disk full");
        // Holding the callback keeps the save unfinished until the test calls pendingAnswer_,
        // which is how the busy state is reached.
        if (answerLater_) {
          pendingAnswer_ = done;
          return;
        }
        // saves_ has already been raised, hence the minus one. With three entries in answers_, the
        // first save takes answers_[0], the third answers_[2], and a fourth falls back to answer_.
        const DetailSheetSaveResult answer =
            saves_ <= static_cast<int>(answers_.size()) ? answers_[saves_ - 1] : answer_;
        // A successful save closes the sheet itself and only then reports, so done runs on a sheet
        // that has already answered.
        if (answer == DetailSheetSaveResult::saved) closeSheet_();
        done(answer);
      };
    params.tabTheme = &TabThemes::blue;
    params.catalog = &catalog_;
    handle_ = showDetailSheet<int>(
        pageButton_, std::move(params),
        [this](DialogHandle<int>& handle, const std::shared_ptr<DetailSheetFrame>& frame) {
          // The value 1 marks a close made by the save action. Every other way out leaves
          // closedWith_ empty, so the two can be told apart.
          closeSheet_ = [&handle] { handle.close(1); };
          frame_ = frame;
          button_ = Gtk::manage(new DetailSheetCloseButton(frame));
          // The plain close button is enough for most tests. Only the tint test needs a body with
          // a size and a colour, so tinted_ and tint_ must be set before open().
          if (!tinted_) return static_cast<Gtk::Widget*>(button_);
          button_->set_size_request(-1, 200);
          body_ = Gtk::manage(new DetailDialogBody(*button_, 400, 0.8, tint_));
          return static_cast<Gtk::Widget*>(body_);
        },
        [this, alive = alive_](std::optional<int> value) {
          // A sheet still open at the end is answered when the overlay goes, after this fixture.
          if (!*alive) return;
          closedWith_ = value;
          closed_ = true;
        });
  }
  // Runs before any member or the base class is destroyed. The close callback holds its own
  // reference to the flag, so it can still read it after the fixture is gone and return before
  // touching this.
  ~DetailSheetTest() override { *alive_ = false; }
  bool isOpen() const { return handle_->isOpen(); }

  bool changed_ = false;
  bool saveThrows_ = false;
  bool answerLater_ = false;
  DetailSheetSaveResult answer_ = DetailSheetSaveResult::saved;
  // The answers of the first saves, in turn; then `answer_`.
  std::vector<DetailSheetSaveResult> answers_;
  std::function<void(DetailSheetSaveResult)> pendingAnswer_;
  int saves_ = 0;
  std::function<void()> closeSheet_;
  std::shared_ptr<DialogHandle<int>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  DetailSheetCloseButton* button_ = nullptr;
  bool tinted_ = false;
  std::optional<color::Argb> tint_;
  DetailDialogBody* body_ = nullptr;
  std::optional<int> closedWith_;
  bool closed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Covers a tap, a long press and a tap on the barrier in turn, with changed_ left false. The wait
// at the end of each round keeps a sheet that is still leaving from being counted in the next one.
TEST_F(DetailSheetTest, WithoutChangesEveryWayOutClosesWithoutSavingOrAsking) {
  for (int way = 0; way < 3; ++way) {
    open();
    if (way == 0) button_->tap();
    if (way == 1) button_->longPress();
    if (way == 2) barrierTapOnTop();  // Escape takes the same path
    EXPECT_FALSE(isOpen()) << way;
    EXPECT_EQ(closedWith_, std::nullopt) << way;
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; })) << way;
  }
  EXPECT_EQ(saves_, 0);
}

// The colour of an item tints its sheet and nothing around it.
TEST_F(DetailSheetTest, ATintCoversTheSheetOnly) {
  // Restores the theme from a destructor because a failed ASSERT returns from the test early, and
  // the theme is shared by the whole process.
  struct RestoreTheme {
    AppTheme before = UiTheme::instance().targetTheme();
    ~RestoreTheme() { UiTheme::instance().setTheme(before); }
  } restoreTheme;
  tinted_ = true;
  const TaskColorScheme& red = *taskColorForKey(2);
  // The window as drawn, and one pixel of it as 0xRRGGBB.
  auto render = [&] {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window_.get_allocated_width(),
                                               window_.get_allocated_height());
    // Draws the window into memory, so the result does not depend on what the screen shows or on
    // other windows covering it.
    gtk_widget_draw(GTK_WIDGET(window_.gobj()), Cairo::Context::create(surface)->cobj());
    surface->flush();
    return surface;
  };
  auto pixel = [](const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    // The stride is in bytes, so it is applied to the byte pointer before the cast, and x then
    // counts whole 32-bit pixels. ARGB32 is stored in native byte order, which gives 0xAARRGGBB
    // whatever the machine, and the mask drops the alpha.
    return *(reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride()) +
             x) &
           0xFFFFFFu;
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UiTheme::instance().setTheme(dark ? darkThemeFor(AppThemeMode::dark, ThemeColor::blue)
                                      : lightThemeFor(AppThemeMode::light, ThemeColor::blue));
    // Read when open() builds the body, so the theme has to be switched first and the tint taken
    // from the new brightness.
    tint_ = red.forBrightness(UiTheme::instance().brightness());
    open();
    // The shot is taken once the opening fade has ended, however long a busy machine takes.
    ASSERT_TRUE(waitUntil([&] {
      // The route may not exist yet, so it is checked before use. A shot taken during the fade
      // would mix the sheet with the page behind it and give wrong colours.
      return handle_->route() && handle_->route()->animationValue() >= 1 &&
             handle_->route()->covering();
    }));
    pumpEvents();
    int x = 0, y = 0;
    ASSERT_TRUE(body_->translate_coordinates(window_, 0, 0, x, y));
    const int w = body_->get_allocated_width(), h = body_->get_allocated_height();
    // The picture and the body's geometry are taken while the sheet is open. The pixels are
    // checked after it has closed, when body_ must no longer be used.
    const auto shot = render();
    button_->tap();
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
    // Around the sheet (the window's corners, the strips left of it and above it) everything is
    // grey, page and barrier: no red cast from the tint there.
    for (auto [px, py] :
         {std::pair{2, 2}, std::pair{x / 2, y + h / 2}, std::pair{x + w / 2, y / 2},
          std::pair{x - 3, y + h / 2},
          std::pair{window_.get_allocated_width() - 3, window_.get_allocated_height() - 3}}) {
      const uint32_t p = pixel(shot, px, py);
      // On grey, red and green are equal, so their difference shows a red cast. The margin of 12
      // leaves room for a page that is not perfectly neutral.
      EXPECT_LT(static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((p >> 8) & 0xFF), 12)
          << px << "," << py;
    }
    // Sampled in the middle, 20 pixels above the lower edge, inside the sheet.
    const uint32_t tinted = pixel(shot, x + w / 2, y + h - 20);
    const color::Argb tone = dark ? red.dark : red.light;
    for (int shift : {16, 8, 0}) {
      const int got = static_cast<int>((tinted >> shift) & 0xFF);
      const int want = static_cast<int>((tone >> shift) & 0xFF);
      // The allowance is 0.18 * 255 + 2, about 48 steps of 255 per channel. The sheet therefore
      // has to come close to the tone without matching it exactly.
      EXPECT_NEAR(got, want, 0.18 * 255 + 2) << "channel " << shift;
    }
  }
}

// The first half lets the save succeed, so the sheet closes with 1. In the second the save is
// rejected: the sheet stays open and no question follows, unlike the answer nothing, which leads
// to a confirmation. saves_ is not reset between the halves, hence 2.
TEST_F(DetailSheetTest, CloseSavesAndBarrierTapSavesToo) {
  changed_ = true;
  open();
  button_->tap();
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(closedWith_, 1);  // the save action closed it
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));

  answer_ = DetailSheetSaveResult::rejected;
  open();
  barrierTapOnTop();
  EXPECT_EQ(saves_, 2);
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(overlay_.modalCount(), 1);  // nothing asked
}

// A long press never calls the save action, which the final count of 0 confirms. It only asks, and
// the sheet closes when the question is answered with the discard button.
TEST_F(DetailSheetTest, LongPressDiscardsAfterConfirmation) {
  changed_ = true;
  open();
  button_->longPress();
  ASSERT_EQ(overlay_.modalCount(), 2);
  Gtk::Button* keep = buttonNamed(topModal(), "Keep editing");
  ASSERT_NE(keep, nullptr);
  keep->clicked();
  EXPECT_TRUE(isOpen());

  button_->longPress();
  // The first confirmation may still be leaving when the second opens. Waiting for exactly two
  // modals, the sheet and one question, makes sure the button is looked up in the new one.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 2; }));
  buttonNamed(topModal(), "Discard changes")->clicked();
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(saves_, 0);
}

// The save action runs and answers that there is nothing to keep although changes were reported.
// Closing would then lose them, so the frame asks first. The barrier tap here hits the
// confirmation, which is on top, and not the sheet.
TEST_F(DetailSheetTest, NothingToSaveOffersToDiscard) {
  changed_ = true;
  answer_ = DetailSheetSaveResult::nothing;
  open();
  button_->tap();
  ASSERT_EQ(overlay_.modalCount(), 2);
  barrierTapOnTop();  // dismissing the confirmation keeps the sheet
  EXPECT_TRUE(isOpen());
  button_->tap();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 2; }));
  buttonNamed(topModal(), "Discard changes")->clicked();
  EXPECT_FALSE(isOpen());
}

// A held answer keeps the frame busy, and a tap, a long press and a barrier tap during that time
// start neither a second save nor a question. Any failure ends the busy state and shows a message,
// so the user can try again.
TEST_F(DetailSheetTest, BusyIgnoresRequestsAndAFailedSaveKeepsTheSheetOpen) {
  changed_ = true;
  answerLater_ = true;
  open();
  button_->tap();
  EXPECT_TRUE(frame_->busy());
  EXPECT_TRUE(button_->showsSpinner());
  button_->tap();
  button_->longPress();
  barrierTapOnTop();
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(overlay_.modalCount(), 1);

  pendingAnswer_(DetailSheetSaveResult::failed);
  EXPECT_FALSE(frame_->busy());
  EXPECT_FALSE(button_->showsSpinner());
  EXPECT_TRUE(isOpen());
  ASSERT_NE(overlay_.snackBars().current(), nullptr);
  EXPECT_EQ(overlay_.snackBars().current()->text, catalog_.l10n().detailSheetSaveFailed());
  // The done callback counts once per save. A late saved after failed must not close the sheet or
  // change its state.
  pendingAnswer_(DetailSheetSaveResult::saved);  // a second answer changes nothing
  EXPECT_TRUE(isOpen());

  // A save that throws is a failure too, and the sheet can be saved again afterwards.
  overlay_.snackBars().clear();
  answerLater_ = false;
  saveThrows_ = true;
  button_->tap();
  EXPECT_FALSE(frame_->busy());
  EXPECT_TRUE(isOpen());
  EXPECT_NE(overlay_.snackBars().current(), nullptr);
  saveThrows_ = false;
  button_->tap();
  EXPECT_FALSE(isOpen());
  // One held save, one that threw and one that succeeded. The three requests made while busy are
  // not among them.
  EXPECT_EQ(saves_, 3);
}

// With changes but no save action, even a barrier tap has to ask, since there is nowhere for the
// changes to go.
TEST_F(DetailSheetTest, WithoutSaveActionLeavingDiscards) {
  changed_ = true;
  open(false);
  barrierTapOnTop();
  ASSERT_EQ(overlay_.modalCount(), 2);
  buttonNamed(topModal(), "Discard changes")->clicked();
  EXPECT_FALSE(isOpen());
}

// Waits for the opening animation to end so that the value starts at 1. After windowClosing() the
// route is closing and no longer covers the page, yet the value is still exactly 1, which shows
// that no fade-out has started.
TEST_F(DetailSheetTest, TheWindowGoingSavesAnOpenSheetWhichClosesAtOnce) {
  changed_ = true;
  open();
  ASSERT_TRUE(waitUntil([&] { return handle_->route()->covering(); }));
  ModalRoute* route = handle_->route();
  overlay_.windowClosing();
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(closedWith_, 1);
  EXPECT_TRUE(route->closing());
  EXPECT_FALSE(route->covering());
  EXPECT_DOUBLE_EQ(route->animationValue(), 1) << "no fade-out on a window that goes";
}

// Four sheets are open, the one without a save action on top. In normal use failed would show a
// message and nothing would open a confirmation, but neither can be answered on a closing window.
// So the three saves run, each gets its own answer, and all four modals stay as they were.
TEST_F(DetailSheetTest, TheWindowGoingAsksNothingWhenNothingCanBeSaved) {
  // Saved newest first.
  answers_ = {DetailSheetSaveResult::failed, DetailSheetSaveResult::rejected,
              DetailSheetSaveResult::nothing};
  changed_ = true;
  for (int sheet = 0; sheet < 3; ++sheet) open();
  open(false);  // leaving it discards: nothing to keep
  overlay_.windowClosing();
  EXPECT_EQ(saves_, 3);
  EXPECT_EQ(overlay_.modalCount(), 4) << "no question or message opened";
  EXPECT_EQ(overlay_.snackBars().current(), nullptr);
}

class TextPromptTest : public SheetsTest {
 protected:
  Gtk::Entry* open(const std::string& initial = "") {
    TextPromptParams params;
    params.title = "New List";
    params.hint = "List name";
    params.initialValue = initial;
    // Cleared on each open because a dismissal answers with an empty optional, the same value
    // answer_ has before anything is answered. Only answered_ tells the two apart.
    answered_ = false;
    handle_ = showTextPromptDialog(pageButton_, params, catalog_, [this](auto value) {
      answer_ = value;
      answered_ = true;
    });
    return findWidget<Gtk::Entry>(topModal());
  }
  std::shared_ptr<DialogHandle<std::string>> handle_;
  std::optional<std::string> answer_;
  bool answered_ = false;
};

// Trimming also removes the no-break space U+00A0, so the padded text comes back as "Groceries".
// Blank text confirmed with OK answers an empty string, while Cancel and a barrier tap answer no
// value at all. Callers can thus tell an empty name from a dismissal.
TEST_F(TextPromptTest, AnswersTrimmedTextOrNone) {
  Gtk::Entry* field = open("Inbox");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->get_text(), "Inbox");
  // Focus arrives through the main loop some time after the dialog opens, so it is waited for
  // instead of checked at once.
  ASSERT_TRUE(waitUntil([&] { return field->is_focus(); }));
  EXPECT_EQ(field->get_input_hints() & Gtk::INPUT_HINT_UPPERCASE_WORDS,
            Gtk::INPUT_HINT_UPPERCASE_WORDS);
  field->set_text("  Groceries\u00a0 ");
  field->activate();
  EXPECT_EQ(answer_, "Groceries");

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  field = open();
  field->set_text("   ");
  buttonNamed(topModal(), "OK")->clicked();
  EXPECT_EQ(answer_, "");

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  open("x");
  buttonNamed(topModal(), "Cancel")->clicked();
  EXPECT_TRUE(answered_);
  EXPECT_EQ(answer_, std::nullopt);

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  open("x");
  barrierTapOnTop();
  EXPECT_TRUE(answered_);
  EXPECT_EQ(answer_, std::nullopt);
}

// The group sizes pin the order of the set as well as its total: 20 + 50 + 24 + 40 + 45 + 36 + 34
// = 249. The heart needs the selector U+FE0F to be drawn in colour, so it must be stored as two
// code points.
TEST(EmojiSet, GroupsCountsAndPresentationSelectors) {
  const auto& groups = emojiGroups();
  std::vector<std::size_t> counts;
  std::size_t total = 0;
  for (const auto& g : groups) {
    counts.push_back(g.emoji.size());
    total += g.emoji.size();
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{20, 50, 24, 40, 45, 36, 34}));
  EXPECT_EQ(total, 249u);
  EXPECT_EQ(groups[0].emoji[13], "\u2764\uFE0F");  // the red heart: two code points
  EXPECT_EQ(groups[0].emoji[19], "\u2615");        // coffee: one
  // 420 is 60 percent of 700. The same share of 1000 would be 600, but 520 is expected, so tall
  // windows hit a cap.
  EXPECT_EQ(emojiSheetHeight(700), 420);
  EXPECT_EQ(emojiSheetHeight(1000), 520);
}

class EmojiSheetTest : public SheetsTest {};

TEST_F(EmojiSheetTest, TapAnswersTheEmojiAndDismissAnswersNone) {
  // Starts with a value no picker would give, so a callback that never ran cannot pass for an
  // answer.
  std::optional<std::string> answer = "unset";
  showEmojiPicker(pageButton_, &TabThemes::blue, catalog_, [&](auto value) { answer = value; });
  auto* heart = findWidget<Gtk::Button>(
      topModal(), [](Gtk::Button& b) { return b.get_accessible()->get_name() == "\u2764\uFE0F"; });
  ASSERT_NE(heart, nullptr);
  heart->clicked();
  EXPECT_EQ(answer, "\u2764\uFE0F");

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  showEmojiPicker(pageButton_, &TabThemes::blue, catalog_, [&](auto value) { answer = value; });
  barrierTapOnTop();
  EXPECT_EQ(answer, std::nullopt);
}

class ProjectPickerTest : public SheetsTest {
 protected:
  // The adapters are registered before the store is initialised, and the provider loads only after
  // that, since its repository is built on the store.
  void SetUp() override {
    SheetsTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(store_));
    projects_->init();
  }

  ProjectPickerView* open(std::optional<std::string> selected,
                          std::vector<ProjectReferenceClearer> clearers = {}) {
    ProjectPickerParams params;
    params.selectedProjectId = std::move(selected);
    params.title = "Select project";
    params.noneLabel = "No project";
    handle_ = showProjectPickerDialog(
        pageButton_, params, ProjectPickerServices{*projects_, catalog_, std::move(clearers)},
        [this](auto value) {
          answer_ = value;
          answered_ = true;
        });
    return findWidget<ProjectPickerView>(topModal());
  }
  // Answers the name prompt on top.
  void typeName(const std::string& name) {
    // Acts on the top modal, which must be the name prompt. That is why the tests wait for the
    // modal count to fall back to 1 before they ask for the next name.
    auto* field = findWidget<Gtk::Entry>(topModal());
    ASSERT_NE(field, nullptr);
    field->set_text(name);
    field->activate();
  }
  // Presses OK on whatever is on top: the picker itself, or the question before a project is
  // deleted.
  void confirmOnTop() { buttonNamed(topModal(), "OK")->clicked(); }

  // Declared before the store and the provider, so the fake time is in place when they are built
  // and is removed only after both are destroyed.
  ScopedFakeTime time_;
  vurn::VurnImpl store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::shared_ptr<DialogHandle<ProjectSelectionResult>> handle_;
  // Stays empty after a dismissal. Choosing no project is a real answer, a ProjectSelectionResult
  // without an id.
  std::optional<ProjectSelectionResult> answer_;
  bool answered_ = false;
};

// Selecting a row only marks it, and the provider changes when OK is pressed. The entry then shows
// the choice in its accessible name and its style class. Choosing "All projects" clears the
// selection, whereas a dismissal leaves the earlier project in place.
TEST_F(ProjectPickerTest, TheProjectViewEntryOpensThePickerAndSelectsItsAnswer) {
  const std::string id = projects_->createProject("Garden")->id;
  auto* entry = Gtk::manage(
      new ProjectViewEntry(AppModule::notes, ProjectPickerServices{*projects_, catalog_, {}}));
  page_.pack_start(*entry, false, false);
  entry->show();
  EXPECT_EQ(accessibleName(*entry), "Project view");

  entry->clicked();
  auto* picker = findWidget<ProjectPickerView>(topModal());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->rowNames(), (std::vector<std::string>{"All projects", "Garden"}));
  picker->select(id);
  confirmOnTop();
  EXPECT_EQ(projects_->selectedProjectId(), id);
  EXPECT_EQ(accessibleName(*entry), "Garden");
  EXPECT_TRUE(entry->get_style_context()->has_class("selected"));

  // "All projects" clears the project view; a dismissal changes nothing.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  entry->clicked();
  barrierTapOnTop();
  EXPECT_EQ(projects_->selectedProjectId(), id);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  entry->clicked();
  findWidget<ProjectPickerView>(topModal())->select(std::nullopt);
  confirmOnTop();
  EXPECT_EQ(projects_->selectedProjectId(), std::nullopt);
  EXPECT_EQ(accessibleName(*entry), "Project view");
}

// Names are trimmed and compared without regard to case: "  Home " is stored as "Home", and "home"
// is then refused with a message. A new project is selected at once, and renaming it keeps its id,
// so the final answer still carries the id from the first step.
TEST_F(ProjectPickerTest, CreateRenameAndRefuseDuplicates) {
  ProjectPickerView* picker = open(std::string("gone"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedProjectId(), std::nullopt);  // a missing project reads as none

  picker->createProject();
  typeName("  Home ");
  ASSERT_EQ(projects_->projects().size(), 1u);
  const std::string id = projects_->projects()[0]->id;
  EXPECT_EQ(picker->selectedProjectId(), id);
  EXPECT_EQ(picker->rowNames(), (std::vector<std::string>{"No project", "Home"}));

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  picker->createProject();
  typeName("home");
  EXPECT_EQ(projects_->projects().size(), 1u);
  ASSERT_NE(overlay_.snackBars().current(), nullptr);
  EXPECT_EQ(overlay_.snackBars().current()->text, catalog_.l10n().projectNameExists());

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  picker->createProject();
  typeName("   ");  // blank: nothing created
  EXPECT_EQ(projects_->projects().size(), 1u);

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  picker->editProject(id);
  EXPECT_EQ(findWidget<Gtk::Entry>(topModal())->get_text(), "Home");
  typeName("Work");
  EXPECT_EQ(picker->rowNames(), (std::vector<std::string>{"No project", "Work"}));

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  confirmOnTop();
  ASSERT_TRUE(answered_);
  EXPECT_EQ(answer_, ProjectSelectionResult{id});
}

// The clearers log whether the project still exists when they are called, and both must see it.
// The project is removed only after the last done callback has run, so a module that is slow to
// drop its references never points at a missing project. The picker then falls back to no
// selection.
TEST_F(ProjectPickerTest, DeleteClearsEveryModuleBeforeTheProjectGoes) {
  const std::string id = projects_->createProject("Garden")->id;
  std::vector<std::string> log;
  std::function<void()> notesDone;  // the second module finishes later
  std::vector<ProjectReferenceClearer> clearers = {
      [&](const std::string& projectId, std::function<void()> done) {
        log.push_back("tasks " + projectId + (projects_->projectById(projectId) ? " kept" : ""));
        done();
      },
      [&](const std::string& projectId, std::function<void()> done) {
        log.push_back("notes " + projectId + (projects_->projectById(projectId) ? " kept" : ""));
        notesDone = std::move(done);
      },
  };
  ProjectPickerView* picker = open(id, clearers);
  picker->deleteProject(id);
  buttonNamed(topModal(), "Cancel")->clicked();  // cancelled: nothing happens
  EXPECT_TRUE(log.empty());

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  picker->deleteProject(id);
  confirmOnTop();
  EXPECT_EQ(log, (std::vector<std::string>{"tasks " + id + " kept", "notes " + id + " kept"}));
  EXPECT_NE(projects_->projectById(id), nullptr);  // still waiting for notes
  notesDone();
  EXPECT_EQ(projects_->projectById(id), nullptr);
  EXPECT_EQ(picker->selectedProjectId(), std::nullopt);
  EXPECT_EQ(picker->rowNames(), (std::vector<std::string>{"No project"}));

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  barrierTapOnTop();
  EXPECT_TRUE(answered_);
  EXPECT_EQ(answer_, std::nullopt);
}

}  // namespace
}  // namespace quorvel::testing::sheets_test

namespace quorvel::testing::sheets_test {
namespace {

using namespace quorvel::ui;

class GridsTest : public UiTest {};

TEST_F(GridsTest, TenThousandTilesBuildOnlyWhatIsInViewAndKeepWidgetsByKey) {
  Gtk::Window window;
  window.set_default_size(800, 600);
  int created = 0;
  std::vector<std::string> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back("item-" + std::to_string(i));
  // The second callback fills a tile from keys by index, so keys must already hold the new list
  // whenever setKeys() is called.
  UniformTileGrid grid(
      210,
      [&](std::size_t) {
        ++created;
        return Gtk::manage(new Gtk::Label());
      },
      [&](Gtk::Widget& w, std::size_t i) { dynamic_cast<Gtk::Label&>(w).set_text(keys[i]); });
  window.add(grid);
  grid.setKeys(keys);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitUntil([&] { return grid.builtCount() > 0; }));
  EXPECT_LT(grid.builtCount(), 40u);
  // The 10000 tiles stand in three columns, which gives 3334 rows. Each row takes 210 plus a gap
  // of 8, and the last has no gap after it: 3334 * 218 - 8 = 726804.
  EXPECT_NEAR(grid.contentHeight(), 3334 * 218 - 8, 1);
  Gtk::Widget* first = grid.widgetFor("item-0");
  ASSERT_NE(first, nullptr);

  // A new list that keeps the first key keeps its widget.
  keys.insert(keys.begin() + 1, "new");
  grid.setKeys(keys);
  EXPECT_EQ(grid.widgetFor("item-0"), first);
  EXPECT_NE(grid.widgetFor("new"), nullptr);

  // Far down, the widgets of the first rows are reused, not multiplied.
  const int before = created;
  // Puts row 2000 at the top. It holds indexes 6000 to 6002, and because "new" was inserted near
  // the front, item-6000 now sits at index 6001, in that row.
  grid.get_vadjustment()->set_value(218 * 2000);
  EXPECT_EQ(grid.widgetFor("item-0"), nullptr);
  EXPECT_NE(grid.widgetFor("item-6000"), nullptr);
  EXPECT_LT(created - before, 30);  // spares refilled, not thousands built
  EXPECT_LT(grid.builtCount(), 80u);
}

TEST_F(GridsTest, MosaicAndMasonryPlaceTheirTiles) {
  Gtk::Window window;
  window.set_default_size(600, 600);
  auto make = [](std::size_t) { return Gtk::manage(new Gtk::Label()); };
  MosaicGrid mosaic([](std::size_t i) { return static_cast<double>(i); }, {}, make, {});
  mosaic.setKeys({"a", "b", "c", "d"});
  mosaic.layoutFor(600);
  EXPECT_GT(mosaic.contentHeight(), 0);
  ColumnMasonry masonry([](std::size_t, double) { return 50.0; }, make, {});
  masonry.setKeys({"a", "b", "c"});
  masonry.layoutFor(600);
  // Every tile is 50 high with a gap of 8. The first column is 50 + 8 + 50 = 108 and the second,
  // holding only b, is 50. The content is as high as the taller column.
  EXPECT_EQ(masonry.contentHeight(), 50 + 8 + 50);  // two columns: a and c share the first
}

class PullTest : public SheetsTest {};

// The amounts add up within one pull: 2 shows nothing, 112 offers a sync, 232 a search, and
// pulling back by 50 to 182 offers the sync again. What counts is the hint at release, not the
// furthest point reached. The step is asked for through a callback, so changing the variable is
// enough to change the next pull.
TEST_F(PullTest, HintAndActionFollowThePull) {
  layout::PullSyncStep step = layout::PullSyncStep::ready;
  int syncs = 0, searches = 0;
  PullToSearchParams params;
  params.syncStep = [&] { return step; };
  params.syncRunning = [] { return false; };
  params.onSync = [&] { ++syncs; };
  params.onPrimary = [&] { ++searches; };
  Gtk::Label empty;  // an empty page can still be pulled
  PullToSearchWrapper wrapper(empty, false, params, catalog_);

  wrapper.beginPull();
  wrapper.pullBy(2);
  EXPECT_FALSE(wrapper.hintShown());
  wrapper.pullBy(110);
  EXPECT_TRUE(wrapper.hintShown());
  EXPECT_EQ(wrapper.hintLabel(), "Release to sync");
  EXPECT_EQ(wrapper.hintIcon(), "sync");
  wrapper.pullBy(120);
  EXPECT_EQ(wrapper.hintLabel(), "Release to search");
  EXPECT_EQ(wrapper.hintIcon(), "search");
  wrapper.pullBy(-50);
  EXPECT_EQ(wrapper.hintLabel(), "Release to sync");
  wrapper.releasePull();
  EXPECT_EQ(syncs, 1);
  EXPECT_FALSE(wrapper.hintShown());

  step = layout::PullSyncStep::busy;  // cooling down: shown, but letting go does nothing
  wrapper.beginPull();
  wrapper.pullBy(150);
  EXPECT_EQ(wrapper.hintLabel(), "Synced moments ago");
  EXPECT_EQ(wrapper.hintIcon(), "cloud_done");
  wrapper.releasePull();
  EXPECT_EQ(syncs, 1);

  step = layout::PullSyncStep::unavailable;  // signed out: a short pull searches
  wrapper.beginPull();
  wrapper.pullBy(120);
  EXPECT_EQ(wrapper.hintLabel(), "Release to search");
  wrapper.releasePull();
  EXPECT_EQ(searches, 1);
}

// The chip sits below the floating top bar on its own background; a page without a search
// action never promises one.
TEST_F(PullTest, TheHintSitsBelowTheTopBarAndOffersOnlyWhatThePageHas) {
  struct RestoreTheme {
    AppTheme before = UiTheme::instance().targetTheme();
    ~RestoreTheme() { UiTheme::instance().setTheme(before); }
  } restoreTheme;
  UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
  layout::PullSyncStep step = layout::PullSyncStep::ready;
  PullToSearchParams params;
  params.syncStep = [&] { return step; };
  params.syncRunning = [] { return false; };
  params.onSync = [] {};
  Gtk::Label empty;
  TopBarOverlap overlap(56);
  PullToSearchWrapper wrapper(empty, false, params, catalog_);
  overlap.add(wrapper);
  page_.pack_start(overlap, true, true);
  overlap.show_all();
  ASSERT_TRUE(waitUntil([&] { return wrapper.get_realized(); }));

  wrapper.beginPull();
  wrapper.pullBy(120);
  EXPECT_EQ(wrapper.hintLabel(), "Release to sync");
  // The bar is 56 high and the chip keeps a gap of 8 below it, so it starts at 64.
  EXPECT_EQ(wrapper.hintChip().get_margin_top(), 56 + 8);
  GdkRGBA fill{};
  GdkRGBA* painted = nullptr;
  // GTK returns a newly allocated colour here that the caller must free, so it is copied into fill
  // first. The alpha check makes sure the chip hides the page behind it.
  gtk_style_context_get(wrapper.hintChip().get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL,
                        "background-color", &painted, nullptr);
  ASSERT_NE(painted, nullptr);
  fill = *painted;
  gdk_rgba_free(painted);
  EXPECT_GT(fill.alpha, 0.99);
  wrapper.pullBy(120);  // the long pull would search, and there is no search here
  EXPECT_FALSE(wrapper.hintShown());
  wrapper.releasePull();

  step = layout::PullSyncStep::unavailable;  // signed out: nothing at all to arm
  wrapper.beginPull();
  wrapper.pullBy(120);
  EXPECT_FALSE(wrapper.hintShown());
  wrapper.releasePull();
  // Both widgets live on the stack and not under GTK's management, so the wrapper is taken out of
  // its parent before they are destroyed.
  overlap.remove();
}

// A page drops its wrapper when its content changes (a list emptied by a sync); a wheel pull
// waiting for its pause must go with it. The wrapper lives in memory the test keeps and fills
// once the wrapper is gone: a late release would touch it (and crash on what it reads there).
TEST_F(PullTest, APageWithoutAnActionOfItsOwnOpensTheSearchSetOverIt) {
  int searches = 0;
  PullToSearchParams params;
  params.allowSync = false;
  Gtk::Label empty;
  Gtk::Box scope;
  PullToSearchWrapper wrapper(empty, false, params, catalog_);
  scope.pack_start(wrapper, true, true);
  // Set after the wrapper was built and placed in the box. The wrapper has no action of its own,
  // so the pull has to reach the one attached to the widget around it.
  setPullSearch(scope, [&] { ++searches; });

  wrapper.beginPull();
  wrapper.pullBy(120);
  EXPECT_TRUE(wrapper.hintShown());
  EXPECT_EQ(wrapper.hintLabel(), "Release to search");
  wrapper.releasePull();
  EXPECT_EQ(searches, 1);
  scope.remove(wrapper);
}

TEST_F(PullTest, AWheelPullEndsWithItsWrapper) {
  int searches = 0;
  PullToSearchParams params;
  params.allowSync = false;
  params.onPrimary = [&] { ++searches; };
  Gtk::Label empty;
  alignas(PullToSearchWrapper) std::array<unsigned char, sizeof(PullToSearchWrapper)> storage;
  // Built in the test's own memory so that the destructor can be called by hand while the bytes
  // stay readable. There is no delete, because the array owns the storage.
  auto* wrapper = new (storage.data()) PullToSearchWrapper(empty, false, params, catalog_);
  page_.pack_start(*wrapper, true, true);
  wrapper->show_all();
  ASSERT_TRUE(waitUntil([&] { return wrapper->get_realized(); }));
  wheelUp(*wrapper, 4);
  ASSERT_GT(wrapper->gesture().distance(), 0);

  wrapper->~PullToSearchWrapper();
  storage.fill(1);
  // The condition is never true, so the main loop runs for the full 400 ms and a release still
  // waiting for its pause would get its chance to fire. Any byte it changed would no longer be 1.
  waitUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_EQ(searches, 0);
  EXPECT_TRUE(std::all_of(storage.begin(), storage.end(), [](unsigned char b) { return b == 1; }));
}

}  // namespace
}  // namespace quorvel::testing::sheets_test

namespace quorvel::testing::sheets_test {
namespace {

using namespace quorvel::ui;

TEST(MenuHeaderTexts, NameOverEmailElseEmailElseTitle) {
  struct Case {
    std::string name, email;
    HeaderTexts expected;
  };
  // Both texts are trimmed before the choice is made, so a name of blanks counts as missing and
  // the email moves up to the first line. The second line is used only when both are present.
  const std::vector<Case> cases = {
      {" Ada ", "ada@example.org ", {"Ada", "ada@example.org"}},
      {"   ", "ada@example.org", {"ada@example.org", std::nullopt}},  // blanks are no name
      {"Ada", "", {"Ada", std::nullopt}},
      {"", "", {"Quorvel", std::nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(leftMenuHeaderTexts(c.name, c.email, "Quorvel"), c.expected) << c.name;
}

class PanelsTest : public UiTest {
 protected:
  CatalogHolder catalog_{"en"};
};

// The section hides itself while it has no lists, and also when the menu closes, even though its
// lists remain. Buttons are addressed by position, so index 1 is the second list and reports the
// id "2".
TEST_F(PanelsTest, ArchivedSectionStartsCollapsedAndBringsListsBack) {
  std::vector<std::string> brought;
  ArchivedListsSection section(catalog_, &TabThemes::blue,
                               [&](const std::string& id) { brought.push_back(id); });
  EXPECT_FALSE(section.get_visible());  // nothing archived
  section.setLists({{"1", "Old"}, {"2", "Older"}, {"3", "Oldest"}});
  EXPECT_TRUE(section.get_visible());
  EXPECT_EQ(section.headerText(), "Archived (3)");
  EXPECT_TRUE(section.shownNames().empty());
  section.toggle();
  EXPECT_EQ(section.shownNames(), (std::vector<std::string>{"Old", "Older", "Oldest"}));
  section.unarchiveButton(1)->clicked();
  EXPECT_EQ(brought, (std::vector<std::string>{"2"}));
  section.setMenuOpen(false);
  EXPECT_FALSE(section.get_visible());
}

// The archived section sits on the menu's coloured panel: its texts and icons take the panel's
// text colour, not the primary colour of buttons (blue on blue).
TEST_F(PanelsTest, ArchivedSectionIsDrawnInThePanelsTextColour) {
  Gtk::OffscreenWindow window;
  ArchivedListsSection section(catalog_, &TabThemes::blue, [](const std::string&) {});
  window.add(section);
  section.setLists({{"1", "Old"}});
  section.toggle();
  window.show_all();
  pumpEvents();
  waitUntil([] { return false; }, std::chrono::milliseconds(50));
  const int w = section.get_allocated_width(), h = section.get_allocated_height();
  ASSERT_GT(w, 20);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  gtk_widget_draw(GTK_WIDGET(section.gobj()), Cairo::Context::create(surface)->cobj());
  surface->flush();
  // Every fully inked pixel (text and icons) is in the panel's text colour.
  const color::Argb ink = TabThemes::blue.textColor;
  int inked = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p =
          *(reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride()) + x);
      // The surface starts out transparent, so only fully covered pixels carry the pure text
      // colour. The soft edges of glyphs have a lower alpha and would give mixed values, so they
      // are skipped.
      if ((p >> 24) != 0xFF) continue;
      ++inked;
      for (int shift : {16, 8, 0})
        ASSERT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((ink >> shift) & 0xFF),
                    24)
            << x << "," << y;
    }
  }
  // Without this the test would pass on an empty picture, where no pixel reaches the colour check.
  EXPECT_GT(inked, 20);
}

TEST_F(PanelsTest, ScreenPanelWithoutTitleHasNoTitleRow) {
  Gtk::Label child("x");
  EXPECT_FALSE(ScreenPanel(child).hasTitleRow());
  Gtk::Label other("y");
  EXPECT_TRUE(ScreenPanel(other, std::string("Security"), std::string("lock")).hasTitleRow());
}

}  // namespace
}  // namespace quorvel::testing::sheets_test
