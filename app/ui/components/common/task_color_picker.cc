/*
 * Offers the task colours as round swatches in a dialog and supplies their localized names. The
 * dialog lays out a classic and a vivid group, and a tap on a swatch closes it with that colour's
 * id, which reaches the caller through the result callback. The background picker reuses the same
 * dialog with its own texts and translates the answer into an optional key. Swatches take their
 * ring and icon colours from the current theme.
 */
#include "app/ui/components/common/task_color_picker.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// An empty grid of seven columns. Swatches are buttons that show their own selected state, so the
// flow box's selection is turned off.
Gtk::FlowBox* swatchGroup() {
  auto* flow = Gtk::manage(new Gtk::FlowBox());
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_row_spacing(10);
  flow->set_column_spacing(10);
  flow->set_homogeneous(true);
  flow->set_max_children_per_line(7);
  flow->set_min_children_per_line(7);  // the natural height then matches the rows shown
  return flow;
}

}  // namespace

// Returns a function from a catalog key to its text, backed by a table of member pointers, so the
// text is fetched only when asked for. A new colour name needs a row here, or its raw key is shown
// instead.
CatalogLookup taskColorNames(const AppLocalizations& l10n) {
  using Text = const std::string& (AppLocalizations::*)() const;
  static constexpr std::pair<std::string_view, Text> kNames[] = {
      {"colorBlue", &AppLocalizations::colorBlue},
      {"colorRed", &AppLocalizations::colorRed},
      {"colorGreen", &AppLocalizations::colorGreen},
      {"colorTeal", &AppLocalizations::colorTeal},
      {"colorPurple", &AppLocalizations::colorPurple},
      {"colorMagenta", &AppLocalizations::colorMagenta},
      {"colorYellow", &AppLocalizations::colorYellow},
      {"colorOrange", &AppLocalizations::colorOrange},
      {"colorPink", &AppLocalizations::colorPink},
      {"colorGrey", &AppLocalizations::colorGrey},
      {"colorBrown", &AppLocalizations::colorBrown},
      {"colorIndigo", &AppLocalizations::colorIndigo},
      {"colorVividBlue", &AppLocalizations::colorVividBlue},
      {"colorVividRed", &AppLocalizations::colorVividRed},
      {"colorVividGreen", &AppLocalizations::colorVividGreen},
      {"colorTurquoise", &AppLocalizations::colorTurquoise},
      {"colorViolet", &AppLocalizations::colorViolet},
      {"colorVividMagenta", &AppLocalizations::colorVividMagenta},
      {"colorVividYellow", &AppLocalizations::colorVividYellow},
      {"colorVividOrange", &AppLocalizations::colorVividOrange},
      {"colorHotPink", &AppLocalizations::colorHotPink},
      {"colorLime", &AppLocalizations::colorLime},
      {"colorSky", &AppLocalizations::colorSky},
      {"colorVividIndigo", &AppLocalizations::colorVividIndigo}};
  // Holds its own copy of the localizations, so the function may outlive the reference passed in.
  return [l10n](std::string_view catalogKey) {
    for (const auto& [key, text] : kNames)
      if (key == catalogKey) return (l10n.*text)();
    // An unknown key comes back unchanged rather than empty, which keeps a label visible.
    return std::string(catalogKey);
  };
}

// Names a stored background key: no key gives the text for no colour, and a key without a usable
// label falls back to the general background colour text, so the result does not depend on the key
// being known.
std::string backgroundColorName(const AppLocalizations& l10n, std::optional<int64_t> key) {
  if (!key) return l10n.taskBgColorNone();
  auto name = taskColorLabelForKey(taskColorNames(l10n), static_cast<int>(*key));
  return name && !name->empty() ? *name : l10n.taskBgColor();
}

TaskColorSwatch::TaskColorSwatch(color::Argb fill, const std::string& label, bool selected,
                                 bool noColor, std::function<void()> onTap, ColorSwatchLook look)
    : fill_(fill), selected_(selected), look_(look) {
  get_style_context()->add_class("app-color-swatch");
  set_relief(Gtk::RELIEF_NONE);
  set_size_request(look.diameter, look.diameter);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  setTooltipAndName(*this, ATK_ROLE_PUSH_BUTTON, label);
  set_app_paintable(true);
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  // The no-colour mark takes precedence over the check: a selected no-colour swatch keeps its
  // block icon and shows its state by the ring alone.
  if (noColor) {
    add(*Gtk::manage(new AppIcon("block", 22, color::withAlpha(scheme.onSurface, 0.38))));
  } else if (selected && look.checkWhenSelected) {
    add(*Gtk::manage(new AppIcon("check", 22, scheme.primary)));
  }
  // Without a handler nothing is connected, and the swatch merely displays its colour.
  if (onTap) signal_clicked().connect(std::move(onTap));
  show_all();
}

bool TaskColorSwatch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  const double w = get_allocated_width(), h = get_allocated_height();
  const double ring = selected_ ? look_.selectedRing : look_.ring;
  // The stroke is centred on the path, so the radius gives up half the ring to stay within the
  // diameter: diameter 36 with ring 2 gives radius 17 and an outer edge at 18.
  cr->arc(w / 2, h / 2, look_.diameter / 2.0 - ring / 2, 0, 2 * M_PI);
  setSourceArgb(cr, fill_);
  // Keeps the circle as the current path for the ring's stroke below.
  cr->fill_preserve();
  cr->set_line_width(ring);
  setSourceArgb(cr, selected_          ? scheme.primary
                    : look_.strongRing ? scheme.outline
                                       : scheme.outlineVariant);
  cr->stroke();
  // The button's default drawing is replaced altogether, so the icon has to be drawn explicitly,
  // after the fill that would otherwise cover it.
  if (Gtk::Widget* child = get_child()) propagate_draw(*child, cr);
  return true;
}

// The accent is chosen for the brightness in force at construction.
TaskColorIndicator::TaskColorIndicator(const TaskColorScheme& entry, double size)
    : AppIcon("palette", size, taskColorAccent(entry, UiTheme::instance().brightness())) {}

// The callback gets one of three answers: a colour's id, 0 for the no-colour swatch, or no value
// when cancelled. Since 0 carries that meaning, it cannot serve as the id of a colour in either
// group.
std::shared_ptr<DialogHandle<int>> showTaskColorPickerDialog(Gtk::Widget& context,
                                                             std::optional<int> currentKey,
                                                             const TabTheme* dialogTheme,
                                                             TaskColorPickerTexts texts,
                                                             DialogCallback<int> onResult) {
  return showAppDialog<int>(
      context,
      [currentKey, dialogTheme, texts](DialogHandle<int>& handle) -> Gtk::Widget* {
        const AppTheme& theme = UiTheme::instance().theme();
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14));
        auto addGroup = [&](std::span<const TaskColorScheme> entries, bool withNoColor) {
          Gtk::FlowBox* flow = swatchGroup();
          if (withNoColor) {
            // Marked according to the lookup of the current key, not merely by whether a key was
            // passed. It is filled with a surface colour so that it reads as empty.
            flow->add(*Gtk::manage(new TaskColorSwatch(theme.colorScheme.surfaceContainerLow,
                                                       texts.noColor, !taskColorForKey(currentKey),
                                                       true, [&handle] { handle.close(0); })));
          }
          for (const TaskColorScheme& entry : entries) {
            // Copied so that the click handler holds the number itself and not a reference into
            // the loop.
            const int id = entry.id;
            flow->add(*Gtk::manage(new TaskColorSwatch(
                entry.forBrightness(theme.brightness), taskColorLabel(texts.labels, entry),
                currentKey == id, false, [&handle, id] { handle.close(id); })));
          }
          column->pack_start(*flow, false, false);
        };
        // Only the first group gets the no-colour swatch, which therefore leads the whole dialog.
        addGroup(kClassicTaskColors(), true);
        addGroup(kVividTaskColors(), false);
        AppDialogParams params;
        params.title = texts.title;
        params.content = column;
        params.tabTheme = dialogTheme;
        params.scrollable = true;
        auto* cancel = Gtk::manage(new Gtk::Button(texts.cancel));
        AppButton::moduleTextStyle(*cancel, dialogTheme);
        // Closing without a value keeps cancelling distinct from choosing no colour, which closes
        // with 0.
        cancel->signal_clicked().connect([&handle] { handle.close(std::nullopt); });
        params.actions = {cancel};
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

// Wraps the colour dialog for callers that store "no colour" as an absent key. For a current key
// of 5, tapping the swatch with id 7 calls `chosen` with 7, tapping no colour calls it with
// nothing, and cancelling does not call it at all.
void showBackgroundColorPicker(Gtk::Widget& context, std::optional<int64_t> currentKey,
                               const TabTheme* dialogTheme, const AppLocalizations& l10n,
                               std::function<void(std::optional<int64_t>)> chosen) {
  TaskColorPickerTexts texts{l10n.taskBgColor(), l10n.taskBgColorNone(), l10n.dialogCancel(),
                             taskColorNames(l10n)};
  std::optional<int> current;
  if (currentKey) current = static_cast<int>(*currentKey);
  showTaskColorPickerDialog(context, current, dialogTheme, std::move(texts),
                            [chosen = std::move(chosen)](std::optional<int> key) {
                              // Has to come before the test for 0: an absent answer leaves the
                              // stored colour alone, while 0 removes it.
                              if (!key) return;
                              chosen(*key == 0 ? std::nullopt : std::optional<int64_t>(*key));
                            });
}

}  // namespace quorvel::ui
