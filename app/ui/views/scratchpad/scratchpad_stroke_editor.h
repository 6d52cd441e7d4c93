#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/scratchpad/scratchpad_stroke_editing.h"
#include "app/services/handwriting/handwriting_recognition_service.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/animation.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"
#include "app/ui/views/scratchpad/scratchpad_stroke_canvas.h"

namespace quorvel::ui {

struct ScratchpadStrokeEditorResult {
  std::vector<ScratchpadStroke> strokes;
  std::string text;  // trimmed
};

struct ScratchpadStrokeEditorInput {
  std::string title;
  bool handwriting = false;
  std::vector<ScratchpadStroke> strokes;
  std::string text;
};

// A pen colour of the toolbar: a round swatch, 28 px across while chosen and 22 otherwise (the
// change takes 180 ms), ringed in the on-surface colour while chosen.
class ColorDot : public Gtk::ToggleButton {
 public:
  static constexpr double kChosen = 28;
  static constexpr double kOther = 22;
  ColorDot(int64_t color, std::function<void()> onTap);
  void setChosen(bool chosen);
  int64_t color() const { return color_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int64_t color_;
  Animation grow_{180};
  bool settingChosen_ = false;
};

// Where handwriting and drawing blocks are drawn: the title and close button; ten colours, the
// width slider, eraser, undo and clear; the 3 : 2 canvas and, for handwriting, the text that goes
// with the strokes. Every way out saves through the close button's path. With a store, the result
// is stored before the editor closes, and a store that fails keeps it open with the strokes.
class ScratchpadStrokeEditor : public Gtk::Box {
 public:
  static constexpr double kWidth = 760;
  static constexpr double kHeightFactor = 0.86;
  static constexpr double kSliderWidth = 180;

  static std::shared_ptr<DialogHandle<ScratchpadStrokeEditorResult>> show(
      Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme,
      ScratchpadStrokeEditorInput input, DialogCallback<ScratchpadStrokeEditorResult> onResult,
      ScratchpadSheetStore<ScratchpadStrokeEditorResult> store = {});

  ScratchpadStrokeEditor(const CatalogHolder& catalog, const TabTheme* tabTheme,
                         ScratchpadStrokeEditorInput input,
                         DialogHandle<ScratchpadStrokeEditorResult>& handle,
                         std::shared_ptr<DetailSheetFrame> frame,
                         ScratchpadSheetStore<ScratchpadStrokeEditorResult> store = {});
  ~ScratchpadStrokeEditor() override;

  bool hasChanges() const;
  void save(const std::function<void(DetailSheetSaveResult)>& done);
  std::string text() const;

  const ScratchpadStrokeEditing& editing() const { return editing_; }
  StrokeCanvas& canvas() { return canvas_; }
  std::vector<ColorDot*> colorDots() const { return dots_; }
  Gtk::Scale& widthSlider() { return width_; }
  Gtk::ToggleButton& eraserButton() { return eraser_; }
  Gtk::Button& undoButton() { return undo_; }
  Gtk::Button& clearButton() { return clear_; }
  Gtk::TextView* textField() { return editing_.handwriting() ? &field_ : nullptr; }
  // Under the handwriting's text where no recogniser exists; null otherwise.
  Gtk::Label* recognitionNote() {
    return recognitionNote_.get_parent() ? &recognitionNote_ : nullptr;
  }
  Gtk::ScrolledWindow& body() { return scroller_; }
  AliveToken::Watch watch() const { return alive_.watch(); }

 private:
  void buildToolbar();
  void refresh();
  void scrollBy(double delta);

  const CatalogHolder& catalog_;
  const TabTheme* tabTheme_;
  std::weak_ptr<DialogHandle<ScratchpadStrokeEditorResult>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  ScratchpadSheetStore<ScratchpadStrokeEditorResult> store_;
  std::string title_;
  ScratchpadStrokeEditing editing_;
  std::unique_ptr<HandwritingRecognitionService> recognition_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label titleLabel_;
  Gtk::Box toolbar_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box colorRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box toolRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::vector<ColorDot*> dots_;
  Gtk::Scale width_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ToggleButton eraser_;
  Gtk::Button undo_;
  Gtk::Button clear_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  StrokeCanvas canvas_;
  Gtk::Label fieldLabel_;
  Gtk::ScrolledWindow fieldScroller_;
  Gtk::TextView field_;
  Gtk::Label recognitionNote_;
  bool refreshing_ = false;
  AliveToken alive_;
};

}  // namespace quorvel::ui
