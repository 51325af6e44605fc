#pragma once
#include <cstdint>
#include <span>

#include "core/error.h"
#include "win/handle.h"

namespace scrollcap::win {

// An icon (straight alpha, 32 bits a pixel) from PNG bytes.
Result<unique_icon> iconFromPng(std::span<const std::uint8_t> png);

}  // namespace scrollcap::win
