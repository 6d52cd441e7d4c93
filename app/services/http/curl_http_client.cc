/*
 * Sends HTTP requests through libcurl and offers each reply to coroutines. send() starts a
 * transfer and suspends until its headers are in or it has failed, then returns a response that
 * shares the transfer; nextChunk() pulls the body from it piece by piece. Both wait by parking
 * their coroutine in the transfer, which has room for one waiter, so a response serves one reader
 * at a time.
 */
#include "app/services/http/curl_http_client.h"

#include <coroutine>
#include <exception>
#include <utility>

#include "app/services/http/curl_multi.h"
#include "app/services/http/curl_transfer.h"

namespace quorvel {
namespace detail {
namespace {

// Suspends until the transfer wakes its waiter; callers re-check their condition in a loop.
struct TransferWait {
  explicit TransferWait(CurlTransfer* transfer) : transfer(transfer) {}
  CurlTransfer* transfer;
  TransferWait(const TransferWait&) = delete;
  TransferWait& operator=(const TransferWait&) = delete;
  // A coroutine destroyed while suspended takes its handle out here, so a later wake finds nothing
  // to resume.
  ~TransferWait() { transfer->takeWaiter(); }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) { transfer->setWaiter(waiting); }
  void await_resume() const noexcept {}
};

class CurlResponse final : public HttpResponse {
 public:
  explicit CurlResponse(std::shared_ptr<CurlTransfer> transfer) : transfer_(std::move(transfer)) {}

  int status() const override { return transfer_->status(); }
  std::optional<int64_t> contentLength() const override { return transfer_->contentLength(); }

  Task<std::optional<std::string>> nextChunk() override {
    // The coroutine holds its own reference, so the transfer outlives a response dropped while
    // this is suspended.
    std::shared_ptr<CurlTransfer> transfer = transfer_;
    for (;;) {
      // Data in hand comes before the error or the end, so a chunk received ahead of a failure
      // still reaches the reader.
      if (std::optional<std::string> chunk = transfer->takeChunk()) co_return chunk;
      if (transfer->error()) std::rethrow_exception(transfer->error());
      if (transfer->done()) co_return std::nullopt;
      transfer->want();
      if (transfer->ready()) continue;  // handed over while resuming
      TransferWait wait{transfer.get()};
      co_await wait;
    }
  }

 private:
  std::shared_ptr<CurlTransfer> transfer_;
};

}  // namespace
}  // namespace detail

CurlHttpClient::CurlHttpClient() = default;

CurlHttpClient::~CurlHttpClient() = default;

Task<std::unique_ptr<HttpResponse>> CurlHttpClient::send(HttpRequest request) {
  // Made on the first request: a start without one does not load the transfer library.
  if (!multi_) multi_ = std::make_shared<detail::CurlMulti>();
  auto transfer = std::make_shared<detail::CurlTransfer>(multi_, std::move(request));
  transfer->start();
  while (!transfer->headersDone() && !transfer->error()) {
    detail::TransferWait wait{transfer.get()};
    co_await wait;
  }
  if (transfer->error()) std::rethrow_exception(transfer->error());
  co_return std::make_unique<detail::CurlResponse>(std::move(transfer));
}

}  // namespace quorvel
