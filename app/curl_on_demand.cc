// The transfer library and the twenty libraries below it (TLS, Kerberos, LDAP, SSH…) cost a good
// part of a start to map and relocate, and a guest's start makes no request. libapp.so therefore
// defines the functions it calls itself and loads the library on the first call; the linker then
// leaves the library out of libapp.so's needs (--as-needed). Test programs link it directly.
#include <curl/curl.h>

#include <cstdarg>

#include "toolkit/error_reporting.h"
#include "toolkit/library_on_demand.h"

namespace {

// The one library object that the wrappers share, created at the first call of any of them. Inside
// the function the static hides the function's own name.
quorvel::LibraryOnDemand& library() {
  static quorvel::LibraryOnDemand library("libcurl.so.4");
  // A static's initialiser runs once, so a library that fails to load is reported a single time,
  // however many wrappers are called afterwards.
  static const bool reported = [] {
    if (!library.handle()) {
      quorvel::reportError("while loading the transfer library", library.failure());
    }
    // The value carries nothing; the initialiser runs for its effect.
    return true;
  }();
  // Keeps the compiler from warning about an unused variable.
  static_cast<void>(reported);
  return library;
}

// The library's own function of that name; null when the library or the name is missing.
template <typename Function>
Function* real(const char* name) {
  // Starts as null, so a bind that sets nothing leaves null for the wrappers to test.
  Function* function = nullptr;
  library().bind(function, name);
  return function;
}

// Declares fn in the wrapper that uses it. Being static, it is looked up once per wrapper, a null
// result included, and the lambdas below can use it without a capture. The decltype gives the
// exact function type, and the name is turned into text for the lookup.
#define QUORVEL_CURL_REAL(name) \
  static auto* const fn = real<decltype(::name)>(#name)

// An option's value is passed as the type its number range stands for.
template <typename Handle, typename Option, typename Call>
auto forwardOption(Handle handle, Option option, va_list args, Call call) {
  // Option numbers come in blocks of 10000 per value type, and the division drops the rest.
  // CURLOPT_TIMEOUT is 13, which gives 0, the long block; CURLOPT_URL is 10002, which gives 10000
  // and is read as a pointer.
  const long kind = static_cast<long>(option) / 10000 * 10000;
  // The type read must be the type passed, so a caller has to give a long (1L, not 1) for these
  // options.
  if (kind == CURLOPTTYPE_LONG) return call(handle, option, va_arg(args, long));
  if (kind == CURLOPTTYPE_OFF_T) return call(handle, option, va_arg(args, curl_off_t));
  // The remaining blocks hold object, callback and blob options, whose values are all pointers.
  return call(handle, option, va_arg(args, void*));
}

}  // namespace

extern "C" {

// CURLE_FAILED_INIT is the answer of the wrappers returning a CURLcode when the library is
// missing, so callers meet it as an ordinary transfer error.
CURLcode(curl_global_init)(long flags) {
  QUORVEL_CURL_REAL(curl_global_init);
  return fn ? fn(flags) : CURLE_FAILED_INIT;
}

// Null, as when the library itself cannot create a handle.
CURL*(curl_easy_init)(void) {
  QUORVEL_CURL_REAL(curl_easy_init);
  return fn ? fn() : nullptr;
}

void(curl_easy_cleanup)(CURL* handle) {
  QUORVEL_CURL_REAL(curl_easy_cleanup);
  if (fn) fn(handle);
}

// A va_list cannot be handed on to a function that takes "...", so the single value is read out
// and passed anew with its own type.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
  QUORVEL_CURL_REAL(curl_easy_setopt);
  // Leaves before va_start, so no va_end is owed.
  if (!fn) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  const CURLcode result =
      forwardOption(handle, option, args, [](CURL* h, CURLoption o, auto v) { return fn(h, o, v); });
  va_end(args);
  return result;
}

// On failure the caller's variable is not written, so its value counts only after CURLE_OK.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
  QUORVEL_CURL_REAL(curl_easy_getinfo);
  if (!fn) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  // Every item is read through a pointer.
  const CURLcode result = fn(handle, info, va_arg(args, void*));
  va_end(args);
  return result;
}

CURLcode(curl_easy_pause)(CURL* handle, int bitmask) {
  QUORVEL_CURL_REAL(curl_easy_pause);
  return fn ? fn(handle, bitmask) : CURLE_FAILED_INIT;
}

// Only the library can put a code into words, so a fixed text stands in. It is a literal and, like
// the library's own texts, must not be freed.
const char*(curl_easy_strerror)(CURLcode code) {
  QUORVEL_CURL_REAL(curl_easy_strerror);
  return fn ? fn(code) : "the transfer library is missing";
}

char*(curl_easy_escape)(CURL* handle, const char* text, int length) {
  QUORVEL_CURL_REAL(curl_easy_escape);
  return fn ? fn(handle, text, length) : nullptr;
}

// When null is returned for want of the library, outLength is not written.
char*(curl_easy_unescape)(CURL* handle, const char* text, int length, int* outLength) {
  QUORVEL_CURL_REAL(curl_easy_unescape);
  return fn ? fn(handle, text, length, outLength) : nullptr;
}

// Memory the library handed out must come back through here and not through free(), since the
// library may use another allocator.
void(curl_free)(void* pointer) {
  QUORVEL_CURL_REAL(curl_free);
  if (fn) fn(pointer);
}

// Null means failure and leaves the old list with the caller, who must still free it; assigning
// the result straight to the only pointer would lose the list.
curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
  QUORVEL_CURL_REAL(curl_slist_append);
  return fn ? fn(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
  QUORVEL_CURL_REAL(curl_slist_free_all);
  if (fn) fn(list);
}

curl_mime*(curl_mime_init)(CURL* handle) {
  QUORVEL_CURL_REAL(curl_mime_init);
  return fn ? fn(handle) : nullptr;
}

void(curl_mime_free)(curl_mime* mime) {
  QUORVEL_CURL_REAL(curl_mime_free);
  if (fn) fn(mime);
}

curl_mimepart*(curl_mime_addpart)(curl_mime* mime) {
  QUORVEL_CURL_REAL(curl_mime_addpart);
  return fn ? fn(mime) : nullptr;
}

CURLcode(curl_mime_name)(curl_mimepart* part, const char* name) {
  QUORVEL_CURL_REAL(curl_mime_name);
  return fn ? fn(part, name) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_filename)(curl_mimepart* part, const char* name) {
  QUORVEL_CURL_REAL(curl_mime_filename);
  return fn ? fn(part, name) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_type)(curl_mimepart* part, const char* type) {
  QUORVEL_CURL_REAL(curl_mime_type);
  return fn ? fn(part, type) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_data)(curl_mimepart* part, const char* data, size_t size) {
  QUORVEL_CURL_REAL(curl_mime_data);
  return fn ? fn(part, data, size) : CURLE_FAILED_INIT;
}

// Without the library none of the callbacks is kept or called, release included, so the argument
// still belongs to the caller.
CURLcode(curl_mime_data_cb)(curl_mimepart* part, curl_off_t size, curl_read_callback read,
                            curl_seek_callback seek, curl_free_callback release, void* argument) {
  QUORVEL_CURL_REAL(curl_mime_data_cb);
  return fn ? fn(part, size, read, seek, release, argument) : CURLE_FAILED_INIT;
}

CURLM*(curl_multi_init)(void) {
  QUORVEL_CURL_REAL(curl_multi_init);
  return fn ? fn() : nullptr;
}

// The multi interface has its own result type; here CURLM_INTERNAL_ERROR reports the missing
// library.
CURLMcode(curl_multi_cleanup)(CURLM* multi) {
  QUORVEL_CURL_REAL(curl_multi_cleanup);
  return fn ? fn(multi) : CURLM_INTERNAL_ERROR;
}

// Multi options share the easy options' number blocks, so the same forwarding picks the value's
// type.
CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...) {
  QUORVEL_CURL_REAL(curl_multi_setopt);
  if (!fn) return CURLM_INTERNAL_ERROR;
  va_list args;
  va_start(args, option);
  const CURLMcode result = forwardOption(multi, option, args,
                                         [](CURLM* m, CURLMoption o, auto v) { return fn(m, o, v); });
  va_end(args);
  return result;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* handle) {
  QUORVEL_CURL_REAL(curl_multi_add_handle);
  return fn ? fn(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* handle) {
  QUORVEL_CURL_REAL(curl_multi_remove_handle);
  return fn ? fn(multi, handle) : CURLM_INTERNAL_ERROR;
}

// Without the library, running keeps the value the caller gave it.
CURLMcode(curl_multi_socket_action)(CURLM* multi, curl_socket_t socket, int mask, int* running) {
  QUORVEL_CURL_REAL(curl_multi_socket_action);
  return fn ? fn(multi, socket, mask, running) : CURLM_INTERNAL_ERROR;
}

// Null also means that no message is waiting, so a loop that reads until null simply ends.
CURLMsg*(curl_multi_info_read)(CURLM* multi, int* left) {
  QUORVEL_CURL_REAL(curl_multi_info_read);
  return fn ? fn(multi, left) : nullptr;
}

const char*(curl_multi_strerror)(CURLMcode code) {
  QUORVEL_CURL_REAL(curl_multi_strerror);
  return fn ? fn(code) : "the transfer library is missing";
}

CURLU*(curl_url)(void) {
  QUORVEL_CURL_REAL(curl_url);
  return fn ? fn() : nullptr;
}

void(curl_url_cleanup)(CURLU* url) {
  QUORVEL_CURL_REAL(curl_url_cleanup);
  if (fn) fn(url);
}

// An error leaves text unwritten, so there is nothing to pass to curl_free.
CURLUcode(curl_url_get)(CURLU* url, CURLUPart part, char** text, unsigned int flags) {
  QUORVEL_CURL_REAL(curl_url_get);
  return fn ? fn(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode(curl_url_set)(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  QUORVEL_CURL_REAL(curl_url_set);
  return fn ? fn(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
