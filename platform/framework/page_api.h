// The scripts that the global page API adds to every page of the window, at
// document start, in the top frame, in the page's own world.
#pragma once

#include <string>
#include <vector>

namespace fw {

// Three scripts, to be run in this order:
//  1. the page API: a frozen, non-writable window.__DESKTOP__ (invoke,
//     event, app, and one helper per catalog command of window, webview,
//     path, image, menu, tray, resources); native code delivers events by
//     evaluating window.__DESKTOP_INTERNALS__.emit(name, payload);
//  2. the process facility's part (__DESKTOP__.process);
//  3. the update facility's part (__DESKTOP__.updater), which also seals
//     __DESKTOP__ against further members.
// Page calls go through the bridge extension's function when the web
// process has it (gtk/web_extension/bridge_extension_gtk.cpp); otherwise
// they travel as DOM events: "__desktop_ipc_request" with detail
// `${id}\n${JSON.stringify(cmd)}\n${argsJson}`, answered by
// "__desktop_ipc_response" with `${id}\nok\n${json}` or `${id}\nerr\n${text}`.
std::vector<std::string> page_api_scripts();

}  // namespace fw
