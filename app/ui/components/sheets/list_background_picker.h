#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/models/task_list.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/list_background_picker_images.h"

namespace quorvel::ui {

// The tasks picker (large round swatches with a check, a grid of four pictures a row, in the
// tasks colours) and the notes picker (small swatches, a "No background" chip, a wrapping row of
// small pictures, in the notes colours) choose the same two list fields.
enum class ListBackgroundPickerLook { tasks, notes };

// The two fields as the list stores them: a colour clears the picture, a picture clears the
// colour, and "No background" clears both.
struct ListBackgroundChoice {
  std::optional<int64_t> colorKey;
  std::optional<std::string> imageAsset;
  bool operator==(const ListBackgroundChoice&) const = default;
};

// The picker's content; a tap on a swatch, the "No background" entry or a picture answers at once.
class ListBackgroundPickerView : public Gtk::Box {
 public:
  ListBackgroundPickerView(const TaskList& list, ListBackgroundPickerLook look,
                           const AppLocalizations& l10n,
                           std::function<void(ListBackgroundChoice)> choose);
  ~ListBackgroundPickerView() override;

  Gtk::Button& noBackgroundButton() { return *none_; }
  // The swatch of a scheme id (1..24) and the tile of a picture name; null for others.
  Gtk::Button* swatch(int schemeId) const;
  Gtk::Button* tile(const std::string& name) const;
  // What is shown selected: a scheme id, 0 for "No background", none when no swatch is.
  std::optional<int> selectedSwatch() const;
  std::optional<std::string> selectedTile() const;
  // The tiles whose pictures are drawn (decoded), for tests.
  std::size_t tilesShowingPicture() const;

 private:
  struct Swatch {
    int id;
    Gtk::Button* button;
    bool selected;
  };
  struct Tile {
    std::string name;
    Gtk::Button* button;
    bool selected;
  };

  std::vector<Swatch> swatches_;
  std::vector<Tile> tiles_;
  Gtk::Button* none_ = nullptr;
  bool noneSelected_ = false;
};

// Shows the picker for `list`; answers the choice, none when cancelled or dismissed. The dialog
// wears `tabTheme`, or without one the colours of its look's module.
std::shared_ptr<DialogHandle<ListBackgroundChoice>> showListBackgroundPicker(
    Gtk::Widget& context, const TaskList& list, ListBackgroundPickerLook look,
    const CatalogHolder& catalog, DialogCallback<ListBackgroundChoice> onResult,
    const TabTheme* tabTheme = nullptr);

}  // namespace quorvel::ui
