// The MP4 writer against a fake Media Foundation: test-side sink writer, media types,
// buffers and samples behind the same procedure table the writer resolves. Every call is
// logged and any one of them can be made to fail, so the order, the values, the step
// names and the release of every object on every path are checked.
#include "win/mp4_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <string>
#include <vector>

#include "win/win_string.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using namespace std::chrono_literals;

// One global record that the fakes and the procedure table write to and the tests read afterwards.
// A test clears it with `ledger = {}` before its run and sets `failAt` only after that, since
// clearing puts it back to -1. The number of logged calls is also the index of the next one, so
// anything added to `calls` shifts which call `failAt` hits.
struct mfLedger {
  std::vector<std::string> calls;
  int failAt = -1;  // the call (0-based) that fails with E_FAIL
  int live = 0;     // fake objects not yet released
  int startups = 0, shutdowns = 0, coInits = 0, coUninits = 0;
  std::map<std::string, std::string> lastType;  // attributes of the media type set last
  std::vector<std::map<std::string, std::string>> types;
  std::vector<std::pair<LONGLONG, LONGLONG>> samples;  // time, duration of written samples
  // Bytes of the last written sample's buffer, copied because the buffer is gone by the time a
  // test looks.
  std::vector<std::uint8_t> lastFrame;
  std::wstring url;
};
mfLedger ledger;

// Logs a call; its result is E_FAIL when it is the one to fail.
HRESULT call(const std::string& name) {
  // The size before the push is this call's own index: with `failAt` 0 the very first call fails,
  // and -1 never matches. The failing call is logged as well, so a run stopped at index 5 by a
  // writer that then only cleans up has six entries before the cleanup calls.
  const bool failing = static_cast<int>(ledger.calls.size()) == ledger.failAt;
  ledger.calls.push_back(name);
  return failing ? E_FAIL : S_OK;
}

// Turns the known GUIDs into short names for the log and the attribute maps. A key outside this
// list becomes "?", so an unexpected attribute shows up as a difference from the expected calls
// instead of passing unseen.
std::string guidName(REFGUID g) {
  if (IsEqualGUID(g, MF_MT_MAJOR_TYPE)) return "major";
  if (IsEqualGUID(g, MF_MT_SUBTYPE)) return "subtype";
  if (IsEqualGUID(g, MF_MT_INTERLACE_MODE)) return "interlace";
  if (IsEqualGUID(g, MF_MT_AVG_BITRATE)) return "bitrate";
  if (IsEqualGUID(g, MF_MT_FRAME_SIZE)) return "size";
  if (IsEqualGUID(g, MF_MT_FRAME_RATE)) return "rate";
  if (IsEqualGUID(g, MF_MT_PIXEL_ASPECT_RATIO)) return "aspect";
  if (IsEqualGUID(g, MFMediaType_Video)) return "video";
  if (IsEqualGUID(g, MFVideoFormat_H264)) return "h264";
  if (IsEqualGUID(g, MFVideoFormat_NV12)) return "nv12";
  return "?";
}

// Reference counting shared by the fakes.
template <class Interface>
class counted : public Interface {
 public:
  counted() { ++ledger.live; }
  // Virtual because Release deletes through this class: the destructor of the derived fake has to
  // run too, or a sample would keep its buffer. An object counts as live from construction until
  // here.
  virtual ~counted() { --ledger.live; }
  // Clears the result and refuses every interface, so code under test can use a fake only through
  // the interface it was created as.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because `refs_` is gone once the object has deleted itself.
    // The count is a plain integer, so a fake must stay on one thread at a time.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at one for the creator: whoever receives the new object owes one Release and needs no
  // AddRef first.
  ULONG refs_ = 1;
};

// Every IMFAttributes method, unused ones answering E_NOTIMPL.
template <class Interface>
class attributes : public counted<Interface> {
 public:
  // The stubs make the class concrete and write nothing to the log, so calling one does not shift
  // the numbering that `failAt` relies on. E_NOTIMPL also differs from the injected E_FAIL, which
  // tells the two apart in an error text.
  HRESULT STDMETHODCALLTYPE GetItem(REFGUID, PROPVARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemType(REFGUID, MF_ATTRIBUTE_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareItem(REFGUID, REFPROPVARIANT, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Compare(IMFAttributes*, MF_ATTRIBUTES_MATCH_TYPE, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID, UINT64*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDouble(REFGUID, double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGUID(REFGUID, GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetString(REFGUID, LPWSTR, UINT32, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID, LPWSTR*, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBlob(REFGUID, UINT8*, UINT32, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID, UINT8**, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetItem(REFGUID, REFPROPVARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteAllItems() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override {
    // The value is stored before the outcome is decided, so it stays even when this call fails.
    // That is harmless here, as the tests compare values only from runs where nothing is made to
    // fail.
    values[guidName(key)] = std::to_string(value);
    return call("SetUINT32 " + guidName(key));
  }
  HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) override {
    // Media Foundation packs two 32-bit numbers into such an attribute, the first in the high
    // half. A frame size of 1920 by 1080 is therefore stored as "1920:1080" and a rate of 30
    // frames per second as "30:1".
    values[guidName(key)] = std::to_string(value >> 32) + ":" + std::to_string(value & 0xFFFFFFFFu);
    return call("SetUINT64 " + guidName(key));
  }
  HRESULT STDMETHODCALLTYPE SetDouble(REFGUID, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override {
    values[guidName(key)] = guidName(value);
    return call("SetGUID " + guidName(key));
  }
  HRESULT STDMETHODCALLTYPE SetString(REFGUID, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBlob(REFGUID, const UINT8*, UINT32) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockStore() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockStore() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCount(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32, GUID*, PROPVARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes*) override { return E_NOTIMPL; }

  // Public so that the sink can copy the whole map when a type is handed to it.
  std::map<std::string, std::string> values;
};

// Its whole state is the attribute map it inherits; the sink reads that map to record which format
// was asked for.
class fakeType final : public attributes<IMFMediaType> {
 public:
  HRESULT STDMETHODCALLTYPE GetMajorType(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRepresentation(GUID, LPVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID, LPVOID) override { return E_NOTIMPL; }
};

class fakeBuffer final : public counted<IMFMediaBuffer> {
 public:
  // The size is fixed here and the bytes start at zero.
  explicit fakeBuffer(DWORD size) : bytes(size) {}
  HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* max, DWORD* current) override {
    // Only the form without the two optional lengths is accepted. Asking for them returns
    // E_INVALIDARG before anything is logged, so the run fails with a code other than the injected
    // one.
    if (max || current) return E_INVALIDARG;
    *data = bytes.data();
    return call("Lock");
  }
  HRESULT STDMETHODCALLTYPE Unlock() override { return call("Unlock"); }
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override {
    // The length is checked through the log alone; `bytes` keeps the size it was created with.
    return call("SetCurrentLength " + std::to_string(length));
  }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD*) override { return E_NOTIMPL; }
  std::vector<BYTE> bytes;
};

class fakeSample final : public attributes<IMFSample> {
 public:
  // Gives back the reference AddBuffer took. Without it each written frame would leave its buffer
  // live and the tests' zero count would fail.
  ~fakeSample() override {
    if (buffer) buffer->Release();
  }
  HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG t) override {
    time = t;
    return call("SetSampleTime");
  }
  HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG d) override {
    duration = d;
    return call("SetSampleDuration");
  }
  HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD, IMFMediaBuffer**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer**) override { return E_NOTIMPL; }
  // A reference is taken only on success. After a failure `buffer` stays null, the destructor has
  // nothing to release, and the caller's own reference is the only one left. The sample has room
  // for one buffer, so this is to be called once per sample.
  HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* b) override {
    const HRESULT hr = call("AddBuffer");
    if (SUCCEEDED(hr)) {
      buffer = static_cast<fakeBuffer*>(b);
      buffer->AddRef();
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer*) override { return E_NOTIMPL; }
  fakeBuffer* buffer = nullptr;
  // A time or duration that was never set reaches the ledger as -1, which the expected samples do
  // not contain.
  LONGLONG time = -1, duration = -1;
};

class fakeSink final : public counted<IMFSinkWriter> {
 public:
  HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType* type, DWORD* index) override {
    // The cast holds because the procedure table creates media types as `fakeType` and nothing
    // else. The map is copied, so it outlives the type object. The output type comes through
    // AddStream first and lands in `types[0]`; the input type follows in `types[1]`.
    ledger.types.push_back(static_cast<fakeType*>(type)->values);
    *index = 7;
    // The index handed out is 7 and not 0, so the later "SetInputMediaType 7" and "WriteSample 7"
    // entries show that the writer passes back what it was given.
    return call("AddStream");
  }
  HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD index, IMFMediaType* type, IMFAttributes* params) override {
    ledger.types.push_back(static_cast<fakeType*>(type)->values);
    // Encoder parameters, if given, change the logged name, so the comparison with the expected
    // calls also checks that none are passed.
    return call("SetInputMediaType " + std::to_string(index) + (params ? " params" : ""));
  }
  HRESULT STDMETHODCALLTYPE BeginWriting() override { return call("BeginWriting"); }
  HRESULT STDMETHODCALLTYPE WriteSample(DWORD index, IMFSample* s) override {
    // Time, duration and bytes are read before the outcome is decided, so even a failing write
    // records its sample. The sample must already hold a buffer: a writer that went on after a
    // failed AddBuffer would dereference null here.
    auto* sample = static_cast<fakeSample*>(s);
    ledger.samples.emplace_back(sample->time, sample->duration);
    ledger.lastFrame = sample->buffer->bytes;
    return call("WriteSample " + std::to_string(index));
  }
  HRESULT STDMETHODCALLTYPE SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PlaceMarker(DWORD, LPVOID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Finalize() override { return call("Finalize"); }
  HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override { return E_NOTIMPL; }
};

// Creates `T` unless this call is the one to fail.
template <class T, class Out, class... Args>
HRESULT create(const std::string& name, Out** out, Args... args) {
  // The outcome comes first: a failing call constructs nothing, sets the result to null and leaves
  // the live count alone. The caller then has nothing to release for it.
  const HRESULT hr = call(name);
  *out = SUCCEEDED(hr) ? new T(args...) : nullptr;
  return hr;
}

// The lambdas capture nothing and reach the ledger as a global, so this one constant table serves
// every test. Arguments worth checking are built into the logged name.
const mediaFoundationProcs fakeProcs{
    .startup = [](ULONG version, DWORD flags) -> HRESULT {
      const HRESULT hr = call("MFStartup " + std::to_string(version) + " " + std::to_string(flags));
      // Only a successful start is counted, as the comparison adds 0 or 1. Equal totals then mean
      // that a successful start is matched by a shutdown and a failed one is not.
      ledger.startups += SUCCEEDED(hr);
      return hr;
    },
    .shutdown = []() -> HRESULT {
      // Logged directly and not through `call`, so `failAt` cannot make it fail, though it still
      // takes up an index in the log.
      ++ledger.shutdowns;
      ledger.calls.push_back("MFShutdown");
      return S_OK;
    },
    .createMediaType = [](IMFMediaType** t) -> HRESULT { return create<fakeType>("MFCreateMediaType", t); },
    .createMemoryBuffer = [](DWORD n, IMFMediaBuffer** b) -> HRESULT {
      return create<fakeBuffer>("MFCreateMemoryBuffer " + std::to_string(n), b, n);
    },
    .createSample = [](IMFSample** s) -> HRESULT { return create<fakeSample>("MFCreateSample", s); },
    .createSinkWriter = [](LPCWSTR url, IMFByteStream* stream, IMFAttributes* attributes,
                           IMFSinkWriter** w) -> HRESULT {
      ledger.url = url;
      // The file is to be made from the URL alone. A stream or attributes are refused without a
      // log entry, and the run ends with E_INVALIDARG.
      if (stream || attributes) return E_INVALIDARG;
      return create<fakeSink>("MFCreateSinkWriterFromURL", w);
    },
    .coInitialize = [](LPVOID reserved, DWORD flags) -> HRESULT {
      const HRESULT hr = call("CoInitializeEx " + std::to_string(flags) + (reserved ? " reserved" : ""));
      // Counted on success only, as COM asks for one CoUninitialize per successful CoInitializeEx
      // and none after a failed one.
      ledger.coInits += SUCCEEDED(hr);
      return hr;
    },
    .coUninitialize =
        []() {
          ++ledger.coUninits;
          ledger.calls.push_back("CoUninitialize");
        },
};

// A whole recording of two frames; the first error, if any.
std::optional<Error> runWriter(int width, int height, int fps, const std::string& path = "C:\\视频\\recording.mp4") {
  // If opening fails there is no writer to close, so whatever was created up to then has to be
  // released by `openVideoWriter` itself. The failing runs check this through the ledger.
  auto writer = openVideoWriter(path, width, height, fps);
  if (!writer) return writer.error();
  // NV12 takes one byte of brightness per pixel and half as much again for colour: 32 × 32 × 3 / 2
  // = 1536, the buffer size in the expected calls. The cast comes first so the product is computed
  // in `size_t`.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3 / 2, 0x5A);
  std::optional<Error> e;
  if (auto w = (*writer)->write(frame, 0ns, 33'333'333ns); !w) e = w.error();
  if (!e) {
    // The second frame differs from the first in one byte, so the ledger's last frame shows that
    // the new content was passed on.
    frame[0] = 0x11;
    if (auto w = (*writer)->write(frame, 33'333'333ns, 1'999'999ns); !w) e = w.error();
  }
  if (!e) {
    // Finalizing happens only after both writes succeeded, while the close below runs on every
    // path once the writer is open. The first error is the one returned; nothing later overwrites
    // it.
    if (auto f = (*writer)->finalize(); !f) e = f.error();
  }
  (*writer)->close();
  return e;
}

// The exact log of a 32 × 32 recording at 30 frames per second, used twice: as the expected
// result, and as the list of calls to fail, where a position is also the value for `failAt`.
// Position 3, for instance, fails the creation of the output type. A change in the writer's calls
// or their order has to be made here too.
const std::vector<std::string> wholeRun{
    "CoInitializeEx 0", "MFStartup 131184 0", "MFCreateSinkWriterFromURL",
    // The H.264 output type, with a bitrate.
    "MFCreateMediaType", "SetGUID major", "SetGUID subtype", "SetUINT32 interlace", "SetUINT32 bitrate",
    "SetUINT64 size", "SetUINT64 rate", "SetUINT64 aspect", "AddStream",
    // The NV12 input type, without one.
    "MFCreateMediaType", "SetGUID major", "SetGUID subtype", "SetUINT32 interlace", "SetUINT64 size", "SetUINT64 rate",
    "SetUINT64 aspect", "SetInputMediaType 7", "BeginWriting",
    // Two frames.
    "MFCreateMemoryBuffer 1536", "Lock", "Unlock", "SetCurrentLength 1536", "MFCreateSample", "AddBuffer",
    "SetSampleTime", "SetSampleDuration", "WriteSample 7", "MFCreateMemoryBuffer 1536", "Lock", "Unlock",
    "SetCurrentLength 1536", "MFCreateSample", "AddBuffer", "SetSampleTime", "SetSampleDuration", "WriteSample 7",
    "Finalize", "MFShutdown", "CoUninitialize"};

// Finds the user-facing step for a logged call. Matching is by prefix because entries carry
// arguments, as in "MFCreateMemoryBuffer 1536". No prefix in the table begins another, so the
// order of the rows does not matter.
const char* stepOf(const std::string& call) {
  static const std::pair<const char*, const char*> steps[] = {{"CoInitializeEx", "初始化 Windows 录屏"},
                                                              {"MFStartup", "启动视频编码器"},
                                                              {"MFCreateSinkWriterFromURL", "创建 MP4 文件"},
                                                              {"MFCreateMediaType", "创建视频格式"},
                                                              {"SetGUID", "设置视频格式"},
                                                              {"SetUINT32", "设置视频属性"},
                                                              {"SetUINT64", "设置视频尺寸或帧率"},
                                                              {"AddStream", "添加 H.264 视频轨"},
                                                              {"SetInputMediaType", "连接视频编码器"},
                                                              {"BeginWriting", "开始写入 MP4"},
                                                              {"MFCreateMemoryBuffer", "分配视频帧"},
                                                              {"Lock", "访问视频帧"},
                                                              {"Unlock", "提交视频帧缓冲区"},
                                                              {"SetCurrentLength", "设置视频帧长度"},
                                                              {"MFCreateSample", "创建视频样本"},
                                                              {"AddBuffer", "附加视频缓冲区"},
                                                              {"SetSampleTime", "设置视频时间戳"},
                                                              {"SetSampleDuration", "设置视频帧时长"},
                                                              {"WriteSample", "编码视频帧"},
                                                              {"Finalize", "完成 MP4 文件"}};
  for (auto [prefix, step] : steps)
    if (call.starts_with(prefix)) return step;
  // Null is the answer for the two shutdown entries, which have no step because they cannot fail.
  return nullptr;
}

TEST(Mp4Writer, CallOrderAndValuesOfAWholeRecording) {
  ledger = {};
  scopedMediaFoundation scoped(fakeProcs);
  const auto e = runWriter(32, 32, 30);
  // The message after `<<` is evaluated only when the assertion fails, so `e->text()` is never
  // reached on an empty optional.
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(ledger.calls, wholeRun);
  EXPECT_EQ(ledger.url, L"C:\\视频\\recording.mp4");
  ASSERT_EQ(ledger.types.size(), 2u);
  // The maps are compared whole, so an extra attribute fails as surely as a missing one. The
  // bitrate is the lower bound: a frame this small would otherwise get far less than 750000.
  EXPECT_EQ(ledger.types[0], (std::map<std::string, std::string>{{"major", "video"},
                                                                 {"subtype", "h264"},
                                                                 {"interlace", "2"},
                                                                 {"bitrate", "750000"},
                                                                 {"size", "32:32"},
                                                                 {"rate", "30:1"},
                                                                 {"aspect", "1:1"}}));
  EXPECT_EQ(ledger.types[1], (std::map<std::string, std::string>{{"major", "video"},
                                                                 {"subtype", "nv12"},
                                                                 {"interlace", "2"},
                                                                 {"size", "32:32"},
                                                                 {"rate", "30:1"},
                                                                 {"aspect", "1:1"}}));
  // 100 ns units, truncated.
  EXPECT_EQ(ledger.samples, (std::vector<std::pair<LONGLONG, LONGLONG>>{{0, 333333}, {333333, 19999}}));
  EXPECT_EQ(ledger.lastFrame.at(0), 0x11) << "the frame's bytes are copied";
  // Checked after `runWriter` has returned, when the writer itself is destroyed too, so references
  // it held to the end are included.
  EXPECT_EQ(ledger.live, 0);
  EXPECT_EQ(ledger.startups, ledger.shutdowns);
  EXPECT_EQ(ledger.coInits, ledger.coUninits);
}

TEST(Mp4Writer, BitrateAndFrameSize) {
  struct Case {
    int width, height, fps;
    UINT32 bitrate;
  };
  // The expected values fit a quarter of a bit per pixel and frame with a floor of 750000. 1920 ×
  // 1080 × 30 / 4 gives 15552000, while 300 × 500 × 10 / 4 would be 375000 and is raised to the
  // floor.
  for (const Case& c : {Case{32, 32, 10, 750'000}, Case{1920, 1080, 30, 15'552'000}, Case{3840, 2160, 60, 124'416'000},
                        Case{1000, 600, 10, 1'500'000}, Case{300, 500, 10, 750'000}}) {
    EXPECT_EQ(videoBitrate(c.width, c.height, c.fps), c.bitrate) << c.width << "×" << c.height << "@" << c.fps;
  }
  ledger = {};
  scopedMediaFoundation scoped(fakeProcs);
  ASSERT_FALSE(runWriter(1920, 1080, 60));
  EXPECT_EQ(ledger.types[0]["size"], "1920:1080");
  EXPECT_EQ(ledger.types[0]["rate"], "60:1");
  // Twice the frame rate of the 1080p case above gives twice its bitrate: 1920 × 1080 × 60 / 4 =
  // 31104000.
  EXPECT_EQ(ledger.types[0]["bitrate"], "31104000");
}

TEST(Mp4Writer, EveryFailingStepIsNamedAndReleasesEverything) {
  // Each call of a whole recording fails in turn (the shutdown calls cannot fail).
  for (std::size_t i = 0; i < wholeRun.size(); ++i) {
    const char* step = stepOf(wholeRun[i]);
    if (!step) continue;
    SCOPED_TRACE(std::to_string(i) + " " + wholeRun[i]);
    // A fresh ledger per round, because leftover calls would shift the index at which the failure
    // is injected.
    ledger = {};
    ledger.failAt = static_cast<int>(i);
    scopedMediaFoundation scoped(fakeProcs);
    const auto e = runWriter(32, 32, 30);
    ASSERT_TRUE(e);
    // The text joins the step, the word for failure and the result in hexadecimal; 0x80004005 is
    // the E_FAIL that `call` returns.
    EXPECT_EQ(e->text(), std::string(step) + "失败（0x80004005）");
    EXPECT_EQ(ledger.live, 0) << "an object was not released";
    // With MFStartup failing, both these counts must be zero while the COM pair below is one each.
    // With a later failure all four are one.
    EXPECT_EQ(ledger.startups, ledger.shutdowns);
    EXPECT_EQ(ledger.coInits, ledger.coUninits);
    if (i == 0) {
      // A CoUninitialize after the failed start would be logged as a second call, so this also
      // rules out an unbalanced one.
      EXPECT_EQ(ledger.calls.size(), 1u) << "nothing after a failed CoInitializeEx";
    }
  }
}

TEST(Mp4Writer, MfErrorFormatsTheStepAndTheResult) {
  EXPECT_TRUE(mfCheck("x", S_OK));
  // S_FALSE is a success code, which CoInitializeEx returns on a thread where COM is already
  // initialized, so it must not be turned into an error.
  EXPECT_TRUE(mfCheck("x", S_FALSE));
  // The literal is unsigned and above the range of the signed HRESULT, hence the cast.
  EXPECT_EQ(mfCheck("创建 MP4 文件", static_cast<HRESULT>(0x80070057)).error().text(),
            "创建 MP4 文件失败（0x80070057）");
  EXPECT_EQ(mfCheck("初始化 Windows 录屏", RPC_E_CHANGED_MODE).error().text(), "初始化 Windows 录屏失败（0x80010106）");
}

TEST(Mp4Writer, TheSystemsWriter) {
  // The real Media Foundation, on a thread of its own in the multithreaded apartment.
  const std::wstring folder = testing::tempPath(L"scrollcap-mp4-" + std::to_wstring(GetCurrentProcessId()));
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"\\recording.mp4";
  std::optional<Error> failure;
  // A new thread has no COM apartment yet, so the writer's choice cannot clash with one made
  // earlier on the test's thread. `failure` is written there and read only after the join, which
  // needs no lock.
  std::thread t([&] { failure = runWriter(64, 48, 15, utf8String(file)); });
  t.join();
  if (testing::underWine()) {
    // Known Wine gap: its sink writer cannot make an MP4; the failure is clean and named.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "创建 MP4 文件失败（0x80070057）");
  } else {
    EXPECT_FALSE(failure) << failure->text();
  }
  // The result is ignored because there may be no file, as when the sink writer could not be
  // created.
  DeleteFileW(file.c_str());
  // Windows removes only an empty folder, so this fails if a file is left behind or the recording
  // could not be deleted because it was still open.
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "something was left in the folder";
}

}  // namespace
}  // namespace scrollcap::win
