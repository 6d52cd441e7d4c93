#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/models/scratchpad.h"

namespace quorvel {

// The page rows of the scratchpad exchange: a page with every block (tombstones too), its strokes
// and points. A block's local file path never travels; "file_path" is its storage path.
OrderedJson scratchpadPageToSyncRow(const ScratchpadPage& page);

// A new page for the row, or none when the row has no usable id. Blocks without an id are
// dropped; a block's local file path is that of `local`'s block of the same id while the server's
// file is the same one. A malformed member reads as its default (a stroke width or coordinate of
// the wrong type too: the page must not fail every later exchange).
std::shared_ptr<ScratchpadPage> scratchpadPageFromSyncRow(const OrderedJson& row,
                                                          const ScratchpadPage* local);
// The same from the row's text, which must be a JSON object (a reply's row kept as text). A block
// whose row carries no text keeps the text of `local`'s block of the same id; `blocksWithoutText`,
// when given, receives the ids of such blocks for a later `keepLocalTexts`.
std::shared_ptr<ScratchpadPage> scratchpadPageFromSyncText(
    std::string_view row, const ScratchpadPage* local,
    std::vector<std::string>* blocksWithoutText = nullptr);
// Gives `remote`'s blocks the local file paths of `local`'s blocks of the same ids, while the
// server's file is the same one.
void keepLocalFilePaths(ScratchpadPage& remote, const ScratchpadPage& local);
// Gives the named blocks of `remote`, whose rows carried no text, the texts of `local`'s blocks of
// the same ids: a faulty server must not blank what the device holds.
void keepLocalTexts(ScratchpadPage& remote, const ScratchpadPage& local,
                    const std::vector<std::string>& blocksWithoutText);

}  // namespace quorvel
