// A controller that stops reading (it closed its end of the engine's output)
// must not kill the engine with a broken-pipe signal: the engine ends with
// status 0 at its next write, whichever thread writes it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr auto Patience = std::chrono::seconds(120);  // only a hang guard

// Starts the engine with the broken-pipe signal at its default action (a test
// runner may ignore it, and children inherit that), closes the engine's output
// at once and sends it text. Returns the wait status, or -1 on time-out.
int status_after_lost_output(const std::string& text) {
  ::signal(SIGPIPE, SIG_IGN);  // the test's own write must fail, not kill it
  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[0]), ::close(to_child[1]), ::close(from_child[0]), ::close(from_child[1]);
    ::execl(ORMOLITH_EXE, ORMOLITH_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  ::close(from_child[0]);  // nobody reads the engine's output
  [[maybe_unused]] const ssize_t sent = ::write(to_child[1], text.data(), text.size());
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(to_child[1]);  // only now: the end of input alone would end the engine too
  return status;
}

TEST(LostOutput, EndsTheEngineWithStatusZeroInsteadOfASignal) {
  // A reply of the command loop, and the lines of a search that only "stop" ends.
  for (const char* text : {"isready\n", "go infinite\n"}) {
    const int status = status_after_lost_output(text);
    ASSERT_NE(status, -1) << text;
    EXPECT_FALSE(WIFSIGNALED(status)) << text << ": signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  }
}

}  // namespace
