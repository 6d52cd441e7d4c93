/*
 * Builds the dialog content for choosing a list's background from colour swatches, picture tiles
 * and an entry for none. The view reads the list once, while it is built, and marks the current
 * choice; a click changes no mark but goes out as a ListBackgroundChoice, which closes the dialog.
 * Thumbnails come from the shared ListBackgroundImages, which announces each loaded name so that
 * the matching tile can redraw. The tasks and notes looks share this path and differ in sizes,
 * rings and layout.
 */
#include "app/ui/components/sheets/list_background_picker.h"

#include <cmath>
#include <span>

#include "app/defines/task_colors.h"
#include "app/models/app_module.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

using Look = ListBackgroundPickerLook;

constexpr int kTasksContentWidth = 420;
constexpr int kNotesContentWidth = 400;
constexpr int kTasksTilesPerRow = 4;
constexpr int kPickerGap = 8;

// The brightness is read at the time of the call, so the theme returned is the one for the light
// or dark mode in force when the dialog is built.
const TabTheme& pickerDialogTheme(Look look) {
  const AppModule module = look == Look::tasks ? AppModule::tasks : AppModule::notes;
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(module),
                            UiTheme::instance().brightness());
}

// A round colour swatch. Tasks: 44 across, a 2.5 primary ring and a check when selected; notes:
// 30 across, a 2 primary ring when selected. Unselected ones have a thin ring.
TaskColorSwatch* backgroundSwatch(Look look, color::Argb fill, const std::string& label,
                                  bool selected, bool noBackground) {
  const bool tasks = look == Look::tasks;
  ColorSwatchLook swatch;
  swatch.diameter = tasks ? 44 : 30;
  swatch.ring = 1;
  swatch.selectedRing = tasks ? 2.5 : 2;
  swatch.strongRing = tasks;
  swatch.checkWhenSelected = tasks;
  return Gtk::manage(new TaskColorSwatch(fill, label, selected, noBackground, {}, swatch));
}

// The notes picker's "No background" choice chip.
class ChoiceChip : public Gtk::Button {
 public:
  // The selected state is fixed here, because the check icon is packed only once. The icon also
  // keeps the primary colour of this moment, while on_draw() reads the scheme afresh for the fill
  // and the outline.
  ChoiceChip(const std::string& label, bool selected) : selected_(selected) {
    get_style_context()->add_class("app-choice-chip");
    set_relief(Gtk::RELIEF_NONE);
    set_app_paintable(true);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
    if (selected) row->pack_start(*Gtk::manage(new AppIcon("check", 16, scheme.primary)));
    auto* text = Gtk::manage(new Gtk::Label(label));
    row->pack_start(*text);
    row->set_margin_start(10);
    row->set_margin_end(10);
    add(*row);
    set_size_request(-1, 32);
    set_valign(Gtk::ALIGN_CENTER);
    // The button's child is a box rather than plain label text, so the accessible name is given
    // explicitly.
    setAccessible(*this, ATK_ROLE_PUSH_BUTTON, label);
    show_all();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
    const double w = get_allocated_width(), h = get_allocated_height();
    roundedRectPath(cr, w - 1, h - 1, 8, 8);
    if (selected_) {
      setSourceArgb(cr, scheme.secondaryContainer);
      // Filling with preserve keeps the path, which the stroke below uses for the outline.
      cr->fill_preserve();
    }
    cr->set_line_width(1);
    cr->translate(0.5, 0.5);
    setSourceArgb(cr, scheme.outlineVariant);
    cr->stroke();
    cr->translate(-0.5, -0.5);
    // This handler replaces the button's own drawing, so the row with the icon and text has to be
    // drawn from here, after the fill that would otherwise cover it.
    if (Gtk::Widget* child = get_child()) propagate_draw(*child, cr);
    return true;
  }

 private:
  bool selected_;
};

// A picture tile: the decoded thumbnail covering a rounded rectangle (a plain placeholder until
// the worker has decoded it).
class BackgroundTile : public Gtk::Button {
 public:
  BackgroundTile(Look look, std::string name, const std::string& label, bool selected, int width,
                 int height)
      : look_(look), name_(std::move(name)), selected_(selected) {
    get_style_context()->add_class("list-background-tile");
    set_relief(Gtk::RELIEF_NONE);
    set_app_paintable(true);
    set_size_request(width, height);
    setAccessible(*this, ATK_ROLE_PUSH_BUTTON, label);
    set_tooltip_text(label);
    // The signal reports every picture by name, so each tile reacts to its own only. It is
    // connected before the first request below, so that a load finishing early isn't missed.
    loaded_ = ListBackgroundImages::instance().signalLoaded().connect([this](const std::string& n) {
      if (n == name_) queue_draw();
    });
    // Asking now starts the decode before the first frame.
    ListBackgroundImages::instance().get(name_, ListBackgroundImages::Size::thumbnail);
  }
  // The slot is a lambda holding `this`, which sigc++ can't track. Without the disconnect, a
  // picture loaded after the tile is gone would call into a destroyed object.
  ~BackgroundTile() override { loaded_.disconnect(); }

  bool showsPicture() const {
    return static_cast<bool>(
        ListBackgroundImages::instance().get(name_, ListBackgroundImages::Size::thumbnail));
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
    const double w = get_allocated_width(), h = get_allocated_height();
    const double radius = look_ == Look::tasks ? 8 : 6;
    // Ring width: 3 for a selected tasks tile, 2 for a selected notes tile, otherwise 1.
    const double ring = selected_ ? (look_ == Look::tasks ? 3 : 2) : 1;
    // Empty until the thumbnail is decoded; the tile then shows just the surface colour painted
    // below.
    auto pixbuf =
        ListBackgroundImages::instance().get(name_, ListBackgroundImages::Size::thumbnail);
    // The rounded clip must cover only the background and the picture. It is undone before the
    // ring, whose corners it could otherwise cut.
    cr->save();
    roundedRectPath(cr, w, h, radius, radius);
    cr->clip();
    setSourceArgb(cr, scheme.surfaceContainerHigh);
    cr->paint();
    if (pixbuf) paintCovering(cr, pixbuf, 0, 0, w, h);
    cr->restore();
    // An unselected tasks tile gets no ring at all, while an unselected notes tile gets the thin
    // outline.
    if (selected_ || look_ == Look::notes) {
      cr->save();
      // A stroke lies half on each side of its path, so the path is moved in by half the ring.
      // With a ring of 3 it starts at 1.5 and is w - 3 wide, and the stroke runs exactly from 0 to
      // w.
      cr->translate(ring / 2, ring / 2);
      roundedRectPath(cr, w - ring, h - ring, radius, radius);
      cr->set_line_width(ring);
      setSourceArgb(cr, selected_ ? scheme.primary : scheme.outlineVariant);
      cr->stroke();
      cr->restore();
    }
    if (selected_ && look_ == Look::tasks) {
      // A check in a small light circle at the centre.
      cr->arc(w / 2, h / 2, 13, 0, 2 * M_PI);
      setSourceArgb(cr, color::withAlpha(0xFFFFFFFF, 0.9));
      cr->fill();
      cr->set_line_width(2.5);
      setSourceArgb(cr, scheme.primary);
      cr->move_to(w / 2 - 6, h / 2);
      cr->line_to(w / 2 - 2, h / 2 + 4.5);
      cr->line_to(w / 2 + 6.5, h / 2 - 4.5);
      cr->stroke();
    }
    // Returning true ends the drawing here, so the button's default look isn't painted over the
    // picture.
    return true;
  }

 private:
  Look look_;
  std::string name_;
  bool selected_;
  sigc::connection loaded_;
};

// A row that wraps within `width`: a scrolled dialog would otherwise shrink it to one column.
Gtk::FlowBox* wrappingRow(int width, int maxPerLine = 30) {
  auto* flow = Gtk::manage(new Gtk::FlowBox());
  // The children are buttons that answer their own clicks, so the flow box's own selection is
  // turned off.
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_row_spacing(kPickerGap);
  flow->set_column_spacing(kPickerGap);
  flow->set_homogeneous(false);
  flow->set_halign(Gtk::ALIGN_START);
  flow->set_size_request(width, -1);
  // GTK's default limit is 7 children a line, which would wrap small swatches long before the
  // width is used up. With 30 it is the width that decides.
  flow->set_max_children_per_line(static_cast<guint>(maxPerLine));
  return flow;
}

Gtk::Label* sectionLabel(const std::string& text, Look look) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->get_style_context()->add_class("app-section-label");
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  Pango::AttrList attributes;
  if (look == Look::tasks) {
    // Pango takes letter spacing in units of 1/PANGO_SCALE, so half a unit is 0.5 * 1024 = 512.
    auto spacing =
        Pango::Attribute::create_attr_letter_spacing(static_cast<int>(0.5 * PANGO_SCALE));
    attributes.insert(spacing);
  }
  // An absolute size is in device units, so the text is 11 pixels high whatever the font
  // resolution setting.
  auto size = Pango::Attribute::create_attr_size_absolute(11 * PANGO_SCALE);
  attributes.insert(size);
  const color::Argb muted = scheme.onSurfaceVariant;
  // Pango wants 16-bit channels. Multiplying by 257 spreads 0..255 over the full range, as 255 *
  // 257 = 65535.
  auto foreground =
      Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(muted) * 257),
                                               static_cast<guint16>(color::greenOf(muted) * 257),
                                               static_cast<guint16>(color::blueOf(muted) * 257));
  attributes.insert(foreground);
  label->set_attributes(attributes);
  return label;
}

// The part before the first dot, so "12.jpg" gives "12". A name without a dot comes back whole,
// since `find` then returns npos.
std::string pictureNumber(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

ListBackgroundPickerView::ListBackgroundPickerView(const TaskList& list,
                                                   ListBackgroundPickerLook look,
                                                   const AppLocalizations& l10n,
                                                   std::function<void(ListBackgroundChoice)> choose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kPickerGap) {
  get_style_context()->add_class("list-background-picker");
  const AppTheme& theme = UiTheme::instance().theme();
  const bool hasPicture = list.backgroundImageAsset.has_value();
  // The click handlers all share this one function through the pointer instead of each copying it.
  // An empty `choose` is allowed and makes clicks do nothing.
  auto chooser = std::make_shared<std::function<void(ListBackgroundChoice)>>(std::move(choose));
  auto answer = [chooser](ListBackgroundChoice choice) {
    if (*chooser) (*chooser)(std::move(choice));
  };

  pack_start(*sectionLabel(l10n.taskListBgColors(), look), false, false);
  // "No background" counts as selected only when both fields are empty. A colour key that matches
  // no swatch therefore leaves nothing marked.
  noneSelected_ = !list.backgroundColorKey && !hasPicture;
  auto addSwatches = [&](Gtk::FlowBox& row, std::span<const TaskColorScheme> entries) {
    const CatalogLookup names = taskColorNames(l10n);
    for (const TaskColorScheme& entry : entries) {
      // A picture takes precedence: if a list holds both a picture and a colour, only the picture
      // is marked. An empty key equals no id.
      const bool selected = !hasPicture && list.backgroundColorKey == entry.id;
      auto* swatch = backgroundSwatch(look, entry.forBrightness(theme.brightness),
                                      taskColorLabel(names, entry), selected, false);
      const int id = entry.id;
      swatch->signal_clicked().connect([answer, id] {
        // The other field is left empty on purpose, because the answer replaces both: choosing a
        // colour drops the picture, and a tile does the reverse.
        answer(ListBackgroundChoice{static_cast<int64_t>(id), std::nullopt});
      });
      row.add(*swatch);
      // The widgets belong to their containers through Gtk::manage; these records are plain
      // pointers for the lookups below and are valid as long as the view is.
      swatches_.push_back({id, swatch, selected});
    }
  };
  const int width = look == Look::tasks ? kTasksContentWidth : kNotesContentWidth;
  Gtk::FlowBox* classic = wrappingRow(width);
  if (look == Look::tasks) {
    none_ = backgroundSwatch(look, theme.colorScheme.surfaceContainerLow, l10n.taskListBgNone(),
                             noneSelected_, true);
  } else {
    none_ = Gtk::manage(new ChoiceChip(l10n.taskListBgNone(), noneSelected_));
  }
  none_->signal_clicked().connect([answer] { answer(ListBackgroundChoice{}); });
  if (look == Look::tasks) {
    classic->add(*none_);
  } else {
    // The flow box lines its children up in columns, so the wide chip leads on a line of its own.
    none_->set_halign(Gtk::ALIGN_START);
    pack_start(*none_, false, false);
  }
  // Both palettes add to the same `swatches_`, classic first, so a lookup by id covers the two
  // rows.
  addSwatches(*classic, kClassicTaskColors());
  pack_start(*classic, false, false);
  Gtk::FlowBox* vivid = wrappingRow(width);
  addSwatches(*vivid, kVividTaskColors());
  pack_start(*vivid, false, false);

  Gtk::Label* images = sectionLabel(l10n.taskListBgImages(), look);
  // The box already puts kPickerGap between its children, so a margin of 16 - 8 = 8 brings the
  // space above this heading to 16.
  images->set_margin_top(16 - kPickerGap);
  pack_start(*images, false, false);
  int tileWidth = 72, tileHeight = 52;
  if (look == Look::tasks) {
    // Less the few pixels the flow box pads each child with.
    tileWidth = (kTasksContentWidth - (kTasksTilesPerRow - 1) * kPickerGap) / kTasksTilesPerRow - 6;
    // For tasks, three gaps of 8 leave 396 of the 420, which is 99 a tile and 93 after the 6 for
    // padding. The height is 93 / 1.6 = 58.125, rounded to 58.
    tileHeight = static_cast<int>(std::lround(tileWidth / 1.6));
  }
  Gtk::FlowBox* pictures = wrappingRow(width, look == Look::tasks ? kTasksTilesPerRow : 30);
  for (std::string_view shipped : kListBackgroundImages) {
    std::string name(shipped);
    const bool selected = list.backgroundImageAsset == name;
    // The label is built from the number in the file name, so each name in kListBackgroundImages
    // must start with digits; std::stoi throws otherwise.
    auto* tile = Gtk::manage(
        new BackgroundTile(look, name, l10n.listBackgroundPicture(std::stoi(pictureNumber(name))),
                           selected, tileWidth, tileHeight));
    tile->signal_clicked().connect([answer, name] {
      answer(ListBackgroundChoice{std::nullopt, name});
    });
    pictures->add(*tile);
    tiles_.push_back({name, tile, selected});
  }
  pack_start(*pictures, false, false);
  set_size_request(look == Look::tasks ? kTasksContentWidth : kNotesContentWidth, -1);
  show_all();
}

ListBackgroundPickerView::~ListBackgroundPickerView() = default;

// The "No background" entry isn't in `swatches_`, so it is reached through noBackgroundButton()
// and not by an id here.
Gtk::Button* ListBackgroundPickerView::swatch(int schemeId) const {
  for (const auto& s : swatches_) {
    if (s.id == schemeId) return s.button;
  }
  return nullptr;
}

Gtk::Button* ListBackgroundPickerView::tile(const std::string& name) const {
  for (const auto& t : tiles_) {
    if (t.name == name) return t.button;
  }
  return nullptr;
}

// 0 and an empty result differ: 0 means the list has no background, empty means that a picture or
// an unknown colour key is set.
std::optional<int> ListBackgroundPickerView::selectedSwatch() const {
  if (noneSelected_) return 0;
  for (const auto& s : swatches_) {
    if (s.selected) return s.id;
  }
  return std::nullopt;
}

std::optional<std::string> ListBackgroundPickerView::selectedTile() const {
  for (const auto& t : tiles_) {
    if (t.selected) return t.name;
  }
  return std::nullopt;
}

std::size_t ListBackgroundPickerView::tilesShowingPicture() const {
  std::size_t shown = 0;
  for (const auto& t : tiles_) {
    // The cast holds because the constructor fills `tiles_` with BackgroundTile objects only. The
    // count is of this moment and grows as thumbnails are decoded.
    if (static_cast<const BackgroundTile*>(t.button)->showsPicture()) ++shown;
  }
  return shown;
}

// The list is copied into the builder, but the localizations and the theme are held by address, so
// both must stay valid until the dialog is built.
std::shared_ptr<DialogHandle<ListBackgroundChoice>> showListBackgroundPicker(
    Gtk::Widget& context, const TaskList& list, ListBackgroundPickerLook look,
    const CatalogHolder& catalog, DialogCallback<ListBackgroundChoice> onResult,
    const TabTheme* tabTheme) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<ListBackgroundChoice>(
      context,
      [list, look, &l10n, tabTheme](DialogHandle<ListBackgroundChoice>& handle) -> Gtk::Widget* {
        const TabTheme* theme = tabTheme ? tabTheme : &pickerDialogTheme(look);
        auto* view = Gtk::manage(new ListBackgroundPickerView(
            list, look, l10n, [weak = handle.weak()](ListBackgroundChoice choice) {
              // The handle is held weakly, so the view doesn't keep its own dialog alive and a
              // click after the dialog has gone does nothing.
              if (auto open = weak.lock()) open->close(std::move(choice));
            }));
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [weak = handle.weak()] { closeIfOpen(weak); }, theme);
        AppDialogParams params;
        params.title = l10n.taskListBackground();
        params.content = view;
        params.actions = {cancel};
        params.tabTheme = theme;
        params.scrollable = true;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
