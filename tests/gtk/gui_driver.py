"""Drives the real Tolvex window through AT-SPI the way a person does: by the
names of its buttons, menus, rows and dialogs. Shared by the GUI tests."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import time

from dogtail.config import config

# The tests start their own session bus; nothing asks the desktop's settings.
config.checkForA11y = False
config.searchCutoffCount = 3
config.defaultDelay = 0.1
config.actionDelay = 0.1
config.typingDelay = 0.02
config.logDebugToFile = False
config.logDebugToStdOut = False

from dogtail import rawinput, tree  # noqa: E402

TIMEOUT = float(os.environ.get("TOLVEX_GUI_TIMEOUT", "20"))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


class Failure(Exception):
    pass


def wait_for(probe, what, timeout=TIMEOUT):
    end = time.time() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # a node that went away while it was read
            found = None
        if found:
            return found
        if time.time() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def showing(node):
    try:
        return node.showing
    except Exception:
        return False


def find(node, role, name=None, prefix=None, contains=None):
    """The first showing descendant with that role and name (or name prefix)."""
    def match(n):
        try:
            if n.roleName != role or not n.showing:
                return False
            if name is not None and n.name != name:
                return False
            if prefix is not None and not n.name.startswith(prefix):
                return False
            if contains is not None and contains not in n.name:
                return False
            return True
        except Exception:
            return False
    if role in ("table cell", "table", "tree table"):
        return node.findChild(match, retry=False, requireResult=False)
    return _search(node, match)


# Every node read over the accessibility bus is a round trip; the rows of a
# file list are thousands of them. Buttons, menus and fields never live in a
# table, so the search for them does not go into one.
_TABLES = ("table", "tree table")


def _search(node, match):
    try:
        children = list(node)
    except Exception:
        return None
    for child in children:
        if match(child):
            return child
    for child in children:
        try:
            if child.roleName in _TABLES or not child.showing:
                continue
        except Exception:
            continue
        found = _search(child, match)
        if found:
            return found
    return None


def find_all(node, role):
    return node.findChildren(lambda n: n.roleName == role and showing(n))


class App:
    """One run of the program."""

    def __init__(self, binary, env, args=(), screenshots=None, log=None):
        self.screenshots = screenshots
        self.shot_count = 0
        self.process = subprocess.Popen([binary, *args], env=env, stdout=log, stderr=log)
        self.app = wait_for(lambda: self._application(), "the Tolvex application on the accessibility bus")

    def _application(self):
        for app in tree.root.children:
            try:
                if app.name == "Tolvex" and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def window(self, name, role=None, timeout=TIMEOUT):
        """A top-level window or dialog of the program with this title."""
        roles = (role,) if role else ("dialog", "frame", "file chooser", "alert", "window")

        def probe():
            for child in self.app.children:
                try:
                    if child.name == name and child.roleName in roles and child.showing:
                        return child
                except Exception:
                    continue
            return None
        try:
            return wait_for(probe, "window '%s'" % name, timeout)
        except Failure:
            raise Failure("timed out waiting for window '%s'; showing: %s" % (name, self.windows()))

    def gone(self, name, timeout=TIMEOUT):
        def probe():
            for child in self.app.children:
                try:
                    if child.name == name and child.showing:
                        return False
                except Exception:
                    continue
            return True
        wait_for(probe, "window '%s' to close" % name, timeout)

    def windows(self):
        result = []
        for child in self.app.children:
            try:
                if child.showing:
                    result.append((child.roleName, child.name))
            except Exception:
                continue
        return result

    def shot(self, name):
        if not self.screenshots:
            return
        time.sleep(0.25)  # let the window paint
        self.shot_count += 1
        path = os.path.join(self.screenshots, "%s.png" % name)
        # Read from the X server in this process: a program started per
        # picture costs more than the picture.
        import gi
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        root = Gdk.get_default_root_window()
        picture = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        if picture:
            picture.savev(path, "png", [], [])

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def click(node, what=None):
    """A real mouse click on the node's middle. An accessibility action would
    wait for the handler, and a handler that opens a modal dialog only comes
    back when the dialog closes."""
    if node is None:
        raise Failure("nothing to click: " + (what or "?"))
    wait_for(lambda: node.sensitive and node.showing, "'%s' to be clickable" % (what or node.name))
    node.click()


def button(window, name):
    return wait_for(lambda: find(window, "push button", name=name), "button '%s'" % name)


def press(window, name):
    click(button(window, name), name)


def menu(app, menu_name, item_name):
    frame = app.window("Tolvex", role="frame")
    top = wait_for(lambda: find(frame, "menu", name=menu_name), "menu '%s'" % menu_name)
    click(top, menu_name)
    item = wait_for(lambda: find(top, "menu item", name=item_name), "menu item '%s'" % item_name)
    click(item, item_name)


def message_text(window):
    """The texts of a message dialog's labels, joined."""
    labels = window.findChildren(lambda n: n.roleName == "label" and showing(n))
    return "\n".join(label.name for label in labels)


def type_into(entry, text):
    entry.text = text


# Shared by the cases: the workspace, the wizard's first pages, and what a
# person reads off the windows.

def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def hash_tree(root):
    result = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            result[os.path.relpath(path, root)] = sha256(path)
    return result


def check(condition, what):
    if not condition:
        raise Failure(what)


class Workspace:
    """A temporary home with the images, an xdg-open that records what it is
    asked to open, and the environment the program runs in."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tolvex-gui-")
        self.home = os.path.join(self.dir, "home")
        self.out = os.path.join(self.dir, "out")
        self.bin = os.path.join(self.dir, "bin")
        for d in (self.home, self.out, self.bin):
            os.makedirs(d)
        self.opened = os.path.join(self.dir, "opened")
        recorder = os.path.join(self.bin, "xdg-open")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\ncp "$1" "%s.copy"\n' % (self.opened, self.opened))
        os.chmod(recorder, 0o755)
        self.debug_log = os.path.join(self.dir, "debug.log")

    def env(self, **extra):
        env = dict(os.environ)
        env.update(HOME=self.home, LC_ALL="C.UTF-8", LANGUAGE="", TZ="UTC",
                   PATH=self.bin + ":" + env.get("PATH", ""), TMPDIR=os.path.join(self.dir, "tmp"))
        os.makedirs(env["TMPDIR"], exist_ok=True)
        env.update(extra)
        return env

    def fat_disk(self, name):
        """The FAT32 disk of the fixtures with its MBR wiped, in the home folder."""
        work = os.path.join(self.dir, name)
        os.makedirs(work)
        subprocess.run(["sh", os.path.join(FIXTURES, "make_fat_disk.sh"), work, "fat32"], check=True,
                       stdout=subprocess.DEVNULL)
        image = os.path.join(self.home, name + ".img")
        shutil.move(os.path.join(work, "disk.img"), image)
        with open(image, "r+b") as f:
            f.write(bytes(512))
        return image, work

    def big_volume(self, name):
        """A 3 GB FAT32 volume holding one 1 GB file, kept sparse: long to scan
        and long to recover, so Cancel has something to stop."""
        image = os.path.join(self.home, name + ".img")
        zero = os.path.join(self.dir, "zero.bin")
        subprocess.run(["mkfs.vfat", "-C", "-F", "32", image, "3000000"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["truncate", "-s", "1G", zero], check=True)
        subprocess.run(["mcopy", "-i", image, zero, "::/big.bin"], check=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        subprocess.run(["fallocate", "-d", image], check=True)
        os.remove(zero)
        return image

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def choose_source(app, image, shot_prefix=None):
    """Picks the image in the home folder's row of the source page."""
    wizard = app.window("Select Source")
    home = os.path.dirname(image)
    row = wait_for(lambda: find(wizard, "table cell", prefix=home + " "), "the home folder's row")
    if shot_prefix:
        app.shot(shot_prefix + "-select-source")
    row.doActionNamed("expand or contract")
    name = os.path.basename(image)
    cell = wait_for(lambda: find(wizard, "table cell", prefix=name + " "), "the image's row")
    cell.click()
    wait_for(lambda: button(wizard, "Next").sensitive, "Next to become sensitive")
    press(wizard, "Next")


def deep_scan(app, shot_prefix=None):
    scan = app.window("Scan")
    if shot_prefix:
        app.shot(shot_prefix + "-scan-page")
    press(scan, "Next")
    question = app.window("Question", timeout=120)
    check("save the scan" in message_text(question), "the scan page offers to save the scan")
    if shot_prefix:
        app.shot(shot_prefix + "-save-scan-question")
    press(question, "No")


def field(window, caption):
    """A counter (a read-only entry) or a spin button, by its caption."""
    return wait_for(lambda: find(window, "text", name=caption) or find(window, "spin button", name=caption),
                    "field '%s'" % caption)


def counter(window, caption):
    return field(window, caption).text


def tree_menu_item(app, name):
    for child in app.app.children:
        try:
            if child.roleName == "window" and child.showing:
                item = find(child, "menu item", name=name)
                if item:
                    return item
        except Exception:
            continue
    return None


def find_editable(window):
    for entry in find_all(window, "text"):
        try:
            if entry.getState().contains(__import__("pyatspi").STATE_EDITABLE):
                return entry
        except Exception:
            continue
    return None


def done_dialog(app):
    for child in app.app.children:
        try:
            if child.name == "Information" and child.showing and \
                    find(child, "check box", name="View Recovered Files Report Now"):
                return child
        except Exception:
            continue
    return None
