#include "app/defines/help_links.h"

namespace quorvel {

HelpLinks HelpLinks::under(std::string_view website) {
  std::string_view base = website;
  while (base.ends_with('/')) base.remove_suffix(1);
  const std::string root(base);
  return HelpLinks{std::string(website), root + "/contact", root + "/privacy", root + "/terms"};
}

const HelpLinks& HelpLinks::product() {
  // A build-time setting (CMake cache: QUORVEL_WEBSITE_URL), checked to be https when configured.
  static const HelpLinks links = under(QUORVEL_WEBSITE_URL);
  return links;
}

}  // namespace quorvel
