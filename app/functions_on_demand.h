#pragma once

#include <optional>
#include <string>

#include "toolkit/error_reporting.h"
#include "toolkit/library_on_demand.h"

// A table's member and the name of the library's function it is bound to, which it shares.
#define QUORVEL_NAMED(table, function) (table).function, #function

namespace quorvel {

// The functions a table names, bound from a library opened on its first use; none when the
// library or one of the functions is missing, which is reported once as `what`. The wrappers
// that libapp.so defines in place of the library's own functions call through the table, and
// give the library's failure value when there is none.
template <typename Table, typename Bind>
std::optional<Table> bindOnDemand(LibraryOnDemand& library, const char* what, Bind bind) {
  Table table{};
  if (bind(library, table)) return table;
  reportError(std::string("while loading ") + what,
              library.handle() ? std::string("a function is missing") : library.failure());
  return std::nullopt;
}

}  // namespace quorvel
