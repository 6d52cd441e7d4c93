#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {

void OverlayWindowTest::SetUp() {
  UiTest::SetUp();
  window_.set_default_size(900, 600);
  window_.add(overlay_);
  overlay_.pushRoute(page_);
  page_.pack_start(pageButton_, false, false);
  ASSERT_TRUE(showAndWait(window_));
}

void OverlayWindowTest::pressAt(Gtk::Widget& widget, double x, double y, guint button) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->button.x = x;
  event->button.y = y;
  event->button.button = button;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void OverlayWindowTest::pressKey(guint keyval, GdkModifierType modifiers) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = modifiers;
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace quorvel::testing
