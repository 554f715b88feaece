// The page's side of trellis's command bridge. The shell injects this before any script of the
// page runs, with the run's key in place of the placeholder below.
//
//   window.__TRELLIS__.invoke(command, args) -> Promise
//
// The shell answers every call it accepts by evaluating
// window.__TRELLIS__.__settle(id, ok, value) in this page, which settles the call's promise.
(function () {
  "use strict";
  if (window.__TRELLIS__) return; // injected twice into the same page: keep the first

  // Only this closure knows the key, so a frame or script that did not get this bridge cannot
  // make its messages pass for the page's.
  const key = "__TRELLIS_RUN_KEY__";

  // Taken now, before the page's own scripts can replace them.
  const stringify = JSON.stringify;
  const handlers = window.webkit && window.webkit.messageHandlers;

  function handler() {
    // The shell registers the script message handler "trellis" with the web view.
    const h = handlers && handlers.trellis;
    if (!h || typeof h.postMessage !== "function") throw new Error("the trellis command bridge is not available");
    return h;
  }

  const pending = new Map();
  let nextId = 1;

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      // undefined would drop the field from the message; the shell wants all four.
      const message = stringify({ key: key, id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        handler().postMessage(message);
      } catch (e) {
        pending.delete(id);
        reject(e);
      }
    });
  }

  function settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(new Error(String(value)));
  }

  Object.defineProperty(window, "__TRELLIS__", {
    value: Object.freeze({ invoke: invoke, __settle: settle }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
