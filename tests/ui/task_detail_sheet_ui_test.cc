/*
 * Checks the task detail sheet, its pickers and its form fields against real providers on a store
 * in a temporary folder, with a fake backend and fake time. Tests open a sheet through the
 * fixture, edit it through its widgets or helper calls, close it, wait until its callback has set
 * a shared flag and read the task back from the repository. Derived fixtures add the tag picker,
 * or the link, template and navigation holders with a recording file opener. Closing through the
 * sheet's button saves, while closing the dialog handle ends the sheet without asking or starting
 * a save. What a sheet gets from the fixture is fixed when it opens, so tests set such hooks
 * first.
 */
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/sync_signal.h"
#include "app/defines/app_theme.h"
#include "app/defines/task_colors.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/item_links_section.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/sheets/template_sheet.h"
#include "app/ui/components/tasks/task_detail_sheet.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::testing::task_detail_sheet_test {
namespace {

using namespace quorvel::ui;

// Searches depth first, the root included, for the first widget of the type that also passes the
// predicate; an empty predicate accepts the first of the type. Returns null if there is none.
template <typename T>
T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child, match)) return found;
  return nullptr;
}

// Compares the button's own label text exactly. A button whose text sits in a child label, such as
// the rows of the task chooser below, is not found this way.
Gtk::Button* buttonNamed(Gtk::Widget& root, const std::string& label) {
  return findWidget<Gtk::Button>(root, [&](Gtk::Button& b) { return b.get_label() == label; });
}

// Adds a calendar day and then builds the time from its date parts. Adding 24 hours instead could
// land on the wrong hour, or even the wrong day, when the clocks change.
DateTime tomorrowAt(int hour, int minute = 0) {
  const DateTime next = DateTime::now().addCalendarDays(1);
  return DateTime::local(next.year(), next.month(), next.day(), hour, minute);
}

// A colour property of `widget`'s style in its current state (and `also`), as ARGB.
color::Argb colorOf(Gtk::Widget& widget, const char* property,
                    GtkStateFlags also = GtkStateFlags(0)) {
  GdkRGBA* value = nullptr;
  GtkStyleContext* style = widget.get_style_context()->gobj();
  // The state is changed on a saved copy of the style context and restored afterwards, so looking
  // at the focused colour does not leave the widget drawn as focused.
  gtk_style_context_save(style);
  gtk_style_context_set_state(style, GtkStateFlags(gtk_style_context_get_state(style) | also));
  gtk_style_context_get(style, gtk_style_context_get_state(style), property, &value, nullptr);
  gtk_style_context_restore(style);
  // Without a value the result is 0, which is fully transparent black.
  if (!value) return 0;
  // GTK holds channels as fractions from 0 to 1. Rounding gives the nearest byte, so 0.2 becomes
  // 51, where cutting off could turn a value just below 51 into 50.
  auto byte = [](double channel) { return static_cast<int>(std::lround(channel * 255)); };
  const color::Argb argb = color::withAlpha(
      color::argbFromRgb(byte(value->red), byte(value->green), byte(value->blue)), value->alpha);
  // The colour was allocated for the caller, so it is freed once its channels have been copied.
  gdk_rgba_free(value);
  return argb;
}

// The tasks and projects holders on their own store, and a page to open sheets from.
class TaskSheetTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    ManagedFileLocations locations;
    // Managed files go below the test's temporary folder. There is no documents folder, so nothing
    // of the user's is touched.
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    store_ = std::make_unique<vurn::VurnImpl>();
    // The adapters are registered before the store is opened, so they are known by the time the
    // repositories read from it.
    registerVurnAdapters(*store_);
    store_->init((tempPath() / "vurn").string());
    auto repository = std::make_unique<TasksRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend_.url("")),
                                              *files_),
        *store_, *files_);
    awaitTask(repository->init());
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
    projects_->init();
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(
            *files_, std::make_unique<SyncFilesRepository>(
                         std::make_unique<BackendApiService>(backend_.url("")), *files_)));
    // Bound before init(), so the tasks holder knows the projects from its first load on. It keeps
    // a plain pointer, which is why TearDown() resets the tasks before the projects.
    tasks_->bindProjectsProvider(projects_.get());
    awaitTask(tasks_->init(true));
    // Relies on init() having left at least one list in the fresh store. New tasks in these tests
    // go into this one.
    listId_ = tasks_->lists().front()->id;
  }
  // The order matters. The sheet's handle goes first, then the main loop is drained so that work
  // still queued finds its holders alive, and the base fixture removes the window. After that the
  // holders go from the top down: tasks, projects and the store under both.
  void TearDown() override {
    handle_.reset();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    tasks_.reset();
    projects_.reset();
    store_.reset();
  }

  TaskDetailSheet& open(TaskPtr task = nullptr) {
    // A new flag for each opening. An earlier sheet that answers late sets its own old flag and
    // cannot make the new sheet look closed.
    closed_ = std::make_shared<bool>(false);
    // A null task means a new one, which needs the list it will belong to; an existing task brings
    // its own list, so none is passed.
    handle_ = TaskDetailSheet::show(pageButton_, services(), task,
                                    task ? std::nullopt : std::optional(listId_),
                                    // The sheet may answer after the fixture has gone.
                                    [closed = closed_] { *closed = true; });
    TaskDetailSheet* sheet = findWidget<TaskDetailSheet>(*overlay_.topModal());
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }
  TaskDetailServices services() {
    TaskDetailServices services{*tasks_, catalog_, projects_.get()};
    // The hooks are copied into the services here, so a test has to fill clearers_ or permission_
    // before it opens the sheet. A later assignment would not reach it.
    services.projectClearers = clearers_;
    services.requestNotificationPermission = permission_;
    return services;
  }
  bool isOpen() const { return handle_ && handle_->isOpen(); }
  // For tests that expect a single stored task. Another count is reported as a failure; the result
  // is null only if the store holds none.
  TaskPtr onlyTask() {
    auto all = tasks_->repository().getAllTasks();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all.front();
  }
  TaskPtr stored(const std::string& id) { return tasks_->repository().getTask(id); }
  const SnackBar* snack() { return overlay_.snackBars().current(); }
  // Runs what is queued and then keeps the main loop going for 100 ms by waiting on a condition
  // that is never met. It suits checks that something does not happen, where there is no condition
  // to wait for.
  void settle() {
    drainMainLoop();
    pumpEvents();
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
  }

  // Declared first, so fake time is in force before the other members are built and is lifted
  // after they are gone.
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  FakeBackend backend_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<TasksProvider> tasks_;
  std::string listId_;
  std::shared_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
  std::vector<ProjectReferenceClearer> clearers_;
  std::function<Task<bool>()> permission_;
};

TEST_F(TaskSheetTest, TypedDateIsOfferedAndSavedCleanOrKeptAsTyped) {
  TaskDetailSheet& sheet = open();
  EXPECT_FALSE(sheet.suggestionChip().get_visible());
  // The date phrase is parsed out of the title: "Call Ana" is left as the text and 17:00 tomorrow
  // becomes the due date. With the chip still showing, closing the sheet accepts the offer.
  sheet.titleField().set_text("Call Ana tomorrow at 5pm");
  ASSERT_TRUE(sheet.suggestionChip().get_visible());
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  TaskPtr task = onlyTask();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->text, "Call Ana");
  ASSERT_TRUE(task->dueDate);
  EXPECT_TRUE(task->dueDate->isAtSameMomentAs(tomorrowAt(17)));
  // Removed so that the next onlyTask() again finds just one task.
  tasks_->deleteTask(task->id);

  // Dismissed: the whole text, no due date; a different phrase is offered again.
  TaskDetailSheet& second = open();
  second.titleField().set_text("Call Ana tomorrow at 5pm");
  EXPECT_EQ(accessibleName(second.dismissSuggestionButton()), "Ignore the suggested date");
  // Dismissing applies to the phrase as typed. Changing 5pm to 6pm makes a new phrase, which is
  // offered once more and has to be dismissed again.
  second.dismissSuggestionButton().clicked();
  EXPECT_FALSE(second.suggestionChip().get_visible());
  second.titleField().set_text("Call Ana tomorrow at 6pm");
  EXPECT_TRUE(second.suggestionChip().get_visible());
  second.dismissSuggestionButton().clicked();
  // Enter in the title saves and closes the sheet just as its close button does.
  second.titleField().activate();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  TaskPtr kept = onlyTask();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->text, "Call Ana tomorrow at 6pm");
  EXPECT_FALSE(kept->dueDate);
  tasks_->deleteTask(kept->id);

  // Only a date phrase: nothing is offered; a picked due date hides the chip and keeps the title.
  TaskDetailSheet& third = open();
  third.titleField().set_text("tomorrow");
  // Taking the phrase out would leave no title at all, so there is nothing to offer.
  EXPECT_FALSE(third.suggestionChip().get_visible());
  third.titleField().set_text("Pay rent friday");
  EXPECT_TRUE(third.suggestionChip().get_visible());
  // A picked day outranks the typed phrase: "friday" stays in the title. A task without an earlier
  // due time gets midnight of that day.
  third.pickDueDay(DateTime::local(2024, 3, 4));
  EXPECT_FALSE(third.suggestionChip().get_visible());
  third.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  TaskPtr picked = onlyTask();
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->text, "Pay rent friday");
  EXPECT_TRUE(picked->dueDate->isAtSameMomentAs(DateTime::local(2024, 3, 4)));
}

TEST_F(TaskSheetTest, AnEditOfEveryFieldGroupReachesTheStore) {
  TasksRepository::NewTask fields;
  // The time of 17:00 is there to be kept: the edit below picks another day, and the stored due
  // date must still say 17:00.
  fields.dueDate = DateTime::local(2024, 2, 1, 17, 0);
  TaskPtr other = tasks_->createTask(listId_, "Book flights");
  TaskPtr task = tasks_->createTask(listId_, "Plan trip", {.dueDate = fields.dueDate});
  auto tag = tasks_->createTag(0xFF4CAF50, "Travel");
  auto project = projects_->createProject("Summer");
  // Read again from the store, so the version compared below is the stored one.
  task = stored(task->id);

  // Opening and closing without a change writes nothing.
  TaskDetailSheet& untouched = open(task);
  EXPECT_FALSE(untouched.hasUnsavedChanges());
  untouched.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  // An unchanged version shows that no write took place, not merely that the same values were
  // written again.
  EXPECT_EQ(stored(task->id)->version, task->version);

  TaskDetailSheet& sheet = open(task);
  sheet.titleField().set_text("Plan the trip");
  sheet.notesField().get_buffer()->set_text("  window seats  ");
  EXPECT_EQ(sheet.importanceFlag().iconColor(), 0xFF9E9E9Eu);  // none: grey
  // The choices stand in the order of the enum, so the enum value serves as the row index.
  // Inserting a value in one place without the other would select the wrong row here.
  sheet.importanceChoice().set_active(static_cast<int>(TaskImportance::high));
  EXPECT_EQ(sheet.importanceFlag().iconColor(), 0xFFFF5722u);
  sheet.pickDueDay(DateTime::local(2024, 2, 9));
  sheet.repeatChoice().set_active(static_cast<int>(TaskRepeatInterval::custom));
  sheet.repeatDaysField().set_text("3");
  sheet.estimateField().set_text("90");
  sheet.chooseBlockingTask(other->id);
  sheet.chooseTags({tag->id});
  sheet.chooseProject(project->id);
  sheet.subtaskField().set_text("  Passports  ");
  // Activating the field adds the trimmed text as a subtask and empties the field, ready for the
  // next one.
  sheet.subtaskField().activate();
  EXPECT_EQ(sheet.subtaskField().get_text(), "");
  sheet.subtaskField().set_text("Visa");  // typed but not added: saved too
  sheet.addReminder(DateTime::local(2024, 2, 8, 9, 30));
  // Reminders are not merged by time: two at the same minute are stored as two.
  sheet.addReminder(DateTime::local(2024, 2, 8, 9, 30));  // equal ones coexist
  EXPECT_TRUE(sheet.hasUnsavedChanges());
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));

  TaskPtr saved = stored(task->id);
  EXPECT_EQ(saved->text, "Plan the trip");
  EXPECT_EQ(saved->notes, "window seats");
  EXPECT_EQ(saved->importance, TaskImportance::high);
  // The picked day keeps the time of day the due date had.
  EXPECT_TRUE(saved->dueDate->isAtSameMomentAs(DateTime::local(2024, 2, 9, 17, 0)));
  EXPECT_EQ(saved->repeat, TaskRepeatInterval::custom);
  EXPECT_EQ(saved->repeatEveryDays, 3);
  EXPECT_EQ(saved->estimateMinutes, 90);
  EXPECT_EQ(saved->blockedByTaskId, other->id);
  EXPECT_EQ(saved->tagIds, std::vector<std::string>{tag->id});
  EXPECT_EQ(saved->projectId, project->id);
  ASSERT_EQ(saved->subtasks.size(), 2u);
  EXPECT_EQ(saved->subtasks[0].text, "Passports");
  EXPECT_EQ(saved->subtasks[1].text, "Visa");
  // Sort orders count from 0 in the order of adding. "Visa", still in the input when the sheet was
  // closed, was added after "Passports" and so gets 1.
  EXPECT_EQ(saved->subtasks[1].sortOrder, 1);
  EXPECT_EQ(saved->notifications.size(), 2u);
  EXPECT_EQ(saved->listId, task->listId);

  // Second round: tick a subtask, clear what can be cleared; weekly drops the days value.
  TaskDetailSheet& again = open(saved);
  // The first check button in the rows belongs to the first subtask, "Passports", which is the one
  // checked below.
  auto* tick = findWidget<Gtk::CheckButton>(again.subtaskRows());
  ASSERT_NE(tick, nullptr);
  tick->set_active(true);
  // The days value belongs to the custom interval. With weekly it must be dropped on saving,
  // although the earlier value 3 was never cleared from the sheet.
  again.repeatChoice().set_active(static_cast<int>(TaskRepeatInterval::weekly));
  // An estimate of 0 minutes counts as no estimate, so this removes the stored 90.
  again.estimateField().set_text("0");
  again.chooseBlockingTask(std::nullopt);
  again.chooseProject(std::nullopt);
  again.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  TaskPtr cleared = stored(task->id);
  EXPECT_TRUE(cleared->subtasks[0].completed);
  EXPECT_EQ(cleared->repeat, TaskRepeatInterval::weekly);
  EXPECT_FALSE(cleared->repeatEveryDays);
  EXPECT_FALSE(cleared->estimateMinutes);
  EXPECT_FALSE(cleared->blockedByTaskId);
  EXPECT_FALSE(cleared->projectId);
}

TEST_F(TaskSheetTest, AProjectDeletedFromTheSheetsPickerLeavesNoTaskNamingIt) {
  auto project = projects_->createProject("Summer");
  TaskPtr task = tasks_->createTask(listId_, "Plan trip", {.projectId = project->id});
  // Has to be set before the sheet opens, as the services take a copy. The picker uses it to take
  // the deleted project out of the tasks that name it.
  clearers_ = {[this](const std::string& id, std::function<void()> done) {
    tasks_->clearProjectReferences(id, std::move(done));
  }};
  TaskDetailSheet& sheet = open(stored(task->id));
  buttonNamed(sheet, "Select project")->clicked();
  auto* picker = findWidget<ProjectPickerView>(*overlay_.topModal());
  ASSERT_NE(picker, nullptr);
  picker->deleteProject(project->id);
  // Deleting asks first. The confirmation is now the top modal, above the picker and the sheet, so
  // this OK is its button.
  buttonNamed(*overlay_.topModal(), "OK")->clicked();
  EXPECT_EQ(projects_->projectById(project->id), nullptr);
  EXPECT_EQ(stored(task->id)->projectId, std::nullopt);

  // The sheet forgot it too: a later save does not bring it back.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 2; }));  // the confirmation went
  // A tap on the barrier dismisses the picker without a choice, leaving the sheet as the only
  // modal. The cast to a reference throws if the top modal is something else, so the test fails
  // there.
  dynamic_cast<ModalRoute&>(*overlay_.topModal()).barrierTapped();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  // The title is changed to force a save. Had the sheet kept the old project in its fields, this
  // save would write it back.
  sheet.titleField().set_text("Plan the trip");
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_EQ(stored(task->id)->text, "Plan the trip");
  EXPECT_EQ(stored(task->id)->projectId, std::nullopt);
}

TEST_F(TaskSheetTest, DatesAreWrittenTheWayTheInterfaceLanguageWritesThem) {
  struct Case {
    const char* language;
    const char* due;
    const char* reminderTime;
  };
  for (const Case& c : {Case{"en", "Mar 4, 2024", "5:30"}, Case{"de", "4. März 2024", "17:30"},
                        Case{"fr", "4 mars 2024", "17:30"}}) {
    // Set before the sheet opens, so its labels are written in this language from the start.
    catalog_.setLanguage(c.language);
    TaskDetailSheet& sheet = open();
    sheet.pickDueDay(DateTime::local(2024, 3, 4));
    // Half past five in the afternoon tells the clocks apart: English writes 5:30 on a 12-hour
    // clock, German and French write 17:30.
    sheet.addReminder(DateTime::local(2024, 3, 4, 17, 30));
    EXPECT_EQ(sheet.dueDateLabel().get_text(), c.due) << c.language;
    auto* reminder = findWidget<Gtk::Label>(
        sheet.reminderRows(), [&](Gtk::Label& l) { return l.get_text().find(c.due) == 0; });
    ASSERT_NE(reminder, nullptr) << c.language;
    // The reminder's label starts with the same date text as the due date and has the time
    // somewhere after it, so words or spaces between them are left open.
    EXPECT_NE(reminder->get_text().raw().find(c.reminderTime), std::string::npos) << c.language;
    // Given a title, the sheet saves a task when it closes. The language code keeps the three
    // tasks apart.
    sheet.titleField().set_text(c.language);
    sheet.closeButton().tap();
    ASSERT_TRUE(waitUntil([&] { return *closed_; })) << c.language;
  }
}

// The sheet of a coloured task is tinted in the tone of the theme: the light colour under a
// light theme, the dark one under a dark theme, where the text is light.
TEST_F(TaskSheetTest, TheTintFollowsTheThemesBrightness) {
  // The theme is shared by the whole process. The destructor puts the old one back even when an
  // ASSERT leaves the test early.
  struct RestoreTheme {
    AppTheme before = UiTheme::instance().targetTheme();
    ~RestoreTheme() { UiTheme::instance().setTheme(before); }
  } restoreTheme;
  TaskPtr task = tasks_->createTask(listId_, "Coloured");
  awaitTask(tasks_->setTaskBackgroundColor(task, 2));
  const TaskColorScheme& red = *taskColorForKey(2);
  for (const bool dark : {false, true}) {
    UiTheme::instance().setTheme(dark ? darkThemeFor(AppThemeMode::dark, ThemeColor::blue)
                                      : lightThemeFor(AppThemeMode::light, ThemeColor::blue));
    TaskDetailSheet& sheet = open(stored(task->id));
    // The tint is kept by the body the sheet sits in, its direct parent, and not by the sheet
    // itself.
    auto* body = dynamic_cast<DetailDialogBody*>(sheet.get_parent());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->tint(), dark ? red.dark : red.light);
    sheet.closeButton().tap();
    ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  }
  // A theme changed while the sheet is open repaints it in the new tone.
  UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
  TaskDetailSheet& sheet = open(stored(task->id));
  auto* body = dynamic_cast<DetailDialogBody*>(sheet.get_parent());
  UiTheme::instance().setTheme(darkThemeFor(AppThemeMode::dark, ThemeColor::blue));
  // Read without pumping events: the body takes the new tone while setTheme() is still running.
  EXPECT_EQ(body->tint(), red.dark);
  // No colour, no tint.
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  // The dark theme from the step above is still set, which is why the colour chosen below is
  // expected in its dark tone.
  TaskDetailSheet& plain = open(tasks_->createTask(listId_, "Plain"));
  auto* plainBody = dynamic_cast<DetailDialogBody*>(plain.get_parent());
  EXPECT_FALSE(plainBody->tint());
  // A colour chosen in the sheet tints it at once; "no colour" takes the tint away again.
  plain.chooseColor(2);
  EXPECT_EQ(plainBody->tint(), red.dark);
  plain.chooseColor(0);
  EXPECT_FALSE(plainBody->tint());
}

// The sheet's fields are underlined, not boxed; the focused one takes the accent of the colour
// style: the tasks module's own with "colored", the style's colour otherwise.
TEST_F(TaskSheetTest, FieldsAreUnderlinedInTheAccentOfTheColourStyle) {
  // Keeps the theme and the colour style, both shared by the process, and puts them back when the
  // test ends, early or not.
  struct Restore {
    AppTheme theme = UiTheme::instance().targetTheme();
    ColorStyle style = UiTheme::instance().colorStyle();
    ~Restore() {
      UiTheme::instance().setColorStyle(style);
      UiTheme::instance().setTheme(theme);
    }
  } restore;
  UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
  for (const ColorStyle style : {ColorStyle::colored, ColorStyle::orange}) {
    UiTheme::instance().setColorStyle(style);
    // The expected accent is chosen the way the sheet must choose it: the fixed blue tab theme for
    // "colored", otherwise the accent that the style resolves to under a light theme.
    const color::Argb accent = style == ColorStyle::colored
                                   ? TabThemes::blue.accent
                                   : TabThemes::resolve(style, 0, Brightness::light).accent;
    TaskDetailSheet& sheet = open();
    ASSERT_TRUE(waitUntil([&] { return sheet.titleField().is_focus(); }));
    // The focused state is added to the style for the reading, so the accent is found whether or
    // not the window really has the keyboard.
    EXPECT_EQ(colorOf(sheet.titleField(), "border-bottom-color", GTK_STATE_FLAG_FOCUSED), accent);
    EXPECT_EQ(colorOf(sheet.estimateField(), "border-bottom-color"),
              detailFieldBorderColor(Brightness::light));
    // Starts at -1, so a call that wrote nothing could not be mistaken for the expected width of
    // 0.
    int top = -1;
    gtk_style_context_get(sheet.estimateField().get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL,
                          "border-top-width", &top, nullptr);
    EXPECT_EQ(top, 0);
    // The typed-date suggestion is a chip of its own look.
    sheet.titleField().set_text("call mum tomorrow at 5pm");
    ASSERT_TRUE(waitUntil([&] { return sheet.suggestionChip().get_visible(); }));
    const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
    EXPECT_EQ(colorOf(sheet.suggestionChip(), "background-color"), scheme.surfaceContainerLow);
    EXPECT_EQ(colorOf(sheet.suggestionChip(), "border-top-color"), scheme.outlineVariant);
    // Closing through the handle goes past the save step, so the typed title leaves no task behind
    // for the second round.
    handle_->close(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  }
}

// Chosen tags show as chips in their colour; a file just picked is on this device.
TEST_F(TaskSheetTest, TagsAreColouredChipsAndAPickedFileIsHere) {
  auto travel = tasks_->createTag(0xFF4CAF50, "Travel");
  auto work = tasks_->createTag(0xFFF44336, "Work");
  TaskDetailSheet& sheet = open();
  // The chosen order differs from the order the tags were made in, and an id no tag has stands
  // between them. The chips must follow the choice and skip the unknown id without leaving a gap.
  sheet.chooseTags({work->id, "gone", travel->id});
  settle();
  std::vector<Gtk::Label*> chips;
  // A std::function rather than a plain lambda, because it has to call itself to walk down the
  // widget tree.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) chips.push_back(label);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) collect(*child);
  };
  collect(sheet.tagChips());
  ASSERT_EQ(chips.size(), 2u);  // an id without a tag shows nothing
  EXPECT_EQ(chips[0]->get_text(), "Work");
  EXPECT_EQ(chips[1]->get_text(), "Travel");
  // The chip is edged in its tag's colour and filled with a light wash of it.
  Gtk::Label& chip = *chips[0];
  const int w = chip.get_allocated_width(), h = chip.get_allocated_height();
  ASSERT_GT(w, 10);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  // The chip is drawn into an image of its own size, so its pixels can be read without a screen
  // capture.
  gtk_widget_draw(GTK_WIDGET(chip.gobj()), Cairo::Context::create(surface)->cobj());
  // Cairo requires the flush before the image memory is read directly.
  surface->flush();
  auto at = [&](int x, int y) {
    // The stride is counted in bytes and may be wider than the row of pixels, so it is applied to
    // the byte pointer; x is added after the cast, in whole 32-bit pixels.
    return *(reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride()) +
             x);
  };
  // The middle of the top row lies on the border. The tag's colour 0xFFF44336 has red 0xF4, or
  // 244, and green 0x43, or 67, which the bounds of 200 and 100 let through with room for
  // blending.
  const uint32_t edge = at(w / 2, 0);
  EXPECT_GT((edge >> 16) & 0xFF, 200u);
  EXPECT_LT((edge >> 8) & 0xFF, 100u);
  // Three pixels in from the left is past the border and before the text. The top byte is the
  // alpha, and 20 to 80 out of 255 means roughly 8 to 31 per cent: a wash, neither empty nor
  // solid.
  const uint32_t wash = at(3, h / 2);
  EXPECT_GT(wash >> 24, 20u);
  EXPECT_LT(wash >> 24, 80u);

  // A picked file: its size and no "Not on this device".
  const auto file = tempPath() / "plan.txt";
  { std::ofstream(file) << "12345"; }
  sheet.addAttachmentFile(file.string());
  settle();
  std::vector<std::string> texts;
  std::function<void(Gtk::Widget&)> read = [&](Gtk::Widget& w) {
    // An icon is a label too, with its glyph as the text, so icons are left out of the texts that
    // are compared.
    if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && !dynamic_cast<AppIcon*>(label))
      texts.push_back(label->get_text());
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) read(*child);
  };
  read(sheet);
  // The file written above holds five characters, hence "5 B".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "5 B"), texts.end());
  for (const auto& text : texts)
    EXPECT_EQ(text.find(catalog_.l10n().fileNotOnThisDevice()), std::string::npos) << text;
}

TEST_F(TaskSheetTest, AssigneeRowOnlyInASharedListWithTheSignedInMemberAsMe) {
  TaskPtr task = tasks_->createTask(listId_, "Mow lawn");
  TaskDetailSheet& unshared = open(task);
  EXPECT_EQ(buttonNamed(unshared, "Assign"), nullptr);
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));

  // A copy of the list is changed and handed back through updateList(), so the holder learns of
  // the sharing the regular way.
  TaskList shared = *tasks_->lists().front();
  shared.isShared = true;
  // The member list spells the address with capitals while the account uses small letters. The two
  // must still be recognised as the same person.
  shared.sharedWith = {"ana@example.org", "Me@Example.org"};
  tasks_->updateList(shared);
  tasks_->bindAccountEmail("me@example.org");
  TaskDetailSheet& sheet = open(stored(task->id));
  Gtk::Button* assign = buttonNamed(sheet, "Assign");
  ASSERT_NE(assign, nullptr);
  assign->clicked();
  // Looks in the top modal by accessible name, which is how a member's entry can be told apart
  // whatever it is built from. A missing entry fails the test but ends only this lambda.
  auto pick = [&](const std::string& label) {
    auto* entry = findWidget<Gtk::Button>(*overlay_.topModal(), [&](Gtk::Button& b) {
      return b.get_accessible()->get_name() == label;
    });
    ASSERT_NE(entry, nullptr) << label;
    entry->clicked();
  };
  ASSERT_NE(findWidget<Gtk::Button>(
                *overlay_.topModal(),
                [](Gtk::Button& b) { return b.get_accessible()->get_name() == "ana@example.org"; }),
            nullptr);
  pick("Me");
  // The address is stored as the list spells it and not as the account does, so it keeps matching
  // the list's own entry.
  EXPECT_EQ(sheet.fields().assigneeEmail, "Me@Example.org");
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_EQ(stored(task->id)->assigneeEmail, "Me@Example.org");

  TaskDetailSheet& again = open(stored(task->id));
  buttonNamed(again, "Assign")->clicked();
  // "Nobody" has to remove the stored assignee on saving, not just leave the field as it was.
  pick("Nobody");
  again.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_FALSE(stored(task->id)->assigneeEmail);
}

TEST_F(TaskSheetTest, BlockingCandidatesLeaveOutTheTaskItsChainAndDoneTasks) {
  TaskPtr a = tasks_->createTask(listId_, "Task A");
  TaskPtr b = tasks_->createTask(listId_, "Task B");
  TaskPtr c = tasks_->createTask(listId_, "Task C");
  TaskPtr done = tasks_->createTask(listId_, "Task D");
  TaskPtr free = tasks_->createTask(listId_, "Task E");
  // A blocks B and B blocks C. If A could in turn be blocked by B or C, the tasks would wait for
  // each other in a circle. D is done and can hold nothing up, which leaves E.
  awaitTask(tasks_->updateTask(stored(b->id)->copyWith({.blockedByTaskId = a->id})));
  awaitTask(tasks_->updateTask(stored(c->id)->copyWith({.blockedByTaskId = b->id})));
  awaitTask(tasks_->updateTask(stored(done->id)->copyWith({.completed = true})));
  // Compares whole label texts in the top modal, so it has to be called while the chooser is open.
  auto offered = [&](const std::string& text) {
    return findWidget<Gtk::Label>(*overlay_.topModal(),
                                  [&](Gtk::Label& l) { return l.get_text() == text; }) != nullptr;
  };

  TaskDetailSheet& sheet = open(stored(a->id));
  buttonNamed(sheet, "Choose")->clicked();
  EXPECT_TRUE(offered("Task E"));
  for (const char* text : {"Task A", "Task B", "Task C", "Task D"})
    EXPECT_FALSE(offered(text)) << text;
  // The entry's text sits in a child label, so it is matched through the button's child instead of
  // through its own label.
  findWidget<Gtk::Button>(*overlay_.topModal(), [&](Gtk::Button& b) {
    auto* label = dynamic_cast<Gtk::Label*>(b.get_child());
    return label && label->get_text() == "Task E";
  })->clicked();
  EXPECT_EQ(sheet.fields().blockedByTaskId, free->id);
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_EQ(stored(a->id)->blockedByTaskId, free->id);
}

TEST_F(TaskSheetTest, GuardAsksBeforeLosingChangesAndRefusesACustomRepeatWithoutDays) {
  TaskPtr task = tasks_->createTask(listId_, "Water plants");
  TaskDetailSheet& sheet = open(task);
  // Text waiting in the subtask input counts as a change already, since saving would add it.
  sheet.subtaskField().set_text("Fern");
  EXPECT_TRUE(sheet.hasUnsavedChanges());
  sheet.closeButton().longPress();
  // A long press asks to leave without saving. The second modal is the question, shown because
  // there is something to lose.
  ASSERT_EQ(overlay_.modalCount(), 2);
  buttonNamed(*overlay_.topModal(), "Discard changes")->clicked();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  // Discarding drops the subtask that a normal close would have stored.
  EXPECT_TRUE(stored(task->id)->subtasks.empty());

  // Zero, a negative number and a word: none gives a number of days of at least 1, which a custom
  // repeat needs.
  for (const char* days : {"0", "-2", "abc"}) {
    SCOPED_TRACE(days);
    TaskDetailSheet& custom = open(task);
    custom.repeatChoice().set_active(static_cast<int>(TaskRepeatInterval::custom));
    custom.repeatDaysField().set_text(days);
    custom.closeButton().tap();
    pumpEvents();
    // The refused save leaves the sheet open with a message, and the stored task keeps its old
    // repeat.
    EXPECT_TRUE(isOpen());
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->text, "Enter how many days apart the task repeats.");
    EXPECT_EQ(stored(task->id)->repeat, TaskRepeatInterval::none);
    // The handle closes the sheet without asking about the changes, so the next input starts from
    // a fresh one.
    handle_->close(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  }
}

TEST_F(TaskSheetTest, SaveFinishesFromCapturedValuesAfterTheSheetClosed) {
  // A selected project would fill in a new task's missing project: "No project" must stay.
  auto project = projects_->createProject("Home");
  projects_->selectProject(project->id);
  const auto outside = tempPath() / "receipt.txt";
  writeFile(outside, "paid");

  TaskDetailSheet& sheet = open();
  // The new sheet starts with the selected project, so choosing none below is a real change and
  // not just the initial state.
  EXPECT_EQ(sheet.fields().projectId, project->id);
  sheet.titleField().set_text("File taxes");
  sheet.chooseProject(std::nullopt);
  sheet.subtaskField().set_text("Find receipts");
  sheet.subtaskField().activate();
  sheet.addAttachmentFile(outside.string());
  sheet.addReminder(DateTime::local(2024, 4, 1, 9, 0));
  sheet.closeButton().tap();
  // The sheet goes (its page closed, say) while the second write still copies the file in.
  ASSERT_EQ(tasks_->repository().getAllTasks().size(), 1u);
  // Saving takes two steps here: the task itself is stored at once, while subtasks, reminders and
  // files follow in a second write. At this point just the first has happened, which is the moment
  // the test needs.
  EXPECT_TRUE(tasks_->repository().getAllTasks().front()->subtasks.empty());
  ASSERT_TRUE(isOpen());
  handle_->close(std::nullopt);
  // The sheet is gone by now, so the second write can be followed only through the store. Both
  // parts are awaited, as either one alone could be seen too early.
  ASSERT_TRUE(waitUntil([&] {
    auto all = tasks_->repository().getAllTasks();
    return all.size() == 1 && !all.front()->subtasks.empty() && !all.front()->attachments.empty();
  }));
  TaskPtr task = onlyTask();
  EXPECT_EQ(task->text, "File taxes");
  EXPECT_EQ(task->subtasks.front().text, "Find receipts");
  EXPECT_EQ(task->attachments.front().fileName, "receipt.txt");
  // "paid" is four bytes long.
  EXPECT_EQ(task->attachments.front().fileSize, 4);
  EXPECT_EQ(task->notifications.size(), 1u);
  EXPECT_FALSE(task->projectId);
}

TEST_F(TaskSheetTest, AFailingSaveClearsBusyKeepsTheEditsAndSaysSo) {
  TaskPtr task = tasks_->createTask(listId_, "Scan contract");
  TaskDetailSheet& sheet = open(task);
  // The managed files cannot be written (a file stands where their folder should be).
  std::filesystem::remove_all(tempPath() / "support");
  writeFile(tempPath() / "support", "not a folder");
  writeFile(tempPath() / "contract.pdf", "%PDF");
  // The copy of this file into the managed folder is the step that will fail when the sheet saves.
  sheet.addAttachmentFile((tempPath() / "contract.pdf").string());
  sheet.notesField().get_buffer()->set_text("signed copy");
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
  EXPECT_EQ(snack()->text, "Could not save. Your changes are still here.");
  EXPECT_TRUE(isOpen());
  // The spinner and the saving state must both be cleared, otherwise the user could not try again.
  EXPECT_FALSE(sheet.closeButton().showsSpinner());
  EXPECT_FALSE(sheet.saving());
  EXPECT_EQ(sheet.fields().notes, "signed copy");
  // The notes typed along with the failed file did not reach the store either: the sheet still has
  // them and the stored task is unchanged.
  EXPECT_EQ(stored(task->id)->notes, "");
}

TEST_F(TaskSheetTest, MultipleAddKeepsTheSheetOpenForTheNextTask) {
  auto tag = tasks_->createTag(0xFF2196F3, "Errand");
  TaskDetailSheet& sheet = open();
  sheet.multipleAddCheck().set_active(true);
  sheet.titleField().set_text("Buy milk");
  sheet.importanceChoice().set_active(static_cast<int>(TaskImportance::low));
  sheet.chooseTags({tag->id});
  sheet.subtaskField().set_text("Oat");
  sheet.closeButton().tap();
  // The sheet does not close in this mode, so the closed flag cannot be waited for and the number
  // of stored tasks is used instead.
  ASSERT_TRUE(waitUntil([&] { return tasks_->repository().getAllTasks().size() == 1; }));
  pumpEvents();
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(sheet.titleField().get_text(), "");
  EXPECT_TRUE(sheet.fields().subtasks.empty());
  // The importance and tags carried over to the next task do not count as unsaved changes, so
  // leaving now would not raise the question.
  EXPECT_FALSE(sheet.hasUnsavedChanges());
  sheet.titleField().set_text("Buy bread");
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return tasks_->repository().getAllTasks().size() == 2; }));
  for (const auto& task : tasks_->repository().getAllTasks()) {
    EXPECT_EQ(task->importance, TaskImportance::low);
    EXPECT_EQ(task->tagIds, std::vector<std::string>{tag->id});
    // What belongs to one task is reset and what is likely to repeat is kept: the subtask stays
    // with "Buy milk", while importance and tag are on both.
    EXPECT_EQ(task->subtasks.size(), task->text == "Buy milk" ? 1u : 0u);
  }
  // Closing without a new title stores nothing more.
  sheet.multipleAddCheck().set_active(false);
  // The carried-over importance and tag alone make no task; without a title the sheet just closes.
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_EQ(tasks_->repository().getAllTasks().size(), 2u);
}

class TagPickerTest : public TaskSheetTest {
 protected:
  // Opens the dialog on its own, with the tags as they are now and the given ones ticked. The
  // manage flag chooses between the form that can edit tags and the plain filter. The reference is
  // good while the dialog is open.
  TagPickerDialog& openPicker(std::vector<std::string> selected, bool manage = true) {
    answered_ = false;
    picker_ = TagPickerDialog::show(pageButton_, tasks_->tags(), std::move(selected), *tasks_,
                                    catalog_, manage, [this](auto ids) {
                                      answer_ = ids;
                                      answered_ = true;
                                    });
    return *findWidget<TagPickerDialog>(*overlay_.topModal());
  }
  std::shared_ptr<DialogHandle<std::vector<std::string>>> picker_;
  // Empty after a cancel, a list, possibly an empty one, after OK. answered_ says whether the
  // dialog has replied at all, which an empty value could not show.
  std::optional<std::vector<std::string>> answer_;
  bool answered_ = false;
};

TEST_F(TagPickerTest, CreatesTicksEditsAndDeletesTags) {
  auto work = tasks_->createTag(0xFFF44336, "Work");
  TagPickerDialog& picker = openPicker({work->id});
  picker.newTagField().set_text("   ");
  // A name of blanks adds nothing, so the count stays at one.
  picker.addTag();
  EXPECT_EQ(tasks_->tags().size(), 1u);
  picker.setNewTagColor(kTagPalette[4]);
  picker.newTagField().set_text("  Home  ");
  picker.newTagField().activate();
  ASSERT_EQ(tasks_->tags().size(), 2u);
  // Found by name, since the position of a new tag in the list is not what this test is about.
  auto home = tasks_->tags()[0]->name == "Home" ? tasks_->tags()[0] : tasks_->tags()[1];
  EXPECT_EQ(home->colorValue, kTagPalette[4]);
  // Adding a tag sets the colour back to the first of the palette and empties the field, and the
  // new tag is ticked at once, behind those already chosen.
  EXPECT_EQ(picker.newTagColor(), kTagPalette[0]);
  EXPECT_EQ(picker.newTagField().get_text(), "");
  EXPECT_EQ(picker.selected(), (std::vector<std::string>{work->id, home->id}));

  // Deleting a ticked tag removes it from the answer.
  picker.deleteTag(work->id);
  // The deletion asks first, in a modal above the picker. The count falls back to 1 when that
  // question has gone and the picker is on top again.
  buttonNamed(*overlay_.topModal(), "OK")->clicked();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  EXPECT_EQ(tasks_->tags().size(), 1u);
  picker.confirm();
  ASSERT_TRUE(answered_);
  EXPECT_EQ(answer_, std::vector<std::string>{home->id});

  // Cancel answers none, though the tag changes stay; OK with nothing ticked answers an empty list.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  TagPickerDialog& second = openPicker({});
  second.newTagField().set_text("Later");
  second.addTag();
  buttonNamed(*overlay_.topModal(), "Cancel")->clicked();
  ASSERT_TRUE(answered_);
  // The answer was a list from the first round, so an empty value shows that Cancel really replied
  // with none.
  EXPECT_FALSE(answer_);
  EXPECT_EQ(tasks_->tags().size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  TagPickerDialog& third = openPicker({}, false);
  third.confirm();
  // An empty list is not the same as no answer: this comparison would fail had the dialog replied
  // as it does for Cancel.
  EXPECT_EQ(answer_, std::vector<std::string>{});
}

// The filter's chips are tinted by their tag while chosen and only edged while not.
TEST_F(TagPickerTest, FilterChipsAreTintedByTheirTagWhileChosen) {
  auto work = tasks_->createTag(0xFFF44336, "Work");
  auto home = tasks_->createTag(0xFF4CAF50, "Home");
  openPicker({work->id}, false);
  pumpEvents();
  // Searches again on each call and does not hold on to a widget, so it stays usable when choosing
  // a tag changes the chips. It returns null while there is no such chip.
  auto chip = [&](const std::string& name) {
    return findWidget<Gtk::ToggleButton>(
        *overlay_.topModal(), [&](Gtk::ToggleButton& b) { return accessibleName(b) == name; });
  };
  ASSERT_NE(chip("Work"), nullptr);
  ASSERT_NE(chip("Home"), nullptr);
  // The wash is the tag's colour at an alpha of 0.24, about 61 of 255; the edge has the colour at
  // full strength.
  EXPECT_EQ(colorOf(*chip("Work"), "background-color"), color::withAlpha(0xFFF44336, 0.24));
  EXPECT_EQ(colorOf(*chip("Work"), "border-top-color"), 0xFFF44336u);
  // An unchosen chip has no fill at all, and its edge is the theme's neutral outline instead of
  // the tag's colour.
  EXPECT_EQ(color::alphaOf(colorOf(*chip("Home"), "background-color")), 0);
  EXPECT_EQ(colorOf(*chip("Home"), "border-top-color"),
            UiTheme::instance().theme().colorScheme.outlineVariant);

  chip("Home")->clicked();
  // The new look is not there the moment the click returns, so the edge colour is polled until it
  // is the tag's own.
  ASSERT_TRUE(waitUntil(
      [&] { return chip("Home") && colorOf(*chip("Home"), "border-top-color") == 0xFF4CAF50u; }));
  EXPECT_EQ(colorOf(*chip("Home"), "background-color"), color::withAlpha(0xFF4CAF50, 0.24));
}

TEST_F(TagPickerTest, ANewTagTakesTheColourChosenByKeyboardAndEveryButtonIsNamed) {
  TagPickerDialog& picker = openPicker({});
  pumpEvents();
  // Hidden buttons are passed over, so a colour in a closed chooser is not found before it has
  // been opened.
  auto named = [&](const std::string& name) {
    return findWidget<Gtk::Button>(
        picker, [&](Gtk::Button& b) { return b.is_visible() && accessibleName(b) == name; });
  };
  ASSERT_NE(named("New tag"), nullptr);  // the add button, not its glyph
  Gtk::Button* colour = named("New tag: Blue");
  ASSERT_NE(colour, nullptr);

  // Space on the colour button, the focus moved onto green, Space again.
  colour->grab_focus();
  pressKey(GDK_KEY_space);
  // The focus can go to a colour only after its button has been mapped, so the test waits for the
  // chooser to appear.
  ASSERT_TRUE(waitUntil([&] {
    Gtk::Button* green = named("Green");
    return green && green->get_mapped();
  }));
  named("Green")->grab_focus();
  pumpEvents();
  drainMainLoop();
  pressKey(GDK_KEY_space);
  pumpEvents();
  EXPECT_EQ(picker.newTagColor(), kTagPalette[1]);
  // The button's name tells the current colour, so it has to change with the choice for someone
  // who cannot see it.
  EXPECT_EQ(accessibleName(*colour), "New tag: Green");
  // Still the picker alone: choosing a colour opens no further modal route.
  EXPECT_EQ(overlay_.modalCount(), 1);

  picker.newTagField().set_text("Garden");
  picker.newTagField().activate();
  ASSERT_EQ(tasks_->tags().size(), 1u);
  EXPECT_EQ(tasks_->tags()[0]->colorValue, kTagPalette[1]);

  // The whole row toggles: its name is part of the check box's own label.
  pumpEvents();
  auto* name =
      findWidget<Gtk::Label>(picker, [](Gtk::Label& l) { return l.get_text() == "Garden"; });
  ASSERT_NE(name, nullptr);
  // Goes from the name's label up to the check button around it. If the name stood beside the box
  // instead of inside it, there would be no such ancestor and a click on the name would not
  // toggle.
  auto* check = dynamic_cast<Gtk::CheckButton*>(name->get_ancestor(GTK_TYPE_CHECK_BUTTON));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->get_active());
  check->clicked();
  pumpEvents();
  // A new tag starts ticked, so the one click takes it out of the selection again.
  EXPECT_TRUE(picker.selected().empty());
}

TEST(TaskSheetFields, DraggingMovesAmongShownSubtasksAndKeepsSortOrders) {
  TaskDetailFields fields;
  // Adding through the input gives a, b and c the sort orders 0, 1 and 2.
  for (const char* text : {"a", "b", "c"}) {
    fields.subtaskInput = text;
    fields.addSubtaskFromInput(DateTime::local(2024, 1, 1));
  }
  // A subtask deleted on another device stays where it was, unseen.
  TaskSubtask gone;
  gone.id = "gone";
  gone.text = "x";
  gone.deletedAt = DateTime::local(2024, 1, 1);
  // The list is now a, x, b, c, of which x is not shown.
  fields.subtasks.insert(fields.subtasks.begin() + 1, gone);
  // The target counts shown subtasks only. Place 2 among a, b, c is the last one, so a goes behind
  // c, and x, which is not counted, ends up in front.
  fields.moveSubtask(fields.subtasks[0].id, 2);
  std::vector<std::string> order;
  std::vector<int64_t> sortOrders;
  for (const auto& s : fields.subtasks) {
    order.push_back(s.text);
    sortOrders.push_back(s.sortOrder);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"x", "b", "c", "a"}));
  // Moving changes the order of the list and leaves the sort orders alone: b and c still have 1
  // and 2, a still has 0, and x has the 0 it was created with.
  EXPECT_EQ(sortOrders, (std::vector<int64_t>{0, 1, 2, 0}));
}

TEST(TaskSheetFields, WholeNumbersAndTheTypedDateOffer) {
  TaskDetailFields fields;
  fields.repeat = TaskRepeatInterval::custom;
  // Outer blanks are allowed, but the rest must be a whole number of at least 1: "3.5" is refused
  // rather than read as 3, and zero and negative numbers give no value.
  for (const auto& [input, days] : std::vector<std::pair<std::string, std::optional<int64_t>>>{
           {"3", 3}, {" 12 ", 12}, {"0", {}}, {"-2", {}}, {"abc", {}}, {"3.5", {}}, {"", {}}}) {
    fields.repeatEveryDaysInput = input;
    EXPECT_EQ(fields.repeatEveryDays(), days) << input;
  }
  // The input still says 3, but the days count for the custom interval alone.
  fields.repeat = TaskRepeatInterval::weekly;
  fields.repeatEveryDaysInput = "3";
  EXPECT_FALSE(fields.repeatEveryDays());
  fields.estimateInput = "0";
  EXPECT_FALSE(fields.estimateMinutes());
  fields.estimateInput = "90";
  EXPECT_EQ(fields.estimateMinutes(), 90);

  ParsedDate parse{.text = "Call", .date = DateTime::local(2024, 1, 2), .label = "tomorrow"};
  // The first call has everything an offer needs. Each call after it changes one thing, and that
  // is enough to withdraw the offer: a flag turned over, a due date already set, or no text left
  // beside the date.
  EXPECT_TRUE(suggestedDate(true, false, std::nullopt, parse));
  EXPECT_FALSE(suggestedDate(false, false, std::nullopt, parse));
  EXPECT_FALSE(suggestedDate(true, true, std::nullopt, parse));
  EXPECT_FALSE(suggestedDate(true, false, DateTime::local(2024, 5, 5), parse));
  parse.text = "";
  EXPECT_FALSE(suggestedDate(true, false, std::nullopt, parse));
}

// The pickers of a new reminder wait for the permission question, whatever it answers, and open
// only while the sheet is still there.
TEST_F(TaskSheetTest, AReminderIsPickedOnlyAfterThePermissionQuestionIsAnswered) {
  int asked = 0;
  SyncSignal answered;
  // Set before open(), which copies it. Each call is counted and then stays suspended until the
  // signal is given, so the test decides when the question is answered.
  permission_ = [&]() -> Task<bool> {
    ++asked;
    // Waits on a copy of its own: the test later puts a new signal into the variable, while the
    // copy still reacts to set() on the one it was taken from.
    SyncSignal wait = answered;
    co_await wait;
    // The permission is refused, and the date picker must open all the same.
    co_return false;
  };
  TaskDetailSheet& sheet = open();
  Gtk::Button* add = buttonNamed(sheet, catalog_.l10n().taskAddNotification());
  ASSERT_NE(add, nullptr);
  add->clicked();
  settle();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(overlay_.modalCount(), 1);  // the sheet alone: no picker yet
  answered.set();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 2; }));
  EXPECT_NE(findWidget<Gtk::Calendar>(*overlay_.topModal()), nullptr);
  dynamic_cast<ModalRoute&>(*overlay_.topModal()).barrierTapped();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  // Leaving the date picker without a date adds no reminder.
  EXPECT_EQ(sheet.reminderRows().get_children().size(), 0u);

  // The sheet closes while the question is open: no picker follows.
  answered = SyncSignal();
  // A fresh signal is in place, so this second question stays open; with the old one, already set,
  // it would be answered at once.
  add->clicked();
  settle();
  EXPECT_EQ(asked, 2);
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  answered.set();
  // Nothing is expected to happen, so there is no condition to wait for and the loop simply runs
  // for a while before the count is checked.
  settle();
  EXPECT_EQ(overlay_.modalCount(), 0);
}

class TimePickerTest : public OverlayWindowTest {};

TEST_F(TimePickerTest, AnswersTheTimeTypedOrNone) {
  CatalogHolder catalog("en");
  std::optional<TimeOfDay> answer;
  bool answered = false;
  auto handle = showTimePickerDialog(pageButton_, {9, 5}, nullptr, catalog, [&](auto value) {
    answer = value;
    answered = true;
  });
  auto* picker = findWidget<TimePicker>(*overlay_.topModal());
  ASSERT_NE(picker, nullptr);
  // Minutes are shown with two digits, so the 5 handed in reads "05".
  EXPECT_EQ(picker->minuteField().get_text(), "05");
  picker->hourField().set_text("17");
  picker->minuteField().set_value(59);
  // One step up from 59 goes to 0 without carrying into the hour, so the answer is 17:00 and not
  // 18:00.
  picker->minuteField().spin(Gtk::SPIN_STEP_FORWARD, 1);  // wraps
  buttonNamed(*overlay_.topModal(), "OK")->clicked();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer, (TimeOfDay{17, 0}));

  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  answered = false;
  handle = showTimePickerDialog(pageButton_, {}, nullptr, catalog, [&](auto value) {
    answer = value;
    answered = true;
  });
  buttonNamed(*overlay_.topModal(), "Cancel")->clicked();
  ASSERT_TRUE(answered);
  // The variable still held 17:00 from the first dialog, so an empty value proves that Cancel
  // replied with none.
  EXPECT_FALSE(answer);
}

TEST_F(TaskSheetTest, DictationReplacesTheFieldAndRunsTheTitleStep) {
  const std::string micName = catalog_.l10n().dictation();
  auto micOf = [&](Gtk::Widget& root) {
    return findWidget<Gtk::Button>(root,
                                   [&](Gtk::Button& b) { return b.get_tooltip_text() == micName; });
  };
  // The plain services of the fixture have no dictation hook, so the sheet must leave the button
  // out altogether.
  EXPECT_EQ(micOf(open()), nullptr) << "no dictation, no button";
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));

  std::vector<std::string> heard;
  TaskDetailServices withDictation = services();
  // Stands in for speech: it notes the text it was given and answers at once with the same text
  // and one more word.
  withDictation.dictate = [&heard](std::string current, auto onText) {
    heard.push_back(current);
    onText(current + " tomorrow");
  };
  // Repeats what open() does, because the hook has to be in the services before the sheet is
  // shown.
  closed_ = std::make_shared<bool>(false);
  handle_ = TaskDetailSheet::show(pageButton_, withDictation, nullptr, listId_,
                                  [closed = closed_] { *closed = true; });
  auto& sheet = *findWidget<TaskDetailSheet>(*overlay_.topModal());
  sheet.titleField().set_text("  Call Ana ");
  Gtk::Button* mic = micOf(sheet);
  ASSERT_NE(mic, nullptr);
  mic->clicked();
  // The field's text is trimmed before it is passed on, so the outer blanks do not come back in
  // the result.
  EXPECT_EQ(heard, std::vector<std::string>{"Call Ana"});
  EXPECT_EQ(sheet.titleField().get_text(), "Call Ana tomorrow");
  // The dictated text goes through the same step as typed text: "tomorrow" is recognised and
  // offered as a date.
  EXPECT_TRUE(sheet.suggestionChip().get_visible());
}

// The sheet with the links, navigation and template holders on the same store.
class TaskSheetCrossItemTest : public TaskSheetTest {
 protected:
  void SetUp() override {
    TaskSheetTest::SetUp();
    // The tasks holder is the one source given, so the titles of linked items and the hits of the
    // link picker come from tasks.
    links_ = std::make_unique<LinksProvider>(std::make_unique<ItemLinksRepository>(*store_),
                                             LinkSources::of(tasks_.get(), nullptr, nullptr));
    links_->init();
    templates_ =
        std::make_unique<TemplatesProvider>(std::make_unique<ItemTemplatesRepository>(*store_));
    templates_->init();
  }
  void TearDown() override {
    TaskSheetTest::TearDown();
    links_.reset();
    templates_.reset();
  }
  // Does what open() does, with the extra holders added: links and templates give the sheet its
  // section and button, navigation receives a tapped link, and the opener records files. The
  // session is a fixed pair for requests to the fake backend.
  TaskDetailSheet& openWith(TaskPtr task) {
    closed_ = std::make_shared<bool>(false);
    TaskDetailServices services{*tasks_, catalog_, projects_.get()};
    services.links = links_.get();
    services.navigation = &navigation_;
    services.templates = templates_.get();
    services.opener = opener_;
    services.session = [] {
      return std::optional(std::pair<std::string, std::string>("tok", "Bearer"));
    };
    handle_ = TaskDetailSheet::show(pageButton_, services, task,
                                    task ? std::nullopt : std::optional(listId_),
                                    [closed = closed_] { *closed = true; });
    TaskDetailSheet* sheet = findWidget<TaskDetailSheet>(*overlay_.topModal());
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }
  std::vector<std::string> linkRowTexts(ItemLinksSection& section) {
    std::vector<std::string> texts;
    for (const std::string& key : section.rows().keys()) {
      // Takes the first label that is not an icon, which is the title of the linked item. A row
      // without one yields an empty text, so the result keeps one entry for each row.
      auto* label = findWidget<Gtk::Label>(*section.rows().widgetFor(key), [](Gtk::Label& l) {
        return dynamic_cast<AppIcon*>(&l) == nullptr;
      });
      texts.push_back(label ? label->get_text().raw() : "");
    }
    return texts;
  }

  // Notes the paths of opened files and starts nothing. The completion callback is not called, and
  // a URL leaves no trace.
  struct RecordingOpener : UrlOpenerFacade {
    void openUrl(const std::string&, Done) override {}
    void openFile(const std::string& path, Done) override { opened.push_back(path); }
    std::vector<std::string> opened;
  };

  NavigationProvider navigation_;
  std::unique_ptr<LinksProvider> links_;
  std::unique_ptr<TemplatesProvider> templates_;
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
};

TEST_F(TaskSheetCrossItemTest, LinksAreAddedThroughThePickerShownAndRemoved) {
  TaskPtr a = tasks_->createTask(listId_, "Plan trip");
  TaskPtr b = tasks_->createTask(listId_, "Plan budget");
  EXPECT_EQ(openWith(nullptr).linksSection(), nullptr) << "a new task has no links";
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));

  TaskDetailSheet& sheet = openWith(a);
  ItemLinksSection* section = sheet.linksSection();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->rows().keys().empty());

  section->addButton().clicked();
  Gtk::Widget* picker = overlay_.topModal();
  auto* field = findWidget<Gtk::Entry>(*picker);
  // The picker may hold more than one list, so the list of hits is found by its widget name.
  auto* hits = findWidget<KeyedList>(
      *picker, [](KeyedList& list) { return list.get_name() == "__link_picker_hits__"; });
  ASSERT_TRUE(field && hits);
  // Found by its first text and then kept: the same label later shows the message that nothing
  // matches, so searching for the old text again would fail.
  auto* prompt = findWidget<Gtk::Label>(*picker, [](Gtk::Label& label) {
    return label.get_text() == "Type to search tasks, notes, documents, events and scratchpads.";
  });
  // A single letter starts no search, although "p" stands in both titles; the prompt stays until
  // there are two.
  field->set_text("p");
  EXPECT_TRUE(prompt && prompt->get_visible()) << "one character only prompts";
  field->set_text("zz");
  EXPECT_EQ(prompt->get_text(), "Nothing matches \"zz\".");
  field->set_text("plan");
  // The task being edited is never offered.
  ASSERT_EQ(hits->keys(), std::vector<std::string>{"task:" + b->id});
  // The key joins the kind of item and its id, so items of different modules can stand in one list
  // without clashing.
  hits->rowFor(hits->keys().front())->activate();
  ASSERT_TRUE(waitUntil([&] { return !section->rows().keys().empty(); }));
  EXPECT_EQ(linkRowTexts(*section), std::vector<std::string>{"Plan budget"});
  // The same pair again makes nothing.
  EXPECT_FALSE(links_->link(b->id, AppModule::tasks, a->id, AppModule::tasks));

  // In the trash: shown as unavailable, not opened, still removable.
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  tasks_->deleteTask(b->id);
  // Opened again after the deletion, so the section is built with the linked task already in the
  // trash.
  section = openWith(stored(a->id)).linksSection();
  ASSERT_NE(section, nullptr);
  const std::string linkId = section->rows().keys().front();
  EXPECT_EQ(linkRowTexts(*section), std::vector<std::string>{"Not available here"});
  // Refusing to open must also leave the sheet as it is; a live link would close it.
  EXPECT_FALSE(section->openLink(linkId));
  EXPECT_TRUE(isOpen());
  // Removing takes effect at once, in the rows as well as in the links holder, without the sheet
  // being saved.
  section->unlink(linkId);
  EXPECT_TRUE(section->rows().keys().empty());
  EXPECT_TRUE(links_->linksFor(AppModule::tasks, a->id).empty());
}

TEST_F(TaskSheetCrossItemTest, TappingALiveLinkClosesTheSheetAndOpensTheItem) {
  TaskPtr a = tasks_->createTask(listId_, "Write report");
  TaskPtr b = tasks_->createTask(listId_, "Gather numbers");
  // The link is made from the other task towards this one and must still show in this sheet: a
  // link has no direction for the user.
  ASSERT_TRUE(links_->link(b->id, AppModule::tasks, a->id, AppModule::tasks));
  TaskDetailSheet& sheet = openWith(a);
  ItemLinksSection* section = sheet.linksSection();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(linkRowTexts(*section), std::vector<std::string>{"Gather numbers"});
  // Scrolled down to them, the row, its text and its remove button are on screen for assistive
  // technology as they are for the eye.
  Gtk::ListBoxRow* row = section->rows().rowFor(section->rows().keys().front());
  ASSERT_TRUE(waitUntil([&] { return row->get_mapped(); }));
  Gtk::ScrolledWindow* scroller = nullptr;
  // Climbs from the section through its parents to the nearest scroller, the one that moves the
  // section into view.
  for (Gtk::Widget* w = section; w && !scroller; w = w->get_parent())
    scroller = dynamic_cast<Gtk::ScrolledWindow*>(w);
  ASSERT_NE(scroller, nullptr);
  auto adjustment = scroller->get_vadjustment();
  // The end of the scroll range is known only after layout, so the position is set anew on each
  // try. A value above 0 means the sheet is longer than its view and has really been scrolled.
  ASSERT_TRUE(waitUntil([&] {
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    return adjustment->get_value() > 0;
  }));
  pumpEvents();
  auto showing = [](Gtk::Widget& w) {
    // The state set is a new reference owned by the caller and has to be released after the
    // lookup.
    AtkStateSet* states = atk_object_ref_state_set(w.get_accessible()->gobj());
    const bool on = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
    g_object_unref(states);
    return on;
  };
  EXPECT_TRUE(showing(*row));
  auto* text =
      findWidget<Gtk::Label>(*row, [](Gtk::Label& l) { return l.get_text() == "Gather numbers"; });
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(showing(*text));
  Gtk::Button* remove = findButtonNamed(*row, "Remove link");
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(showing(*remove));
  section->rows().rowFor(section->rows().keys().front())->activate();
  // The sheet closes first, and the item to open is then waiting in the navigation holder, where
  // the main view would pick it up.
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  auto pending = navigation_.consumePendingItem();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->module, AppModule::tasks);
  EXPECT_EQ(pending->id, b->id);
}

TEST_F(TaskSheetCrossItemTest, AFormIsSavedAsATemplateAndATemplateFillsAForm) {
  auto project = projects_->createProject("Home");
  TaskDetailSheet& first = openWith(nullptr);
  ASSERT_NE(first.templatesButton(), nullptr);
  first.openTemplates();
  auto* sheet = findWidget<TemplateSheet>(*overlay_.topModal());
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->saveRow().get_visible()) << "an untouched form has nothing to save";
  EXPECT_TRUE(sheet->emptyText().get_visible());
  // An id that no template has closes the sheet as a choice does, and the form below is then
  // filled by hand.
  sheet->pick("none");
  ASSERT_TRUE(waitUntil([&] { return !findWidget<TemplateSheet>(*overlay_.topModal()); }));

  first.titleField().set_text("Weekly review");
  first.notesField().get_buffer()->set_text("  Look back  ");
  first.importanceChoice().set_active(static_cast<int>(TaskImportance::high));
  first.subtaskField().set_text("Inbox zero");
  first.subtaskField().activate();
  first.estimateField().set_text("30");
  first.openTemplates();
  sheet = findWidget<TemplateSheet>(*overlay_.topModal());
  ASSERT_TRUE(sheet && sheet->saveRow().get_visible());
  sheet->saveCurrent();
  // Saving asks for a name in a modal of its own, so the entry is looked for in the top one and
  // not in the template sheet.
  auto* name = findWidget<Gtk::Entry>(*overlay_.topModal());
  ASSERT_NE(name, nullptr);
  name->set_text("  Review  ");
  // Enter confirms the name, which is stored without its outer blanks.
  name->activate();
  ASSERT_TRUE(
      waitUntil([&] { return templates_->templatesFor(TemplateModule::task).size() == 1; }));
  auto saved = templates_->templatesFor(TemplateModule::task).front();
  EXPECT_EQ(saved->name, "Review");
  // The payload is compared as text, so the order of its keys counts. Unset choices such as the
  // tags and the repeat are written out, the notes are trimmed, and the estimate has become a
  // number.
  EXPECT_EQ(saved->payload,
            R"({"text":"Weekly review","notes":"Look back","importance":"high","tagIds":[],)"
            R"("subtasks":["Inbox zero"],"repeat":"none","estimateMinutes":30})");
  EXPECT_EQ(snack()->text, "Template saved");
  EXPECT_EQ(sheet->rows().keys(), std::vector<std::string>{saved->id});
  sheet->closeButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return !findWidget<TemplateSheet>(*overlay_.topModal()); }));
  // The filled form is saved as a task when the sheet closes. That task is deleted next, so the
  // list read at the end of the test starts with the one made from the template.
  first.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  tasks_->deleteTask(onlyTask()->id);

  // A form with notes and a project: the template clears the notes and keeps the project.
  TaskDetailSheet& second = openWith(nullptr);
  second.chooseProject(project->id);
  second.notesField().get_buffer()->set_text("Old notes");
  second.openTemplates();
  sheet = findWidget<TemplateSheet>(*overlay_.topModal());
  ASSERT_NE(sheet, nullptr);
  // What the template holds replaces what the form had, so "Old notes" gives way to "Look back".
  // The template names no project, and the one chosen above survives.
  sheet->pick(saved->id);
  ASSERT_TRUE(waitUntil([&] { return second.fields().title == "Weekly review"; }));
  EXPECT_EQ(second.titleField().get_text(), "Weekly review");
  EXPECT_EQ(second.fields().notes, "Look back");
  EXPECT_EQ(second.fields().projectId, project->id);
  // The stored number 30 comes back as the text of the input field, since the form keeps what is
  // typed and not the parsed value.
  EXPECT_EQ(second.fields().estimateInput, "30");
  ASSERT_EQ(second.fields().subtasks.size(), 1u);
  EXPECT_EQ(second.fields().subtasks[0].text, "Inbox zero");
  EXPECT_EQ(snack()->text, "Filled in from \u201cReview\u201d");
  second.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  TaskPtr task = tasks_->repository().getAllTasks().front();
  EXPECT_EQ(task->text, "Weekly review");
  EXPECT_EQ(task->importance, TaskImportance::high);
  EXPECT_EQ(task->projectId, project->id);
  ASSERT_EQ(task->subtasks.size(), 1u);
}

TEST_F(TaskSheetCrossItemTest, AJustPickedFileOpensFromWhereItWasPicked) {
  const auto file = tempPath() / "agenda.pdf";
  { std::ofstream(file) << "%PDF"; }
  TaskDetailSheet& sheet = openWith(nullptr);
  sheet.addAttachmentFile(file.string());
  // A file row is a button with the file's name in a label somewhere inside, so the button is
  // found through what it contains.
  auto* row = findWidget<Gtk::Button>(sheet, [](Gtk::Button& button) {
    return findWidget<Gtk::Label>(button, [](Gtk::Label& label) {
             return label.get_text() == "agenda.pdf";
           }) != nullptr;
  });
  ASSERT_NE(row, nullptr);
  row->clicked();
  ASSERT_TRUE(waitUntil([&] { return !opener_->opened.empty(); }));
  // The file has not been copied into the managed folder, because the sheet is not saved yet. It
  // must therefore be opened under the path it was picked from.
  EXPECT_EQ(opener_->opened[0], file.string());
  EXPECT_EQ(snack(), nullptr);
}

TEST_F(TaskSheetCrossItemTest, AnAttachmentOnlyOnTheServerIsDownloadedThenOpened) {
  TaskPtr task = tasks_->createTask(listId_, "Read contract");
  TaskAttachment file;
  file.id = "att";
  file.fileName = "contract.pdf";
  file.fileSize = 5;
  // A storage path without a local file path is what marks a file as being only on the server.
  file.storagePath = "user/tasks/att.pdf";
  awaitTask(tasks_->updateTask(stored(task->id)->copyWith({.attachments = std::vector{file}})));
  // Scripted before the row is clicked, as the click starts the download. The five bytes agree
  // with the size given for the attachment.
  backend_.on("GET", "/api/sync/files/download", ScriptedResponse::text("bytes"));

  TaskDetailSheet& sheet = openWith(stored(task->id));
  auto* row = findWidget<Gtk::Button>(sheet, [](Gtk::Button& button) {
    return findWidget<Gtk::Label>(button, [](Gtk::Label& label) {
             return label.get_text() == "contract.pdf";
           }) != nullptr;
  });
  ASSERT_NE(row, nullptr);
  row->clicked();
  ASSERT_TRUE(waitUntil([&] { return !opener_->opened.empty(); }));
  // The file is opened from the local copy. Its extension has to be kept, since the system chooses
  // the program by it.
  EXPECT_EQ(std::filesystem::path(opener_->opened[0]).extension(), ".pdf");
  EXPECT_TRUE(tasks_->holdsAttachmentFile(stored(task->id)->attachments[0]));
  // Saving keeps where the file now lies.
  sheet.titleField().set_text("Read the contract");
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  // The sheet was opened before the download, when the attachment had no local path. Saving its
  // fields as they were then would wipe out the path and the file would be fetched again.
  EXPECT_FALSE(stored(task->id)->attachments[0].filePath.empty());

  // A file the server no longer has is told, and nothing opens.
  backend_.on("GET", "/api/sync/files/download", ScriptedResponse::text("", 404));
  file.id = "att2";
  file.storagePath = "user/tasks/att2.pdf";
  file.fileName = "gone.pdf";
  // The first attachment is passed along as it is stored now, because the new list replaces the
  // old one entirely.
  awaitTask(tasks_->updateTask(stored(task->id)->copyWith(
      {.attachments = std::vector{stored(task->id)->attachments[0], file}})));
  TaskDetailSheet& again = openWith(stored(task->id));
  row = findWidget<Gtk::Button>(again, [](Gtk::Button& button) {
    return findWidget<Gtk::Label>(
               button, [](Gtk::Label& label) { return label.get_text() == "gone.pdf"; }) != nullptr;
  });
  ASSERT_NE(row, nullptr);
  row->clicked();
  // The failure stays in the download dialog until it is closed.
  ASSERT_TRUE(waitUntil([&] {
    return findWidget<Gtk::Label>(*overlay_.topModal(), [&](Gtk::Label& label) {
             return label.get_visible() &&
                    label.get_text() == catalog_.l10n().fileDownloadMissingOnServer();
           }) != nullptr;
  }));
  EXPECT_EQ(snack(), nullptr);
  // Still the one file from before: the failed download opened nothing.
  EXPECT_EQ(opener_->opened.size(), 1u);
}

// Fills the sheet with one subtask, one reminder and one file, then walks the widget tree. Visible
// buttons and things announced as buttons must have a name that is not empty, and the names that
// belong to the three kinds of row must be among them.
TEST_F(TaskSheetTest, EveryButtonOfASubtaskReminderAndFileRowHasAName) {
  TaskDetailSheet& sheet = open();
  sheet.subtaskField().set_text("Passports");
  sheet.subtaskField().activate();
  sheet.addReminder(DateTime::local(2024, 2, 8, 9, 30));
  const auto file = tempPath() / "plan.txt";
  { std::ofstream(file) << "12345"; }
  sheet.addAttachmentFile(file.string());
  settle();
  std::vector<std::string> names;
  std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& w) {
    // Buttons, and what assistive technology is told is one (a drag handle).
    if ((dynamic_cast<Gtk::Button*>(&w) || accessibleRole(w) == ATK_ROLE_PUSH_BUTTON) &&
        w.get_visible()) {
      // Read through the C interface because a missing name is a null pointer there, which can be
      // told apart from an empty one before a string is made of it.
      const char* name = atk_object_get_name(w.get_accessible()->gobj());
      EXPECT_TRUE(name != nullptr && *name != '\0') << G_OBJECT_TYPE_NAME(w.gobj());
      if (name != nullptr) names.emplace_back(name);
    }
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) visit(*child);
  };
  visit(sheet);
  for (const std::string& expected :
       {catalog_.l10n().taskRemoveSubtask(), catalog_.l10n().taskDragToReorder(),
        catalog_.l10n().taskRemoveReminder(), catalog_.l10n().taskRemoveAttachment(),
        std::string("plan.txt")})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

TEST_F(TaskSheetTest, ANewTaskStartsInItsTitleAndTabGoesThroughTheWholeSheet) {
  TaskDetailSheet& sheet = open();
  ASSERT_TRUE(waitUntil([&] { return sheet.get_mapped(); }));
  pumpEvents();
  EXPECT_TRUE(sheet.titleField().is_focus());  // typing starts there
  // Goes round with Tab and returns the widgets the focus stopped at. Besides the cycle itself,
  // the notes and the subtask input are checked, as a text view could be left out or swallow the
  // key.
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*overlay_.topModal());
  EXPECT_NE(std::find(stops.begin(), stops.end(), &sheet.notesField()), stops.end());
  EXPECT_NE(std::find(stops.begin(), stops.end(), &sheet.subtaskField()), stops.end());

  // The empty notes field shows its hint.
  const std::string hinted = drawnPixels(sheet.notesField());
  ui::setTextViewHint(sheet.notesField(), "");
  EXPECT_TRUE(drawnPixels(sheet.notesField()) != hinted) << "the empty notes field showed no hint";

  // An existing task opens without taking the keyboard into its title.
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  TaskDetailSheet& existing = open(tasks_->createTask(listId_, "Call Ana"));
  ASSERT_TRUE(waitUntil([&] { return existing.get_mapped(); }));
  pumpEvents();
  // With an existing task the keyboard stays out of the title, so a key pressed by accident does
  // not change it.
  EXPECT_FALSE(existing.titleField().is_focus());
}

}  // namespace
}  // namespace quorvel::testing::task_detail_sheet_test
