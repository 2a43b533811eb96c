"""Drives the real Tolvex window through AT-SPI the way a person does: by the
names of its buttons, menus, rows and dialogs. Shared by the GUI tests."""
import os
import subprocess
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
    return node.findChild(match, retry=False, requireResult=False)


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
        time.sleep(0.4)  # let the window paint
        self.shot_count += 1
        path = os.path.join(self.screenshots, "%s.png" % name)
        subprocess.run(["import", "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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
