#include "KvqDisplay.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kConnectTimeoutMs = 2000;

// Connects the socket without blocking for longer than the timeout; closes it in every case.
bool connects(int fd, const sockaddr* address, socklen_t length) {
  if (fd < 0) return false;
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = connect(fd, address, length) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    ok = poll(&p, 1, kConnectTimeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
         error == 0;
  }
  close(fd);
  return ok;
}

// A local socket by path; abstract: Linux's abstract namespace (a leading zero byte).
bool unixSocketConnects(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length =
      socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return connects(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0),
                  reinterpret_cast<const sockaddr*>(&address), length);
}

bool tcpConnects(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next)
    ok = connects(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol), a->ai_addr,
                  a->ai_addrlen);
  freeaddrinfo(found);
  return ok;
}

// "[host]:display[.screen]"; "unix" or no host is the local socket.
bool x11Reachable(const std::string& name) {
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = name.substr(0, colon);
  std::string number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.size() > 5 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int display = std::atoi(number.c_str());
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return unixSocketConnects(path, false) || unixSocketConnects(path, true);
  }
  if (host.find('/') != std::string::npos) return unixSocketConnects(name, false);
  return display <= 59535 && tcpConnects(host, 6000 + display);
}

bool waylandReachable(const std::string& name) {
  if (name.front() == '/') return unixSocketConnects(name, false);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  return unixSocketConnects(std::string(runtime) + "/" + name, false);
}

}  // namespace

bool kvqDisplayReachable() {
  const char* x11 = std::getenv("DISPLAY");
  if (x11 && *x11 && x11Reachable(x11)) return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland && *wayland && waylandReachable(wayland);
}

std::string kvqProgramFolder() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string() : self.parent_path().string();
}
