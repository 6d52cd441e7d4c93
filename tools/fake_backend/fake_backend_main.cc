// Serves scripted answers on 127.0.0.1 until SIGTERM or SIGINT, for journeys that start the real
// application against a backend of their own.
//
//   fake_backend SCRIPT.json [REQUESTS.jsonl]
//
// The script is {"routes": [route...]}; a route is
//   {"method": "POST", "path": "/api/x" (or a prefix ending in "*"),
//    "status": 200, "json": <body> | "text": "body", "content_type": "...",
//    "headers": {"name": "value"}, "delay_ms": 0, "once": false}
// A route with "once" answers one request, in script order, before the route's lasting answer.
// A route with "after": "/api/y" answers only once a request to that path has come (the latest
// such route whose path has come wins); before that the route's plain answer does.
// Unscripted requests get 404. "{base}" in a body stands for the base address (signed URLs that
// point back at this server). The first line on standard output is the base address; when the
// program ends it writes every request it received to REQUESTS.jsonl, one JSON object a line.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_backend.h"

namespace {

using nlohmann::json;
using quorvel::testing::FakeBackend;
using quorvel::testing::RecordedRequest;
using quorvel::testing::ScriptedResponse;

void replaceBase(std::string& body, const std::string& base) {
  static constexpr std::string_view kBase = "{base}";
  for (size_t at = body.find(kBase); at != std::string::npos; at = body.find(kBase, at)) {
    body.replace(at, kBase.size(), base);
    at += base.size();
  }
}

ScriptedResponse responseOf(const json& route, const std::string& base) {
  ScriptedResponse response;
  response.status = route.value("status", 200);
  if (route.contains("json")) {
    response.body = route["json"].dump();
  } else {
    response.body = route.value("text", "");
    response.contentType = "text/plain";
  }
  replaceBase(response.body, base);
  response.contentType = route.value("content_type", response.contentType);
  const json headers = route.value("headers", json::object());
  for (const auto& [name, value] : headers.items()) {
    response.headers.emplace_back(name, value.get<std::string>());
  }
  response.delayBeforeReply = std::chrono::milliseconds(route.value("delay_ms", 0));
  return response;
}

json requestJson(const RecordedRequest& request) {
  json headers = json::object();
  for (const auto& [name, value] : request.headers) headers[name] = value;
  return {{"method", request.method},
          {"path", request.path},
          {"query", request.query},
          {"headers", headers},
          {"body", request.body}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: fake_backend SCRIPT.json [REQUESTS.jsonl]\n";
    return 2;
  }
  json script;
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    script = json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "fake_backend: bad script: " << e.what() << "\n";
    return 2;
  }

  // Blocked before the server's threads start, so only sigwait below sees them.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  FakeBackend backend;
  try {
    // Answers that wait for another request, by route: (path that must have come, answer).
    std::map<std::pair<std::string, std::string>,
             std::vector<std::pair<std::string, ScriptedResponse>>>
        later;
    std::map<std::pair<std::string, std::string>, ScriptedResponse> plain;
    for (const json& route : script.value("routes", json::array())) {
      const std::string method = route.at("method").get<std::string>();
      const std::string path = route.at("path").get<std::string>();
      if (route.value("once", false)) {
        backend.enqueue(method, path, responseOf(route, backend.baseUrl()));
      } else if (route.contains("after")) {
        later[{method, path}].emplace_back(route.at("after").get<std::string>(),
                                           responseOf(route, backend.baseUrl()));
      } else {
        plain.insert_or_assign({method, path}, responseOf(route, backend.baseUrl()));
        backend.on(method, path, plain.at({method, path}));
      }
    }
    for (auto& [key, answers] : later) {
      std::optional<ScriptedResponse> before;
      if (auto found = plain.find(key); found != plain.end()) before = found->second;
      backend.on(key.first, key.second,
                 [&backend, answers, before](const RecordedRequest&) -> ScriptedResponse {
                   for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
                     if (!backend.requestsTo(it->first).empty()) return it->second;
                   }
                   if (before) return *before;
                   return ScriptedResponse::json({{"error", "no route"}}, 404);
                 });
    }
  } catch (const std::exception& e) {
    std::cerr << "fake_backend: bad route: " << e.what() << "\n";
    return 2;
  }
  std::cout << backend.baseUrl() << std::endl;

  int signal = 0;
  sigwait(&endSignals, &signal);

  if (argc == 3) {
    std::ofstream out(argv[2]);
    for (const RecordedRequest& request : backend.requests()) {
      out << requestJson(request).dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    }
  }
  return 0;
}
