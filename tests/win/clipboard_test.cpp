// The picture on the clipboard, read back as other applications read it.
#include "win/clipboard.h"

#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/image/png.h"
#include "support/pictures.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

RgbaImage picture() {
  return scrollcap::testing::pixelPicture({0, 0, 7, 3}, [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(30 * x), static_cast<std::uint8_t>(80 * y), 200,
                                       static_cast<std::uint8_t>(x == 0 ? 128 : 255)};
  });
}

// The clipboard's bytes in `format`, or nothing.
std::optional<std::vector<std::uint8_t>> clipboardBytes(UINT format) {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> out;
  if (HANDLE h = GetClipboardData(format)) {
    if (const void* p = GlobalLock(h)) {
      const auto* b = static_cast<const std::uint8_t*>(p);
      out.emplace(b, b + GlobalSize(h));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// Runs `body` on a thread of its own with OLE initialised, as on the program's UI thread.
template <class F>
void onOleThread(F body) {
  std::thread t([&] {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    body();
    OleUninitialize();
  });
  t.join();
}

std::vector<std::uint8_t> bytesOf(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  for (int y = image.bounds().y0; y < image.bounds().y1; ++y)
    out.insert(out.end(), image.row(y), image.row(y) + image.width() * 4);
  return out;
}

// What a pin from the clipboard reads, on a task thread while the clipboard's owner pumps.
Result<std::optional<RgbaImage>> readWhilePumping() {
  Result<std::optional<RgbaImage>> read = fail("not read");
  std::atomic<bool> done = false;
  std::thread reader([&] {
    read = readClipboardImage();
    done = true;
  });
  testing::pumpUntil([&] { return done.load(); }, 20000);
  reader.join();
  return read;
}

void putOnClipboardAs(UINT format, HANDLE data) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  if (data) SetClipboardData(format, data);
  CloseClipboard();
}

TEST(Clipboard, ThePictureIsOfferedAsPngAndAsDibsAndReadBackFromItsPng) {
  // A part of a larger picture, as a capture may be: its own bounds and stride.
  RgbaImage canvas(11, 6);
  const RgbaImage part = picture();
  for (int y = 0; y < 3; ++y) std::memcpy(canvas.at(2, 2 + y), part.row(y), 7 * 4);
  const RgbaImage image = canvas.sub({2, 2, 9, 5});
  auto png = encodePngBytes(image);
  ASSERT_TRUE(png);
  const UINT pngFormat = RegisterClipboardFormatW(L"PNG");
  const UINT mimeFormat = RegisterClipboardFormatW(L"image/png");
  // Prepared on a thread of its own (a capture task), handed over on the OLE thread.
  Result<clipboardImage> prepared = fail("");
  std::thread([&] { prepared = prepareClipboardImage(image); }).join();
  ASSERT_TRUE(prepared) << prepared.error().text();
  onOleThread([&] {
    ASSERT_TRUE(putOnClipboard(std::move(*prepared)));
    for (UINT format : {pngFormat, mimeFormat}) {
      auto bytes = clipboardBytes(format);
      ASSERT_TRUE(bytes) << format;
      ASSERT_GE(bytes->size(), png->size());  // GlobalSize may round up
      EXPECT_EQ(0, std::memcmp(bytes->data(), png->data(), png->size()));
    }
    auto dib = clipboardBytes(CF_DIB);
    ASSERT_TRUE(dib);
    ASSERT_GE(dib->size(), 40u + 7 * 3 * 4);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib->data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, -3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h.biSizeImage, 7u * 3u * 4u);
    EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter | h.biClrUsed | h.biClrImportant, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(dib->begin(), dib->begin() + 40 + 84), dibBytes(image));
    // Row 1, column 2: blue, green, red, alpha, not premultiplied; column 0 is half transparent.
    const std::uint8_t* px = dib->data() + 40 + (1 * 7 + 2) * 4;
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{200, 80, 60, 255}));
    EXPECT_EQ(dib->data()[40 + 3], 128);

    auto v5 = clipboardBytes(CF_DIBV5);
    ASSERT_TRUE(v5);
    BITMAPV5HEADER h5;
    std::memcpy(&h5, v5->data(), sizeof h5);
    EXPECT_EQ(h5.bV5Size, sizeof(BITMAPV5HEADER));
    EXPECT_EQ(h5.bV5AlphaMask, 0xFF000000u);
    EXPECT_EQ(h5.bV5Height, -3);
    EXPECT_EQ(std::vector<std::uint8_t>(v5->begin() + sizeof h5, v5->begin() + sizeof h5 + 84),
              std::vector<std::uint8_t>(dib->begin() + 40, dib->begin() + 40 + 84));
    // Read back for a pin, on a task thread while this one renders it: its PNG, alpha and all.
    auto read = readWhilePumping();
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_TRUE(*read);
    EXPECT_EQ(bytesOf(**read), bytesOf(image));
    flushClipboard();
  });
  // The thread that put it there is gone: the flushed picture stays.
  auto after = clipboardBytes(pngFormat);
  ASSERT_TRUE(after);
  EXPECT_EQ(0, std::memcmp(after->data(), png->data(), png->size()));
}

TEST(Clipboard, APictureIsReadFromABitmapAndTextIsNoPicture) {
  // A device-dependent bitmap, as older programs copy: the system offers it as a DIB.
  constexpr int w = 5, h = 4;
  std::vector<std::uint32_t> bgrx(w * h);
  for (int i = 0; i < w * h; ++i) bgrx[i] = 0x00102030u + static_cast<std::uint32_t>(i) * 0x00010203u;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  SetDIBits(screen, bitmap, 0, h, bgrx.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  putOnClipboardAs(CF_BITMAP, bitmap);
  auto read = readWhilePumping();
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_TRUE(*read) << "no picture from a bitmap";
  ASSERT_EQ((*read)->width(), w);
  ASSERT_EQ((*read)->height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = (*read)->at(x, y);
      const std::uint32_t want = bgrx[y * w + x];
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                (std::vector<int>{int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF), 255}))
          << x << "," << y;
    }

  // Text, or nothing at all: no picture, and no error.
  const wchar_t text[] = L"贴图";
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(memory), text, sizeof text);
  GlobalUnlock(memory);
  putOnClipboardAs(CF_UNICODETEXT, memory);
  read = readWhilePumping();
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_FALSE(*read);
  putOnClipboardAs(0, nullptr);
  read = readWhilePumping();
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_FALSE(*read);
}

TEST(Clipboard, AnEmptyPictureIsRefused) {
  auto prepared = prepareClipboardImage(RgbaImage());
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().text(), "无法复制图片: 图片为空");
}

}  // namespace
}  // namespace scrollcap::win
