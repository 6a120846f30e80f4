"""The real GTK window: start-up page from the built-in scheme, size limits,
page calls through the real transport, a cross-origin frame without a bridge,
closing the window, and the web data folders. Usage: window_test.py APP
PAGES_DIR ARTIFACT_DIR"""
import http.server
import os
import subprocess
import sys
import threading
import urllib.parse

from xsession import XSession, check, failures, wait_for

APP, PAGES, ARTIFACTS = sys.argv[1:4]
TITLE = "velko fw e2e"
class FrameServer(http.server.ThreadingHTTPServer):
    """Serves the cross-origin frame and collects what it reports."""
    def __init__(self):
        self.reports = {}
        super().__init__(("127.0.0.1", 0), FrameHandler)


class FrameHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/report":
            q = urllib.parse.parse_qs(url.query)
            self.server.reports[q["k"][0]] = q.get("v", [""])[0]
            body = b"ok"
        else:
            with open(os.path.join(PAGES, "frame.html"), "rb") as f:
                body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def read_report(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def page_values(lines):
    values = {}
    for line in lines:
        if line.startswith("page ") and "=" in line:
            key, value = line[5:].split("=", 1)
            values[key] = value
    return values


def main():
    server = FrameServer()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    app = None
    try:
        with XSession() as x:
            report = os.path.join(x.home, "report.txt")
            env = dict(x.env, VELKO_E2E_REPORT=report, VELKO_E2E_PAGES=PAGES, VELKO_E2E_TITLE=TITLE,
                       VELKO_E2E_FRAME_URL=f"http://127.0.0.1:{server.server_address[1]}/frame.html")
            app = subprocess.Popen([APP], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

            done = wait_for(lambda: "done" in page_values(read_report(report)), 90)
            check(bool(done), "the test page ran to its end")
            lines = read_report(report)
            events = [l for l in lines if l.startswith("event ") or l.startswith("setup ")]
            check(events[:2] == ["setup window=yes", "event Ready"], f"window before setup hook before Ready: {events}")
            page = page_values(lines)
            expected = {
                "href": "app://localhost/index.html",
                "page_script_first": "true",
                "handler_in_main_world": "false",
                "roundtrip": "true",
                "worker": "worker",
                "unknown": "Command no_such_command not found",
                "own_status": "200",
                "own_type": "text/html; charset=utf-8",
                "own_acao": "null",
                "missing_status": "404",
            }
            for key, value in expected.items():
                check(page.get(key) == value, f"page {key} = {value!r} (got {page.get(key)!r})")
            check("error" not in page, f"no page error ({page.get('error')})")
            wait_for(lambda: {"event fw:test", "after_file_navigation", "failure_hook"}
                     <= page_values(read_report(report)).keys(), 20)
            lines = read_report(report)
            page = page_values(lines)
            check(page.get("event fw:test") == '{"n":1}', f"emitted event reached the page ({page.get('event fw:test')})")
            check('listener fw:test {"n":1}' in lines, "emitted event reached the in-process listener")
            check(page.get("failure_hook") == 'early "report"',
                  f"a script evaluated before the first load reaches the page ({page.get('failure_hook')})")
            check(page.get("after_file_navigation") == "app://localhost/index.html",
                  f"a file URL does not replace the page ({page.get('after_file_navigation')})")

            wait_for(lambda: "frame_answered" in server.reports, 30)
            frame = server.reports
            check(frame.get("frame_handler") == "false", f"no message handler in the frame ({frame.get('frame_handler')})")
            check(frame.get("frame_invoke") == "undefined", f"no page scripts in the frame ({frame.get('frame_invoke')})")
            check(frame.get("frame_answered") == "false", f"the frame's call got no answer ({frame.get('frame_answered')})")
            check(frame.get("frame_read_builtin") == "blocked",
                  f"the frame cannot read built-in files ({frame.get('frame_read_builtin')})")

            window = x.find_window(TITLE)
            check(window is not None, "the window is on screen with its title")
            if window:
                check(wait_for(lambda: x.geometry(window) == (1320, 860), 20) is True,
                      f"default size 1320x860 (got {x.geometry(window)})")
                icon = x.run(["xprop", "-id", window, "-notype", "_NET_WM_ICON"], check=False)
                check("Icon (16 x 16)" in icon, f"the default window icon is set ({icon[:80]!r})")
                x.screenshot(os.path.join(ARTIFACTS, "framework_startup.png"))
                check(os.path.getsize(os.path.join(ARTIFACTS, "framework_startup.png")) > 0, "screenshot kept")
                x.run(["xdotool", "windowsize", window, "100", "100"])
                check(wait_for(lambda: x.geometry(window) == (390, 640), 20) is True,
                      f"cannot be made smaller than 390x640 (got {x.geometry(window)})")
                x.run(["xdotool", "windowsize", window, "1700", "1100"])
                check(wait_for(lambda: x.geometry(window) == (1700, 1100), 20) is True,
                      f"no maximum size (got {x.geometry(window)})")
                # Close it the way a user does: the window manager's close.
                x.run(["xdotool", "windowactivate", "--sync", window], check=False)
                x.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
            try:
                code = app.wait(30)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 0, f"closing the window ends the process with 0 (got {code})")
            lines = read_report(report)
            events = [l for l in lines if l.startswith("event ")]
            check(events == ["event Ready", "event ExitRequested", "event Exit"], f"run events {events}")

            # Other programs of the session (the window manager, Mesa) keep
            # their own folders; the web engine keeps none outside the app's.
            others = {"openbox", "mesa_shader_cache"}
            data = [d for d in os.listdir(x.env["XDG_DATA_HOME"]) if d not in others]
            cache = [d for d in os.listdir(x.env["XDG_CACHE_HOME"]) if d not in others]
            check(set(data) <= {"com.example.fwe2e"} and set(cache) <= {"com.example.fwe2e"},
                  f"web data only in the app's own folders (data {data}, cache {cache})")
            webview = os.path.join(x.env["XDG_DATA_HOME"], "com.example.fwe2e", "webview")
            check(os.path.isdir(webview) and len(os.listdir(webview)) > 0,
                  f"local storage kept in {webview}")
    finally:
        if app and app.poll() is None:
            app.kill()
            app.wait()
        if app and app.stdout:
            out = app.stdout.read().decode(errors="replace")
            if failures and out:
                print("--- app output ---\n" + out[-4000:])
        server.shutdown()
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
