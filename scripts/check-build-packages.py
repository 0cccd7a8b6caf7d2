#!/usr/bin/env python3
"""Checks that every package a configured build used is installed by the set-up script.

The build folders must be configured with the Ninja generator (scripts/build.sh).

Reads the CMake caches of the given build folders, takes each CMake package
configuration, each library and program found and each pkg-config module, asks dpkg
which Debian package holds it, and fails naming every package that
scripts/install-deps.sh neither lists nor pulls in through the dependencies of the
packages it lists (recommendations are not installed, so they do not count).

    python3 scripts/check-build-packages.py build [build-nogui …]
"""
import glob
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def listed_packages() -> set[str]:
    text = (ROOT / "scripts" / "install-deps.sh").read_text(encoding="utf-8")
    block = re.search(r"PACKAGES=\((.*?)\)", text, re.S)
    if not block:
        sys.exit("check-build-packages: no PACKAGES=( … ) list in scripts/install-deps.sh")
    words = re.sub(r"#.*", "", block.group(1)).split()
    return set(words)


def cache_entries(build: Path) -> dict[str, tuple[str, str]]:
    entries = {}
    for line in (build / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace").splitlines():
        m = re.match(r"^([^/#][^:]*):([A-Z]+)=(.*)$", line)
        if m:
            entries[m.group(1)] = (m.group(2), m.group(3))
    return entries


def used_files(build: Path) -> set[str]:
    files = set()
    entries = cache_entries(build)
    # A library that a module found but no target links (GLU, EGL …) is not used.
    linked = (build / "build.ninja").read_text(encoding="utf-8", errors="replace") \
        if (build / "build.ninja").is_file() else ""
    for name, (kind, value) in entries.items():
        if not value or value.endswith("-NOTFOUND") or not value.startswith("/"):
            continue
        if name.startswith(("CMAKE_", "_")) or str(build) in value or str(ROOT) in value:
            continue
        if kind == "PATH" and name.endswith("_DIR") and "/cmake/" in value:
            configs = glob.glob(os.path.join(value, "*Config.cmake")) + glob.glob(os.path.join(value, "*-config.cmake"))
            files.update(configs)
        elif kind == "FILEPATH" and os.path.isfile(value):
            is_library = re.search(r"\.(so|a)(\.[0-9.]+)?$", value) is not None
            if not is_library or value in linked:
                files.add(value)
    for name, (kind, value) in entries.items():
        if name.startswith("__pkg_config_arguments_"):
            for module in value.split(";"):
                if module and module.upper() not in ("REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                                                     "NO_CMAKE_ENVIRONMENT_PATH"):
                    module = re.split(r"[<>=]", module)[0]
                    path = subprocess.run(["pkg-config", "--path", module], capture_output=True, text=True).stdout.strip()
                    if path:
                        files.add(path)
    return files


def owner(path: str) -> str | None:
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):
        if p.startswith("/usr/"):
            candidates.append(p[4:])  # merged /usr: dpkg may know /lib/…
    for p in candidates:
        out = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        if out.returncode == 0:
            line = out.stdout.splitlines()[0]
            package = line.split(":", 1)[0] if ": " in line else line
            return package.split(",")[0].strip()
    return None


def installed_relations() -> tuple[dict[str, list[list[str]]], dict[str, set[str]]]:
    out = subprocess.run(
        ["dpkg-query", "-W", "-f=${Package}\t${Status}\t${Depends}\t${Pre-Depends}\t${Provides}\n"],
        capture_output=True, text=True, check=True).stdout
    depends: dict[str, list[list[str]]] = {}
    providers: dict[str, set[str]] = {}

    def names(field: str) -> list[list[str]]:
        groups = []
        for group in field.split(","):
            alternatives = [re.sub(r"\(.*?\)|:\w+", "", a).strip() for a in group.split("|")]
            alternatives = [a for a in alternatives if a]
            if alternatives:
                groups.append(alternatives)
        return groups

    for line in out.splitlines():
        package, status, dep, pre, provides = (line.split("\t") + [""] * 5)[:5]
        if "installed" not in status.split():
            continue
        depends[package] = names(dep) + names(pre)
        for group in names(provides):
            for virtual in group:
                providers.setdefault(virtual, set()).add(package)
    return depends, providers


def closure(start: set[str]) -> set[str]:
    depends, providers = installed_relations()
    seen = set()
    todo = list(start)
    while todo:
        package = todo.pop()
        if package in seen:
            continue
        seen.add(package)
        for group in depends.get(package, []):
            for alternative in group:
                for real in ({alternative} if alternative in depends else set()) | providers.get(alternative, set()):
                    if real not in seen:
                        todo.append(real)
    return seen


def main() -> int:
    builds = [Path(b).resolve() for b in (sys.argv[1:] or ["build"])]
    files = set()
    for build in builds:
        if not (build / "CMakeCache.txt").is_file():
            print(f"check-build-packages: {build} is not a configured build folder")
            return 2
        files |= used_files(build)
    allowed = closure(listed_packages())
    missing: dict[str, list[str]] = {}
    unknown = []
    for path in sorted(files):
        package = owner(path)
        if package is None:
            unknown.append(path)
        elif package not in allowed:
            missing.setdefault(package, []).append(path)
    for path in unknown:
        print(f"check-build-packages: {path} belongs to no Debian package")
    for package, paths in sorted(missing.items()):
        print(f"check-build-packages: the build uses {package} ({paths[0]}), which scripts/install-deps.sh "
              "neither lists nor pulls in")
    if missing or unknown:
        return 1
    print(f"check-build-packages: {len(files)} files the build used all come from the listed packages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
