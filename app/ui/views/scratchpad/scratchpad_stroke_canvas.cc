/*
 * Feeds pointer and touch events to the stroke gesture and draws the stroke in progress over the
 * finished ones. The canvas changes no strokes itself: the handlers given to the constructor go to
 * gesture_, and editing_ is only read. It is held by reference and must outlive the canvas. After
 * a change to the editing, refresh has to be called to take over its stroke list and redraw.
 */
#include "app/ui/views/scratchpad/scratchpad_stroke_canvas.h"

#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

using layout::StrokePointerKind;

// Touch screens report their contacts as touch events; what GTK also emulates as a pointer
// from them must not be counted twice.
bool emulatedFromTouch(GdkEvent* event) {
  // Either sign is enough: the event is flagged as emulated, or it comes from a touch screen
  // device.
  GdkDevice* source = gdk_event_get_source_device(event);
  return gdk_event_get_pointer_emulated(event) ||
         (source && gdk_device_get_source(source) == GDK_SOURCE_TOUCHSCREEN);
}

StrokePointerKind pointerKindOf(GdkEvent* event) {
  GdkDevice* source = gdk_event_get_source_device(event);
  // An event without a source device counts as a mouse, and so does a touchpad through the default
  // case.
  switch (source ? gdk_device_get_source(source) : GDK_SOURCE_MOUSE) {
    case GDK_SOURCE_PEN:
      return StrokePointerKind::stylus;
    case GDK_SOURCE_ERASER:
      return StrokePointerKind::invertedStylus;
    default:
      return StrokePointerKind::mouse;
  }
}

layout::StrokeCanvasGesture::PointerId pointerIdOf(GdkEvent* event) {
  GdkDevice* source = gdk_event_get_source_device(event);
  // The device's address serves only as a number. Press, motion and release of one device give the
  // same id, which ties them to one stroke.
  return reinterpret_cast<layout::StrokeCanvasGesture::PointerId>(
      source ? source : gdk_event_get_device(event));
}

}  // namespace

StrokeCanvas::StrokeCanvas(const ScratchpadStrokeEditing& editing, const TabTheme* tabTheme,
                           layout::StrokeCanvasGesture::Handlers handlers)
    : editing_(editing), tabTheme_(tabTheme), gesture_(std::move(handlers)) {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
             Gdk::TOUCH_MASK | Gdk::FOCUS_CHANGE_MASK);
  set_can_focus(true);
  signal_touch_event().connect(sigc::mem_fun(*this, &StrokeCanvas::touched), false);
  signal_grab_broken_event().connect(sigc::mem_fun(*this, &StrokeCanvas::grabBroken), false);
  refresh();
}

void StrokeCanvas::refresh() {
  setStrokes(editing_.strokes(), editing_.handwriting());
  // Needed even when setStrokes finds the same list, since the live stroke, the colour or the
  // eraser may have changed.
  queue_draw();
}

void StrokeCanvas::drawOver(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  if (editing_.liveStroke().empty()) return;
  // Drawn afresh on each frame and never into the kept picture, so a stroke that is dropped leaves
  // no trace there.
  const ScratchpadStroke live{"preview", editing_.color(), editing_.width(),
                              editing_.liveStroke()};
  paintScratchpadStrokes(cr->cobj(), width, height, std::span(&live, 1));
}

color::Argb StrokeCanvas::borderColor() const {
  // Erasing is tested first, so its accent shows whether or not the canvas has the focus.
  if (editing_.eraser()) return UiTheme::instance().effectiveTabTheme(tabTheme_).accent;
  if (has_focus()) return UiTheme::instance().theme().colorScheme.outline;
  return SketchBox::borderColor();
}

bool StrokeCanvas::on_button_press_event(GdkEventButton* event) {
  auto* raw = reinterpret_cast<GdkEvent*>(event);
  // GTK sends a double click as an extra event besides the two normal presses; letting it through
  // would count a press twice.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1 || emulatedFromTouch(raw)) return true;
  gesture_.down(pointerIdOf(raw), pointerKindOf(raw), {event->x, event->y});
  return true;
}

bool StrokeCanvas::on_motion_notify_event(GdkEventMotion* event) {
  auto* raw = reinterpret_cast<GdkEvent*>(event);
  if (!emulatedFromTouch(raw)) gesture_.move(pointerIdOf(raw), {event->x, event->y});
  return true;
}

bool StrokeCanvas::on_button_release_event(GdkEventButton* event) {
  auto* raw = reinterpret_cast<GdkEvent*>(event);
  if (event->button == 1 && !emulatedFromTouch(raw)) gesture_.up(pointerIdOf(raw));
  return true;
}

bool StrokeCanvas::touched(GdkEventTouch* event) {
  // A touch sequence stays the same from begin to end and differs between fingers, so each finger
  // has its own id.
  const auto id = reinterpret_cast<layout::StrokeCanvasGesture::PointerId>(event->sequence);
  switch (event->type) {
    case GDK_TOUCH_BEGIN:
      gesture_.down(id, StrokePointerKind::touch, {event->x, event->y});
      break;
    case GDK_TOUCH_UPDATE:
      gesture_.move(id, {event->x, event->y});
      break;
    case GDK_TOUCH_END:
    // A cancelled touch ends like a lifted finger, so its id does not stay down in the gesture.
    case GDK_TOUCH_CANCEL:
      gesture_.up(id);
      break;
    default:
      break;
  }
  return true;
}

bool StrokeCanvas::grabBroken(GdkEventGrabBroken*) {
  // The releases of these pointers may never arrive here, so all are given up at once.
  gesture_.loseAll();
  return false;
}

void StrokeCanvas::on_grab_notify(bool wasGrabbed) {
  // A grab of another widget (a menu, a dialog) shadows the canvas: its pointers are gone.
  if (!wasGrabbed) gesture_.loseAll();
}

bool StrokeCanvas::on_focus_in_event(GdkEventFocus* event) {
  // The border colour depends on the focus, so gaining or losing it needs a redraw.
  queue_draw();
  return SketchBox::on_focus_in_event(event);
}

bool StrokeCanvas::on_focus_out_event(GdkEventFocus* event) {
  queue_draw();
  return SketchBox::on_focus_out_event(event);
}

}  // namespace quorvel::ui
