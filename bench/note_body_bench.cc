// Note bodies and pictures. A 1 MiB body read and written back (target: at least 100 MB/s), also
// with every operation written anew, against a generic JSON parse and dump of the same text (the
// reference in the same run). A 12-megapixel JPEG made fit for a note (target: under 300 ms).
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <random>
#include <string>

#include "app/common/json.h"
#include "app/common/note_body/markdown_import.h"
#include "app/common/note_body/note_delta.h"
#include "app/common/note_body/note_image_encoder.h"
#include "plugins/image_codec/pixbuf_image_codec.h"

namespace quorvel {
namespace {

// About 1 MiB of typical body: paragraphs, formatting, lists, a little non-ASCII and escapes.
const std::string& megabyteBody() {
  static const std::string body = [] {
    NoteDelta delta;
    std::mt19937 random(3);
    const char* words[] = {"note",      "meeting", "Grüße", "plan",   "\"quoted\"",
                           "tab\there", "日本",    "list",  "review", "draft"};
    size_t size = 0;
    while (size < (1u << 20)) {
      std::string text;
      for (int i = 0; i < 12; ++i) text += std::string(words[random() % 10]) + " ";
      DeltaAttributes inline_;
      if (random() % 3 == 0) inline_.setBool("b", true);
      delta.push(DeltaOp::text(text, inline_));
      delta.push(DeltaOp::text("plain tail"));
      DeltaAttributes line;
      if (random() % 4 == 0) line.setText("block", "ul");
      delta.push(DeltaOp::text("\n", line));
      size += text.size() + 80;
    }
    return delta.toJson();
  }();
  return body;
}

void BM_BodyReadWrite(benchmark::State& state) {
  const std::string& body = megabyteBody();
  for (auto _ : state) {
    NoteDelta delta = NoteDelta::parse(body);
    benchmark::DoNotOptimize(delta.toJson());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BodyReadWrite)->Unit(benchmark::kMillisecond);

void BM_BodyReadWriteEveryOp(benchmark::State& state) {
  const std::string& body = megabyteBody();
  for (auto _ : state) {
    NoteDelta delta = NoteDelta::parse(body);
    for (DeltaOp& op : delta.mutableOps()) op.mutableAttributes();  // forget each op's text
    benchmark::DoNotOptimize(delta.toJson());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BodyReadWriteEveryOp)->Unit(benchmark::kMillisecond);

void BM_ReferenceJsonParseDump(benchmark::State& state) {
  const std::string& body = megabyteBody();
  for (auto _ : state) {
    benchmark::DoNotOptimize(dumpJson(*tryParseJson(body)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReferenceJsonParseDump)->Unit(benchmark::kMillisecond);

void BM_MarkdownToBody(benchmark::State& state) {
  std::string markdown;
  while (markdown.size() < (1u << 20)) {
    markdown +=
        "# Heading\n- [x] done **bold** and *it*\n1. item with `code` and [a](https://x)\n"
        "> quoted text that runs on for a while\nplain paragraph text\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(noteContentJsonFromMarkdown(markdown));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_MarkdownToBody)->Unit(benchmark::kMillisecond);

// A photo-like 4000 x 3000 JPEG: smooth gradients with grain.
const ImageBytes& twelveMegapixelJpeg() {
  static const ImageBytes jpeg = [] {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
    std::mt19937 random(5);
    guint8* pixels = gdk_pixbuf_get_pixels(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < 3000; ++y) {
      for (int x = 0; x < 4000; ++x) {
        guint8* px = pixels + static_cast<size_t>(y) * stride + x * 3;
        px[0] = static_cast<guint8>(x * 200 / 4000 + (random() & 15));
        px[1] = static_cast<guint8>(y * 200 / 3000 + (random() & 15));
        px[2] = static_cast<guint8>((x + y) % 256);
      }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
    ImageBytes bytes(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(p);
    return bytes;
  }();
  return jpeg;
}

void BM_ShrinkTwelveMegapixelJpeg(benchmark::State& state) {
  const ImageBytes& jpeg = twelveMegapixelJpeg();
  const std::shared_ptr<ImageCodecFacade> codec = makePixbufImageCodec();
  for (auto _ : state) {
    PreparedNoteImage prepared = prepareNoteImageBytes(*codec, jpeg);
    if (prepared.bytes.empty()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["input_MB"] = static_cast<double>(jpeg.size()) / 1e6;
}
BENCHMARK(BM_ShrinkTwelveMegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quorvel
