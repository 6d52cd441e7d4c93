/*
 * Covers the geometry and the pictures of stroke drawings. Touching and erasing work on points
 * given as fractions of the canvas, preview and ink are built from stroke lists, and the raster
 * functions paint a drawing into PNG bytes, or give none when no stroke has a point. The raster
 * tests decode those bytes with cairo to look at pixels, or compare the pictures made ahead with
 * those of the single export. Asynchronous results are awaited with blockOn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/providers/scratchpad/scratchpad_strokes.h"

namespace quorvel::testing {
namespace {

ScratchpadStroke stroke(std::string id, std::vector<ScratchpadPoint> points, double width = 2) {
  return ScratchpadStroke{std::move(id), 0xFF000000, width, std::move(points)};
}

TEST(ScratchpadStrokesTest, AStrokeIsTouchedWithinTheToleranceAndNotBeyondIt) {
  struct Case {
    const char* what;
    std::vector<ScratchpadPoint> points;
    ScratchpadPoint at;
    bool touches;
  };
  // The tolerance is 0.035 and inclusive. An offset of (0.02, 0.02) is sqrt(0.0008), about 0.028,
  // and touches; (0.03, 0.03) is about 0.042 and does not.
  const Case cases[] = {
      {"a dot, 0.028 away", {{0.5, 0.5}}, {0.52, 0.52}, true},
      {"a dot, 0.042 away", {{0.5, 0.5}}, {0.53, 0.53}, false},
      {"a dot, exactly the tolerance away", {{0, 0}}, {0.035, 0}, true},
      {"a segment, 0.03 above its middle", {{0.1, 0.1}, {0.9, 0.1}}, {0.5, 0.13}, true},
      {"a segment, 0.04 above its middle", {{0.1, 0.1}, {0.9, 0.1}}, {0.5, 0.14}, false},
      // Measured to the end, not to the line the segment lies on.
      {"beyond an end, 0.03 from it", {{0.1, 0.1}, {0.9, 0.1}}, {0.93, 0.1}, true},
      {"beyond an end, on its line, 0.05 from it", {{0.1, 0.1}, {0.9, 0.1}}, {0.95, 0.1}, false},
      {"beyond an end, 0.028 from it aslant", {{0.1, 0.1}, {0.9, 0.1}}, {0.08, 0.08}, true},
      {"the second segment of a bend", {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.9}}, {0.52, 0.6}, true},
      {"two equal points, 0.028 away", {{0.5, 0.5}, {0.5, 0.5}}, {0.52, 0.52}, true},
      {"two equal points, 0.042 away", {{0.5, 0.5}, {0.5, 0.5}}, {0.53, 0.53}, false},
      {"no points", {}, {0.5, 0.5}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strokeTouchesPoint(stroke("s", c.points), c.at.x, c.at.y), c.touches) << c.what;
  // Both ends are (0.2, 0.2), so the segment has no length and the result is the distance to (0.5,
  // 0.6): sides of 0.3 and 0.4 give 0.5.
  EXPECT_DOUBLE_EQ(distanceToSegment(0.2, 0.2, 0.2, 0.2, 0.5, 0.6), 0.5);
}

TEST(ScratchpadStrokesTest, TheEraserRemovesTouchedStrokesWholeAndKeepsTheRestInOrder) {
  const std::vector<ScratchpadStroke> strokes = {
      stroke("a", {{0.1, 0.1}, {0.9, 0.1}}),
      stroke("b", {{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}),
      stroke("c", {{0.5, 0.52}}),
      stroke("d", {{0.1, 0.9}, {0.9, 0.9}}),
  };
  // b and c both lie 0.01 from the eraser, on either side of it, so both go; a and d are about 0.4
  // away.
  const auto erased = eraseStrokesAt(strokes, 0.5, 0.51);
  ASSERT_EQ(erased.size(), 2u);
  EXPECT_EQ(erased[0].id, "a");
  EXPECT_EQ(erased[1].id, "d");
  // Nothing touched: an equal list.
  EXPECT_EQ(eraseStrokesAt(strokes, 0.5, 0.3), strokes);
}

TEST(ScratchpadStrokesTest, ThePreviewAddsTheLiveStrokeAtTheEndOnlyWhileOneIsDrawn) {
  auto strokes = std::make_shared<const std::vector<ScratchpadStroke>>(std::vector{
      stroke("a", {{0.1, 0.1}}), stroke("b", {{0.2, 0.2}}), stroke("c", {{0.3, 0.3}})});
  // Without live points the given list itself comes back, not a copy.
  EXPECT_EQ(buildPreviewStrokes({}, 0xFF112233, strokes, 3), strokes);
  const std::vector<ScratchpadPoint> live = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
  const auto preview = buildPreviewStrokes(live, 0xFF112233, strokes, 3.5);
  ASSERT_EQ(preview->size(), 4u);
  EXPECT_EQ(preview->back(), (ScratchpadStroke{"preview", 0xFF112233, 3.5, live}));
  // The live stroke goes into a new list; the shared one keeps its three strokes.
  EXPECT_EQ(strokes->size(), 3u);
}

TEST(ScratchpadStrokesTest, InkLeavesOutStrokesWithoutPoints) {
  const std::vector<ScratchpadStroke> strokes = {stroke("empty", {}),
                                                 stroke("b", {{0.1, 0.2}, {0.3, 0.4}})};
  const HandwritingInk ink = buildHandwritingInk(strokes);
  ASSERT_EQ(ink.strokes.size(), 1u);
  EXPECT_EQ(ink.strokes[0].points,
            (std::vector<HandwritingInkPoint>{{0.1, 0.2}, {0.3, 0.4}}));
  EXPECT_TRUE(buildHandwritingInk(std::vector{stroke("empty", {})}).strokes.empty());
}

// The bytes and how far cairo has read them; each decoding needs a fresh one, with the offset at
// 0.
struct Png {
  std::vector<uint8_t> bytes;
  size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* png = static_cast<Png*>(closure);
  // A request beyond the end is refused before anything is copied, so a cut-off picture fails to
  // decode instead of reading past the vector.
  if (png->offset + length > png->bytes.size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(png->bytes.data() + png->offset, length, data);
  png->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(ScratchpadStrokesTest, TheRasterIsNoneWithoutPointsAndADotKeepsItsPixelWidth) {
  EXPECT_EQ(blockOn(rasterizeStrokesToPng(0xFFFFFFFF, {})), std::nullopt);
  EXPECT_EQ(blockOn(rasterizeStrokesToPng(0xFFFFFFFF, {stroke("a", {}), stroke("b", {})})),
            std::nullopt);

  auto bytes = blockOn(rasterizeStrokesToPng(0xFFFFFFFF, {stroke("dot", {{0.5, 0.5}}, 4.4)}));
  ASSERT_TRUE(bytes);
  Png png{*bytes};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &png);
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 2000);
  EXPECT_EQ(cairo_image_surface_get_height(image), 1333);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Ink per pixel: 0 on the white background, 1 where the black dot covers it fully.
  auto ink = [&](int x, int y) {
    // memcpy reads the four bytes as one native-endian pixel; its low byte is blue, which for
    // black on white tells the coverage as well as red or green would.
    uint32_t pixel;
    std::memcpy(&pixel, data + y * stride + x * 4, 4);
    return 1.0 - (pixel & 0xFF) / 255.0;
  };
  // The dot's centre is (1000, 666.5): rows 666 and 667 split it.
  double area = 0;
  double row = 0;
  for (int y = 656; y < 677; ++y)
    for (int x = 990; x < 1010; ++x) {
      // Partly covered edge pixels add their fraction, so the sums approximate the dot's area and
      // its width.
      area += ink(x, y);
      if (y == 666) row += ink(x, y);
    }
  // The radius is half of 4.4, so the area is about 15.2 pixels.
  EXPECT_NEAR(area, M_PI * 2.2 * 2.2, 0.6);
  // Across its middle row the dot is about 4.4 pixels wide.
  EXPECT_NEAR(row, 4.4, 0.35);
  EXPECT_GT(ink(1000, 666), 0.9);
  EXPECT_EQ(ink(1004, 666), 0);
  EXPECT_EQ(ink(0, 0), 0);
  cairo_surface_destroy(image);
}

// More drawings than are painted at once, so that painters wait for the taker; one without a point.
std::vector<std::vector<ScratchpadStroke>> drawingsForPictures() {
  std::vector<std::vector<ScratchpadStroke>> drawings;
  // The start and the width change with i, so pictures in the wrong order would not compare equal.
  // Drawing 3 has no point and yields no picture, yet keeps its place in the order.
  for (int i = 0; i < 10; ++i)
    drawings.push_back(i == 3 ? std::vector{stroke("empty", {})}
                              : std::vector{stroke("line", {{0.1, 0.05 * i}, {0.9, 0.5}}, i + 1)});
  return drawings;
}

TEST(ScratchpadStrokesTest, PicturesMadeAheadComeInTheirOrderAsTheSingleExportMakesThem) {
  // Translucent: the pixels are written unpremultiplied and read back as they were painted.
  const int64_t background = 0x80FF8000;
  const auto drawings = drawingsForPictures();
  ScratchpadStrokePictures pictures(background, drawings);
  for (size_t i = 0; i < drawings.size(); ++i) {
    std::optional<std::vector<uint8_t>> png = blockOn(pictures.next());
    EXPECT_EQ(png, blockOn(rasterizeStrokesToPng(background, drawings[i]))) << i;
    if (i != 0) continue;
    ASSERT_TRUE(png);
    Png read{*png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &read);
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    uint32_t corner;
    std::memcpy(&corner, cairo_image_surface_get_data(image), 4);
    // Cairo's pixels are premultiplied: with alpha 0x80, red 0xFF becomes 0x80, and green 0x80
    // becomes 128 * 128 / 255, about 64 or 0x40. The first line starts at (0.1, 0), so this corner
    // shows the background alone.
    EXPECT_EQ(corner, 0x80804000u);
    cairo_surface_destroy(image);
  }
  // Asking past the last drawing throws, because an empty result already means a drawing without
  // points.
  EXPECT_THROW(blockOn(pictures.next()), std::logic_error);
}

TEST(ScratchpadStrokesTest, PicturesLeftUntakenStopTheirPainters) {
  const size_t running = spawnedTaskCount();
  {
    // One picture of ten is taken, so the scope ends with the others still untaken.
    ScratchpadStrokePictures pictures(0xFFFFFFFF, drawingsForPictures());
    EXPECT_TRUE(blockOn(pictures.next()));
  }
  // Painters stop in later turns of the main loop; past the deadline the wait gives up and the
  // count below reports any that stayed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  detail::iterateMainContextUntil([&] {
    return spawnedTaskCount() == running || std::chrono::steady_clock::now() > deadline;
  });
  EXPECT_EQ(spawnedTaskCount(), running);
}

}  // namespace
}  // namespace quorvel::testing
