/* A preloaded library that injects file faults for the output tests.  It stops
 * the program with a signal right after its Nth file operation that changes a
 * file (a stream or descriptor write, a positional write, a kernel copy, a
 * clone, a rename, by name or by directory), so a test can interrupt a run at every point at which the files on
 * disk change; and it fails the positional reads of chosen files with EIO, an
 * I/O error no real file gives on demand.
 *
 *   CARTPAK_STOP_AFTER=N       the operation after which to stop (1 = the first)
 *   CARTPAK_STOP_SIGNAL=S      the signal to raise (default SIGKILL)
 *   CARTPAK_FAIL_READS_OF=END  pread fails for files whose path ends in END
 *   CARTPAK_FAIL_WRITES_OF=PART  stream writes to files whose path holds PART
 *                              fail with ENOSPC, as on a full disk
 *
 * Without these every call passes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/fs.h>
#include <stdarg.h>
#include <signal.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long gStopAfter = -1;
static int gSignal = SIGKILL;
static long gDone = 0;
static const char* gFailReadsOf = NULL;
static const char* gFailWritesOf = NULL;

__attribute__((constructor)) static void ReadSettings(void) {
  const char* after = getenv("CARTPAK_STOP_AFTER");
  const char* signal = getenv("CARTPAK_STOP_SIGNAL");
  if (after) gStopAfter = atol(after);
  if (signal) gSignal = atoi(signal);
  gFailReadsOf = getenv("CARTPAK_FAIL_READS_OF");
  gFailWritesOf = getenv("CARTPAK_FAIL_WRITES_OF");
}

/* The path of an open descriptor, or an empty one. */
static void PathOf(int fd, char* path, size_t room) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, room - 1);
  path[length < 0 ? 0 : length] = 0;
}

static int ReadFails(int fd) {
  if (!gFailReadsOf) return 0;
  char path[4096];
  PathOf(fd, path, sizeof path);
  size_t length = strlen(path), end = strlen(gFailReadsOf);
  return length >= end && strcmp(path + length - end, gFailReadsOf) == 0;
}

static int WriteFails(FILE* stream) {
  if (!gFailWritesOf) return 0;
  char path[4096];
  PathOf(fileno(stream), path, sizeof path);
  return strstr(path, gFailWritesOf) != NULL;
}

static void Counted(void) {
  if (gStopAfter > 0 && ++gDone == gStopAfter) raise(gSignal);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream) {
  if (WriteFails(stream)) return errno = ENOSPC, 0;
  size_t written = NEXT(fwrite)(bytes, size, count, stream);
  if (fileno(stream) > 2) Counted();
  return written;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  ssize_t written = NEXT(write)(fd, bytes, count);
  if (fd > 2) Counted();
  return written;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  ssize_t written = NEXT(pwrite)(fd, bytes, count, offset);
  Counted();
  return written;
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  ssize_t written = NEXT(pwrite64)(fd, bytes, count, offset);
  Counted();
  return written;
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags) {
  ssize_t copied = NEXT(copy_file_range)(in, inOffset, out, outOffset, count, flags);
  Counted();
  return copied;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  int result = NEXT(ioctl)(fd, request, argument);
  if (request == FICLONE) Counted();
  return result;
}

int rename(const char* from, const char* to) {
  int renamed = NEXT(rename)(from, to);
  Counted();
  return renamed;
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  int renamed = NEXT(renameat)(fromDirectory, from, toDirectory, to);
  Counted();
  return renamed;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (ReadFails(fd)) return errno = EIO, -1;
  return NEXT(pread)(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  if (ReadFails(fd)) return errno = EIO, -1;
  return NEXT(pread64)(fd, buffer, count, offset);
}
