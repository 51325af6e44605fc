#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "core/error.h"

namespace scrollcap {

// The whole file at `path` (UTF-8), or nothing when it does not exist. A file longer than
// `maxBytes` is an error rather than a reason to hold it all in memory.
Result<std::optional<std::string>> readFile(const std::string& path, std::size_t maxBytes);

}  // namespace scrollcap
