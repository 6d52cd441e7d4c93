#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/defines/tab_themes.h"
#include "app/defines/task_colors.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

// How a round colour swatch is drawn: its diameter and its ring, wider and in the primary colour
// when selected; unselected, thin in the outline's variant (or the outline itself when strong).
struct ColorSwatchLook {
  int diameter = 44;
  double ring = 1.5;
  double selectedRing = 3;
  bool strongRing = false;
  // A check on the selected swatch.
  bool checkWhenSelected = true;
};

// One round colour swatch; the label shows as a tooltip. The "no colour" one shows a crossed
// circle.
class TaskColorSwatch : public Gtk::Button {
 public:
  TaskColorSwatch(color::Argb fill, const std::string& label, bool selected, bool noColor,
                  std::function<void()> onTap, ColorSwatchLook look = {});
  bool selected() const { return selected_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  color::Argb fill_;
  bool selected_;
  ColorSwatchLook look_;
};

// A palette symbol in the entry's accent for the current brightness.
class TaskColorIndicator : public AppIcon {
 public:
  TaskColorIndicator(const TaskColorScheme& entry, double size);
};

struct TaskColorPickerTexts {
  std::string title;     // "Background color"
  std::string noColor;   // "No color"
  std::string cancel;    // the platform's cancel label
  CatalogLookup labels;  // colour names by catalog key
};

// The colour names of the palette entries from the catalog of `l10n` (copied: the lookup may
// outlive a change of language).
CatalogLookup taskColorNames(const AppLocalizations& l10n);
// What a sheet's colour field reads: the palette entry's name, "No color" without a key, the
// field's own name for a key the palette does not know.
std::string backgroundColorName(const AppLocalizations& l10n, std::optional<int64_t> key);

// The colour picker: completes with the chosen id, 0 for "no colour", none when cancelled or
// dismissed.
std::shared_ptr<DialogHandle<int>> showTaskColorPickerDialog(Gtk::Widget& context,
                                                             std::optional<int> currentKey,
                                                             const TabTheme* dialogTheme,
                                                             TaskColorPickerTexts texts,
                                                             DialogCallback<int> onResult);

// The picker of a record's background colour with the palette's texts: `chosen` gets the key
// picked, none for "no colour"; it is not called when the picker is cancelled or dismissed.
void showBackgroundColorPicker(Gtk::Widget& context, std::optional<int64_t> currentKey,
                               const TabTheme* dialogTheme, const AppLocalizations& l10n,
                               std::function<void(std::optional<int64_t>)> chosen);

}  // namespace quorvel::ui
