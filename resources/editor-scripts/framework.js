/* Glintforge editor page: bridge wrappers and the native entry point.
 * The application calls messageReceiver(text) with {"method": code, "params": ...}
 * and expects a string back; the page reaches the application through the
 * nativeApp object. Every call here is synchronous. */
(function (window) {
  "use strict";

  var GF = window.GF = window.GF || {};
  GF.handlers = {};

  function bridge() {
    return window.nativeApp || null;
  }

  function asText(value) {
    if (value === undefined || value === null) return "";
    return typeof value === "string" ? value : JSON.stringify(value);
  }

  // Calls nativeApp.<name>(argument) and returns its result as text ("" without
  // a bridge or when the call fails).
  function call(name, argument) {
    var app = bridge();
    if (!app || typeof app[name] !== "function") return "";
    try {
      var result = arguments.length > 1 ? app[name](asText(argument)) : app[name]();
      return result === undefined || result === null ? "" : String(result);
    } catch (e) {
      GF.lastBridgeError = name + ": " + e;
      return "";
    }
  }
  GF.call = call;

  GF.parse = function (text) {
    if (typeof text !== "string" || text === "") return null;
    try {
      return JSON.parse(text);
    } catch (e) {
      return null;
    }
  };

  // Sends a message to a receiver of the application and returns the parsed
  // reply (null when the reply is empty or not JSON).
  GF.dispatch = function (controller, method, params) {
    var request = {controller: controller, method: method, params: params === undefined ? "" : params};
    return GF.parse(call("messageDispatch_", JSON.stringify(request)));
  };

  GF.dispatchText = function (controller, method, params) {
    var request = {controller: controller, method: method, params: params === undefined ? "" : params};
    return call("messageDispatch_", JSON.stringify(request));
  };

  // The working folder, asked once per page load.
  GF.workingFolder = function () {
    if (GF._working === undefined) {
      var reply = GF.dispatch(13000, 13102, {path_id: 13201});
      GF._working = reply && typeof reply.path === "string" ? reply.path : "";
    }
    return GF._working;
  };

  GF.readFile = function (path) {
    var reply = GF.dispatch(13000, 13110, {path: path});
    return reply && typeof reply.content === "string" ? reply.content : "";
  };
  GF.writeFile = function (path, content) {
    var reply = GF.dispatch(13000, 13111, {path: path, content: content});
    return !!(reply && reply.success === true);
  };
  GF.fileExists = function (path) {
    var reply = GF.dispatch(13000, 13103, {path: path});
    return !!(reply && reply.exists === true);
  };
  GF.removePath = function (path) {
    GF.dispatch(13000, 13106, {path: path});
  };

  GF.logInfo = function (text) { call("logMessage_", text); };
  GF.logError = function (text) { GF.dispatch(19000, 19105, {message: text}); };

  // The bridge's named helpers, each under the name the page calls.
  GF.native = {
    applyTemplates_: function (text) { call("applyTemplates_", text); },
    getMenuType_: function () { return call("getMenuType_", "").replace(/^\s+|\s+$/g, ""); },
    loadStyle_: function () { return call("loadStyle_", ""); },
    createFileBackup_: function (payload) { call("createFileBackup_", payload); },
    createJsonBackup_: function (payload) { call("createJsonBackup_", payload); },
    getLinkHtml_: function (payload) { return call("getLinkHtml_", payload); },
    getListThemes_: function () { return call("getListThemes_", ""); },
    copyCss_: function (payload) { return call("copyCss_", payload); },
    setBackgroundImage_: function (payload) { return call("setBackgroundImage_", payload); },
    removeBreakPoint_: function (payload) { call("removeBreakPoint_", payload); },
    moveBreakPoint_: function (payload) { call("moveBreakPoint_", payload); },
    getLisFileName_: function (payload) { return call("getLisFileName_", payload); },
    openFileSelector_: function (kind) { call("openFileSelector_", kind); },
    restoreDefaultTemplate_: function () { call("restoreDefaultTemplate_", ""); },
    disableAction_: function (payload) { call("disableAction_", payload); }
  };

  function reply(value) {
    return JSON.stringify(value);
  }
  GF.reply = reply;

  // Registered by the other scripts: GF.on(code, function (params, request) { return object; }).
  GF.on = function (code, handler) {
    GF.handlers[code] = handler;
  };

  // The one entry point of the application: always returns a string.
  window.messageReceiver = function (text) {
    try {
      var request = typeof text === "string" ? JSON.parse(text) : text;
      if (!request || typeof request !== "object") return reply({response_fail: true});
      var handler = GF.handlers[request.method];
      if (!handler) return reply({response: null});
      var params = request.params;
      if (typeof params === "string" && params !== "") {
        var parsed = GF.parse(params);
        if (parsed !== null) params = parsed;
      }
      var result = handler(params, request);
      return typeof result === "string" ? result : reply(result === undefined ? {response: true} : result);
    } catch (e) {
      GF.lastError = String(e && e.stack ? e.stack : e);
      return reply({response_fail: true});
    }
  };
})(window);
