"""Unit tests of the mutant generator and the equivalent-mutant list (python3 -m unittest scripts/test_mutate.py)."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate  # noqa: E402


def mutated_lines(code):
    return [(m.line, m.description, m.mutated.rstrip("\n")) for m in mutate.generate("src/x/a.cpp", code)]


class Generation(unittest.TestCase):
    def test_code_outside_expressions_is_left_alone(self):
        code = ("#include <vector>\n"
                "#if A < 2\n"
                "// a < b && c\n"
                "/* if (a == b)\n"
                "   return x; */\n"
                "const char* s = \"a < b && c == 1\";\n"
                "char c = '<';\n"
                "std::vector<std::array<int, 3>> v;\n"
                "template <typename T> struct S;\n"
                "std::cout << x >> y;\n"
                "p->next;\n"
                "namespace us {}\n")
        found = mutated_lines(code)
        # Only the literal 3 of the template argument and the word `us` may change.
        self.assertEqual({d for _, d, _ in found}, {"`3` -> `4`", "`3` -> `2`"})

    def test_each_kind_on_one_line(self):
        cases = [
            ("if (a < b) x = 1;", "`<` -> `<=`", "if (a <= b) x = 1;"),
            ("if (a >= b) x = 1;", "`>=` -> `>`", "if (a > b) x = 1;"),
            ("if (a == b) x = 1;", "`==` -> `!=`", "if (a != b) x = 1;"),
            ("if (a && b) x = 1;", "`&&` -> `||`", "if (a || b) x = 1;"),
            ("y = n + 1;", "`+ 1` -> `- 1`", "y = n - 1;"),
            ("y = n * 4;", "`*` -> `/`", "y = n / 4;"),
            ("y /= Scale;", "`/=` -> `*=`", "y *= Scale;"),
            ("if (f(a) && g(b)) x = 1;", "`if (c)` -> `if (!(c))`", "if (!(f(a) && g(b))) x = 1;"),
            ("y = pos.pieces(Us);", "`Us` -> `Them`", "y = pos.pieces(Them);"),
            ("y = attacks[White];", "`White` -> `Black`", "y = attacks[Black];"),
            ("y = 0x0F;", "`0x0F` -> `0x10`", "y = 0x10;"),
            ("y = 10;", "`10` -> `9`", "y = 9;"),
            ("  return score + bonus;", "returns `{}`", "  return {};"),
            ("  update(a, b);", "statement removed", ""),
            # a quote or comment opener inside a literal does not hide the code after it
            ("if (c == '\"') y = a < b;", "`<` -> `<=`", "if (c == '\"') y = a <= b;"),
            ("s = \"http://x\"; y = a < b;", "`<` -> `<=`", "s = \"http://x\"; y = a <= b;"),
            ("s = \"a\\\"b\"; y = a < b;", "`<` -> `<=`", "s = \"a\\\"b\"; y = a <= b;"),
        ]
        for code, description, expected in cases:
            with self.subTest(code=code, mutation=description):
                found = [m for _, d, m in mutated_lines(code + "\n") if d == description]
                self.assertIn(expected, found)

    def test_no_mutant_leaves_the_line_unchanged_or_breaks_a_token(self):
        code = ("int f(int a, int b) {\n"
                "  if (a <= b || a != 0) return a << 2;\n"
                "  return a > b ? a - 1 : b * 2;\n"
                "}\n")
        for m in mutate.generate("src/x/a.cpp", code):
            self.assertNotEqual(m.original, m.mutated)
            self.assertNotIn("<<=", m.mutated)
            self.assertNotIn("<= 2", m.mutated)

    def test_declarations_and_returns_of_neutral_values_are_not_removed(self):
        code = "int x = 3;\nreturn 0;\nreturn false;\nauto y = f();\n"
        kinds = {(line, d) for line, d, _ in mutated_lines(code)}
        self.assertNotIn((1, "statement removed"), kinds)
        self.assertNotIn((2, "returns `{}`"), kinds)
        self.assertNotIn((3, "returns `{}`"), kinds)
        self.assertNotIn((4, "statement removed"), kinds)

    def test_statement_continued_from_the_line_before_is_not_removed(self):
        code = "x = f(a,\n      b);\ny = 2;\n"
        removed = [line for line, d, _ in mutated_lines(code) if d == "statement removed"]
        self.assertEqual(removed, [3])

    def test_sample_is_reproducible_and_per_folder(self):
        mutants = [mutate.Mutant(f"src/{folder}/f.cpp", i, "constant", f"`{i}`", "x\n", "y\n", 1)
                   for folder in ("board", "eval") for i in range(50)]
        first = [m.key() for m in mutate.sample(mutants, 10, 7)]
        self.assertEqual(first, [m.key() for m in mutate.sample(mutants, 10, 7)])
        self.assertNotEqual(first, [m.key() for m in mutate.sample(mutants, 10, 8)])
        self.assertEqual(sum(k.startswith("src/board/") for k in first), 10)


class Equivalents(unittest.TestCase):
    def test_entries_match_by_line_text_wherever_the_line_moved(self):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "equivalent.txt"
            path.write_text("# comment\n"
                            "src/x/a.cpp | `<` -> `<=` | if (a < b || c) x = 1; | a equals b only when c holds\n")
            entries = mutate.load_equivalents(path)
        code = "int z;\n\nif (a < b || c) x = 1;\n"
        found = [m for m in mutate.generate("src/x/a.cpp", code) if m.description == "`<` -> `<=`"]
        self.assertEqual(len(found), 1)
        self.assertEqual(mutate.equivalent_reason(found[0], entries), "a equals b only when c holds")
        other = [m for m in mutate.generate("src/x/b.cpp", code) if m.description == "`<` -> `<=`"]
        self.assertIsNone(mutate.equivalent_reason(other[0], entries))

    def test_a_line_whose_text_repeats_needs_the_hint_and_matches_the_nearest(self):
        code = "f(a);\nbreak;\ng(b);\n\n\n\nbreak;\n"
        index = {}
        for number, line in enumerate(code.splitlines(), start=1):
            index.setdefault(line.strip(), []).append(number)
        lines_with = lambda file, text: index.get(text, [])  # noqa: E731
        removals = [m for m in mutate.generate("src/x/a.cpp", code) if m.original.strip() == "break;"]
        self.assertEqual([m.line for m in removals], [2, 7])
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "equivalent.txt"
            path.write_text("src/x/a.cpp | statement removed | break; | no hint\n"
                            "src/x/a.cpp | statement removed @6 | break; | near the second\n")
            entries = mutate.load_equivalents(path)
        self.assertEqual([mutate.equivalent_reason(m, entries, lines_with) for m in removals],
                         [None, "near the second"])

    def test_an_entry_without_reason_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "equivalent.txt"
            path.write_text("src/x/a.cpp | `<` -> `<=` | if (a < b) x = 1; | \n")
            with self.assertRaises(SystemExit):
                mutate.load_equivalents(path)


class SignatureTests(unittest.TestCase):
    def test_signature_tests_are_known_by_name_in_any_program(self):
        for test, expected in [("process_tests:EngineSearch.BenchSignatureSlow", True),
                               ("eval_tests:Evaluate.SignatureOverRandomGames", True),
                               ("board_tests:Placement.TableIsPinned", False),
                               ("base_tests:Rand64.SequenceIsPinned", False),
                               ("eval_tests:Evaluate.Symmetry", False), ("eval_tests", False), (None, False)]:
            with self.subTest(test=test):
                self.assertEqual(mutate.is_signature(test), expected)

    def test_filters_leave_the_signature_tests_out_only_when_asked(self):
        self.assertEqual(mutate.gtest_filter("quick"), "--gtest_filter=-*Slow*")
        self.assertEqual(mutate.gtest_filter("slow"), "--gtest_filter=*Slow*")
        quick, slow = mutate.gtest_filter("quick", True), mutate.gtest_filter("slow", True)
        self.assertTrue(quick.startswith("--gtest_filter=-*Slow*:EngineSearch.BenchSignature*:"))
        self.assertTrue(slow.startswith("--gtest_filter=*Slow*-EngineSearch.BenchSignature*:"))

    def test_a_signature_catch_goes_on_without_the_signature_tests(self):
        sig = "process_tests:EngineSearch.BenchSignatureSlow"
        # Each run's verdict with and without the signature tests.
        cases = [
            ("a behaviour test first", {"a": ("caught", "a:T.X")}, ("caught", "a:T.X", None), 1),
            ("the signature alone", {"a": ("caught", sig), "b": ("caught", sig)}, ("signature", sig, sig), 4),
            ("a test the fail-fast run skipped", {"a": ("caught", sig, "caught", "a:T.Y")},
             ("caught", "a:T.Y", sig), 2),
            ("a later program", {"a": ("caught", sig, "passed", None), "b": ("passed", None, "hung", "b")},
             ("hung", "b", sig), 3),
            ("nothing", {}, ("passed", None, None), 3),
        ]
        for name, verdicts, expected, calls in cases:
            with self.subTest(name):
                made = []

                def run(program, only, without_signatures):
                    made.append((program, without_signatures))
                    v = verdicts.get(program, ("passed", None))
                    return v[2:4] if without_signatures and len(v) > 2 else \
                        (("passed", None) if without_signatures and mutate.is_signature(v[1]) else v[:2])

                got = mutate.run_in_turn([("a", "quick"), ("b", "slow"), ("c", "quick")], run)
                self.assertEqual(got, expected)
                self.assertEqual(len(made), calls)
                # Once a signature test has caught it, no later run includes the signature tests.
                first = next((i for i, (_, w) in enumerate(made) if w), len(made))
                self.assertTrue(all(w for _, w in made[first:]))

    def test_older_signature_catches_and_asked_retries_are_tried_again(self):
        results = [{"status": "caught", "test": "eval_tests:Evaluate.SignatureOverRandomGames"},
                   {"status": "caught", "test": "eval_tests:Evaluate.Symmetry",
                    "signature": "eval_tests:Evaluate.SignatureOverRandomGames"},
                   {"status": "signature-only", "test": "process_tests:EngineSearch.BenchSignatureSlow"},
                   {"status": "survived"}, {"status": "uncompilable"}]
        self.assertEqual(mutate.to_try_again(results, False), results[:1])
        self.assertEqual(mutate.to_try_again(results, True), [results[0], results[2], results[3]])


class Report(unittest.TestCase):
    def test_counts_per_folder_and_file_and_lists_survivors(self):
        base = {"kind": "constant", "occurrence": 1, "source": "x = 1;", "seconds": 2.0}
        results = [dict(base, file="src/board/a.cpp", line=1, mutation="`1` -> `2`", status="caught", test="t:A"),
                   dict(base, file="src/board/a.cpp", line=2, mutation="`1` -> `0`", status="survived"),
                   dict(base, file="src/board/b.cpp", line=3, mutation="`1` -> `0`", status="hung", test="t"),
                   dict(base, file="src/board/b.cpp", line=5, mutation="`1` -> `2`", status="signature-only",
                        test="process_tests:EngineSearch.BenchSignatureSlow"),
                   dict(base, file="src/eval/c.cpp", line=4, mutation="`1` -> `0`", status="equivalent",
                        reason="why")]
        text = mutate.report(results)
        board = next(line for line in text.splitlines() if line.startswith("src/board "))
        # tried, caught, sig., hung, survived, equivalent, uncompilable, caught%, behav%
        self.assertEqual(board.split()[1:10], ["4", "1", "1", "1", "1", "0", "0", "75.0", "50.0"])
        self.assertIn("Caught only by a signature test (no behaviour test names the fault): 1\n\n"
                      "src/board/b.cpp:5: `1` -> `2`#1: x = 1;  [process_tests:EngineSearch.BenchSignatureSlow]", text)
        self.assertIn("src/board/a.cpp:2: `1` -> `0`#1: x = 1;", text)
        self.assertIn("Hangs (caught, but a test should fail fast): 1", text)


if __name__ == "__main__":
    unittest.main()
