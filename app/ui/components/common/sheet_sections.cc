/*
 * Gives a button a thin rounded outline through a draw handler that reads the theme on each draw,
 * so a new colour scheme shows at the next redraw.
 */
#include "app/ui/components/common/sheet_sections.h"

#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

void styleSheetMetaButton(Gtk::Button& button, Gtk::Widget& content) {
  button.get_style_context()->add_class("note-meta-button");
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_size_request(-1, 44);
  button.add(content);
  button.signal_draw().connect(
      [&button](const Cairo::RefPtr<Cairo::Context>& cr) {
        const auto& colors = UiTheme::instance().theme().colorScheme;
        cr->save();
        // Shifted by half a pixel, the 1 px line fills whole pixels instead of blurring over two.
        cr->translate(0.5, 0.5);
        roundedRectPath(cr, button.get_allocated_width() - 1, button.get_allocated_height() - 1, 4,
                        4);
        setSourceArgb(cr, colors.outline);
        cr->set_line_width(1);
        cr->stroke();
        cr->restore();
        // False lets the button's own drawing follow, on top of the outline.
        return false;
      },
      false);
}

}  // namespace quorvel::ui
