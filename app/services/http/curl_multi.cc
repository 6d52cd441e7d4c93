/*
 * Lets curl run its transfers from the GLib main loop without blocking it. curl tells
 * onSocketChange() and onTimerChange() what it waits for; when a socket is ready or the timer
 * fires, act() hands the event to curl, ends the transfers curl reports as finished and then
 * resumes the readers. During curl's callbacks transfers only queue wakes, so readers run after
 * curl has returned and may call into it again.
 */
#include "app/services/http/curl_multi.h"

#include <glib-unix.h>

#include <coroutine>
#include <mutex>

#include "app/services/http/curl_transfer.h"

namespace quorvel::detail {

CurlMulti::CurlMulti() {
  static std::once_flag once;
  // The setup of curl is process-wide, so it runs once however many instances are made.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocketChange);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimerChange);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti() {
  for (const auto& [socket, source] : watches_) g_source_remove(source);
  if (timer_ != 0) g_source_remove(timer_);
  curl_multi_cleanup(multi_);
}

int CurlMulti::onSocketChange(CURL*, curl_socket_t socket, int what, void* data, void*) {
  auto* self = static_cast<CurlMulti*>(data);
  // A watch keeps the conditions it was made with, so a change from reading to writing drops the
  // old watch and adds a new one.
  if (auto found = self->watches_.find(socket); found != self->watches_.end()) {
    g_source_remove(found->second);
    self->watches_.erase(found);
  }
  if (what == CURL_POLL_REMOVE) return 0;
  int condition = G_IO_HUP | G_IO_ERR;
  if (what & CURL_POLL_IN) condition |= G_IO_IN;
  if (what & CURL_POLL_OUT) condition |= G_IO_OUT;
  self->watches_[socket] =
      g_unix_fd_add(socket, static_cast<GIOCondition>(condition), &CurlMulti::onSocketReady, self);
  return 0;
}

int CurlMulti::onTimerChange(CURLM*, long timeoutMs, void* data) {
  auto* self = static_cast<CurlMulti*>(data);
  if (self->timer_ != 0) g_source_remove(self->timer_);
  self->timer_ = 0;
  // curl passes -1 to delete its timer; 0 means as soon as possible, yet from the main loop and
  // not inside this callback.
  if (timeoutMs >= 0) {
    self->timer_ = g_timeout_add(static_cast<guint>(timeoutMs), &CurlMulti::onTimer, self);
  }
  return 0;
}

gboolean CurlMulti::onSocketReady(gint fd, GIOCondition condition, gpointer data) {
  int mask = 0;
  if (condition & G_IO_IN) mask |= CURL_CSELECT_IN;
  if (condition & G_IO_OUT) mask |= CURL_CSELECT_OUT;
  if (condition & (G_IO_ERR | G_IO_HUP)) mask |= CURL_CSELECT_ERR;
  static_cast<CurlMulti*>(data)->act(fd, mask);
  return G_SOURCE_CONTINUE;  // curl removes the watch itself when it is done with the socket
}

gboolean CurlMulti::onTimer(gpointer data) {
  auto* self = static_cast<CurlMulti*>(data);
  // Cleared before act(): curl may set a new timer in there, and onTimerChange() would otherwise
  // remove this source while it runs.
  self->timer_ = 0;
  self->act(CURL_SOCKET_TIMEOUT, 0);
  return G_SOURCE_REMOVE;
}

void CurlMulti::act(curl_socket_t socket, int mask) {
  // Readers resumed by drain() may release the last owner while this is still running.
  std::shared_ptr<CurlMulti> keepAlive = shared_from_this();
  int running = 0;
  curl_multi_socket_action(multi_, socket, mask, &running);
  collectFinished();
  drain();
}

void CurlMulti::collectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlTransfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    // The message dies with the next call into curl; read the result first.
    const CURLcode code = message->data.result;
    if (transfer != nullptr) transfer->finish(code);
  }
}

void CurlMulti::drain() {
  if (draining_) return;  // the outer loop picks up what is added meanwhile
  std::shared_ptr<CurlMulti> keepAlive = shared_from_this();
  draining_ = true;
  while (!wakes_.empty()) {
    // The queue does not own transfers: one that is gone by now is skipped.
    std::shared_ptr<CurlTransfer> transfer = wakes_.front().lock();
    wakes_.pop_front();
    if (!transfer) continue;
    if (std::coroutine_handle<> waiter = transfer->takeWaiter()) waiter.resume();
  }
  draining_ = false;
}

}  // namespace quorvel::detail
