/*
 * Encodes NV12 frames to an H.264 MP4 through a table of Media Foundation procedures.
 * openVideoWriter picks the table, starts COM and then Media Foundation, and hands both to an
 * mfVideoWriter, whose begin() sets up the sink. After that the caller sends frames through
 * write(), calls finalize() to complete the file, and close() to undo the start-up in reverse.
 * HRESULTs pass through mfCheck, which turns a failure into a message naming the step.
 */
#include "win/mp4_writer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "win/handle.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

constexpr char missingMediaFoundation[] = "缺少 Windows Media Foundation（Windows N 版需要 Media Feature Pack）：%w";

std::atomic<const mediaFoundationProcs*> replaced{nullptr};

// Loaded once per process; the handles stay for its life.
Result<const mediaFoundationProcs*> loadMediaFoundation() {
  static std::mutex mutex;
  static std::optional<mediaFoundationProcs> loaded;
  static std::optional<Error> failure;
  // The lock covers the whole load, so two threads cannot both fill the table. A failure is
  // remembered as well: later calls return the same error without trying the DLLs again.
  std::lock_guard lock(mutex);
  if (loaded) return &*loaded;
  if (failure) return fail(*failure);
  auto load = [](const wchar_t* name) { return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); };
  HMODULE plat = load(L"mfplat.dll");
  // Tried only once mfplat.dll is in, so the GetLastError below belongs to the load that failed.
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

Result<const mediaFoundationProcs*> mediaFoundation() {
  // A replacement table is used without touching the DLLs. The choice is made once per writer,
  // which then keeps its table.
  if (const mediaFoundationProcs* table = replaced.load()) return table;
  return loadMediaFoundation();
}

Status setGUID(IMFMediaType* type, REFGUID key, REFGUID value) {
  return mfCheck("设置视频格式", type->SetGUID(key, value));
}
Status set32(IMFMediaType* type, REFGUID key, UINT32 value) {
  return mfCheck("设置视频属性", type->SetUINT32(key, value));
}
Status setPair(IMFMediaType* type, REFGUID key, UINT32 high, UINT32 low) {
  // Media Foundation packs pairs into one 64-bit value: 1920 by 1080 becomes 0x0000078000000438,
  // width in the high half.
  return mfCheck("设置视频尺寸或帧率", type->SetUINT64(key, (static_cast<UINT64>(high) << 32) | low));
}

// Describes either side of the encoder. A bitrate of 0 leaves that attribute out, as for the
// uncompressed NV12 input. The first step to fail skips the rest, and its error is returned.
Result<com_ptr<IMFMediaType>> videoMediaType(const mediaFoundationProcs& mf, int width, int height, int fps,
                                             REFGUID subtype, UINT32 bitrate) {
  com_ptr<IMFMediaType> type;
  Status made = mfCheck("创建视频格式", mf.createMediaType(&type));
  if (made) made = setGUID(type.Get(), MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (made) made = setGUID(type.Get(), MF_MT_SUBTYPE, subtype);
  if (made) made = set32(type.Get(), MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  if (made && bitrate > 0) made = set32(type.Get(), MF_MT_AVG_BITRATE, bitrate);
  if (made) made = setPair(type.Get(), MF_MT_FRAME_SIZE, static_cast<UINT32>(width), static_cast<UINT32>(height));
  if (made) made = setPair(type.Get(), MF_MT_FRAME_RATE, static_cast<UINT32>(fps), 1);
  if (made) made = setPair(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
  if (!made) return failed(made);
  return type;
}

// Expects COM and Media Foundation to be started already on this thread, and takes over the duty
// to shut both down.
class mfVideoWriter final : public videoWriter {
 public:
  explicit mfVideoWriter(const mediaFoundationProcs& mf) : mf_(mf) {}
  ~mfVideoWriter() override { close(); }

  Status begin(const std::string& path, int width, int height, int fps) {
    const std::wstring url = winString(path);
    // c_str() would end at an embedded NUL, and the file would be created under a shortened path.
    if (url.find(L'\0') != std::wstring::npos) return fail("路径中含有 NUL 字符");
    if (Status made = mfCheck("创建 MP4 文件", mf_.createSinkWriter(url.c_str(), nullptr, nullptr, &sink_)); !made)
      return made;
    auto output = videoMediaType(mf_, width, height, fps, MFVideoFormat_H264, videoBitrate(width, height, fps));
    if (!output) return failed(output);
    if (Status added = mfCheck("添加 H.264 视频轨", sink_->AddStream(output->Get(), &stream_)); !added) return added;
    // Same size and frame rate as the output but a different subtype; the difference makes the
    // sink writer put an encoder between them. The stream has to exist before its input type is
    // set, and both come before BeginWriting.
    auto input = videoMediaType(mf_, width, height, fps, MFVideoFormat_NV12, 0);
    if (!input) return failed(input);
    if (Status linked = mfCheck("连接视频编码器", sink_->SetInputMediaType(stream_, input->Get(), nullptr)); !linked)
      return linked;
    return mfCheck("开始写入 MP4", sink_->BeginWriting());
  }

  Status write(std::span<const std::uint8_t> nv12, std::chrono::nanoseconds timestamp,
               std::chrono::nanoseconds duration) override {
    const auto length = static_cast<DWORD>(nv12.size());
    com_ptr<IMFMediaBuffer> buffer;
    if (Status made = mfCheck("分配视频帧", mf_.createMemoryBuffer(length, &buffer)); !made) return made;
    BYTE* data = nullptr;
    if (Status locked = mfCheck("访问视频帧", buffer->Lock(&data, nullptr, nullptr)); !locked) return locked;
    std::memcpy(data, nv12.data(), nv12.size());
    // Each step names itself in the message; the first failure ends the frame.
    Status written = mfCheck("提交视频帧缓冲区", buffer->Unlock());
    // A new buffer has a current length of 0 whatever its capacity, so without this the sample
    // would carry no data.
    if (written) written = mfCheck("设置视频帧长度", buffer->SetCurrentLength(length));
    com_ptr<IMFSample> sample;
    if (written) written = mfCheck("创建视频样本", mf_.createSample(&sample));
    if (written) written = mfCheck("附加视频缓冲区", sample->AddBuffer(buffer.Get()));
    // Media Foundation counts in 100 ns units; the division truncates.
    if (written) written = mfCheck("设置视频时间戳", sample->SetSampleTime(timestamp.count() / 100));
    // For example, 33,333,333 ns becomes 333,333 units.
    if (written) written = mfCheck("设置视频帧时长", sample->SetSampleDuration(duration.count() / 100));
    if (written) written = mfCheck("编码视频帧", sink_->WriteSample(stream_, sample.Get()));
    return written;
  }

  // Has to come before close(), which drops the sink; after that this reports E_POINTER instead of
  // calling through a null pointer.
  Status finalize() override { return mfCheck("完成 MP4 文件", sink_ ? sink_->Finalize() : E_POINTER); }

  void close() override {
    // The destructor calls close() again after an explicit one; a second pass would shut down
    // Media Foundation and COM once too often.
    if (closed_) return;
    closed_ = true;
    // The sink is a Media Foundation object, so it goes before the library shuts down, and COM
    // goes last.
    sink_.Reset();
    mf_.shutdown();
    mf_.coUninitialize();
  }

 private:
  const mediaFoundationProcs& mf_;
  com_ptr<IMFSinkWriter> sink_;
  DWORD stream_ = 0;
  bool closed_ = false;
};

}  // namespace

scopedMediaFoundation::scopedMediaFoundation(const mediaFoundationProcs& table)
    : previous_(replaced.exchange(&table)) {}
scopedMediaFoundation::~scopedMediaFoundation() { replaced.store(previous_); }

Status mfCheck(const char* step, HRESULT result) {
  if (result >= 0) return {};
  char text[160];
  std::snprintf(text, sizeof text, "%s失败（0x%08X）", step, static_cast<unsigned>(result));
  return fail(text);
}

UINT32 videoBitrate(int width, int height, int fps) {
  // Widened before multiplying, so that large sizes do not overflow an int. 1920 × 1080 at 30
  // frames gives 15,552,000; 320 × 240 at 10 gives 192,000 and is raised to the minimum.
  const long long bits = static_cast<long long>(width) * height * fps / 4;
  return static_cast<UINT32>(bits <= 750'000 ? 750'000 : bits);
}

Result<std::unique_ptr<videoWriter>> openVideoWriter(const std::string& path, int width, int height, int fps) {
  auto loaded = mediaFoundation();
  if (!loaded) return failed(loaded);
  const mediaFoundationProcs& mf = **loaded;
  // A std::thread is its own system thread: COM and Media Foundation stay with it.
  if (Status com = mfCheck("初始化 Windows 录屏", mf.coInitialize(nullptr, COINIT_MULTITHREADED)); !com)
    return failed(com);
  if (Status started = mfCheck("启动视频编码器", mf.startup(MF_VERSION, MFSTARTUP_FULL)); !started) {
    // Only COM has been started at this point. S_FALSE from coInitialize counts as success and
    // needs this matching call too.
    mf.coUninitialize();
    return failed(started);
  }
  // From here the writer owns both start-ups, so a failed begin() is undone by close() alone.
  auto writer = std::make_unique<mfVideoWriter>(mf);
  if (auto begun = writer->begin(path, width, height, fps); !begun) {
    writer->close();
    return failed(begun);
  }
  return std::unique_ptr<videoWriter>(std::move(writer));
}

}  // namespace scrollcap::win
