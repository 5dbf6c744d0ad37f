#pragma once

// A child process of this program, talked to over pipes: lines to its standard
// input, lines from its standard output. Its standard error stays ours.

#include <memory>
#include <string>
#include <vector>

class ChildProcess {
 public:
  ~ChildProcess();  // closes its input, then waits for it to end
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program with the arguments (the program's name not included);
  // nullptr where it cannot be started, or where this build cannot start
  // processes (see can_start_processes).
  static std::unique_ptr<ChildProcess> start(const std::string& program,
                                             const std::vector<std::string>& args);

  // Writes the line and its end of line; false when the child is gone.
  bool write_line(const std::string& line);
  // The next line without its end of line; false at the end of its output.
  bool read_line(std::string& line);

 private:
  ChildProcess() = default;
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

// Whether this build starts child processes (not on Windows yet).
bool can_start_processes();

// The file of the running program, for starting copies of it; argv0 where the
// system does not say.
std::string own_executable(const char* argv0);
