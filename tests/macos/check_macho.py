#!/usr/bin/env python3
"""Checks of the built macOS bundle, read with LLVM's tools and plistlib; CTest runs one check per test.

Usage: check_macho.py <check> --nm NM --objdump OBJDUMP --lipo LIPO --archs A,B [--launcher FILE]
                      [--expect KEY=VALUE ...] FILE...
Each problem is printed with the file, the slice and the symbol or key it concerns; any problem fails.
"""
import argparse
import plistlib
import re
import struct
import subprocess
import sys
from pathlib import Path

# What the launcher may bind to: the C library with the rest of libSystem, the C++ runtime, and CoreFoundation.
SYSTEM_LIBRARIES = {"libSystem", "libc++", "libc++abi"}
COREFOUNDATION_CALLS = {"_CFBundleGetMainBundle", "_CFBundleCopyResourcesDirectoryURL",
                        "_CFURLGetFileSystemRepresentation", "_CFRelease"}
# A flat-namespace image names no library at all: dyld searches every loaded image, as for a dynamic lookup.
UNDEFINED = re.compile(r"\s*\(undefined\) (?:weak )?external (\S+)(?: \((?:from (\S+)|dynamically looked up)\))?")
# The rows of llvm-objdump's dyld-info tables; a library ordinal it cannot name reads "<<bad library ordinal>>".
BIND_ROW = re.compile(r"\S+\s+\S+\s+0x[0-9A-Fa-f]+\s+\S+\s+-?\d+\s+(.+?)\s+(\S+)(?: \(weak_import\))?")
LAZY_BIND_ROW = re.compile(r"\S+\s+\S+\s+0x[0-9A-Fa-f]+\s+(.+?)\s+(\S+)")
WEAK_BIND_ROW = re.compile(r"\S+\s+\S+\s+0x[0-9A-Fa-f]+\s+\S+\s+-?\d+\s+(\S+)|\s+strong\s+(\S+)")
TABLES = {"Bind table:": BIND_ROW, "Lazy bind table:": LAZY_BIND_ROW, "Weak bind table:": WEAK_BIND_ROW}
MAIN_EXECUTABLE = "main-executable"
FLAT_LOOKUP = "flat-namespace"
GAME_ENTRY = "_library_main"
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

    def binds(self, arch, file):
        """Each name that dyld binds in the slice, with the libraries it is bound to ("weak" for a weak bind)."""
        text = self.run(self.objdump, "--macho", f"--arch={arch}", "--bind", "--lazy-bind", "--weak-bind", file)
        names, row = {}, None
        for line in text.splitlines()[1:]:
            if line in TABLES:
                row = TABLES[line]
            elif line.strip() and not line.startswith("segment "):
                match = row.fullmatch(line) if row else None
                if not match:
                    sys.exit(f"{file} ({arch}): cannot read the llvm-objdump line {line!r}")
                library, name = ("weak", match[1] or match[2]) if row is WEAK_BIND_ROW else match.groups()
                names.setdefault(name, set()).add(library)
        return names


# The Mach-O structures that the code-signature check reads itself; llvm-objdump-14 does not show the identifier.
UNIVERSAL_MAGICS = {0xCAFEBABE: ">4I4x", 0xCAFEBABF: ">2I2Q8x"}
HEADER_SIZES = {0xFEEDFACE: 28, 0xFEEDFACF: 32}
CPU_NAMES = {0x01000007: "x86_64", 0x0100000C: "arm64", 7: "i386"}
LC_CODE_SIGNATURE = 0x1D
SUPERBLOB_MAGIC = 0xFADE0CC0
CODEDIRECTORY_MAGIC = 0xFADE0C02


def cpu_name(cputype):
    """The architecture name of a Mach-O cputype."""
    return CPU_NAMES.get(cputype, f"cputype {cputype:#x}")


def macho_slices(data):
    """Each slice of a thin or universal Mach-O file as (architecture, offset)."""
    magic, = struct.unpack_from(">I", data)
    if magic not in UNIVERSAL_MAGICS:
        thin_magic, cputype = struct.unpack_from("<2I", data)
        if thin_magic not in HEADER_SIZES:
            raise ValueError(f"no Mach-O file (magic {magic:#x})")
        return [(cpu_name(cputype), 0)]
    entry = UNIVERSAL_MAGICS[magic]
    count, = struct.unpack_from(">4xI", data)
    entries = (struct.unpack_from(entry, data, 8 + index * struct.calcsize(entry)) for index in range(count))
    return [(cpu_name(cputype), offset) for cputype, _, offset, *_ in entries]


def code_signature(data, start):
    """The slice's code-signature blob, or None when no LC_CODE_SIGNATURE names one."""
    magic, ncmds = struct.unpack_from("<I12xI", data, start)
    if magic not in HEADER_SIZES:
        raise ValueError(f"no Mach-O header (magic {magic:#x})")
    command = start + HEADER_SIZES[magic]
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", data, command)
        if cmd == LC_CODE_SIGNATURE:
            offset, length = struct.unpack_from("<2I", data, command + 8)
            return data[start + offset:start + offset + length]
        command += size
    return None


def signature_identifiers(blob):
    """The identifier of each CodeDirectory in a code-signature SuperBlob (big-endian, unlike the slice)."""
    magic, _, count = struct.unpack_from(">3I", blob)
    if magic != SUPERBLOB_MAGIC:
        raise ValueError(f"the code signature is no SuperBlob (magic {magic:#x})")
    identifiers = []
    for index in range(count):
        _, offset = struct.unpack_from(">2I", blob, 12 + index * 8)
        if struct.unpack_from(">I", blob, offset)[0] == CODEDIRECTORY_MAGIC:
            ident_offset, = struct.unpack_from(">I", blob, offset + 20)
            start = offset + ident_offset
            identifiers.append(blob[start:blob.index(b"\0", start)].decode())
    if not identifiers:
        raise ValueError("the code signature holds no CodeDirectory")
    return identifiers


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
        data, name = Path(file).read_bytes(), Path(file).name
        try:
            slices = macho_slices(data)
        except (ValueError, struct.error) as error:
            yield f"{file}: cannot read the slices: {error}"
            continue
        for arch, start in slices:
            try:
                blob = code_signature(data, start)
                identifiers = signature_identifiers(blob) if blob is not None else []
            except (ValueError, struct.error) as error:
                yield f"{file} ({arch}): cannot read the code signature: {error}"
                continue
            if blob is None and arch == "arm64":
                yield f"{file} ({arch}): no LC_CODE_SIGNATURE, and arm64 macOS runs no unsigned code"
            for identifier in identifiers:
                if identifier != name:
                    yield (f"{file} ({arch}): the code signature's identifier is {identifier!r}, "
                           f"not the file's name {name!r}")


def check_game_exports(tools, options):
    for game in options.files:
        for arch in options.archs:
            exports = tools.exports(arch, game)
            extras = sorted(exports - {GAME_ENTRY})
            if GAME_ENTRY not in exports:
                yield f"{game} ({arch}): does not export {GAME_ENTRY}"
            if extras:
                yield f"{game} ({arch}): exports {len(extras)} names besides {GAME_ENTRY}:"
            for name in extras:
                yield f"{game} ({arch}): exports {name}"


def check_game_binds(tools, options):
    for arch in options.archs:
        exports = tools.exports(arch, options.launcher)
        for game in options.files:
            if "cmd LC_DYLD_CHAINED_FIXUPS" in tools.load_commands(arch, game):
                yield f"{game} ({arch}): binds through chained fixups, which llvm-objdump-14 cannot list"
                continue
            binds = tools.binds(arch, game)
            if not any(MAIN_EXECUTABLE in libraries for libraries in binds.values()):
                yield f"{game} ({arch}): takes no name from the launcher"
            for name, libraries in sorted(binds.items()):
                for library in sorted(libraries):
                    if library == FLAT_LOOKUP:
                        yield f"{game} ({arch}): looks {name} up in every loaded image (flat namespace)"
                    elif library == "weak":
                        yield f"{game} ({arch}): binds {name} to whichever loaded image defines it (weak bind)"
                    elif library == MAIN_EXECUTABLE and name not in exports:
                        yield f"{game} ({arch}): binds {name} to the main executable, which does not export it"
                    elif library != MAIN_EXECUTABLE and name in exports:
                        yield f"{game} ({arch}): binds the launcher's {name} to {library}, not to {MAIN_EXECUTABLE}"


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
          "game_exports": check_game_exports, "game_binds": check_game_binds,
          "info_plist": check_info_plist}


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
