#include "core/settings/settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/fs/atomic_write.h"
#include "core/fs/path.h"
#include "core/fs/read_file.h"
#include "core/shortcuts/shortcut.h"

namespace scrollcap {
namespace {

constexpr std::string_view invalidSettingsText = "设置文件中包含无效选项";
constexpr std::string_view malformedPrefix = "设置文件格式错误：";
// A settings file is a few hundred bytes; anything near this is not ours.
constexpr std::size_t maxSettingsBytes = 1 << 20;

// One table drives both reading and writing, so the file's key order is the field order.
// An integer field is read and written as its stored number, whatever its type here.
struct Field {
  std::string_view key;
  std::int64_t (*get)(const settings&);
  void (*set)(settings&, std::int64_t);
  std::string settings::*text;
  bool settings::*flag = nullptr;  // true or false in the file
  bool integer() const { return get != nullptr; }
};
template <auto Member>
constexpr Field integerField(std::string_view key) {
  using T = std::remove_cvref_t<decltype(std::declval<settings&>().*Member)>;
  return {key, [](const settings& s) { return static_cast<std::int64_t>(s.*Member); },
          [](settings& s, std::int64_t v) { s.*Member = static_cast<T>(v); }, nullptr};
}
constexpr Field textField(std::string_view key, std::string settings::*member) {
  return {key, nullptr, nullptr, member};
}
constexpr Field flagField(std::string_view key, bool settings::*member) {
  return {key, nullptr, nullptr, nullptr, member};
}
constexpr Field fields[] = {
    integerField<&settings::Selection>("selection"),    integerField<&settings::Output>("output"),
    textField("directory", &settings::Directory),       textField("screenshotKey", &settings::ScreenshotKey),
    textField("scrollcapKey", &settings::ScrollcapKey), textField("videoKey", &settings::VideoKey),
    integerField<&settings::VideoFPS>("videoFPS"),      integerField<&settings::Scroll>("scroll"),
    flagField("Annotate", &settings::Annotate),         flagField("Magnifier", &settings::Magnifier),
    textField("PinKey", &settings::PinKey),
};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// The parser's message without its "[json.exception...]" tag; the input it quotes may be
// anything, so malformed UTF-8 in it is replaced.
std::string parserMessage(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  std::string out;
  for (std::size_t i = 0; i < what.size();) {
    const std::size_t n = utf8SequenceLength(what, i);
    out.append(n ? what.substr(i, n) : std::string_view("\xEF\xBF\xBD"));
    i += n ? n : 1;
  }
  return out;
}

// Events of nlohmann's SAX parser. No document tree is built and the parser keeps its
// nesting on the heap, so deeply nested input costs neither stack nor a recursive
// destructor. Only members of the top-level object are looked at; returning false stops
// the parse with `error` set.
class SettingsReader {
 public:
  using json = nlohmann::json;
  explicit SettingsReader(settings& into) : into_(into) {}

  std::optional<Error> error;

  bool null() {
    return scalar([](const Field&) { return false; });
  }
  bool boolean(bool v) {
    return scalar([&](const Field& f) {
      if (!f.flag) return false;
      into_.*f.flag = v;
      return true;
    });
  }
  bool number_integer(json::number_integer_t v) { return integer(v); }
  bool number_unsigned(json::number_unsigned_t v) {
    if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return scalar([this](const Field& f) {
        if (f.integer()) return outOfRange(f);
        return false;
      });
    }
    return integer(static_cast<std::int64_t>(v));
  }
  bool number_float(json::number_float_t, const json::string_t&) {
    return scalar([](const Field&) { return false; });
  }
  bool string(json::string_t& s) {
    return scalar([&](const Field& f) {
      if (!f.text) return false;
      into_.*f.text = std::move(s);
      return true;
    });
  }
  bool binary(json::binary_t&) {
    return scalar([](const Field&) { return false; });
  }

  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) return notAnObject();
    return open();
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    if (depth_ == 1) {
      field_ = nullptr;
      for (const Field& f : fields)
        if (equalIgnoringAsciiCase(k, f.key)) field_ = &f;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error = Error(std::string(malformedPrefix) + parserMessage(ex.what()));
    return false;
  }

 private:
  // A scalar value. At the top level it means the file is not an object; for a known key of
  // the top-level object `assign` stores it, or returns false when its type is wrong;
  // anywhere else it is ignored.
  template <class Assign>
  bool scalar(Assign assign) {
    if (depth_ == 0) return notAnObject();
    if (depth_ != 1 || !field_) return true;
    if (!assign(*field_)) {
      if (!error) error = wrongType(*field_);
      return false;
    }
    return true;
  }

  bool integer(std::int64_t v) {
    return scalar([&](const Field& f) {
      if (!f.integer()) return false;
      f.set(into_, v);
      return true;
    });
  }

  bool open() {
    if (depth_ == 1 && field_) {
      error = wrongType(*field_);
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool notAnObject() {
    error = Error(std::string(malformedPrefix) + "内容不是 JSON 对象");
    return false;
  }
  static Error wrongType(const Field& f) {
    return Error(std::string(malformedPrefix) + "“" + std::string(f.key) + "”的值类型不正确");
  }
  bool outOfRange(const Field& f) {
    error = Error(std::string(malformedPrefix) + "“" + std::string(f.key) + "”的值超出范围");
    return false;
  }

  settings& into_;
  std::int64_t depth_ = 0;
  const Field* field_ = nullptr;
};

Status decode(const std::string& text, settings& into) {
  SettingsReader reader(into);
  try {
    if (nlohmann::json::sax_parse(text, &reader)) return {};
  } catch (const std::exception& e) {  // nothing the parser throws may leave this function
    return fail(std::string(malformedPrefix) + e.what());
  }
  return fail(reader.error ? std::move(*reader.error) : Error(std::string(malformedPrefix) + "无法解析"));
}

// A NUL in the directory would end the path early for Windows, which would then save
// somewhere other than the folder the settings show.
bool validOptions(const settings& s) {
  return (s.Selection == windowMode || s.Selection == regionMode) &&
         (s.Output == saveOnly || s.Output == copyOnly || s.Output == saveAndCopy) && isAbsolutePath(s.Directory) &&
         s.Directory.find('\0') == std::string::npos && !s.ScreenshotKey.empty() && !s.ScrollcapKey.empty() &&
         s.Scroll >= automaticDown && s.Scroll <= automaticScrollDirection;
}

// &, < and > are escaped so the file can be pasted into HTML safely. Malformed UTF-8
// becomes U+FFFD: written as is, it would make the whole file unreadable next time.
void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = utf8SequenceLength(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(s, i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || c == '&' || c == '<' || c == '>') {
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 0xF];
        } else {
          out += c;
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace

bool validRecordingFPS(std::int64_t fps) {
  return std::find(recordingRates.begin(), recordingRates.end(), fps) != recordingRates.end();
}

std::string outputLabel(outputChoice output) {
  static constexpr const char* labels[] = {"仅保存", "仅复制", "保存并复制"};
  return output >= saveOnly && output <= saveAndCopy ? labels[static_cast<int>(output)] : "";
}

settings defaultSettings(const std::string& downloads) {
  return settings{
      .Selection = windowMode,
      .Output = saveOnly,
      .Directory = downloads,
      .ScreenshotKey = "Ctrl+Alt+L",
      .ScrollcapKey = "Ctrl+Alt+S",
      .VideoKey = "Ctrl+Alt+R",
      .VideoFPS = defaultRecordingFPS,
      .Scroll = automaticScrollDirection,
      .PinKey = "Ctrl+Alt+P",
  };
}

loadedSettings loadSettings(const std::string& path, const settings& defaults) {
  auto text = readFile(path, maxSettingsBytes);
  if (!text) return {defaults, text.error()};
  if (!*text) return {defaults, std::nullopt};

  settings s = defaults;
  if (auto decoded = decode(**text, s); !decoded) return {defaults, std::move(decoded.error())};

  // A shortcut taken by another action cannot be registered twice: the recording loses it.
  if (!s.VideoKey.empty() && (sameShortcut(s.VideoKey, s.ScreenshotKey) || sameShortcut(s.VideoKey, s.ScrollcapKey)))
    s.VideoKey.clear();
  if (!s.PinKey.empty() && (sameShortcut(s.PinKey, s.ScreenshotKey) || sameShortcut(s.PinKey, s.ScrollcapKey) ||
                            sameShortcut(s.PinKey, s.VideoKey)))
    s.PinKey.clear();
  if (!validRecordingFPS(s.VideoFPS)) s.VideoFPS = defaultRecordingFPS;

  if (!validOptions(s)) return {defaults, Error(std::string(invalidSettingsText))};
  return {std::move(s), std::nullopt};
}

std::string settingsText(const settings& config) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const Field& f = fields[i];
    out += "  \"";
    out += f.key;
    out += "\": ";
    if (f.integer()) out += std::to_string(f.get(config));
    else if (f.flag) out += config.*f.flag ? "true" : "false";
    else appendJsonString(out, config.*f.text);
    out += i + 1 < std::size(fields) ? ",\n" : "\n";
  }
  out += "}\n";
  return out;
}

Status saveSettings(const std::string& path, const settings& config) {
  const std::string text = settingsText(config);
  return atomicWrite(path, [&](OutputStream& out) {
    return out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  });
}

}  // namespace scrollcap
