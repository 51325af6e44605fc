/*
 * Checks how settings are written to and read from their JSON file, working in a temporary
 * directory. settingsText() fixes the exact bytes, saveSettings() writes them, and loadSettings()
 * returns a value together with an optional error. A file that is refused gives the caller's
 * defaults as a whole, and the error says why. Smaller faults, such as an unsupported frame rate
 * or a recording key already taken, are mended without an error. The load table holds these cases,
 * each row giving the file's bytes and the expected outcome.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "core/fs/path.h"
#include "temp_dir.h"

namespace scrollcap {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The whole error text for files that decode but hold a value that isn't allowed. LoadTable uses
// it to tell them from undecodable files, whose errors must read differently.
constexpr const char* invalidOptions = "设置文件中包含无效选项";

#ifdef _WIN32
const std::string downloads = "C:\\Users\\用户\\Downloads";
const std::vector<std::string> absoluteDirectories = {"D:\\截图", "\\\\server\\share\\截图", "c:/pictures"};
// \Pictures lacks a drive and C:Pictures lacks a root, so on Windows both depend on the current
// drive or directory and are refused.
const std::vector<std::string> relativeDirectories = {"Pictures", "\\Pictures", "C:Pictures", ".\\截图", ""};
#else
const std::string downloads = "/home/用户/Downloads";
const std::vector<std::string> absoluteDirectories = {"/srv/截图", "/"};
// ~ is expanded by a shell, not by the file system, and a drive letter has no meaning here, so
// both count as relative names.
const std::vector<std::string> relativeDirectories = {"Pictures", "./截图", "~/Pictures", "C:\\Pictures", ""};
#endif

// JSON text of a string, made by a library other than the one under test.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

class TempDirectory : public testing::TempDirTest {
 protected:
  // Goes through a real file, so reading it is tested along with decoding. The string_view carries
  // its length, which lets rows with NUL bytes reach the file complete.
  loadedSettings loadText(std::string_view bytes) {
    const std::string file = path("settings.json");
    put(file, bytes);
    return loadSettings(file, defaultSettings(downloads));
  }
};

using Settings = TempDirectory;

// Only the directory comes from the caller. The load table builds on these values: a rate of 25
// must come back as 15, and a videoKey of Ctrl+Alt+S clashes with the default scrollcap key.
TEST(SettingsDefaults, AreTheDocumentedOnes) {
  const settings d = defaultSettings(downloads);
  EXPECT_EQ(d.Selection, windowMode);
  EXPECT_EQ(d.Output, saveOnly);
  EXPECT_EQ(d.Directory, downloads);
  EXPECT_EQ(d.ScreenshotKey, "Ctrl+Alt+L");
  EXPECT_EQ(d.ScrollcapKey, "Ctrl+Alt+S");
  EXPECT_EQ(d.VideoKey, "Ctrl+Alt+R");
  EXPECT_EQ(d.VideoFPS, 15);
  EXPECT_EQ(d.Scroll, automaticScrollDirection);
  EXPECT_EQ(d.PinKey, "Ctrl+Alt+P");
}

// Validity is membership in a list, not a range: 24 and 25 lie between offered rates and are still
// refused.
TEST(RecordingRates, OnlyTheFourOfferedRatesAreValid) {
  for (std::int64_t fps : {10, 15, 30, 60}) EXPECT_TRUE(validRecordingFPS(fps)) << fps;
  for (std::int64_t fps : {0, -15, 1, 24, 25, 59, 120}) EXPECT_FALSE(validRecordingFPS(fps)) << fps;
}

TEST(SettingsText, IsTheExactFileFormat) {
  // Magnifier is not named here and so is written with its default, false.
  const settings s{
      .Selection = regionMode,
      .Output = saveAndCopy,
      .Directory = "C:\\用户\\图片 & <截图>",
      .ScreenshotKey = "Ctrl+Alt+\"",
      .ScrollcapKey = "Ctrl+\\",
      .VideoKey = "a\tb\nc\x01",
      .VideoFPS = 60,
      .Scroll = manualDown,
      .Annotate = true,
      .PinKey = "Ctrl+Shift+P",
  };
  EXPECT_EQ(settingsText(s), R"json({
  "selection": 1,
  "output": 2,
  "directory": "C:\\用户\\图片 \u0026 \u003c截图\u003e",
  "screenshotKey": "Ctrl+Alt+\"",
  "scrollcapKey": "Ctrl+\\",
  "videoKey": "a\tb\nc\u0001",
  "videoFPS": 60,
  "scroll": 2,
  "Annotate": true,
  "Magnifier": false,
  "PinKey": "Ctrl+Shift+P"
}
)json");
}

// Values go through VideoKey, which settingsText() writes without checking that it names a key.
// Bytes that are not UTF-8 are replaced one by one: FF, C0 and AF give three U+FFFD, each written
// as EF BF BD. The s suffix keeps the leading NUL, which would otherwise end the string.
TEST(SettingsText, StringEscapes) {
  struct Case {
    const char* label;
    std::string value;
    std::string written;
  };
  // clang-format off
  const Case cases[] = {
      {"plain", "Ctrl+Alt+L", R"("Ctrl+Alt+L")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"html characters", "&<>", R"("\u0026\u003c\u003e")"},
      {"line breaks and tab", "\r\n\t", R"("\r\n\t")"},
      {"other control characters", "\x00\x1f\x7f"s, "\"\\u0000\\u001f\x7f\""},
      {"non-ASCII passes through", "截图 é \U0001F600", "\"截图 é \U0001F600\""},
      {"malformed UTF-8 becomes U+FFFD", "a\xFF\xC0\xAF" "b", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\""},
      {"empty", "", R"("")"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    settings s = defaultSettings(downloads);
    s.VideoKey = c.value;
    const std::string text = settingsText(s);
    // The indent before and the comma after tie the match to the whole line, so stray text around
    // the value fails.
    EXPECT_NE(text.find("\n  \"videoKey\": " + c.written + ",\n"), std::string::npos) << text;
    // Whatever we write, a JSON reader takes back as the same text (after the repair).
    if (c.label != std::string("malformed UTF-8 becomes U+FFFD")) {
      EXPECT_EQ(nlohmann::json::parse(text).at("videoKey").get<std::string>(), c.value);
    }
  }
}

TEST_F(Settings, SaveThenLoadGivesTheSameSettings) {
  // Has to be absolute, since loading rejects a relative directory and would give the defaults
  // back.
  settings odd = defaultSettings(absoluteDirectories[0]);
  odd.Selection = regionMode;
  odd.Output = copyOnly;
  odd.ScreenshotKey = "Ctrl+Shift+\"&<>\\";
  odd.ScrollcapKey = "Alt+\x01\t\n截"s;
  odd.VideoKey = "";
  odd.VideoFPS = 10;
  odd.Scroll = automaticDown;
  odd.PinKey = "";
  settings pinned = defaultSettings(downloads);
  pinned.PinKey = "Win+Alt+F9";
  for (const settings& s : {defaultSettings(downloads), odd, pinned}) {
    // The parent directories don't exist in the first round, so saving has to create them. Later
    // rounds overwrite the same file, and the comparison of bytes shows that nothing of the old
    // text remains.
    const std::string file = path("配置/ScrollcapTool/settings.json");
    const Status saved = saveSettings(file, s);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(read(file), settingsText(s));
    // The fallback names another directory than the saved settings, so a directory that wasn't
    // read from the file would show.
    const loadedSettings back = loadSettings(file, defaultSettings("/elsewhere"));
    // The message after << is evaluated only if the check fails, so an unset error is not
    // dereferenced.
    EXPECT_FALSE(back.error) << back.error->text();
    EXPECT_EQ(back.value, s);
  }
}

TEST_F(Settings, MissingFileGivesTheDefaultsWithoutAnError) {
  // A missing file is no fault, whether or not its directory exists.
  for (const char* missing : {"settings.json", "no-such-directory/settings.json"}) {
    const loadedSettings got = loadSettings(path(missing), defaultSettings(downloads));
    EXPECT_EQ(got.value, defaultSettings(downloads)) << missing;
    EXPECT_FALSE(got.error) << missing;
  }
}

// Unlike a missing file, something that exists but can't be read is reported, with the path in the
// text.
TEST_F(Settings, UnreadableFileGivesTheDefaultsAndTheError) {
  fs::create_directories(fsPath(path("settings.json")));  // a directory cannot be read as a file
  const loadedSettings got = loadSettings(path("settings.json"), defaultSettings(downloads));
  EXPECT_EQ(got.value, defaultSettings(downloads));
  ASSERT_TRUE(got.error);
  EXPECT_NE(got.error->text().find(path("settings.json")), std::string::npos) << got.error->text();
}

// A file counts as a whole: {"videoFPS": 30, "Output": "x"} gives the default 15, not 30. An
// unsupported rate is mended to 15, and a recording or pin key whose combination is taken is
// cleared. Combinations are compared by meaning, so Alt+Control+S equals Ctrl+Alt+S. Names match
// in any letter case, and the last duplicate wins.
TEST_F(Settings, LoadTable) {
  // rejected means sound JSON with a value that isn't allowed; undecodable covers broken JSON,
  // wrong types and oversized files. -9223372036854775808 fits into 64 bits and is rejected as a
  // selection, while one less doesn't fit and is undecodable.
  enum Outcome { loaded, rejected, undecodable };
  struct Case {
    std::string label;
    std::string file;
    Outcome outcome;
    // Turns the defaults into the expected settings of a loaded row. Left out, it changes nothing
    // and the row expects the defaults.
    std::function<void(settings&)> expect = [](settings&) {};
  };
  // Deep enough to exhaust the stack of a reader that calls itself once per bracket. Closed and
  // under an unknown key it must be skipped; unclosed, or as the value of output, it is
  // undecodable.
  const std::string deep(100000, '[');
  const std::string deepClosed = deep + std::string(100000, ']');
  // clang-format off
  std::vector<Case> cases = {
      {"empty object", "{}", loaded},
      {"only the frame rate", R"({"videoFPS": 30})", loaded, [](settings& s) { s.VideoFPS = 30; }},
      {"unsupported frame rate becomes 15", R"({"selection": 1, "videoFPS": 25})", loaded,
       [](settings& s) { s.Selection = regionMode; }},
      {"negative frame rate becomes 15", R"({"videoFPS": -30})", loaded},
      {"video key equal to the screenshot key up to case",
       R"({"screenshotKey": "Ctrl+Shift+A", "videoKey": "ctrl+SHIFT+a"})", loaded,
       [](settings& s) { s.ScreenshotKey = "Ctrl+Shift+A", s.VideoKey = ""; }},
      {"video key equal to the default scrollcap key", R"({"videoKey": "CTRL+ALT+S"})", loaded,
       [](settings& s) { s.VideoKey = ""; }},
      {"video key naming the scrollcap combination with its modifiers in another order",
       R"({"videoKey": "Alt+Control+S"})", loaded, [](settings& s) { s.VideoKey = ""; }},
      {"empty video key", R"({"videoKey": ""})", loaded, [](settings& s) { s.VideoKey = ""; }},
      {"equal screenshot and scrollcap keys are not checked here",
       R"({"screenshotKey": "Ctrl+Q", "scrollcapKey": "ctrl+q"})", loaded,
       [](settings& s) { s.ScreenshotKey = "Ctrl+Q", s.ScrollcapKey = "ctrl+q"; }},
      {"keys in other letter case", R"({"VideoFPS": 60, "SELECTION": 1, "Output": 2, "sCROLL": 0})", loaded,
       [](settings& s) { s.VideoFPS = 60, s.Selection = regionMode, s.Output = saveAndCopy, s.Scroll = automaticDown; }},
      {"same key twice in different case: the last wins", R"({"videoFPS": 10, "VIDEOFPS": 30})", loaded,
       [](settings& s) { s.VideoFPS = 30; }},
      {"unknown keys of any type are ignored, as an older version ignores the switches",
       R"({"theme": "dark", "x": [1, {"y": null}], "n": 1.5, "on": true, "scroll": 3})",
       loaded, [](settings& s) { s.Scroll = manualUp; }},
      {"deep nesting under an unknown key", R"({"extra": )" + deepClosed + R"(, "scroll": 2})", loaded,
       [](settings& s) { s.Scroll = manualDown; }},
      {"byte order mark, as some editors write", "\xEF\xBB\xBF{\"scroll\": 1}", loaded,
       [](settings& s) { s.Scroll = automaticUp; }},
      {"highest values in range", R"({"selection": 1, "output": 2, "scroll": 4})", loaded,
       [](settings& s) { s.Selection = regionMode, s.Output = saveAndCopy, s.Scroll = automaticScrollDirection; }},

      {"the editor and the magnifier on, in any case", R"({"annotate": true, "MAGNIFIER": true})", loaded,
       [](settings& s) { s.Annotate = true, s.Magnifier = true; }},
      {"the editor off as written", R"({"Annotate": false, "scroll": 1})", loaded,
       [](settings& s) { s.Scroll = automaticUp; }},
      {"a file of an older version, without the pin key, pins with the default",
       R"({"selection": 1, "videoKey": "Ctrl+Alt+V"})", loaded,
       [](settings& s) { s.Selection = regionMode, s.VideoKey = "Ctrl+Alt+V"; }},
      {"the pin key in any case", R"({"pinkey": "Win+Shift+T"})", loaded, [](settings& s) { s.PinKey = "Win+Shift+T"; }},
      {"no pin key", R"({"PinKey": ""})", loaded, [](settings& s) { s.PinKey = ""; }},
      {"pin key naming the screenshot combination", R"({"PinKey": "ctrl+alt+l"})", loaded,
       [](settings& s) { s.PinKey = ""; }},
      {"pin key naming the recording combination", R"({"videoKey": "Ctrl+Alt+V", "PinKey": "Alt+Ctrl+V"})", loaded,
       [](settings& s) { s.VideoKey = "Ctrl+Alt+V", s.PinKey = ""; }},
      {"pin key and a cleared recording key", R"({"videoKey": "", "PinKey": "Ctrl+Alt+R"})", loaded,
       [](settings& s) { s.VideoKey = "", s.PinKey = "Ctrl+Alt+R"; }},

      {"scroll 5", R"({"scroll": 5})", rejected},
      {"scroll -1", R"({"scroll": -1})", rejected},
      {"output -1", R"({"output": -1})", rejected},
      {"output 3", R"({"output": 3})", rejected},
      {"selection 2", R"({"selection": 2})", rejected},
      {"smallest integer", R"({"selection": -9223372036854775808})", rejected},
      {"empty screenshot key", R"({"screenshotKey": ""})", rejected},
      {"empty scrollcap key", R"({"scrollcapKey": "", "videoFPS": 30})", rejected},

      {"string for an integer", R"({"output": "1"})", undecodable},
      {"fraction for an integer", R"({"selection": 0.5})", undecodable},
      {"integral fraction for an integer", R"({"selection": 1.0})", undecodable},
      {"exponent for an integer", R"({"videoFPS": 3e1})", undecodable},
      {"integer above the 64-bit range", R"({"videoFPS": 9223372036854775808})", undecodable},
      {"integer below the 64-bit range", R"({"videoFPS": -9223372036854775809})", undecodable},
      {"boolean for an integer", R"({"output": true})", undecodable},
      {"number for a switch", R"({"Annotate": 1})", undecodable},
      {"string for a switch", R"({"Magnifier": "true"})", undecodable},
      {"null for an integer", R"({"output": null})", undecodable},
      {"null for a string", R"({"directory": null})", undecodable},
      {"number for a string", R"({"screenshotKey": 5})", undecodable},
      {"switch for the pin key", R"({"PinKey": true})", undecodable},
      {"array for a string", R"({"screenshotKey": ["Ctrl+A"]})", undecodable},
      {"object for an integer", R"({"output": {}})", undecodable},
      {"a wrong type after valid keys", R"({"videoFPS": 30, "Output": "x"})", undecodable},
      {"top level array", "[]", undecodable},
      {"top level number", "42", undecodable},
      {"top level string", R"("settings")", undecodable},
      {"top level null", "null", undecodable},
      {"empty file", "", undecodable},
      {"only white space", " \n\t", undecodable},
      {"truncated after a member", R"({"selection": 0,)", undecodable},
      {"truncated inside a string", R"({"directory": "/sr)", undecodable},
      {"trailing content", R"({} {})", undecodable},
      {"single quotes", R"({'selection': 1})", undecodable},
      {"comment", "{/* c */}", undecodable},
      {"binary garbage", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe"s, undecodable},
      {"NUL inside the object", "{\"scroll\": 1\0}"s, undecodable},
      {"invalid UTF-8 in a value", "{\"directory\": \"/\xFF\xFE\"}", undecodable},
      {"overlong UTF-8 in a key", "{\"\xC0\xAF\": 1}", undecodable},
      {"100000 unclosed arrays", deep, undecodable},
      {"100000 nested arrays", deepClosed, undecodable},
      {"deep nesting under a known key", R"({"output": )" + deepClosed + "}", undecodable},
      {"larger than 1 MiB", R"({"extra": ")" + std::string(2 << 20, 'a') + R"("})", undecodable},
  };
  // clang-format on
  for (const std::string& dir : absoluteDirectories)
    cases.push_back({"absolute directory " + dir, R"({"directory": )" + quoted(dir) + "}", loaded,
                     [dir](settings& s) { s.Directory = dir; }});
  // quoted() escapes the backslashes, so the JSON is sound and the refusal must come from the
  // check of the directory.
  for (const std::string& dir : relativeDirectories)
    cases.push_back({"relative directory '" + dir + "'", R"({"directory": )" + quoted(dir) + "}", rejected});
  // Escaped as \u0000 in the file; Windows would read the path only up to it.
  for (const std::string& tail : {"\0hidden"s, "\0"s})
    cases.push_back({"NUL in the directory, " + std::to_string(tail.size()) + " bytes from the end",
                     R"({"directory": )" + quoted(absoluteDirectories[0] + tail) + "}", rejected});

  const settings defaults = defaultSettings(downloads);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const loadedSettings got = loadText(c.file);
    settings want = defaults;
    // For the other outcomes want stays at the defaults, so the next check also shows that no part
    // of a refused file gets through.
    if (c.outcome == loaded) c.expect(want);
    EXPECT_EQ(got.value, want);
    switch (c.outcome) {
      case loaded: EXPECT_FALSE(got.error) << got.error->text(); break;
      case rejected:
        ASSERT_TRUE(got.error);
        EXPECT_EQ(got.error->text(), invalidOptions);
        break;
      case undecodable:
        ASSERT_TRUE(got.error);
        // Only the difference is checked, which leaves the wording of decoding errors free.
        EXPECT_NE(got.error->text(), invalidOptions);
        break;
    }
  }
}

TEST_F(Settings, OversizedFileErrorSaysSo) {
  // 1,048,577 bytes, one over 1 MiB. White space alone is undecodable at any size, so the text has
  // to show that the size was the cause.
  const loadedSettings got = loadText(std::string((1 << 20) + 1, ' '));
  ASSERT_TRUE(got.error);
  EXPECT_NE(got.error->text().find("过大"), std::string::npos) << got.error->text();
}

TEST_F(Settings, SaveIntoADirectoryThatCannotBeMadeIsAnError) {
  // A plain file stands where the directory would have to be, so creating it must fail. The
  // failure comes back as a Status, and the file in the way keeps its content.
  put(path("blocker"), "");
  const Status s = saveSettings(path("blocker/settings.json"), defaultSettings(downloads));
  EXPECT_FALSE(s);
  EXPECT_EQ(read(path("blocker")), "");
}

}  // namespace
}  // namespace scrollcap
