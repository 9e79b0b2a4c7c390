#!/usr/bin/env python3
"""Names that a unity build could mix up.

A unity build compiles several .cpp files of one target as one translation unit, so what one
file declares at namespace scope, its anonymous namespace included, is visible to the files
after it. Two such names usually clash and stop the build, but a helper can also join another
file's overload set, or hide a name of an enclosing namespace, and be chosen without a word.
This check refuses, for every target with more than one .cpp file:

  * a name declared at namespace scope in two of its .cpp files, in the same namespace or one
    enclosing the other (a definition of what a header declares is one entity, and an alias is
    the same entity everywhere or the build fails, so neither counts);
  * a name file-local to a .cpp file (an anonymous namespace, `static`, or a namespace-scope
    name no header declares) that a header of the project also declares at namespace scope
    (the tests' own headers count only for test targets);
  * a namespace named without its enclosing ones (`testing::reply`) where another file of the
    target declares a namespace of that name nearer to the use than the one the file itself
    sees: there the name would change meaning. Such uses are written in full
    (`zx::testing::reply`, `::testing::PrintToString`).

It reads the sources as clang-format leaves them: a declaration at namespace scope starts in
the first column, and `}  // namespace` closes a namespace.

  unity_names.py SOURCE_LIST ROOT
SOURCE_LIST holds "target<TAB>source" lines, the .cpp files a unity build batches (CMake writes
it, cmake/unity.cmake); ROOT is the repository. Prints each clash and exits 1 when there is one.
"""

from __future__ import annotations

import collections
import functools
import pathlib
import re
import sys

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
TYPE_DECL = re.compile(
    rf"^(?:struct|class|union|enum(?:\s+(?:class|struct))?)\s+(?:\[\[[^\]]*\]\]\s*)?({IDENT})\b"
    rf"(?!\s*::)")
ALIAS = re.compile(rf"^using\s+({IDENT})\s*=")
NAMESPACE_OPEN = re.compile(rf"^(?:inline\s+)?namespace(?:\s+({IDENT}(?:::{IDENT})*))?\s*\{{")
NAMESPACE_ALIAS = re.compile(rf"^namespace\s+({IDENT})\s*=")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Specifiers that can come before a declaration's type.
SPECIFIERS = re.compile(
    r"^(?:(?:static|inline|constexpr|consteval|constinit|const|extern|thread_local|volatile|"
    r"\[\[[^\]]*\]\])\s+)+")
MACRO_CALL = re.compile(r"^([A-Z][A-Z0-9_]*)\s*\(")
# gMock's matcher and action macros define a function of their first argument's name.
NAMING_MACROS = re.compile(rf"^(?:MATCHER(?:_P\d*)?|ACTION(?:_P\d*)?)\s*\(\s*({IDENT})")
# A namespace named at the start of a qualified name, or by a using-directive.
NAMESPACE_USE = re.compile(rf"(?<![A-Za-z0-9_:.>])({IDENT})\s*::(?!\*)|using\s+namespace\s+({IDENT})\b(?!\s*::)")
SKIP_NAMES = {"main", "LLVMFuzzerTestOneInput", "LLVMFuzzerInitialize"}
# Customisation points that gtest and fmt pick by their argument's type: every file declares
# its own for its own types, and two for one type cannot compile.
OVERLOAD_BY_TYPE = {"PrintTo"}
RAW_STRING = re.compile(r'(?<![A-Za-z0-9_])(?:u8|u|U|L)?R"([^(\s]*)\(')


def code_lines(text: str) -> list[str]:
    """The lines of TEXT with comments and literals blanked, so that what is left is code. A
    namespace's closing comment is kept: it is how the end of a namespace is recognised."""
    out, buf = [], []
    i, n = 0, len(text)

    def newlines(chunk: str) -> None:
        nonlocal buf
        for ch in chunk:
            if ch == "\n":
                out.append("".join(buf))
                buf = []

    while i < n:
        c = text[i]
        if c == "\n":
            out.append("".join(buf))
            buf = []
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            if text.startswith("// namespace", i):
                buf.append(text[i:j])
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            newlines(text[i:j])
            i = j
        elif (m := RAW_STRING.match(text, i)) and (i == 0 or not text[i - 1].isalnum()):
            end = text.find(")" + m.group(1) + '"', m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            buf.append('""')
            newlines(text[i:end])
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # (A quote after a digit is a digit separator, 1'000, not a character literal.)
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            buf.append(c + c)
            i = j + 1
        else:
            buf.append(c)
            i += 1
    out.append("".join(buf))
    return out


def declared_name(statement: str) -> str | None:
    """The name a namespace-scope declaration starting with STATEMENT declares, or None for a
    definition of a qualified name, an operator, a macro call or anything else."""
    s = statement.strip()
    while s.startswith("template"):
        depth = 0
        for k, ch in enumerate(s):
            if ch == "<":
                depth += 1
            elif ch == ">":
                depth -= 1
                if depth == 0:
                    s = s[k + 1:].strip()
                    break
        else:
            return None
    m = NAMING_MACROS.match(s)
    if m:
        return m.group(1)
    if MACRO_CALL.match(s):
        return None
    s = SPECIFIERS.sub("", s)
    if s.startswith(("using ", "friend ", "typedef ", 'extern "C"', "static_assert", "asm")):
        m = ALIAS.match(s)
        return m.group(1) if m else None
    m = TYPE_DECL.match(s)
    if m:
        return m.group(1)
    # A function or a variable: the identifier before the first '(', '=', '{', '[' or ';'
    # outside template brackets.
    depth = 0
    for k, ch in enumerate(s):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and ch in "(={[;":
            head = s[:k].rstrip()
            if "operator" in head.split("::")[-1]:
                return None
            m = re.search(rf"(::\s*)?(~?{IDENT})$", head)
            if not m or m.group(1) or m.group(2).startswith("~"):
                return None
            # A call or an expression statement, not a declaration: nothing before the name.
            return None if head == m.group(2) else m.group(2)
    return None


Decl = collections.namedtuple("Decl", "name namespace local alias path line")
Use = collections.namedtuple("Use", "name namespace path line")


class Source:
    """What one file declares at namespace scope, which namespaces it opens, what it includes
    and where it names a namespace without qualification."""

    def __init__(self, path: pathlib.Path):
        self.path = path
        text = path.read_text(encoding="utf-8")
        self.includes = [(kind, name) for kind, name in INCLUDE.findall(text)]
        self.decls: list[Decl] = []
        self.namespaces: set[tuple[str, ...]] = set()
        self.uses: list[Use] = []
        lines = code_lines(text)
        stack: list[str] = []  # "" for an anonymous namespace

        def here() -> tuple[str, ...]:
            return tuple(part for entry in stack if entry for part in entry.split("::"))

        k = 0
        while k < len(lines):
            line = lines[k]
            k += 1
            for m in NAMESPACE_USE.finditer(line):
                self.uses.append(Use(m.group(1) or m.group(2), here(), path, k))
            if not line or line[0].isspace():
                continue
            if line.startswith("#"):
                while line.endswith("\\") and k < len(lines):
                    line = lines[k]
                    k += 1
                continue
            if line.startswith("}"):
                if "// namespace" in line and stack:
                    stack.pop()
                continue
            if line.startswith((")", "]", ";", ",", 'extern "C" {')):
                continue
            m = NAMESPACE_OPEN.match(line)
            if m:
                # "namespace a::b {" closes with one comment, so it is one entry.
                stack.append(m.group(1) or "")
                if m.group(1):
                    self.namespaces.add(here())
                continue
            m = NAMESPACE_ALIAS.match(line)
            if m:
                self.decls.append(Decl(m.group(1), here(), True, True, path, k))
                continue
            statement = line
            # A declaration broken over lines: its name may be on a continuation line.
            j = k
            while (not re.search(r"[(={\[;]", statement) and j < len(lines)
                   and lines[j][:1].isspace()):
                statement += " " + lines[j].strip()
                j += 1
            name = declared_name(statement)
            if not name or name in SKIP_NAMES:
                continue
            local = "" in stack or bool(
                re.match(r"^(?:\[\[[^\]]*\]\]\s*)?(?:inline\s+|constexpr\s+)*static\b", line))
            bare = SPECIFIERS.sub("", statement.strip())
            self.decls.append(Decl(name, here(), local, bool(ALIAS.match(bare)), path, k))
            # An unscoped enumeration's enumerators are names of the namespace too.
            if re.match(r"^enum\s+(?!class\b|struct\b)", bare):
                body, j = statement, k
                while "}" not in body and j < len(lines):
                    body += " " + lines[j]
                    j += 1
                inner = body[body.find("{") + 1:body.find("}")] if "{" in body else ""
                for item in inner.split(","):
                    m = re.match(rf"\s*({IDENT})", item)
                    if m:
                        self.decls.append(Decl(m.group(1), here(), local, False, path, k))


def related(a: tuple[str, ...], b: tuple[str, ...]) -> bool:
    """Whether unqualified lookup from one namespace can reach names of the other."""
    shorter = min(len(a), len(b))
    return a[:shorter] == b[:shorter]


def main() -> int:
    source_list, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve()
    targets: dict[str, list[pathlib.Path]] = collections.defaultdict(list)
    for row in source_list.read_text().splitlines():
        if row.strip():
            target, source = row.split("\t")
            if source.endswith((".cpp", ".cc", ".cxx")):
                targets[target].append(pathlib.Path(source).resolve())

    def rel(path: pathlib.Path) -> str:
        return str(path.relative_to(root))

    @functools.lru_cache(maxsize=None)
    def read(path: pathlib.Path) -> Source:
        return Source(path)

    @functools.lru_cache(maxsize=None)
    def closure(path: pathlib.Path) -> tuple[frozenset[pathlib.Path], bool]:
        """The project files PATH includes, itself among them, and whether gtest is one."""
        seen, gtest, todo = {path}, False, [path]
        while todo:
            src = read(todo.pop())
            for kind, name in src.includes:
                if name.startswith(("gtest/", "gmock/")):
                    gtest = True
                for base in (root, src.path.parent) if kind == '"' else ():
                    found = (base / name).resolve()
                    if found.is_file():
                        if found not in seen:
                            seen.add(found)
                            todo.append(found)
                        break
        return frozenset(seen), gtest

    def namespaces_of(path: pathlib.Path) -> set[tuple[str, ...]]:
        files, gtest = closure(path)
        found = {ns for f in files for ns in read(f).namespaces}
        return found | ({("testing",)} if gtest else set())

    header_names: dict[str, list[tuple[Decl, bool]]] = collections.defaultdict(list)
    for h in sorted(root.glob("**/*.hpp")):
        parts = h.relative_to(root).parts
        if parts[0].startswith(("build", ".")):
            continue
        for d in read(h.resolve()).decls:
            header_names[d.name].append((d, parts[0] in ("tests", "bench", "fuzz")))

    clashes = []
    for target, sources in sorted(targets.items()):
        if len(sources) < 2:
            continue
        test_target = any(rel(s).startswith("tests/") for s in sources)
        by_name: dict[str, list[Decl]] = collections.defaultdict(list)
        for src in sources:
            for d in read(src).decls:
                if d.name in OVERLOAD_BY_TYPE:
                    continue
                in_headers = [h for h, test_header in header_names.get(d.name, [])
                              if (test_target or not test_header)
                              and related(d.namespace, h.namespace)]
                if d.local and in_headers:
                    h = in_headers[0]
                    clashes.append(f"{target}: {rel(d.path)}:{d.line}: file-local '{d.name}' "
                                   f"is also declared in {rel(h.path)}:{h.line}")
                if (d.local or not in_headers) and not d.alias:
                    by_name[d.name].append(d)
        for name, decls in sorted(by_name.items()):
            for i, a in enumerate(decls):
                b = next((b for b in decls[i + 1:]
                          if b.path != a.path and related(a.namespace, b.namespace)), None)
                if b:
                    clashes.append(f"{target}: '{name}' is declared in {rel(a.path)}:{a.line} "
                                   f"and {rel(b.path)}:{b.line}")

        # Namespaces by their last name, across everything the target's files include.
        every = set().union(*(namespaces_of(s) for s in sources))
        by_last: dict[str, set[tuple[str, ...]]] = collections.defaultdict(set)
        for ns in every:
            by_last[ns[-1]].add(ns)
        for src in sources:
            own = namespaces_of(src)
            told = set()
            for use in read(src).uses:
                if len(by_last.get(use.name, ())) < 2:
                    continue
                # Unqualified lookup takes the nearest enclosing namespace that has the name.
                chain = [use.namespace[:n] + (use.name,) for n in range(len(use.namespace), -1, -1)]
                nearest_any = next((ns for ns in chain if ns in every), None)
                nearest_own = next((ns for ns in chain if ns in own), None)
                if nearest_own and nearest_any != nearest_own and use.name not in told:
                    told.add(use.name)
                    clashes.append(
                        f"{target}: {rel(src)}:{use.line} and after: '{use.name}' means "
                        f"{'::'.join(nearest_own)} here, but {'::'.join(nearest_any)} once "
                        f"compiled with other files of the target; write "
                        f"{'' if len(nearest_own) > 1 else '::'}{'::'.join(nearest_own)}")
    for c in clashes:
        print(c)
    if clashes:
        print(f"unity_names: {len(clashes)} names a unity build could mix up; give each a "
              "name that says whose it is", file=sys.stderr)
        return 1
    print(f"unity_names: {sum(len(s) for s in targets.values())} sources in "
          f"{len(targets)} targets, no clash")
    return 0


if __name__ == "__main__":
    sys.exit(main())
