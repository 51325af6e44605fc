#include "win/text_measure.h"

#include <memory>
#include <mutex>

#include "win/win_string.h"

namespace scrollcap::win {
namespace {

// The shared factory, made once; null when DirectWrite is missing.
IDWriteFactory* dwriteFactory() {
  static const com_ptr<IDWriteFactory> factory = [] {
    com_ptr<IDWriteFactory> made;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(made.GetAddressOf()))))
      made.Reset();
    return made;
  }();
  return factory.Get();
}

// The installed families; null when they cannot be listed, and then the requested family
// is used as it is (DirectWrite falls back by itself).
IDWriteFontCollection* systemFonts() {
  static const com_ptr<IDWriteFontCollection> fonts = [] {
    com_ptr<IDWriteFontCollection> made;
    if (IDWriteFactory* factory = dwriteFactory(); !factory || FAILED(factory->GetSystemFontCollection(&made, FALSE)))
      made.Reset();
    return made;
  }();
  return fonts.Get();
}

bool hasFamily(IDWriteFontCollection* fonts, const std::wstring& name) {
  UINT32 index = 0;
  BOOL exists = FALSE;
  return fonts && SUCCEEDED(fonts->FindFamilyName(name.c_str(), &index, &exists)) && exists;
}

std::wstring familyName(IDWriteFontFamily* family) {
  com_ptr<IDWriteLocalizedStrings> names;
  if (FAILED(family->GetFamilyNames(&names))) return {};
  UINT32 index = 0;
  BOOL exists = FALSE;
  if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;  // the first name will do
  UINT32 length = 0;
  if (FAILED(names->GetStringLength(index, &length))) return {};
  std::wstring name(length + 1, L'\0');
  if (FAILED(names->GetString(index, name.data(), length + 1))) return {};
  name.resize(length);
  return name;
}

std::wstring findFamily(const std::string& requested) {
  IDWriteFontCollection* fonts = systemFonts();
  const std::wstring wanted = winString(requested);
  if (!fonts || hasFamily(fonts, wanted)) return wanted;
  // The usual Chinese UI faces first, then any installed family that has Chinese.
  for (const wchar_t* name : {L"Microsoft YaHei UI", L"Microsoft YaHei", L"Noto Sans CJK SC", L"Source Han Sans SC",
                              L"WenQuanYi Micro Hei", L"SimSun", L"Segoe UI"}) {
    if (hasFamily(fonts, name)) {
      if (std::wstring(name) == L"Segoe UI") break;  // no Chinese: only after the scan
      return name;
    }
  }
  std::wstring first;
  for (UINT32 i = 0; i < fonts->GetFontFamilyCount(); ++i) {
    com_ptr<IDWriteFontFamily> family;
    com_ptr<IDWriteFont> font;
    if (FAILED(fonts->GetFontFamily(i, &family)) || FAILED(family->GetFont(0, &font))) continue;
    if (first.empty()) first = familyName(family.Get());
    BOOL has = FALSE;
    if (SUCCEEDED(font->HasCharacter(0x622A, &has)) && has) return familyName(family.Get());  // 截
  }
  if (hasFamily(fonts, L"Segoe UI")) return L"Segoe UI";
  return first.empty() ? wanted : first;
}

}  // namespace

std::size_t DirectWriteText::FontKeyHash::operator()(const FontKey& k) const {
  return std::hash<std::string>()(k.family) ^ (std::hash<float>()(k.size) * 31) ^
         (static_cast<std::size_t>(k.weight) * 131);
}

DirectWriteText::DirectWriteText(com_ptr<IDWriteFactory> factory) : factory_(std::move(factory)) {}

Result<std::unique_ptr<DirectWriteText>> DirectWriteText::create() {
  IDWriteFactory* factory = dwriteFactory();
  if (!factory) return fail("无法初始化界面绘制（Direct2D/DirectWrite）");
  return std::unique_ptr<DirectWriteText>(new DirectWriteText(com_ptr<IDWriteFactory>(factory)));
}

Result<DirectWriteText*> DirectWriteText::shared() {
  IDWriteFactory* factory = dwriteFactory();
  if (!factory) return fail("无法初始化界面绘制（Direct2D/DirectWrite）");
  static DirectWriteText text{com_ptr<IDWriteFactory>(factory)};
  return &text;
}

IDWriteTextFormat* DirectWriteText::format(const ui::Font& font) {
  const FontKey key{font.family, font.size, font.weight};
  if (auto it = formats_.find(key); it != formats_.end()) return it->second.Get();
  com_ptr<IDWriteTextFormat> f;
  if (FAILED(factory_->CreateTextFormat(resolveFontFamily(font.family).c_str(), nullptr,
                                        static_cast<DWRITE_FONT_WEIGHT>(font.weight), DWRITE_FONT_STYLE_NORMAL,
                                        DWRITE_FONT_STRETCH_NORMAL, font.size, L"zh-cn", &f)))
    f.Reset();
  // One line per text: layout breaks lines itself. Should the setting fail, the 100 000
  // units wide layout box below still keeps a line whole.
  if (f) (void)f->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  return formats_.emplace(key, f).first->second.Get();
}

float DirectWriteText::width(std::string_view text, const ui::Font& font) {
  if (text.empty()) return 0;
  std::string key = font.family;
  key += '\0';
  key += std::to_string(font.size) + ':' + std::to_string(font.weight) + '\0';
  key += text;
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  const float w = measure(text, font).widthIncludingTrailingWhitespace;
  if (widths_.size() > 8192) widths_.clear();  // texts with paths and times come and go
  widths_.emplace(std::move(key), w);
  return w;
}

float DirectWriteText::lineHeight(const ui::Font& font) {
  const FontKey key{font.family, font.size, font.weight};
  if (auto it = lineHeights_.find(key); it != lineHeights_.end()) return it->second;
  float h = measure("国Ag", font).height;
  if (h <= 0) h = font.size * 1.3f;
  return lineHeights_.emplace(key, h).first->second;
}

// Zero metrics when the text cannot be laid out: it then takes no room.
DWRITE_TEXT_METRICS DirectWriteText::measure(std::string_view text, const ui::Font& font) {
  DWRITE_TEXT_METRICS m{};
  IDWriteTextFormat* f = format(font);
  if (!f) return m;
  const std::wstring w = winString(text);
  com_ptr<IDWriteTextLayout> layout;
  if (FAILED(factory_->CreateTextLayout(w.c_str(), static_cast<UINT32>(w.size()), f, 100000, 100000, &layout)) ||
      FAILED(layout->GetMetrics(&m)))
    return {};
  return m;
}

std::wstring resolveFontFamily(const std::string& requested) {
  // The UI thread's measurer and those of other threads (the editor's) share what was found.
  static std::mutex lock;
  static std::unordered_map<std::string, std::wstring> resolved;
  const std::lock_guard hold(lock);
  if (auto it = resolved.find(requested); it != resolved.end()) return it->second;
  return resolved.emplace(requested, findFamily(requested)).first->second;
}

}  // namespace scrollcap::win
