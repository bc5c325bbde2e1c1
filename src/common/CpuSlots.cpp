#include "common/CpuSlots.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "common/FileLock.h"

namespace tarnvel {

namespace {

const char* const LOCK_FOLDER_VARIABLE = "TARNVEL_CPU_LOCK_FOLDER";
const char* const CLAIM_PREFIX = "wait-";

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

// Why something that cannot be used cannot: what (the folder, or a file of
// it) and the reason. Empty `what` when there is no fault.
struct Fault {
  std::string what;
  std::string reason;
  bool any() const { return !what.empty(); }
};

// A run waiting for slots, as its claim file says.
struct Claim {
  long ticket = 0;
  size_t count = 0;
  std::vector<int> cpus;
};

// The ticket of a claim file's name ("wait-<ticket>"), 0 when it is no claim.
long claimTicket(const char* name) {
  const size_t prefix = std::strlen(CLAIM_PREFIX);
  if (std::strncmp(name, CLAIM_PREFIX, prefix) != 0)
    return 0;
  char* end = nullptr;
  const long ticket = std::strtol(name + prefix, &end, 10);
  return end != name + prefix && *end == '\0' && ticket > 0 ? ticket : 0;
}

std::string claimName(long ticket) { return CLAIM_PREFIX + std::to_string(ticket); }

// The claim text: the count, then the CPUs it may take, in order.
std::string claimText(size_t count, const std::vector<int>& cpus) {
  std::string text = std::to_string(count);
  for (const int cpu : cpus)
    text += " " + std::to_string(cpu);
  return text + "\n";
}

// A claim text as claimText writes it; false for anything else.
bool parseClaim(const std::string& text, Claim& claim) {
  std::istringstream in(text);
  long count = 0;
  if (!(in >> count) || count < 0)
    return false;
  claim.count = static_cast<size_t>(count);
  int cpu = 0;
  while (in >> cpu)
    claim.cpus.push_back(cpu);
  return in.eof() && claim.count <= claim.cpus.size();
}

// What the file open as `fd` holds.
std::string wholeText(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return text;
    text.append(buffer, static_cast<size_t>(got));
  }
}

// The lock folder of one reservation: opened (and made, when missing) once,
// its files opened through it, so that the folder's name is followed only
// once. Only a folder of this user, which no one else may enter, is used.
class LockFolder {
 public:
  explicit LockFolder(const std::string& path) : path_(path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      fail(path, std::strerror(errno));
      return;
    }
    folder_ = Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (folder_.get() < 0 || fstat(folder_.get(), &info) != 0) {
      fail(path, std::strerror(errno));
      return;
    }
    if (info.st_uid != geteuid()) {
      fail(path, "it belongs to another user");
      return;
    }
    // Made with a wider mode, or by an older run: this user's alone from now.
    if ((info.st_mode & 07777) != 0700 && fchmod(folder_.get(), 0700) != 0)
      fail(path, std::strerror(errno));
  }

  const Fault& fault() const { return fault_; }

  // The lock file `name`, made when missing; only a regular file of this
  // user is taken (O_NONBLOCK: a named pipe would block the open).
  Descriptor openFile(const std::string& name) {
    Descriptor fd(openat(folder_.get(), name.c_str(),
                         O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      fail(filePath(name), std::strerror(errno));
      return fd;
    }
    struct stat info = {};
    if (fstat(fd.get(), &info) != 0) {
      fail(filePath(name), std::strerror(errno));
      return Descriptor();
    }
    if (!S_ISREG(info.st_mode)) {
      fail(filePath(name), "not a regular file");
      return Descriptor();
    }
    if (info.st_uid != geteuid()) {
      fail(filePath(name), "it belongs to another user");
      return Descriptor();
    }
    return fd;
  }

  // Takes the lock of `fd` without waiting: 1 taken, 0 held by another, -1
  // failed (after recording the fault under `name`).
  int tryLock(const Descriptor& fd, const std::string& name, int operation) {
    if (lockFile(fd.get(), operation | LOCK_NB) == 0)
      return 1;
    if (errno == EWOULDBLOCK)
      return 0;
    fail(filePath(name), std::strerror(errno));
    return -1;
  }

  // The claims of runs waiting now, in ticket order; claims whose run has
  // gone (their lock is free) are removed. `own` is left out.
  std::vector<Claim> liveClaims(const std::string& own) {
    std::vector<Claim> claims;
    // Opened anew: a copy of the folder's descriptor would share its place
    // in the listing, at the end after the first look.
    const int listed = openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (entries == nullptr) {
      if (listed >= 0)
        close(listed);
      fail(path_, std::strerror(errno));
      return claims;
    }
    while (const dirent* entry = readdir(entries)) {
      const long ticket = claimTicket(entry->d_name);
      if (ticket == 0 || own == entry->d_name)
        continue;
      Descriptor fd(
          openat(folder_.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (fd.get() < 0)
        continue;  // removed meanwhile by a run that was served
      if (lockFile(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        unlinkat(folder_.get(), entry->d_name, 0);  // its run has gone
        continue;
      }
      Claim claim;
      claim.ticket = ticket;
      if (parseClaim(wholeText(fd.get()), claim))
        claims.push_back(claim);
    }
    closedir(entries);
    std::sort(claims.begin(), claims.end(),
              [](const Claim& a, const Claim& b) { return a.ticket < b.ticket; });
    return claims;
  }

  // A new claim file `name` holding `text`, locked for as long as the
  // descriptor stays open.
  Descriptor makeClaim(const std::string& name, const std::string& text) {
    Descriptor fd(openat(folder_.get(), name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 ||
        write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        lockFile(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      fail(filePath(name), std::strerror(errno != 0 ? errno : EIO));
      if (fd.get() >= 0)
        unlinkat(folder_.get(), name.c_str(), 0);
      return Descriptor();
    }
    return fd;
  }

  void removeFile(const std::string& name) { unlinkat(folder_.get(), name.c_str(), 0); }

 private:
  std::string filePath(const std::string& name) const { return path_ + "/" + name; }
  void fail(const std::string& what, const std::string& reason) {
    if (!fault_.any())
      fault_ = {what, reason};
  }

  std::string path_;
  Descriptor folder_;
  Fault fault_;
};

std::string slotName(int cpu) { return "cpu" + std::to_string(cpu); }

// One look at the slots, the gate held: the slots of `cpus` that are free
// once each run that asked earlier (`earlier`, in ticket order) has had the
// free slots it would take, locked, `wanted` of them, or none when there are
// too few. What cannot be locked is recorded in `folder`'s fault.
std::vector<std::pair<int, Descriptor>> takeFreeSlots(LockFolder& folder,
                                                      const std::vector<int>& cpus, size_t wanted,
                                                      const std::vector<Claim>& earlier) {
  std::vector<int> looked = cpus;
  for (const Claim& claim : earlier)
    looked.insert(looked.end(), claim.cpus.begin(), claim.cpus.end());
  std::sort(looked.begin(), looked.end());
  looked.erase(std::unique(looked.begin(), looked.end()), looked.end());

  // Each free slot is locked as it is found: held, the gate keeps other runs
  // from taking it while this one decides.
  std::map<int, Descriptor> free;
  for (const int cpu : looked) {
    Descriptor fd = folder.openFile(slotName(cpu));
    if (fd.get() < 0)
      return {};
    const int taken = folder.tryLock(fd, slotName(cpu), LOCK_EX);
    if (taken < 0)
      return {};
    if (taken == 1)
      free.emplace(cpu, std::move(fd));
  }
  for (const Claim& claim : earlier) {
    size_t kept = 0;
    for (const int cpu : claim.cpus) {
      if (kept == claim.count)
        break;
      if (free.erase(cpu) > 0)
        ++kept;
    }
  }
  std::vector<std::pair<int, Descriptor>> mine;
  for (const int cpu : cpus) {
    if (mine.size() == wanted)
      break;
    const auto slot = free.find(cpu);
    if (slot != free.end())
      mine.emplace_back(cpu, std::move(slot->second));
  }
  if (mine.size() < wanted)
    mine.clear();  // the locks go with their descriptors
  return mine;
}

std::string waitingLine(size_t count, const std::string& purpose) {
  return "Waiting for " + std::to_string(count) + " free CPU" + (count == 1 ? "" : "s") + " for " +
         purpose + " (your other Tarnvel runs are using or waiting for " +
         (count == 1 ? "it" : "them") + ")...";
}

}  // namespace

std::string cpuLockFolder() {
  const char* chosen = std::getenv(LOCK_FOLDER_VARIABLE);
  if (chosen != nullptr && *chosen != '\0')
    return chosen;
  return "/tmp/tarnvel-cpu-locks-" + std::to_string(geteuid());
}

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
  // Closing the last descriptor of an open file drops its lock.
  for (const int fd : fds_)
    close(fd);
  fds_.clear();
  cpus_.clear();
}

CpuSlots::CpuSlots(std::string folder, std::ostream& notices,
                   std::chrono::milliseconds retryInterval)
    : folder_(std::move(folder)), notices_(notices), retryInterval_(retryInterval) {}

void CpuSlots::warnUnusable(const std::string& what, const std::string& reason,
                            const std::string& purpose) {
  if (warned_.exchange(true))
    return;
  notices_ << "Warning: the CPU lock " << (what == folder_ ? "folder " : "file ") << what
           << " cannot be used (" << reason << "); " << purpose
           << " starts without waiting for the CPUs your other Tarnvel runs use. For runs to "
              "share the CPUs, remove it or set "
           << LOCK_FOLDER_VARIABLE << " to a folder of your own." << std::endl;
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

  LockFolder folder(folder_);
  Descriptor gate = folder.fault().any() ? Descriptor() : folder.openFile("gate");
  // This run's place in the queue once it has had to wait: its claim, and
  // the claim's name.
  Descriptor claim;
  std::string claimFile;
  bool told = false;
  while (!folder.fault().any()) {
    std::vector<std::pair<int, Descriptor>> taken;
    {
      // Held only for this look at the slots: never while waiting.
      if (lockFile(gate.get(), LOCK_EX) != 0)
        break;  // a file system without locks
      const std::vector<Claim> claims = folder.liveClaims(claimFile);
      const long ownTicket = claimFile.empty() ? 0 : claimTicket(claimFile.c_str());
      std::vector<Claim> earlier;
      long lastTicket = 0;
      for (const Claim& other : claims) {
        if (ownTicket == 0 || other.ticket < ownTicket)
          earlier.push_back(other);
        lastTicket = std::max(lastTicket, other.ticket);
      }
      taken = takeFreeSlots(folder, cpus, wanted, earlier);
      if (taken.empty() && !folder.fault().any() && claimFile.empty()) {
        claimFile = claimName(lastTicket + 1);
        claim = folder.makeClaim(claimFile, claimText(wanted, cpus));
      }
      if (!taken.empty() && !claimFile.empty())
        folder.removeFile(claimFile);
      lockFile(gate.get(), LOCK_UN);
    }
    if (!taken.empty()) {
      for (auto& slot : taken) {
        reservation.cpus_.push_back(slot.first);
        reservation.fds_.push_back(slot.second.take());
      }
      return reservation;
    }
    if (folder.fault().any())
      break;
    if (!told)
      notices_ << waitingLine(wanted, purpose) << std::endl;
    told = true;
    std::this_thread::sleep_for(retryInterval_);
  }
  const Fault& fault = folder.fault();
  if (fault.any())
    warnUnusable(fault.what, fault.reason, purpose);
  else
    warnUnusable(folder_ + "/gate", std::strerror(errno), purpose);
  if (!claimFile.empty() && claim.get() >= 0)
    folder.removeFile(claimFile);
  return reservation;
}

}  // namespace tarnvel
