#pragma once

// The part of a module's assistant tools context every test sets the same way.
#include <memory>
#include <optional>

#include "app/providers/ai/ai_tools_context.h"
#include "app/services/backend_api_service.h"
#include "tests/support/fake_backend.h"

namespace quorvel::testing {

// The slot, the texts, a session when `signedIn` and a fresh client on `backend` per request.
inline void useFakeBackend(AiToolsContext& tools, AiPendingChangeProvider& pending,
                           const CatalogHolder& catalog, FakeBackend& backend, bool signedIn) {
  tools.pending = &pending;
  tools.catalog = &catalog;
  tools.requestContext = [signedIn] {
    return signedIn ? std::optional(AiRequestContext{"tok", "Bearer", "me@example.com"})
                    : std::nullopt;
  };
  tools.makeRepository = [&backend] {
    return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend.url("")));
  };
}

}  // namespace quorvel::testing
