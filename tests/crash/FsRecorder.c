// LD_PRELOAD recorder of the file-system calls a program makes below one
// folder. Set AURO_FSREC_ROOT (the folder, absolute) and AURO_FSREC_LOG (the
// record, appended to). Each call that changes the folder or makes something
// durable becomes one line "<op>\t<pid>\t<fields...>\n"; a write is followed
// by its bytes. The real call runs under the recorder's lock, so the order of
// the record is the order in which the calls took effect.
//
//   O pid fd path created trunc   a regular file opened (created: it did not exist)
//   D pid fd path                 a folder opened (for a folder sync)
//   W pid fd offset length        then `length` bytes
//   T pid fd length               ftruncate
//   S pid fd                      fsync or fdatasync
//   R pid from to                 rename (paths relative to the folder)
//   U pid path                    unlink
//   M pid path                    mkdir
//   X pid path                    rmdir
//   Y pid                         syncfs or sync: everything durable
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Descriptors at or above this number are never tracked.
#define MAX_FDS 65536

// Held around each recorded real call and its line, so threads cannot reorder the record against
// the order in which the calls took effect.
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// Init runs once per process, on the first intercepted call.
static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static char g_root[PATH_MAX];
static size_t g_rootLength;
// Stays -1 when either variable is unset or the root is too long; then every call passes straight
// through.
static int g_log = -1;
// One flag per descriptor: set when a regular file or folder inside the root is opened, cleared on
// close.
static unsigned char g_tracked[MAX_FDS];

// The next definitions in the lookup order, so the wrappers below can reach the real calls.
static int (*real_open)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static int (*real_ftruncate)(int, off_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned int);
static int (*real_unlink)(const char*);
static int (*real_unlinkat)(int, const char*, int);
static int (*real_mkdir)(const char*, mode_t);
static int (*real_mkdirat)(int, const char*, mode_t);
static int (*real_rmdir)(const char*);
static int (*real_close)(int);
static int (*real_syncfs)(int);
static void (*real_sync)(void);

// Trailing slashes are stripped except from "/" itself, so "/tmp/x/" becomes "/tmp/x" for the
// prefix test in Inside. The log is opened with real_open, so its own open is not recorded, and
// with O_APPEND, so each write goes to the current end even with several processes appending.
static void Init(void) {
  real_open = dlsym(RTLD_NEXT, "open");
  real_openat = dlsym(RTLD_NEXT, "openat");
  real_write = dlsym(RTLD_NEXT, "write");
  real_pwrite = dlsym(RTLD_NEXT, "pwrite");
  real_ftruncate = dlsym(RTLD_NEXT, "ftruncate");
  real_fsync = dlsym(RTLD_NEXT, "fsync");
  real_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
  real_rename = dlsym(RTLD_NEXT, "rename");
  real_renameat = dlsym(RTLD_NEXT, "renameat");
  real_renameat2 = dlsym(RTLD_NEXT, "renameat2");
  real_unlink = dlsym(RTLD_NEXT, "unlink");
  real_unlinkat = dlsym(RTLD_NEXT, "unlinkat");
  real_mkdir = dlsym(RTLD_NEXT, "mkdir");
  real_mkdirat = dlsym(RTLD_NEXT, "mkdirat");
  real_rmdir = dlsym(RTLD_NEXT, "rmdir");
  real_close = dlsym(RTLD_NEXT, "close");
  real_syncfs = dlsym(RTLD_NEXT, "syncfs");
  real_sync = dlsym(RTLD_NEXT, "sync");
  const char* root = getenv("AURO_FSREC_ROOT");
  const char* log = getenv("AURO_FSREC_LOG");
  if (!root || !log || strlen(root) + 2 >= sizeof g_root) return;
  snprintf(g_root, sizeof g_root, "%s", root);
  g_rootLength = strlen(g_root);
  while (g_rootLength > 1 && g_root[g_rootLength - 1] == '/') g_root[--g_rootLength] = 0;
  g_log = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static void Ready(void) { pthread_once(&g_once, Init); }

// Writes across short writes and retries EINTR; on any other error or a zero write the rest is
// dropped.
static void Emit(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = real_write(g_log, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= (size_t)n;
  }
}

// vsnprintf returns the untruncated length, so an overlong line is cut to the buffer size minus
// its terminator.
static void Line(const char* format, ...) {
  char text[3 * PATH_MAX];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) Emit(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

// The path relative to the folder, or NULL when it lies outside.
static const char* Inside(int dirfd, const char* path, char* out) {
  // An absolute path is taken as it is; a relative one is joined to the working directory or to
  // the folder behind dirfd, read from /proc/self/fd. The test that follows compares the text as
  // written.
  if (g_log < 0 || !path) return NULL;
  char full[2 * PATH_MAX];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return NULL;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      ssize_t n = readlink(link, base, sizeof base - 1);
      if (n <= 0) return NULL;
      base[n] = 0;
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
  }
  // The character after the prefix must be '/' or the end, so "/data2/f" does not count as inside
  // "/data".
  if (strncmp(full, g_root, g_rootLength) != 0) return NULL;
  const char* rest = full + g_rootLength;
  if (*rest == 0) {
    snprintf(out, PATH_MAX, ".");
    return out;
  }
  if (*rest != '/') return NULL;
  snprintf(out, PATH_MAX, "%s", rest + 1);
  return out;
}

// Untracked descriptors and a missing log both pass through without taking the lock.
static int Tracked(int fd) { return g_log >= 0 && fd >= 0 && fd < MAX_FDS && g_tracked[fd]; }

// Whether the path existed is checked before the real open, under the lock, so `created` says
// whether this call made the file. Truncation is reported only for an existing file, since a new
// one is empty anyway. errno is restored because fstat and the write to the log may change it.
static int DoOpen(int dirfd, const char* path, int flags, mode_t mode) {
  Ready();
  char rel[PATH_MAX];
  if (!Inside(dirfd, path, rel)) return real_openat(dirfd, path, flags, mode);
  pthread_mutex_lock(&g_lock);
  struct stat before;
  int existed = fstatat(dirfd, path, &before, 0) == 0;
  int fd = real_openat(dirfd, path, flags, mode);
  int saved = errno;
  struct stat info;
  // Only regular files and folders are recorded; a descriptor at or above MAX_FDS is opened but
  // not recorded.
  if (fd >= 0 && fd < MAX_FDS && fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      g_tracked[fd] = 1;
      Line("D\t%d\t%d\t%s\n", (int)getpid(), fd, rel);
    } else if (S_ISREG(info.st_mode)) {
      g_tracked[fd] = 1;
      Line("O\t%d\t%d\t%s\t%d\t%d\n", (int)getpid(), fd, rel, !existed, (flags & O_TRUNC) && existed ? 1 : 0);
    }
  }
  pthread_mutex_unlock(&g_lock);
  errno = saved;
  return fd;
}

// A mode argument is passed only with O_CREAT or O_TMPFILE, and reading it otherwise is undefined,
// so 0 stands in.
static mode_t ModeArg(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return DoOpen(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return DoOpen(AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return DoOpen(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return DoOpen(dirfd, path, flags, mode);
}
// The fortified variants take no mode.
int __open_2(const char* path, int flags) { return DoOpen(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return DoOpen(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return DoOpen(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return DoOpen(dirfd, path, flags, 0); }
int creat(const char* path, mode_t mode) { return DoOpen(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return DoOpen(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

// For a plain write, its offset is found before the call: the file size under O_APPEND, else the
// current position. Only the n bytes written are logged, followed by exactly n raw bytes, which
// ReadFsRecord reads by that length.
static ssize_t DoWrite(int fd, const void* data, size_t length, off_t offset, int positioned) {
  Ready();
  if (!Tracked(fd)) return positioned ? real_pwrite(fd, data, length, offset) : real_write(fd, data, length);
  pthread_mutex_lock(&g_lock);
  off_t at = offset;
  if (!positioned) {
    int flags = fcntl(fd, F_GETFL);
    struct stat info;
    if ((flags & O_APPEND) && fstat(fd, &info) == 0)
      at = info.st_size;
    else
      at = lseek(fd, 0, SEEK_CUR);
  }
  ssize_t n = positioned ? real_pwrite(fd, data, length, offset) : real_write(fd, data, length);
  int saved = errno;
  if (n > 0) {
    Line("W\t%d\t%d\t%lld\t%lld\n", (int)getpid(), fd, (long long)at, (long long)n);
    Emit(data, (size_t)n);
  }
  pthread_mutex_unlock(&g_lock);
  errno = saved;
  return n;
}

ssize_t write(int fd, const void* data, size_t length) { return DoWrite(fd, data, length, 0, 0); }
ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) { return DoWrite(fd, data, length, offset, 1); }
ssize_t pwrite64(int fd, const void* data, size_t length, off_t offset) {
  return DoWrite(fd, data, length, offset, 1);
}

// Only a successful truncation is recorded.
static int DoTruncate(int fd, off_t length) {
  Ready();
  if (!Tracked(fd)) return real_ftruncate(fd, length);
  pthread_mutex_lock(&g_lock);
  int r = real_ftruncate(fd, length);
  int saved = errno;
  if (r == 0) Line("T\t%d\t%d\t%lld\n", (int)getpid(), fd, (long long)length);
  pthread_mutex_unlock(&g_lock);
  errno = saved;
  return r;
}
int ftruncate(int fd, off_t length) { return DoTruncate(fd, length); }
int ftruncate64(int fd, off_t length) { return DoTruncate(fd, length); }

// fsync and fdatasync both become an S line, and the model treats them alike.
static int DoSync(int fd, int data) {
  Ready();
  if (!Tracked(fd)) return data ? real_fdatasync(fd) : real_fsync(fd);
  pthread_mutex_lock(&g_lock);
  int r = data ? real_fdatasync(fd) : real_fsync(fd);
  int saved = errno;
  if (r == 0) Line("S\t%d\t%d\n", (int)getpid(), fd);
  pthread_mutex_unlock(&g_lock);
  errno = saved;
  return r;
}
int fsync(int fd) { return DoSync(fd, 0); }
int fdatasync(int fd) { return DoSync(fd, 1); }

// No line is written for a close. The flag is cleared under the lock, so a later open that reuses
// the number sets it afresh, and the model reacts to the reuse on the next O or D.
int close(int fd) {
  Ready();
  if (!Tracked(fd)) return real_close(fd);
  pthread_mutex_lock(&g_lock);
  g_tracked[fd] = 0;
  int r = real_close(fd);
  int saved = errno;
  pthread_mutex_unlock(&g_lock);
  errno = saved;
  return r;
}

// A rename is recorded only when both paths lie inside the root, and both are resolved before it
// runs; a rename across the boundary goes unrecorded and unlocked. rename() itself goes through
// renameat, and renameat2 is used only when flags are set.
static int DoRename(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  Ready();
  char a[PATH_MAX], b[PATH_MAX];
  int inside = Inside(fromDir, from, a) && Inside(toDir, to, b);
  if (inside) pthread_mutex_lock(&g_lock);
  int r = flags ? real_renameat2(fromDir, from, toDir, to, flags) : real_renameat(fromDir, from, toDir, to);
  int saved = errno;
  if (inside) {
    if (r == 0) Line("R\t%d\t%s\t%s\n", (int)getpid(), a, b);
    pthread_mutex_unlock(&g_lock);
  }
  errno = saved;
  return r;
}
int rename(const char* from, const char* to) { return DoRename(AT_FDCWD, from, AT_FDCWD, to, 0); }
int renameat(int fromDir, const char* from, int toDir, const char* to) { return DoRename(fromDir, from, toDir, to, 0); }
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  return DoRename(fromDir, from, toDir, to, flags);
}

// rmdir is called only for a plain rmdir relative to the working directory; an unlinkat with
// AT_REMOVEDIR and every unlink go through unlinkat with their flags.
static int DoPathOp(char op, int dirfd, const char* path, int flags, mode_t mode) {
  Ready();
  char rel[PATH_MAX];
  int inside = Inside(dirfd, path, rel) != NULL;
  if (inside) pthread_mutex_lock(&g_lock);
  int r;
  if (op == 'M')
    r = real_mkdirat(dirfd, path, mode);
  else if (op == 'X' && dirfd == AT_FDCWD && !flags)
    r = real_rmdir(path);
  else
    r = real_unlinkat(dirfd, path, flags);
  int saved = errno;
  if (inside) {
    if (r == 0) Line("%c\t%d\t%s\n", op, (int)getpid(), rel);
    pthread_mutex_unlock(&g_lock);
  }
  errno = saved;
  return r;
}
int unlink(const char* path) { return DoPathOp('U', AT_FDCWD, path, 0, 0); }
int unlinkat(int dirfd, const char* path, int flags) {
  return DoPathOp(flags & AT_REMOVEDIR ? 'X' : 'U', dirfd, path, flags, 0);
}
int rmdir(const char* path) { return DoPathOp('X', AT_FDCWD, path, 0, 0); }
int mkdir(const char* path, mode_t mode) { return DoPathOp('M', AT_FDCWD, path, 0, mode); }
int mkdirat(int dirfd, const char* path, mode_t mode) { return DoPathOp('M', dirfd, path, 0, mode); }

// Recorded only for a tracked descriptor, as a Y line that makes everything durable in the model.
int syncfs(int fd) {
  Ready();
  if (!Tracked(fd)) return real_syncfs(fd);
  pthread_mutex_lock(&g_lock);
  int r = real_syncfs(fd);
  int saved = errno;
  if (r == 0) Line("Y\t%d\n", (int)getpid());
  pthread_mutex_unlock(&g_lock);
  errno = saved;
  return r;
}

// sync takes no descriptor, so it is recorded whenever a log is open, and the lock is taken even
// when none is.
void sync(void) {
  Ready();
  pthread_mutex_lock(&g_lock);
  real_sync();
  if (g_log >= 0) Line("Y\t%d\n", (int)getpid());
  pthread_mutex_unlock(&g_lock);
}
