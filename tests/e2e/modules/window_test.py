"""The window and webview modules in a real window under Xvfb and openbox:
what a fresh window main answers, the maximize toggle, and a menu bar
with an accelerator. Usage:
window_test.py APP PAGE PAGE_API XSESSION_DIR ARTIFACT_DIR"""
import os
import subprocess
import sys

APP, PAGE, PAGE_API, XSESSION_DIR, ARTIFACTS = sys.argv[1:6]
sys.path.insert(0, XSESSION_DIR)
from xsession import XSession, check, failures, reports, wait_for  # noqa: E402


def main():
    app = None
    try:
        with XSession(size="1920x1200x24") as x:
            report = os.path.join(x.home, "report.jsonl")
            env = dict(x.env, VELKO_E2E_REPORT=report, VELKO_E2E_PAGE=PAGE, VELKO_E2E_PAGE_API=PAGE_API)
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # no session bus: no tray
            app = subprocess.Popen([APP], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            got = wait_for(lambda: {"done", "ping"} <= reports(report).keys(), 90)
            check(bool(got), "the test page ran to its end")
            r = reports(report)
            check("error" not in r, f"no page error ({r.get('error')})")
            check(r.get("inner_size") == {"width": 1320, "height": 860}, f"fresh window inner size ({r.get('inner_size')})")
            inner, outer = r.get("inner_position") or {}, r.get("outer_position") or {}
            outer_size = r.get("outer_size") or {}
            check(outer_size.get("height", 0) > 860 and outer_size.get("width", 0) >= 1320,
                  f"the outer size holds the window manager's frame ({outer_size})")
            check(outer.get("y", 1 << 30) < inner.get("y", 0), f"the frame starts above the client area ({outer}, {inner})")
            check(set((r.get("cursor") or {}).keys()) == {"x", "y"}, f"cursor position ({r.get('cursor')})")
            check(r.get("webview_size") == {"width": 1320, "height": 860}, f"webview size ({r.get('webview_size')})")
            check(r.get("scale_factor") == 1, f"scale factor 1 under Xvfb ({r.get('scale_factor')})")
            check(r.get("title") == "Tessaly · Marrowin", f"title ({r.get('title')})")
            check(r.get("theme") in ("light", "dark"), f"theme ({r.get('theme')})")
            monitors = r.get("monitors") or []
            check(len(monitors) == 1 and monitors[0]["size"] == {"width": 1920, "height": 1200},
                  f"one monitor of the screen's size ({monitors})")
            check(r.get("current_monitor") == (monitors[0] if monitors else None), "current monitor")
            check(r.get("windows") == ["main"], f"windows ({r.get('windows')})")
            check(r.get("name") == "Tessaly", f"app name ({r.get('name')})")
            check(r.get("maximized_before") is False, f"not maximized at first ({r.get('maximized_before')})")
            check(r.get("maximized_after") is True, f"maximized after the toggle ({r.get('maximized_after')})")
            big = r.get("inner_size_maximized") or {}
            check(big.get("width", 0) > 1320 and big.get("height", 0) > 860, f"maximized inner size ({big})")
            check(r.get("maximized_restored") is False, f"restored by the second toggle ({r.get('maximized_restored')})")
            check(r.get("set_title") == "Command window|set_title not allowed by ACL", f"set_title refused ({r.get('set_title')})")
            check(r.get("devtools") == "developer tools are disabled in this build", f"devtools ({r.get('devtools')})")
            check(r.get("ping") == {"n": 1}, f"emit_to reached the page ({r.get('ping')})")
            check(r.get("tray_without_bus") == "no system tray: no StatusNotifier host on the session bus",
                  f"no tray without a session bus ({r.get('tray_without_bus')})")
            check(r.get("previous_menu") is None, f"the window had no menu before ({r.get('previous_menu')})")
            below = r.get("webview_position_with_menu") or {}
            view = r.get("webview_size_with_menu") or {}
            check(below.get("x") == 0 and 10 < below.get("y", 0) < 60, f"the webview sits below the menu bar ({below})")
            check(view.get("width") == 1320 and view.get("height", 0) + below.get("y", 0) == 860,
                  f"the menu bar takes its height from the webview ({view}, window {r.get('inner_size_with_menu')})")
            window = x.find_window("Tessaly · Marrowin")
            check(window is not None, "the window is on screen")
            if window:
                x.run(["xdotool", "windowactivate", "--sync", window], check=False)
                x.run(["xdotool", "key", "--clearmodifiers", "ctrl+o"], check=False)
                wait_for(lambda: "menu_open" in reports(report), 20)
                check(reports(report).get("menu_open") == {"id": "open"},
                      f"the accelerator picks the item and the page hears it ({reports(report).get('menu_open')})")
                wait_for(lambda: "popup" in reports(report), 20)
                check(reports(report).get("popup") == "shown", f"a context menu pops up ({reports(report).get('popup')})")
                x.screenshot(os.path.join(ARTIFACTS, "modules_popup.png"))
                x.run(["xdotool", "key", "--clearmodifiers", "Down", "Return"], check=False)
                wait_for(lambda: "menu_ctx" in reports(report), 20)
                check(reports(report).get("menu_ctx") == {"id": "ctx"},
                      f"an item picked from the pop-up reaches the page ({reports(report).get('menu_ctx')})")
                x.screenshot(os.path.join(ARTIFACTS, "modules_menu_bar.png"))
                x.run(["xdotool", "windowclose", window], check=False)
    finally:
        if app and app.poll() is None:
            app.terminate()
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
        if app and app.stdout and failures:
            print("--- app output ---\n" + app.stdout.read().decode(errors="replace")[-4000:])
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
