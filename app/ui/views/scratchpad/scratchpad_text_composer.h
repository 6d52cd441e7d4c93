#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"

namespace quorvel::ui {

// Where a new text block is written: a field of 8 to 24 lines (the dialog's whole height on a
// narrow window). Every way out saves a text that is not blank, as typed; a long press on the
// close button throws it away after asking. With a store, the text is stored before the composer
// closes, and a store that fails keeps it open with the text.
class ScratchpadTextComposer : public Gtk::Box {
 public:
  static constexpr double kMaxWidth = 520;
  static constexpr double kHeightFactor = 0.9;
  static constexpr double kCompactWidth = 500;

  // Answers the text, none when nothing was written or it was thrown away.
  static std::shared_ptr<DialogHandle<std::string>> show(
      Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme,
      DialogCallback<std::string> onResult, ScratchpadSheetStore<std::string> store = {});

  ScratchpadTextComposer(const CatalogHolder& catalog, const TabTheme* tabTheme,
                         DialogHandle<std::string>& handle, std::shared_ptr<DetailSheetFrame> frame,
                         bool compact, ScratchpadSheetStore<std::string> store = {});

  Gtk::TextView& field() { return field_; }
  std::string text() const;
  bool hasChanges() const;
  void save(const std::function<void(DetailSheetSaveResult)>& done);
  void insertEmoji(const std::string& emoji);
  AliveToken::Watch watch() const { return alive_.watch(); }

 private:
  const CatalogHolder& catalog_;
  const TabTheme* tabTheme_;
  std::weak_ptr<DialogHandle<std::string>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  ScratchpadSheetStore<std::string> store_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Overlay fieldArea_;
  Gtk::ScrolledWindow scroller_;
  Gtk::TextView field_;
  Gtk::Button emoji_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
