/* Glintforge editor page: the menu model, element snippets, undo and redo,
 * and the clipboard commands. */
(function (window, $) {
  "use strict";

  var GF = window.GF;
  var menu = GF.menu = {
    items: [],          // {id, label, href, icon}
    nextId: 1,
    selected: 0,        // id of the selected item, 0 for none
    orientation: "horizontal",
    snippets: [],       // {name, html}, sorted by name
    undoStack: [],
    redoStack: [],
    dirty: false
  };
  var UNDO_LIMIT = 50;

  // "=" is written as a reference: the preview and export pages close up
  // " = " in the whole page, menu text included.
  function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;")
      .replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/=/g, "&#61;");
  }
  GF.escapeHtml = escapeHtml;

  // Links keep http(s), mailto, relative addresses and "#"; any other scheme
  // (javascript:, data:, file:, ...) becomes "#".
  function cleanHref(href) {
    href = String(href || "").replace(/[\u0000-\u001f\u007f"<>]/g, "").replace(/^\s+|\s+$/g, "");
    if (href === "") return "#";
    var scheme = /^([^\/?#]*):/.exec(href);
    if (scheme && !/^(https?|mailto)$/i.test(scheme[1])) return "#";
    return href;
  }
  menu.cleanHref = cleanHref;

  function cleanLabel(label) {
    var text = String(label === undefined || label === null ? "" : label).replace(/[\u0000-\u001f]/g, "");
    return /\S/.test(text) ? text : "Item";
  }

  menu.itemMarkup = function (item) {
    var icon = item.icon ? "<span class=\"gf-icon\"></span>" : "";
    return "<a class=\"button gf-item-" + item.id + "\" href=\"" + escapeHtml(cleanHref(item.href)) +
      "\">" + icon + escapeHtml(item.label) + "</a>";
  };

  // The menu as it is exported: no editor-only class in it.
  menu.markup = function () {
    var html = "<nav id=\"gf-menu\" class=\"gf-menu gf-" + menu.orientation + "\">";
    for (var i = 0; i < menu.items.length; i++) html += menu.itemMarkup(menu.items[i]);
    return html + "</nav>";
  };

  // Reads items out of markup holding a.button links (a page, a nav or one fragment).
  menu.parseItems = function (html) {
    var doc = new window.DOMParser().parseFromString("<body>" + String(html || "") + "</body>", "text/html");
    var scope = doc.getElementById("gf-menu") || doc.body;
    var links = scope.querySelectorAll("a.button");
    var items = [];
    for (var i = 0; i < links.length; i++) {
      var link = links[i];
      items.push({
        label: (link.textContent || "").replace(/\s+/g, " ").replace(/^ | $/g, "") || "Item",
        href: link.getAttribute("href") || "#",
        icon: link.querySelector(".gf-icon") ? "set" : ""
      });
    }
    return items;
  };

  menu.findIndex = function (id) {
    for (var i = 0; i < menu.items.length; i++) if (menu.items[i].id === id) return i;
    return -1;
  };
  menu.selectedItem = function () {
    var at = menu.findIndex(menu.selected);
    return at < 0 ? null : menu.items[at];
  };

  menu.setItems = function (items, nextId) {
    edits = null;
    menu.items = [];
    menu.nextId = 1;
    for (var i = 0; i < items.length; i++) {
      var item = items[i] || {};
      var id = typeof item.id === "number" && item.id > 0 ? item.id : 0;
      menu.items.push({id: id, label: cleanLabel(item.label), href: cleanHref(item.href), icon: String(item.icon || "")});
      if (id >= menu.nextId) menu.nextId = id + 1;
    }
    for (var j = 0; j < menu.items.length; j++) if (!menu.items[j].id) menu.items[j].id = menu.nextId++;
    if (typeof nextId === "number" && nextId > menu.nextId) menu.nextId = nextId;
    if (menu.findIndex(menu.selected) < 0) menu.selected = 0;
  };

  // --- changes, undo and redo -------------------------------------------
  // A step of the history holds what takes its change back: the inverse of
  // each item operation, and the styles' text only when the change touched
  // them. An edit of one item thus costs the same in a menu of any length.

  var journal = null;   // inverse operations of the change being made, in order

  function record(op) {
    if (journal) journal.push(op);
  }

  // The item edits since the menu was last drawn, for the preview to replay
  // on its elements; null when the list was replaced (or the edits outgrew
  // it), and the preview compares the whole list. Items change only
  // through the functions of this model.
  var edits = null;
  function noteEdit(edit) {
    if (!edits) return;
    if (edits.length > menu.items.length) edits = null;
    else edits.push(edit);
  }
  menu.takeEdits = function () {
    var taken = edits;
    edits = [];
    return taken;
  };

  function insertItem(index, item) {
    menu.items.splice(index, 0, item);
    noteEdit(["insert", index, item]);
    record(["remove", item.id]);
  }
  function removeItemAt(index) {
    var item = menu.items.splice(index, 1)[0];
    noteEdit(["remove", index, item.id]);
    record(["insert", index, item]);
    return item;
  }
  function setField(item, field, value) {
    if (item[field] === value) return;
    noteEdit(["field", item]);
    record(["field", item.id, field, item[field]]);
    item[field] = value;
  }
  menu.setField = function (id, field, value) {
    var at = menu.findIndex(id);
    if (at >= 0) setField(menu.items[at], field, value);
  };

  // The styles' text as last written or restored. Whatever changes the
  // styles or the breakpoints says so (forgetState), so an edit that leaves
  // them alone never writes them out.
  var stateCount = 0;
  var stylesKnown = "", stylesKnownAt = -1;
  menu.forgetState = function () { stateCount++; };
  function stylesText() {
    if (!GF.styles) return "";
    if (stylesKnownAt !== stateCount) {
      stylesKnown = GF.styles.snapshot();
      stylesKnownAt = stateCount;
    }
    return stylesKnown;
  }
  function restoreStyles(text) {
    GF.styles.restore(text);
    stylesKnown = text;
    stylesKnownAt = stateCount;
  }

  // Applies one inverse operation, recording its own inverse. Items are
  // found by id, so an operation never hits another item.
  function applyOp(op) {
    var at;
    switch (op[0]) {
      case "insert":
        if (menu.findIndex(op[2].id) < 0) insertItem(Math.min(op[1], menu.items.length), op[2]);
        break;
      case "remove":
        at = menu.findIndex(op[1]);
        if (at >= 0) removeItemAt(at);
        break;
      case "field":
        at = menu.findIndex(op[1]);
        if (at >= 0) setField(menu.items[at], op[2], op[3]);
        break;
      case "nextId":
        record(["nextId", menu.nextId]);
        menu.nextId = op[1];
        break;
      case "styles":
        record(["styles", stylesText()]);
        restoreStyles(op[1]);
        break;
    }
  }

  menu.markDirty = function () {
    if (!menu.dirty) GF.native.disableAction_({params: "saveAction", value: false});
    menu.dirty = true;
    if (GF.keepUnsavedSoon) GF.keepUnsavedSoon();
  };

  // Every change goes through here so it can be undone; one inside another
  // is part of the outer step.
  menu.change = function (apply) {
    if (journal) {
      apply();
      return;
    }
    var stylesBefore = stylesText(), countBefore = stateCount, nextIdBefore = menu.nextId;
    journal = [];
    var step;
    try {
      apply();
    } finally {
      step = journal;
      journal = null;
    }
    if (menu.nextId !== nextIdBefore) step.push(["nextId", nextIdBefore]);
    if (stateCount !== countBefore && stylesText() !== stylesBefore) step.push(["styles", stylesBefore]);
    if (!step.length) return;
    menu.undoStack.push(step);
    if (menu.undoStack.length > UNDO_LIMIT) menu.undoStack.shift();
    menu.redoStack = [];
    menu.markDirty();
    GF.render();
  };

  // Takes the last step of one stack back and puts its inverse on the other.
  function replay(from, to) {
    if (!from.length) return false;
    var step = from.pop();
    journal = [];
    try {
      for (var i = step.length - 1; i >= 0; i--) applyOp(step[i]);
    } finally {
      to.push(journal);
      journal = null;
    }
    if (menu.findIndex(menu.selected) < 0) menu.selected = 0;
    menu.markDirty();
    GF.render();
    return true;
  }
  menu.undo = function () { return replay(menu.undoStack, menu.redoStack); };
  menu.redo = function () { return replay(menu.redoStack, menu.undoStack); };

  // Inserts items after afterId (at the end without it) in one undo step;
  // the last one inserted is selected.
  menu.addItems = function (list, afterId) {
    var added = [];
    menu.change(function () {
      var at = afterId ? menu.findIndex(afterId) : -1;
      if (at < 0) at = menu.items.length - 1;
      list.forEach(function (item) {
        var made = {id: menu.nextId++, label: cleanLabel(item.label), href: cleanHref(item.href), icon: ""};
        insertItem(++at, made);
        added.push(made);
      });
      if (added.length) menu.selected = added[added.length - 1].id;
    });
    return added;
  };
  menu.addItem = function (item, afterId) {
    return menu.addItems([item], afterId)[0] || null;
  };
  // Inserts before the item at index (the end when index is the length).
  menu.insertAt = function (item, index) {
    if (index <= 0) {
      var added = null;
      menu.change(function () {
        added = {id: menu.nextId++, label: cleanLabel(item.label), href: cleanHref(item.href), icon: ""};
        insertItem(0, added);
        menu.selected = added.id;
      });
      return added;
    }
    var before = menu.items[Math.min(index, menu.items.length) - 1];
    return menu.addItem(item, before ? before.id : 0);
  };

  menu.removeItem = function (id) {
    var at = menu.findIndex(id);
    if (at < 0) return null;
    var removed = menu.items[at];
    menu.change(function () {
      removeItemAt(at);
      if (GF.styles) GF.styles.removeItemRules(removed.id);
      if (menu.selected === id) menu.selected = 0;
    });
    return removed;
  };

  menu.updateItem = function (id, fields) {
    var at = menu.findIndex(id);
    if (at < 0) return;
    menu.change(function () {
      var item = menu.items[at];
      if (fields.label !== undefined) setField(item, "label", cleanLabel(fields.label));
      if (fields.href !== undefined) setField(item, "href", cleanHref(fields.href));
      if (fields.icon !== undefined) setField(item, "icon", String(fields.icon));
    });
  };

  // Moves an item to the given index of the list without it.
  menu.moveTo = function (id, index) {
    var at = menu.findIndex(id);
    if (at < 0) return;
    index = Math.max(0, Math.min(index, menu.items.length - 1));
    if (index === at) return;
    menu.change(function () {
      insertItem(index, removeItemAt(at));
    });
  };

  menu.moveItem = function (id, step) {
    var at = menu.findIndex(id);
    var to = at + step;
    if (at < 0 || to < 0 || to >= menu.items.length) return;
    menu.change(function () {
      insertItem(to, removeItemAt(at));
    });
  };

  // --- snippets ------------------------------------------------------------

  menu.addSnippet = function (html) {
    var parsed = menu.parseItems(html);
    if (!parsed.length) return false;
    var doc = new window.DOMParser().parseFromString("<body>" + html + "</body>", "text/html");
    var link = doc.querySelector("a.button");
    var name = (link && link.getAttribute("title")) || parsed[0].label;
    for (var i = 0; i < menu.snippets.length; i++) {
      if (menu.snippets[i].name === name) {
        menu.snippets[i] = {name: name, html: html};
        return true;
      }
    }
    menu.snippets.push({name: name, html: html});
    // The folder listing has no defined order; the palette is sorted by name.
    menu.snippets.sort(function (a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : 0; });
    if (GF.renderPalette) GF.renderPalette();
    return true;
  };

  // --- clipboard -----------------------------------------------------------

  function textFieldHasFocus() {
    var active = window.document.activeElement;
    if (!active) return false;
    var tag = active.tagName;
    return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || active.isContentEditable === true;
  }
  GF.textFieldHasFocus = textFieldHasFocus;

  GF.on(14203, function () {
    if (textFieldHasFocus()) return {response: ""};
    var item = menu.selectedItem();
    return {response: item ? menu.itemMarkup(item) : ""};
  });

  GF.on(14204, function () {
    if (textFieldHasFocus()) return {response: ""};
    var item = menu.selectedItem();
    if (!item) return {response: ""};
    var markup = menu.itemMarkup(item);
    menu.removeItem(item.id);
    return {response: markup};
  });

  // Paste carries the pasteboard's text; Delete carries no params.
  GF.on(14205, function (params, request) {
    if (textFieldHasFocus()) return {response: ""};
    if (!request || !("params" in request)) {
      var item = menu.selectedItem();
      if (!item) return {response: ""};
      var markup = menu.itemMarkup(item);
      menu.removeItem(item.id);
      return {response: markup};
    }
    var pasted = menu.parseItems(typeof request.params === "string" ? request.params : "");
    if (!pasted.length) return {response: ""};
    var added = menu.addItems(pasted, menu.selected);
    return {response: added.map(menu.itemMarkup).join("")};
  });

  // In a text field undo and redo belong to the field.
  function fieldCommand(name) {
    var done = false;
    try {
      done = window.document.execCommand(name, false, null) === true;
    } catch (e) {
      done = false;
    }
    return {response: done};
  }
  GF.on(14206, function () { return textFieldHasFocus() ? fieldCommand("undo") : {response: menu.undo()}; });
  GF.on(14207, function () { return textFieldHasFocus() ? fieldCommand("redo") : {response: menu.redo()}; });

  GF.on(14202, function (params, request) {
    var html = request && typeof request.params === "string" ? request.params : "";
    return {response: menu.addSnippet(html)};
  });

  GF.on(14212, function () { return {response: menu.dirty}; });
  GF.on(14213, function () {
    menu.dirty = false;
    if (GF.dropUnsaved) GF.dropUnsaved();
    return {response: true};
  });
})(window, window.jQuery);
