#pragma once
// Files the program writes itself (settings, pictures) are written to a temporary file
// in the target's directory and renamed over the target, so a failed or interrupted
// write never leaves a partial file where a good one was.
#include <functional>
#include <string>

#include "core/error.h"
#include "core/output_stream.h"

namespace scrollcap {

// Like `mkdir -p` with mode 0755; the error names the directory that could not be made.
[[nodiscard]] Status makeDirectories(const std::string& dir);

// Creates the missing directories of `path` (0755), writes through `write` into a new
// ".scrollcap-<number>" file beside it, and replaces `path` only when `write` and closing
// the file both succeeded. The temporary file is gone on every way out.
[[nodiscard]] Status atomicWrite(const std::string& path, const std::function<Status(OutputStream&)>& write);

}  // namespace scrollcap
