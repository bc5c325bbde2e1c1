#include "common/CpuSlots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/FileLock.h"

namespace tarnvel {

const char* const MACHINE_CPU_LOCK_FOLDER = "/tmp/tarnvel-cpu-locks";

namespace {

// A descriptor closed when the object goes, unless taken.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  int take() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The lock folder, made for every user (sticky, like /tmp) when missing. Not
// followed when it is a symbolic link.
Descriptor openLockFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 01777) == 0)
    chmod(folder.c_str(), 01777);  // the mode mkdir left after the umask; may fail
  else if (errno != EEXIST)
    return Descriptor();
  return Descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The lock file `name` of the folder, opened for reading (enough for flock):
// an existing one as it is, a missing one created readable and writable by
// every user. Opening an existing file without O_CREAT lets another user's
// file be used where the system refuses O_CREAT on it in a sticky folder.
// Only a regular file is taken (O_NONBLOCK: a named pipe would block the open).
Descriptor openLockFile(int folder, const std::string& name) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 8; ++attempt) {
    Descriptor fd(openat(folder, name.c_str(), flags));
    if (fd.get() < 0 && errno == ENOENT) {
      fd = Descriptor(openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0666));
      if (fd.get() >= 0)
        fchmod(fd.get(), 0666);  // the mode open left after the umask; may fail
      else if (errno == EEXIST)
        continue;  // made by another run meanwhile: opened as it is
    }
    if (fd.get() < 0)
      return fd;
    struct stat info = {};
    if (fstat(fd.get(), &info) != 0)
      return Descriptor();
    if (!S_ISREG(info.st_mode)) {
      errno = EINVAL;
      return Descriptor();
    }
    return fd;
  }
  return Descriptor();
}

std::string waitingLine(int count, const std::string& purpose) {
  return "Waiting for " + std::to_string(count) + " free CPU" + (count == 1 ? "" : "s") + " for " +
         purpose + " (other Tarnvel runs are using " + (count == 1 ? "it" : "them") + ")...";
}

}  // namespace

CpuReservation::~CpuReservation() { release(); }

CpuReservation::CpuReservation(CpuReservation&& other) noexcept
    : cpus_(std::move(other.cpus_)), fds_(std::move(other.fds_)) {
  other.cpus_.clear();
  other.fds_.clear();
}

CpuReservation& CpuReservation::operator=(CpuReservation&& other) noexcept {
  if (this != &other) {
    release();
    cpus_ = std::move(other.cpus_);
    fds_ = std::move(other.fds_);
    other.cpus_.clear();
    other.fds_.clear();
  }
  return *this;
}

void CpuReservation::release() {
  // Closing the only descriptor of an open file drops its lock.
  for (const int fd : fds_)
    close(fd);
  fds_.clear();
  cpus_.clear();
}

CpuSlots::CpuSlots(std::string folder, std::ostream& notices)
    : folder_(std::move(folder)), notices_(notices) {}

void CpuSlots::warnUnusable(const std::string& what, int error, const std::string& purpose) {
  if (warned_.exchange(true))
    return;
  notices_ << "Warning: the CPU lock " << (what == folder_ ? "folder " : "file ") << what
           << " cannot be used (" << std::strerror(error) << "); " << purpose
           << " starts without waiting for the CPUs other Tarnvel runs use. Let every user "
              "write in "
           << folder_ << " (mode 1777) for runs to share the CPUs." << std::endl;
}

CpuReservation CpuSlots::reserve(const std::vector<int>& asked, int count,
                                 const std::string& purpose) {
  CpuReservation reservation;
  // A slot opened twice would wait for itself.
  std::vector<int> cpus;
  for (const int cpu : asked)
    if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end())
      cpus.push_back(cpu);
  const size_t wanted =
      static_cast<size_t>(std::max(0, std::min(count, static_cast<int>(cpus.size()))));
  if (wanted == 0)
    return reservation;

  // Everything is opened before the gate is taken, so that the gate is held
  // only for the locks themselves when the slots are free.
  Descriptor gate;
  std::vector<Descriptor> slots;
  {
    const Descriptor folder = openLockFolder(folder_);
    if (folder.get() < 0) {
      const int error = errno;
      warnUnusable(folder_, error, purpose);
      return reservation;
    }
    const auto openOrWarn = [&](const std::string& name) {
      Descriptor fd = openLockFile(folder.get(), name);
      if (fd.get() < 0) {
        const int error = errno;
        warnUnusable(folder_ + "/" + name, error, purpose);
      }
      return fd;
    };
    gate = openOrWarn("gate");
    if (gate.get() < 0)
      return reservation;
    for (const int cpu : cpus) {
      slots.push_back(openOrWarn("cpu" + std::to_string(cpu)));
      if (slots.back().get() < 0)
        return reservation;
    }
  }

  bool told = false;
  const auto tellWaiting = [&] {
    if (!told)
      notices_ << waitingLine(static_cast<int>(wanted), purpose) << std::endl;
    told = true;
  };
  enum class Lock { Taken, Busy, Failed };
  // Fails (after the warning) only on a file system without locks.
  const auto takeLock = [&](const Descriptor& fd, const std::string& name, bool wait) {
    if (lockFile(fd.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
      return Lock::Taken;
    const int error = errno;
    if (error == EWOULDBLOCK && !wait)
      return Lock::Busy;
    warnUnusable(folder_ + "/" + name, error, purpose);
    return Lock::Failed;
  };
  const auto slotName = [&cpus](size_t i) { return "cpu" + std::to_string(cpus[i]); };

  Lock gateLock = takeLock(gate, "gate", false);
  if (gateLock == Lock::Busy) {
    // Another run is taking slots, or waiting for them.
    tellWaiting();
    gateLock = takeLock(gate, "gate", true);
  }
  if (gateLock == Lock::Failed)
    return reservation;
  std::vector<bool> held(cpus.size(), false);
  size_t heldCount = 0;
  while (heldCount < wanted) {
    for (size_t i = 0; i < cpus.size() && heldCount < wanted; ++i) {
      if (held[i])
        continue;
      const Lock lock = takeLock(slots[i], slotName(i), false);
      if (lock == Lock::Failed)
        return reservation;  // what was taken goes with its descriptors
      if (lock == Lock::Taken) {
        held[i] = true;
        ++heldCount;
      }
    }
    if (heldCount == wanted)
      break;
    // Too few are free: wait for the first busy one, then look again.
    tellWaiting();
    const size_t next =
        static_cast<size_t>(std::find(held.begin(), held.end(), false) - held.begin());
    if (takeLock(slots[next], slotName(next), true) == Lock::Failed)
      return reservation;
    held[next] = true;
    ++heldCount;
  }
  for (size_t i = 0; i < cpus.size(); ++i)
    if (held[i]) {
      reservation.cpus_.push_back(cpus[i]);
      reservation.fds_.push_back(slots[i].take());
    }
  // The gate and the slots not taken are closed as the function returns.
  return reservation;
}

}  // namespace tarnvel
