// The engine built for other platforms, driven from this host the way a GUI
// drives it: the Windows builds under Wine, the aarch64 build under qemu, the
// Linux baseline build under qemu emulating a processor without POPCNT and
// SSE4.2. It must play exactly as the native build does and speak UCI over
// pipes. Emulated runs are slow, so every search here is short.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/notation.h"
#include "board/position.h"
#include "shell/identity.h"
#include "support/engine_process.h"
#include "support/perft_suite.h"

namespace {

// Generous: only a hung engine should ever reach them.
constexpr int WaitMs = 120000;

struct ForeignBuild {
  std::string name;
  std::string launcher;                    // the emulator that runs the executable
  std::vector<std::string> launcher_args;  // the emulator's own options
  std::string executable;                  // the engine built for the foreign platform
  bool claims_sse42;                       // x86-64 builds name SSE4.2 in their identity
  std::string line_end;                    // what a GUI on that platform sends
};

std::ostream& operator<<(std::ostream& out, const ForeignBuild& build) { return out << build.name; }

// Wine keeps its configuration in a prefix: a scratch one in the build folder,
// created on first use, with a server that stays up between the runs of this
// program (starting one per run costs seconds) and is ended by the
// environment's tear-down.
class WineServer : public testing::Environment {
 public:
  static void start() {
    static bool started = false;
    if (started) return;
    started = true;
    std::filesystem::create_directories(ORMOLITH_WINE_PREFIX);
    setenv("WINEPREFIX", ORMOLITH_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no .NET or HTML engine to offer
    // The server outlives its last client by a minute only, should tear-down never come.
    run(std::string(ORMOLITH_WINESERVER) + " -p60");
    run(std::string(ORMOLITH_WINE) + " wineboot");
    running_ = true;
  }

  void TearDown() override {
    if (running_) run(std::string(ORMOLITH_WINESERVER) + " -k");
  }

 private:
  static void run(const std::string& command) {
    // Wine's helper processes must not hold the test's output open.
    ASSERT_EQ(std::system((command + " </dev/null >/dev/null 2>&1").c_str()), 0) << command;
  }

  static inline bool running_ = false;
};

const testing::Environment* const wine_server = testing::AddGlobalTestEnvironment(new WineServer);

class ForeignBuildTest : public testing::TestWithParam<ForeignBuild> {
 protected:
  static void SetUpTestSuite() { init_board(); }

  // The foreign engine started with the given arguments; standard error is
  // merged into its output. A memory limit caps the address space of the
  // emulator and the engine together.
  static EngineProcess start(const ForeignBuild& build, std::vector<std::string> args = {},
                             const std::string& memory_limit = "") {
    if (build.launcher == ORMOLITH_WINE) WineServer::start();
    args.insert(args.begin(), build.executable);
    args.insert(args.begin(), build.launcher_args.begin(), build.launcher_args.end());
    if (memory_limit.empty()) return EngineProcess(args, true, build.launcher);
    args.insert(args.begin(), {"--as=" + memory_limit, build.launcher});
    return EngineProcess(args, true, ORMOLITH_PRLIMIT);
  }
};

// The total of a benchmark's report, or 0 when the report never came.
uint64_t bench_nodes(EngineProcess& engine) {
  const std::string prefix = "Nodes searched  : ";
  auto line = engine.wait_for([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, WaitMs);
  EXPECT_EQ(engine.wait_exit(WaitMs), 0);
  return line ? std::stoull(line->substr(prefix.size())) : 0;
}

// Play is identical on every platform: a benchmark of fixed depth searches
// exactly the same tree.
TEST_P(ForeignBuildTest, BenchNodeCountEqualsNativeBuild) {
  const std::vector<std::string> bench = {"bench", "16", "1", "9"};
  EngineProcess native(bench, true);
  const uint64_t expected = bench_nodes(native);
  ASSERT_GT(expected, 0u);
  EngineProcess foreign = start(GetParam(), bench);
  EXPECT_EQ(bench_nodes(foreign), expected);
}

TEST_P(ForeignBuildTest, PerftSuiteToDepthFour) {
  const auto suite = read_perft_suite();
  ASSERT_GE(suite.size(), 13u);
  EngineProcess engine = start(GetParam());
  for (const PerftSuiteLine& entry : suite) {
    ASSERT_GE(entry.counts.size(), 4u);
    const std::string chess960 = entry.chess960 ? "true" : "false";
    engine.write_raw("setoption name UCI_Chess960 value " + chess960 + GetParam().line_end + "position fen " +
                     entry.fen + GetParam().line_end + "perft 4" + GetParam().line_end);
    auto line =
        engine.wait_for([](const std::string& l) { return l.rfind("Perft 4 leaf nodes: ", 0) == 0; }, WaitMs);
    ASSERT_TRUE(line) << entry.fen;
    EXPECT_EQ(*line, "Perft 4 leaf nodes: " + std::to_string(entry.counts[3])) << entry.fen;
  }
  engine.write_raw("quit" + GetParam().line_end);
  EXPECT_EQ(engine.wait_exit(WaitMs), 0);
}

// A GUI's session: identity, readiness, a fixed-depth search, an infinite
// one that `stop` ends, and `quit`.
TEST_P(ForeignBuildTest, UciSessionOverPipes) {
  const ForeignBuild& build = GetParam();
  std::string identity = engine_identity(true);  // the native build's: it claims SSE4.2
  if (!build.claims_sse42) identity.erase(identity.find(" SSE4.2"), 7);
  const std::string name = identity.substr(0, identity.find('\n'));
  const std::string author = identity.substr(identity.find('\n') + 1);

  EngineProcess engine = start(build);
  auto send = [&](const std::string& command) { ASSERT_TRUE(engine.write_raw(command + build.line_end)); };
  auto best_move = [&] {
    auto line = engine.wait_for([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, WaitMs);
    return line ? line->substr(9, line->find(' ', 9) - 9) : "no bestmove";
  };
  Position after_e4;
  after_e4.set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false, nullptr);

  EXPECT_EQ(engine.read_line(WaitMs), name + " by Velkrand");
  send("uci");
  std::vector<std::string> reply;
  ASSERT_TRUE(engine.wait_for_line("uciok", WaitMs, &reply));
  ASSERT_GE(reply.size(), 2u);
  EXPECT_EQ(reply[0], "id name " + name);
  EXPECT_EQ(reply[1], author);
  send("isready");
  EXPECT_TRUE(engine.wait_for_line("readyok", WaitMs));

  send("position startpos moves e2e4");
  send("go depth 8");
  const std::string fixed_depth = best_move();
  EXPECT_NE(uci_to_move(after_e4, fixed_depth), NoMove) << fixed_depth;

  // Two threads, so split points and their locks run on the foreign build too.
  send("setoption name Threads value 2");
  send("go infinite");
  EXPECT_TRUE(engine.wait_for([](const std::string& l) { return l.rfind("info depth ", 0) == 0; }, WaitMs));
  send("stop");
  const std::string stopped = best_move();
  EXPECT_NE(uci_to_move(after_e4, stopped), NoMove) << stopped;

  send("quit");
  EXPECT_EQ(engine.wait_exit(WaitMs), 0);
}

// The platform's allocator reports the failure (VirtualAlloc on Windows) and
// the engine ends as it does natively.
TEST_P(ForeignBuildTest, FailedHashAllocationEndsWithStatusOne) {
  EngineProcess engine = start(GetParam(), {}, "2147483648");  // room for the emulator, not for 8 GB
  ASSERT_TRUE(engine.write_raw("setoption name Hash value 8192" + GetParam().line_end));
  EXPECT_TRUE(engine.wait_for_line("Failed to allocate 8192MB for transposition table.", WaitMs));
  EXPECT_EQ(engine.wait_exit(WaitMs), 1);
}

// A processor without the instructions of the x86-64 builds: the baseline build
// runs there, and the others must not.
const std::vector<std::string> OldProcessor = {"-cpu", "core2duo"};

INSTANTIATE_TEST_SUITE_P(
    Emulated, ForeignBuildTest,
    testing::Values(ForeignBuild{"Windows", ORMOLITH_WINE, {}, ORMOLITH_WINDOWS_EXE, true, "\r\n"},
                    ForeignBuild{"Aarch64", ORMOLITH_QEMU_AARCH64, {}, ORMOLITH_AARCH64_EXE, false, "\n"},
                    ForeignBuild{
                        "WindowsBaseline", ORMOLITH_WINE, {}, ORMOLITH_WINDOWS_BASELINE_EXE, false, "\r\n"},
                    ForeignBuild{"LinuxBaseline", ORMOLITH_QEMU_X86_64, OldProcessor,
                                 ORMOLITH_LINUX_BASELINE_EXE, false, "\n"}),
    [](const testing::TestParamInfo<ForeignBuild>& info) { return info.param.name; });

// The SSE4.2 build on that processor says, before anything else, what is
// missing and which build to use instead, and ends with status 1 (it would
// otherwise die of an illegal instruction).
TEST(ProcessorCheck, BuildForSse42RefusesAnOldProcessorInOneLine) {
  std::vector<std::string> args = OldProcessor;
  args.push_back(ORMOLITH_EXE);
  EngineProcess engine(args, true, ORMOLITH_QEMU_X86_64);
  EXPECT_EQ(engine.read_line(WaitMs),
            "This processor lacks POPCNT and SSE4.2, which this build of Ormolith needs; use "
            "ormolith-linux-x86-64-baseline instead.");
  EXPECT_EQ(engine.wait_exit(WaitMs), 1);
}

}  // namespace
