#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ui {

// The list background pictures shipped with the program, in the order the pickers show them.
inline constexpr std::array<std::string_view, 20> kListBackgroundImages = {
    "1.jpg",  "2.jpg",  "3.jpg",  "4.jpg",  "5.jpg",  "6.jpg",  "7.jpg",
    "8.jpg",  "9.jpg",  "10.jpg", "11.jpg", "12.jpg", "13.jpg", "14.jpg",
    "15.jpg", "16.jpg", "17.jpg", "18.jpg", "19.jpg", "20.jpg"};

// Where the pictures are: "backgrounds" in the program's assets folder (by default the one beside
// the running executable). The program's entry sets it from the toolkit project.
void setListBackgroundsDirectory(std::string directory);
const std::string& listBackgroundsDirectory();

// The file of a stored picture name; none for any name that is not one of the shipped pictures
// (names come from synced records, so they never become paths of their own).
std::optional<std::string> listBackgroundPath(std::string_view name);

}  // namespace quorvel::ui
