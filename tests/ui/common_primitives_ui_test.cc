/*
 * Drives the shared interface pieces in a window: dialogs, sheets, snack bars, lists, the theme,
 * buttons and icons. Typically a test opens something from the page's button, lets the main loop
 * run until animation, layout or focus has reached the needed state, acts through the handle,
 * route or widget, and reads the answer a callback stored. The theme is one shared instance, so
 * tests that depend on a setting set it first. The last test awaits its dialogs in a coroutine,
 * which is resumed by the main loop and not by the call that closes a dialog.
 */
#include <gtkmm.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/keyed_list.h"
#include "app/ui/components/common/reorderable_list.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/common/wrap_box.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// A window whose content is the application overlay with one page.
class PrimitivesTest : public OverlayWindowTest {
 protected:
  // Opens a question whose one button answers 7. Both results are held by reference and so must
  // outlive the dialog; `answered` tells a dismissal, which also leaves `answer` empty, from no
  // answer at all.
  std::shared_ptr<DialogHandle<int>> openAnswerDialog(std::optional<int>& answer, bool& answered,
                                                      bool dismissible = true) {
    return showAppDialog<int>(
        pageButton_,
        [this](DialogHandle<int>& handle) -> Gtk::Widget* {
          auto* yes = Gtk::manage(new AppButton("Yes", [&handle] { handle.close(7); }));
          yesButton_ = yes;
          AppDialogParams params;
          params.title = "Question";
          params.content = Gtk::manage(new Gtk::Label("Answer it"));
          // Title, content and action are managed widgets or moved values, so the test has nothing
          // to delete afterwards.
          params.actions = {yes};
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        [&](std::optional<int> value) {
          answer = value;
          answered = true;
        },
        dismissible);
  }

  Gtk::Button* yesButton_ = nullptr;
};

TEST_F(PrimitivesTest, DialogOpensAndIsAnswered) {
  std::optional<int> answer;
  bool answered = false;
  auto handle = openAnswerDialog(answer, answered);
  ASSERT_EQ(overlay_.modalCount(), 1);
  ModalRoute* route = handle->route();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->options().barrierColor, 0x5E000000u);
  // The blur appears only once the opening has begun, and ends at sigma 12.
  EXPECT_EQ(route->blurSigma(), 0);
  // Polled while the main loop runs, since the blur grows with the opening animation.
  ASSERT_TRUE(waitUntil([&] { return route->blurSigma() >= 12; }));

  // Focus cannot leave the dialog for the page behind it.
  pageButton_.grab_focus();
  // The page's button has just asked for the focus; the dialog has to win it back, which may take
  // some events.
  ASSERT_TRUE(waitUntil([&] { return window_.get_focus() == yesButton_; }));

  // The callback runs inside the click, so the answer is checked without pumping. The route stays
  // on the overlay until its closing has played out, hence the wait for the count.
  yesButton_->clicked();
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer, 7);
  EXPECT_FALSE(handle->isOpen());
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  EXPECT_EQ(window_.get_focus(), &pageButton_);  // focus back where it was
  // A second close does nothing.
  handle->close(9);
  EXPECT_EQ(answer, 7);
}

TEST_F(PrimitivesTest, BarrierTapDismissesOnlyWhenAllowed) {
  // Starts with a value, so that the empty answer of a dismissal shows as a change.
  std::optional<int> answer = 1;
  bool answered = false;
  auto fixed = openAnswerDialog(answer, answered, false);
  ASSERT_TRUE(waitUntil([&] { return fixed->route()->animationValue() >= 1; }));
  // A point close to the window's corner lies outside the dialog, that is, on the barrier.
  pressAt(*fixed->route(), 4, 4);
  pumpEvents();
  EXPECT_FALSE(answered);
  EXPECT_TRUE(fixed->isOpen());
  // A press inside the dialog is not a barrier tap either.
  fixed->close(std::nullopt);
  // Closing the first dialog from code also reported an answer, which must not count for the
  // second.
  answered = false;

  auto handle = openAnswerDialog(answer, answered, true);
  ASSERT_TRUE(waitUntil([&] { return handle->route()->animationValue() >= 1; }));
  Gtk::Widget& content = handle->route()->content();
  const Gtk::Allocation a = content.get_allocation();
  // Half the width across and 10 below the top edge is inside the content. The allocation is read
  // after the opening has ended, so the place no longer moves.
  pressAt(*handle->route(), a.get_x() + a.get_width() / 2.0, a.get_y() + 10);
  pumpEvents();
  EXPECT_FALSE(answered);
  pressAt(*handle->route(), 4, 4);
  pumpEvents();
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
}

TEST_F(PrimitivesTest, DialogOnAPageBlursItsOwnBackdrop) {
  AppDialogParams params;
  params.title = "Inline";
  auto* inline_ = Gtk::manage(new AppDialog(std::move(params)));
  page_.pack_start(*inline_, false, false);
  inline_->show();
  // Placed directly on a page there is no route to blur what lies behind, so the dialog does it.
  ASSERT_TRUE(waitUntil([&] { return inline_->blursOwnBackdrop(); }));

  std::optional<int> answer;
  bool answered = false;
  auto handle = openAnswerDialog(answer, answered);
  auto* onRoute = dynamic_cast<AppDialog*>(&handle->route()->content());
  ASSERT_NE(onRoute, nullptr);
  ASSERT_TRUE(waitUntil([&] { return handle->route()->animationValue() >= 1; }));
  pumpEvents();
  EXPECT_FALSE(onRoute->blursOwnBackdrop());  // the route blurs the whole window instead
  handle->close();
}

// The colour of the snapshot's pixel at the middle of `widget`'s allocation.
std::uint32_t pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, Gtk::Widget& widget) {
  // Cairo must finish pending drawing before the memory is read directly. Rows are a stride apart,
  // which may be more than the width in bytes, and a pixel takes four bytes.
  surface->flush();
  const Gtk::Allocation a = widget.get_allocation();
  const int x = a.get_x() + a.get_width() / 2;
  const int y = a.get_y() + a.get_height() / 2;
  return *reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride() +
                                                 x * 4);
}

TEST_F(PrimitivesTest, TheCopyBehindANewDialogLeavesOutOneThatIsClosing) {
  const auto before = overlay_.snapshotBelow(nullptr, 1);
  std::optional<int> answer;
  bool answered = false;
  auto first = openAnswerDialog(answer, answered);
  ASSERT_TRUE(waitUntil([&] { return first->route()->animationValue() >= 1; }));
  Gtk::Widget& dialog = first->route()->content();
  // Proves that the open dialog changes this pixel; without that, the equality after closing would
  // hold even if the dialog were never drawn.
  ASSERT_NE(pixelAt(overlay_.snapshotBelow(nullptr, 1), dialog), pixelAt(before, dialog));

  // A row of a list closing it to open its own dialog: the next one's copy shows no ghost.
  first->close(1);
  // No events run between closing and the next copy, so the route is either gone already or still
  // fading out, and both are accepted.
  ASSERT_TRUE(first->route() == nullptr || first->route()->closing());
  EXPECT_EQ(pixelAt(overlay_.snapshotBelow(nullptr, 1), dialog), pixelAt(before, dialog));
}

TEST_F(PrimitivesTest, AnAlertDialogIsOpaqueAndDarkensWhatLiesBehindWithoutBlur) {
  auto handle = showAlertDialog<int>(
      pageButton_,
      [](DialogHandle<int>&) -> Gtk::Widget* {
        AppDialogParams params;
        params.title = "Weekly review";
        params.content = Gtk::manage(new Gtk::Label("Sunday evening"));
        params.plain = true;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      [](std::optional<int>) {});
  ModalRoute* route = handle->route();
  ASSERT_NE(route, nullptr);
  ASSERT_TRUE(waitUntil([&] { return route->animationValue() >= 1; }));
  pumpEvents();
  // Read after the opening has ended, where the ordinary dialog's blur has reached 12.
  EXPECT_EQ(route->blurSigma(), 0);
  EXPECT_EQ(route->options().barrierColor, 0x5E000000u);
  // Still a dialog over the window: what lies behind is out of reach.
  EXPECT_TRUE(waitUntil([&] { return !pageButton_.is_sensitive(); }));
  auto* dialog = dynamic_cast<AppDialog*>(&route->content());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(color::alphaOf(dialog->backgroundColor()), 0xFF);
  EXPECT_FALSE(dialog->blursOwnBackdrop());
  handle->close(std::nullopt);
  // The page is usable again once the dialog has gone, so the insensitivity belongs to the open
  // route and not to the button.
  EXPECT_TRUE(waitUntil([&] { return pageButton_.is_sensitive(); }));
}

TEST_F(PrimitivesTest, AWrapBoxContinuesOnANewLineWhereTheNextChildNoLongerFits) {
  WrapBox box(24, 12);
  std::vector<Gtk::Label*> blocks;
  for (int i = 0; i < 3; ++i) {
    auto* block = Gtk::manage(new Gtk::Label());
    block->set_size_request(80, 20);
    box.append(*block);
    blocks.push_back(block);
  }
  page_.pack_start(box, false, false);
  box.show_all();
  int minimum = 0, natural = 0;
  box.get_preferred_width(minimum, natural);
  // The box can shrink to its widest child, and asks by preference for the width that holds all on
  // one line: 240 for the children and 48 for two gaps, 288.
  EXPECT_EQ(minimum, 80);
  EXPECT_EQ(natural, 3 * 80 + 2 * 24);

  struct Case {
    int width;
    std::vector<std::pair<int, int>> places;
    int height;
  };
  // The widths sit on either side of each break. 288 holds all three; at 287 the third moves down
  // to 20 + 12 = 32. Two need 80 + 24 + 80 = 184, so 183 leaves one a line, with a height of 3 *
  // 20 + 2 * 12 = 84. At 40 even one child is too wide, yet each still gets its line.
  const std::vector<Case> cases = {
      {288, {{0, 0}, {104, 0}, {208, 0}}, 20}, {287, {{0, 0}, {104, 0}, {0, 32}}, 52},
      {184, {{0, 0}, {104, 0}, {0, 32}}, 52},  {183, {{0, 0}, {0, 32}, {0, 64}}, 84},
      {40, {{0, 0}, {0, 32}, {0, 64}}, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    int height = 0, naturalHeight = 0;
    box.get_preferred_height_for_width(c.width, height, naturalHeight);
    EXPECT_EQ(height, c.height);
    // An origin other than zero shows that children are placed relative to the box; it is taken
    // off again before comparing.
    Gtk::Allocation at(10, 5, c.width, height);
    box.size_allocate(at);
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Gtk::Allocation a = blocks[i]->get_allocation();
      EXPECT_EQ(std::make_pair(a.get_x() - 10, a.get_y() - 5), c.places[i]) << i;
    }
  }
  // A removed child leaves no gap.
  box.remove(*blocks[0]);
  EXPECT_EQ(box.children().size(), 2u);
  // Once removed, the block is no longer the box's to delete.
  delete blocks[0];
}

TEST_F(PrimitivesTest, EscapeDismissesAndGeneralDialogHookTakesOver) {
  int hookCalls = 0;
  std::optional<std::string> answer = "x";
  auto handle = showAppGeneralDialog<std::string>(
      pageButton_, [](DialogHandle<std::string>&) { return Gtk::manage(new Gtk::Label("panel")); },
      [&](std::optional<std::string> v) { answer = v; }, [&] { ++hookCalls; });
  ASSERT_TRUE(waitUntil([&] { return handle->route()->get_mapped(); }));
  // Calls the route's handler for a barrier tap directly. With a hook given, the hook runs in
  // place of the dismissal, so closing is left to the caller.
  handle->route()->barrierTapped();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(handle->isOpen());
  handle->close("saved");
  EXPECT_EQ(answer, "saved");
}

TEST_F(PrimitivesTest, BottomSheetCompletesWithItsValue) {
  UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
  std::optional<bool> answer;
  auto handle = showAppBottomSheet<bool>(
      pageButton_,
      [](DialogHandle<bool>& h) {
        auto* b = Gtk::manage(new Gtk::Button("Pick"));
        b->signal_clicked().connect([&h] { h.close(true); });
        return b;
      },
      [&](std::optional<bool> v) { answer = v; }, true);
  // A GTK widget has a width of 1 until it is laid out, so more than 1 means the sheet has its
  // real size.
  ASSERT_TRUE(waitUntil([&] { return handle->route()->content().get_allocated_width() > 1; }));
  auto* surface = dynamic_cast<AppBottomSheetSurface*>(&handle->route()->content());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->get_allocated_width(), 640);  // at most 640 in a 900 wide window
  // Stands in for a finished downward drag, which dismisses the sheet without a value.
  surface->onDraggedDown();
  EXPECT_FALSE(handle->isOpen());
  EXPECT_EQ(answer, std::nullopt);
}

TEST_F(PrimitivesTest, SnackBarWithActionAndQueue) {
  int undone = 0;
  SnackBarManager& snacks = overlay_.snackBars();
  snacks.show({.text = "Archived", .actionLabel = "Undo", .action = [&] { ++undone; }});
  snacks.show({.text = "Second", .durationMs = 10});
  ASSERT_TRUE(snacks.showing());
  // The snack bar on screen is not counted, just those waiting behind it.
  EXPECT_EQ(snacks.queued(), 1u);
  ASSERT_NE(snacks.actionButton(), nullptr);
  // The click runs the action and ends the first snack bar at once: the second is already current
  // below, with no events run in between.
  snacks.actionButton()->clicked();
  EXPECT_EQ(undone, 1);
  ASSERT_TRUE(snacks.showing());
  EXPECT_EQ(snacks.current()->text, "Second");
  // The second hides by itself after its (short) duration.
  ASSERT_TRUE(waitUntil([&] { return !snacks.showing(); }));

  // A persistent snack bar would not make room by itself, so clear() has to remove both it and the
  // one waiting.
  snacks.show({.text = "Stays", .persist = true});
  snacks.show({.text = "Queued"});
  snacks.clear();
  EXPECT_FALSE(snacks.showing());
  EXPECT_EQ(snacks.queued(), 0u);
  EXPECT_EQ(undone, 1);
}

TEST_F(PrimitivesTest, KeyedListKeepsWidgetsAndFocusAcrossReload) {
  KeyedList list;
  page_.pack_start(list, true, true);
  list.show();
  int created = 0;
  // Counts the rows that are built, which is how the test tells a kept widget from one made anew.
  auto create = [&](const std::string& key) -> Gtk::Widget* {
    ++created;
    auto* entry = Gtk::manage(new Gtk::Entry());
    entry->set_text(key);
    return entry;
  };
  list.update({"a", "b", "c"}, create);
  pumpEvents();
  auto* b = dynamic_cast<Gtk::Entry*>(list.widgetFor("b"));
  ASSERT_NE(b, nullptr);
  b->grab_focus();
  b->set_text("typing");
  // Text and cursor now differ from those of a fresh row, whose text would be its key.
  b->set_position(3);
  ASSERT_TRUE(b->is_focus());

  // A reload (e.g. after sync) reorders, adds and drops rows.
  list.update({"d", "c", "b"}, create, [](Gtk::Widget&, const std::string&) {});
  pumpEvents();
  // Three rows at first and then one more for "d"; "b" and "c" were moved, not rebuilt.
  EXPECT_EQ(created, 4);
  EXPECT_EQ(list.widgetFor("b"), b);
  EXPECT_EQ(list.widgetFor("a"), nullptr);
  EXPECT_TRUE(b->is_focus());
  EXPECT_EQ(window_.get_focus(), b);
  EXPECT_EQ(b->get_text(), "typing");
  EXPECT_EQ(b->get_position(), 3);
  ASSERT_EQ(list.get_children().size(), 3u);
  EXPECT_EQ(list.rowFor("b")->get_index(), 2);
  EXPECT_EQ(list.rowFor("d")->get_index(), 0);
  EXPECT_EQ(list.keys(), (std::vector<std::string>{"d", "c", "b"}));
}

TEST_F(PrimitivesTest, ReorderableListMovesRowUnderThePointer) {
  ReorderableList list;
  page_.pack_start(list, false, false);
  list.show();
  list.update({"a", "b", "c", "d"}, [](const std::string& key) -> Gtk::Widget* {
    auto* row = Gtk::manage(new Gtk::Label(key));
    row->set_size_request(-1, 40);
    return row;
  });
  // The drag compares the pointer with the rows' middles, so the rows must have their heights
  // first.
  ASSERT_TRUE(waitUntil([&] { return list.widgetFor("d")->get_allocated_height() >= 40; }));
  std::string movedKey;
  int from = -1, to = -1;
  list.onReorder = [&](const std::string& key, int oldIndex, int newIndex) {
    movedKey = key;
    from = oldIndex;
    to = newIndex;
  };
  list.beginDrag("a");
  // With rows 40 high and no gaps the middles lie at 20, 60, 100 and 140, so 130 has passed "c"
  // but not "d".
  list.dragTo(130);  // below the middles of b and c
  list.endDrag();
  EXPECT_EQ(list.keys(), (std::vector<std::string>{"b", "c", "a", "d"}));
  EXPECT_EQ(movedKey, "a");
  EXPECT_EQ(from, 0);
  // The new index is the place in the finished order, 2, and not the gap before "d", which was 3
  // while "a" still stood at the top.
  EXPECT_EQ(to, 2);

  movedKey.clear();
  // No dragTo() in between, so the order is unchanged and onReorder must stay silent.
  list.beginDrag("d");
  list.endDrag();
  EXPECT_TRUE(movedKey.empty());  // dropped where it started
}

TEST_F(PrimitivesTest, ThemeReachesStandardWidgetsAndSwitchesAnimated) {
  const AppTheme dark = darkThemeFor(AppThemeMode::dark, ThemeColor::blue);
  UiTheme::instance().setTheme(dark);
  pumpEvents();
  const Gdk::RGBA fg = pageButton_.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  // GTK gives channels from 0 to 1 and the theme bytes. One step of a byte is about 0.004, so the
  // tolerance allows for rounding but not for another colour.
  EXPECT_NEAR(fg.get_red(), color::redOf(dark.colorScheme.primary) / 255.0, 0.01);
  EXPECT_NEAR(fg.get_blue(), color::blueOf(dark.colorScheme.primary) / 255.0, 0.01);

  const AppTheme light = lightThemeFor(AppThemeMode::cream, ThemeColor::green);
  int frames = 0;
  sigc::connection counter = UiTheme::instance().signalChanged().connect([&] { ++frames; });
  // The count runs on for the shared theme's whole life, so later checks use the difference.
  const int loadsBefore = UiTheme::instance().cssLoads();
  UiTheme::instance().setTheme(light, true, &window_);
  // Standard widgets take the new CSS at once; the kit's own painting moves over 200 ms.
  EXPECT_EQ(UiTheme::instance().targetTheme().scaffoldBackground, light.scaffoldBackground);
  // targetTheme() is already the new look while theme(), the one painted with, has yet to start
  // moving.
  EXPECT_EQ(UiTheme::instance().theme().scaffoldBackground, dark.scaffoldBackground);
  ASSERT_TRUE(waitUntil(
      [&] { return UiTheme::instance().theme().scaffoldBackground == light.scaffoldBackground; }));
  // The slot refers to a local counter, so it is disconnected within the test.
  counter.disconnect();
  EXPECT_GT(frames, 1);
  EXPECT_EQ(UiTheme::instance().cssLoads() - loadsBefore, 1);  // not one per frame
  EXPECT_EQ(UiTheme::instance().brightness(), Brightness::light);

  // The theme on screen again (a start tells every setting): no restyle, no switch to animate.
  int repaints = 0;
  counter = UiTheme::instance().signalChanged().connect([&] { ++repaints; });
  UiTheme::instance().setTheme(light, true, &window_);
  UiTheme::instance().setTextScale(UiTheme::instance().textScale());
  pumpEvents();
  counter.disconnect();
  EXPECT_EQ(repaints, 0);
  EXPECT_EQ(UiTheme::instance().cssLoads() - loadsBefore, 1);
}

TEST_F(PrimitivesTest, ColourPickerAnswers) {
  UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
  TaskColorPickerTexts texts{"Background color", "No color", "Cancel", {}};
  // Neither a colour nor empty, so the 0 expected later has to come from the callback.
  std::optional<int> answer = -1;
  auto handle = showTaskColorPickerDialog(pageButton_, std::nullopt, &TabThemes::green, texts,
                                          [&](std::optional<int> v) { answer = v; });
  pumpEvents();
  std::vector<TaskColorSwatch*> swatches;
  // A std::function rather than a plain lambda, since it calls itself by name. It visits children
  // in order, so a swatch's index follows its place in the dialog.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* s = dynamic_cast<TaskColorSwatch*>(&w)) swatches.push_back(s);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) collect(*child);
    }
  };
  collect(handle->route()->content());
  ASSERT_EQ(swatches.size(), 25u);
  // No current colour selects the first swatch, and clicking that one answers 0 and not an empty
  // value.
  EXPECT_TRUE(swatches[0]->selected());
  EXPECT_EQ(swatches[0]->get_tooltip_text(), "No color");
  EXPECT_EQ(swatches[23]->get_tooltip_text(), "sky");  // no catalog: the palette key
  swatches[0]->clicked();
  EXPECT_EQ(answer, 0);

  auto second = showTaskColorPickerDialog(pageButton_, 5, nullptr, texts,
                                          [&](std::optional<int> v) { answer = v; });
  // The pointers belong to the first dialog's widgets and must not be mixed with the second's.
  swatches.clear();
  collect(second->route()->content());
  EXPECT_FALSE(swatches[0]->selected());
  EXPECT_TRUE(swatches[5]->selected());
  // Index and answer are the same number, as with the preselected 5.
  swatches[13]->clicked();
  EXPECT_EQ(answer, 13);
}

TEST_F(PrimitivesTest, AddButtonGestureFollowsTheSetting) {
  int added = 0, captured = 0;
  AddButton button([&] { ++added; }, [&] { ++captured; }, &TabThemes::green);
  UiTheme::instance().setColorStyle(ColorStyle::colored);
  // Addresses are compared: the button shows its own theme object in the coloured style, and the
  // style's object when the style is red.
  EXPECT_EQ(&button.shownTheme(), &TabThemes::green);
  UiTheme::instance().setColorStyle(ColorStyle::red);
  EXPECT_EQ(&button.shownTheme(), &TabThemes::red);
  UiTheme::instance().setColorStyle(ColorStyle::colored);

  UiTheme::instance().setAddButtonGesture(AddButtonGesture::addThenCapture);
  button.clicked();
  // A click and a long press run different callbacks, and the setting decides which gets which;
  // the second half of the test expects them swapped.
  button.longPress();
  EXPECT_EQ(added, 1);
  EXPECT_EQ(captured, 1);
  UiTheme::instance().setAddButtonGesture(AddButtonGesture::captureThenAdd);
  button.clicked();
  EXPECT_EQ(captured, 2);
  button.longPress();
  EXPECT_EQ(added, 2);
  // The setting lives in the shared theme instance and would otherwise carry over into later
  // tests.
  UiTheme::instance().setAddButtonGesture(AddButtonGesture::addThenCapture);
}

TEST_F(PrimitivesTest, AButtonReachedByKeyboardShowsARing) {
  AddButton add([] {}, [] {}, nullptr);
  add.set_tooltip_text("New task");
  Gtk::Button back;  // a page's flat back arrow
  back.set_relief(Gtk::RELIEF_NONE);
  back.add(*Gtk::manage(new AppIcon("arrow_back", 24)));
  page_.pack_start(add, false, false);
  page_.pack_start(back, false, false);
  window_.show_all();
  focusWindow();
  pumpEvents();
  // Draws one widget onto a surface of its own size, so neighbours on the page cannot affect the
  // comparison.
  auto pixels = [](Gtk::Widget& widget) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                               widget.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(widget.gobj(), cr->cobj());
    surface->flush();
    const auto* data = reinterpret_cast<const char*>(surface->get_data());
    return std::string(data, static_cast<size_t>(surface->get_stride() * surface->get_height()));
  };
  for (Gtk::Widget* button : {static_cast<Gtk::Widget*>(&add), static_cast<Gtk::Widget*>(&back)}) {
    const std::string unfocused = pixels(*button);
    button->grab_focus();
    ASSERT_TRUE(button->has_focus());
    // The window's flag says whether focus should be visible. Turning it off and on with the focus
    // unmoved separates having the focus from showing it.
    window_.set_focus_visible(false);
    pumpEvents();
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the whole drawing.
    EXPECT_TRUE(pixels(*button) == unfocused) << "a ring without a key pressed";
    window_.set_focus_visible(true);
    pumpEvents();
    EXPECT_TRUE(pixels(*button) != unfocused)
        << "no ring on the focused " << (button == &add ? "add button" : "back arrow");
  }
}

// A name comes from whatever the widget has to offer: the label of a text button, the tooltip of
// an icon button, the title of a dialog. A panel without a title takes that of its header, and the
// sheet that of the label inside it.
TEST_F(PrimitivesTest, KitWidgetsCarryARoleAndAName) {
  AppButton text("Save", [] {});
  AppButton icon(*Gtk::manage(new AppIcon("delete", 20)), [] {});
  icon.set_tooltip_text("Delete");
  AddButton add([] {}, [] {}, nullptr);
  add.set_tooltip_text("New task");
  PanelDialogHeader header("Today", "Close", [] {});
  TaskColorSwatch swatch(0xFF00FF00, "green", false, false, {});
  AppDialogParams params;
  params.title = "Delete list?";
  AppDialog dialog(std::move(params));
  AppDialogParams panelParams;
  panelParams.child = Gtk::manage(new PanelDialogHeader("Settings", "Close", [] {}));
  AppDialog panel(std::move(panelParams));
  AppBottomSheetSurface sheet(*Gtk::manage(new Gtk::Label("Choose picture")), true);
  overlay_.snackBars().show({.text = "Archived"});

  struct Case {
    const char* what;
    Gtk::Widget* widget;
    AtkRole role;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"text button", &text, ATK_ROLE_PUSH_BUTTON, "Save"},
      {"icon button", &icon, ATK_ROLE_PUSH_BUTTON, "Delete"},
      {"add button", &add, ATK_ROLE_PUSH_BUTTON, "New task"},
      {"panel close", &header.closeButton(), ATK_ROLE_PUSH_BUTTON, "Close"},
      {"swatch", &swatch, ATK_ROLE_PUSH_BUTTON, "green"},
      {"dialog", &dialog, ATK_ROLE_DIALOG, "Delete list?"},
      {"panel", &panel, ATK_ROLE_DIALOG, "Settings"},
      {"sheet", &sheet, ATK_ROLE_DIALOG, "Choose picture"},
      {"snack bar", overlay_.snackBars().currentWidget(), ATK_ROLE_NOTIFICATION, "Archived"},
  };
  for (const Case& c : cases) {
    // An ASSERT, because the next lines dereference the pointer; the snack bar's widget is looked
    // up and could be null.
    ASSERT_NE(c.widget, nullptr) << c.what;
    EXPECT_EQ(accessibleRole(*c.widget), c.role) << c.what;
    EXPECT_EQ(accessibleName(*c.widget), c.name) << c.what;
  }
  // Names follow later changes: a relabelled button, a new tooltip.
  text.setText("Speichern");
  icon.set_tooltip_text("Löschen");
  EXPECT_EQ(accessibleName(text), "Speichern");
  EXPECT_EQ(accessibleName(icon), "Löschen");
  overlay_.snackBars().clear();
}

// A watch that was never tied to a token counts as dead. invalidate() ends the watches handed out
// so far but not the token, so a new watch is alive until the token itself is destroyed.
TEST(AliveTokenTest, WatchesEndWithTheOwner) {
  AliveToken::Watch watch;
  EXPECT_FALSE(watch.alive());
  {
    AliveToken token;
    watch = token.watch();
    EXPECT_TRUE(watch.alive());
    token.invalidate();
    EXPECT_FALSE(watch.alive());
    watch = token.watch();
    EXPECT_TRUE(watch.alive());
  }
  EXPECT_FALSE(watch.alive());
}

// An icon is measured and drawn as its glyph laid out as text in the icon font, with the same
// attributes, would be: at every size, in a bold row, in its own colour and in the text's.
TEST_F(PrimitivesTest, AnIconLooksAndMeasuresAsItsGlyphInTheIconFont) {
  // Bold reaches the labels through the stylesheet, as it would in a bold row. The provider
  // applies to the whole screen, so it is removed at the end.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("box.bold label { font-weight: bold; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  struct Case {
    const char* name;
    double size;
    color::Argb color;
    bool bold;
    bool rightToLeft = false;
  };
  std::vector<Case> cases;
  // A colour of 0 stands for none of its own: the glyph is then drawn in the text's colour. One
  // size, 17.6, is not a whole number.
  for (double size : {12.0, 14.0, 16.0, 17.6, 18.0, 20.0, 22.0, 24.0, 26.0, 28.0, 36.0, 48.0})
    cases.push_back({"add", size, 0, false});
  cases.push_back({"checklist", 20, 0xFF3366CC, false});
  cases.push_back({"event", 22, 0x803366CC, false});
  cases.push_back({"delete", 20, 0, true});
  cases.push_back({"sticky_note_2", 15, 0xFF000000, true});
  cases.push_back({"arrow_back", 24, 0, false, true});

  struct Look {
    int minWidth = 0, width = 0, minHeight = 0, height = 0, baseline = 0;
    std::string pixels;
  };
  // Measures and draws a label in a fresh window and row, so that both labels of a case are seen
  // under equal conditions.
  auto look = [this](Gtk::Label& label, const Case& c) {
    Gtk::OffscreenWindow window;
    Gtk::Box row;
    if (c.bold) row.get_style_context()->add_class("bold");
    if (c.rightToLeft) label.set_direction(Gtk::TEXT_DIR_RTL);
    row.pack_start(label, false, false);
    window.add(row);
    window.show_all();
    pumpEvents();
    Look got;
    label.get_preferred_width(got.minWidth, got.width);
    int minimumBaseline = 0;
    // The width of -1 sets no limit. The natural baseline is kept, since an icon that sat higher
    // or lower would be out of line with the text beside it.
    gtk_widget_get_preferred_height_and_baseline_for_width(
        GTK_WIDGET(label.gobj()), -1, &got.minHeight, &got.height, &minimumBaseline, &got.baseline);
    got.pixels = drawnPixels(label);
    // Taken out before the row is destroyed, because the caller owns the label and passes the icon
    // in a second time.
    row.remove(label);
    return got;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size) + (c.bold ? ", bold" : "") +
                 (c.color != 0 ? ", coloured" : "") + (c.rightToLeft ? ", right to left" : ""));
    // Set at another size first: the size it is given once shown is the one it takes.
    AppIcon icon(c.name, c.size + 4, c.color);
    // The result is dropped; the call is there so that the icon has been shown and measured at the
    // other size.
    look(icon, c);
    icon.setIconSize(c.size);
    // The glyph as text, as icons were once set.
    Gtk::Label text(iconGlyph(c.name));
    Pango::AttrList attributes;
    auto family = Pango::Attribute::create_attr_family(kIconFontFamily);
    attributes.insert(family);
    // Pango takes points in units of 1/1024: at 96 pixels and 72 points to the inch, 24 pixels are
    // 18 points, or 18432 units.
    auto size = Pango::Attribute::create_attr_size(static_cast<int>(c.size * 0.75 * PANGO_SCALE));
    attributes.insert(size);
    if (c.color != 0) {
      // Pango's channels run to 65535 and the colour's to 255; 255 * 257 is exactly 65535.
      auto ink = Pango::Attribute::create_attr_foreground(
          static_cast<guint16>(color::redOf(c.color) * 257),
          static_cast<guint16>(color::greenOf(c.color) * 257),
          static_cast<guint16>(color::blueOf(c.color) * 257));
      attributes.insert(ink);
      if (color::alphaOf(c.color) != 0xFF) {
        // The opacity goes through whole percents: 0x80 is 128, 128 * 100 / 255 gives 50, and 50
        // percent of 0xFFFF is 32767. The lower limit keeps a very faint colour from becoming 0.
        const int percent = std::max(1, color::alphaOf(c.color) * 100 / 255);
        auto alpha = Pango::Attribute::create_attr_foreground_alpha(
            static_cast<guint16>(percent * 0xFFFF / 100));
        attributes.insert(alpha);
      }
    }
    text.set_attributes(attributes);
    text.get_style_context()->add_class("app-icon");

    const Look drawn = look(icon, c);
    const Look expected = look(text, c);
    EXPECT_EQ(drawn.minWidth, expected.minWidth);
    EXPECT_EQ(drawn.width, expected.width);
    EXPECT_EQ(drawn.minHeight, expected.minHeight);
    EXPECT_EQ(drawn.height, expected.height);
    EXPECT_EQ(drawn.baseline, expected.baseline);
    EXPECT_TRUE(drawn.pixels == expected.pixels) << "the icon is drawn otherwise";
    // Two blank drawings would be equal as well, so at least one byte must be other than zero.
    EXPECT_NE(expected.pixels.find_first_not_of('\0'), std::string::npos) << "nothing drawn";
  }
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
}

TEST(AppIconsTest, NamedIconsResolveToFontGlyphs) {
  // The three bytes are the UTF-8 form: E from the first, then 05 and 05 from the others, so
  // 0xE000 + 5 * 64 + 5 = 0xE145.
  EXPECT_EQ(iconGlyph("add"), "\xee\x85\x85");  // U+E145
  for (const char* name : {"close", "check", "block", "palette", "drag_handle", "delete"}) {
    EXPECT_TRUE(hasIcon(name)) << name;
  }
  EXPECT_FALSE(hasIcon("no_such_icon"));
  // An unknown name gives an empty string and not a substitute glyph.
  EXPECT_EQ(iconGlyph("no_such_icon"), "");
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// The smallest coroutine that starts at once and can be destroyed while suspended.
struct Detached {
  struct promise_type {
    Detached get_return_object() {
      return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    // The body runs inside the call that creates it, up to its first wait, so the caller finds the
    // first dialog already open.
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Staying suspended at the end keeps the frame until handle.destroy() is called; it does not
    // free itself.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

// The parameters are references kept in the coroutine's frame, so all three objects must outlive
// it. `open` always points to the latest dialog, which lets the test close it from outside.
Detached askTwice(Gtk::Widget& context, std::vector<std::optional<int>>& answers,
                  std::shared_ptr<ui::DialogHandle<int>>& open) {
  for (int i = 0; i < 2; ++i) {
    // The opener passes `done` on as the dialog's callback and returns the handle, through which
    // the await can close the dialog if the coroutine is destroyed.
    answers.push_back(co_await ui::awaitDialog<int>([&](ui::DialogCallback<int> done) {
      open = ui::showAppDialog<int>(
          context, [](ui::DialogHandle<int>&) { return Gtk::manage(new Gtk::Label("?")); },
          std::move(done));
      return open;
    }));
  }
}

TEST_F(PrimitivesTest, AwaitedDialogResumesFromTheMainLoop) {
  std::vector<std::optional<int>> answers;
  std::shared_ptr<ui::DialogHandle<int>> open;
  Detached flow = askTwice(pageButton_, answers, open);
  ASSERT_TRUE(open);
  open->close(4);
  EXPECT_TRUE(answers.empty());  // not inside the handler that closed it
  ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], 4);
  // On resuming, the coroutine stores the answer and goes straight on to the second dialog before
  // it waits again, so `open` has changed by now.
  ASSERT_TRUE(open && open->isOpen());
  // A pointer of its own, so the handle can still be asked after the coroutine is gone.
  auto second = open;

  // Destroying the waiting coroutine closes its dialog; nothing resumes later.
  flow.handle.destroy();
  EXPECT_FALSE(second->isOpen());
  pumpEvents();
  EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing
