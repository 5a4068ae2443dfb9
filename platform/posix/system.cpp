#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string userName() {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    return found->pw_name;
  if (const char* name = std::getenv("USER"); name != nullptr) return name;
  return "";
}

std::string runningProgramPath() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return "";
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

std::string hostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
  return buffer;
}

bool raiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void failWritesInsteadOfEnding() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void openMissingStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the missing one: those below it are open.
    int opened;
    do {
      opened = ::open("/dev/null", O_RDONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

std::optional<std::size_t> openHandleCount() {
  // Newer Linux kernels give the count as the size of the directory: one
  // call, and no descriptor of the count's own to leave out. Elsewhere the
  // size is 0 (as it is for a process with nothing open) and the directory
  // is listed.
  struct stat info;
  if (::stat("/proc/self/fd", &info) == 0 && info.st_size > 0) return static_cast<std::size_t>(info.st_size);
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return std::nullopt;
  const int own = ::dirfd(listing);
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != std::to_string(own)) ++count;
  }
  ::closedir(listing);
  return count;
}

std::optional<std::vector<OpenHandle>> openHandles() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return std::nullopt;
  const int own = ::dirfd(listing);
  std::vector<OpenHandle> handles;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == std::to_string(own)) continue;
    OpenHandle handle;
    handle.id = std::stoull(name);
    // A file's link is its path; a pipe's or socket's is "pipe:[...]" and
    // the like.
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(("/proc/self/fd/" + name).c_str(), target.data(), target.size());
    if (length > 0 && static_cast<std::size_t>(length) < target.size() && target[0] == '/') {
      target.resize(static_cast<std::size_t>(length));
      handle.path = std::move(target);
    }
    handles.push_back(std::move(handle));
  }
  ::closedir(listing);
  return handles;
}

std::string environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

// A new time zone (TZ) holds for this process's local times from the change
// on, as it does for the programs it starts: the zone is read again at once.
bool setEnvironmentValue(const std::string& name, const std::string& value) {
  const bool set = value.empty() ? ::unsetenv(name.c_str()) == 0 : ::setenv(name.c_str(), value.c_str(), 1) == 0;
  if (set && name == "TZ") ::tzset();
  return set;
}

}  // namespace platform
