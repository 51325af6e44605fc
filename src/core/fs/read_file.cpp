/*
 * Reads a file in chunks up to a size limit, keeping a missing file apart from a failed read.
 */
#include "core/fs/read_file.h"

#include "core/fs/sys_file.h"

namespace scrollcap {

Result<std::optional<std::string>> readFile(const std::string& path, std::size_t maxBytes) {
  const int fd = sysfile::openRead(path);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(Error::system("open " + path, errno));
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const long long n = sysfile::readSome(fd, buffer, sizeof buffer);
    if (n < 0) {
      // Saved first because closing may overwrite errno.
      const int e = errno;
      sysfile::closeFile(fd);
      return fail(Error::system("read " + path, e));
    }
    if (n == 0) break;
    // Checked before appending, so the string never grows past the limit; a file of exactly
    // maxBytes still passes.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      sysfile::closeFile(fd);
      return fail("文件过大（超过 " + std::to_string(maxBytes) + " 字节）：" + path);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  sysfile::closeFile(fd);  // read-only: nothing to lose if closing fails
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace scrollcap
