/*
 * Puts pictures and text on the Windows clipboard and reads them back. A picture is first prepared
 * as a data object holding PNG bytes and reordered pixels; putOnClipboard then hands it to OLE,
 * which calls GetData when a program pastes. The last object handed over stays in a global under a
 * mutex until flushClipboard renders it or finds it replaced. Reading a picture copies the raw
 * bytes while the clipboard is open and decodes them after it is closed.
 */
#include "win/clipboard.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/image/dib.h"
#include "core/image/png.h"
#include "core/scope_exit.h"
#include "win/bitmap.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

// A movable global block holding `parts` one after the other, for a medium the reader
// owns; null when memory runs out.
template <class Parts>
HGLOBAL globalCopyOf(const Parts& parts) {
  // The total comes first, as the block is allocated once: parts of 40 and 20000 bytes make 20040.
  std::size_t size = 0;
  for (const auto& part : parts) size += part.size();
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!global) return nullptr;
  auto* p = static_cast<std::uint8_t*>(GlobalLock(global));
  if (!p) {
    GlobalFree(global);
    return nullptr;
  }
  for (const auto& part : parts) {
    // An empty part may have a null pointer, which memcpy must not get even for zero bytes.
    if (!part.empty()) std::memcpy(p, part.data(), part.size());
    p += part.size();
  }
  GlobalUnlock(global);
  return global;
}

HGLOBAL globalCopy(std::initializer_list<std::span<const std::uint8_t>> parts) { return globalCopyOf(parts); }
HGLOBAL globalCopy(const pngParts& png) { return globalCopyOf(png.parts); }

template <class Header>
std::span<const std::uint8_t> bytesOf(const Header& h) {
  return {reinterpret_cast<const std::uint8_t*>(&h), sizeof h};
}

// The data object on the clipboard: the PNG bytes and the pixels as the bitmaps hold
// them, one copy of each for as long as the picture is ours on the clipboard.
class imageData final : public IDataObject {
 public:
  imageData(std::shared_ptr<const pngParts> png, std::vector<std::uint8_t> bgra, int width, int height)
      : png_(std::move(png)), bgra_(std::move(bgra)), width_(width), height_(height) {
    // EnumFormatEtc lists the formats in this order, so the PNG forms come before the bitmaps.
    formats_[0] = format(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"PNG")));
    formats_[1] = format(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"image/png")));
    formats_[2] = format(CF_DIB);
    formats_[3] = format(CF_DIBV5);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local, because the members are gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* wanted, STGMEDIUM* medium) override {
    if (!wanted || !medium) return E_INVALIDARG;
    // Turns away formats not in the list, so the last branch below is left with the two PNG names.
    if (HRESULT hr = QueryGetData(wanted); hr != S_OK) return hr;
    HGLOBAL global = nullptr;
    if (wanted->cfFormat == CF_DIB) {
      // bytesOf gives a view, not a copy; the temporary header lives until the end of this
      // statement, after globalCopy has read it.
      global = globalCopy({bytesOf(dibHeader(width_, height_)), bgra_});
    } else if (wanted->cfFormat == CF_DIBV5) {
      global = globalCopy({bytesOf(dibV5Header(width_, height_)), bgra_});
    } else {
      global = globalCopy(*png_);
    }
    if (!global) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = global;
    // Null here means the reader owns the block and frees it with ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* wanted) override {
    if (!wanted) return E_INVALIDARG;
    if (wanted->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // `tymed` is a set of bits: a reader that takes a stream or global memory passes, one that
    // takes a stream alone does not.
    if (!(wanted->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    for (const FORMATETC& f : formats_)
      if (f.cfFormat == wanted->cfFormat) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    if (!out) return E_INVALIDARG;
    if (in) *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats_.size()), formats_.data(), out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  static FORMATETC format(CLIPFORMAT cf) { return {cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

  // Atomic, as an object prepared on one thread may be released on another.
  std::atomic<ULONG> refs_ = 1;
  std::shared_ptr<const pngParts> png_;
  std::vector<std::uint8_t> bgra_;
  int width_, height_;
  std::array<FORMATETC, 4> formats_;
};

// The picture this program put on the clipboard last, for the flush at exit.
std::mutex ownedMutex;
clipboardImage owned;

}  // namespace

Result<std::optional<RgbaImage>> readClipboardImage() {
  // Another program may hold the clipboard open for a moment.
  bool opened = false;
  // 25 tries with 20 ms after each failure: about half a second at most.
  for (int attempt = 0; attempt < 25 && !(opened = OpenClipboard(nullptr)); ++attempt) Sleep(20);
  if (!opened) return fail(Error("剪贴板正被其他程序占用", errorKind::system));
  struct offered {
    bool png;
    std::vector<std::uint8_t> bytes;
  };
  // Copies, because the clipboard's handles must not be used once it is closed.
  std::vector<offered> found;
  {
    const scopeExit close([] { CloseClipboard(); });
    // In order of preference; CF_DIBV5 comes before CF_DIB for its alpha mask.
    const UINT formats[] = {RegisterClipboardFormatW(L"PNG"), RegisterClipboardFormatW(L"image/png"), CF_DIBV5, CF_DIB};
    for (const UINT format : formats) {
      if (format == 0 || !IsClipboardFormatAvailable(format)) continue;
      // One PNG and one bitmap at most: the other forms hold the same pixels.
      const bool png = format != CF_DIBV5 && format != CF_DIB;
      // Counts what was actually read: if "PNG" yields no data, "image/png" still gets its turn.
      if (std::any_of(found.begin(), found.end(), [&](const offered& o) { return o.png == png; })) continue;
      HANDLE data = GetClipboardData(format);  // our own picture is rendered now, on the UI thread
      if (!data) continue;
      const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data));
      if (!bytes) continue;
      // GlobalSize may be more than the writer asked for, so the bytes can end in a few extra
      // ones.
      found.push_back({png, {bytes, bytes + GlobalSize(data)}});
      GlobalUnlock(data);
    }
  }
  // No picture is a success that holds nothing, distinct from a failure to read one.
  if (found.empty()) return std::optional<RgbaImage>();
  // The first form that decodes; a broken PNG may come with a good bitmap.
  std::optional<Error> first;
  for (const offered& o : found) {
    Result<RgbaImage> image = o.png ? decodePng(o.bytes) : decodeDib(o.bytes);
    if (image) return std::optional<RgbaImage>(std::move(*image));
    if (!first) first = std::move(image.error());
  }
  // `first` is set here: `found` is not empty, and each failed decode passed the line above.
  return fail(Error::wrap("无法读取剪贴板中的图片: %w", std::move(*first)));
}

std::string readClipboardText(HWND window) {
  std::string text;
  if (!OpenClipboard(window)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* w = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = utf8String(w);
      // Unlocked but not freed: the handle belongs to the clipboard.
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void writeClipboardText(HWND window, const std::string& text) {
  const std::wstring w = winString(text);
  // The extra character is the terminating null: "abc" takes 8 bytes. Allocating before the
  // clipboard is opened means a failure here leaves its old contents alone.
  HGLOBAL memory = globalCopy({{reinterpret_cast<const std::uint8_t*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t)}});
  if (!memory) return;
  if (OpenClipboard(window)) {
    // Also makes `window` the owner, which has to come before setting data.
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory)) memory = nullptr;  // the clipboard owns it now
    CloseClipboard();
  }
  // Still ours if the clipboard did not open or did not take it.
  if (memory) GlobalFree(memory);
}

std::vector<std::uint8_t> dibBytes(const RgbaImage& image) {
  const BITMAPINFOHEADER h = dibHeader(image.width(), image.height());
  // For 100 by 50 pixels: 40 bytes of header and 20000 of pixels.
  std::vector<std::uint8_t> out(sizeof h + h.biSizeImage);
  std::memcpy(out.data(), &h, sizeof h);
  copyBgra(out.data() + sizeof h, image);
  return out;
}

std::vector<std::uint8_t> dibV5Bytes(const RgbaImage& image) {
  const BITMAPV5HEADER h = dibV5Header(image.width(), image.height());
  // The colour masks are inside this header, so the pixels follow it directly.
  std::vector<std::uint8_t> out(sizeof h + h.bV5SizeImage);
  std::memcpy(out.data(), &h, sizeof h);
  copyBgra(out.data() + sizeof h, image);
  return out;
}

Result<clipboardImage> prepareClipboardImage(const RgbaImage& image, std::shared_ptr<const pngParts> png) {
  if (image.width() <= 0 || image.height() <= 0) return fail("无法复制图片: 图片为空");
  try {
    // A given PNG is offered as it is, so it has to be the encoding of this same image.
    if (!png) {
      auto encoded = encodePngBytes(image);
      if (!encoded) return fail(Error::wrap("无法复制图片: %w", encoded.error()));
      auto parts = std::make_shared<pngParts>();
      parts->parts.push_back(std::move(*encoded));
      png = std::move(parts);
    }
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(image.width()) * image.height() * 4);
    copyBgra(bgra.data(), image);
    clipboardImage data;
    // Attach takes over that first reference without adding another; adding one would keep the
    // object alive for good.
    data.Attach(
        new imageData(std::move(png), std::move(bgra), image.width(), image.height()));  // born with one reference
    return data;
  } catch (const std::bad_alloc&) {
    // The file, if one was saved, stays; only the copy fails.
    return fail(Error::wrap("无法复制图片: %w", Error::outOfMemory()));
  }
}

Status putOnClipboard(clipboardImage image) {
  if (!image) return fail("无法复制图片: 图片为空");
  // A clipboard manager or another program may hold the clipboard open for a moment
  // after it changed (Windows' clipboard history does): a few short tries.
  HRESULT hr = OleSetClipboard(image.Get());
  // Only a clipboard that cannot be opened is tried again, up to ten times; other errors fail at
  // once.
  for (int attempt = 0; hr == CLIPBRD_E_CANT_OPEN && attempt < 10; ++attempt) {
    Sleep(20);
    hr = OleSetClipboard(image.Get());
  }
  if (FAILED(hr)) return fail(Error::wrap("无法写入剪贴板: %w", Error(systemMessage(static_cast<unsigned long>(hr)))));
  // Reached only on success, so a failed copy leaves the earlier picture in `owned`.
  std::lock_guard lock(ownedMutex);
  owned = std::move(image);  // the clipboard holds its own reference; this one is ours until the flush
  return {};
}

void flushClipboard() {
  std::lock_guard lock(ownedMutex);
  if (!owned) return;
  // When another program has replaced the picture there is nothing to render, and our reference is
  // just dropped.
  if (OleIsCurrentClipboard(owned.Get()) == S_OK) OleFlushClipboard();
  owned.Reset();
}

}  // namespace scrollcap::win
