/* A recording stand-in for the application's bridge object. The test seeds
 * window.__gfSeed = {working, resources, files} before this script runs; the
 * files map (absolute path -> text) is the whole file system the page sees.
 * Every call is recorded in window.__gfCalls as {name, arg}. */
(function () {
  "use strict";
  var seed = window.__gfSeed;
  var W = seed.working;
  var R = seed.resources;
  var fs = window.__gfFs = seed.files;
  var calls = window.__gfCalls = [];

  function reply(value) { return JSON.stringify(value) + "\n"; }
  function record(name, arg) { calls.push({name: name, arg: arg === undefined ? null : arg}); }
  function parse(text) { try { return JSON.parse(text); } catch (e) { return null; } }
  function under(folder) {
    return Object.keys(fs).filter(function (path) { return path.indexOf(folder + "/") === 0; }).sort();
  }
  function exists(path) { return path in fs || under(path).length > 0; }
  function remove(path) {
    delete fs[path];
    under(path).forEach(function (key) { delete fs[key]; });
  }
  function names(folder, foldersOnly) {
    var seen = {};
    under(folder).forEach(function (path) {
      var rest = path.slice(folder.length + 1);
      var slash = rest.indexOf("/");
      if (foldersOnly ? slash > 0 : slash < 0) seen[foldersOnly ? rest.slice(0, slash) : rest] = true;
    });
    return Object.keys(seen).sort();
  }
  var T = W + "/editor/users/templates";

  function dispatch(request) {
    var params = request.params || {};
    var key = request.controller + "/" + request.method;
    switch (key) {
      case "13000/13102":
        return reply({path: params.path_id === 13201 ? W : params.path_id === 13200 ? R : ""});
      case "13000/13103": return reply({exists: exists(params.path)});
      case "13000/13110": return reply({content: fs[params.path] || ""});
      case "13000/13111":
        fs[params.path] = params.content;
        return reply({success: true});
      case "13000/13106":
        remove(params.path);
        return reply({success: true});
      case "13000/13100":
      case "13000/13101": return reply({success: true});
      case "14000/14101":
        // The snippets go back into the page while this call runs, in an
        // order the page must not rely on.
        under(R + "/draggable_snippets").reverse().forEach(function (path) {
          window.messageReceiver(JSON.stringify({method: 14202, params: fs[path]}));
        });
        return "";
      case "11000/11123":
        remove(T + "/stylesheets/saved_style.css");
        return "";
      case "19000/19103":
      case "19000/19105": return JSON.stringify(params) + "\n";
      default: return "";
    }
  }

  window.nativeApp = {
    messageDispatch_: function (text) {
      var request = parse(text) || {};
      record("messageDispatch_", request);
      return dispatch(request);
    },
    applyTemplates_: function (text) { record("applyTemplates_", text); },
    getMenuType_: function () {
      record("getMenuType_");
      return fs[T + "/default/stylesheets/template.css"] || "";
    },
    loadStyle_: function () {
      record("loadStyle_");
      var saved = T + "/stylesheets/saved_style.css";
      return saved in fs ? fs[saved] : fs[T + "/stylesheets/style.css"] || "";
    },
    getListThemes_: function () {
      record("getListThemes_");
      var html = "<div id=\"list_themes\">";
      names(T + "/default/themes", true).forEach(function (name) {
        if (name === "images") return;
        html += "<div><a href=\"#\" id =\"" + name + "\"><img src=\"users/templates/themes/" + name +
          "/theme.png\"/></a><p>" + name + "</p></div>";
      });
      return html + "<div><a href=\"http://127.0.0.1:9/designs\" id=\"get_more\">" +
        "<img src=\"images/add_more_theme.jpg\"/></a><p>Cool Designs & Helpful Resources</p></div></div>";
    },
    copyCss_: function (text) {
      var request = parse(text) || {};
      record("copyCss_", request);
      var source = T + "/default/themes/" + request.id_theme + "/" + request.css_apply;
      var target = T + "/default/stylesheets/" + request.css_apply;
      if (source in fs) fs[target] = fs[source];
      return fs[target] || "";
    },
    setBackgroundImage_: function (text) {
      var request = parse(text) || {};
      record("setBackgroundImage_", request);
      var path = String(request.image_path || "");
      var name = path.slice(path.lastIndexOf("/") + 1);
      fs[T + "/images/" + name] = fs[W + "/editor/" + path] || "";
      return "/editor/users/templates/images/" + name;
    },
    getLisFileName_: function (text) {
      var request = parse(text) || {};
      record("getLisFileName_", request);
      var folder = {bgDefault: W + "/editor/images/backgrounds",
                    bgUpload: T + "/images/uploads/backgrounds",
                    iconUpload: T + "/images/uploads/icons"}[request.type];
      return folder ? names(folder, false).map(function (n) { return n + request.separator; }).join("") : "";
    },
    createFileBackup_: function (text) { record("createFileBackup_", parse(text)); },
    createJsonBackup_: function (text) {
      var request = parse(text) || {};
      record("createJsonBackup_", request);
      fs[T + "/settings.json"] = request.json || "";
    },
    getLinkHtml_: function (text) { record("getLinkHtml_", parse(text)); return ""; },
    removeBreakPoint_: function (text) { record("removeBreakPoint_", parse(text)); return ""; },
    moveBreakPoint_: function (text) { record("moveBreakPoint_", parse(text)); return ""; },
    restoreDefaultTemplate_: function (text) { record("restoreDefaultTemplate_", text); },
    disableAction_: function (text) { record("disableAction_", parse(text)); },
    openFileSelector_: function (text) { record("openFileSelector_", text); },
    logMessage_: function (text) { record("logMessage_", text); },
    alert_: function (text) { record("alert_", text); }
  };
})();
