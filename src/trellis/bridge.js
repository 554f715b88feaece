// The page's side of trellis's command bridge. The shell injects this before any script of the
// document runs: with the run's key in place of the placeholder below into the shell's own
// documents in the top frame, and with an empty key into every other document and frame.
//
//   window.__TRELLIS__.invoke(command, args) -> Promise
//
// Each call is one message to the shell, and the shell's answer to that message settles the
// call's promise in the document that sent it.
(function () {
  "use strict";
  if (window.__TRELLIS__) return; // a bridge is there already: the first one injected stays

  // Only this closure knows the key. The shell injects it into its own top-frame documents
  // only; a call without it is never judged to come from the shell's own content.
  const key = "__TRELLIS_RUN_KEY__";

  // Everything the bridge uses is taken now, before the document's own scripts run and could
  // replace it. The key never passes through anything a page can hook: it is joined into the
  // message text as a plain string, outside JSON.stringify (which would consult
  // Object.prototype.toJSON and friends), and the message goes to the handler's own
  // postMessage, bound here.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativeError = Error;
  const NativePromise = Promise;
  const NativeString = String;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trellis;
  const post = handler && typeof handler.postMessage === "function" ? handler.postMessage.bind(handler) : null;
  const apply = Reflect.apply;
  const promiseThen = Promise.prototype.then;
  const then = (promise, resolved, rejected) => apply(promiseThen, promise, [resolved, rejected]);
  const head = key ? '{"key":"' + key + '","id":' : '{"id":';

  let nextId = 1;

  function invoke(cmd, args) {
    return new NativePromise(function (resolve, reject) {
      if (!post) throw new NativeError("the trellis command bridge is not available");
      const id = nextId++;
      // undefined would drop the field from the message; the shell wants all of them.
      const message = head + id + ',"cmd":' + stringify(NativeString(cmd)) + ',"args":' +
                      stringify(args === undefined ? {} : args) + "}";
      then(post(message), function (reply) {
        // The shell answers {"id", "ok", "value" | "error"}; a message it dropped (one too
        // large or too deep to read) gets no answer of its own.
        const answer = typeof reply === "string" ? parse(reply) : null;
        if (!answer || answer.id !== id) reject(new NativeError("the shell did not answer the call"));
        else if (answer.ok) resolve(answer.value);
        else reject(new NativeError(NativeString(answer.error)));
      }, function (error) {
        reject(new NativeError(NativeString(error)));
      });
    });
  }

  Object.defineProperty(window, "__TRELLIS__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
