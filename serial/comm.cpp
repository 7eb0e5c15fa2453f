// The communications calls on Linux: termios for the line, poll() with absolute monotonic
// deadlines for the Windows read and write time-outs, an input queue of the size that
// SetupComm asks for, and the locks of locks.h for exclusive use. A handle is a number of our
// own that names either an open port or a probe (which holds no device); each port keeps the
// system error of its last failed call. One thread uses it, so nothing here locks.
#include "serial/comm.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "serial/devices.h"
#include "serial/linemode.h"
#include "serial/locks.h"

namespace comm {

Api::~Api() = default;

int Api::LastError(Handle) { return 0; }

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
using std::chrono::milliseconds;

// The Windows drivers' usual input queue before SetupComm.
constexpr uint32_t kDefaultInputQueue = 4096;
// More than any driver gives; a bigger request fails.
constexpr uint32_t kMaxInputQueue = 64u << 20;
// A rebuild of the port list probes 256 names within milliseconds: its probes share one
// scan of the processes' open files.
constexpr milliseconds kScanReuse{100};
// How long a close waits for the output of a real port to drain before it discards the rest
// (a close of a UART with stopped output would otherwise wait for the driver's 30 s).
constexpr milliseconds kCloseDrain{500};

// The driver's input queue: bytes taken from the device and not read yet, in order.
class InputQueue {
 public:
  explicit InputQueue(uint32_t capacity) : bytes_(capacity) {}

  uint32_t Fill() const { return fill_; }
  uint32_t Free() const { return Capacity() - fill_; }
  uint32_t Capacity() const { return static_cast<uint32_t>(bytes_.size()); }

  // The free span behind the queued bytes that one read() may fill; Commit() what it got.
  std::pair<unsigned char*, uint32_t> FreeSpan() {
    const uint32_t tail = (head_ + fill_) % Capacity();
    const uint32_t span = tail >= head_ && fill_ < Capacity() ? Capacity() - tail : head_ - tail;
    return {bytes_.data() + tail, std::min(span, Free())};
  }
  void Commit(uint32_t count) { fill_ += count; }

  // Moves up to count bytes to out; returns how many.
  uint32_t Take(unsigned char* out, uint32_t count) {
    uint32_t taken = 0;
    while (taken < count && fill_ > 0) {
      const uint32_t run = std::min({count - taken, fill_, Capacity() - head_});
      std::memcpy(out + taken, bytes_.data() + head_, run);
      taken += run;
      fill_ -= run;
      head_ = (head_ + run) % Capacity();
    }
    if (fill_ == 0) head_ = 0;
    return taken;
  }

  // A new capacity that still holds every queued byte.
  void Resize(uint32_t capacity) {
    std::vector<unsigned char> bytes(std::max(capacity, fill_));
    const uint32_t fill = fill_;
    Take(bytes.data(), fill);
    bytes_.swap(bytes);
    head_ = 0;
    fill_ = fill;
  }

 private:
  std::vector<unsigned char> bytes_;
  uint32_t head_ = 0;
  uint32_t fill_ = 0;
};

struct Port {
  int fd = -1;
  devices::Device device;
  std::vector<std::string> lockPaths;  // the lock files written (none when none could be)
  DCB dcb;                             // as last set; termios overrides what it carries
  COMMTIMEOUTS timeouts;
  uint32_t outQueue = 0;
  InputQueue queue{kDefaultInputQueue};
  bool gone = false;  // the device has hung up or vanished
  int goneError = 0;  // why: the system error that told, EIO for a hang-up
  int error = 0;      // the system error of the last call that failed
};

// The device has hung up (error 0) or failed with error.
void Lose(Port& port, int error) {
  if (!port.gone) port.goneError = error != 0 ? error : EIO;
  port.gone = true;
}

// Time left until deadline for ppoll(); null for no deadline.
const timespec* Remaining(std::optional<Clock::time_point> deadline, timespec& storage) {
  if (!deadline) return nullptr;
  const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  storage.tv_sec = static_cast<time_t>(ns / 1000000000);
  storage.tv_nsec = static_cast<long>(ns % 1000000000);
  return &storage;
}

// Waits for events on the port until deadline; returns the events, 0 on time-out.
short Wait(Port& port, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    pollfd p{port.fd, events, 0};
    timespec storage{};
    const int r = ppoll(&p, 1, Remaining(deadline, storage), nullptr);
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return POLLERR;
  }
}

// Moves what the device has now into the input queue, without waiting. A tty gives at most
// a few kilobytes per read(), so this loops; bytes beyond the queue stay in the kernel.
void FillQueue(Port& port) {
  if (port.gone || port.queue.Free() == 0) return;
  const short events = Wait(port, POLLIN, Clock::now());
  if (events == 0) return;
  if (events & POLLIN) {
    // With VMIN = VTIME = 0 an empty tty reads 0; right after POLLIN, 0 means hung up.
    bool first = true;
    while (port.queue.Free() > 0) {
      const auto [data, space] = port.queue.FreeSpan();
      const ssize_t n = read(port.fd, data, space);
      if (n > 0) {
        port.queue.Commit(static_cast<uint32_t>(n));
      } else if (n == 0) {
        if (first) Lose(port, 0);
        break;
      } else if (errno != EINTR) {
        if (errno != EAGAIN) Lose(port, errno);
        break;
      }
      first = false;
    }
  }
  if (events & (POLLHUP | POLLERR | POLLNVAL)) Lose(port, 0);
}

std::optional<Clock::time_point> TotalDeadline(Clock::time_point start, uint32_t multiplier,
                                               uint32_t count, uint32_t constant) {
  const uint64_t total = uint64_t{multiplier} * count + constant;
  if (total == 0) return std::nullopt;
  return start + milliseconds(total);
}

bool ReadPort(Port& port, unsigned char* out, uint32_t count, uint32_t* read) {
  const COMMTIMEOUTS& t = port.timeouts;
  // Interval MAXDWORD with zero totals: return at once with what is there. With a multiplier
  // of MAXDWORD too: wait up to the constant for the first byte, then return at once.
  const bool atOnce = t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 &&
                      t.ReadTotalTimeoutConstant == 0;
  const bool firstByte = t.ReadIntervalTimeout == kMaxDword &&
                         t.ReadTotalTimeoutMultiplier == kMaxDword &&
                         t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < kMaxDword;
  const bool interval = !atOnce && !firstByte && t.ReadIntervalTimeout != 0;

  // A read that the queue serves whole reads no clock: one-byte reads of a streaming reply
  // would spend more on the clock than on the bytes.
  uint32_t got = port.queue.Take(out, count);
  if (got == count) {
    *read = got;
    return true;
  }
  const auto start = Clock::now();
  const std::optional<Clock::time_point> total =
      firstByte
          ? start + milliseconds(t.ReadTotalTimeoutConstant)
          : TotalDeadline(start, t.ReadTotalTimeoutMultiplier, count, t.ReadTotalTimeoutConstant);
  Clock::time_point lastByte = start;
  for (;;) {
    const uint32_t taken = port.queue.Take(out + got, count - got);
    if (taken > 0) {
      got += taken;
      if (interval) lastByte = Clock::now();
    }
    if (got == count) break;
    FillQueue(port);
    if (port.queue.Fill() > 0) continue;
    if (atOnce || (firstByte && got > 0) || port.gone) break;

    std::optional<Clock::time_point> deadline = total;
    if (interval && got > 0) {
      const auto next = lastByte + milliseconds(t.ReadIntervalTimeout);
      deadline = deadline ? std::min(*deadline, next) : next;
    }
    if (deadline && Clock::now() >= *deadline) break;
    Wait(port, POLLIN, deadline);
  }
  *read = got;
  return got == count || !port.gone;
}

bool WritePort(Port& port, const unsigned char* data, uint32_t count, uint32_t* written) {
  const COMMTIMEOUTS& t = port.timeouts;
  const std::optional<Clock::time_point> deadline = TotalDeadline(
      Clock::now(), t.WriteTotalTimeoutMultiplier, count, t.WriteTotalTimeoutConstant);
  uint32_t done = 0;
  while (done < count && !port.gone) {
    const ssize_t n = write(port.fd, data + done, count - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      Lose(port, errno);
      break;
    }
    if (deadline && Clock::now() >= *deadline) break;
    const short events = Wait(port, POLLOUT, deadline);
    if (events & (POLLHUP | POLLERR | POLLNVAL)) Lose(port, 0);
  }
  *written = done;
  return done == count || !port.gone;
}

class TermiosApi final : public Api {
 public:
  Handle Open(const std::string& deviceName) override;
  Handle OpenProbe(const std::string& deviceName) override;
  bool GetCommState(Handle handle, DCB& dcb) override;
  bool SetCommState(Handle handle, const DCB& dcb) override;
  bool GetCommTimeouts(Handle handle, COMMTIMEOUTS& timeouts) override;
  bool SetCommTimeouts(Handle handle, const COMMTIMEOUTS& timeouts) override;
  bool SetupComm(Handle handle, uint32_t inQueue, uint32_t outQueue) override;
  bool EscapeCommFunction(Handle handle, uint32_t code) override;
  bool ReadFile(Handle handle, void* buffer, uint32_t count, uint32_t* read) override;
  bool WriteFile(Handle handle, const void* data, uint32_t count, uint32_t* written) override;
  uint32_t QueuedBytes(Handle handle) override;
  bool CloseHandle(Handle handle) override;
  int LastError(Handle handle) override;

  void SetLinkFolders(std::vector<std::string> folders) { linkFolders_ = std::move(folders); }

 private:
  int Unusable(const devices::Device& device, const std::vector<std::string>& lockPaths,
               bool probe);
  // Resolves the name to a device that this process does not use yet; on failure, keeps the
  // error and the path that decided in openError_ and openPath_.
  std::optional<devices::Device> Lookup(const std::string& deviceName);
  Handle OpenFailed(const std::string& deviceName, const std::string& path, int error);
  std::vector<std::string> LinkFolders() {
    if (!linkFolders_) linkFolders_ = DefaultLinkFolders();
    return *linkFolders_;
  }
  Port* Find(Handle handle) {
    const auto it = ports_.find(handle);
    return it == ports_.end() ? nullptr : it->second.get();
  }
  // False, keeping error as the port's last, so that a failing call ends with it.
  static bool Fail(Port& port, int error) {
    port.error = error;
    return false;
  }
  // A number not in use.
  Handle NewHandle() {
    do {
      next_ = next_ == INT32_MAX ? 1 : next_ + 1;
    } while (ports_.count(next_) || probes_.count(next_));
    return next_;
  }
  // Marks the device as in use by this process.
  void Reserve(dev_t rdev) { inUse_.insert(rdev); }
  void Unreserve(dev_t rdev) { inUse_.erase(rdev); }

  std::optional<std::vector<std::string>> linkFolders_;
  std::map<Handle, std::unique_ptr<Port>> ports_;
  std::set<Handle> probes_;
  std::set<dev_t> inUse_;  // devices of the open ports
  Handle next_ = 0;
  int openError_ = 0;     // the last failed Open's or OpenProbe's system error
  std::string openPath_;  // and the path that decided it, "" when none did
  std::optional<std::set<dev_t>> openElsewhere_;  // the probes' scan, and when it was made
  Clock::time_point scanned_;
};

// Everything that Open and OpenProbe check before a device may be opened: that it is not in
// use by another process (EBUSY), and that we may read and write it. 0 when it is usable.
// lockPaths are its lock file names, which an open takes next: one look through the link
// folders serves both.
int TermiosApi::Unusable(const devices::Device& device, const std::vector<std::string>& lockPaths,
                         bool probe) {
  for (const std::string& lockPath : lockPaths)
    if (locks::LockFileHeld(lockPath)) return EBUSY;
  if (locks::InodeLocked(device.fsDev, device.ino)) return EBUSY;
  if (!probe) {
    if (locks::OpenElsewhere(device.rdev)) return EBUSY;
  } else {
    const auto now = Clock::now();
    if (!openElsewhere_ || now - scanned_ > kScanReuse) {
      openElsewhere_ = locks::DevicesOpenElsewhere();
      scanned_ = now;
    }
    if (openElsewhere_->count(device.rdev)) return EBUSY;
  }
  return faccessat(AT_FDCWD, device.path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<devices::Device> TermiosApi::Lookup(const std::string& deviceName) {
  std::optional<devices::Device> device = devices::Resolve(deviceName, LinkFolders(), &openPath_);
  struct stat st {};
  if (!device) {
    openError_ = openPath_.empty() || stat(openPath_.c_str(), &st) != 0 ? ENOENT : ENODEV;
    return std::nullopt;
  }
  if (inUse_.count(device->rdev)) {
    openError_ = EBUSY;  // by another handle of ours
    openPath_ = device->path;
    return std::nullopt;
  }
  return device;
}

// The line that tells a user why the port did not open: the port, its device, the reason.
Handle TermiosApi::OpenFailed(const std::string& deviceName, const std::string& path, int error) {
  openError_ = error;
  const char* hint = "";
  if (error == EACCES || error == EPERM)
    hint = " — is the user in the dialout group?";
  else if (error == EBUSY)
    hint = " — the port is in use";
  else if (error == ENODEV)
    hint = " — not a serial port";
  std::fprintf(stderr, "%s: %s (%s): %s%s\n", program_invocation_short_name, deviceName.c_str(),
               path.empty() ? "no link, no device in the table" : path.c_str(),
               std::strerror(error), hint);
  return kInvalidHandle;
}

Handle TermiosApi::Open(const std::string& deviceName) {
  const std::optional<devices::Device> device = Lookup(deviceName);
  if (!device) return OpenFailed(deviceName, openPath_, openError_);
  Reserve(device->rdev);

  auto port = std::make_unique<Port>();
  port->device = *device;
  const auto fail = [&](int error) {
    if (port->fd >= 0) close(port->fd);
    for (const std::string& lockPath : port->lockPaths) locks::ReleaseLockFile(lockPath);
    Unreserve(device->rdev);
    return OpenFailed(deviceName, device->path, error);
  };
  const std::vector<std::string> lockPaths = locks::LockFilePaths(device->path, device->rdev);
  if (const int error = Unusable(*device, lockPaths, false); error != 0) return fail(error);
  if (locks::TakeLockFiles(lockPaths, port->lockPaths) == locks::LockResult::kHeld)
    return fail(EBUSY);

  port->fd = open(device->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port->fd < 0) return fail(errno);
  struct stat st {};
  if (fstat(port->fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != device->rdev)
    return fail(ENODEV);  // the link changed under us
  if (flock(port->fd, LOCK_EX | LOCK_NB) != 0) return fail(EBUSY);
  // A program without locks that opened the device since the first look keeps it: nothing
  // of its line may change.
  if (locks::OpenElsewhere(device->rdev)) return fail(EBUSY);
  termios t{};
  if (tcgetattr(port->fd, &t) != 0) return fail(errno);
  // Keeps out other users (not root). Not on a pseudo-terminal: its tty outlives a killed
  // holder while the other side stays, and the flag would stay with it.
  if (!device->pty) ioctl(port->fd, TIOCEXCL);
  linemode::MakeRaw(t);
  if (tcsetattr(port->fd, TCSANOW, &t) != 0) return fail(errno);

  // What a Windows driver reports for a freshly opened port, then the line as it is.
  port->dcb.fBinary = true;
  port->dcb.fDtrControl = DTR_CONTROL_ENABLE;  // open() has raised DTR and RTS
  port->dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (tcgetattr(port->fd, &t) == 0) linemode::ReadDcb(t, port->dcb);

  const Handle handle = NewHandle();
  ports_[handle] = std::move(port);
  return handle;
}

Handle TermiosApi::OpenProbe(const std::string& deviceName) {
  const std::optional<devices::Device> device = Lookup(deviceName);
  if (!device) return kInvalidHandle;
  const std::vector<std::string> lockPaths = locks::LockFilePaths(device->path, device->rdev);
  if (const int error = Unusable(*device, lockPaths, true); error != 0) {
    openError_ = error;
    return kInvalidHandle;
  }
  const Handle handle = NewHandle();
  probes_.insert(handle);
  return handle;
}

bool TermiosApi::GetCommState(Handle handle, DCB& dcb) {
  Port* port = Find(handle);
  termios t{};
  if (port == nullptr) return false;
  if (tcgetattr(port->fd, &t) != 0) return Fail(*port, errno);
  DCB current = port->dcb;
  linemode::ReadDcb(t, current);
  dcb = current;
  return true;
}

bool TermiosApi::SetCommState(Handle handle, const DCB& dcb) {
  Port* port = Find(handle);
  termios t{};
  if (port == nullptr) return false;
  if (tcgetattr(port->fd, &t) != 0) return Fail(*port, errno);
  if (!linemode::WriteDcb(dcb, t)) return Fail(*port, EINVAL);
  if (tcsetattr(port->fd, TCSANOW, &t) != 0) return Fail(*port, errno);
  port->dcb = dcb;
  return true;
}

bool TermiosApi::GetCommTimeouts(Handle handle, COMMTIMEOUTS& timeouts) {
  Port* port = Find(handle);
  if (port == nullptr) return false;
  timeouts = port->timeouts;
  return true;
}

bool TermiosApi::SetCommTimeouts(Handle handle, const COMMTIMEOUTS& timeouts) {
  Port* port = Find(handle);
  if (port == nullptr) return false;
  if (timeouts.ReadIntervalTimeout == kMaxDword &&
      timeouts.ReadTotalTimeoutMultiplier == kMaxDword &&
      timeouts.ReadTotalTimeoutConstant == kMaxDword)
    return Fail(*port, EINVAL);
  port->timeouts = timeouts;
  return true;
}

bool TermiosApi::SetupComm(Handle handle, uint32_t inQueue, uint32_t outQueue) {
  Port* port = Find(handle);
  if (port == nullptr) return false;
  if (inQueue == 0 || inQueue > kMaxInputQueue) return Fail(*port, EINVAL);
  // Writes go straight to the kernel: the output size is only kept.
  port->queue.Resize(inQueue);
  port->outQueue = outQueue;
  return true;
}

bool TermiosApi::EscapeCommFunction(Handle handle, uint32_t code) {
  Port* port = Find(handle);
  if (port == nullptr) return false;
  int line = 0;
  int result = 0;
  switch (code) {
    case SETRTS:
      line = TIOCM_RTS;
      result = ioctl(port->fd, TIOCMBIS, &line);
      break;
    case CLRRTS:
      line = TIOCM_RTS;
      result = ioctl(port->fd, TIOCMBIC, &line);
      break;
    case SETDTR:
      line = TIOCM_DTR;
      result = ioctl(port->fd, TIOCMBIS, &line);
      break;
    case CLRDTR:
      line = TIOCM_DTR;
      result = ioctl(port->fd, TIOCMBIC, &line);
      break;
    case SETBREAK:
      result = ioctl(port->fd, TIOCSBRK);
      break;
    case CLRBREAK:
      result = ioctl(port->fd, TIOCCBRK);
      break;
    case SETXOFF:
      result = tcflow(port->fd, TCOOFF);
      break;
    case SETXON:
      result = tcflow(port->fd, TCOON);
      break;
    default:
      return Fail(*port, EINVAL);
  }
  return result == 0 || Fail(*port, errno);
}

bool TermiosApi::ReadFile(Handle handle, void* buffer, uint32_t count, uint32_t* read) {
  uint32_t got = 0;
  Port* port = Find(handle);
  const bool ok =
      port != nullptr && ReadPort(*port, static_cast<unsigned char*>(buffer), count, &got);
  if (read != nullptr) *read = got;
  if (!ok && port != nullptr) Fail(*port, port->goneError);
  return ok;
}

bool TermiosApi::WriteFile(Handle handle, const void* data, uint32_t count, uint32_t* written) {
  uint32_t done = 0;
  Port* port = Find(handle);
  const bool ok = port != nullptr && !port->gone &&
                  WritePort(*port, static_cast<const unsigned char*>(data), count, &done);
  if (written != nullptr) *written = done;
  if (!ok && port != nullptr) Fail(*port, port->goneError);
  return ok;
}

uint32_t TermiosApi::QueuedBytes(Handle handle) {
  Port* port = Find(handle);
  if (port == nullptr) return 0;
  // Topped up in big chunks: refilling a nearly full queue after every byte read would cost
  // two system calls per byte of a streaming reply.
  if (port->queue.Fill() <= port->queue.Capacity() / 2) FillQueue(*port);
  return port->queue.Fill();
}

bool TermiosApi::CloseHandle(Handle handle) {
  if (probes_.erase(handle)) return true;
  const auto it = ports_.find(handle);
  if (it == ports_.end()) return false;
  const std::unique_ptr<Port> port = std::move(it->second);
  ports_.erase(it);
  if (!port->device.pty && !port->gone) {
    const auto until = Clock::now() + kCloseDrain;
    int pending = 0;
    while (ioctl(port->fd, TIOCOUTQ, &pending) == 0 && pending > 0 && Clock::now() < until)
      std::this_thread::sleep_for(milliseconds(5));
    tcflush(port->fd, TCOFLUSH);
  }
  if (!port->device.pty) ioctl(port->fd, TIOCNXCL);
  close(port->fd);
  for (const std::string& lockPath : port->lockPaths) locks::ReleaseLockFile(lockPath);
  Unreserve(port->device.rdev);
  return true;
}

int TermiosApi::LastError(Handle handle) {
  if (handle == kInvalidHandle) return openError_;
  const Port* port = Find(handle);
  return port != nullptr ? port->error : EBADF;
}

TermiosApi& SystemApi() {
  static TermiosApi api;
  return api;
}

}  // namespace

Api& System() { return SystemApi(); }

void SetLinkFolders(std::vector<std::string> folders) {
  SystemApi().SetLinkFolders(std::move(folders));
}

std::vector<std::string> DefaultLinkFolders() {
  std::vector<std::string> folders;
  if (const passwd* user = getpwuid(getuid());
      user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
    folders.push_back(std::string(user->pw_dir) + "/.config/obdii-diagnostika/ports");
  folders.push_back("/etc/obdii-diagnostika/ports");
  return folders;
}

}  // namespace comm
