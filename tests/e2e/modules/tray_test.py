"""Tray icons on a real session bus: without a StatusNotifier host tray|new
fails with a clear text; with a (fake) host the icon registers as a
StatusNotifier item carrying its title. Usage: tray_test.py APP PAGE
PAGE_API FAKE_WATCHER XSESSION_DIR"""
import os
import subprocess
import sys

APP, PAGE, PAGE_API, WATCHER, XSESSION_DIR = sys.argv[1:6]
sys.path.insert(0, XSESSION_DIR)
from xsession import XSession, check, failures, reports, stop, wait_for  # noqa: E402

procs = []


def start(args, env, **kw):
    proc = subprocess.Popen(args, env=env, **kw)
    procs.append(proc)
    return proc


def run_page(x, env, name):
    """Runs the app on the tray page until it reports done; its reports."""
    report = os.path.join(x.home, name + ".jsonl")
    app = start([APP], dict(env, VELKO_E2E_REPORT=report), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: "done" in reports(report), 60)
    values = reports(report)
    return app, values


def main():
    try:
        with XSession(window_manager=False) as x:
            bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], x.env,
                        stdout=subprocess.PIPE, text=True)
            address = bus.stdout.readline().strip()
            check(address.startswith("unix:"), f"a session bus of our own ({address})")
            env = dict(x.env, DBUS_SESSION_BUS_ADDRESS=address, VELKO_E2E_PAGE=PAGE, VELKO_E2E_PAGE_API=PAGE_API)

            app, r = run_page(x, env, "no-host")
            check(r.get("tray") == {"error": "no system tray: no StatusNotifier host on the session bus"},
                  f"no tray host ({r.get('tray')})")
            stop(app)

            watcher = start([WATCHER], env, stdout=subprocess.PIPE, text=True)
            check(watcher.stdout.readline().strip() == "ready", "the fake StatusNotifier host owns its name")
            app, r = run_page(x, env, "host")
            check("error" not in r, f"no page error ({r.get('error')})")
            tray = (r.get("tray") or {}).get("ok")
            check(isinstance(tray, list) and tray[1] == "e2e-tray", f"the tray icon is made ({r.get('tray')})")
            check(r.get("tooltip") == {"error": "tray tooltips are not shown by StatusNotifier trays"},
                  f"a tooltip is refused, not dropped ({r.get('tooltip')})")
            line = watcher.stdout.readline().split()
            check(len(line) == 3 and line[0] == "item", f"the item registered with the host ({line})")
            if len(line) == 3:
                sender, path = line[1], line[2] if line[2].startswith("/") else "/StatusNotifierItem"
                def prop(name):
                    out = subprocess.run(["gdbus", "call", "--session", "--dest", sender, "--object-path", path,
                                          "--method", "org.freedesktop.DBus.Properties.Get",
                                          "org.kde.StatusNotifierItem", name],
                                         env=env, capture_output=True, text=True, timeout=20)
                    return out.stdout.strip()
                check(prop("Title") == "(<'Tessaly tray'>,)", f"the item's title ({prop('Title')})")
                check(prop("Status") == "(<'Active'>,)", f"the item is shown ({prop('Status')})")
                check(prop("Id") == "(<'e2e-tray'>,)", f"the item's id ({prop('Id')})")
            stop(app)
            stop(watcher)
            stop(bus)
    finally:
        for proc in procs:
            stop(proc)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
