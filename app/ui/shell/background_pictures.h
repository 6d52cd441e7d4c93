#pragma once

#include <string>

// No GTK here: the library's entry sets the folder.
namespace quorvel::ui {

// The folder of the pictures that lists may take as background (the application's
// "assets/backgrounds"); empty until the entry sets it.
void setBackgroundPicturesFolder(std::string folder);
const std::string& backgroundPicturesFolder();

}  // namespace quorvel::ui
