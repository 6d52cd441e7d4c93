#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvel::ui {

// What `decodePicture` hands back: the picture, or null with the reason it could not be read.
using DecodedPictureDone =
    std::function<void(Glib::RefPtr<Gdk::Pixbuf> picture, std::string error)>;

// Decodes the picture file at `path` on a worker, scaled to `width` (keeping its proportions) when
// one is given, and answers `done` on the UI loop. `context` names the work in a failure report.
void decodePicture(std::string path, std::optional<int> width, DecodedPictureDone done,
                   std::string context);

}  // namespace quorvel::ui
