/*
 * Owns one file descriptor, with -1 meaning closed. WriteLine gathers prefix, pieces and newline
 * into an array of pointers for writev, so the text itself is not copied. It does nothing while no
 * file is open.
 */
#include "TraceLogFile.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <vector>

TraceLogFile::~TraceLogFile() { Close(); }

bool TraceLogFile::Open(const wxString& path) {
  // Releases an earlier descriptor before m_fd is overwritten.
  Close();
  m_fd = ::open(path.utf8_string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return IsOpen();
}

void TraceLogFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void TraceLogFile::WriteLine(std::string_view prefix,
                             std::initializer_list<std::string_view> pieces) {
  if (m_fd < 0) return;
  static const char kNewline = '\n';
  // A line has a few pieces; only a long list costs an allocation.
  iovec local[8];
  std::vector<iovec> more;
  iovec* parts = local;
  // The two extra entries are the prefix and the newline, so up to six pieces fit in the local
  // array.
  if (pieces.size() + 2 > std::size(local)) {
    more.resize(pieces.size() + 2);
    parts = more.data();
  }
  size_t count = 0;
  const auto add = [&](const char* data, size_t size) {
    if (size > 0) parts[count++] = {const_cast<char*>(data), size};
  };
  add(prefix.data(), prefix.size());
  for (const std::string_view piece : pieces) add(piece.data(), piece.size());
  add(&kNewline, 1);
  // One call per line; a short write (a full disk, a signal) goes on from
  // where it stopped.
  size_t first = 0;
  while (first < count) {
    // writev rejects more than IOV_MAX entries in one call.
    const int batch = static_cast<int>(std::min<size_t>(count - first, IOV_MAX));
    const ssize_t written = ::writev(m_fd, parts + first, batch);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // With parts of 10, 2 and 5 bytes and 11 written, the first part is skipped and the second
    // resumes at its second byte.
    size_t left = static_cast<size_t>(written);
    while (first < count && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (first < count) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
}
