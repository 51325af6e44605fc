#pragma once
// Names for what lives only until it is complete (a file being written, a recording's
// folder): a prefix and a random number, so that writers in one directory rarely meet and
// a name from an earlier run is not taken again.
#include <string>
#include <string_view>

namespace scrollcap {

// `prefix` followed by a random number. The caller still creates exclusively and asks
// again when the name is taken.
std::string temporaryName(std::string_view prefix);

}  // namespace scrollcap
