/*
 * Passes the rows of a growing picture on to a PNG row stream, and at the end attaches the encoded
 * parts to the finished picture.
 */
#include "core/image/row_sink.h"

#include "core/image/png.h"

namespace scrollcap {
namespace {

class pngSink final : public rowSink {
 public:
  pngSink(int width, unsigned threads) : stream_(width, threads) {}

  Status rows(const RgbaImage& picture, int upTo) override {
    // upTo counts rows from the picture's top, so it is offset by b.y0: bounds starting at 10 with
    // upTo 5 give rows 10 to 14.
    const Rect b = picture.bounds();
    return stream_.advance(picture.sub({b.x0, b.y0, b.x1, b.y0 + upTo}));
  }

  Status ahead(const RgbaImage& picture, int /*upTo: final rows are given to rows()*/) override {
    return stream_.ahead(picture);
  }

  void changed(int y) override { stream_.changed(y); }

  Status finish(capturedPicture& done) override {
    auto encoded = stream_.finish(done.image);
    if (!encoded) return failed(encoded);
    done.png = std::make_shared<const pngParts>(std::move(*encoded));
    return {};
  }

 private:
  pngRowStream stream_;
};

}  // namespace

std::unique_ptr<rowSink> pngRowSink(int width, unsigned threads) { return std::make_unique<pngSink>(width, threads); }

}  // namespace scrollcap
