#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace quorvel::ui {

// The modules of a QR code, row by row (true: dark), at error-correction level L and the smallest
// version that holds the text; empty when the text cannot be encoded.
struct QrMatrix {
  int size = 0;
  std::vector<bool> dark;

  bool at(int x, int y) const { return dark[static_cast<size_t>(y * size + x)]; }
  static QrMatrix encode(const std::string& text);
};

// A QR code drawn with cairo: a white box with a 12 px border around a `side` square, inside it a
// 10 px quiet zone and black square modules on white. Its accessible name is given by the owner.
class QrCodeView : public Gtk::DrawingArea {
 public:
  static constexpr int kBorder = 12;
  static constexpr int kQuietZone = 10;

  QrCodeView(const std::string& text, int side);
  const QrMatrix& matrix() const { return matrix_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  QrMatrix matrix_;
  int side_;
};

}  // namespace quorvel::ui
