// The framework's page API: window.__DESKTOP__. Runs at document start in
// the top frame, before any script of the page. Page calls go through the
// bridge extension's function when the web process has it (taken from the
// window and deleted here, before any script of the page can see it):
//   post(id, cmd, argsJson); answers come to `settle(id, kind, value)` with
//   kind "json" (the answer's JSON text), "bytes" (a Uint8Array, settled as
//   an Array of numbers), "records" (columns, settled as an Array of
//   objects) or "error" (the error text).
// Otherwise they travel as DOM events to the bridge in the isolated world,
// as strings:
//   request  "__desktop_ipc_request":  `${id}\n${JSON.stringify(cmd)}\n${argsJson}`
//   response "__desktop_ipc_response": `${id}\nok\n${json}` or `${id}\nerr\n${text}`
// Everything this file uses from the page's globals is taken here, at the
// start, so a page that replaces JSON, Promise or dispatchEvent later does
// not change how calls travel.
(() => {
  "use strict";
  if (window.__DESKTOP__) return;

  const call = Function.prototype.call;
  const bindCall = (fn) => call.bind(fn);
  const dispatchEvent = bindCall(EventTarget.prototype.dispatchEvent);
  const addEventListener = bindCall(EventTarget.prototype.addEventListener);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  const NativeCustomEvent = CustomEvent;
  const NativeMap = Map;
  const mapGet = bindCall(Map.prototype.get);
  const mapSet = bindCall(Map.prototype.set);
  const mapDelete = bindCall(Map.prototype.delete);
  const then = bindCall(Promise.prototype.then);
  const detailOf = bindCall(Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get);
  const indexOf = bindCall(String.prototype.indexOf);
  const StringPrototype = String.prototype;
  const nativeSlice = StringPrototype.slice;
  const slice = bindCall(nativeSlice);
  const ownProperty = Object.getOwnPropertyDescriptor;
  const hasOwn = bindCall(Object.prototype.hasOwnProperty);
  const arrayFrom = Array.from;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const toStringOf = String;
  const NativeArray = Array;
  const ObjectPrototype = Object.prototype;
  // A leading U+FEFF is text like any other here.
  const utf8Decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const textDecode = bindCall(TextDecoder.prototype.decode);
  const decodeUtf8 = (bytes) => textDecode(utf8Decoder, bytes);
  const doc = document;

  const REQUEST = "__desktop_ipc_request";
  const RESPONSE = "__desktop_ipc_response";
  const pending = new NativeMap();
  let nextId = 1;

  // Settles the call with what `build` makes of `input`, or rejects it with
  // the text of what `build` throws.
  const settleBuilt = (entry, build, input) => {
    let value;
    try {
      value = build(input);
    } catch (error) {
      entry.reject(toStringOf(error));
      return;
    }
    entry.resolve(value);
  };

  // Settles the call with the JSON text `body`.
  const settleJson = (entry, body) => settleBuilt(entry, parse, body);

  // What JSON.parse of the records' JSON text would give: each key an own
  // data property, in column order, as JSON.parse makes them, and a setter
  // the page puts on Object.prototype never called. The objects start empty
  // when no key is found on Object.prototype (a first assignment then makes
  // just such a property), else as copies of one made by JSON.parse from the
  // keys; the values are filled in column by column. `value` is
  // [count, column...] as the extension hands it over.
  const buildRecords = (value) => {
    const count = value[0];
    const columns = value.length - 1;
    let plain = true;
    for (let c = 1; c <= columns; c++) if (value[c][1] in ObjectPrototype) plain = false;
    const out = new NativeArray(count);
    if (plain) {
      for (let i = 0; i < count; i++) out[i] = {};
    } else {
      let keys = "{";
      for (let c = 1; c <= columns; c++) keys += (c > 1 ? "," : "") + stringify(value[c][1]) + ":null";
      const shape = parse(keys + "}");
      for (let i = 0; i < count; i++) out[i] = { ...shape };
    }
    const parts = new NativeArray(columns + 1);
    for (let c = 1; c <= columns; c++) {
      const column = value[c];
      const kind = column[0];
      const key = column[1];
      if (kind === 0 || kind === 1) {
        const prefix = column[2];
        let own;
        if (kind === 0) {
          const text = decodeUtf8(column[3]);
          const starts = column[4];
          own = new NativeArray(count);
          // Calling slice through `call` costs the page's JIT its inlining,
          // three times over a plain method call; the plain call runs
          // String.prototype's own slice, so it is the built-in one when
          // that still is. Nothing of the page runs inside the loop.
          const plainSlice = ownProperty(StringPrototype, "slice");
          if (plainSlice && hasOwn(plainSlice, "value") && plainSlice.value === nativeSlice)
            for (let i = 0; i < count; i++) own[i] = text.slice(starts[i], starts[i + 1]);
          else for (let i = 0; i < count; i++) own[i] = slice(text, starts[i], starts[i + 1]);
          parts[c] = own;
        } else {
          own = parts[column[3] + 1];
        }
        if (prefix === "") for (let i = 0; i < count; i++) out[i][key] = own[i];
        else for (let i = 0; i < count; i++) out[i][key] = prefix + own[i];
      } else if (kind === 2) {
        const numbers = column[2];
        for (let i = 0; i < count; i++) out[i][key] = numbers[i];
      } else {
        const flags = column[2];
        for (let i = 0; i < count; i++) out[i][key] = flags[i] === 1;
      }
    }
    return out;
  };

  // The bridge extension's post function, or null without it.
  const nativePost = (() => {
    const connect = window.__velkoNativeBridge;
    if (typeof connect !== "function") return null;
    delete window.__velkoNativeBridge;
    const post = connect((id, kind, value) => {
      const entry = mapGet(pending, id);
      if (!entry) return;
      mapDelete(pending, id);
      if (kind === "json") {
        settleJson(entry, value);
      } else if (kind === "bytes") {
        // What JSON.parse of the bytes' array text would give.
        const n = value.length;
        const numbers = new NativeArray(n);
        for (let i = 0; i < n; i++) numbers[i] = value[i];
        entry.resolve(numbers);
      } else if (kind === "records") {
        settleBuilt(entry, buildRecords, value);
      } else {
        entry.reject(value);
      }
    });
    return typeof post === "function" ? post : null;
  })();

  addEventListener(doc, RESPONSE, (event) => {
    const detail = detailOf(event);
    if (typeof detail !== "string") return;
    const first = indexOf(detail, "\n");
    const second = first < 0 ? -1 : indexOf(detail, "\n", first + 1);
    if (second < 0) return;
    const id = slice(detail, 0, first);
    const entry = mapGet(pending, id);
    if (!entry) return;
    mapDelete(pending, id);
    const kind = slice(detail, first + 1, second);
    const body = slice(detail, second + 1);
    if (kind === "ok") settleJson(entry, body);
    else entry.reject(body);
  });

  // Calls a command; settles with its JSON answer or rejects with its error
  // text. A value that JSON cannot carry rejects at once.
  const invoke = (cmd, args = {}) =>
    new NativePromise((resolve, reject) => {
      if (typeof cmd !== "string") {
        reject("command name must be a string");
        return;
      }
      let argsJson;
      try {
        argsJson = stringify(args);
      } catch (error) {
        reject(toStringOf(error));
        return;
      }
      if (typeof argsJson !== "string") {
        reject("arguments of " + cmd + " cannot be sent as JSON");
        return;
      }
      const id = toStringOf(nextId++);
      mapSet(pending, id, { resolve, reject });
      if (nativePost) {
        if (!nativePost(id, cmd, argsJson)) {
          mapDelete(pending, id);
          reject("runtime error: failed to send message to the webview");
        }
        return;
      }
      dispatchEvent(doc, new NativeCustomEvent(REQUEST, { detail: id + "\n" + stringify(cmd) + "\n" + argsJson }));
    });

  // ---- events ----
  const listeners = new NativeMap();  // event name -> Map(id -> handler)
  let nextListener = 1;
  const removeListener = (name, id) => {
    const handlers = mapGet(listeners, name);
    if (handlers) mapDelete(handlers, id);
  };
  const event = freeze({
    // Listens to a named event; answers a function that stops listening.
    listen(name, handler) {
      const id = nextListener++;
      let handlers = mapGet(listeners, name);
      if (!handlers) mapSet(listeners, name, (handlers = new NativeMap()));
      mapSet(handlers, id, handler);
      return then(
        invoke("event|listen", { event: name, handler: id }),
        () => () => event.unlisten(name, id),
        (error) => {
          removeListener(name, id);
          throw error;
        });
    },
    unlisten(name, id) {
      removeListener(name, id);
      return invoke("event|unlisten", { event: name, eventId: id });
    },
    once(name, handler) {
      let unlisten = null;
      let done = false;
      const promise = event.listen(name, (e) => {
        if (done) return;
        done = true;
        if (unlisten) unlisten();
        handler(e);
      });
      return then(promise, (fn) => (unlisten = fn));
    },
    emit(name, payload) {
      return invoke("event|emit", { event: name, payload });
    },
    emitTo(target, name, payload) {
      return invoke("event|emit_to", { target, event: name, payload });
    },
  });

  // Native code delivers events here.
  const deliver = (name, payload) => {
    const handlers = mapGet(listeners, name);
    if (!handlers) return;
    for (const [id, handler] of arrayFrom(handlers)) {
      try {
        handler(freeze({ event: name, id, payload }));
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  };

  // ---- modules: one function per command, named in camelCase ----
  const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());
  const catalog = __CATALOG__;
  const modules = {};
  for (const module of Object.keys(catalog)) {
    const functions = {};
    for (const command of catalog[module]) {
      const full = module + "|" + command;
      functions[camel(command)] = (args = {}) => invoke(full, args);
    }
    modules[module] = functions;
  }

  const app = freeze({
    ...modules.app,
    getVersion: () => invoke("app|version"),
    getName: () => invoke("app|name"),
    getIdentifier: () => invoke("app|identifier"),
    getBundleType: () => invoke("app|bundle_type"),
    getFrameworkVersion: () => invoke("app|framework_version"),
  });

  const api = {
    invoke,
    event,
    app,
    window: freeze({ ...modules.window, getAll: () => invoke("window|get_all_windows") }),
    webview: freeze({ ...modules.webview, getAll: () => invoke("webview|get_all_webviews") }),
    path: freeze(modules.path),
    image: freeze(modules.image),
    menu: freeze(modules.menu),
    tray: freeze(modules.tray),
    resources: freeze(modules.resources),
  };
  let sealed = false;
  const hidden = { writable: false, configurable: false, enumerable: true };
  const internals = freeze({
    emit: deliver,
    // Adds a facility's member ("process", "updater"); refused once sealed.
    extend(name, value) {
      if (sealed || name in api) return false;
      defineProperty(api, name, { value: freeze(value), ...hidden });
      return true;
    },
    // Freezes window.__DESKTOP__; the last page script calls it.
    seal() {
      if (!sealed) freeze(api);
      sealed = true;
    },
  });
  for (const key of Object.keys(api)) defineProperty(api, key, { value: api[key], ...hidden });
  defineProperty(window, "__DESKTOP__", { value: api, ...hidden });
  defineProperty(window, "__DESKTOP_INTERNALS__", { value: internals, writable: false, configurable: false, enumerable: false });
})();
