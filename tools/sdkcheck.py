#!/usr/bin/env python3
"""Checks the plug-in against a real host SDK include folder.

1. Every .cpp of sources/ and worker/ is compiled syntax-only by clang for
   x86_64-w64-mingw32 with mingw-w64's Windows headers and the SDK folder named by
   MAXSDK_DIR. The stand-in host's headers are not on the path, POSIX-only headers
   are hidden, and header names are looked up without regard to case, as on Windows.
2. Every numeric constant (macro or enumerator at namespace scope) that both the
   stand-in host and the SDK define is compared by value.

Prints each file's errors, each differing constant and a total; exits 1 on any.
"""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "sdkcheck"
STAND_IN = ROOT / "host" / "include"
TARGET = "x86_64-w64-mingw32"
MINGW_INCLUDE = Path("/usr") / TARGET / "include"

# Headers of mingw-w64 that only a POSIX system has: hidden, so plug-in code cannot use
# them. mingw's C++ library reaches its threads through pthread.h, so the pthread
# headers stay visible to it, and a direct include of one by our code is reported.
POSIX_ONLY = {
    "unistd.h", "dirent.h", "dlfcn.h", "libgen.h", "sys/time.h", "sys/mman.h",
    "sys/wait.h", "sys/socket.h", "strings.h", "spawn.h", "poll.h", "termios.h", "pwd.h",
    "syslog.h",
}
POSIX_FOR_THE_LIBRARY = {"pthread.h", "pthread_compat.h", "pthread_signal.h",
                         "pthread_time.h", "pthread_unistd.h", "sched.h", "semaphore.h"}

# What MSVC's own C++ library headers bring along and the SDK's headers take for
# granted: ::size_t from <new> (MaxHeap.h), the structured-exception translator of
# <eh.h> (the script runtime's evaluation context), and the float and long double
# fabs of C's library in namespace std (3dsmaxdlport.h), which GCC 12's <cmath> lacks.
MSVC_RUNTIME_SHIM = """\
#pragma once
#include <stddef.h>
#include <typeinfo>
#include <eh.h>
#include <cmath>
namespace std {
using ::fabsf;
using ::fabsl;
}
"""

# Header-only libraries the worker and the PSD writer build with on Windows too. zlib's
# zconf.h is the one configure made for this system; its Windows form has no unistd.h.
THIRD_PARTY = ["CGAL", "boost", "eigen3/Eigen", "zlib.h"]

# Compiler differences only: the SDK is written for the Microsoft compiler, which
# these stand for. None of them declares a name of the SDK.
COMPILER_SHIMS = [
    # The SDK's headers lean on the Microsoft compiler's leniencies (names made visible
    # by friend declarations, template bodies checked only when used): clang's
    # compatibility mode has them.
    "-fms-extensions", "-fms-compatibility", "-fms-compatibility-version=19.30",
    "-fdelayed-template-parsing",
    "-D_MSC_VER=1930",       # the SDK's configuration header accepts MSVC or Apple's GCC
    "-D_CPPRTTI",            # MSVC's "RTTI is on" (clang's is on too)
    "-DNO_INIUTIL_USING",    # MSVC accepts a using-declaration over a same-named Win32 macro
    "-DUNICODE", "-D_UNICODE", "-DNOMINMAX", "-DWIN32_LEAN_AND_MEAN",
]

HOW_TO_GET = """\
./run sdkcheck needs MAXSDK_DIR: the include folder of the host's SDK (the folder
that holds max.h, maxapi.h and Geom/). Install the SDK on Windows and copy its
'include' folder here, or take a public copy of the include folder of a recent SDK,
then run:

    MAXSDK_DIR=/path/to/maxsdk/include ./run sdkcheck

What it checks: every .cpp of sources/ and worker/ compiles (syntax only, clang for
x86_64-w64-mingw32, mingw-w64's Windows headers, no stand-in header, no POSIX-only
header) against those headers, and every numeric constant that both the stand-in
host and the SDK define has the same value. It cannot link: linking the module
needs the SDK's import libraries on Windows.
"""


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def tree_entries(root, skip=()):
    """Entries of a case-insensitive clang VFS overlay for a folder."""
    def walk(folder, rel):
        entries = []
        for name in sorted(os.listdir(folder)):
            path = folder / name
            sub = f"{rel}{name}"
            if sub in skip:
                continue
            if path.is_dir():
                entries.append({"type": "directory", "name": name,
                                "contents": walk(path, sub + "/")})
            else:
                entries.append({"type": "file", "name": name,
                                "external-contents": str(path.resolve())})
        return entries
    return walk(Path(root), "")


def make_overlay(sdk):
    """Virtual folders /sdkcheck/sdk and /sdkcheck/mingw, looked up without case."""
    overlay = {
        "version": 0, "case-sensitive": "false", "use-external-names": "true",
        "roots": [
            {"type": "directory", "name": "/sdkcheck/sdk", "contents": tree_entries(sdk)},
            {"type": "directory", "name": "/sdkcheck/mingw",
             "contents": tree_entries(MINGW_INCLUDE, POSIX_ONLY)},
        ],
    }
    BUILD.mkdir(parents=True, exist_ok=True)
    path = BUILD / "overlay.yaml"
    path.write_text(json.dumps(overlay))
    return path


def third_party_folder():
    """A folder holding only the header-only libraries, so /usr/include stays off the path."""
    folder = BUILD / "third"
    folder.mkdir(parents=True, exist_ok=True)
    for item in THIRD_PARTY:
        src = Path("/usr/include") / item
        link = folder / Path(item).name
        if src.exists() and not link.exists():
            link.symlink_to(src)
    zconf, ours = Path("/usr/include/zconf.h"), folder / "zconf.h"
    if zconf.exists():
        text = re.sub(r"#if 1(\s*/\*[^*]*\*/\s*#\s*define Z_HAVE_UNISTD_H)", r"#if 0\1", zconf.read_text())
        if ours.is_symlink():
            ours.unlink()
        ours.write_text(text)
    return folder


def mingw_cxx_folder():
    for flavour in ("posix", "win32"):
        for folder in sorted(Path(f"/usr/lib/gcc/{TARGET}").glob(f"*-{flavour}"), reverse=True):
            cxx = folder / "include" / "c++"
            if cxx.is_dir():
                return cxx
    sys.exit(f"sdkcheck: mingw-w64's C++ headers are missing (/usr/lib/gcc/{TARGET})")


def gnu_predefines():
    """The GNU predefined macros that compatibility mode drops and mingw's C++ library needs."""
    base = [f"--target={TARGET}", "-std=c++20", "-x", "c++", "-E", "-dM", "/dev/null"]
    gnu = set(run(["clang++", *base]).stdout.splitlines())
    ms = set(run(["clang++", *base, "-fms-extensions", "-fms-compatibility"]).stdout.splitlines())
    wanted = re.compile(r"#define (__GCC_\w+|__GNUC\w*|__GNUG__|__GXX_\w+|__EXCEPTIONS|__STRICT_ANSI__) (.*)")
    return [f"-D{m.group(1)}={m.group(2)}" for m in map(wanted.match, sorted(gnu - ms)) if m]


def runtime_shim():
    path = BUILD / "msvc_runtime.h"
    path.write_text(MSVC_RUNTIME_SHIM)
    return path


def compile_flags(overlay, for_sdk=True):
    """Flags for files that include the SDK (for_sdk) or only Windows and the C++ library
    (the worker, which mingw-w64 builds as it is)."""
    cxx = mingw_cxx_folder()
    resource = run(["clang++", "-print-resource-dir"]).stdout.strip()
    return [
        f"--target={TARGET}", "-std=c++20", "-fsyntax-only", "-ferror-limit=0",
        "-nostdinc", "-ivfsoverlay", str(overlay),
        "-isystem", str(cxx), "-isystem", str(cxx / TARGET), "-isystem", str(cxx / "backward"),
        "-isystem", f"{resource}/include", "-isystem", "/sdkcheck/mingw",
        "-isystem", "/sdkcheck/sdk", "-isystem", str(third_party_folder()),
        "-DCGAL_DISABLE_GMP", "-DCGAL_NO_GMP",
        "-I", str(ROOT / "sources"), "-I", str(ROOT / "resources"),
        "-I", str(ROOT / "sketchup" / "include"),
    ] + (COMPILER_SHIMS + gnu_predefines() + ["-include", str(runtime_shim())] if for_sdk
         else ["-DUNICODE", "-D_UNICODE", "-DNOMINMAX"])


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]([^>"]+)[>"]', re.M)


def posix_includes(path):
    """Direct includes of POSIX-only headers, reported as the compiler would."""
    text = path.read_text(errors="replace")
    found = []
    for m in INCLUDE.finditer(text):
        if m.group(1) in POSIX_ONLY | POSIX_FOR_THE_LIBRARY:
            line = text.count("\n", 0, m.start()) + 1
            found.append(f"{path}:{line}:1: error: '{m.group(1)}' is a POSIX-only header")
    return found


def check_file(flags, path):
    result = run(["clang++", *flags, str(path)], cwd=ROOT)
    errors = [line for line in result.stderr.splitlines() if ": error:" in line or "fatal error:" in line]
    own = posix_includes(path)
    return path, own + errors, "\n".join(own + [result.stderr])


def compile_all(flags, worker_flags):
    files = sorted((ROOT / "sources").rglob("*.cpp")) + sorted((ROOT / "worker").rglob("*.cpp"))
    only = os.environ.get("SDKCHECK_ONLY")
    if only:
        files = [f for f in files if only in str(f)]
    failed_files, total = 0, 0
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        def check(f):
            in_worker = ROOT / "worker" in f.parents
            return check_file(worker_flags if in_worker else flags, f)
        for path, errors, text in pool.map(check, files):
            rel = path.relative_to(ROOT)
            if errors:
                failed_files += 1
                total += len(errors)
                print(f"--- {rel}: {len(errors)} error(s)")
                print(text.rstrip())
            elif os.environ.get("SDKCHECK_VERBOSE"):
                print(f"ok  {rel}")
    print(f"sdkcheck: {len(files) - failed_files} of {len(files)} files compile; "
          f"{total} error(s) in {failed_files} file(s)")
    return total


# ---- constants --------------------------------------------------------------------

DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)[ \t]+(\S[^\n]*)$", re.M)
ENUM = re.compile(r"\benum\b(?:\s+(?:class|struct))?(?:\s+\w+)?(?:\s*:\s*[\w:\s]+?)?\s*\{([^{}]*)\}", re.S)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def stand_in_headers():
    """The stand-in's headers that carry an SDK header name (host*.h are its own)."""
    for path in sorted(STAND_IN.rglob("*.h")):
        rel = path.relative_to(STAND_IN).as_posix()
        if not Path(rel).name.startswith("host"):
            yield rel


def candidate_names():
    names = set()
    for rel in stand_in_headers():
        text = COMMENT.sub("", (STAND_IN / rel).read_text(errors="replace"))
        for name, value in DEFINE.findall(text):
            if not name.startswith("_"):
                names.add(name)
        for body in ENUM.findall(text):
            for item in body.split(","):
                m = re.match(r"\s*([A-Za-z_]\w*)", item)
                if m:
                    names.add(m.group(1))
    return sorted(names)


def constant_values(cmd, umbrella, names, label):
    """Values of those names that compile as integer constants, through clang's AST."""
    src = BUILD / f"constants_{label}.cpp"
    names = list(names)
    for _ in range(6):
        lines = [umbrella, "namespace bvn_sdkcheck {"]
        first = len(umbrella.splitlines()) + 2
        for name in names:
            lines.append(f"enum : long long {{ bvn_c_{name} = static_cast<long long>({name}) }};")
        lines.append("}")
        src.write_text("\n".join(lines) + "\n")
        result = run([*cmd, "-ferror-limit=0", "-Xclang", "-ast-dump", "-Xclang",
                      "-ast-dump-filter=bvn_c_", str(src)], cwd=ROOT)
        bad = set()
        for m in re.finditer(rf"{re.escape(src.name)}:(\d+):\d+: error", result.stderr):
            index = int(m.group(1)) - first
            if 0 <= index < len(names):
                bad.add(names[index])
        if not bad:
            break
        names = [n for n in names if n not in bad]
    values = {}
    for block in result.stdout.split("Dumping ")[1:]:
        m = re.match(r"bvn_sdkcheck::(?:\S*::)?bvn_c_(\w+):", block)
        v = re.search(r"value: Int (-?\d+)", block)
        if m and v:
            values[m.group(1)] = int(v.group(1))
    return values


# Constants that name the SDK's release: the module is built for the 2024 host, whatever
# release the headers at hand come from.
VERSION_DEPENDENT = {"MAX_RELEASE", "MAX_API_NUM", "MAX_SDK_REV", "VERSION_3DSMAX",
                     "MAX_PRODUCT_YEAR_NUMBER", "MAX_RELEASE_EXTERNAL"}


def compare_constants(flags):
    names = [n for n in candidate_names() if n not in VERSION_DEPENDENT]
    headers = list(stand_in_headers())
    umbrella = "\n".join(f'#include "{h}"' for h in headers)
    host_cmd = ["clang++", "-std=c++20", "-fsyntax-only", "-w", "-I", str(STAND_IN),
                "-I", str(ROOT / "sources")]
    ours = constant_values(host_cmd, umbrella, names, "stand_in")
    sdk_umbrella = "#include <windows.h>\n" + "\n".join(
        f"#if __has_include(<{h}>)\n#include <{h}>\n#endif" for h in headers
        if not h.startswith("win/") and h != "windows.h")
    theirs = constant_values(["clang++", *flags, "-w"], sdk_umbrella, ours.keys(), "sdk")
    common = sorted(set(ours) & set(theirs))
    differing = [(n, ours[n], theirs[n]) for n in common if ours[n] != theirs[n]]
    for name, mine, sdk in differing:
        print(f"constant {name}: stand-in {mine} (0x{mine & 0xFFFFFFFFFFFFFFFF:X}), "
              f"SDK {sdk} (0x{sdk & 0xFFFFFFFFFFFFFFFF:X})")
    print(f"sdkcheck: {len(common)} numeric constants defined by both; {len(differing)} differ")
    return len(differing)


def main():
    sdk = os.environ.get("MAXSDK_DIR")
    if not sdk:
        print(HOW_TO_GET)
        return 2
    sdk = Path(sdk)
    if not (sdk / "maxapi.h").is_file():
        print(f"sdkcheck: {sdk} holds no maxapi.h; MAXSDK_DIR must name the SDK's include folder")
        return 2
    overlay = make_overlay(sdk)
    flags = compile_flags(overlay)
    errors = 0
    if os.environ.get("SDKCHECK_SKIP_FILES") is None:
        errors += compile_all(flags, compile_flags(overlay, for_sdk=False))
    if os.environ.get("SDKCHECK_SKIP_CONSTANTS") is None:
        errors += compare_constants(flags)
    print(f"sdkcheck: {'FAILED' if errors else 'passed'}: {errors} problem(s)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
