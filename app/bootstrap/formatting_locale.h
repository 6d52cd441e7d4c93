#pragma once

#include <string>

namespace quorvel {

// Makes date and number formatting without a screen follow the interface language.
void setFormattingLocale(const std::string& languageCode);
std::string formattingLocale();

}  // namespace quorvel
