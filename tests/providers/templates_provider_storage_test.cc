/*
 * Checks how template payloads are written and read as text, and how the provider keeps templates
 * in a store. The payload tests need no store: they encode, decode and strip plain values. The
 * fixture tests run a TemplatesProvider over a store opened in a temporary folder, with a listener
 * counting its notifications. Reading that count also resets it, so an expectation covers only the
 * steps since the last read. The two halves meet where encoded payload text is saved and read back
 * by template id.
 */
#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/templates/templates_provider.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

// The expected strings are compared character for character, so a changed key order or default
// fails here. A default payload still writes text, notes, importance, tagIds, subtasks and repeat;
// colorKey, projectId, repeatEveryDays and estimateMinutes appear only once set.
TEST(TemplatePayloadTest, TaskPayloadWritesTheKeysInOrderAndOnlyWhatIsSet) {
  EXPECT_EQ(
      TaskTemplatePayload{}.encode(),
      R"({"text":"","notes":"","importance":"none","tagIds":[],"subtasks":[],"repeat":"none"})");
  TaskTemplatePayload full;
  full.text = "Weekly report";
  full.notes = "Send to Ana";
  full.importance = TaskImportance::high;
  full.colorKey = 3;
  full.projectId = "p1";
  full.tagIds = {"t1", "t2"};
  full.subtasks = {"Collect numbers", "Write"};
  full.repeat = TaskRepeatInterval::custom;
  full.repeatEveryDays = 7;
  full.estimateMinutes = 45;
  EXPECT_EQ(full.encode(),
            R"({"text":"Weekly report","notes":"Send to Ana","importance":"high","colorKey":3,)"
            R"("projectId":"p1","tagIds":["t1","t2"],"subtasks":["Collect numbers","Write"],)"
            R"("repeat":"custom","repeatEveryDays":7,"estimateMinutes":45})");
  // The fields set above all differ from their defaults, so one that either direction dropped
  // would make the two payloads unequal.
  EXPECT_EQ(TaskTemplatePayload::decode(full.encode()), full);
  // An empty project id is not written.
  TaskTemplatePayload noProject;
  noProject.projectId = "";
  EXPECT_EQ(noProject.encode().find("projectId"), std::string::npos);
}

TEST(TemplatePayloadTest, ReadingIsTolerant) {
  struct Case {
    const char* name;
    const char* text;
    TaskTemplatePayload expected;
  };
  // Expected for the third case: "High" does not match the lower-case name and leaves importance
  // at none, "7" is read as 7, zero minutes count as absent, and of the three tags only "a" is a
  // non-empty string.
  TaskTemplatePayload mixed;
  mixed.colorKey = 7;
  mixed.tagIds = {"a"};
  // Expected for the fraction case: 2.9 becomes 2, "3" becomes 3, -4 minutes are dropped, and the
  // number given as text leaves the text empty.
  TaskTemplatePayload numbers;
  numbers.colorKey = 2;
  numbers.repeatEveryDays = 3;
  // Where {} is expected, bad input gives a default payload instead of an error, so a caller of
  // decode() can't tell unreadable text from an empty template.
  const std::vector<Case> cases = {
      {"not JSON", "{nope", {}},
      {"a JSON array", "[1,2]", {}},
      {"wrong letter case, a string number, zero, mixed array",
       R"({"importance":"High","colorKey":"7","estimateMinutes":0,"tagIds":["a","",3]})", mixed},
      {"a fraction is cut toward zero, a negative count is absent",
       R"({"colorKey":2.9,"repeatEveryDays":"3","estimateMinutes":-4,"text":5})", numbers},
      {"unknown keys and wrong types are ignored",
       R"({"other":1,"repeat":"fortnightly","subtasks":"x","projectId":""})",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskTemplatePayload::decode(c.text), c.expected) << c.name;
}

TEST(TemplatePayloadTest, Emptiness) {
  TaskTemplatePayload task;
  EXPECT_TRUE(task.isEmpty());
  task.projectId = "p";
  task.repeatEveryDays = 3;
  EXPECT_TRUE(task.isEmpty()) << "the project and the interval do not count";
  // One tag is enough to make the payload count as filled, unlike the project and the interval.
  task.tagIds = {"t"};
  EXPECT_FALSE(task.isEmpty());

  NoteTemplatePayload note;
  // Only blanks and a line break are inserted, which count as no content. Text that can't be
  // parsed, tried further down, is treated the same way.
  note.contentJson = R"([{"insert":"  \n"}])";
  note.projectId = "p";
  EXPECT_TRUE(note.isEmpty());
  note.contentJson = R"([{"insert":{"image":"x"}},{"insert":" hi\n"}])";
  EXPECT_FALSE(note.isEmpty());
  note.contentJson = "not json";
  EXPECT_TRUE(note.isEmpty());
}

TEST(TemplatePayloadTest, NotePayloadRoundTripsAndStripsEmbeds) {
  NoteTemplatePayload note;
  note.title = "Meeting";
  // Stripping also ends the text with a line break: "Agenda" comes back as "Agenda\n" with its
  // attributes kept.
  note.contentJson = stripNoteEmbeds(R"([{"insert":"Agenda","attributes":{"bold":true}}])");
  note.importance = TaskImportance::low;
  note.tagIds = {"x"};
  EXPECT_EQ(note.contentJson, R"([{"insert":"Agenda\n","attributes":{"bold":true}}])");
  // contentJson is written as a string inside the JSON, not as a nested array, so its quotes and
  // backslashes are escaped once more.
  EXPECT_EQ(note.encode(),
            R"({"title":"Meeting","contentJson":"[{\"insert\":\"Agenda\\n\",\"attributes\":)"
            R"({\"bold\":true}}]","importance":"low","tagIds":["x"]})");
  EXPECT_EQ(NoteTemplatePayload::decode(note.encode()), note);

  // The image is dropped and the text beside it stays. When the input is empty, isn't an array or
  // has no text insert left, the result is an empty string rather than "[]".
  EXPECT_EQ(stripNoteEmbeds(R"([{"insert":{"image":"a.png"}},{"insert":"\n"}])"),
            R"([{"insert":"\n"}])");
  EXPECT_EQ(stripNoteEmbeds(""), "");
  EXPECT_EQ(stripNoteEmbeds("{}"), "");
  EXPECT_EQ(stripNoteEmbeds(R"([{"insert":{"image":"a.png"}},{"delete":3}])"), "");
}

class TemplatesProviderTest : public TempDirTest {
 protected:
  // The order matters: the adapters are registered before the store is opened, and the store is
  // open before the provider loads from it. The listener comes after init(), so anything init()
  // might announce is not counted.
  void SetUp() override {
    TempDirTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    templates_ =
        std::make_unique<TemplatesProvider>(std::make_unique<ItemTemplatesRepository>(store_));
    templates_->init();
    connection_ = templates_->addListener([this] { ++notified_; });
  }

  // Keeps the order in which the provider returns the templates, so comparing with a list checks
  // positions as well as membership.
  std::vector<std::string> names(TemplateModule module) {
    std::vector<std::string> out;
    for (const auto& entry : templates_->templatesFor(module)) out.push_back(entry->name);
    return out;
  }
  // Returns the count and sets it to zero in one step. Calling it as a bare statement throws away
  // what earlier steps announced.
  int notified() { return std::exchange(notified_, 0); }

  ScopedFakeTime time_;
  vurn::VurnImpl store_;
  // Declared after store_ and therefore destroyed before it, so the provider never outlives the
  // store its repository was given.
  std::unique_ptr<TemplatesProvider> templates_;
  sigc::connection connection_;
  int notified_ = 0;
};

TEST_F(TemplatesProviderTest, SaveRenameDuplicateRemoveAndReorder) {
  auto a = templates_->save(TemplateModule::task, "A", "{}");
  auto b = templates_->save(TemplateModule::task, "B", "{}");
  auto c = templates_->save(TemplateModule::task, "C", "{}");
  auto note = templates_->save(TemplateModule::note, "N", "{}");
  // One notification for each of the four saves, whichever module they belong to.
  EXPECT_EQ(notified(), 4);
  // Positions start at 0, so the third task gets 2 while the first note gets 0.
  EXPECT_EQ(c->sortOrder, 2);
  EXPECT_EQ(note->sortOrder, 0) << "positions count per module";
  EXPECT_EQ(names(TemplateModule::task), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(names(TemplateModule::note), std::vector<std::string>{"N"});

  EXPECT_FALSE(templates_->rename(a->id, "A"));
  EXPECT_EQ(templates_->byId(a->id)->version, 1) << "the same name changes nothing";
  EXPECT_EQ(notified(), 0);
  EXPECT_TRUE(templates_->rename(a->id, "First"));
  // A new template has version 1 and a real rename raises it by one, so the version shows whether
  // anything was written.
  EXPECT_EQ(templates_->byId(a->id)->version, 2);

  auto copy = templates_->duplicate(b->id, "B (copy)");
  ASSERT_TRUE(copy);
  // The copy goes to the end of its module, after C, not next to its source B.
  EXPECT_EQ(names(TemplateModule::task), (std::vector<std::string>{"First", "B", "C", "B (copy)"}));
  EXPECT_TRUE(templates_->remove(copy->id));
  EXPECT_FALSE(templates_->remove(copy->id));
  EXPECT_FALSE(templates_->byId(copy->id));

  // The first of three dragged to the end; the other module's and unknown ids take no place.
  templates_->reorder(TemplateModule::task, {b->id, note->id, "gone", c->id, a->id});
  // Of the five ids passed, only three are numbered: B gets 0, C gets 1 and First gets 2. The note
  // keeps its own 0 although it was listed second.
  EXPECT_EQ(names(TemplateModule::task), (std::vector<std::string>{"B", "C", "First"}));
  EXPECT_EQ(templates_->byId(b->id)->sortOrder, 0);
  EXPECT_EQ(templates_->byId(a->id)->sortOrder, 2);
  EXPECT_EQ(templates_->byId(note->id)->sortOrder, 0);
}

TEST_F(TemplatesProviderTest, PayloadsAreReadOnlyForTheirKind) {
  TaskTemplatePayload payload;
  payload.text = "Call";
  auto task = templates_->save(TemplateModule::task, "T", payload.encode());
  auto note = templates_->save(TemplateModule::note, "N", R"({"title":"x"})");
  // The result is optional and compares equal only if it holds a value. Asking with an id of the
  // other module gives no value, rather than a payload decoded from the wrong kind of text.
  EXPECT_EQ(templates_->taskPayload(task->id), payload);
  EXPECT_FALSE(templates_->taskPayload(note->id));
  EXPECT_FALSE(templates_->notePayload(task->id));
  EXPECT_EQ(templates_->notePayload(note->id)->title, "x");
  templates_->remove(task->id);
  EXPECT_FALSE(templates_->taskPayload(task->id));
}

TEST_F(TemplatesProviderTest, ClearingEmptiesTheBoxWithoutNotifying) {
  templates_->save(TemplateModule::task, "T", "{}");
  // Discards the save's notification, so the zero expected at the end speaks for the clearing
  // alone.
  notified();
  awaitTask(templates_->clearLocalData());
  EXPECT_TRUE(templates_->templatesFor(TemplateModule::task).empty());
  EXPECT_EQ(notified(), 0);
}

}  // namespace
}  // namespace quorvel::testing
