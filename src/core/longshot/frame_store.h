#pragma once
// The frames of a long screenshot in progress. A frame the stitcher still works on is held
// as it is; once its rows are in the picture it is packed as its difference from the rows
// it shows there (deflated; mostly zeros for a page that scrolls by whole rows), and
// unpacked when a late decision or a redo needs it again. The picture rows a pack refers to
// must never change afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image/image.h"

namespace scrollcap {

// Where a frame's rows are found: rows [top, height − bottom) show the picture's rows from
// `bodyAt` on; the rows above show the picture's first rows; the rows below show `footer`.
struct framePlace {
  RgbaImage picture;  // the rows written so far, shared
  RgbaImage footer;   // the first frame's footer rows, shared
  int top = 0, bottom = 0, bodyAt = 0;
};

class frameStore {
 public:
  std::size_t size() const { return frames_.size(); }
  void add(RgbaImage frame);
  bool packed(std::size_t k) const { return !frames_[k].packed.empty(); }
  bool held(std::size_t k) const { return !frames_[k].raw.empty(); }
  // Packs frame k, which must be held, against where its rows are; it stays held until
  // released. Throws std::bad_alloc when memory runs out.
  void pack(std::size_t k, framePlace place);
  // Frame k need no longer be held as it is, once packed.
  void release(std::size_t k);
  // Frame k, held or unpacked (the last few unpacked are kept for a while).
  RgbaImage get(std::size_t k);
  // Holds every frame as it is again and forgets the packs (the picture they refer to is
  // about to be made anew).
  void unpackAll();
  std::size_t packedBytes() const;

 private:
  struct entry {
    RgbaImage raw;
    std::vector<std::uint8_t> packed;
    framePlace place;
    int width = 0, height = 0;
  };
  RgbaImage unpack(const entry& e) const;

  std::vector<entry> frames_;
  std::vector<std::pair<std::size_t, RgbaImage>> recent_;  // unpacked lately, newest last
};

}  // namespace scrollcap
