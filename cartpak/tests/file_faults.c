/* A preloaded library that injects file faults for the output tests.  It stops
 * the program with a signal right after its Nth file operation that changes a
 * file (a stream or descriptor write, a positional write, a kernel copy, a
 * clone, a rename), so a test can interrupt a run at every point at which the files on
 * disk change; and it fails the positional reads of chosen files with EIO, an
 * I/O error no real file gives on demand.
 *
 *   CARTPAK_STOP_AFTER=N       the operation after which to stop (1 = the first)
 *   CARTPAK_STOP_SIGNAL=S      the signal to raise (default SIGKILL)
 *   CARTPAK_FAIL_READS_OF=END  pread fails for files whose path ends in END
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

__attribute__((constructor)) static void ReadSettings(void) {
  const char* after = getenv("CARTPAK_STOP_AFTER");
  const char* signal = getenv("CARTPAK_STOP_SIGNAL");
  if (after) gStopAfter = atol(after);
  if (signal) gSignal = atoi(signal);
  gFailReadsOf = getenv("CARTPAK_FAIL_READS_OF");
}

static int ReadFails(int fd) {
  if (!gFailReadsOf) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return 0;
  path[length] = 0;
  size_t end = strlen(gFailReadsOf);
  return (size_t)length >= end && strcmp(path + length - end, gFailReadsOf) == 0;
}

static void Counted(void) {
  if (gStopAfter > 0 && ++gDone == gStopAfter) raise(gSignal);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream) {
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

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (ReadFails(fd)) return errno = EIO, -1;
  return NEXT(pread)(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  if (ReadFails(fd)) return errno = EIO, -1;
  return NEXT(pread64)(fd, buffer, count, offset);
}
