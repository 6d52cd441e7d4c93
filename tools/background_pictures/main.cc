// Draws the twenty list background pictures: soft abstract gradients and patterns, each from its
// own palette, written as JPEG files "1.jpg" .. "20.jpg" into the folder given as argument. With
// "--auth FOLDER" it draws the sign-in screens' pictures instead: the cover "mainbg.png" and the
// white app icon "icon_large_white.png"; with "--tray FOLDER" the tray icon "tray_icon.png".
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The backgrounds and the cover share this size, and save() copies exactly this many pixels, so a
// surface passed to it must have it. The icons set sizes of their own.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Rgb {
  double r, g, b;
};

// Takes 0xRRGGBB and scales each byte to the 0 to 1 range cairo expects: 0x1E3C72 splits into 30,
// 60 and 114, giving about 0.12, 0.24 and 0.45.
Rgb hex(uint32_t value) {
  return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// Three colours per picture: two for the ground, one for the pattern.
constexpr std::array<std::array<uint32_t, 3>, 20> kPalettes = {{
    {0x1E3C72, 0x2A5298, 0x8EC5FC}, {0xFF9A8B, 0xFF6A88, 0xFFE29F}, {0x134E5E, 0x71B280, 0xD4FC79},
    {0x4B134F, 0xC94B4B, 0xF8B195}, {0x0F2027, 0x2C5364, 0x66D2CE}, {0xF6D365, 0xFDA085, 0xFFFFFF},
    {0x667EEA, 0x764BA2, 0xE0C3FC}, {0x11998E, 0x38EF7D, 0xE8FFD8}, {0xEE9CA7, 0xFFDDE1, 0xA18CD1},
    {0x232526, 0x414345, 0xF7971E}, {0x3A1C71, 0xD76D77, 0xFFAF7B}, {0x00B4DB, 0x0083B0, 0xC2F0FF},
    {0xDCE35B, 0x45B649, 0x0B3D20}, {0x2B5876, 0x4E4376, 0xF2C6DE}, {0xFFB88C, 0xDE6262, 0xFFF1E6},
    {0x536976, 0x292E49, 0xBBD2C5}, {0xA8E063, 0x56AB2F, 0xFFFBD5}, {0x8E2DE2, 0x4A00E0, 0xF0B3FF},
    {0xF3904F, 0x3B4371, 0xFFD194}, {0x74EBD5, 0xACB6E5, 0x2C3E50},
}};

// A small fixed generator, so every build draws the same pictures.
struct Random {
  // Every draw moves this on, so a value depends on the seed and on the number of draws before it.
  // Adding or removing one draw changes whatever the same picture draws later.
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    // Keeps the upper 24 bits and divides by 2 to the 24th, so the result can be 0 but stays below
    // 1.
    return (state >> 8) / 16777216.0;
  }
};

// Fills the whole picture with a gradient from a to b along a line through the centre. For the
// cover's angle of 0.6 the offsets are about 528 and 226, so it runs from (112, 174) to (1168,
// 626); the corners beyond its ends keep the end colours.
void ground(cairo_t* cr, Rgb a, Rgb b, double angle) {
  const double dx = std::cos(angle) * kWidth / 2, dy = std::sin(angle) * kHeight / 2;
  cairo_pattern_t* g = cairo_pattern_create_linear(kWidth / 2.0 - dx, kHeight / 2.0 - dy,
                                                   kWidth / 2.0 + dx, kHeight / 2.0 + dy);
  cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  // The context keeps its own reference to its source, so this one can be released.
  cairo_pattern_destroy(g);
}

// Fades one colour from the given opacity at the centre to nothing at the radius. Both stops have
// the same colour, so the edge does not darken, and painting everything leaves the area outside
// the circle as it was.
void glow(cairo_t* cr, Rgb c, double x, double y, double radius, double alpha) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, radius);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

void glows(cairo_t* cr, Rgb c, Random& random) {
  for (int i = 0; i < 5; ++i) {
    // Radii run from 200 to 600 and opacities from 0.25 to 0.55; centres may lie near an edge,
    // where the picture cuts the glow off.
    glow(cr, c, random.next() * kWidth, random.next() * kHeight, 200 + random.next() * 400,
         0.25 + random.next() * 0.3);
  }
}

// Draws concentric rings around a point kept in the middle 60 percent of each side, so the centre
// is always in the picture.
void rings(cairo_t* cr, Rgb c, Random& random) {
  const double x = kWidth * (0.2 + random.next() * 0.6), y = kHeight * (0.2 + random.next() * 0.6);
  for (int i = 18; i > 0; --i) {
    cairo_arc(cr, x, y, i * 70.0, 0, 2 * M_PI);
    // Opacity rises towards the centre: the outermost ring, radius 1260, gets 0.05 and the
    // innermost, radius 70, gets 0.254. With a step of 70 and a width of 26, a gap of 44 shows the
    // ground between rings.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.05 + 0.012 * (18 - i));
    cairo_set_line_width(cr, 26);
    cairo_stroke(cr);
  }
}

void stripes(cairo_t* cr, Rgb c, Random& random) {
  // The shift and rotation must be undone at the end, or the glow that draw() adds last would land
  // in turned coordinates.
  cairo_save(cr);
  cairo_translate(cr, kWidth / 2.0, kHeight / 2.0);
  cairo_rotate(cr, -0.5 - random.next() * 0.5);
  // Stripes start 90 apart and are less than 90 wide, so they never overlap. They span at least
  // 1260 to either side of the centre and 1280 along their length, more than the 755 from centre
  // to corner, so no rotation leaves a corner unreached.
  for (int i = -14; i <= 14; ++i) {
    const double width = 20 + random.next() * 70;
    cairo_rectangle(cr, i * 90.0, -kWidth, width, 2.0 * kWidth);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.08 + random.next() * 0.18);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// Each band fills everything from its sine curve down to the bottom edge. The base lines go from
// 200 to 720, so the bands pile up and the picture gets denser downwards: where all six overlap,
// six layers of 0.12 cover about 54 percent.
void waves(cairo_t* cr, Rgb c, Random& random) {
  for (int band = 0; band < 6; ++band) {
    const double base = kHeight * (0.25 + band * 0.13);
    const double amplitude = 30 + random.next() * 60, phase = random.next() * 6.28;
    const double length = 400 + random.next() * 500;
    cairo_move_to(cr, 0, kHeight);
    for (int x = 0; x <= kWidth; x += 8) {
      cairo_line_to(cr, x, base + amplitude * std::sin(phase + x * 2 * M_PI / length));
    }
    cairo_line_to(cr, kWidth, kHeight);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.12);
    cairo_fill(cr);
  }
}

// Cuts the picture into 8 by 5 cells of 160 by 160 and each cell into two triangles along the
// diagonal from top right to bottom left. Each triangle gets its own opacity below 0.22, which
// makes the flat colour look folded.
void facets(cairo_t* cr, Rgb c, Random& random) {
  constexpr int kColumns = 8, kRows = 5;
  const double w = static_cast<double>(kWidth) / kColumns, h = static_cast<double>(kHeight) / kRows;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const double x = column * w, y = row * h;
      for (int half = 0; half < 2; ++half) {
        if (half == 0) {
          cairo_move_to(cr, x, y);
          cairo_line_to(cr, x + w, y);
          cairo_line_to(cr, x, y + h);
        } else {
          cairo_move_to(cr, x + w, y);
          cairo_line_to(cr, x + w, y + h);
          cairo_line_to(cr, x, y + h);
        }
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, random.next() * 0.22);
        cairo_fill(cr);
      }
    }
  }
}

// The number must be from 1 to 20, since it picks the palette directly. Its remainder by 5 picks
// the pattern, so each pattern appears four times: 1, 6, 11 and 16 are rings, while 4, 9, 14 and
// 19 fall to the default, facets.
void draw(cairo_t* cr, int number) {
  const auto& palette = kPalettes[static_cast<size_t>(number - 1)];
  // The multiplication wraps and spreads neighbouring numbers over the 32-bit range, so their
  // sequences do not start close together.
  Random random{static_cast<uint32_t>(number) * 2654435761u};
  const Rgb a = hex(palette[0]), b = hex(palette[1]), accent = hex(palette[2]);
  ground(cr, a, b, 0.3 + random.next() * 2.4);
  switch (number % 5) {
    case 0:
      glows(cr, accent, random);
      break;
    case 1:
      rings(cr, accent, random);
      break;
    case 2:
      stripes(cr, accent, random);
      break;
    case 3:
      waves(cr, accent, random);
      break;
    default:
      facets(cr, accent, random);
      break;
  }
  glow(cr, accent, random.next() * kWidth, random.next() * kHeight, 500, 0.18);
}

bool save(cairo_surface_t* surface, const std::string& path) {
  // Pending drawing has to reach the memory before the pixels are read directly.
  cairo_surface_flush(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
  const unsigned char* source = cairo_image_surface_get_data(surface);
  const int sourceStride = cairo_image_surface_get_stride(surface);
  unsigned char* target = gdk_pixbuf_get_pixels(pixbuf);
  const int targetStride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < kHeight; ++y) {
    // Rows are found by stride, as either library may pad them. Each source pixel is a whole
    // 32-bit word with red, green and blue below an unused top byte, so shifts give the right
    // channels in any byte order.
    const auto* in = reinterpret_cast<const uint32_t*>(source + y * sourceStride);
    unsigned char* out = target + y * targetStride;
    for (int x = 0; x < kWidth; ++x) {
      out[3 * x] = static_cast<unsigned char>((in[x] >> 16) & 0xFF);
      out[3 * x + 1] = static_cast<unsigned char>((in[x] >> 8) & 0xFF);
      out[3 * x + 2] = static_cast<unsigned char>(in[x] & 0xFF);
    }
  }
  GError* error = nullptr;
  const bool saved =
      gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "86", nullptr);
  if (!saved) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error ? error->message : "?");
    g_clear_error(&error);
  }
  g_object_unref(pixbuf);
  return saved;
}

bool savePng(cairo_surface_t* surface, const std::string& path) {
  if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}

// The cover under the sign-in screens' blue gradient: light waves and glows, no motif that
// competes with the word mark.
bool drawCover(const std::string& folder) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  Random random{7u};
  const Rgb accent = hex(0xC2F0FF);
  ground(cr, hex(0x1E3C72), hex(0x00B4DB), 0.6);
  // Waves and glows share one generator, so swapping these two calls would change both, not just
  // their stacking.
  waves(cr, accent, random);
  glows(cr, hex(0xFFFFFF), random);
  // The surface has its own reference and outlives the context; it is released only after saving.
  cairo_destroy(cr);
  const bool saved = savePng(surface, folder + "/mainbg.png");
  cairo_surface_destroy(surface);
  return saved;
}

// The app icon in white on transparency: a rounded square outline holding a check mark.
bool drawWhiteIcon(const std::string& folder) {
  constexpr int kSize = 256;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  const double inset = 24, radius = 48, side = kSize - 2 * inset;
  // Starts without a current point, so no stray line leads to the first arc. Each later arc is
  // joined to the one before by a straight line, which forms the sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, inset + side - radius, inset + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, inset + side - radius, inset + side - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, inset + radius, inset + side - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, inset + radius, inset + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  // The stroke is centred on the path, so it reaches 10 past the inset of 24 and still leaves 14
  // clear at the edge.
  cairo_set_line_width(cr, 20);
  cairo_stroke(cr);
  cairo_move_to(cr, 78, 132);
  cairo_line_to(cr, 114, 168);
  cairo_line_to(cr, 182, 92);
  cairo_set_line_width(cr, 24);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_destroy(cr);
  const bool saved = savePng(surface, folder + "/icon_large_white.png");
  cairo_surface_destroy(surface);
  return saved;
}

// The tray icon: the app icon's check mark in white on a blue rounded square, legible at the
// small sizes panels draw it and on light and dark panels alike.
bool drawTrayIcon(const std::string& folder) {
  constexpr int kSize = 64;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  const double inset = 4, radius = 14, side = kSize - 2 * inset;
  cairo_new_sub_path(cr);
  cairo_arc(cr, inset + side - radius, inset + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, inset + side - radius, inset + side - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, inset + radius, inset + side - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, inset + radius, inset + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  // Filled rather than stroked, so the square ends exactly at the inset, from 4 to 60.
  cairo_set_source_rgb(cr, 0x1E / 255.0, 0x6F / 255.0, 0xD9 / 255.0);
  cairo_fill(cr);
  // Roughly the large icon's points divided by four: (114, 168) becomes (28, 42). The line is 7
  // wide instead of the 6 that scale would give.
  cairo_move_to(cr, 19, 33);
  cairo_line_to(cr, 28, 42);
  cairo_line_to(cr, 46, 22);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 7);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_destroy(cr);
  const bool saved = savePng(surface, folder + "/tray_icon.png");
  cairo_surface_destroy(surface);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--auth") {
    // The icon is not attempted when the cover fails.
    return drawCover(argv[2]) && drawWhiteIcon(argv[2]) ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--tray") return drawTrayIcon(argv[2]) ? 0 : 1;
  // Three arguments with an unknown option also end here, with status 2; a failed write gives 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--auth|--tray] FOLDER\n", argv[0]);
    return 2;
  }
  for (int number = 1; number <= 20; ++number) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    draw(cr, number);
    cairo_destroy(cr);
    const bool saved = save(surface, std::string(argv[1]) + "/" + std::to_string(number) + ".jpg");
    cairo_surface_destroy(surface);
    // The first failure stops the run; pictures already written stay in the folder.
    if (!saved) return 1;
  }
  return 0;
}
