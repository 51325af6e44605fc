#include "core/fs/atomic_write.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/fs/path.h"
#include "core/fs/sys_file.h"
#include "core/fs/temporary_name.h"
#include "core/scope_exit.h"

namespace scrollcap {
namespace {

namespace fs = std::filesystem;

// Each missing ancestor in turn, so the error names the directory that could not be made.
Status makeDirectoriesAt(const fs::path& dir) {
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (fs::is_directory(st)) break;
    if (fs::exists(st)) return fail(Error::system("mkdir " + utf8Path(p), ENOTDIR));
    missing.push_back(p);
    if (!p.has_relative_path()) break;  // a root that is not there: mkdir will say why
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::string name = utf8Path(*it);
    if (sysfile::makeDirectory(name) == 0) continue;
    const int e = errno;
    std::error_code ec;
    if (e == EEXIST && fs::is_directory(*it, ec)) continue;  // made meanwhile by someone else
    return fail(Error::system("mkdir " + name, e));
  }
  return {};
}

class FileStream final : public OutputStream {
 public:
  FileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() override {
    if (fd_ >= 0) sysfile::closeFile(fd_);
  }

  Status write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) return fail(Error::system("write " + path_, EBADF));
    while (!bytes.empty()) {
      const long long n = sysfile::writeSome(fd_, bytes.data(), bytes.size());
      if (n < 0) return fail(Error::system("write " + path_, errno));
      if (n == 0) return fail(Error::system("write " + path_, ENOSPC));  // no progress: treat as full
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  Status close() {
    const int fd = fd_;
    fd_ = -1;
    if (sysfile::closeFile(fd) != 0) return fail(Error::system("close " + path_, errno));
    return {};
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

Status makeDirectories(const std::string& dir) { return makeDirectoriesAt(fsPath(dir)); }

Status atomicWrite(const std::string& path, const std::function<Status(OutputStream&)>& write) {
  const fs::path target = fsPath(path);
  fs::path dir = target.parent_path();
  if (auto made = makeDirectoriesAt(dir); !made) return made;
  if (dir.empty()) dir = ".";

  std::string temporary;
  int fd = -1;
  // Another number when the name is taken; the bound only stops a directory that answers
  // "exists" to every name from keeping us here for ever.
  for (int attempt = 0; attempt < 10000 && fd < 0; ++attempt) {
    temporary = utf8Path(dir / fsPath(temporaryName(".scrollcap-")));
    fd = sysfile::createExclusive(temporary);
    if (fd < 0 && errno != EEXIST) return fail(Error::system("open " + temporary, errno));
  }
  if (fd < 0) return fail(Error::system("open " + temporary, EEXIST));

  // The temporary file goes by name on every way out; after a successful rename there is
  // nothing left to remove and the failure is of no interest.
  const scopeExit removeTemporary([&] { sysfile::removeFile(temporary); });
  FileStream stream(fd, temporary);
  std::optional<Error> writeError;
  if (auto written = write(stream); !written) writeError = written.error();
  std::optional<Error> closeError;
  if (auto closed = stream.close(); !closed) closeError = closed.error();
  if (auto failed = Error::join(std::move(writeError), std::move(closeError))) return fail(std::move(*failed));

  // std::filesystem::rename replaces an existing target on Windows too (MoveFileExW with
  // MOVEFILE_REPLACE_EXISTING), unlike _wrename.
  std::error_code ec;
  fs::rename(fsPath(temporary), target, ec);
  if (ec) return fail(Error("rename " + temporary + " " + path + ": " + ec.message()));
  return {};
}

}  // namespace scrollcap
