/*
 * Translates between command-line words and AnnotateSettings, in both directions.
 * read_annotate_arguments fills the settings from the arguments and checks them, while
 * worker_arguments writes the search part back as arguments that the same reader accepts.
 * limit_text links the two, since its words double as option names. A new search option therefore
 * has to be added to both the reader and the writer, or worker processes would search with other
 * settings than their parent.
 */
#include "shell/annotate_settings.h"

#include <charconv>

namespace {

// A whole decimal number within low..high.
bool read_number(const std::string& text, int low, int high, int& value) {
  int v = 0;
  // from_chars skips no blanks and takes no plus sign, and it reports a number too large for int
  // as an error. Comparing end with the end of the text rejects trailing characters, as in "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  // Assigned only after all checks, so a rejected text leaves the caller's value as it was.
  value = v;
  return true;
}

// "A-B", "A-" or "A"; 1-based, inclusive.
bool read_game_range(const std::string& text, int& first, int& last) {
  const size_t dash = text.find('-');
  // Without a dash, find returns npos and substr takes the whole text. A leading dash leaves an
  // empty first part, which is rejected.
  if (!read_number(text.substr(0, dash), 1, 1 << 30, first)) return false;
  if (dash == std::string::npos) return (last = first), true;
  // "7-" sets last to 0, the value that AnnotateSettings reads as the end of the input.
  if (dash + 1 == text.size()) return (last = 0), true;
  // first is the lower bound here, so "5-5" is accepted and "9-5" is not.
  return read_number(text.substr(dash + 1), first, 1 << 30, last);
}

}  // namespace

// A limit of zero counts as not set, and depth is what remains when the other two are zero.
// worker_arguments splits this text at its blank, so the form must stay an option's name, one
// blank and a number.
std::string AnnotateSettings::limit_text() const {
  if (limits.nodes) return "nodes " + std::to_string(limits.nodes);
  if (limits.movetime) return "movetime " + std::to_string(limits.movetime);
  return "depth " + std::to_string(limits.depth);
}

// Returns nullopt on success and the message otherwise. Reading stops at the first bad argument,
// so s may then be partly filled and should not be used.
std::optional<std::string> read_annotate_arguments(const std::vector<std::string>& args,
                                                   AnnotateSettings& s) {
  s = {};
  // Counts occurrences, not kinds, so "--depth 8 --depth 9" is refused as well.
  int limits_given = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : "";
    // Reads the value of the current option and steps past it, so that the loop doesn't take it
    // for an argument of its own. The step happens on failure too, where the loop is left anyway.
    const auto number = [&](int low, int high, int& field) {
      ++i;
      return has_value && read_number(value, low, high, field);
    };
    bool ok = true;
    if (a == "--help" || a == "-h")
      s.help = true;
    else if (a == "--quiet" || a == "-q")
      s.quiet = true;
    else if (a == "--report-only")
      s.report_only = true;
    else if (a == "--worker")
      s.worker = true;
    else if (a == "--depth")
      ok = number(1, 99, s.limits.depth), ++limits_given;
    else if (a == "--nodes")
      ok = number(1, 2000000000, s.limits.nodes), ++limits_given;
    else if (a == "--movetime")
      ok = number(1, 100000000, s.limits.movetime), ++limits_given;
    else if (a == "--threads")
      ok = number(1, 512, s.threads);
    else if (a == "--hash")
      ok = number(1, 8192, s.hash);
    else if (a == "--jobs" || a == "-j")
      ok = number(1, 1024, s.jobs);
    else if (a == "--games")
      ok = has_value && read_game_range(value, s.first_game, s.last_game), ++i;
    else if (a == "-o" || a == "--output" || a == "--report") {
      // An empty name is refused because an empty output means standard output and an empty report
      // means none.
      ok = has_value && !value.empty();
      (a == "--report" ? s.report : s.output) = value;
      ++i;
    } else if (a == "--option") {
      // Splits at the first equals sign: "A=b=c" gives the name "A" and the value "b=c". "A=" is
      // accepted with an empty value, "=b" is refused.
      const size_t eq = value.find('=');
      ok = has_value && eq != std::string::npos && eq > 0;
      if (ok) s.options.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      ++i;
    } else if ((a.empty() || a[0] != '-' || a == "-") && s.input.empty())
      s.input = a;
    else
      return (a[0] == '-' ? "unknown option " : "more than one input file: ") + a;
    if (!ok) return has_value ? "bad value for " + a + ": " + value : "missing value for " + a;
  }
  // Comes before the checks below, so --help works without an input file. An unknown option or a
  // bad value still wins, as it returns from within the loop.
  if (s.help) return std::nullopt;
  if (limits_given > 1) return "give one of --depth, --nodes and --movetime";
  // Set after the loop, because only then is it known that no limit was given. Set earlier, it
  // would outrank a given --depth in limit_text.
  if (!limits_given) s.limits.nodes = DefaultAnnotateNodes;
  // A worker is started without a file name, so the check leaves it out.
  if (s.input.empty() && !s.worker) return "no input file (name one, or - for standard input)";
  if (s.report_only && s.report.empty()) return "--report-only needs --report FILE.html";
  return std::nullopt;
}

// Input, output, report, job count and game range are left out, so a worker keeps their defaults.
// The leading "annotate" selects the command and is not among the arguments that
// read_annotate_arguments expects.
std::vector<std::string> worker_arguments(const AnnotateSettings& s) {
  std::vector<std::string> args = {
      "annotate", "--worker", "--threads", std::to_string(s.threads), "--hash", std::to_string(s.hash)};
  const std::string limit = s.limit_text();
  // "nodes 20000" becomes the two arguments "--nodes" and "20000".
  const size_t blank = limit.find(' ');
  args.push_back("--" + limit.substr(0, blank));
  args.push_back(limit.substr(blank + 1));
  for (const auto& [name, value] : s.options) {
    args.push_back("--option");
    // A name read from the command line holds no equals sign, so the worker's split at the first
    // one restores the same pair.
    args.push_back(name + "=" + value);
  }
  return args;
}

// The default node count is inserted from its constant, but the defaults for threads and hash are
// written out and must be changed along with AnnotateSettings.
std::string annotate_usage() {
  return "Usage: ormolith annotate [options] IN.pgn|-\n"
         "Annotates every game of a PGN file (- reads standard input): an evaluation after each move,\n"
         "inaccuracies, mistakes and blunders marked ($6, $2, $4) with the better line, each side's\n"
         "accuracy. Writes the annotated PGN to standard output unless -o names a file.\n"
         "\n"
         "Options:\n"
         "  -o OUT.pgn            write the annotated games to OUT.pgn\n"
         "  --depth N             search each position N plies deep\n"
         "  --nodes N             search each position until an iteration ends past N nodes\n"
         "                        (default " +
         std::to_string(DefaultAnnotateNodes) +
         ")\n"
         "  --movetime MS         search each position MS milliseconds (not reproducible)\n"
         "  --threads T           threads per search (default 1; more are not reproducible)\n"
         "  --hash MB             hash table per search, in MB (default 16)\n"
         "  --jobs J              positions searched at once (default: the cores)\n"
         "  --games A-B           only games A to B, counted from 1 (A-: to the end)\n"
         "  --report FILE.html    also write a report: graphs, players, the worst moves\n"
         "  --report-only         with --report: read games annotated before and only write the\n"
         "                        report, without searching (the same report as when annotating)\n"
         "  --quiet               print nothing on standard error but fatal errors\n"
         "  --option Name=Value   set an engine option, e.g. --option Contempt=10\n"
         "  --help                print this text\n"
         "\n"
         "Exit status: 0 done, 1 not written (disk full) or a worker process died, 2 bad arguments or\n"
         "no input file, 130 interrupted (Ctrl-C).\n";
}
