#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"

namespace quorvel {

// What a recogniser reads: one ink stroke per pen stroke, its points in the order drawn, in the
// strokes' normalised units (fractions of the canvas width and height).
struct HandwritingInkPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const HandwritingInkPoint&, const HandwritingInkPoint&) = default;
};

struct HandwritingInkStroke {
  std::vector<HandwritingInkPoint> points;
  friend bool operator==(const HandwritingInkStroke&, const HandwritingInkStroke&) = default;
};

// An ink without strokes holds nothing to recognise.
struct HandwritingInk {
  std::vector<HandwritingInkStroke> strokes;
};

enum class HandwritingRecognitionFailure { unsupported, modelUnavailable, noTextFound, recognitionFailed };

std::string_view handwritingRecognitionFailureName(HandwritingRecognitionFailure failure);

class HandwritingRecognitionException : public std::runtime_error {
 public:
  explicit HandwritingRecognitionException(HandwritingRecognitionFailure failure,
                                           std::optional<std::string> message = std::nullopt);
  HandwritingRecognitionFailure failure() const { return failure_; }
  const std::optional<std::string>& message() const { return message_; }

 private:
  HandwritingRecognitionFailure failure_;
  std::optional<std::string> message_;
};

// Turns ink into text. Failures are HandwritingRecognitionException with one of the four kinds.
class HandwritingRecognitionService {
 public:
  virtual ~HandwritingRecognitionService() = default;
  virtual Task<std::string> recognize(HandwritingInk ink, std::string languageTag) = 0;
  // Releases the recogniser.
  virtual Task<void> close() = 0;
  // False when every `recognize` fails as unsupported: screens then offer no recognition.
  virtual bool available() const = 0;
};

// No recogniser exists on this desktop: this service answers every request as unsupported.
class UnsupportedHandwritingRecognitionService : public HandwritingRecognitionService {
 public:
  Task<std::string> recognize(HandwritingInk ink, std::string languageTag) override;
  Task<void> close() override;
  bool available() const override { return false; }
};

std::unique_ptr<HandwritingRecognitionService> createPlatformHandwritingRecognitionService();

// "ro-RO" for Romanian (also under its legacy code), else "en-US".
std::string handwritingLanguageTag(std::string_view languageCode);

}  // namespace quorvel
