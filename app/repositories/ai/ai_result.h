#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/time/date_time.h"

namespace quorvel {

// The outcome of an assistant call: a value, or an English fallback text with a stable key that
// screens translate (resolveAiErrorMessage).
template <typename T>
struct AiResult {
  bool isOk = false;
  std::optional<T> value;
  std::optional<std::string> message;
  std::optional<std::string> messageKey;

  static AiResult ok(T value) {
    return AiResult{true, std::move(value), std::nullopt, std::nullopt};
  }
  static AiResult err(std::string message, std::optional<std::string> key) {
    return AiResult{false, std::nullopt, std::move(message), std::move(key)};
  }
};

// A task the assistant suggests. Texts are trimmed; `text` and every subtask are non-empty.
struct AiGeneratedTaskDraft {
  std::string text;
  std::string notes;
  std::vector<std::string> subtasks;

  friend bool operator==(const AiGeneratedTaskDraft&, const AiGeneratedTaskDraft&) = default;
};

struct AiRewrittenSubtask {
  std::string id;
  std::string text;

  friend bool operator==(const AiRewrittenSubtask&, const AiRewrittenSubtask&) = default;
};

// New wording for an existing task (by id). Id and text are never empty; no notes keeps the old.
struct AiRewrittenTask {
  std::string id;
  std::string text;
  std::optional<std::string> notes;
  std::vector<AiRewrittenSubtask> subtasks;

  friend bool operator==(const AiRewrittenTask&, const AiRewrittenTask&) = default;
};

// Plain texts, trimmed; at least one is non-empty.
struct AiNoteDraft {
  std::string title;
  std::string content;
};

// An event the assistant suggests: local times, `endAt` always after `startAt`.
struct GeneratedEventDraft {
  std::string name;
  std::string summary;
  std::string description;
  std::string meetingUrl;
  DateTime startAt;
  DateTime endAt;
  bool isAllDay = false;
  std::vector<std::string> participantEmails;
};

}  // namespace quorvel
