/*
 * Decodes a picture file on a worker and hands the outcome to a callback once the coroutine
 * resumes. The worker returns a raw pixbuf or an error text, and the pointer is wrapped in a
 * RefPtr only after the await.
 */
#include "app/ui/components/common/picture_decode.h"

#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "app/common/async/worker.h"

namespace quorvel::ui {
namespace {

struct PictureDecodeResult {
  GdkPixbuf* pixbuf = nullptr;  // one reference, handed to the UI thread
  std::string error;
};

PictureDecodeResult decodePictureHere(const std::string& path, std::optional<int> width) {
  PictureDecodeResult decoded;
  GError* error = nullptr;
  // Height -1 leaves the height free, so with proportions kept a 400x200 picture at width 100
  // becomes 100x50.
  decoded.pixbuf = width ? gdk_pixbuf_new_from_file_at_scale(path.c_str(), *width, -1, TRUE, &error)
                         : gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!decoded.pixbuf) {
    decoded.error = error ? error->message : "unknown error";
    g_clear_error(&error);
  }
  return decoded;
}

Task<void> decodePictureTask(std::string path, std::optional<int> width, DecodedPictureDone done) {
  // A named job: see app/common/async/task.h on temporaries in co_await.
  auto job = [path, width] { return decodePictureHere(path, width); };
  PictureDecodeResult decoded = co_await runOnWorker(std::move(job));
  Glib::RefPtr<Gdk::Pixbuf> picture;
  // wrap takes over the one reference the loader returned, so no unref follows.
  if (decoded.pixbuf) picture = Glib::wrap(decoded.pixbuf);
  done(std::move(picture), std::move(decoded.error));
}

}  // namespace

void decodePicture(std::string path, std::optional<int> width, DecodedPictureDone done,
                   std::string context) {
  spawn(decodePictureTask(std::move(path), width, std::move(done)), std::move(context));
}

}  // namespace quorvel::ui
