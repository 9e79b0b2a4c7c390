#!/usr/bin/env python3
"""scripts/unity_names.py on small made-up targets: each clash a unity build would turn into a
wrong call or a build failure is reported, and what is safe to batch is not."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "unity_names.py"


def check(files: dict[str, str]) -> tuple[int, str]:
    """Runs the check on one target made of the .cpp files in FILES (headers beside them)."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        rows = "".join(f"t\t{root / n}\n" for n in files if n.endswith(".cpp"))
        (root / "sources.tsv").write_text(rows)
        r = subprocess.run([sys.executable, SCRIPT, root / "sources.tsv", root],
                           capture_output=True, text=True)
        return r.returncode, r.stdout


# A file that calls a helper of its own by an argument another file's helper takes better.
OVERLOAD = {
    "a.cpp": "namespace zx {\nnamespace {\n\nint scale(long v) { return 2 * v; }\n\n"
             "}  // namespace\n}  // namespace zx\n",
    "b.cpp": "namespace zx {\nnamespace {\n\nint scale(int v) { return 3 * v; }\n\n"
             "}  // namespace\n}  // namespace zx\n",
}


class Clashes(unittest.TestCase):
    def test_each_kind_is_reported(self):
        cases = [
            ("two files' helpers of one name", OVERLOAD, "'scale' is declared in a.cpp:4 and b.cpp:4"),
            ("a static helper hides a header's function",
             {"api.hpp": "namespace zx {\n\nint scale(double v);\n\n}  // namespace zx\n",
              "a.cpp": '#include "api.hpp"\nnamespace zx::ui {\n\nstatic int scale(int v) {\n'
                       "    return v;\n}\n\n}  // namespace zx::ui\n",
              "b.cpp": "int b_only();\n"},
             "a.cpp:4: file-local 'scale' is also declared in api.hpp:3"),
            ("unscoped enumerators of two files",
             {"a.cpp": "namespace zx {\nnamespace {\n\nenum Col : int { Id, Cash };\n\n"
                       "}  // namespace\n}  // namespace zx\n",
              "b.cpp": "namespace zx {\nnamespace {\n\nenum Kind : int {\n    Cash,\n    Bond,\n};\n\n"
                       "}  // namespace\n}  // namespace zx\n"},
             "'Cash' is declared in a.cpp:4 and b.cpp:4"),
            ("a namespace name another file declares nearer",
             {"outer.hpp": "namespace zx::testing {\n\nint reply();\n\n}  // namespace zx::testing\n",
              "inner.hpp": "namespace zx::api::testing {\n\nint serve();\n\n"
                           "}  // namespace zx::api::testing\n",
              "a.cpp": '#include "outer.hpp"\nnamespace zx::api {\n\nint f() { return testing::reply(); }\n\n'
                       "}  // namespace zx::api\n",
              "b.cpp": '#include "inner.hpp"\nint b_only();\n'},
             "a.cpp:4 and after: 'testing' means zx::testing here, but zx::api::testing"),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                status, out = check(files)
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)

    def test_what_cannot_change_meaning_passes(self):
        status, out = check({
            "api.hpp": "namespace zx {\n\nint scale(int v);\n\n}  // namespace zx\n",
            # The same alias twice, one header function defined once, a name in a namespace
            # neither file's code looks into, and words in literals and comments.
            "a.cpp": '#include "api.hpp"\nnamespace zx {\nnamespace {\n\n'
                     "using Clock = long;\nconst char* kText = \"int scale(int v) {\";\n"
                     "// int scale(int v) {\n\n}  // namespace\n\nint scale(int v) { return v; }\n\n"
                     "}  // namespace zx\n",
            "b.cpp": "namespace zx {\nnamespace {\n\nusing Clock = long;\n\n}  // namespace\n"
                     "}  // namespace zx\nnamespace other {\nnamespace {\n\nint scale(int v) { return v; }\n\n"
                     "}  // namespace\n}  // namespace other\n",
        })
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
