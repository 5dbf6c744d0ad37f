/*
 * Chooses what the program does from its first argument alone: the annotator, a text printed at
 * once, or the engine for everything else, including no argument.
 */
#include "shell/command_line.h"

#include <iostream>
#include <string>
#include <vector>

#include "shell/annotate.h"
#include "shell/engine.h"
#include "shell/identity.h"

const char* program_usage() {
  return "Usage: ormolith [COMMAND [ARGUMENTS]]\n"
         "Without a command the engine speaks UCI on standard input and output, as chess GUIs expect.\n"
         "\n"
         "Commands:\n"
         "  annotate [options] IN.pgn|-   annotate every game of a PGN file (ormolith annotate --help)\n"
         "  bench [HASH THREADS LIMIT POSITIONS TYPE]\n"
         "                                the benchmark (default: 32 1 13 default depth)\n"
         "  perft DEPTH                   count the move paths of the start position\n"
         "  UCI-COMMAND ...               any UCI or console command, run once (e.g. go depth 10)\n"
         "  --help                        print this text\n"
         "  --version                     print the engine's name, version and build\n";
}

int run_command_line(int argc, const char* const argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  // A match implies argc is at least 2, so argv + 2 is at most argv + argc and the list may be
  // empty. The program's name is passed separately.
  if (command == "annotate") return run_annotate(std::vector<std::string>(argv + 2, argv + argc), argv[0]);
  if (command == "--help" || command == "-h") {
    std::cout << program_usage();
    return 0;
  }
  if (command == "--version") {
    std::cout << engine_identity(false) << "\n";
    return 0;
  }
  // The arguments go on unchanged, command word included, because run_engine joins them into one
  // command line, such as "go depth 10".
  return run_engine(argc, argv);
}
