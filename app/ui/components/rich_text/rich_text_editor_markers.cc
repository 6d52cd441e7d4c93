// The list markers of the editor: bullets, numbers counted per run and check boxes, drawn in the
// room before each list line.
#include "app/ui/components/rich_text/rich_text_editor.h"

#include <algorithm>
#include <map>

#include "app/ui/components/rich_text/rich_text_editor_margins.h"

namespace quorvel::ui {
namespace {

using rich_text_margins::kBlockMargin;
using rich_text_margins::kCheckboxSize;
using rich_text_margins::kMarkerGap;

}  // namespace

// Reads a line's formatting back from the buffer tags at its first character rather than from the
// controller, so markers follow what has been mirrored. A line without such tags, or one that does
// not exist, keeps the defaults, whose empty block means no marker.
RichTextEditor::LineInfo RichTextEditor::lineInfo(int bufferLine) {
  LineInfo info;
  auto iter = get_buffer()->get_iter_at_line(bufferLine);
  // A line number past the end yields an iterator on a line that does exist, so the comparison
  // catches it.
  if (iter.get_line() != bufferLine) return info;
  for (const auto& tag : iter.get_tags()) {
    std::string name = tag->property_name().get_value().raw();
    std::string_view rest = name;
    if (!rest.starts_with("line:")) continue;
    rest.remove_prefix(5);
    // Splits at the first '=', so a raw value may contain more of them: "line:indent=2" gives the
    // key "indent" and the raw value "2".
    auto eq = rest.find('=');
    if (eq == std::string_view::npos) continue;
    DeltaAttributes attribute;
    std::string key(rest.substr(0, eq));
    attribute.setRaw(key, std::string(rest.substr(eq + 1)));
    if (key == "block")
      info.block = attribute.text(key).value_or("");
    else if (key == "indent")
      info.indent =
          static_cast<int>(std::clamp<int64_t>(attribute.integer(key).value_or(0), 0, 20));
    else if (key == "checked")
      info.checked = attribute.isTrue(key);
    else if (key == "direction")
      info.rtl = attribute.text(key) == "rtl";
  }
  return info;
}

// A numbered line counts back over its run: lines of deeper indent are passed over; a line of
// lower indent, a line outside a list or another kind of list at the same indent ends the run.
// `numbers` remembers the lines counted so a screenful costs one walk.
ListMarker RichTextEditor::markerOf(int bufferLine, std::map<int, int>* numbers) {
  LineInfo info = lineInfo(bufferLine);
  ListMarker marker;
  marker.indent = info.indent;
  marker.rtl = info.rtl;
  if (info.block == "ul") {
    marker.kind = ListMarker::Kind::bullet;
  } else if (info.block == "cl") {
    marker.kind = ListMarker::Kind::checkbox;
    marker.checked = info.checked;
  } else if (info.block == "ol") {
    marker.kind = ListMarker::Kind::number;
    int number = 1;
    for (int line = bufferLine - 1; line >= 0; --line) {
      LineInfo before = lineInfo(line);
      bool list = before.block == "ul" || before.block == "ol" || before.block == "cl";
      // The list test comes first, so a line outside a list ends the run even when it is indented
      // deeper.
      if (!list || before.indent < info.indent) break;
      if (before.indent > info.indent) continue;
      if (before.block != "ol") break;
      if (numbers) {
        if (auto known = numbers->find(line); known != numbers->end()) {
          number += known->second;
          break;
        }
      }
      ++number;
    }
    marker.number = number;
    // Remembered numbers hold only while the buffer stays unchanged, so a map must not outlive the
    // pass that filled it.
    if (numbers) (*numbers)[bufferLine] = number;
  }
  return marker;
}

ListMarker RichTextEditor::listMarkerOf(int bufferLine) { return markerOf(bufferLine, nullptr); }

std::optional<Gdk::Rectangle> RichTextEditor::markerArea(int bufferLine) {
  auto iter = get_buffer()->get_iter_at_line(bufferLine);
  if (iter.get_line() != bufferLine) return std::nullopt;
  LineInfo info = lineInfo(bufferLine);
  if (info.block != "ul" && info.block != "ol" && info.block != "cl") return std::nullopt;
  Gdk::Rectangle first;
  get_iter_location(iter, first);
  int x = 0, y = 0;
  buffer_to_window_coords(Gtk::TEXT_WINDOW_WIDGET, first.get_x(), first.get_y(), x, y);
  int width = kBlockMargin - kMarkerGap;
  // For left-to-right text starting at x = 32 the area runs from 4 to 26, which leaves the 6 pixel
  // gap before the text.
  int left = info.rtl ? x + first.get_width() + kMarkerGap : x - kBlockMargin;
  return Gdk::Rectangle(left, y, width, first.get_height());
}

void RichTextEditor::drawMarkers(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto textWindow = get_window(Gtk::TEXT_WINDOW_TEXT);
  if (!textWindow || !gtk_cairo_should_draw_window(cr->cobj(), textWindow->gobj())) return;
  Gdk::Rectangle visible;
  get_visible_rect(visible);
  Gtk::TextIter top, bottom;
  int ignored = 0;
  // The visible rectangle is already in buffer coordinates, which this lookup expects, so nothing
  // is converted here.
  get_line_at_y(top, visible.get_y(), ignored);
  get_line_at_y(bottom, visible.get_y() + visible.get_height(), ignored);
  // The text window's area: markers never draw over the border windows.
  int wx = 0, wy = 0;
  textWindow->get_position(wx, wy);
  cr->save();
  cr->rectangle(wx, wy, textWindow->get_width(), textWindow->get_height());
  cr->clip();
  Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  // Starts empty on each draw. The first numbered line may walk back above the visible part; later
  // ones stop at a number already found.
  std::map<int, int> numbers;
  for (int line = top.get_line(); line <= bottom.get_line(); ++line) {
    ListMarker marker = markerOf(line, &numbers);
    if (marker.kind == ListMarker::Kind::none) continue;
    auto area = markerArea(line);
    if (!area) continue;
    // Set again for each marker, because drawing a tick changes the source colour.
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
    if (marker.kind == ListMarker::Kind::checkbox) {
      double x = area->get_x() + (area->get_width() - kCheckboxSize) / 2.0;
      double y = area->get_y() + (area->get_height() - kCheckboxSize) / 2.0;
      cr->set_line_width(1.5);
      // The inset is half the line width, so the 1.5 pixel stroke stays inside the 12 pixel box.
      cr->rectangle(x + 0.75, y + 0.75, kCheckboxSize - 1.5, kCheckboxSize - 1.5);
      if (marker.checked) {
        cr->fill();
        // The tick in white on dark text colours, in black on light ones.
        double light =
            0.299 * color.get_red() + 0.587 * color.get_green() + 0.114 * color.get_blue();
        double tick = light < 0.5 ? 1.0 : 0.0;
        cr->set_source_rgb(tick, tick, tick);
        cr->set_line_width(2);
        cr->move_to(x + 2.5, y + kCheckboxSize / 2.0);
        cr->line_to(x + kCheckboxSize / 2.2, y + kCheckboxSize - 3);
        cr->line_to(x + kCheckboxSize - 2.5, y + 3);
        cr->stroke();
      } else {
        cr->stroke();
      }
      continue;
    }
    static constexpr const char* kBullets[] = {"\u2022", "\u25E6", "\u25AA"};
    // The bullet shapes repeat every three levels, so indent 3 looks like indent 0. The index
    // cannot be negative, since lineInfo clamps the indent to 0 to 20.
    std::string text = marker.kind == ListMarker::Kind::bullet
                           ? kBullets[marker.indent % 3]
                           : std::to_string(marker.number) + ".";
    auto layout = create_pango_layout(text);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // The marker sits against the side nearest the text, so a number wider than the area grows
    // away from it: 30 pixels in a 22 pixel area start 8 pixels further left in a left-to-right
    // line.
    double x = marker.rtl ? area->get_x() : area->get_x() + area->get_width() - width;
    double y = area->get_y() + (area->get_height() - height) / 2.0;
    cr->move_to(x, y);
    layout->show_in_cairo_context(cr);
  }
  cr->restore();
}

// Takes widget coordinates. They are converted to buffer coordinates only to find the line, then
// compared unconverted with the marker area, which is in widget coordinates too.
std::optional<int> RichTextEditor::checkboxLineAt(int x, int y) {
  int bx = 0, by = 0;
  window_to_buffer_coords(Gtk::TEXT_WINDOW_WIDGET, x, y, bx, by);
  Gtk::TextIter iter;
  int lineTop = 0;
  get_line_at_y(iter, by, lineTop);
  int line = iter.get_line();
  // The kind must be tested here, because markerArea also returns an area for bullets and numbers.
  if (listMarkerOf(line).kind != ListMarker::Kind::checkbox) return std::nullopt;
  auto area = markerArea(line);
  if (!area || x < area->get_x() || x >= area->get_x() + area->get_width() || y < area->get_y() ||
      y >= area->get_y() + area->get_height())
    return std::nullopt;
  return line;
}

// Ticks or clears a check box as one undo step.
void RichTextEditor::toggleChecked(int bufferLine) {
  // Buffer offsets count characters and model positions UTF-16 units, so an emoji earlier in the
  // text can make the two differ.
  size_t position = positionOf(get_buffer()->get_iter_at_line(bufferLine).get_offset());
  DeltaAttributes attributes;
  // A raw "null" takes the attribute off the line, so a cleared box stores nothing instead of
  // false.
  attributes.setRaw("checked",
                    controller_->lineAttributesAt(position).isTrue("checked") ? "null" : "true");
  // Sealing before and after keeps the toggle from merging with the edits on either side of it.
  controller_->sealHistory();
  controller_->formatText(position, 0, attributes);
  controller_->sealHistory();
}

}  // namespace quorvel::ui
