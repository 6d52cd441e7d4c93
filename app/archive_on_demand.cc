// The archive library and the compression libraries below it cost a start a few milliseconds to
// map and relocate, and only an export writes a zip. libapp.so therefore defines the functions it
// calls itself and loads the library on the first call (as curl_on_demand.cc does); --as-needed
// then leaves it out of libapp.so's needs. Test programs link it directly.
#include <archive.h>
#include <archive_entry.h>

#include "app/functions_on_demand.h"

namespace {

// Holds one pointer for each library function the forwarders below call. Taking the type with
// decltype from the library's own header keeps each pointer's signature equal to the declared one,
// so the forwarders' calls are checked against it at compile time.
struct Archive {
  decltype(&::archive_write_new) archive_write_new;
  decltype(&::archive_write_free) archive_write_free;
  decltype(&::archive_write_set_format_zip) archive_write_set_format_zip;
  decltype(&::archive_write_set_format_option) archive_write_set_format_option;
  decltype(&::archive_write_set_bytes_per_block) archive_write_set_bytes_per_block;
  decltype(&::archive_write_set_bytes_in_last_block) archive_write_set_bytes_in_last_block;
  decltype(&::archive_write_open_fd) archive_write_open_fd;
  decltype(&::archive_write_zip_set_compression_deflate) archive_write_zip_set_compression_deflate;
  decltype(&::archive_write_zip_set_compression_store) archive_write_zip_set_compression_store;
  decltype(&::archive_write_header) archive_write_header;
  decltype(&::archive_write_data) archive_write_data;
  decltype(&::archive_write_finish_entry) archive_write_finish_entry;
  decltype(&::archive_write_close) archive_write_close;
  decltype(&::archive_error_string) archive_error_string;
  decltype(&::archive_entry_new) archive_entry_new;
  decltype(&::archive_entry_free) archive_entry_free;
  decltype(&::archive_entry_set_pathname_utf8) archive_entry_set_pathname_utf8;
  decltype(&::archive_entry_set_filetype) archive_entry_set_filetype;
  decltype(&::archive_entry_set_perm) archive_entry_set_perm;
  decltype(&::archive_entry_set_size) archive_entry_set_size;
  decltype(&::archive_entry_set_mtime) archive_entry_set_mtime;
};

// Gives the bound table, or null when the library could not be loaded or bound. Both statics are
// set up on the first call, which C++ guards against concurrent callers, and the result stays the
// same afterwards. The library is declared first because the table's initialiser uses it and the
// table's pointers lead into it.
const Archive* functions() {
  static quorvel::LibraryOnDemand library("libarchive.so.13");
  // An empty table is kept like a full one: after a failed first attempt, later calls go straight
  // to their fallback and do not try to load again.
  static const std::optional<Archive> table = quorvel::bindOnDemand<Archive>(
      library, "the archive library", [](quorvel::LibraryOnDemand& l, Archive& f) {
        // A field added to Archive needs its entry here as well, as nothing else in this file
        // fills the pointers.
        return l.bind(
            QUORVEL_NAMED(f, archive_write_new), QUORVEL_NAMED(f, archive_write_free),
            QUORVEL_NAMED(f, archive_write_set_format_zip),
            QUORVEL_NAMED(f, archive_write_set_format_option),
            QUORVEL_NAMED(f, archive_write_set_bytes_per_block),
            QUORVEL_NAMED(f, archive_write_set_bytes_in_last_block),
            QUORVEL_NAMED(f, archive_write_open_fd),
            QUORVEL_NAMED(f, archive_write_zip_set_compression_deflate),
            QUORVEL_NAMED(f, archive_write_zip_set_compression_store),
            QUORVEL_NAMED(f, archive_write_header), QUORVEL_NAMED(f, archive_write_data),
            QUORVEL_NAMED(f, archive_write_finish_entry), QUORVEL_NAMED(f, archive_write_close),
            QUORVEL_NAMED(f, archive_error_string), QUORVEL_NAMED(f, archive_entry_new),
            QUORVEL_NAMED(f, archive_entry_free), QUORVEL_NAMED(f, archive_entry_set_pathname_utf8),
            QUORVEL_NAMED(f, archive_entry_set_filetype), QUORVEL_NAMED(f, archive_entry_set_perm),
            QUORVEL_NAMED(f, archive_entry_set_size), QUORVEL_NAMED(f, archive_entry_set_mtime));
      });
  return table ? &*table : nullptr;
}

// Without the library no writer exists, so the calls that take one are not reached; they fail
// all the same.
int missing(archive*) { return ARCHIVE_FATAL; }

}  // namespace

extern "C" {

// The parentheses around the name, here and in the definitions below, keep a function-like macro
// of the same name from being expanded. Null is also what the library returns when it cannot make
// a writer, so a caller's one null check covers both cases.
archive*(archive_write_new)(void) {
  const Archive* f = functions();
  return f ? f->archive_write_new() : nullptr;
}

// Without the library the only writer archive_write_new hands out is null, so there is nothing to
// release when this returns ARCHIVE_FATAL.
int(archive_write_free)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_write_free(a) : missing(a);
}

int(archive_write_set_format_zip)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_write_set_format_zip(a) : missing(a);
}

int(archive_write_set_format_option)(archive* a, const char* module, const char* option,
                                     const char* value) {
  const Archive* f = functions();
  return f ? f->archive_write_set_format_option(a, module, option, value) : missing(a);
}

int(archive_write_set_bytes_per_block)(archive* a, int bytes) {
  const Archive* f = functions();
  return f ? f->archive_write_set_bytes_per_block(a, bytes) : missing(a);
}

int(archive_write_set_bytes_in_last_block)(archive* a, int bytes) {
  const Archive* f = functions();
  return f ? f->archive_write_set_bytes_in_last_block(a, bytes) : missing(a);
}

// The descriptor stays the caller's: libarchive writes to it but closes it neither on close nor on
// free.
int(archive_write_open_fd)(archive* a, int fd) {
  const Archive* f = functions();
  return f ? f->archive_write_open_fd(a, fd) : missing(a);
}

int(archive_write_zip_set_compression_deflate)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_write_zip_set_compression_deflate(a) : missing(a);
}

int(archive_write_zip_set_compression_store)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_write_zip_set_compression_store(a) : missing(a);
}

int(archive_write_header)(archive* a, archive_entry* entry) {
  const Archive* f = functions();
  return f ? f->archive_write_header(a, entry) : missing(a);
}

// A byte count comes back on success and a negative code on failure. ARCHIVE_FATAL is -30 and
// keeps its sign when widened from int to la_ssize_t, so a missing library cannot be taken for a
// short write.
la_ssize_t(archive_write_data)(archive* a, const void* data, size_t size) {
  const Archive* f = functions();
  return f ? f->archive_write_data(a, data, size) : missing(a);
}

int(archive_write_finish_entry)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_write_finish_entry(a) : missing(a);
}

// The zip's central directory is written here, so a full disk may show only in this result.
int(archive_write_close)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_write_close(a) : missing(a);
}

// The fallback is a string literal, so it needs no writer and can be shown after archive_write_new
// returned null.
const char*(archive_error_string)(archive* a) {
  const Archive* f = functions();
  return f ? f->archive_error_string(a) : "the archive library is missing";
}

archive_entry*(archive_entry_new)(void) {
  const Archive* f = functions();
  return f ? f->archive_entry_new() : nullptr;
}

// The entry functions from here on return nothing, so a missing library passes silently; the
// caller learns of it from the null that archive_entry_new gave.
void(archive_entry_free)(archive_entry* entry) {
  if (const Archive* f = functions()) f->archive_entry_free(entry);
}

void(archive_entry_set_pathname_utf8)(archive_entry* entry, const char* path) {
  if (const Archive* f = functions()) f->archive_entry_set_pathname_utf8(entry, path);
}

void(archive_entry_set_filetype)(archive_entry* entry, unsigned int type) {
  if (const Archive* f = functions()) f->archive_entry_set_filetype(entry, type);
}

void(archive_entry_set_perm)(archive_entry* entry, __LA_MODE_T mode) {
  if (const Archive* f = functions()) f->archive_entry_set_perm(entry, mode);
}

void(archive_entry_set_size)(archive_entry* entry, la_int64_t size) {
  if (const Archive* f = functions()) f->archive_entry_set_size(entry, size);
}

void(archive_entry_set_mtime)(archive_entry* entry, time_t seconds, long nanoseconds) {
  if (const Archive* f = functions()) f->archive_entry_set_mtime(entry, seconds, nanoseconds);
}

}  // extern "C"
