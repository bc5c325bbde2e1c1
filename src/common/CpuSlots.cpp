#include "common/CpuSlots.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "common/FileLock.h"
#include "common/InputFile.h"
#include "common/PrintableText.h"
#include "common/RunCleanup.h"

namespace tarnvel {

namespace {

const char* const LOCK_FOLDER_VARIABLE = "TARNVEL_CPU_LOCK_FOLDER";
const char* const CLAIM_PREFIX = "wait-";
// The first word of every claim a run writes: a file named like a claim
// that lacks it is not one, and is never removed.
const char* const CLAIM_MARK = "tarnvel-cpu-claim";
// Tickets have at most this many digits, so that the next one never
// overflows; a longer name is no claim.
const size_t TICKET_DIGITS = 18;
// A claim is a few bytes a CPU; more is no claim.
const size_t LONGEST_CLAIM = 1 << 16;
// How often a run looks whether the gate is free, before it waits for it.
const std::chrono::milliseconds GATE_LOOK_INTERVAL(10);

// What the user can do about a folder or file that cannot be used.
const std::string CHOOSE_A_FOLDER = std::string("set ") + LOCK_FOLDER_VARIABLE +
                                    " to a folder that only you can write in (a missing one is "
                                    "made)";
const std::string REMOVE_OWN_ENTRY = "remove or rename it, or " + CHOOSE_A_FOLDER;
const std::string ASK_THE_OWNER =
    CHOOSE_A_FOLDER + ", or ask its owner or the administrator to remove it";
const std::string REMOVE_LOCK_FILE = "remove it (runs make it anew), or " + CHOOSE_A_FOLDER;
const std::string MAKE_THE_PARENT = "make that folder first, or " + CHOOSE_A_FOLDER;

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

// Why something cannot be used: what (the folder, or a file of it), the
// reason and what the user can do. Empty `what` when there is no fault.
struct Fault {
  std::string what;
  std::string reason;
  std::string advice;
  bool any() const { return !what.empty(); }
};

// A run waiting for slots, as its claim file says.
struct Claim {
  long ticket = 0;
  size_t count = 0;
  std::vector<int> cpus;
  // Its run is stopped: it holds back no CPU until it is continued.
  bool stopped = false;
};

// The ticket of a claim file's name ("wait-<ticket>", the ticket in digits
// without a leading zero), 0 when the name is no claim's.
long claimTicket(const char* name) {
  const size_t prefix = std::strlen(CLAIM_PREFIX);
  if (std::strncmp(name, CLAIM_PREFIX, prefix) != 0)
    return 0;
  const char* digits = name + prefix;
  const size_t length = std::strlen(digits);
  if (length == 0 || length > TICKET_DIGITS || digits[0] == '0')
    return 0;
  long ticket = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9')
      return 0;
    ticket = ticket * 10 + (*c - '0');
  }
  return ticket;
}

std::string claimName(long ticket) { return CLAIM_PREFIX + std::to_string(ticket); }

// The claim text: the mark, the count, then the CPUs it may take, in order.
std::string claimText(size_t count, const std::vector<int>& cpus) {
  std::string text = std::string(CLAIM_MARK) + " " + std::to_string(count);
  for (const int cpu : cpus)
    text += " " + std::to_string(cpu);
  return text + "\n";
}

// A claim text as claimText writes it; false for anything else.
bool parseClaim(const std::string& text, Claim& claim) {
  if (text.empty() || text.back() != '\n')
    return false;
  std::istringstream in(text);
  std::string mark;
  long count = 0;
  if (!(in >> mark) || mark != CLAIM_MARK || !(in >> count) || count < 0)
    return false;
  claim.count = static_cast<size_t>(count);
  int cpu = 0;
  while (in >> cpu) {
    if (cpu < 0 || cpu >= CPU_SETSIZE)
      return false;
    claim.cpus.push_back(cpu);
  }
  return in.eof() && claim.count <= claim.cpus.size();
}

// What the file open as `fd` holds, up to LONGEST_CLAIM bytes and one more.
std::string claimFileText(int fd) {
  std::string text;
  char buffer[4096];
  while (text.size() <= LONGEST_CLAIM) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// A user's name, or "user id <n>" for an id without one.
std::string userNameOnly(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry = {};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "user id " + std::to_string(uid);
}

// "nobody (user id 65534)", or "user id 65534" for an id without a name.
std::string userName(uid_t uid) {
  const std::string id = "user id " + std::to_string(uid);
  const std::string name = userNameOnly(uid);
  return name == id ? id : name + " (" + id + ")";
}

std::string octalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool isSameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The process that holds a lock on the file `info` (device and inode), as
// /proc/locks shows it; 0 when it shows none, as on file systems that name
// files there by other numbers than stat gives.
pid_t lockHolderId(const struct stat& info) {
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952851 0 EOF"; a process that
    // waits for the lock has "->" before the kind.
    if (!(fields >> number >> kind >> mode >> access >> pid >> where) || kind == "->" ||
        where != file || pid <= 0)
      continue;
    return static_cast<pid_t>(pid);
  }
  return 0;
}

// The whole text of the file `path` of /proc; empty when it cannot be read.
std::string procFileText(const std::string& path) {
  const std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Whether the process `pid` is stopped: by a signal (Ctrl-Z, SIGSTOP: "T"
// in /proc/<pid>/stat) or under a debugger ("t").
bool isStopped(pid_t pid) {
  const std::string fields = procFileText("/proc/" + std::to_string(pid) + "/stat");
  // "1234 (command) T ...": the command may hold any byte, ")" and line
  // ends too; the state follows its last ")".
  const size_t end = fields.rfind(')');
  if (end == std::string::npos || end + 2 >= fields.size())
    return false;
  const char state = fields[end + 2];
  return state == 'T' || state == 't';
}

// Why the entry `info` cannot serve as the lock folder, with what the user
// can do; no fault when it can.
Fault folderFault(const std::string& path, const struct stat& info) {
  const bool own = info.st_uid == geteuid();
  if (!S_ISDIR(info.st_mode)) {
    std::string reason = "it is " + fileKindName(info.st_mode);
    if (!own)
      reason += " of another user, " + userName(info.st_uid);
    return {path, reason + ", not a folder", own ? REMOVE_OWN_ENTRY : ASK_THE_OWNER};
  }
  if (!own)
    return {path, "it belongs to another user, " + userName(info.st_uid), ASK_THE_OWNER};
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return {path, "other users can write in it (mode " + octalMode(info.st_mode) + ")",
            CHOOSE_A_FOLDER};
  return {};
}

// Why the entry `info` of the folder is not a file that runs made and may
// lock or read; no fault when it is.
Fault fileFault(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode))
    return {path, "it is " + fileKindName(info.st_mode) + ", not a regular file", REMOVE_LOCK_FILE};
  if (info.st_uid != geteuid())
    return {path, "it belongs to another user, " + userName(info.st_uid), REMOVE_LOCK_FILE};
  if (info.st_nlink != 1)
    return {path, "it has " + std::to_string(info.st_nlink) + " names (hard links)",
            REMOVE_LOCK_FILE};
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return {path, "other users may open it (mode " + octalMode(info.st_mode) + ")",
            REMOVE_LOCK_FILE};
  return {};
}

// The lock folder of one reservation: opened (and made, when missing) once,
// its files opened through it, so that the folder's name is followed only
// once. Only a folder of this user, which no one else may write in, is used,
// as it is.
class LockFolder {
 public:
  explicit LockFolder(const std::string& path) : path_(entryPath(path)) {
    const bool made = mkdir(path_.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
      fail(errno == ENOENT ? missingParentFault(path)
                           : Fault{path, std::strerror(errno), CHOOSE_A_FOLDER});
      return;
    }
    // A umask may have taken the owner's own rights from the folder made,
    // even the right to open it: they are given back before it is opened.
    if (made)
      giveOwnerRights();
    // Looked at before it is opened, for the words of a refusal: a link, or
    // another user's folder that this user may not enter, fails the open.
    struct stat entry = {};
    if (lstat(path_.c_str(), &entry) != 0) {
      fail({path, std::strerror(errno), CHOOSE_A_FOLDER});
      return;
    }
    if (fail(folderFault(path, entry)))
      return;
    folder_ = Descriptor(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened = {};
    if (folder_.get() < 0 || fstat(folder_.get(), &opened) != 0) {
      fail({path, std::strerror(errno), CHOOSE_A_FOLDER});
      return;
    }
    // What was opened is what counts: the name may have changed meanwhile.
    fail(folderFault(path, opened));
  }

  const Fault& fault() const { return fault_; }

  // The lock file `name`: made when missing (with mode 0600), else taken as
  // it is when it can be trusted. O_NONBLOCK: a named pipe would block the
  // open.
  Descriptor openLockFile(const std::string& name) {
    Descriptor fd = makeFile(name, O_RDONLY | O_NONBLOCK);
    if (fd.get() >= 0)
      return fd;
    if (errno != EEXIST) {
      fail({filePath(name), std::strerror(errno), CHOOSE_A_FOLDER});
      return fd;
    }
    Fault fault;
    struct stat opened = {};
    fd = openTrusted(name.c_str(), opened, fault);
    fail(fault);
    return fd;
  }

  // Takes the lock of `fd` without waiting: 1 taken, 0 held by another, -1
  // failed (after recording the fault under `name`).
  int tryLock(const Descriptor& fd, const std::string& name, int operation) {
    if (lockFile(fd.get(), operation | LOCK_NB) == 0)
      return 1;
    if (errno == EWOULDBLOCK)
      return 0;
    fail({filePath(name), std::strerror(errno), CHOOSE_A_FOLDER});
    return -1;
  }

  // The claims of runs waiting now, in ticket order, those of stopped runs
  // marked; claims whose run has gone (their lock is free) are removed.
  // `own` is left out. Files named like claims that runs did not make are
  // left alone.
  std::vector<Claim> liveClaims(const std::string& own) {
    std::vector<Claim> claims;
    // Opened anew: a copy of the folder's descriptor would share its place
    // in the listing, at the end after the first look.
    const int listed = openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (entries == nullptr) {
      if (listed >= 0)
        close(listed);
      fail({path_, std::strerror(errno), CHOOSE_A_FOLDER});
      return claims;
    }
    while (const dirent* entry = readdir(entries)) {
      const long ticket = claimTicket(entry->d_name);
      if (ticket == 0 || own == entry->d_name)
        continue;
      Claim claim;
      struct stat opened = {};
      Descriptor fd = openClaim(entry->d_name, claim, opened);
      if (fd.get() < 0)
        continue;
      claim.ticket = ticket;
      if (lockFile(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        // Its run has gone: removed, unless the name was given meanwhile
        // to another file.
        struct stat named = {};
        if (fstatat(folder_.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            isSameFile(named, opened))
          unlinkat(folder_.get(), entry->d_name, 0);
        continue;
      }
      // A claim whose holder the system does not show counts as its run's
      // place, stopped or not.
      const pid_t holder = lockHolderId(opened);
      claim.stopped = holder > 0 && isStopped(holder);
      claims.push_back(claim);
    }
    closedir(entries);
    std::sort(claims.begin(), claims.end(),
              [](const Claim& a, const Claim& b) { return a.ticket < b.ticket; });
    return claims;
  }

  // A new claim file `name` holding `text`, locked for as long as the
  // descriptor stays open, and removed if the run is interrupted while it
  // waits (RunCleanup.h). An invalid descriptor when the name is taken
  // (`taken` set) or the file cannot be made (a fault recorded).
  Descriptor makeClaim(const std::string& name, const std::string& text, bool& taken) {
    Descriptor fd = makeFile(name, O_RDWR);
    taken = fd.get() < 0 && errno == EEXIST;
    if (taken)
      return fd;
    if (fd.get() < 0 ||
        write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        lockFile(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      fail({filePath(name), std::strerror(errno != 0 ? errno : EIO), CHOOSE_A_FOLDER});
      if (fd.get() >= 0)
        unlinkat(folder_.get(), name.c_str(), 0);
      return Descriptor();
    }
    registerTemporaryFile(filePath(name));
    return fd;
  }

  // Removes the claim `name` this run made. It is let go by the cleanup
  // first: once removed, its name may be another run's claim.
  void removeClaim(const std::string& name) {
    unregisterTemporaryFile(filePath(name));
    unlinkat(folder_.get(), name.c_str(), 0);
  }

  // The path of the file `name` of the folder.
  std::string filePath(const std::string& name) const { return path_ + "/" + name; }

 private:
  // The new file `name`, opened with `flags`, with mode 0600 whatever the
  // umask: other runs of the user's must open it. An invalid descriptor,
  // errno set, when it cannot be made (EEXIST when the name is taken).
  Descriptor makeFile(const std::string& name, int flags) const {
    Descriptor fd(openat(folder_.get(), name.c_str(),
                         flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() >= 0)
      fchmod(fd.get(), 0600);
    return fd;
  }

  // The path whose last entry is the folder itself: without trailing
  // slashes or final "." entries ("<link>/./."), which would have a link at
  // the end followed; they name the same folder.
  static std::string entryPath(const std::string& path) {
    std::string entry = path;
    for (;;) {
      const size_t last = entry.find_last_not_of('/');
      if (last == std::string::npos)
        return entry.substr(0, 1);
      entry.erase(last + 1);
      if (entry.size() < 2 || entry.compare(entry.size() - 2, 2, "/.") != 0)
        return entry;
      entry.pop_back();
    }
  }

  // Why the folder `path` cannot be made when its parent folder is missing.
  static Fault missingParentFault(const std::string& path) {
    const std::string entry = entryPath(path);
    const size_t slash = entry.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : entry.substr(0, slash);
    return {path, "its parent folder " + (parent.empty() ? "/" : parent) + " does not exist",
            MAKE_THE_PARENT};
  }

  // Sets the folder just made to mode 0700 through a descriptor that needs
  // no right on it (O_PATH), once it is seen to be a folder of this user's
  // with no rights but the owner's, as made; a link put in its place is
  // never followed. A folder that still cannot be used is refused later.
  void giveOwnerRights() const {
    const Descriptor made(open(path_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (made.get() < 0 || fstat(made.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid() || (info.st_mode & 07077) != 0)
      return;
    chmod(("/proc/self/fd/" + std::to_string(made.get())).c_str(), 0700);
  }

  // The existing file `name` opened for reading, when it is one that runs
  // made (fileFault), with what it is; else an invalid descriptor and in
  // `fault` why. It is looked at before it is opened, so that a device is
  // never opened, and again once open, since the name may have changed.
  Descriptor openTrusted(const char* name, struct stat& opened, Fault& fault) {
    struct stat entry = {};
    if (fstatat(folder_.get(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      fault = {filePath(name), std::strerror(errno), CHOOSE_A_FOLDER};
      return Descriptor();
    }
    fault = fileFault(filePath(name), entry);
    if (fault.any())
      return Descriptor();
    Descriptor fd(openat(folder_.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0) {
      fault = {filePath(name), std::strerror(errno), CHOOSE_A_FOLDER};
      return Descriptor();
    }
    fault = fileFault(filePath(name), opened);
    return fault.any() ? Descriptor() : std::move(fd);
  }

  // The claim file `name` opened, with what it says and what it is; an
  // invalid descriptor when it is no claim that a run made. Nothing is
  // recorded as a fault: such a file is only left alone.
  Descriptor openClaim(const char* name, Claim& claim, struct stat& opened) {
    Fault ignored;
    Descriptor fd = openTrusted(name, opened, ignored);
    if (fd.get() < 0 || !parseClaim(claimFileText(fd.get()), claim))
      return Descriptor();
    return fd;
  }

  // Records `fault`, the first one only; whether it is one.
  bool fail(const Fault& fault) {
    if (!fault.any())
      return false;
    if (!fault_.any())
      fault_ = fault;
    return true;
  }

  std::string path_;
  Descriptor folder_;
  Fault fault_;
};

// A claim holding `text`, its ticket after `lastTicket` (the last live
// claim's), under the first such name that no file holds; `name` is set to
// it. An invalid descriptor when there is no name left (the run then waits
// without a place in the queue) or the claim cannot be made (a fault).
Descriptor makeClaimAfter(LockFolder& folder, long lastTicket, const std::string& text,
                          std::string& name) {
  bool taken = true;
  for (long ticket = lastTicket + 1;
       taken && claimName(ticket).size() <= std::strlen(CLAIM_PREFIX) + TICKET_DIGITS; ++ticket) {
    Descriptor claim = folder.makeClaim(claimName(ticket), text, taken);
    if (claim.get() >= 0) {
      name = claimName(ticket);
      return claim;
    }
  }
  return Descriptor();
}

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
    Descriptor fd = folder.openLockFile(slotName(cpu));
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

std::string defaultCpuLockFolder() {
  return "/tmp/tarnvel-cpu-locks-" + std::to_string(geteuid());
}

std::string waitingLine(size_t count, const std::string& purpose) {
  return "Waiting for " + std::to_string(count) + " free CPU" + (count == 1 ? "" : "s") + " for " +
         purpose + " (your other Tarnvel runs are using or waiting for " +
         (count == 1 ? "it" : "them") + ")...";
}

std::string gateWaitingLine(const std::string& gate, const std::string& holder,
                            const std::string& purpose) {
  return "Waiting for the CPU lock file " + gate + ", which " +
         (holder.empty() ? "another process" : holder) + " holds, before " + purpose +
         " can take its CPUs (Tarnvel runs hold it for a moment only)...";
}

// Who holds a lock on the file `info`, as the system shows it: `process
// 1234 "flock" of the user nobody`, less what it does not show of the
// process, the command's control bytes written out (a name may hold an
// escape sequence); empty when it shows no holder.
std::string lockHolder(const struct stat& info) {
  const pid_t pid = lockHolderId(info);
  if (pid <= 0)
    return "";
  const std::string process = "/proc/" + std::to_string(pid);
  std::string holder = "process " + std::to_string(pid);
  // The name ends with the file's line end, and may hold others.
  std::string command = procFileText(process + "/comm");
  if (!command.empty() && command.back() == '\n')
    command.pop_back();
  if (!command.empty())
    holder += " \"" + printableText(command) + "\"";
  struct stat owner = {};
  if (stat(process.c_str(), &owner) == 0)
    holder += " of the user " + userNameOnly(owner.st_uid);
  return holder;
}

}  // namespace

std::string cpuLockFolder() {
  const char* chosen = std::getenv(LOCK_FOLDER_VARIABLE);
  if (chosen != nullptr && *chosen != '\0')
    return chosen;
  return defaultCpuLockFolder();
}

std::string relativeCpuLockFolderRefusal() {
  const char* chosen = std::getenv(LOCK_FOLDER_VARIABLE);
  if (chosen == nullptr || *chosen == '\0' || *chosen == '/')
    return "";
  return std::string("Error: the environment variable ") + LOCK_FOLDER_VARIABLE +
         " holds the relative path \"" + chosen +
         "\": runs started in different folders would each use a lock folder of their own, and "
         "not share the CPUs. Set it to an absolute path, one that starts with \"/\" (or unset "
         "it to use " +
         defaultCpuLockFolder() + ").";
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
                   std::chrono::milliseconds retryInterval, std::chrono::milliseconds gatePatience)
    : folder_(std::move(folder)),
      notices_(notices),
      retryInterval_(retryInterval),
      gatePatience_(gatePatience) {}

void CpuSlots::warnUnusable(const std::string& what, const std::string& reason,
                            const std::string& advice, const std::string& purpose) {
  if (warned_.exchange(true))
    return;
  notices_ << "Warning: the CPU lock " << (what == folder_ ? "folder " : "file ") << what
           << " cannot be used: " << reason << "; " << purpose
           << " starts without waiting for the CPUs your other Tarnvel runs use. For runs to "
              "share the CPUs, "
           << advice << "." << std::endl;
}

bool CpuSlots::takeGate(int gate, const std::string& purpose, bool& told) {
  // Runs hold the gate for a moment: one that holds it longer is some other
  // process, and the run says that it waits for it.
  const auto givingUp = std::chrono::steady_clock::now() + gatePatience_;
  for (;;) {
    if (lockFile(gate, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EWOULDBLOCK)
      return false;
    if (std::chrono::steady_clock::now() >= givingUp)
      break;
    std::this_thread::sleep_for(GATE_LOOK_INTERVAL);
  }
  if (!told) {
    struct stat info = {};
    const std::string holder = fstat(gate, &info) == 0 ? lockHolder(info) : "";
    notices_ << gateWaitingLine(folder_ + "/gate", holder, purpose) << std::endl;
  }
  told = true;
  return lockFile(gate, LOCK_EX) == 0;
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
  Descriptor gate = folder.fault().any() ? Descriptor() : folder.openLockFile("gate");
  // This run's place in the queue once it has had to wait: its claim, and
  // the claim's name (empty while it has none).
  Descriptor claim;
  std::string claimFile;
  bool told = false;
  bool toldOfGate = false;
  int lockError = 0;
  while (!folder.fault().any()) {
    std::vector<std::pair<int, Descriptor>> taken;
    {
      // Held only for this look at the slots: never while waiting.
      if (!takeGate(gate.get(), purpose, toldOfGate)) {
        lockError = errno;  // a file system without locks
        break;
      }
      const std::vector<Claim> claims = folder.liveClaims(claimFile);
      const long ownTicket = claimFile.empty() ? 0 : claimTicket(claimFile.c_str());
      std::vector<Claim> earlier;
      // A stopped run holds back nothing; its ticket keeps its place for
      // when it is continued.
      for (const Claim& other : claims)
        if ((ownTicket == 0 || other.ticket < ownTicket) && !other.stopped)
          earlier.push_back(other);
      taken = takeFreeSlots(folder, cpus, wanted, earlier);
      if (taken.empty() && !folder.fault().any() && claimFile.empty()) {
        claim = makeClaimAfter(folder, claims.empty() ? 0 : claims.back().ticket,
                               claimText(wanted, cpus), claimFile);
      }
      if (!taken.empty() && !claimFile.empty())
        folder.removeClaim(claimFile);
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
    warnUnusable(fault.what, fault.reason, fault.advice, purpose);
  else
    warnUnusable(folder_ + "/gate", std::strerror(lockError), CHOOSE_A_FOLDER, purpose);
  if (!claimFile.empty() && claim.get() >= 0)
    folder.removeClaim(claimFile);
  return reservation;
}

}  // namespace tarnvel
