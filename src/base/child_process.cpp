/*
 * Starts a program with its standard input and output joined to two pipes and trades text lines
 * with it through buffered C streams. The parent's pipe ends and the process id live in Handles,
 * which start fills, the line methods use and the destructor releases. Outside native Linux
 * builds, start gives nullptr and the line methods report failure.
 */
#include "base/child_process.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

struct ChildProcess::Handles {
  pid_t pid = -1;
  FILE* to_child = nullptr;
  FILE* from_child = nullptr;
};

bool can_start_processes() { return true; }

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& args) {
  int in[2], out[2];
  // Close-on-exec: no child may hold another child's pipes open.
  if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return nullptr;
  }
  // Built before the fork, as the child of a threaded process must not allocate; the pointers
  // borrow from program and args.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not carry the close-on-exec flag, so these two survive execv.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Were our copy of out[1] left open, reading would never reach the end of the child's output.
  close(in[0]), close(out[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]);
    return nullptr;
  }
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->handles_ = std::make_unique<Handles>();
  child->handles_->pid = pid;
  child->handles_->to_child = fdopen(in[1], "w");
  child->handles_->from_child = fdopen(out[0], "r");
  // A child that dies must not end us with SIGPIPE on the next write.
  signal(SIGPIPE, SIG_IGN);
  return child;
}

ChildProcess::~ChildProcess() {
  if (!handles_) return;
  // Closing first unblocks a child waiting on either pipe, so that waitpid does not wait for a
  // child that waits for us.
  if (handles_->to_child) fclose(handles_->to_child);
  if (handles_->from_child) fclose(handles_->from_child);
  int status = 0;
  waitpid(handles_->pid, &status, 0);
}

bool ChildProcess::write_line(const std::string& line) {
  return fputs(line.c_str(), handles_->to_child) >= 0 && fputc('\n', handles_->to_child) != EOF &&
         fflush(handles_->to_child) == 0;
}

bool ChildProcess::read_line(std::string& line) {
  line.clear();
  for (int c; (c = fgetc(handles_->from_child)) != EOF;) {
    if (c == '\n') return true;
    line += char(c);
  }
  return false;
}

std::string own_executable(const char* argv0) {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the length it returns bounds the string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string(argv0);
}

#else  // Windows and WebAssembly: no child processes yet

struct ChildProcess::Handles {};

bool can_start_processes() { return false; }

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string&, const std::vector<std::string>&) {
  return nullptr;
}

ChildProcess::~ChildProcess() = default;
bool ChildProcess::write_line(const std::string&) { return false; }
bool ChildProcess::read_line(std::string&) { return false; }
std::string own_executable(const char* argv0) { return argv0; }

#endif
