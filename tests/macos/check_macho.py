#!/usr/bin/env python3
"""Checks of the built macOS bundle, read with LLVM's tools and plistlib; CTest runs one check per test.

Usage: check_macho.py <check> --nm NM --objdump OBJDUMP --lipo LIPO --archs A,B [--launcher FILE]
                      [--expect KEY=VALUE ...] FILE...
Each problem is printed with the file, the slice and the symbol or key it concerns; any problem fails.
"""
import argparse
import plistlib
import re
import subprocess
import sys
from pathlib import Path

# What the launcher may bind to: the C library with the rest of libSystem, the C++ runtime, and CoreFoundation.
SYSTEM_LIBRARIES = {"libSystem", "libc++", "libc++abi"}
COREFOUNDATION_CALLS = {"_CFBundleGetMainBundle", "_CFBundleCopyResourcesDirectoryURL",
                        "_CFURLGetFileSystemRepresentation", "_CFRelease"}
# A flat-namespace image names no library at all: dyld searches every loaded image, as for a dynamic lookup.
UNDEFINED = re.compile(r"\s*\(undefined\) (?:weak )?external (\S+)(?: \((?:from (\S+)|dynamically looked up)\))?")
MINIMUM_SYSTEM = re.compile(r"cmd LC_BUILD_VERSION\n(?:.*\n)*?\s*minos (\S+)|cmd LC_VERSION_MIN_MACOSX\n(?:.*\n)*?\s*version (\S+)")


class Tools:
    def __init__(self, options):
        self.nm, self.objdump, self.lipo = options.nm, options.objdump, options.lipo

    @staticmethod
    def run(*command):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode:
            sys.exit(f"{' '.join(command)} failed:\n{result.stderr}")
        return result.stdout

    def slices(self, file):
        return set(self.run(self.lipo, "-archs", file).split())

    def exports(self, arch, file):
        table = self.run(self.nm, f"--arch={arch}", "--dyldinfo-only", "--extern-only", "--defined-only", file)
        return {line.split()[-1] for line in table.splitlines() if line.strip()}

    def imports(self, arch, file):
        """Each undefined name with the library it is bound to, or None when dyld looks it up everywhere."""
        names = {}
        for line in self.run(self.nm, f"--arch={arch}", "-m", "--undefined-only", file).splitlines():
            match = UNDEFINED.fullmatch(line)
            if not match:
                sys.exit(f"{file} ({arch}): cannot read the nm line {line!r}")
            names[match[1]] = match[2]
        return names

    def load_commands(self, arch, file):
        return self.run(self.objdump, "--macho", f"--arch={arch}", "--private-headers", file)


def check_slices(tools, options):
    for file in options.files:
        found = tools.slices(file)
        for arch in sorted(set(options.archs) - found):
            yield f"{file}: no {arch} slice"
        for arch in sorted(found - set(options.archs)):
            yield f"{file}: an unexpected {arch} slice"


def check_imports(tools, options):
    for file in options.files:
        for arch in options.archs:
            imports = tools.imports(arch, file)
            for name, library in sorted(imports.items()):
                if library is None:
                    yield f"{file} ({arch}): {name} is looked up in every loaded image, bound to no library"
                elif library == "CoreFoundation" and name not in COREFOUNDATION_CALLS:
                    yield f"{file} ({arch}): {name} comes from CoreFoundation, which it may use for four calls only"
                elif library not in SYSTEM_LIBRARIES | {"CoreFoundation"}:
                    yield f"{file} ({arch}): {name} comes from {library}"
            for name in sorted(COREFOUNDATION_CALLS):
                if imports.get(name) != "CoreFoundation":
                    yield f"{file} ({arch}): {name} is not taken from CoreFoundation"


def check_signature(tools, options):
    for file in options.files:
        if "cmd LC_CODE_SIGNATURE" not in tools.load_commands("arm64", file):
            yield f"{file}: the arm64 slice has no LC_CODE_SIGNATURE, and arm64 macOS runs no unsigned code"


def check_game_imports(tools, options):
    for arch in options.archs:
        exports = tools.exports(arch, options.launcher)
        for game in options.files:
            imports = tools.imports(arch, game)
            dynamic = {name for name, library in imports.items() if library is None}
            if not dynamic:
                yield f"{game} ({arch}): takes no name from the launcher"
            for name in sorted(dynamic - exports):
                yield f"{game} ({arch}): looks up {name}, which the launcher does not export"
            for name in sorted(name for name, library in imports.items() if library and name in exports):
                yield f"{game} ({arch}): binds the launcher's {name} to {imports[name]}"


def check_info_plist(tools, options):
    for bundle in map(Path, options.files):
        path = bundle / "Contents" / "Info.plist"
        try:
            with open(path, "rb") as file:
                plist = plistlib.load(file)
        except Exception as error:
            yield f"{path} does not parse: {error}"
            continue
        for key, value in (entry.split("=", 1) for entry in options.expect):
            if plist.get(key) != value:
                yield f"{path}: {key} is {plist.get(key)!r}, expected {value!r}"
        executable = bundle / "Contents" / "MacOS" / str(plist.get("CFBundleExecutable"))
        if not executable.is_file():
            yield f"{path}: CFBundleExecutable {plist.get('CFBundleExecutable')!r} names no file in Contents/MacOS"
            continue
        promised = str(plist.get("LSMinimumSystemVersion"))
        for arch in sorted(tools.slices(executable)):
            match = MINIMUM_SYSTEM.search(tools.load_commands(arch, executable))
            if not match:
                yield f"{executable}: the {arch} slice names no minimum macOS"
            elif version(match[1] or match[2]) > version(promised):
                yield (f"{path}: LSMinimumSystemVersion is {promised}, but the {arch} slice of {executable} "
                       f"needs macOS {match[1] or match[2]}")


def version(text):
    return tuple(int(part) for part in re.findall(r"\d+", text))


CHECKS = {"slices": check_slices, "imports": check_imports, "signature": check_signature,
          "game_imports": check_game_imports, "info_plist": check_info_plist}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=CHECKS)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--lipo", required=True)
    parser.add_argument("--archs", required=True, type=lambda text: text.split(","))
    parser.add_argument("--launcher")
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()
    problems = list(CHECKS[options.check](Tools(options), options))
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"{options.check}: {len(options.files)} files as expected")


if __name__ == "__main__":
    main()
