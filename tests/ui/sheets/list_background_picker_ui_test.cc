/*
 * Checks the list background picker: what it marks as selected for a list, what a click answers,
 * how swatches follow the theme and how pictures are loaded. One test builds the view alone, while
 * others go through open(), which shows it as a modal and collects the choice in a shared Answer.
 * A dialog must be gone before the next one opens, because views are looked up in the top modal.
 * The theme and the picture cache are shared by the whole process, so the fixture restores the
 * theme and the loading test empties the cache first.
 */
#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/defines/app_theme.h"
#include "app/defines/task_colors.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/list_background_picker_images.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/list_background_picker.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing::list_background_picker_test {
namespace {

using namespace quorvel::ui;
using Look = ListBackgroundPickerLook;

// Depth first with the root included; the first match in child order wins, and null means there is
// none.
template <typename T>
T* findWidget(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<T*>(&root)) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child)) return found;
  return nullptr;
}

// Both fields may be set at once, which the tests use to see which one wins and whether both get
// replaced.
TaskList listWith(std::optional<int64_t> colorKey, std::optional<std::string> image) {
  TaskList list;
  list.id = "l1";
  list.name = "Groceries";
  list.backgroundColorKey = colorKey;
  list.backgroundImageAsset = std::move(image);
  return list;
}

// The colour at a point of a widget as it paints itself.
color::Argb pixelAt(Gtk::Widget& widget, int x, int y) {
  // The surface is as large as the widget's allocation, so the widget must have been laid out and
  // x and y must lie inside it.
  const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  // Cairo may hold back drawing until a flush, so the bytes are not read before it.
  surface->flush();
  // The stride counts bytes and may include padding, so the row is found in bytes and only then
  // read as 32-bit pixels.
  const auto* row = surface->get_data() + y * surface->get_stride();
  // An ARGB32 pixel is one native-endian word. Alpha is forced to full so the value compares with
  // an opaque colour.
  return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
}

class ListBackgroundPickerTest : public OverlayWindowTest {
 protected:
  // The theme outlives the test, so one that ended in dark would otherwise colour the next.
  void TearDown() override {
    UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
    OverlayWindowTest::TearDown();
  }

  // The returned view belongs to the open dialog, so the reference must not be used once that
  // dialog has closed.
  ListBackgroundPickerView& open(const TaskList& list, Look look) {
    // A dialog still open when the fixture goes answers then: not into the fixture.
    answer_ = std::make_shared<Answer>();
    handle_ = showListBackgroundPicker(pageButton_, list, look, catalog_,
                                       [answer = answer_](std::optional<ListBackgroundChoice> c) {
                                         answer->given = true;
                                         answer->choice = std::move(c);
                                       });
    auto* view = findWidget<ListBackgroundPickerView>(*overlay_.topModal());
    EXPECT_NE(view, nullptr);
    return *view;
  }
  void waitAnswer() {
    ASSERT_TRUE(waitUntil([&] { return answer_->given; }));
  }

  CatalogHolder catalog_{"en"};
  // Lets a test close the dialog from code; close(std::nullopt) ends it without a choice.
  std::shared_ptr<DialogHandle<ListBackgroundChoice>> handle_;
  // Three outcomes stay apart: given false is no answer yet, given with an empty choice is a
  // cancel, and a choice with both fields empty is "No background".
  struct Answer {
    bool given = false;
    std::optional<ListBackgroundChoice> choice;
  };
  std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
};

TEST_F(ListBackgroundPickerTest, ShowsTheListsCurrentChoiceInBothLooks) {
  struct Case {
    std::optional<int64_t> colorKey;
    std::optional<std::string> image;
    // Empty means that no swatch is selected, as with a picture or an unknown key, and so differs
    // from 0.
    std::optional<int> swatch;  // 0: "No background"
    std::optional<std::string> tile;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 0, std::nullopt},
      {5, std::nullopt, 5, std::nullopt},
      {17, std::nullopt, 17, std::nullopt},
      // A picture wins over a colour key that is still stored.
      {5, "7.jpg", std::nullopt, "7.jpg"},
      {std::nullopt, "20.jpg", std::nullopt, "20.jpg"},
      // A key that names no scheme selects nothing, not even "No background".
      {99, std::nullopt, std::nullopt, std::nullopt},
  };
  for (Look look : {Look::tasks, Look::notes}) {
    for (const Case& c : cases) {
      // In the trace, -1 and "-" stand for a missing key and a missing picture.
      SCOPED_TRACE(::testing::Message()
                   << "look " << static_cast<int>(look) << " key " << c.colorKey.value_or(-1)
                   << " image " << c.image.value_or("-"));
      ListBackgroundPickerView view(listWith(c.colorKey, c.image), look, catalog_.l10n(), {});
      EXPECT_EQ(view.selectedSwatch(), c.swatch);
      EXPECT_EQ(view.selectedTile(), c.tile);
    }
  }
}

TEST_F(ListBackgroundPickerTest, EachChoiceAnswersBothFieldsAndCancelAnswersNothing) {
  using Pick = std::function<void(ListBackgroundPickerView&)>;
  struct Case {
    const char* what;
    Pick pick;
    std::optional<ListBackgroundChoice> expected;
  };
  const std::vector<Case> cases = {
      {"colour", [](auto& v) { v.swatch(13)->clicked(); }, ListBackgroundChoice{13, std::nullopt}},
      {"picture", [](auto& v) { v.tile("7.jpg")->clicked(); },
       ListBackgroundChoice{std::nullopt, "7.jpg"}},
      {"no background", [](auto& v) { v.noBackgroundButton().clicked(); }, ListBackgroundChoice{}},
      {"barrier",
       [this](auto&) { dynamic_cast<ModalRoute&>(*overlay_.topModal()).barrierTapped(); },
       std::nullopt},
      // The dialog's one action; the picker itself holds no text buttons.
      {"cancel", [this](auto&) { findWidget<AppButton>(*overlay_.topModal())->clicked(); },
       std::nullopt},
  };
  for (Look look : {Look::tasks, Look::notes}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << " in look " << static_cast<int>(look));
      // The list starts with both a colour and a picture, so an answer that left the old field in
      // place would show: picking 13 must give 13 and no picture.
      ListBackgroundPickerView& view = open(listWith(4, "3.jpg"), look);
      c.pick(view);
      waitAnswer();
      EXPECT_EQ(answer_->choice, c.expected);
      // The answer can arrive while the modal is still up, and the next open() would then risk
      // finding the old view.
      ASSERT_TRUE(waitUntil([&] { return overlay_.topModal() == nullptr; }));
    }
  }
}

TEST_F(ListBackgroundPickerTest, SwatchesTakeTheSchemesDarkColoursInADarkTheme) {
  const TaskColorScheme& scheme = *taskColorForKey(3);
  // With equal colours the pixel check could not tell the two themes apart.
  ASSERT_NE(scheme.light, scheme.dark);
  for (bool dark : {false, true}) {
    UiTheme::instance().setTheme(dark ? darkThemeFor(AppThemeMode::dark, ThemeColor::blue)
                                      : lightThemeFor(AppThemeMode::light, ThemeColor::blue));
    ListBackgroundPickerView& view = open(listWith(std::nullopt, std::nullopt), Look::tasks);
    Gtk::Button& swatch = *view.swatch(3);
    // Before layout the swatch has no usable size, and the pixel would lie outside the surface.
    ASSERT_TRUE(waitUntil([&] { return swatch.get_allocated_width() >= 44; }));
    // Inside the circle, away from the ring.
    const int cx = swatch.get_allocated_width() / 2, cy = swatch.get_allocated_height() / 2;
    // In a swatch of 44 by 44 this reads the pixel at (22, 34).
    EXPECT_EQ(pixelAt(swatch, cx, cy + 12), dark ? scheme.dark : scheme.light) << dark;
    handle_->close(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return overlay_.topModal() == nullptr; }));
  }
}

TEST_F(ListBackgroundPickerTest, PicturesAreDecodedOffTheUiThreadAndShownWhenReady) {
  ListBackgroundImages::instance().clear();
  // The counter is compared by difference, so decodes started by earlier tests do not matter.
  const std::size_t before = ListBackgroundImages::instance().decodesStarted();
  ListBackgroundPickerView& view = open(listWith(std::nullopt, std::nullopt), Look::tasks);
  // Opening asks for all twenty and decodes none of them on the spot.
  EXPECT_EQ(ListBackgroundImages::instance().decodesStarted() - before, 20u);
  EXPECT_EQ(view.tilesShowingPicture(), 0u);
  ASSERT_TRUE(waitUntil([&] { return view.tilesShowingPicture() == 20u; }));
  // A second picker finds them in the cache.
  handle_->close(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return overlay_.topModal() == nullptr; }));
  ListBackgroundPickerView& again = open(listWith(std::nullopt, std::nullopt), Look::notes);
  // Checked at once, without waiting: the pictures must already be there when the view is built,
  // and the other look shares them.
  EXPECT_EQ(again.tilesShowingPicture(), 20u);
  // Still 20 in total, so the second opening started no decode.
  EXPECT_EQ(ListBackgroundImages::instance().decodesStarted() - before, 20u);
}

TEST_F(ListBackgroundPickerTest, OnlyShippedPictureNamesBecomePaths) {
  EXPECT_TRUE(listBackgroundPath("1.jpg"));
  EXPECT_TRUE(listBackgroundPath("20.jpg"));
  // Only an exact name passes: one number past the last, added path parts and another letter case
  // are all refused.
  for (const char* name : {"21.jpg", "../1.jpg", "/etc/passwd", "1.jpg/..", "", "1.JPG"}) {
    EXPECT_FALSE(listBackgroundPath(name)) << name;
  }
  // Behind a page, an unknown picture name shows the colour instead.
  ListBackdrop backdrop;
  // The name is refused as above, so the backdrop holds no picture and paints the colour of key 2.
  backdrop.setBackground(2, "../../secret.jpg");
  EXPECT_FALSE(backdrop.imageAsset());
  EXPECT_EQ(backdrop.paintedColor(), taskColorForKey(2)->light);
}

}  // namespace
}  // namespace quorvel::testing::list_background_picker_test
