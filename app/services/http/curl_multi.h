#pragma once

#include <curl/curl.h>
#include <glib.h>

#include <deque>
#include <memory>
#include <unordered_map>

namespace quorvel::detail {

class CurlTransfer;

// One curl multi handle on the GLib default main context: curl's sockets are fd watches and its
// timer a timeout source. Waiters of transfers are resumed only once control is back outside curl.
class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
 public:
  CurlMulti();
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  CURLMcode add(CURL* easy) { return curl_multi_add_handle(multi_, easy); }
  void remove(CURL* easy) { curl_multi_remove_handle(multi_, easy); }

  // Queues the transfer's waiter; drain() resumes it.
  void wake(const std::shared_ptr<CurlTransfer>& transfer) { wakes_.push_back(transfer); }
  void drain();

 private:
  static int onSocketChange(CURL*, curl_socket_t socket, int what, void* data, void*);
  static int onTimerChange(CURLM*, long timeoutMs, void* data);
  static gboolean onSocketReady(gint fd, GIOCondition condition, gpointer data);
  static gboolean onTimer(gpointer data);
  void act(curl_socket_t socket, int mask);
  void collectFinished();

  CURLM* multi_ = nullptr;
  std::unordered_map<curl_socket_t, guint> watches_;
  guint timer_ = 0;
  std::deque<std::weak_ptr<CurlTransfer>> wakes_;
  bool draining_ = false;
};

}  // namespace quorvel::detail
