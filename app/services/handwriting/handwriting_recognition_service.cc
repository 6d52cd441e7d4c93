/*
 * Supplies a recogniser that refuses every request, the exception that carries the kind of
 * failure, and the choice of language tag. The platform factory returns that refusing service, so
 * its callers handle the same exception type a working recogniser would use.
 */
#include "app/services/handwriting/handwriting_recognition_service.h"

namespace quorvel {
namespace {

// Without a message, the text reads HandwritingRecognitionException(unsupported, null).
std::string describe(HandwritingRecognitionFailure failure,
                     const std::optional<std::string>& message) {
  return "HandwritingRecognitionException(" + std::string(handwritingRecognitionFailureName(failure)) +
         ", " + (message ? *message : std::string("null")) + ")";
}

}  // namespace

std::string_view handwritingRecognitionFailureName(HandwritingRecognitionFailure failure) {
  switch (failure) {
    case HandwritingRecognitionFailure::unsupported:
      return "unsupported";
    case HandwritingRecognitionFailure::modelUnavailable:
      return "modelUnavailable";
    case HandwritingRecognitionFailure::noTextFound:
      return "noTextFound";
    // Leaves the switch so that the final return also covers a value outside the enumeration.
    case HandwritingRecognitionFailure::recognitionFailed:
      break;
  }
  return "recognitionFailed";
}

// The base class is initialised first, so describe() reads the message before the member takes it
// by move.
HandwritingRecognitionException::HandwritingRecognitionException(
    HandwritingRecognitionFailure failure, std::optional<std::string> message)
    : std::runtime_error(describe(failure, message)),
      failure_(failure),
      message_(std::move(message)) {}

Task<std::string> UnsupportedHandwritingRecognitionService::recognize(HandwritingInk,
                                                                       std::string) {
  throw HandwritingRecognitionException(HandwritingRecognitionFailure::unsupported);
  // Not reached, but it makes this function a coroutine: the exception goes to the task's promise
  // instead of leaving at the call.
  co_return std::string();
}

Task<void> UnsupportedHandwritingRecognitionService::close() { co_return; }

std::unique_ptr<HandwritingRecognitionService> createPlatformHandwritingRecognitionService() {
  return std::make_unique<UnsupportedHandwritingRecognitionService>();
}

std::string handwritingLanguageTag(std::string_view languageCode) {
  // "mo" is the legacy code of Romanian in Moldova.
  return languageCode == "ro" || languageCode == "mo" ? "ro-RO" : "en-US";
}

}  // namespace quorvel
