#include "win/mp4_writer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "win/win_string.h"

namespace scrollcap::win {
namespace {

constexpr char missingMediaFoundation[] = "缺少 Windows Media Foundation（Windows N 版需要 Media Feature Pack）：%w";

std::atomic<const mediaFoundationProcs*> replaced{nullptr};

// Loaded once per process; the handles stay for its life.
Result<const mediaFoundationProcs*> systemProcs() {
  static std::mutex mutex;
  static std::optional<mediaFoundationProcs> loaded;
  static std::optional<Error> failure;
  std::lock_guard lock(mutex);
  if (loaded) return &*loaded;
  if (failure) return fail(*failure);
  auto load = [](const wchar_t* name) { return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); };
  HMODULE plat = load(L"mfplat.dll");
  HMODULE readwrite = plat ? load(L"mfreadwrite.dll") : nullptr;
  if (!plat || !readwrite) {
    failure = Error::wrap(missingMediaFoundation, Error(systemMessage(GetLastError())));
    return fail(*failure);
  }
  auto proc = [](HMODULE m, const char* name) { return reinterpret_cast<void*>(GetProcAddress(m, name)); };
  mediaFoundationProcs p{};
  p.startup = reinterpret_cast<decltype(p.startup)>(proc(plat, "MFStartup"));
  p.shutdown = reinterpret_cast<decltype(p.shutdown)>(proc(plat, "MFShutdown"));
  p.createMediaType = reinterpret_cast<decltype(p.createMediaType)>(proc(plat, "MFCreateMediaType"));
  p.createMemoryBuffer = reinterpret_cast<decltype(p.createMemoryBuffer)>(proc(plat, "MFCreateMemoryBuffer"));
  p.createSample = reinterpret_cast<decltype(p.createSample)>(proc(plat, "MFCreateSample"));
  p.createSinkWriter = reinterpret_cast<decltype(p.createSinkWriter)>(proc(readwrite, "MFCreateSinkWriterFromURL"));
  p.coInitialize = CoInitializeEx;
  p.coUninitialize = CoUninitialize;
  if (!p.startup || !p.shutdown || !p.createMediaType || !p.createMemoryBuffer || !p.createSample ||
      !p.createSinkWriter) {
    failure = Error::wrap(missingMediaFoundation, Error(systemMessage(ERROR_PROC_NOT_FOUND)));
    return fail(*failure);
  }
  loaded = p;
  return &*loaded;
}

Result<const mediaFoundationProcs*> procs() {
  if (const mediaFoundationProcs* table = replaced.load()) return table;
  return systemProcs();
}

// Releases a COM object on every way out.
template <class T>
struct released {
  T* p = nullptr;
  released() = default;
  released(const released&) = delete;
  released& operator=(const released&) = delete;
  ~released() {
    if (p) p->Release();
  }
};

std::optional<Error> setGUID(IMFMediaType* type, REFGUID key, REFGUID value) {
  return mfError("设置视频格式", type->SetGUID(key, value));
}
std::optional<Error> set32(IMFMediaType* type, REFGUID key, UINT32 value) {
  return mfError("设置视频属性", type->SetUINT32(key, value));
}
std::optional<Error> setPair(IMFMediaType* type, REFGUID key, UINT32 high, UINT32 low) {
  return mfError("设置视频尺寸或帧率", type->SetUINT64(key, (static_cast<UINT64>(high) << 32) | low));
}

// A video media type; the caller owns it.
Result<IMFMediaType*> videoMediaType(const mediaFoundationProcs& mf, int width, int height, int fps, REFGUID subtype,
                                     UINT32 bitrate) {
  released<IMFMediaType> type;
  if (auto e = mfError("创建视频格式", mf.createMediaType(&type.p))) return fail(*e);
  std::optional<Error> e = setGUID(type.p, MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (!e) e = setGUID(type.p, MF_MT_SUBTYPE, subtype);
  if (!e) e = set32(type.p, MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  if (!e && bitrate > 0) e = set32(type.p, MF_MT_AVG_BITRATE, bitrate);
  if (!e) e = setPair(type.p, MF_MT_FRAME_SIZE, static_cast<UINT32>(width), static_cast<UINT32>(height));
  if (!e) e = setPair(type.p, MF_MT_FRAME_RATE, static_cast<UINT32>(fps), 1);
  if (!e) e = setPair(type.p, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
  if (e) return fail(*e);
  return std::exchange(type.p, nullptr);
}

class mfVideoWriter final : public videoWriter {
 public:
  explicit mfVideoWriter(const mediaFoundationProcs& mf) : mf_(mf) {}
  ~mfVideoWriter() override { close(); }

  Status begin(const std::string& path, int width, int height, int fps) {
    const std::wstring url = winString(path);
    if (url.find(L'\0') != std::wstring::npos) return fail("路径中含有 NUL 字符");
    if (auto e = mfError("创建 MP4 文件", mf_.createSinkWriter(url.c_str(), nullptr, nullptr, &sink_))) return fail(*e);
    frameBytes_ = static_cast<DWORD>(static_cast<std::size_t>(width) * height * 3 / 2);
    auto output = videoMediaType(mf_, width, height, fps, MFVideoFormat_H264, videoBitrate(width, height, fps));
    if (!output) return fail(output.error());
    released<IMFMediaType> out;
    out.p = *output;
    if (auto e = mfError("添加 H.264 视频轨", sink_->AddStream(out.p, &stream_))) return fail(*e);
    auto input = videoMediaType(mf_, width, height, fps, MFVideoFormat_NV12, 0);
    if (!input) return fail(input.error());
    released<IMFMediaType> in;
    in.p = *input;
    if (auto e = mfError("连接视频编码器", sink_->SetInputMediaType(stream_, in.p, nullptr))) return fail(*e);
    if (auto e = mfError("开始写入 MP4", sink_->BeginWriting())) return fail(*e);
    return {};
  }

  Status write(std::span<const std::uint8_t> nv12, std::chrono::nanoseconds timestamp,
               std::chrono::nanoseconds duration) override {
    const auto length = static_cast<DWORD>(nv12.size());
    released<IMFMediaBuffer> buffer;
    if (auto e = mfError("分配视频帧", mf_.createMemoryBuffer(length, &buffer.p))) return fail(*e);
    BYTE* data = nullptr;
    if (auto e = mfError("访问视频帧", buffer.p->Lock(&data, nullptr, nullptr))) return fail(*e);
    std::memcpy(data, nv12.data(), nv12.size());
    if (auto e = mfError("提交视频帧缓冲区", buffer.p->Unlock())) return fail(*e);
    if (auto e = mfError("设置视频帧长度", buffer.p->SetCurrentLength(length))) return fail(*e);
    released<IMFSample> sample;
    if (auto e = mfError("创建视频样本", mf_.createSample(&sample.p))) return fail(*e);
    if (auto e = mfError("附加视频缓冲区", sample.p->AddBuffer(buffer.p))) return fail(*e);
    // Media Foundation counts in 100 ns units; the division truncates.
    if (auto e = mfError("设置视频时间戳", sample.p->SetSampleTime(timestamp.count() / 100))) return fail(*e);
    if (auto e = mfError("设置视频帧时长", sample.p->SetSampleDuration(duration.count() / 100))) return fail(*e);
    if (auto e = mfError("编码视频帧", sink_->WriteSample(stream_, sample.p))) return fail(*e);
    return {};
  }

  Status finalize() override {
    if (auto e = mfError("完成 MP4 文件", sink_ ? sink_->Finalize() : E_POINTER)) return fail(*e);
    return {};
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    if (sink_) {
      sink_->Release();
      sink_ = nullptr;
    }
    mf_.shutdown();
    mf_.coUninitialize();
  }

 private:
  const mediaFoundationProcs& mf_;
  IMFSinkWriter* sink_ = nullptr;
  DWORD stream_ = 0;
  DWORD frameBytes_ = 0;
  bool closed_ = false;
};

}  // namespace

scopedMediaFoundation::scopedMediaFoundation(const mediaFoundationProcs& table) : previous_(replaced.exchange(&table)) {}
scopedMediaFoundation::~scopedMediaFoundation() { replaced.store(previous_); }

std::optional<Error> mfError(const char* step, HRESULT result) {
  if (result >= 0) return std::nullopt;
  char text[160];
  std::snprintf(text, sizeof text, "%s失败（0x%08X）", step, static_cast<unsigned>(result));
  return Error(text);
}

UINT32 videoBitrate(int width, int height, int fps) {
  const long long bits = static_cast<long long>(width) * height * fps / 4;
  return static_cast<UINT32>(bits <= 750'000 ? 750'000 : bits);
}

Result<std::unique_ptr<videoWriter>> openVideoWriter(const std::string& path, int width, int height, int fps) {
  auto loaded = procs();
  if (!loaded) return fail(loaded.error());
  const mediaFoundationProcs& mf = **loaded;
  // A std::thread is its own system thread: COM and Media Foundation stay with it.
  if (auto e = mfError("初始化 Windows 录屏", mf.coInitialize(nullptr, COINIT_MULTITHREADED))) return fail(*e);
  if (auto e = mfError("启动视频编码器", mf.startup(MF_VERSION, MFSTARTUP_FULL))) {
    mf.coUninitialize();
    return fail(*e);
  }
  auto writer = std::make_unique<mfVideoWriter>(mf);
  if (auto begun = writer->begin(path, width, height, fps); !begun) {
    writer->close();
    return fail(begun.error());
  }
  return std::unique_ptr<videoWriter>(std::move(writer));
}

}  // namespace scrollcap::win
