/*
 * Encodes a text into a grid of dark and light modules with libqrencode and paints that grid with
 * cairo. The encoding runs once, when the widget is built; a redraw only scales the stored grid
 * into the square.
 */
#include "app/ui/components/common/qr_code_view.h"

#include <qrencode.h>

#include <memory>

namespace quorvel::ui {

QrMatrix QrMatrix::encode(const std::string& text) {
  // Version 0: the smallest that holds the text; 8-bit mode keeps the address as it is.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
  QrMatrix matrix;
  if (!code) return matrix;
  matrix.size = code->width;
  matrix.dark.resize(static_cast<size_t>(code->width) * code->width);
  // The lowest bit of a libqrencode byte is the module's colour; the higher bits describe its role
  // and are masked off.
  for (size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
  return matrix;
}

QrCodeView::QrCodeView(const std::string& text, int side)
    : matrix_(QrMatrix::encode(text)), side_(side) {
  set_size_request(side + 2 * kBorder, side + 2 * kBorder);
  set_halign(Gtk::ALIGN_CENTER);
}

bool QrCodeView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(1, 1, 1);
  cr->rectangle(0, 0, side_ + 2 * kBorder, side_ + 2 * kBorder);
  cr->fill();
  // A failed encoding has size 0: the box stays plain white and the division below is not reached.
  if (matrix_.size == 0) return true;
  const double inner = side_ - 2 * kQuietZone;
  // May be fractional: side 220 leaves 200 inside the quiet zone, so 25 modules get 8 px each and
  // 29 get about 6.9.
  const double module = inner / matrix_.size;
  const double origin = kBorder + kQuietZone;
  cr->set_source_rgb(0, 0, 0);
  for (int y = 0; y < matrix_.size; ++y) {
    for (int x = 0; x < matrix_.size; ++x) {
      if (matrix_.at(x, y)) cr->rectangle(origin + x * module, origin + y * module, module, module);
    }
  }
  // Filled at once: neighbouring modules leave no hairline between them.
  cr->set_antialias(Cairo::ANTIALIAS_NONE);
  cr->fill();
  return true;
}

}  // namespace quorvel::ui
