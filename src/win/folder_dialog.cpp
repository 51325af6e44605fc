#include "win/folder_dialog.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include "win/win_string.h"

using Microsoft::WRL::ComPtr;

namespace scrollcap::win {
namespace {

Error comError(const char* step, HRESULT hr) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return Error(std::string(step) + "（" + code + "）");
}

}  // namespace

Result<std::optional<std::string>> pickFolderDialog(HWND owner, const std::string& title, const std::string& start) {
  ComPtr<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(hr)) return fail(comError("创建对话框失败", hr));
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Folders on disk, one of them; making a new folder is part of the dialog.
  options |= FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_ALLOWMULTISELECT);
  if (FAILED(hr = dialog->SetOptions(options))) return fail(comError("设置对话框失败", hr));
  dialog->SetTitle(winString(title).c_str());
  if (!start.empty()) {
    ComPtr<IShellItem> folder;
    // A start folder that is gone or mistyped is no reason to fail: the dialog opens elsewhere.
    if (SUCCEEDED(SHCreateItemFromParsingName(winString(start).c_str(), nullptr, IID_PPV_ARGS(&folder))))
      dialog->SetFolder(folder.Get());
  }
  hr = dialog->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return fail(comError("显示对话框失败", hr));
  ComPtr<IShellItem> chosen;
  if (FAILED(hr = dialog->GetResult(&chosen))) return fail(comError("读取所选目录失败", hr));
  PWSTR path = nullptr;
  if (FAILED(hr = chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return fail(comError("读取所选目录失败", hr));
  std::string result = utf8String(path);
  CoTaskMemFree(path);
  return std::optional<std::string>(std::move(result));
}

}  // namespace scrollcap::win
