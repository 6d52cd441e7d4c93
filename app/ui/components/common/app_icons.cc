#include "app/ui/components/common/app_icons.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "app/ui/components/common/accessibility.h"

namespace quorvel::ui {

// The glyph at one size, measured as the label would measure it in the icon font. Kept for the
// process (attributes point at it): a few sizes of the icons in use.
struct IconShape {
  cairo_scaled_font_t* font = nullptr;
  unsigned long glyph = 0;
  PangoRectangle ink{};
  PangoRectangle logical{};
};

namespace {

// Sorted by name for the binary search below.
constexpr std::pair<std::string_view, char32_t> kIcons[] = {
    {"account_tree", 0xe97a},
    {"add", 0xe145},
    {"add_a_photo", 0xe439},
    {"add_circle", 0xe147},
    {"add_circle_outline", 0xe148},
    {"add_link", 0xe178},
    {"add_task", 0xf23a},
    {"alarm", 0xe855},
    {"apps", 0xe5c3},
    {"archive", 0xe149},
    {"arrow_back", 0xe5c4},
    {"arrow_downward", 0xe5db},
    {"arrow_drop_down", 0xe5c5},
    {"arrow_forward", 0xe5c8},
    {"arrow_upward", 0xe5d8},
    {"attach_file", 0xe226},
    {"auto_awesome", 0xe65f},
    {"backspace", 0xe14a},
    {"badge", 0xea67},
    {"block", 0xe14b},
    {"bolt", 0xea0b},
    {"bookmark_border", 0xe867},
    {"bookmarks", 0xe98b},
    {"brightness_6", 0xe3ab},
    {"broken_image", 0xe3ad},
    {"brush", 0xe3ae},
    {"calendar_month", 0xebcc},
    {"calendar_today", 0xe935},
    {"calendar_view_day", 0xe936},
    {"calendar_view_month", 0xefe7},
    {"calendar_view_week", 0xefe8},
    {"camera_alt", 0xe3b0},
    {"cancel", 0xe5c9},
    {"check", 0xe5ca},
    {"check_box", 0xe834},
    {"check_box_outline_blank", 0xe835},
    {"check_circle", 0xe86c},
    {"checklist", 0xe6b1},
    {"chevron_left", 0xe5cb},
    {"chevron_right", 0xe5cc},
    {"clear", 0xe14c},
    {"close", 0xe5cd},
    {"cloud", 0xe2bd},
    {"cloud_done", 0xe2bf},
    {"cloud_download", 0xe2c0},
    {"cloud_off", 0xe2c1},
    {"cloud_sync", 0xeb5a},
    {"code", 0xe86f},
    {"color_lens", 0xe3b7},
    {"content_copy", 0xe14d},
    {"content_cut", 0xe14e},
    {"content_paste", 0xe14f},
    {"create_new_folder", 0xe2cc},
    {"dark_mode", 0xe51c},
    {"dashboard", 0xe871},
    {"date_range", 0xe916},
    {"delete", 0xe872},
    {"delete_forever", 0xe92b},
    {"delete_outline", 0xe92e},
    {"delete_sweep", 0xe16c},
    {"description", 0xe873},
    {"desktop_windows", 0xe30c},
    {"devices", 0xe1b1},
    {"done", 0xe876},
    {"done_all", 0xe877},
    {"download", 0xf090},
    {"drag_handle", 0xe25d},
    {"drag_indicator", 0xe945},
    {"draw", 0xe746},
    {"drive_file_move", 0xe675},
    {"edit", 0xe3c9},
    {"edit_note", 0xe745},
    {"email", 0xe0be},
    {"error", 0xe000},
    {"error_outline", 0xe001},
    {"event", 0xe878},
    {"event_available", 0xe614},
    {"event_note", 0xe616},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"face", 0xe87c},
    {"fact_check", 0xf0c5},
    {"file_open", 0xeaf3},
    {"filter_list", 0xe152},
    {"fingerprint", 0xe90d},
    {"flag", 0xe153},
    {"folder", 0xe2c7},
    {"folder_open", 0xe2c8},
    {"format_align_center", 0xe234},
    {"format_align_justify", 0xe235},
    {"format_align_left", 0xe236},
    {"format_align_right", 0xe237},
    {"format_bold", 0xe238},
    {"format_color_fill", 0xe23a},
    {"format_color_reset", 0xe23b},
    {"format_indent_decrease", 0xe23d},
    {"format_indent_increase", 0xe23e},
    {"format_italic", 0xe23f},
    {"format_list_bulleted", 0xe241},
    {"format_list_numbered", 0xe242},
    {"format_quote", 0xe244},
    {"format_strikethrough", 0xe246},
    {"format_underlined", 0xe249},
    {"fullscreen", 0xe5d0},
    {"fullscreen_exit", 0xe5d1},
    {"grid_view", 0xe9b0},
    {"group", 0xe7ef},
    {"help", 0xe887},
    {"help_outline", 0xe8fd},
    {"history", 0xe889},
    {"home", 0xe88a},
    {"hourglass_empty", 0xe88b},
    {"image", 0xe3f4},
    {"import_export", 0xe0c3},
    {"inbox", 0xe156},
    {"info", 0xe88e},
    {"info_outline", 0xe88f},
    {"insert_drive_file", 0xe24d},
    {"insights", 0xf092},
    {"keyboard", 0xe312},
    {"keyboard_arrow_down", 0xe313},
    {"keyboard_arrow_left", 0xe314},
    {"keyboard_arrow_right", 0xe315},
    {"keyboard_arrow_up", 0xe316},
    {"label", 0xe892},
    {"label_outline", 0xe893},
    {"language", 0xe894},
    {"layers", 0xe53b},
    {"light_mode", 0xe518},
    {"link", 0xe157},
    {"link_off", 0xe16f},
    {"list", 0xe896},
    {"lock", 0xe897},
    {"lock_open", 0xe898},
    {"login", 0xea77},
    {"logout", 0xe9ba},
    {"looks_3", 0xe3fb},
    {"looks_one", 0xe400},
    {"looks_two", 0xe401},
    {"mail", 0xe158},
    {"mark_email_read", 0xf18c},
    {"mark_email_unread", 0xf18a},
    {"menu", 0xe5d2},
    {"mic", 0xe029},
    {"mic_none", 0xe02a},
    {"more_horiz", 0xe5d3},
    {"more_vert", 0xe5d4},
    {"move_to_inbox", 0xe168},
    {"music_note", 0xe405},
    {"next_week", 0xe16a},
    {"note", 0xe06f},
    {"note_add", 0xe89c},
    {"notes", 0xe26c},
    {"notifications", 0xe7f4},
    {"notifications_active", 0xe7f7},
    {"notifications_off", 0xe7f6},
    {"open_in_new", 0xe89e},
    {"palette", 0xe40a},
    {"pause", 0xe034},
    {"people", 0xe7fb},
    {"person", 0xe7fd},
    {"person_add", 0xe7fe},
    {"person_remove", 0xef66},
    {"phonelink_lock", 0xe0dc},
    {"photo_library", 0xe413},
    {"picture_as_pdf", 0xe415},
    {"pin", 0xf045},
    {"play_arrow", 0xe037},
    {"print", 0xe8ad},
    {"push_pin", 0xf10d},
    {"radio_button_checked", 0xe837},
    {"radio_button_unchecked", 0xe836},
    {"redo", 0xe15a},
    {"refresh", 0xe5d5},
    {"remove", 0xe15b},
    {"remove_done", 0xe9d3},
    {"repeat", 0xe040},
    {"restore", 0xe8b3},
    {"rotate_right", 0xe41a},
    {"save", 0xe161},
    {"schedule", 0xe8b5},
    {"search", 0xe8b6},
    {"send", 0xe163},
    {"sentiment_satisfied", 0xe813},
    {"settings", 0xe8b8},
    {"settings_ethernet", 0xe8be},
    {"share", 0xe80d},
    {"shield", 0xe9e0},
    {"sort", 0xe164},
    {"star", 0xe838},
    {"star_border", 0xe83a},
    {"sticky_note_2", 0xf1fc},
    {"stop", 0xe047},
    {"subdirectory_arrow_right", 0xe5da},
    {"summarize", 0xf071},
    {"support_agent", 0xf0e2},
    {"swap_horiz", 0xe8d4},
    {"swap_vert", 0xe8d5},
    {"sync", 0xe627},
    {"sync_disabled", 0xe628},
    {"sync_problem", 0xe629},
    {"tab", 0xe8d8},
    {"table_chart", 0xe265},
    {"tag", 0xe9ef},
    {"text_fields", 0xe262},
    {"text_snippet", 0xf1c6},
    {"timeline", 0xe922},
    {"timer", 0xe425},
    {"title", 0xe264},
    {"today", 0xe8df},
    {"tune", 0xe429},
    {"unarchive", 0xe169},
    {"undo", 0xe166},
    {"unfold_less", 0xe5d6},
    {"unfold_more", 0xe5d7},
    {"upload", 0xf09b},
    {"verified_user", 0xe8e8},
    {"vertical_split", 0xe949},
    {"videocam", 0xe04b},
    {"view_agenda", 0xe8e9},
    {"view_kanban", 0xeb7f},
    {"view_list", 0xe8ef},
    {"view_module", 0xe8f0},
    {"view_sidebar", 0xf114},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"vpn_key", 0xe0da},
    {"wallpaper", 0xe1bc},
    {"warning", 0xe002},
    {"wb_sunny", 0xe430},
    {"widgets", 0xe1bd},
    {"workspaces", 0xe1a0},
    {"zoom_out_map", 0xe56b},
};

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

const std::pair<std::string_view, char32_t>* find(std::string_view name) {
  auto it = std::lower_bound(std::begin(kIcons), std::end(kIcons), name,
                             [](const auto& entry, std::string_view n) { return entry.first < n; });
  return it != std::end(kIcons) && it->first == name ? &*it : nullptr;
}

// The label's text holds U+FFFC where the glyph stands, as a shape the size of the glyph that the
// label's context draws. Laid out as text, the glyph loaded the icon font for each icon size with
// its line metrics, which lay a sample sentence out in the font and in its fallback: about a
// millisecond for each size. Here pango loads the font once for each look (weight, slant, font
// options); the other sizes are scaled from it, measured as pango measures a run of the glyph.
constexpr char kObjectReplacement[] = "\xEF\xBF\xBC";

// The screen's context: the font map, resolution and font options a label's own context gets, so
// a shape is found before the label is styled (and in the usual case stays as it is then).
PangoContext* screenContext() {
  static PangoContext* context = [] {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr ? gdk_pango_context_get_for_screen(screen) : nullptr;
  }();
  return context;
}

void drawIconShape(cairo_t* cr, PangoAttrShape* attr, gboolean path, gpointer) {
  const auto* shape = static_cast<const IconShape*>(attr->data);
  if (shape == nullptr) return;
  double x = 0, y = 0;
  cairo_get_current_point(cr, &x, &y);
  cairo_glyph_t glyph{shape->glyph, x, y};
  cairo_set_scaled_font(cr, shape->font);
  if (path) {
    cairo_glyph_path(cr, &glyph, 1);
  } else {
    cairo_show_glyphs(cr, &glyph, 1);
  }
}

// The icon font in one look, as pango loads it for a label: the sizes scale from it.
struct IconFace {
  PangoFont* font = nullptr;
  double pixels = 0;  // the size it was loaded at
  hb_face_t* face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  cairo_matrix_t matrix{};
  cairo_matrix_t ctm{};
  cairo_font_options_t* options = nullptr;
  bool hinted = false;
  double dpi = 96;
  std::map<std::pair<int, char32_t>, IconShape> shapes;
};

// Pango's pixel size (in its units) for a size in points (in its units).
int pangoPixels(int points, double dpi) { return static_cast<int>(.5 + points * dpi / 72.); }

IconFace* iconFace(PangoContext* context, int points) {
  const PangoFontDescription* base = pango_context_get_font_description(context);
  const cairo_font_options_t* options = pango_cairo_context_get_font_options(context);
  // The look: everything of the label's font but its family and size.
  const auto key = std::make_tuple(
      base != nullptr ? pango_font_description_get_weight(base) : PANGO_WEIGHT_NORMAL,
      base != nullptr ? pango_font_description_get_style(base) : PANGO_STYLE_NORMAL,
      base != nullptr ? pango_font_description_get_stretch(base) : PANGO_STRETCH_NORMAL,
      base != nullptr ? pango_font_description_get_variant(base) : PANGO_VARIANT_NORMAL,
      pango_cairo_context_get_resolution(context),
      options != nullptr ? cairo_font_options_hash(options) : 0UL,
      pango_context_get_font_map(context));
  static std::map<decltype(key), IconFace> faces;
  auto [it, added] = faces.try_emplace(key);
  IconFace& face = it->second;
  if (!added) return face.font != nullptr ? &face : nullptr;
  PangoFontDescription* desc =
      base != nullptr ? pango_font_description_copy(base) : pango_font_description_new();
  pango_font_description_set_family_static(desc, kIconFontFamily);
  pango_font_description_set_size(desc, points);
  PangoFont* font = pango_context_load_font(context, desc);
  pango_font_description_free(desc);
  if (font == nullptr || !PANGO_IS_CAIRO_FONT(font)) {
    if (font != nullptr) g_object_unref(font);
    return nullptr;
  }
  cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
  if (scaled == nullptr || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    g_object_unref(font);
    return nullptr;
  }
  face.font = font;
  face.dpi = pango_cairo_context_get_resolution(context);
  if (face.dpi <= 0) face.dpi = 96;
  face.pixels = pangoPixels(points, face.dpi) / static_cast<double>(PANGO_SCALE);
  face.face = hb_font_get_face(pango_font_get_hb_font(font));
  face.cairoFace = cairo_scaled_font_get_font_face(scaled);
  cairo_scaled_font_get_font_matrix(scaled, &face.matrix);
  cairo_scaled_font_get_ctm(scaled, &face.ctm);
  face.options = cairo_font_options_create();
  cairo_scaled_font_get_font_options(scaled, face.options);
  face.hinted = cairo_font_options_get_hint_metrics(face.options) != CAIRO_HINT_METRICS_OFF;
  return &face;
}

const IconShape* iconShape(PangoContext* context, double size, const std::string& glyph) {
  // Pango sizes are in points at 96 dpi: 0.75 pt per logical pixel.
  const int points = static_cast<int>(size * 0.75 * PANGO_SCALE);
  IconFace* face = iconFace(context, points);
  if (face == nullptr) return nullptr;
  const char32_t codePoint = g_utf8_get_char(glyph.c_str());
  auto [it, added] = face->shapes.try_emplace({points, codePoint});
  IconShape& shape = it->second;
  if (!added) return shape.font != nullptr ? &shape : nullptr;

  const int pixelUnits = pangoPixels(points, face->dpi);
  const double pixels = pixelUnits / static_cast<double>(PANGO_SCALE);
  hb_font_t* hb = hb_font_create(face->face);
  hb_font_set_scale(hb, pixelUnits, pixelUnits);
  hb_codepoint_t index = 0;
  if (!hb_font_get_nominal_glyph(hb, codePoint, &index)) {
    hb_font_destroy(hb);
    return nullptr;
  }
  hb_font_extents_t extents{};
  hb_font_get_h_extents(hb, &extents);
  const int advance = hb_font_get_glyph_h_advance(hb, index);
  hb_font_destroy(hb);
  // As pango measures a run of the glyph: the font's line, the advance rounded to whole pixels.
  shape.logical.y = -extents.ascender;
  shape.logical.height = extents.ascender - extents.descender;
  if (face->hinted) {
    shape.logical.y = shape.logical.y < 0 ? PANGO_UNITS_FLOOR(shape.logical.y)
                                          : PANGO_UNITS_CEIL(shape.logical.y);
    shape.logical.height =
        shape.logical.height < 0
            ? PANGO_UNITS_FLOOR(extents.ascender) - PANGO_UNITS_CEIL(extents.descender)
            : PANGO_UNITS_CEIL(extents.ascender) - PANGO_UNITS_FLOOR(extents.descender);
  }
  shape.logical.width = PANGO_UNITS_ROUND(advance);

  cairo_matrix_t matrix = face->matrix;
  if (matrix.xx == face->pixels && matrix.yy == face->pixels && matrix.xy == 0 && matrix.yx == 0) {
    cairo_matrix_init_scale(&matrix, pixels, pixels);
  } else {
    cairo_matrix_scale(&matrix, pixels / face->pixels, pixels / face->pixels);
  }
  cairo_scaled_font_t* font =
      cairo_scaled_font_create(face->cairoFace, &matrix, &face->ctm, face->options);
  if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(font);
    return nullptr;
  }
  cairo_glyph_t one{index, 0, 0};
  cairo_text_extents_t ink{};
  cairo_scaled_font_glyph_extents(font, &one, 1, &ink);
  shape.ink = {pango_units_from_double(ink.x_bearing), pango_units_from_double(ink.y_bearing),
               pango_units_from_double(ink.width), pango_units_from_double(ink.height)};
  shape.font = font;
  shape.glyph = index;
  return &shape;
}

}  // namespace

std::string iconGlyph(std::string_view name) {
  const auto* entry = find(name);
  return entry ? utf8(entry->second) : std::string();
}

bool hasIcon(std::string_view name) { return find(name) != nullptr; }

std::vector<std::string_view> iconNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : kIcons) names.push_back(entry.first);
  return names;
}

void warmSpinnerIcon() {
  static bool asked = false;
  if (std::exchange(asked, true)) return;
  Glib::signal_idle().connect_once(
      [] {
        Glib::RefPtr<Gtk::IconTheme> theme = Gtk::IconTheme::get_default();
        if (!theme) return;
        try {
          theme->load_icon("process-working-symbolic", 16, Gtk::ICON_LOOKUP_FORCE_SYMBOLIC);
        } catch (const Glib::Error&) {
          // No such icon: the spinner draws without it as well.
        }
      },
      Glib::PRIORITY_LOW);
}

AppIcon::AppIcon(std::string_view name, double size, color::Argb color)
    : name_(name), size_(size), color_(color) {
  get_style_context()->add_class("app-icon");
  // A glyph of the icon font means nothing read aloud; the button around it carries the name.
  setAccessible(*this, ATK_ROLE_ICON, "");
  refresh();
}

void AppIcon::setIcon(std::string_view name) {
  // The same glyph again must not lay the label out again (list rows are set on every scroll).
  if (name == name_) return;
  name_ = std::string(name);
  refresh();
}

void AppIcon::setIconSize(double size) {
  if (size == size_) return;
  size_ = size;
  refresh();
}

void AppIcon::setIconColor(color::Argb color) {
  if (color == color_) return;
  color_ = color;
  showShape(shape_);
}

void AppIcon::on_style_updated() {
  Gtk::Label::on_style_updated();
  // From now on the label's own context holds its font (a bold row's icon is bold too).
  styled_ = true;
  reshape();
}

void AppIcon::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Label::on_hierarchy_changed(previous);
  // The toolkit drops the label's context when it leaves its window and makes the next one where
  // it lands, without a change of style to tell if it lands where it stood before.
  reshape();
}

void AppIcon::reshape() {
  if (!styled_ || !anchored()) return;
  if (const IconShape* shape = currentShape(); shape != shape_) showShape(shape);
}

const IconShape* AppIcon::currentShape() {
  const std::string glyph = iconGlyph(name_);
  // Away from a window the label's context is one it gets there, which knows nothing of the
  // window's styles; the screen's stands in until it is in one.
  PangoContext* context = styled_ && anchored() ? get_pango_context()->gobj() : screenContext();
  return glyph.empty() || context == nullptr ? nullptr : iconShape(context, size_, glyph);
}

bool AppIcon::anchored() const {
  const Gtk::Widget* top = get_toplevel();
  return top != nullptr && top->get_is_toplevel();
}

bool AppIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  PangoContext* context = get_pango_context()->gobj();
  if (pango_cairo_context_get_shape_renderer(context, nullptr) == nullptr) {
    pango_cairo_context_set_shape_renderer(context, drawIconShape, nullptr, nullptr);
  }
  return Gtk::Label::on_draw(cr);
}

void AppIcon::refresh() { showShape(currentShape()); }

void AppIcon::showShape(const IconShape* shape) {
  shape_ = shape;
  // Attributes rather than markup: a list row sets its icons as it is built, and markup would be
  // written and parsed again for each.
  Pango::AttrList attributes;
  if (shape == nullptr) {
    // No font to shape in yet (no screen): the glyph as text, in the icon font.
    auto family = Pango::Attribute::create_attr_family(kIconFontFamily);
    attributes.insert(family);
    auto size = Pango::Attribute::create_attr_size(static_cast<int>(size_ * 0.75 * PANGO_SCALE));
    attributes.insert(size);
  } else {
    PangoRectangle ink = shape->ink;
    PangoRectangle logical = shape->logical;
    Pango::Attribute glyph(pango_attr_shape_new_with_data(
                               &ink, &logical, const_cast<IconShape*>(shape), nullptr, nullptr),
                           false);
    attributes.insert(glyph);
  }
  if (color_ != 0) {
    auto ink =
        Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(color_) * 257),
                                                 static_cast<guint16>(color::greenOf(color_) * 257),
                                                 static_cast<guint16>(color::blueOf(color_) * 257));
    attributes.insert(ink);
    if (color::alphaOf(color_) != 0xFF) {
      const int percent = std::max(1, color::alphaOf(color_) * 100 / 255);
      auto alpha = Pango::Attribute::create_attr_foreground_alpha(
          static_cast<guint16>(percent * 0xFFFF / 100));
      attributes.insert(alpha);
    }
  }
  set_attributes(attributes);
  set_text(shape == nullptr ? iconGlyph(name_) : std::string(kObjectReplacement));
}

const char* moduleIconName(AppModule module) {
  switch (module) {
    case AppModule::tasks:
      return "checklist";
    case AppModule::notes:
      return "sticky_note_2";
    case AppModule::documents:
      return "description";
    case AppModule::events:
      return "event";
    case AppModule::scratchpad:
      return "edit_note";
  }
  return "link";
}

}  // namespace quorvel::ui
