#include "win/clipboard.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/image/png.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

void appendPixels(std::vector<std::uint8_t>& out, const RgbaImage& image) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(image.width()) * image.height() * 4);
  std::uint8_t* d = out.data() + at;
  for (int y = image.bounds().y0; y < image.bounds().y1; ++y) {
    const std::uint8_t* s = image.row(y);
    for (int x = 0; x < image.width(); ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
}

template <class Header>
void appendHeader(std::vector<std::uint8_t>& out, const Header& h) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&h);
  out.insert(out.end(), bytes, bytes + sizeof h);
}

// The data object on the clipboard: the PNG bytes and the decoded picture.
class imageData final : public IDataObject {
 public:
  imageData(std::vector<std::uint8_t> png, RgbaImage image) : png_(std::move(png)), image_(std::move(image)) {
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
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* wanted, STGMEDIUM* medium) override {
    if (!wanted || !medium) return E_INVALIDARG;
    if (HRESULT hr = QueryGetData(wanted); hr != S_OK) return hr;
    const std::vector<std::uint8_t> bytes = render(wanted->cfFormat);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!global) return E_OUTOFMEMORY;
    void* p = GlobalLock(global);
    if (!p) {
      GlobalFree(global);
      return E_OUTOFMEMORY;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(global);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = global;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* wanted) override {
    if (!wanted) return E_INVALIDARG;
    if (wanted->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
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

  std::vector<std::uint8_t> render(CLIPFORMAT cf) const {
    if (cf == CF_DIB) return dibBytes(image_);
    if (cf == CF_DIBV5) return dibV5Bytes(image_);
    return png_;
  }

  std::atomic<ULONG> refs_ = 1;
  std::vector<std::uint8_t> png_;
  RgbaImage image_;
  std::array<FORMATETC, 4> formats_;
};

// The picture this program put on the clipboard last, for the flush at exit.
std::mutex ownedMutex;
IDataObject* owned = nullptr;

}  // namespace

std::vector<std::uint8_t> dibBytes(const RgbaImage& image) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = image.width();
  h.biHeight = -image.height();  // top-down
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(image.width()) * image.height() * 4;
  std::vector<std::uint8_t> out;
  out.reserve(sizeof h + h.biSizeImage);
  appendHeader(out, h);
  appendPixels(out, image);
  return out;
}

std::vector<std::uint8_t> dibV5Bytes(const RgbaImage& image) {
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = image.width();
  h.bV5Height = -image.height();
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5SizeImage = static_cast<DWORD>(image.width()) * image.height() * 4;
  h.bV5RedMask = 0x00FF0000;
  h.bV5GreenMask = 0x0000FF00;
  h.bV5BlueMask = 0x000000FF;
  h.bV5AlphaMask = 0xFF000000;
  h.bV5CSType = 0x73524742;  // LCS_sRGB ('sRGB')
  h.bV5Intent = LCS_GM_IMAGES;
  std::vector<std::uint8_t> out;
  out.reserve(sizeof h + h.bV5SizeImage);
  appendHeader(out, h);
  appendPixels(out, image);
  return out;
}

Status putImageOnClipboard(std::span<const std::uint8_t> png) {
  auto image = decodePng(png);
  if (!image) return fail(Error::wrap("无法复制图片: %w", image.error()));
  auto* data = new imageData(std::vector<std::uint8_t>(png.begin(), png.end()), std::move(*image));
  const HRESULT hr = OleSetClipboard(data);
  if (FAILED(hr)) {
    data->Release();
    return fail(Error::wrap("无法写入剪贴板: %w", Error(systemMessage(static_cast<unsigned long>(hr)))));
  }
  std::lock_guard lock(ownedMutex);
  if (owned) owned->Release();
  owned = data;  // the clipboard holds its own reference
  return {};
}

void flushClipboard() {
  std::lock_guard lock(ownedMutex);
  if (!owned) return;
  if (OleIsCurrentClipboard(owned) == S_OK) OleFlushClipboard();
  owned->Release();
  owned = nullptr;
}

}  // namespace scrollcap::win
