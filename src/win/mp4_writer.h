#pragma once
// The MP4 writer: NV12 frames to a silent H.264 video through the Media Foundation sink
// writer. mfplat.dll and mfreadwrite.dll are loaded from System32 at run time, so that a
// Windows without Media Foundation (the N editions) gets a message instead of a failed
// start. Every failure names its step: "%s失败（0x%08X）".
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/video/recorder.h"

namespace scrollcap::win {

// The procedures the writer calls. The real ones come from System32; tests put a table of
// their own in place, with fake Media Foundation objects behind it.
struct mediaFoundationProcs {
  HRESULT(WINAPI* startup)(ULONG version, DWORD flags);
  HRESULT(WINAPI* shutdown)();
  HRESULT(WINAPI* createMediaType)(IMFMediaType** type);
  HRESULT(WINAPI* createMemoryBuffer)(DWORD maxLength, IMFMediaBuffer** buffer);
  HRESULT(WINAPI* createSample)(IMFSample** sample);
  HRESULT(WINAPI* createSinkWriter)
  (LPCWSTR url, IMFByteStream* stream, IMFAttributes* attributes, IMFSinkWriter** writer);
  HRESULT(WINAPI* coInitialize)(LPVOID reserved, DWORD flags);
  void(WINAPI* coUninitialize)();
};

// Puts `table` in place of the system's procedures until destroyed.
class scopedMediaFoundation {
 public:
  explicit scopedMediaFoundation(const mediaFoundationProcs& table);
  scopedMediaFoundation(const scopedMediaFoundation&) = delete;
  scopedMediaFoundation& operator=(const scopedMediaFoundation&) = delete;
  ~scopedMediaFoundation();

 private:
  const mediaFoundationProcs* previous_;
};

// Fails with "<step>失败（0x%08X）" for a failed result; 0 or more (S_FALSE too) passes.
Status mfCheck(const char* step, HRESULT result);

// Bits a second: a quarter bit per pixel per frame, at least 750 000.
UINT32 videoBitrate(int width, int height, int fps);

// Opens a writer on `path` (ending in ".mp4") on the calling thread, which must then
// write, finalize and close it. On failure nothing stays open.
Result<std::unique_ptr<videoWriter>> openVideoWriter(const std::string& path, int width, int height, int fps);

}  // namespace scrollcap::win
