// The message forms on a captured sink: their exact texts, the trace switch,
// and whole messages from many threads at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics.h"
#include "base/messages.h"

namespace {

TEST(Diagnostics, EachFormWritesItsText) {
  CapturedDiagnostics diag;
  EXPECT_FALSE(error(diag, "Can't read '%s'", "a.zlf"));
  warning(diag, "%d files", 3);
  message(diag, "whole %s", "text");
  EXPECT_FALSE(stop(diag));
  errno = ENOENT;
  EXPECT_FALSE(systemError(diag, "Can't open '%s'", "b"));
  errno = 0;
  EXPECT_FALSE(systemError(diag, "Can't read '%s'", "c"));
  EXPECT_EQ(diag.Take(),
            "Error: Can't read 'a.zlf'\n"
            "Warning: 3 files\n"
            "whole textStop.\n"
            "Error: Can't open 'b': No such file or directory\n"
            "Error: Can't read 'c': unexpected end of file\n");
  EXPECT_EQ(diag.Text(), "");
}

TEST(Diagnostics, TraceLinesOnlyWhileTheSwitchIsOn) {
  CapturedDiagnostics diag;
  trace(diag, "off %d\n", 1);
  EXPECT_FALSE(TraceOn(diag));
  diag.SetTrace(true);
  trace(diag, "on %d\n", 2);
  EXPECT_TRUE(TraceOn(diag));
  EXPECT_EQ(diag.Text(), "on 2\n");
  EXPECT_EQ(CapturedDiagnostics(true).TraceOn(), true);
}

// The first failure with a status of its own ends the run: its message is the
// last one, and a later one does not change the status.
TEST(Diagnostics, AFatalFailureEndsTheRunWithItsStatus) {
  CapturedDiagnostics diag(true);
  EXPECT_EQ(diag.EndStatus(), 0);
  EXPECT_FALSE(fatal(diag, kExitInternal, "%s:%d system error", "file_sort", 7));
  EXPECT_FALSE(fatal(diag, kExitScanner, "later"));
  error(diag, "after");
  trace(diag, "after\n");
  EXPECT_EQ(diag.EndStatus(), kExitInternal);
  EXPECT_EQ(diag.Text(), "Error: file_sort:7 system error\n");
}

TEST(Diagnostics, MessagesOfManyThreadsStayWhole) {
  CapturedDiagnostics diag;
  constexpr int kThreads = 8, kEach = 200;
  const std::string line(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) warning(diag, "%s", line.c_str());
    });
  for (std::thread& thread : threads) thread.join();
  const std::string text = diag.Text();
  const std::string whole = "Warning: " + line + "\n";
  ASSERT_EQ(text.size(), whole.size() * kThreads * kEach);
  for (std::size_t at = 0; at < text.size(); at += whole.size()) ASSERT_EQ(text.compare(at, whole.size(), whole), 0);
}

}  // namespace
