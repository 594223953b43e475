#!/usr/bin/python3
"""Finds the program's widgets through the desktop's accessibility tree (AT-SPI), so the end-to-end
scripts can click and type where a user would, without knowing pixel positions in advance.

    accessible.py windows                      top-level windows: role, title, extents
    accessible.py find WINDOW [filters]        "x y width height" of the first matching widget
    accessible.py names WINDOW [filters]       the names of every matching widget, one per line
    accessible.py states WINDOW [filters]      the states of the first match (enabled, checked, ...)
    accessible.py text WINDOW [filters]        the text content of the first match (fields, labels)
    accessible.py dump WINDOW                  the whole tree of that window, for failure reports
    accessible.py unnamed WINDOW               every control a user can reach (buttons, fields, choices,
                                               tabs, pictures...) that has no accessible name, one per
                                               line with its role; exit status 1 when there is one

WINDOW is a regular expression matched against the whole title of a showing top-level window.
Filters: --role ROLE (AT-SPI role name such as "push button", "radio button", "page tab", "label",
"entry", "password text"), --name REGEX (whole accessible name, white space runs read as one blank, since
labels wrap), --description REGEX (whole description: the tooltip of a picture button), --index N (the
N-th match, from 0),
--enabled (only widgets that can be used now), --size WIDTHxHEIGHT (only a window of that size; message
boxes then match any title), --relative ("find" gives the position inside the window), --stable ("find"
waits until the widget stops moving). The exit status is 1 when nothing matches.
Only widgets that are showing on the screen are considered.
"""
import argparse
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Deep trees (the Devices tab, web pages) are cut off here rather than walked for ever.
MAX_DEPTH = 40
MAX_NODES = 5000


def role_name(node):
    try:
        return node.get_role_name()
    except Exception:
        return ""


def name_of(node):
    """The accessible name with every run of white space made one blank: labels wrap at the window's width."""
    try:
        return " ".join((node.get_name() or "").split())
    except Exception:
        return ""


def description_of(node):
    """The accessible description: GTK gives a widget's tooltip here (picture buttons have no name)."""
    try:
        return node.get_description() or ""
    except Exception:
        return ""


def states_of(node):
    try:
        state_set = node.get_state_set()
    except Exception:
        return set()
    names = set()
    for state in state_set.get_states():
        names.add(state.value_nick)
    return names


def extents_of(node):
    try:
        rect = node.get_extents(Atspi.CoordType.SCREEN)
    except Exception:
        return None
    return rect.x, rect.y, rect.width, rect.height


def top_level_windows():
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is not None and "showing" in states_of(window):
                yield window


def windows_matching(pattern, size=None):
    """Windows whose name is the pattern. With a size ("WIDTHxHEIGHT", from the window system) only windows of
    that size match, and message boxes match whatever the pattern: GTK names them after their kind
    ("Information", "Question") instead of their title."""
    regex = re.compile(pattern)
    found = []
    for window in top_level_windows():
        if not (regex.fullmatch(name_of(window)) or (size and role_name(window) == "alert")):
            continue
        if size:
            extents = extents_of(window)
            if extents is None or f"{extents[2]}x{extents[3]}" != size:
                continue
        found.append(window)
    return found


def walk(node, depth=0, budget=None):
    """Descendants, depth first, in the order the toolkit lists them. A subtree is skipped when its root is
    visible but not showing (a hidden notebook page); nodes without any state (the joints between the
    program and the web view's own process) are walked through."""
    if budget is None:
        budget = [MAX_NODES]
    if depth > MAX_DEPTH or budget[0] <= 0:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is None:
            continue
        budget[0] -= 1
        states = states_of(child)
        if "visible" in states and "showing" not in states:
            continue
        yield child, depth + 1, states
        yield from walk(child, depth + 1, budget)


def matches(args):
    name_regex = re.compile(args.name) if args.name is not None else None
    description_regex = re.compile(args.description) if args.description is not None else None
    found = []
    for window in windows_matching(args.window, args.size):
        for node, _, states in walk(window):
            if "showing" not in states:
                continue
            if args.role and role_name(node) != args.role:
                continue
            if name_regex and not name_regex.fullmatch(name_of(node)):
                continue
            if description_regex and not description_regex.fullmatch(description_of(node)):
                continue
            if args.enabled and not {"enabled", "sensitive"} <= states:
                continue
            found.append((node, window))
    return found[args.index :] if args.index else found


def text_of(node):
    """What a text field holds; the name for anything else."""
    try:
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:
        return name_of(node)


def position(args):
    """Extents of the first match, on the screen or (--relative) inside its window; None when not found."""
    found = matches(args)
    if not found:
        return None
    node, window = found[0]
    extents = extents_of(node)
    if extents is None or extents[2] <= 0 or extents[3] <= 0:
        return None
    if args.relative:
        # The window's own origin can be stale (no window manager tells GTK where it is); the offset of the
        # widget inside it is not.
        origin = extents_of(window)
        extents = (extents[0] - origin[0], extents[1] - origin[1], extents[2], extents[3])
    return extents


def dump(window):
    print(f"[{role_name(window)}] {name_of(window)!r} {extents_of(window)}")
    for node, depth, states in walk(window):
        states = sorted(states & {"showing", "enabled", "checked", "focused", "selected", "editable"})
        description = description_of(node)
        described = f" ({description!r})" if description else ""
        print(f"{'  ' * depth}[{role_name(node)}] {name_of(node)!r}{described} {extents_of(node)} {' '.join(states)}")


# Roles of what a user acts on or must be told about: each needs a name a screen reader can read. Labels name
# themselves, and fillers, panels and separators carry no meaning of their own.
NAMED_ROLES = {
    "push button", "toggle button", "radio button", "check box", "combo box", "entry", "text",
    "password text", "page tab", "menu item", "spin button", "slider", "link", "image", "icon",
    "progress bar", "animation",
}


def unnamed(window):
    """The reachable controls of the window that have no name, as "role (description)"."""
    found = []
    for node, _, states in walk(window):
        if "showing" not in states or role_name(node) not in NAMED_ROLES:
            continue
        if not name_of(node):
            description = description_of(node)
            extents = extents_of(node)
            found.append(f"{role_name(node)}{f' ({description!r})' if description else ''} at {extents}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["windows", "find", "names", "states", "text", "dump", "unnamed"])
    parser.add_argument("window", nargs="?", default=".*")
    parser.add_argument("--role")
    parser.add_argument("--name")
    parser.add_argument("--description")
    parser.add_argument("--index", type=int, default=0)
    parser.add_argument("--enabled", action="store_true")
    parser.add_argument("--size")
    parser.add_argument("--relative", action="store_true")
    parser.add_argument("--stable", action="store_true")
    args = parser.parse_args()

    if args.command == "windows":
        for window in top_level_windows():
            print(f"{role_name(window)}\t{name_of(window)}\t{extents_of(window)}")
        return 0
    if args.command == "dump":
        windows = windows_matching(args.window, args.size)
        for window in windows:
            dump(window)
        return 0 if windows else 1

    if args.command == "unnamed":
        windows = windows_matching(args.window, args.size)
        if not windows:
            return 2
        missing = [line for window in windows for line in unnamed(window)]
        for line in missing:
            print(line)
        return 1 if missing else 0

    if args.command == "find":
        # A window that has just opened may still be laid out: with --stable the widget has to be found at
        # the same place twice in a row.
        previous = None
        for _ in range(15 if args.stable else 1):
            extents = position(args)
            if extents is None or not args.stable or extents == previous:
                break
            previous = extents
            time.sleep(0.2)
        if extents is None:
            return 1
        print(*extents)
        return 0

    found = matches(args)
    if not found:
        return 1
    node, window = found[0]
    if args.command == "names":
        for match, _ in found:
            print(name_of(match))
    elif args.command == "states":
        print(" ".join(sorted(states_of(node))))
    elif args.command == "text":
        print(text_of(node))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
