/*
 * Paints hints in empty fields where GTK would show none. For entries it swaps the draw function
 * in the GTK classes themselves, so one call covers existing and later entries; for a text view it
 * attaches the hint to the object and paints it from a draw handler. Both ways end in the same
 * painting routine. The class change relies on GTK's original draw function being saved before it
 * is replaced.
 */
#include "app/ui/components/common/field_hints.h"

#include <gtk/gtk.h>

namespace quorvel::ui {

namespace {

using Draw = gboolean (*)(GtkWidget*, cairo_t*);

// GTK's own entry drawing, which `drawEntry` calls first. It is null until the replacement is
// installed and so also tells whether that has happened.
Draw entryDraw = nullptr;
constexpr double kHintOpacity = 0.55;
// The string under this key belongs to the view, and its presence means that the draw handler is
// connected.
constexpr const char* kTextViewHintKey = "quorvel-text-view-hint";

// The hint in the field's own font and colour, fainter, within `area` (widget coordinates) from
// the top `y`, placed along the line as `xalign` says.
void paintHint(GtkWidget* widget, cairo_t* cr, const char* hint, const GdkRectangle& area,
               double xalign, int y) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, hint);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  // Pango counts in units of 1/1024 pixel, so 200 pixels become 204800. Ellipsizing needs this
  // width to know where to cut.
  pango_layout_set_width(layout, area.width * PANGO_SCALE);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  // Alignment counts from the start of the line, so it is mirrored for right-to-left text: 0
  // becomes 1.
  if (gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL) xalign = 1.0 - xalign;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA colour;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  // Clip and colour are undone by the restore below, so later drawing on the same context is
  // unaffected.
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_clip(cr);
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha * kHintOpacity);
  // The free space is shared out by the alignment: with the area at 10 and 200 wide, a hint of 80
  // and alignment 0.5, the text starts at 10 + 120 * 0.5 = 70.
  cairo_move_to(cr, area.x + (area.width - width) * xalign, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

gboolean drawEntry(GtkWidget* widget, cairo_t* cr) {
  const gboolean handled = entryDraw(widget, cr);
  GtkEntry* entry = GTK_ENTRY(widget);
  const char* hint = gtk_entry_get_placeholder_text(entry);
  // Unfocused, GTK draws the hint itself; text being composed (an input method) counts as typed.
  if (!hint || !*hint || !gtk_widget_has_focus(widget) || gtk_entry_get_text_length(entry) > 0 ||
      pango_layout_get_character_count(gtk_entry_get_layout(entry)) > 0) {
    return handled;
  }
  GdkRectangle area;
  gtk_entry_get_text_area(entry, &area);
  int y = 0;
  gtk_entry_get_layout_offsets(entry, nullptr, &y);
  paintHint(widget, cr, hint, area, gtk_entry_get_alignment(entry), y);
  return handled;
}

// Classes made from now on copy their parent's drawing; those made already kept GTK's.
void replaceIn(GType type, Draw gtks) {
  // Peeking gives null for a class that has not been created yet. The comparison spares subclasses
  // that have drawing of their own.
  if (auto* klass = static_cast<GtkWidgetClass*>(g_type_class_peek(type));
      klass && klass->draw == gtks) {
    klass->draw = drawEntry;
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  // Goes down even below a class that was skipped, since its descendants may still use GTK's
  // function.
  for (guint i = 0; i < count; ++i) replaceIn(children[i], gtks);
  g_free(children);
}

gboolean drawTextViewHint(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* view = GTK_TEXT_VIEW(widget);
  const auto* hint =
      static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), kTextViewHintKey));
  // A view that is not realized has no text window. The draw signal can also concern another of
  // its windows, and the hint belongs to this one.
  GdkWindow* text = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
  if (!hint || hint->empty() || !text || !gtk_cairo_should_draw_window(cr, text) ||
      gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(view)) > 0) {
    return FALSE;
  }
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &start);
  GdkRectangle first;
  gtk_text_view_get_iter_location(view, &start, &first);
  int x = 0;
  int y = 0;
  // Converts from the buffer to the widget, so margins and scrolling are included and the hint
  // starts where the first character would.
  gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, first.x, first.y, &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  const int right = gtk_text_view_get_right_margin(view);
  // A width of 300 with the text at 12 and a right margin of 12 leaves 276. A very small view can
  // leave nothing, hence the test below.
  GdkRectangle area{x, y, allocation.width - x - right, allocation.height - y};
  if (area.width > 0 && area.height > 0) paintHint(widget, cr, hint->c_str(), area, 0.0, y);
  return FALSE;
}

}  // namespace

void showHintsWhileFocused() {
  // A second run would save `drawEntry` as the original, which would then call itself without end.
  if (entryDraw) return;
  // Held for the whole process: every entry draws through it.
  auto* klass = static_cast<GtkWidgetClass*>(g_type_class_ref(GTK_TYPE_ENTRY));
  entryDraw = klass->draw;
  replaceIn(GTK_TYPE_ENTRY, entryDraw);
}

void setTextViewHint(Gtk::TextView& view, const std::string& hint) {
  GObject* object = G_OBJECT(view.gobj());
  // Read before the data is set, as it is never null afterwards. It keeps a repeated call from
  // connecting a second handler and painting the hint twice.
  const bool first = g_object_get_data(object, kTextViewHintKey) == nullptr;
  // Setting the key again frees the previous string through its own deleter, and destroying the
  // view frees the last one.
  g_object_set_data_full(object, kTextViewHintKey, new std::string(hint),
                         [](gpointer text) { delete static_cast<std::string*>(text); });
  // Connected after the default handler, so the hint is painted over the view's background and not
  // under it.
  if (first) g_signal_connect_after(object, "draw", G_CALLBACK(drawTextViewHint), nullptr);
  view.queue_draw();
}

}  // namespace quorvel::ui
