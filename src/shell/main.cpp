#include "base/platform.h"
#include "shell/engine.h"

int main(int argc, char* argv[]) { return leave_process(run_engine(argc, argv)); }
