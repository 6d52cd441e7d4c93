// Only the authenticator setup draws a QR code: libapp.so defines the two functions it calls and
// loads the library on the first call (as curl_on_demand.cc does), so a start does not map it.
// Test programs link it directly.
#include <qrencode.h>

#include "app/functions_on_demand.h"

namespace {

struct QrEncode {
  decltype(&::QRcode_encodeString) QRcode_encodeString;
  decltype(&::QRcode_free) QRcode_free;
};

const QrEncode* functions() {
  static quorvel::LibraryOnDemand library("libqrencode.so.4");
  static const std::optional<QrEncode> table = quorvel::bindOnDemand<QrEncode>(
      library, "the QR code library", [](quorvel::LibraryOnDemand& l, QrEncode& f) {
        return l.bind(QUORVEL_NAMED(f, QRcode_encodeString), QUORVEL_NAMED(f, QRcode_free));
      });
  return table ? &*table : nullptr;
}

}  // namespace

extern "C" {

QRcode*(QRcode_encodeString)(const char* text, int version, QRecLevel level, QRencodeMode hint,
                             int caseSensitive) {
  const QrEncode* f = functions();
  return f ? f->QRcode_encodeString(text, version, level, hint, caseSensitive) : nullptr;
}

void(QRcode_free)(QRcode* code) {
  if (const QrEncode* f = functions()) f->QRcode_free(code);
}

}  // extern "C"
