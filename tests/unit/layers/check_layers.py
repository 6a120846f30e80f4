#!/usr/bin/env python3
"""Checks every #include "..." of the system's code against the layer table.

A file may include headers of its own layer and of the layers below it only
(base <- os <- framework / updater <- config <- src, folder_picker). System
code (config/, src/, folder_picker/) includes no operating-system, GTK, GLib
or WebKit header, except in the few files that are OS code by their nature
(EXEMPT: the default icon's Windows form, the dialogs' Windows form and the
folder picker's two forms). Prints each offending line and
exits 1 when there is one.

  check_layers.py SOURCE_ROOT            check the tree
  check_layers.py --self-test            check the checker on made-up lines
"""
import os
import re
import sys

# Layer folder -> the layer folders it may include from.
LAYERS = {
    "platform/base": {"platform/base"},
    "platform/os": {"platform/base", "platform/os"},
    "platform/framework": {"platform/base", "platform/os", "platform/framework"},
    "platform/updater": {"platform/base", "platform/os", "platform/updater"},
    "config": {"platform/base", "platform/os", "platform/framework", "config"},
    "src/main": {"platform/base", "platform/os", "platform/framework", "platform/updater", "config", "src/main"},
    "folder_picker": {"platform/base", "folder_picker"},
}

SYSTEM_CODE = ("config", "src/main", "folder_picker")
EXEMPT = {
    "config/app_icon_win.cpp",
    "src/main/dialogs_win.cpp",
    "folder_picker/folder_picker_win.cpp",
    "folder_picker/folder_picker_gtk.cpp",
}
# System headers that belong behind platform/ (angle-bracket includes).
OS_HEADER = re.compile(
    r"^(windows|winsock2|ws2tcpip|shlobj|shobjidl|shellapi|objbase|wincrypt|winhttp|knownfolders|"
    r"unistd|fcntl|dirent|dlfcn|poll|pthread|signal|spawn|termios|"
    r"sys/.*|arpa/.*|netinet/.*|gtk/.*|gdk/.*|gdk-pixbuf/.*|glib.*|gio/.*|webkit.*|jsc/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer folder a file or include path lies in, or None."""
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def check_line(source, line):
    """The complaint about one line of `source` (a path from the root), or None."""
    m = INCLUDE.match(line)
    if not m:
        return None
    own = layer_of(source)
    kind, target = m.groups()
    if kind == '"':
        wanted = layer_of(target)
        if wanted is None:
            if target.startswith(("tests/", "demo/")):
                return f"includes test or demo code {target}"
            return None  # a generated or local header of its own folder
        if wanted not in LAYERS[own]:
            return f"includes {target}: layer {own} may not reach {wanted}"
        return None
    if own in SYSTEM_CODE and OS_HEADER.match(target) and source not in EXEMPT:
        return f"includes the system header <{target}>; system code reaches the OS through platform/"
    return None


def check_tree(root):
    problems = []
    for layer in LAYERS:
        folder = os.path.join(root, layer)
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".cc", ".hpp")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        complaint = check_line(rel, line)
                        if complaint:
                            problems.append(f"{rel}:{number}: {complaint}")
    return problems


def self_test():
    cases = [
        ("platform/os/process_posix.cpp", '#include "platform/base/result.h"', False),
        ("platform/os/process_posix.cpp", '#include "platform/framework/app.h"', True),  # up
        ("platform/updater/updater.h", '#include "platform/framework/app.h"', True),  # sideways
        ("platform/framework/app.h", '#include "platform/updater/updater.h"', True),  # sideways
        ("platform/framework/app.h", '#include "config/app_context.h"', True),  # up
        ("config/app_context.cpp", '#include "platform/framework/png_image.h"', False),
        ("config/app_context.cpp", '#include "src/main/app.h"', True),  # up
        ("config/app_context.cpp", '#include "platform/updater/updater.h"', True),  # sideways
        ("src/main/app.cpp", '#include "platform/updater/updater.h"', False),
        ("src/main/app.cpp", '#include "tests/unit/files/fake_app.h"', True),
        ("src/main/app.cpp", '#include <windows.h>', True),
        ("src/main/dialogs_win.cpp", '#include <windows.h>', False),
        ("config/app_icon_posix.cpp", '  #  include <gtk/gtk.h>', True),
        ("config/app_icon_win.cpp", '#include <windows.h>', False),
        ("src/main/url_handler_win.cpp", '#include <windows.h>', True),
        ("platform/os/process_posix.cpp", '#include <sys/wait.h>', False),
        ("folder_picker/folder_picker_gtk.cpp", '#include "platform/os/process.h"', True),
        ("src/main/app.cpp", '#include <string>', False),
        ("src/main/app.cpp", '// #include "config/x.h" in a comment', False),
    ]
    failed = 0
    for source, line, refused in cases:
        if (check_line(source, line) is not None) != refused:
            print(f"self-test row failed: {source}: {line!r} should be {'refused' if refused else 'allowed'}")
            failed += 1
    return failed


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        failed = self_test()
        print("self-test " + ("failed" if failed else "passed"))
        return 1 if failed else 0
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check_tree(sys.argv[1])
    for p in problems:
        print(p)
    print(f"{len(problems)} include(s) against the layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
