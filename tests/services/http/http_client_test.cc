/*
 * Checks two sets of rules for HTTP requests: which URLs may be called, and which text may stand
 * in a header. Plain http is accepted for loopback hosts alone, and just when the caller's flag
 * permits it. Header names and values are refused when they hold characters that could break up
 * the header.
 */
#include "app/services/http/http_client.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(HttpClientRulesTest, OnlyHttpsOrPlainHttpToThisMachine) {
  // The whole host has to match: 127.0.0.1.example.com begins like a loopback address but names
  // another machine.
  const std::pair<const char*, bool> cases[] = {
      {"https://storage.example/bucket/a?sig=1", true},
      {"HTTPS://storage.example/", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost/x", true},
      {"http://[::1]:80/x", true},
      {"http://example.com/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://localhost.example.com/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(isAllowedHttpUrl(url, true), allowed) << url;
  // Without a server on this machine, plain http to it is refused like any other.
  for (const char* url : {"http://127.0.0.1:8080/x", "http://localhost/x", "http://[::1]:80/x"}) {
    EXPECT_TRUE(isLoopbackHttpUrl(url)) << url;
    EXPECT_FALSE(isAllowedHttpUrl(url, false)) << url;
  }
  // The flag concerns plain http, so https to this machine passes without it and does not count as
  // a loopback http URL.
  EXPECT_TRUE(isAllowedHttpUrl("https://127.0.0.1/x", false));
  EXPECT_FALSE(isLoopbackHttpUrl("https://127.0.0.1/x"));
  EXPECT_TRUE(isLoopbackHttpUrl("HTTP://127.0.0.1/x"));
  for (const char* url : {" http://127.0.0.1/x", "http:127.0.0.1/x", "http", "127.0.0.1/x"}) {
    EXPECT_FALSE(isLoopbackHttpUrl(url)) << url;
  }
}

TEST(HttpClientRulesTest, HeaderTextWithControlCharactersIsRefused) {
  EXPECT_TRUE(isValidHeaderName("X-Goog-Meta_1"));
  for (const char* name : {"", "X A", "X:A", "X\r\nA", "X\x01"}) {
    EXPECT_FALSE(isValidHeaderName(name)) << name;
  }
  // A tab is the one control character accepted in a value.
  EXPECT_TRUE(isValidHeaderValue("Bearer a.b-c; d=\"e\"\tf"));
  EXPECT_TRUE(isValidHeaderValue(""));
  // A carriage return or line feed would end the header line and let the rest be read as a further
  // header.
  for (const char* value : {"a\r\nX-Evil: 1", "a\nb", "a\rb", "a\x7f", "a\x01"}) {
    EXPECT_FALSE(isValidHeaderValue(value)) << value;
  }
  // The length is given because a string made from the bare literal would end at the zero byte and
  // hold just "a".
  EXPECT_FALSE(isValidHeaderValue(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace quorvel
