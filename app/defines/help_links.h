#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The product's website and its support pages.
struct HelpLinks {
  std::string website;
  std::string contact;
  std::string privacy;
  std::string terms;

  // The pages under `website` ("/contact", "/privacy", "/terms"), without doubling a slash it
  // ends with.
  static HelpLinks under(std::string_view website);
  // Those of the website address the build was configured with.
  static const HelpLinks& product();
};

}  // namespace quorvel
