"""The update check at start, against a feed served on loopback by the test:
a newer version is offered before the wizard, No goes on to the wizard, Yes
downloads the installer, has gpgv judge its signature and starts it; a feed
that offers nothing newer goes straight to the wizard."""
import functools
import http.server
import os
import subprocess
import threading
import time

from gui_driver import App, check, press, wait_for

CURRENT_REVISION = "v110714"
MARKER_SCRIPT = '#!/bin/sh\nprintf "started %s\\n" "$0" > "{marker}"\n'


class FeedServer:
    """Serves a folder on a free loopback port and records the paths asked for."""

    def __init__(self, folder):
        requests = self.requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def publisher_keyring(ws):
    """A signing key made for this run, and the keyring file that holds it."""
    home = os.path.join(ws.dir, "gnupg")
    os.makedirs(home, mode=0o700)
    gpg = ["gpg", "--homedir", home, "--batch", "--quiet", "--pinentry-mode", "loopback", "--passphrase", ""]
    subprocess.run(gpg + ["--quick-gen-key", "Tolvex Updates <updates@tolvex.invalid>", "ed25519", "sign", "never"],
                   check=True, stderr=subprocess.DEVNULL)
    keyring = os.path.join(ws.dir, "publisher.gpg")
    with open(keyring, "wb") as f:
        subprocess.run(gpg + ["--export"], check=True, stdout=f)
    return gpg, keyring


def program_with_feed(ws, binary, server, keyring):
    """Tolvex in a folder of its own whose configuration points at the server."""
    program = os.path.join(ws.dir, "program")
    os.makedirs(program)
    os.symlink(binary, os.path.join(program, "Tolvex"))
    os.symlink(os.path.join(os.path.dirname(binary), "lib"), os.path.join(program, "lib"))
    with open(os.path.join(program, "Tolvex.cfg"), "w") as f:
        f.write("Program Name: Tolvex\nProgram Revision: %s\nUpdate URL: %s\nUpdate Keyring: %s\n"
                % (CURRENT_REVISION, server.url("feed.xml"), keyring))
    return os.path.join(program, "Tolvex")


def write_feed(folder, server, version, installer):
    size = os.path.getsize(os.path.join(folder, installer))
    with open(os.path.join(folder, "feed.xml"), "w") as f:
        f.write('<rss><channel><item><enclosure version="%s" url="%s" length="%d" releaseNotesUrl="%s"/>'
                '</item></channel></rss>' % (version, server.url(installer), size, server.url("notes.html")))


def update_check(ws):
    site = os.path.join(ws.dir, "site")
    os.makedirs(site)
    marker = os.path.join(ws.dir, "installer-started")
    installer = os.path.join(site, "tolvex-setup.run")
    with open(installer, "w") as f:
        f.write(MARKER_SCRIPT.replace("{marker}", marker))
    gpg, keyring = publisher_keyring(ws)
    subprocess.run(gpg + ["--detach-sign", "-o", installer + ".sig", installer], check=True)
    server = FeedServer(site)
    binary = program_with_feed(ws, ws.binary, server, keyring)
    try:
        # A newer version: the question comes before the wizard; its release
        # notes open in the desktop's opener; No goes on to the wizard.
        write_feed(site, server, "Tolvex v999999", "tolvex-setup.run")
        app = App(binary, ws.env(), ["dbg=null"], ws.shots)
        try:
            question = app.window("Update", role="dialog")
            app.shot("70-update-question")
            press(question, "Show Release Notes")
            wait_for(lambda: os.path.exists(ws.opened), "the release notes handed to the opener")
            with open(ws.opened) as f:
                check(f.read().split() == [server.url("notes.html")], "the opener got the release notes address")
            press(question, "No")
            app.window("Select Source")
            check(not os.path.exists(marker), "No starts nothing")
            check(not any(r.endswith(".run") for r in server.requests), "No downloads nothing")
        finally:
            app.kill()

        # Yes: downloaded, judged by gpgv with the configured keyring, started;
        # the program ends without opening the wizard.
        app = App(binary, ws.env(), ["dbg=null"], ws.shots)
        try:
            press(app.window("Update", role="dialog"), "Yes")
            check(app.wait_exit() == 0, "the program ends once the installer runs")
            wait_for(lambda: os.path.exists(marker) and os.path.getsize(marker) > 0, "the installer's marker")
            check("/tolvex-setup.run.sig" in server.requests, "the signature was fetched")
        finally:
            app.kill()

        # The running version itself: nothing is offered, the wizard opens.
        os.remove(marker)
        write_feed(site, server, "Tolvex " + CURRENT_REVISION, "tolvex-setup.run")
        asked = len(server.requests)
        app = App(binary, ws.env(), ["dbg=null"], ws.shots)
        try:
            app.window("Select Source")
            check(server.requests[asked:] == ["/feed.xml"], "only the feed was read")
            check(all(name != "Update" for _, name in app.windows()), "no update question")
            time.sleep(0.3)
            check(not os.path.exists(marker), "nothing started")
        finally:
            app.kill()
    finally:
        server.stop()
