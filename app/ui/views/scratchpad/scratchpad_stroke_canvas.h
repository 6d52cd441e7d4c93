#pragma once

#include <gtkmm.h>

#include "app/common/layout/stroke_canvas_gesture.h"
#include "app/providers/scratchpad/scratchpad_stroke_editing.h"
#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"

namespace quorvel::ui {

// The stroke editor's canvas: the working strokes (kept as a picture), the stroke being drawn
// over them, its border in the accent while erasing. Mouse, touchpad, pen and touch events feed
// the canvas gesture; touch events stand for themselves (the pointer events GTK emulates from
// them are ignored), a pen's eraser end counts as an inverted pen.
class StrokeCanvas : public SketchBox {
 public:
  StrokeCanvas(const ScratchpadStrokeEditing& editing, const TabTheme* tabTheme,
               layout::StrokeCanvasGesture::Handlers handlers);
  // Shows the editing's state as it is now.
  void refresh();
  layout::StrokeCanvasGesture& gesture() { return gesture_; }

 protected:
  void drawOver(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) override;
  color::Argb borderColor() const override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  void on_grab_notify(bool wasGrabbed) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

 private:
  bool touched(GdkEventTouch* event);
  bool grabBroken(GdkEventGrabBroken* event);

  const ScratchpadStrokeEditing& editing_;
  const TabTheme* tabTheme_;
  layout::StrokeCanvasGesture gesture_;
};

}  // namespace quorvel::ui
