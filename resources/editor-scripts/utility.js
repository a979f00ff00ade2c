/* Glintforge editor page: the style model, themes, images, the payloads the
 * application asks for, the panels and the start-up sequence. */
(function (window, $) {
  "use strict";

  var GF = window.GF;
  var menu = GF.menu;
  var slider = GF.slider;

  var STATES = ["gf-selected", "gf-editing"];   // editor-only classes
  var SCOPE = "#gf-menu";
  var REQUEST_FILE = "/editor/users/gf-template-request.json";
  // The items' pictures wait here while a new template replaces the images.
  var CARRIED_PICTURES = "users/gf-carried-pictures";

  GF.settings = {};
  GF.defaults = {};
  GF.layoutPage = "";
  GF.wireframe = "";

  function trim(text) { return String(text).replace(/^\s+|\s+$/g, ""); }
  function templateFolder() { return GF.workingFolder() + "/editor/users/templates"; }
  // Image names are percent-encoded in addresses: the export rewrites only
  // the unquoted url(...) form, where "(" or a blank would end the address.
  // Only letters, digits and "-._~" stay as they are.
  function encodeName(name) {
    return encodeURIComponent(name).replace(/[!'()*]/g, function (c) {
      return "%" + c.charCodeAt(0).toString(16).toUpperCase();
    });
  }
  // Each folder name likewise: a "#", "?" or "%" in the path would name
  // another file. The application matches this form to make the addresses
  // relative again.
  function encodedWorkingFolder() { return GF.workingFolder().split("/").map(encodeName).join("/"); }
  function decodeName(name) {
    try {
      return decodeURIComponent(name);
    } catch (e) {
      return name;
    }
  }
  GF.decodeName = decodeName;
  function imageUrl(name) {
    return "url(file://" + encodedWorkingFolder() + "/editor/users/templates/images/" + encodeName(name) + ")";
  }

  // --- the style model -------------------------------------------------------
  // blocks: breakpoint name ("default" or a width) -> [{sel, decls: [[property, value], ...]}]

  // version counts the changes of the styles, so the page's stylesheet is
  // made again only after one.
  var styles = GF.styles = {blocks: {"default": []}, version: 0};
  function touched() {
    styles.version++;
    menu.forgetState();
  }
  GF.stylesTouched = touched;

  // A value stays inside its declaration: no separators, braces, comment
  // marks, escapes, markup or unbalanced quotes.
  function cleanValue(value) {
    var text = String(value).replace(/[;{}<>\\\u0000-\u001f]/g, "");
    var before;
    do {
      before = text;
      text = text.replace(/\$\$/g, "").replace(/\/\*|\*\//g, "");
    } while (text !== before);
    ["\"", "'"].forEach(function (quote) {
      if (text.split(quote).length % 2 === 0) text = text.split(quote).join("");
    });
    return trim(text);
  }

  function findRule(list, sel) {
    for (var i = 0; i < list.length; i++) if (list[i].sel === sel) return list[i];
    return null;
  }

  function setDecl(rule, property, value) {
    for (var i = 0; i < rule.decls.length; i++) {
      if (rule.decls[i][0] === property) {
        if (value === "") rule.decls.splice(i, 1);
        else rule.decls[i][1] = value;
        return;
      }
    }
    if (value !== "") rule.decls.push([property, value]);
  }

  // Template images are addressed relative to a stylesheet folder; in the
  // page they become absolute file addresses below the working folder.
  function absoluteImages(value) {
    return value.replace(/url\(\s*["']?(?:\.\.\/)?images\/([^"')]+)["']?\s*\)/g, function (all, name) {
      return imageUrl(decodeName(name));
    });
  }

  function addRule(blocks, name, sel, body) {
    sel = trim(sel.replace(/\s+/g, " "));
    if (!sel || sel.charAt(0) === "@") return;
    var list = blocks[name] || (blocks[name] = []);
    var rule = findRule(list, sel);
    if (!rule) list.push(rule = {sel: sel, decls: []});
    body.split(";").forEach(function (piece) {
      var colon = piece.indexOf(":");
      if (colon < 1) return;
      var property = trim(piece.slice(0, colon)).toLowerCase();
      var value = cleanValue(piece.slice(colon + 1));
      if (/^[a-z-]+$/.test(property) && value !== "") setDecl(rule, property, absoluteImages(value));
    });
  }

  // Reads stylesheet text in the template's block form; rules outside any
  // block count as base rules, blocks of one width are merged.
  styles.parse = function (text) {
    var blocks = {"default": []};
    text = String(text || "").replace(/\/\*[\s\S]*?\*\//g, "");
    var header = /@media\s+screen\s*(?:and\s*\(\s*max-width\s*:\s*(\d+)\s*px\s*\))?\s*\{/g;
    var pos = 0;
    function loose(chunk) {
      var rule = /([^{}]+)\{([^{}]*)\}/g;
      var m;
      while ((m = rule.exec(chunk))) addRule(blocks, "default", m[1], m[2]);
    }
    var m;
    while ((m = header.exec(text))) {
      loose(text.slice(pos, m.index));
      var name = m[1] ? String(parseInt(m[1], 10)) : "default";
      var i = header.lastIndex;
      for (;;) {
        while (i < text.length && /\s/.test(text.charAt(i))) i++;
        if (i >= text.length) break;
        if (text.charAt(i) === "}") { i++; break; }
        var open = text.indexOf("{", i);
        var close = text.indexOf("}", i);
        if (open < 0 || close < 0 || close < open) { i = close < 0 ? text.length : close + 1; break; }
        addRule(blocks, name, text.slice(i, open), text.slice(open + 1, close));
        i = close + 1;
      }
      pos = i;
      header.lastIndex = i;
    }
    loose(text.slice(pos));
    return blocks;
  };

  // Rules belong to the base block and the bar's widths only: a width the
  // bar lacks was removed, and one added later starts empty. Themes and the
  // template's defaults carry blocks for every width they know.
  function listedOnly(blocks) {
    var kept = {"default": Array.isArray(blocks["default"]) ? blocks["default"] : []};
    slider.widths.forEach(function (width) {
      if (Array.isArray(blocks[width])) kept[width] = blocks[width];
    });
    return kept;
  }

  styles.load = function (text) {
    touched();
    styles.blocks = styles.parse(text);
  };
  // The state undo keeps: plain data, copied when it is written out.
  styles.state = function () { return {blocks: styles.blocks, widths: slider.widths}; };
  styles.snapshot = function () { return JSON.stringify(styles.state()); };
  // From a fresh copy (parsed), never shared with a live state.
  styles.restoreState = function (state) {
    touched();
    slider.setWidths(state.widths);
    styles.blocks = listedOnly(state.blocks);
  };
  styles.restore = function (text) { styles.restoreState(JSON.parse(text)); };

  styles.set = function (name, sel, property, value) {
    touched();
    var list = styles.blocks[name] || (styles.blocks[name] = []);
    var rule = findRule(list, sel);
    if (!rule) list.push(rule = {sel: sel, decls: []});
    setDecl(rule, property, cleanValue(value));
    if (!rule.decls.length) list.splice(list.indexOf(rule), 1);
  };
  styles.get = function (name, sel, property) {
    var rule = findRule(styles.blocks[name] || [], sel);
    if (!rule) return "";
    for (var i = 0; i < rule.decls.length; i++) if (rule.decls[i][0] === property) return rule.decls[i][1];
    return "";
  };
  styles.dropBlock = function (name) {
    touched();
    delete styles.blocks[name];
  };
  styles.renameBlock = function (from, to) {
    touched();
    if (styles.blocks[from]) styles.blocks[to] = styles.blocks[from];
    delete styles.blocks[from];
  };
  styles.removeItemRules = function (id) {
    var own = new RegExp("\\.gf-item-" + id + "(?![0-9])");
    Object.keys(styles.blocks).forEach(function (name) {
      var kept = styles.blocks[name].filter(function (rule) { return !own.test(rule.sel); });
      if (kept.length === styles.blocks[name].length) return;
      touched();
      styles.blocks[name] = kept;
    });
  };
  // Item rules (icons) survive a theme or a restore.
  styles.itemRules = function () {
    var kept = {};
    Object.keys(styles.blocks).forEach(function (name) {
      var own = styles.blocks[name].filter(function (rule) { return /\.gf-item-\d/.test(rule.sel); });
      if (own.length) kept[name] = own;
    });
    return kept;
  };
  // Item rules carried as data ({breakpoint: [{sel, decls}]}), each value
  // cleaned as if typed; anything that is not an item's rule is left out.
  styles.addItemRules = function (carried) {
    if (!carried || typeof carried !== "object") return;
    Object.keys(carried).forEach(function (name) {
      var block = name === "default" ? name : String(slider.validWidth(name) || "");
      if (!block) return;
      (Array.isArray(carried[name]) ? carried[name] : []).forEach(function (rule) {
        var sel = rule && typeof rule.sel === "string" ? rule.sel : "";
        if (!/^#gf-menu a\.button\.gf-item-\d+(:hover| \.gf-icon)?$/.test(sel) || !Array.isArray(rule.decls)) return;
        rule.decls.forEach(function (decl) {
          if (Array.isArray(decl) && /^[a-z-]+$/.test(String(decl[0])) && typeof decl[1] === "string")
            styles.set(block, sel, decl[0], decl[1]);
        });
      });
    });
  };

  styles.replaceWith = function (blocks) {
    touched();
    var kept = styles.itemRules();
    styles.blocks = listedOnly(blocks);
    Object.keys(kept).forEach(function (name) {
      var list = styles.blocks[name] || (styles.blocks[name] = []);
      kept[name].forEach(function (rule) { if (!findRule(list, rule.sel)) list.push(rule); });
    });
  };

  function isEditorOnly(sel) {
    for (var i = 0; i < STATES.length; i++) if (sel.indexOf(STATES[i]) >= 0) return true;
    return false;
  }
  // A one-character value gets a blank in front so that no merge of saved
  // styles takes it for an empty declaration.
  function declText(decl) {
    return decl[0] + ":" + (decl[1].length === 1 ? " " + decl[1] : decl[1]) + ";";
  }
  function rulesOf(name) {
    return (styles.blocks[name] || []).filter(function (rule) { return rule.decls.length && !isEditorOnly(rule.sel); });
  }

  function headerOf(name) {
    return name === "default" ? "@media screen {" : "@media screen and (max-width: " + name + "px) {";
  }

  // The saved form: one block per breakpoint, each ending in "}}", width
  // blocks framed by their Begin and End comments.
  styles.stringSave = function () {
    var out = "";
    slider.names().forEach(function (name) {
      var rules = rulesOf(name);
      if (!rules.length) rules = [{sel: SCOPE, decls: [["min-height", "auto"]]}];
      var body = rules.map(function (rule) {
        return rule.sel + " {\n" + rule.decls.map(declText).join("\n") + "\n}";
      }).join("\n");
      var block = headerOf(name) + "\n" + body + "}\n";
      out += name === "default" ? block
        : "/* Begin max-width: " + name + "px */\n" + block + "/* End max-width: " + name + "px */\n";
    });
    return out;
  };

  // Flat rules of one breakpoint, as the stylesheet generator reads them.
  styles.flatCss = function (name) {
    return rulesOf(name).map(function (rule) {
      return rule.sel + "{" + rule.decls.map(declText).join("") + "}";
    }).join("\n");
  };

  // Complete CSS with media queries (the layout page of 14201).
  styles.mediaCss = function () {
    return slider.names().map(function (name) {
      var flat = styles.flatCss(name);
      return name === "default" ? flat : "@media screen and (max-width: " + name + "px) {\n" + flat + "\n}";
    }).join("\n");
  };

  // The blocks that apply at the chosen breakpoint, in the order of the
  // stylesheet: a later one wins.
  function namesInForce() {
    var names = ["default"];
    if (slider.current !== "default") {
      slider.widths.forEach(function (w) { if (w >= slider.current) names.push(String(w)); });
    }
    return names;
  }

  // What the editor shows for the chosen breakpoint: the base rules and every
  // block that applies at that width, without media queries.
  styles.liveCss = function () {
    return namesInForce().map(styles.flatCss).join("\n");
  };

  // The value of a property at the chosen breakpoint, from whichever block
  // sets it last.
  styles.inForce = function (sel, property) {
    var value = "";
    namesInForce().forEach(function (name) { value = styles.get(name, sel, property) || value; });
    return value;
  };

  // Names of the pictures the rules ({breakpoint: [{sel, decls}]}) use.
  function picturesOf(blocks) {
    var names = {};
    Object.keys(blocks).forEach(function (name) {
      blocks[name].forEach(function (rule) {
        rule.decls.forEach(function (decl) {
          var re = /\/editor\/users\/templates\/images\/([^)"'\s\/]+)/g;
          var m;
          while ((m = re.exec(decl[1]))) names[decodeName(m[1])] = true;
        });
      });
    });
    return Object.keys(names);
  }
  styles.picturesOf = picturesOf;

  // Names of images used by icon rules or by other rules.
  styles.imageNames = function (icons) {
    var chosen = {};
    Object.keys(styles.blocks).forEach(function (name) {
      chosen[name] = styles.blocks[name].filter(function (rule) { return / \.gf-icon$/.test(rule.sel) === icons; });
    });
    var names = {};
    picturesOf(chosen).forEach(function (name) { names[name] = true; });
    return names;
  };

  styles.usedImages = function () {
    var seen = {};
    var list = "";
    Object.keys(styles.blocks).forEach(function (name) {
      styles.blocks[name].forEach(function (rule) {
        rule.decls.forEach(function (decl) {
          var re = /\/editor\/users\/templates\/images\/([^)"'\s\/]+)/g;
          var m;
          while ((m = re.exec(decl[1]))) {
            // The export names files as they are on disk.
            var name = decodeName(m[1]);
            if (!seen[name]) {
              seen[name] = true;
              list += name + "**";
            }
          }
        });
      });
    });
    return list;
  };

  // --- images -----------------------------------------------------------------

  // Copies an image (path relative to the editor folder) into the template's
  // images and answers its address for a stylesheet value.
  function baseName(path) {
    path = String(path);
    return path.slice(path.lastIndexOf("/") + 1);
  }

  // Icons and backgrounds are copied into one folder: a name already used by
  // the other kind would replace that picture.
  function clashes(relativePath, asIcon) {
    var name = baseName(relativePath);
    if (!styles.imageNames(!asIcon)[name]) return false;
    GF.showStatus("The picture \u201c" + name + "\u201d is in use as " + (asIcon ? "a background" : "an icon") +
      " already; give the file another name.", true);
    return true;
  }

  GF.useImage = function (relativePath) {
    var address = GF.native.setBackgroundImage_({image_path: String(relativePath).replace(/^\/+/, "")});
    var at = address.lastIndexOf("/");
    var name = at < 0 ? "" : address.slice(at + 1);
    return name ? imageUrl(name) : "";
  };

  // Theme stylesheets name their images below the template's default themes.
  function themeImages(text) {
    return String(text).replace(/url\(\s*["']?\.\.\/themes\/images\/([^"')]+)["']?\s*\)/g, function (all, name) {
      return GF.useImage("users/templates/default/themes/images/" + name) || all;
    });
  }

  // The background of the menu bar, or of the selected button when the
  // Design panel says so; per breakpoint.
  GF.setBackground = function (relativePath) {
    var item = $("#gf-bg-target").val() === "item" ? menu.selectedItem() : null;
    if ($("#gf-bg-target").val() === "item" && !item) {
      GF.showStatus("Select a button first.", true);
      return false;
    }
    if (relativePath && clashes(relativePath, false)) return false;
    var value = relativePath ? GF.useImage(relativePath) : "";
    var sel = item ? SCOPE + " a.button.gf-item-" + item.id : SCOPE;
    menu.change(function () {
      styles.set(String(slider.current), sel, "background-image", value);
      styles.set(String(slider.current), sel, "background-size", value ? "cover" : "");
    });
    return true;
  };

  GF.setItemIcon = function (relativePath) {
    var item = menu.selectedItem();
    if (!item || clashes(relativePath, true)) return false;
    var value = GF.useImage(relativePath);
    if (!value) return false;
    menu.change(function () {
      styles.set("default", SCOPE + " a.button.gf-item-" + item.id + " .gf-icon", "background-image", value);
      menu.setField(item.id, "icon", "set");
    });
    return true;
  };

  GF.clearItemIcon = function () {
    var item = menu.selectedItem();
    if (!item) return;
    var sel = SCOPE + " a.button.gf-item-" + item.id + " .gf-icon";
    menu.change(function () {
      touched();
      Object.keys(styles.blocks).forEach(function (name) {
        styles.blocks[name] = styles.blocks[name].filter(function (rule) { return rule.sel !== sel; });
      });
      menu.setField(item.id, "icon", "");
    });
  };

  // --- themes -----------------------------------------------------------------

  GF.applyTheme = function (id) {
    if (!/^[A-Za-z0-9_-]+$/.test(id)) return false;
    GF.takeLeftFields();
    var css = GF.native.copyCss_({id_theme: id, css_apply: "theme.css"});
    if (trim(css) === "") {
      GF.showStatus("The theme " + id + " could not be read.", true);
      return false;
    }
    var blocks = styles.parse(themeImages(css));
    var font = fontInUse();
    menu.change(function () {
      styles.replaceWith(blocks);
      GF.settings.theme = id;
    });
    noteFontChange("The theme \u201c" + id + "\u201d", font);
    return true;
  };

  // The tile of the theme in use shows as chosen.
  function markTheme() {
    $("#gf-theme-list a").each(function () {
      var chosen = !!GF.settings.theme && this.id === GF.settings.theme;
      if ($(this).parent().hasClass("gf-current") === chosen) return;
      $(this).parent().toggleClass("gf-current", chosen);
      if (chosen) this.setAttribute("aria-current", "true");
      else this.removeAttribute("aria-current");
    });
  }

  GF.loadThemes = function () {
    var list = $("#gf-theme-list").html(GF.native.getListThemes_());
    list.find("a").each(function () {
      var link = $(this);
      link.attr("aria-label", link.attr("id") === "get_more" ? "More designs" : link.attr("id") || "");
      link.on("click", function (event) {
        event.preventDefault();
        if (link.attr("id") === "get_more") {
          GF.dispatch(13000, 13101, {url: link.attr("href") || ""});
          return;
        }
        GF.applyTheme(link.attr("id") || "");
      });
    });
    markTheme();
  };

  // --- payloads ---------------------------------------------------------------

  function settingsJson() {
    return JSON.stringify({
      version: 1,
      orientation: menu.orientation,
      breakpoints: slider.widths,
      menu: menu.items,
      next_id: menu.nextId,
      theme: GF.settings.theme || "",
      google_font: GF.webFont()
    });
  }
  GF.settingsJson = settingsJson;

  // The edited template page from "<head>" to "</html>" with the current menu.
  GF.contentIndex = function () {
    var page = GF.layoutPage;
    var head = page.indexOf("<head>");
    if (head < 0) page = "<head>\n<meta charset=\"utf-8\" />\n</head>\n<body>\n</body>\n</html>\n";
    else page = page.slice(head);
    var nav = /<nav id="gf-menu"[\s\S]*?<\/nav>/;
    page = nav.test(page) ? page.replace(nav, function () { return menu.markup(); })
      : page.replace("</body>", function () { return menu.markup() + "\n</body>"; });
    var end = page.lastIndexOf("</html>");
    return end < 0 ? page + "</html>" : page.slice(0, end + 7);
  };

  // --- unsaved work ----------------------------------------------------------
  // The state of a changed page is kept beside the template, never in it
  // (a save archives the template), a moment after each change. A page
  // loaded after its web process ended takes it back (GF.recover); every
  // load takes the file away, so an older page's state never comes back.
  var UNSAVED_FILE = "/editor/users/gf-unsaved.json";
  var UNSAVED_DELAY_MS = 300;
  var unsavedTimer = 0;
  var unsavedAtStart = null;

  function unsavedPath() { return GF.workingFolder() + UNSAVED_FILE; }

  GF.keepUnsaved = function () {
    unsavedTimer = 0;
    if (!menu.dirty || !GF.ready) return;
    GF.writeFile(unsavedPath(), JSON.stringify({
      version: 1,
      orientation: menu.orientation,
      settings: JSON.parse(settingsJson()),
      selected: menu.selected,
      styles: styles.state()
    }));
  };
  // At most one write waits: a burst of changes is written once, with its end.
  GF.keepUnsavedSoon = function () {
    if (!unsavedTimer) unsavedTimer = window.setTimeout(GF.keepUnsaved, UNSAVED_DELAY_MS);
  };
  GF.dropUnsaved = function () {
    if (unsavedTimer) window.clearTimeout(unsavedTimer);
    unsavedTimer = 0;
    GF.removePath(unsavedPath());
  };
  function takeUnsaved() {
    var path = unsavedPath();
    if (!GF.fileExists(path)) return;
    unsavedAtStart = objectOrEmpty(GF.parse(GF.readFile(path)));
    GF.removePath(path);
  }

  // The unsaved state of the page before this one, when it is of this
  // template; the page counts as changed either way. Asked before the page
  // has started (its start waits for the document), the state is taken
  // back at the end of the start; the flag is set at once, so a start that
  // asks for its template first carries it.
  var recoverAfterStart = false;
  GF.recover = function () {
    if (!GF.ready) {
      recoverAfterStart = true;
      menu.markDirty();
      return false;
    }
    var state = unsavedAtStart;
    unsavedAtStart = null;
    var settings = state ? objectOrEmpty(state.settings) : {};
    var kept = objectOrEmpty(state && state.styles);
    var usable = !!state && state.orientation === menu.orientation && Array.isArray(settings.menu) &&
      kept.blocks && typeof kept.blocks === "object" && Array.isArray(kept.widths);
    if (usable) {
      GF.settings.theme = typeof settings.theme === "string" ? settings.theme : "";
      GF.settings.google_font = typeof settings.google_font === "string" ? settings.google_font : "";
      styles.restoreState({blocks: kept.blocks, widths: kept.widths});
      menu.setItems(settings.menu, settings.next_id);
      menu.selected = typeof state.selected === "number" && menu.findIndex(state.selected) >= 0 ? state.selected : 0;
    }
    menu.markDirty();
    GF.render();
    return usable;
  };

  GF.previewPayload = function () {
    var names = slider.names();
    return {
      content_mainmenu: menu.markup(),
      class_nav: "gf-menu",
      class_single_button: "button",
      html_single_button: "",
      re_selector: SCOPE,
      google_font_css: GF.webFont(),
      current_css: styles.flatCss(String(slider.current)),
      list_breakpoint: names.join("$$") + "$$",
      list_css: names.map(styles.flatCss).join("$$") + "$$",
      states: STATES.join("$$") + "$$"
    };
  };

  GF.layoutHtml = function () {
    var wire = GF.wireframe ? "<link href=\"" + GF.wireframe + "\" media=\"screen\" rel=\"stylesheet\" type=\"text/css\">\n" : "";
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n<title>Menu preview</title>\n" +
      "<link href=\"stylesheets/layout.css\" media=\"screen\" rel=\"stylesheet\" type=\"text/css\">\n" + wire +
      "<style>\n" + styles.mediaCss() + "\n</style>\n</head>\n<body>\n" +
      "<div class=\"gf-layout-page\">\n<header class=\"layout-header\"><span class=\"layout-logo\">Your site</span></header>\n" +
      "<div class=\"layout-menu\">" + menu.markup() + "</div>\n" +
      "<main class=\"layout-content\"><div class=\"layout-block\"></div><div class=\"layout-block\"></div><div class=\"layout-block\"></div></main>\n" +
      "<footer class=\"layout-footer\"></footer>\n</div>\n<script src=\"js/layout.js\"><\/script>\n</body>\n</html>\n";
  };

  GF.save = function () {
    // Settings first: the snapshot copies them into the project.
    GF.native.createJsonBackup_({json: settingsJson()});
    // Without the old saved styles the snapshot keeps exactly this text; the
    // merge would bring back what the page removed.
    GF.dispatchText(11000, 11123, "");
    GF.native.createFileBackup_({content_index: GF.contentIndex(), string_save: styles.stringSave(), list_width: slider.listWidth()});
  };

  GF.buildPreview = function () {
    GF.native.getLinkHtml_(GF.previewPayload());
  };

  // --- the buttons' font ----------------------------------------------------------
  // The family the user names leads the template's stack in the base rule,
  // so it shows in the preview and goes out with the export. It is imported
  // from the web-font service (13117 writes the import) only when asked
  // for: every visitor's browser would fetch it.
  var FONT_SEL = SCOPE + " a.button";
  var FONT_STACK = "Helvetica, Arial, sans-serif";
  // The editor's preview loads a web font from where the export imports it.
  GF.webFontAddress = "https://fonts.googleapis.com/css?family=";

  GF.fontFamily = function () {
    var first = styles.get("default", FONT_SEL, "font-family").split(",")[0];
    return trim(first || "").replace(/^["']|["']$/g, "");
  };

  // The web font imported: the one asked for, while it is the family in
  // use. A theme or an undo that changes the family takes the import with
  // it, and an undo that brings the family back brings the import back.
  GF.webFont = function () {
    var font = GF.settings.google_font || "";
    return font && font.replace(/\+/g, " ") === GF.fontFamily() ? font : "";
  };

  function fontInUse() { return {family: GF.fontFamily(), web: GF.webFont()}; }

  // A design that replaces the styles brings its own font: the theme panel
  // and the font field say what became of the user's. The note goes once
  // the family it speaks of is no longer in use.
  var notedFamily = null;
  function noteFontChange(source, before) {
    var family = GF.fontFamily();
    var note = "";
    if (family !== before.family) {
      note = source + " set the buttons\u2019 font to \u201c" + (family || "the browser\u2019s own") + "\u201d" +
        (before.family ? " in place of \u201c" + before.family + "\u201d" : "") +
        (before.web && !GF.webFont() ? ", which is no longer loaded from the web-font service." : ".");
    }
    // The font field's own notes stay; an earlier design's goes.
    if (note || notedFamily !== null) GF.noteField("gf-font-family", note);
    GF.noteField("gf-theme-list", note);
    notedFamily = note ? family : null;
  }
  function dropStaleFontNote() {
    if (notedFamily === null || notedFamily === GF.fontFamily()) return;
    notedFamily = null;
    GF.noteField("gf-theme-list", "");
    GF.noteField("gf-font-family", "");
  }

  // Whether the family is on this computer: text set in it measures other
  // than in each generic family alone.
  function installedFont(family) {
    var context = window.document.createElement("canvas").getContext("2d");
    var sample = "mmmmmmmmmmwwwwwlli10OQ";
    return ["monospace", "serif", "sans-serif"].some(function (generic) {
      context.font = "40px " + generic;
      var plain = context.measureText(sample).width;
      context.font = "40px '" + family + "', " + generic;
      return context.measureText(sample).width !== plain;
    });
  }

  GF.setFont = function (typed, web) {
    var family = trim(String(typed).replace(/[^A-Za-z0-9 ]/g, "").replace(/\s+/g, " "));
    var stack = family && family !== FONT_STACK.split(",")[0] ? "'" + family + "', " + FONT_STACK : FONT_STACK;
    var imported = GF.webFont();
    menu.change(function () {
      GF.settings.google_font = web && family ? family.replace(/ /g, "+") : "";
      styles.set("default", FONT_SEL, "font-family", stack);
    });
    // The import is a setting, not a style: a change of it alone is a change too.
    if (GF.webFont() !== imported) {
      menu.markDirty();
      GF.render();
    }
    $("#gf-font-family").val(family);
    var note = "";
    if (family !== trim(String(typed)).replace(/\s+/g, " ")) note = "Only letters, digits and blanks are kept: the font is \u201c" + family + "\u201d.";
    else if (family && !web && !installedFont(family))
      note = "\u201c" + family + "\u201d is not installed on this computer: the preview shows the next font of the list, " +
        "as will the browsers of visitors who lack it. Tick Web font to have it loaded from the web-font service.";
    GF.noteField("gf-font-family", note);
  };

  var shownWebFont = "";
  function renderWebFont() {
    var font = GF.webFont();
    if (font === shownWebFont) return;
    shownWebFont = font;
    $("#gf-web-font").remove();
    if (font) $("<link id=\"gf-web-font\" rel=\"stylesheet\" type=\"text/css\">").attr("href", GF.webFontAddress + font).appendTo("head");
  }

  // --- the style controls ------------------------------------------------------
  // Every property the shipped templates and themes set, per part of the
  // menu. "choices" makes a list; an empty value removes the declaration.
  function selectedItemSelector(state) {
    return function () {
      var item = menu.selectedItem();
      return item ? SCOPE + " a.button.gf-item-" + item.id + state : "";
    };
  }
  var PARTS = {
    menu: {sel: function () { return SCOPE; }, props: [
      ["background-color", "Bar colour", "gf-bar-color", "#2b3a4a"],
      ["flex-direction", "Layout", "", "", ["", "row", "column"]],
      ["flex-wrap", "Wrapping", "", "", ["", "wrap", "nowrap"]],
      ["display", "Display", "", "", ["", "flex", "block"]],
      ["width", "Width", "", "220px"],
      ["margin", "Margin", "", "0px"],
      ["padding", "Padding", "", "0px"],
      ["border", "Border", "", "1px solid #3d5368"],
      ["border-radius", "Corner radius", "", "4px"],
      ["background-repeat", "Background repeat", "", "", ["", "repeat", "repeat-x", "repeat-y", "no-repeat"]],
      ["background-size", "Background size", "", "cover"]
    ]},
    button: {sel: function () { return SCOPE + " a.button"; }, props: [
      ["color", "Text colour", "gf-text-color", "#ffffff"],
      ["background-color", "Button colour", "", "transparent"],
      ["font-size", "Font size", "gf-font-size", "15px"],
      ["text-decoration", "Text decoration", "", "", ["", "none", "underline", "overline", "line-through"]],
      ["display", "Display", "", "", ["", "block", "inline-block"]],
      ["width", "Width", "", "auto"],
      ["margin", "Margin", "", "0px"],
      ["padding", "Padding", "", "12px 20px"],
      ["border", "Border", "", "1px solid #3d5368"],
      ["border-top", "Top border", "", "1px solid #3d5368"],
      ["border-bottom", "Bottom border", "", "1px solid #3d5368"],
      ["border-radius", "Corner radius", "", "4px"]
    ]},
    hover: {sel: function () { return SCOPE + " a.button:hover"; }, props: [
      ["background-color", "Hover colour", "gf-hover-color", "#3d5368"],
      ["color", "Hover text colour", "", "#ffffff"],
      ["text-decoration", "Hover text decoration", "", "", ["", "none", "underline", "overline", "line-through"]]
    ]},
    item: {sel: selectedItemSelector(""), props: [
      ["color", "Text colour", "", "#ffffff"],
      ["background-color", "Button colour", "", "#3d5368"]
    ]},
    itemHover: {sel: selectedItemSelector(":hover"), props: [
      ["background-color", "Hover colour", "", "#3d5368"]
    ]}
  };
  var PART_BOX = {menu: "menu", button: "button", hover: "hover", item: "item", itemHover: "item"};

  // Why the browser would drop a typed value ("" when it takes it, or when
  // the value is empty, which clears the property).
  GF.styleRefusal = function (property, value) {
    value = trim(value);
    if (value === "" || window.CSS.supports(property, value)) return "";
    return /color$/.test(property)
      ? "\u201c" + value + "\u201d is not a CSS colour (such as #3d5368, rgb(61, 83, 104) or navy)."
      : "\u201c" + value + "\u201d is not a CSS value for " + property + ".";
  };

  function setStyleAt(name, sel, property, value) {
    if (!sel || GF.styleRefusal(property, value)) return false;
    menu.change(function () { styles.set(name, sel, property, value); });
    return true;
  }
  GF.setStyle = function (part, property, value) {
    return setStyleAt(String(slider.current), PARTS[part] ? PARTS[part].sel() : "", property, value);
  };

  // A typed value goes to the width and the button chosen when its field was
  // left; a refused one leaves the field showing what the styles hold.
  function takeStyle(field, part, property, typed, name, sel) {
    var refusal = GF.styleRefusal(property, typed);
    if (refusal || $("#" + field.id + "-note").hasClass("gf-note-error")) GF.noteField(field.id, refusal, true);
    if (refusal) $(field).val(styles.get(String(slider.current), PARTS[part].sel(), property));
    else setStyleAt(name, sel, property, typed);
    renderDesign();
  }

  // The bar's picture is drawn over its colour: a colour it covers changes
  // nothing the visitor sees, which the field says. A refused colour's
  // note stays until a colour is taken.
  var BAR_COLOUR_NOTE = "The menu bar\u2019s picture (see Background) is drawn over this colour: " +
    "the colour shows only where the picture is transparent.";
  function renderBarColourNote() {
    var picture = styles.inForce(SCOPE, "background-image");
    var covered = !!styles.get(String(slider.current), SCOPE, "background-color") && !!picture && picture !== "none";
    var shown = $("#gf-bar-color-note");
    if (shown.hasClass("gf-note-error")) return;
    var note = covered ? BAR_COLOUR_NOTE : "";
    if ((shown.length ? shown.text() : "") !== note) GF.noteField("gf-bar-color", note);
  }

  function buildStyleControls() {
    Object.keys(PARTS).forEach(function (part) {
      var box = $("#gf-props-" + PART_BOX[part]);
      PARTS[part].props.forEach(function (prop) {
        var id = prop[2] || "gf-prop-" + part + "-" + prop[0];
        var field;
        if (prop[4]) {
          field = $("<select></select>");
          prop[4].forEach(function (choice) {
            $("<option></option>").val(choice).text(choice || "(not set)").appendTo(field);
          });
        } else {
          field = $("<input type=\"text\">").attr("placeholder", prop[3]);
        }
        // The group's name goes into the control's, as labels repeat across groups.
        var group = box.children("legend").text();
        field.attr({id: id, "data-part": part, "data-property": prop[0], "aria-label": group + ": " + prop[1]})
          .addClass("gf-prop")
          .on("change", function () {
            var field = this, typed = $(this).val(), name = String(slider.current), sel = PARTS[part].sel();
            GF.afterPress(field, function () { takeStyle(field, part, prop[0], typed, name, sel); });
          });
        $("<label></label>").text(prop[1] + " ").append(field).appendTo(box);
      });
    });
  }

  function renderStyleControls() {
    var bp = String(slider.current);
    var active = window.document.activeElement;
    $(".gf-prop").each(function () {
      var field = $(this);
      var sel = PARTS[field.attr("data-part")].sel();
      field.prop("disabled", !sel);
      if (this !== active) field.val(sel ? styles.get(bp, sel, field.attr("data-property")) : "");
    });
  }

  // --- native requests --------------------------------------------------------

  GF.on(14200, function (params) {
    var type = params && typeof params === "object" ? params.type : "";
    if (type === "Elements") GF.showPanel("elements");
    else if (type === "Design") GF.showPanel("design");
    else if (type === "Theme") GF.showPanel("theme");
    else return {response: false};
    return {response: true};
  });
  GF.on(14201, function () { return {html: GF.layoutHtml()}; });
  GF.on(14209, function (params, request) {
    var css = typeof request.params === "string" ? request.params : "";
    if (!/^wireframe\/[^"<>\\]+\.css$/.test(css) || css.indexOf("..") >= 0) return {response: false};
    GF.wireframe = css;
    $("#gf-wireframe").remove();
    $("<link id=\"gf-wireframe\" rel=\"stylesheet\" type=\"text/css\">").attr("href", "layout/" + css).appendTo("head");
    return {response: true};
  });
  GF.on(14210, function (params) {
    var info = params && typeof params === "object" ? params : {};
    var request = typeof info.type === "string" ? GF.parse(info.type) : info.type;
    var kind = request && typeof request.type === "string" ? request.type : "";
    var path = typeof info.path === "string" ? info.path : "";
    if (kind === "icons" && path) GF.setItemIcon(path);
    else if (kind === "backgrounds" && path) GF.setBackground(path);
    if (path) GF.noteField(kind === "icons" ? "gf-upload-icon" : "gf-upload-bg", "");
    GF.loadImageLists();
    return {response: true};
  });
  GF.on(14211, function () {
    GF.buildPreview();
    return {response: true};
  });
  GF.on(14215, function () {
    GF.save();
    return {response: true};
  });
  GF.on(14216, function () { return {response: menu.markup()}; });
  GF.on(14217, function () {
    GF.showPanel("elements");
    return {response: true};
  });
  GF.on(14218, function () {
    GF.showPanel("design");
    return {response: true};
  });
  // The preview receiver opens the page in the default browser only when
  // the build left a current one, and tells the user when it did not.
  GF.on(14219, function () {
    GF.buildPreview();
    GF.dispatch(15000, 15101, {title: "", allready: ""});
    return {response: true};
  });
  GF.on(14220, function () { return {list_images: styles.usedImages()}; });

  // --- presses that leave a field --------------------------------------------
  // A press lasts from mousedown to mouseup, and a click goes to the control
  // only when both reach it. A field left by a press is taken while the press
  // lasts (the focus moves at mousedown); taking it redraws the menu or the
  // breakpoint bar, or puts a note under the field, so the pressed control
  // would be gone or moved by the release. What a field left that way takes
  // waits for the end of the press, then runs after the click the release
  // brings. The keyboard's leaves take it at once.
  var press = {held: false, waiting: []};
  function runWaiting() {
    if (press.held) return;   // a new press: its end runs them
    press.waiting.splice(0).forEach(function (work) { work(); });
  }
  function endPress() {
    if (!press.held) return;
    press.held = false;
    window.setTimeout(runWaiting, 0);
  }
  // Runs work, what the field takes, at once or after the press that left it.
  GF.afterPress = function (field, work) {
    if (press.held && field !== window.document.activeElement) press.waiting.push(work);
    else work();
  };
  // What left fields wait to take is taken now: before an action that
  // replaces the whole design, so it does not come back on top of it.
  GF.takeLeftFields = function () {
    press.held = false;
    runWaiting();
  };
  (function watchPresses(doc) {
    doc.addEventListener("mousedown", function () { press.held = true; }, true);
    doc.addEventListener("mouseup", endPress, true);
    // A release the page never saw: the pointer moves with no button held,
    // a drag ended, or the window lost the focus.
    doc.addEventListener("mousemove", function (event) { if (!event.buttons) endPress(); }, true);
    doc.addEventListener("dragend", endPress, true);
    window.addEventListener("blur", endPress);
    // A press that becomes a drag brings no click: the fields are taken as
    // it starts, so the drop lands on the menu the user drags over.
    $(doc).on("dragstart", GF.takeLeftFields);
  })(window.document);

  // --- panels and rendering ---------------------------------------------------

  // Errors go to the alert region, other news to the status line.
  GF.showStatus = function (text, isError) {
    $("#gf-status").text(isError ? "" : text);
    $("#gf-alert").text(isError ? text : "");
  };

  // A message of its own under a field or a row of buttons, read with the
  // field (aria-describedby); an empty text takes it away. An error is
  // announced as an alert, other news as a status.
  GF.noteField = function (id, text, isError) {
    var field = $("#" + id);
    var noteId = id + "-note";
    $("#" + noteId).remove();
    field.removeAttr("aria-invalid").removeAttr("aria-describedby");
    if (!text || !field.length) return;
    var anchor = field.closest("label, .gf-row, .gf-bp");
    $("<p class=\"gf-note\"></p>").attr({id: noteId, role: isError ? "alert" : "status"})
      .toggleClass("gf-note-error", !!isError).text(text).insertAfter(anchor.length ? anchor : field);
    field.attr("aria-describedby", noteId);
    if (isError) field.attr("aria-invalid", "true");
  };

  // The application refused a chosen file that is no picture; nothing of it
  // was copied.
  GF.refuseUpload = function (request, name) {
    var parsed = GF.parse(String(request));
    var kind = parsed && typeof parsed.type === "string" ? parsed.type : "";
    var id = kind === "icons" ? "gf-upload-icon" : kind === "backgrounds" ? "gf-upload-bg" : "";
    if (!id) return;
    GF.noteField(id, "\u201c" + name + "\u201d is not a picture (PNG, JPEG, GIF or ICO) and was not added.", true);
  };

  GF.showPanel = function (name) {
    $(".gf-panel").removeClass("gf-shown");
    $("#gf-panel-" + name).addClass("gf-shown");
    $("#gf-tabs button").removeClass("gf-current").filter("[data-panel=" + name + "]").addClass("gf-current");
    if (name === "theme") GF.loadThemes();
    if (name === "design" || name === "elements") GF.loadImageLists();
    if (name === "design") renderDesign();
  };

  function thumbnails(target, type, folder, onPick) {
    var names = GF.native.getLisFileName_({type: type, separator: "**"}).split("**");
    var box = $(target).empty();
    names.forEach(function (name) {
      if (!name || !/\.(png|jpe?g|gif|ico)$/i.test(name)) return;
      var button = $("<button type=\"button\" class=\"gf-thumb\"></button>").attr({title: name, "aria-label": name})
        .on("click", function () { onPick(name); });
      $("<img alt=\"\">").attr("src", folder + encodeName(name)).appendTo(button);
      button.appendTo(box);
    });
  }

  GF.loadImageLists = function () {
    thumbnails("#gf-bg-stock", "bgDefault", "images/backgrounds/", function (name) {
      GF.setBackground("images/backgrounds/" + name);
    });
    thumbnails("#gf-bg-uploads", "bgUpload", "users/templates/images/uploads/backgrounds/", function (name) {
      GF.setBackground("users/templates/images/uploads/backgrounds/" + name);
    });
    thumbnails("#gf-icon-uploads", "iconUpload", "users/templates/images/uploads/icons/", function (name) {
      GF.setItemIcon("users/templates/images/uploads/icons/" + name);
    });
  };

  // --- dragging (the keyboard path is a palette click and the move buttons) ----

  // Palette entries are buttons, which jQuery UI leaves out of dragging by default.
  var DRAG = {helper: "clone", appendTo: "body", distance: 5, revert: "invalid", revertDuration: 0,
              zIndex: 1000, cursor: "move", cancel: "input, textarea, select, option"};

  function menuLinks() {
    return $("#gf-menu-host a.button").not(".ui-draggable-dragging");
  }

  // The index of the item a drop at the client point (x, y) lands before;
  // the number of items for the end.
  GF.dropIndex = function (x, y) {
    var nav = $("#gf-menu-host nav")[0];
    var links = menuLinks().get();
    var style = nav ? window.getComputedStyle(nav) : null;
    var row = !!style && /flex/.test(style.display) && !/column/.test(style.flexDirection);
    for (var i = 0; i < links.length; i++) {
      var r = links[i].getBoundingClientRect();
      if (y < r.top) return i;
      if (y <= r.bottom && (row ? x < r.left + r.width / 2 : y < r.top + r.height / 2)) return i;
    }
    return links.length;
  };

  // A snippet's item, read from its markup once.
  function snippetItem(name) {
    for (var i = 0; i < menu.snippets.length; i++) {
      var snippet = menu.snippets[i];
      if (snippet.name !== name) continue;
      if (snippet.item === undefined) snippet.item = menu.parseItems(snippet.html)[0] || null;
      return snippet.item;
    }
    return null;
  }

  // A palette element dropped on the menu is inserted there; a menu item
  // dropped on it moves there. The model changes after the drag has ended.
  GF.dropAt = function (dragged, x, y) {
    var index = GF.dropIndex(x, y);
    if (dragged.is("a.button")) {
      var from = menuLinks().index(dragged);
      var item = menu.items[from];
      if (item) menu.moveTo(item.id, index > from ? index - 1 : index);
    } else {
      var added = snippetItem(dragged.attr("data-snippet"));
      if (added) menu.insertAt(added, index);
    }
  };

  function bindDropTarget() {
    // Items become draggable when the pointer reaches them, not at every render.
    $("#gf-menu-host").on("mouseover", "a.button:not(.ui-draggable)", function () { $(this).draggable(DRAG); });
    $("#gf-menu-host").droppable({
      accept: ".gf-palette button, #gf-menu-host a.button",
      tolerance: "pointer",
      drop: function (event, ui) {
        var dragged = ui.draggable;
        var x = event.clientX, y = event.clientY;
        window.setTimeout(function () { GF.dropAt(dragged, x, y); }, 0);
      }
    });
  }

  GF.renderPalette = function () {
    var list = $("#gf-palette").empty();
    menu.snippets.forEach(function (snippet) {
      $("<li><button type=\"button\"></button></li>").find("button").text(snippet.name)
        .attr("data-snippet", snippet.name)
        .on("click", function () {
          var item = snippetItem(snippet.name);
          if (item) menu.addItem(item, menu.selected);
        }).draggable(DRAG).end().appendTo(list);
    });
  };

  // What the selected button keeps can differ from what was typed: the
  // field then shows what it kept and says why.
  var ITEM_FIELDS = {
    label: {id: "gf-item-label", note: function (typed, kept) {
      return trim(typed) === "" ? "A button needs a text: it reads \u201c" + kept + "\u201d."
        : "Characters a button cannot show were left out: it reads \u201c" + kept + "\u201d.";
    }},
    href: {id: "gf-item-href", note: function (typed, kept) {
      return trim(typed) === "" ? "An empty link leads nowhere: it is \u201c#\u201d now."
        : "Only web (http, https), mail and relative links are kept: this one became \u201c" + kept + "\u201d.";
    }}
  };
  // The button is the one selected when the field was left; a press that
  // left it may have selected another by now, whose text the field shows.
  function editItemField(id, name, typed) {
    var item = menu.items[menu.findIndex(id)];
    if (!item) return;
    var fields = {};
    fields[name] = typed;
    menu.updateItem(item.id, fields);
    if (item.id !== menu.selected) return;
    var kept = item[name];
    var field = ITEM_FIELDS[name];
    var changed = kept !== (name === "href" ? trim(typed) : typed);
    GF.noteField(field.id, changed ? field.note(typed, kept) : "");
    if (changed) $("#" + field.id).val(kept);
  }

  var notedItem = 0;   // the button the item fields' notes speak of
  function renderItemEditor() {
    var item = menu.selectedItem();
    if ((item ? item.id : 0) !== notedItem) {
      notedItem = item ? item.id : 0;
      GF.noteField(ITEM_FIELDS.label.id, "");
      GF.noteField(ITEM_FIELDS.href.id, "");
    }
    var box = window.document.getElementById("gf-item-editor");
    if (box.classList.contains("gf-disabled") !== !item) box.classList.toggle("gf-disabled", !item);
    // Written only when they differ: each write costs the field a new layout.
    [["gf-item-label", item ? item.label : ""], ["gf-item-href", item ? item.href : ""]].forEach(function (pair) {
      var field = window.document.getElementById(pair[0]);
      if (field && (field !== window.document.activeElement || !item) && field.value !== pair[1]) field.value = pair[1];
    });
    // A move with nowhere to go is offered as such. Not "disabled": a
    // button pressed to the end keeps the keyboard's focus.
    var at = item ? menu.findIndex(item.id) : -1;
    offer("gf-item-left", at > 0);
    offer("gf-item-right", at >= 0 && at < menu.items.length - 1);
  }
  function offer(id, usable) {
    var button = window.document.getElementById(id);
    if (!button || (button.getAttribute("aria-disabled") !== "true") === usable) return;
    if (usable) button.removeAttribute("aria-disabled");
    else button.setAttribute("aria-disabled", "true");
  }

  // The Design panel's fields are filled while it shows, and when it opens.
  function renderDesign() {
    if (!window.document.getElementById("gf-panel-design").classList.contains("gf-shown")) return;
    renderStyleControls();
    renderBarColourNote();
    var family = window.document.getElementById("gf-font-family");
    if (family !== window.document.activeElement && family.value !== GF.fontFamily()) family.value = GF.fontFamily();
    $("#gf-google-font").prop("checked", !!GF.webFont());
    $("#gf-orientation").text(menu.orientation);
  }

  // Rendering replaces the menu and the breakpoint bar; the keyboard focus
  // goes back to the control of the same key, so keyboard work goes on.
  // The preview's menu follows the model item by item: what it shows is
  // kept here by item id (element, link and icon, text), so an edit of a
  // long menu touches the elements it changed only. The model's item edits
  // since the last drawing are replayed on the elements; without them (a
  // new list) or where they do not fit, the whole list is compared.
  function emptyShown(nav) { return {nav: nav, list: [], byId: new window.Map(), selected: null}; }
  var shown = emptyShown(null);

  var made = 0;   // elements made by the current render
  function itemElement(item) {
    var frame = item.href + "\u0000" + item.icon;
    var entry = shown.byId.get(item.id);
    if (!entry || entry.frame !== frame) {
      made++;
      // The elements of menu.itemMarkup, made without the markup parser.
      var doc = window.document;
      var element = doc.createElement("a");
      element.className = "button gf-item-" + item.id;
      element.setAttribute("href", menu.cleanHref(item.href));
      if (item.icon) element.appendChild(doc.createElement("span")).className = "gf-icon";
      element.appendChild(doc.createTextNode(item.label));
      element.setAttribute("data-gf-key", "item-" + item.id);
      entry = {element: element, frame: frame, label: item.label};
      shown.byId.set(item.id, entry);
    } else if (entry.label !== item.label) {
      // A new text only: the element's last text changes in place.
      var last = entry.element.lastChild;
      if (last && last.nodeType === 3) last.data = item.label;
      else entry.element.appendChild(window.document.createTextNode(item.label));
      entry.label = item.label;
    }
    return entry.element;
  }

  function markSelected(element, selected) {
    if (!element) return;
    element.classList.toggle("gf-selected", selected);
    if (selected) element.setAttribute("aria-current", "true");
    else element.removeAttribute("aria-current");
  }

  // Replays item edits (menu.takeEdits) on the shown elements; false when
  // one does not fit them. A removed element that comes back in the same
  // edits (a move) is the same element.
  function replayEdits(edits) {
    var list = shown.list, nav = shown.nav, gone = new window.Map();
    for (var i = 0; i < edits.length; i++) {
      var edit = edits[i], entry, element;
      if (edit[0] === "remove") {
        entry = shown.byId.get(edit[2]);
        if (!entry || list[edit[1]] !== entry.element) return false;
        nav.removeChild(entry.element);
        list.splice(edit[1], 1);
        shown.byId.delete(edit[2]);
        gone.set(edit[2], entry);
      } else if (edit[0] === "insert") {
        var id = edit[2].id;
        if (edit[1] > list.length || shown.byId.has(id)) return false;
        if (gone.has(id)) shown.byId.set(id, gone.get(id));
        element = itemElement(edit[2]);
        nav.insertBefore(element, list[edit[1]] || null);
        list.splice(edit[1], 0, element);
      } else {
        entry = shown.byId.get(edit[1].id);
        var at = entry ? list.indexOf(entry.element) : -1;
        if (at < 0) return false;
        element = itemElement(edit[1]);
        if (element !== entry.element) {
          nav.replaceChild(element, entry.element);
          list[at] = element;
        }
      }
    }
    return list.length === menu.items.length;
  }

  // Puts the shown elements in the model's order, making and dropping what
  // differs.
  function compareAll() {
    var nav = shown.nav;
    made = 0;
    var wanted = menu.items.map(itemElement);
    var list = shown.list;
    // Elements kept are wanted.length - made: the others went.
    if (list.length > wanted.length - made) {
      var keep = new window.Set(wanted);
      for (var k = list.length - 1; k >= 0; k--) {
        if (!keep.has(list[k])) {
          if (list[k].parentNode === nav) nav.removeChild(list[k]);
          list.splice(k, 1);
        }
      }
      shown.byId.forEach(function (entry, id) {
        if (!keep.has(entry.element)) shown.byId.delete(id);
      });
    }
    for (var i = 0; i < wanted.length; i++) {
      if (list[i] === wanted[i]) continue;
      if (list[i + 1] === wanted[i] && wanted.indexOf(list[i], i) > i) {
        // This one moved further on: it is put in place when its turn comes.
        list.splice(i, 1);
        continue;
      }
      var at = list.indexOf(wanted[i], i);
      if (at >= 0) list.splice(at, 1);
      nav.insertBefore(wanted[i], list[i] || null);
      list.splice(i, 0, wanted[i]);
    }
  }

  function renderMenu() {
    var host = window.document.getElementById("gf-menu-host");
    var nav = shown.nav;
    var edits = menu.takeEdits();
    // Anything else that replaced the menu's elements starts it afresh.
    if (!nav || nav.parentNode !== host || nav.childElementCount !== shown.list.length) {
      host.innerHTML = "<nav id=\"gf-menu\"></nav>";
      shown = emptyShown(host.firstChild);
      nav = shown.nav;
      edits = null;
    }
    var navClass = "gf-menu gf-" + menu.orientation;
    if (nav.className !== navClass) nav.className = navClass;
    if (!edits || !replayEdits(edits)) compareAll();
    var selected = shown.byId.has(menu.selected) ? shown.byId.get(menu.selected).element : null;
    if (selected !== shown.selected) {
      markSelected(shown.selected, false);
      markSelected(selected, true);
      shown.selected = selected;
    }
  }

  var shownCss = null;
  var shownCssKey = "";
  GF.render = function () {
    var active = window.document.activeElement;
    var focusKey = active && active.getAttribute ? active.getAttribute("data-gf-key") : "";
    // The styles are written out again only after they or the breakpoints changed.
    var cssKey = styles.version + "|" + slider.current + "|" + slider.widths.join(" ");
    if (cssKey !== shownCssKey) {
      shownCssKey = cssKey;
      var css = styles.liveCss();
      if (css !== shownCss) {
        window.document.getElementById("gf-live").textContent = css;
        shownCss = css;
      }
    }
    renderMenu();
    slider.render();
    if (focusKey && (!active || !window.document.contains(active))) {
      var again = $("[data-gf-key=\"" + focusKey + "\"]");
      if (!again.length && /^item-/.test(focusKey)) again = $("#gf-menu-host a.gf-selected");
      if (!again.length && /^bp-/.test(focusKey)) again = $("[data-gf-key=\"bp-pick-default\"]");
      if (again.length) again[0].focus();
    }
    renderItemEditor();
    dropStaleFontNote();
    renderDesign();
    renderWebFont();
    markTheme();
  };

  function bindControls() {
    buildStyleControls();
    bindDropTarget();
    $("#gf-tabs button").on("click", function () { GF.showPanel($(this).attr("data-panel")); });
    $("#gf-menu-host").on("click", "a.button", function (event) {
      event.preventDefault();
      var index = $("#gf-menu-host a.button").index(this);
      var item = menu.items[index];
      menu.selected = item ? item.id : 0;
      GF.render();
    });
    ["label", "href"].forEach(function (name) {
      $("#" + ITEM_FIELDS[name].id).on("change", function () {
        var id = menu.selected, typed = $(this).val();
        GF.afterPress(this, function () { editItemField(id, name, typed); });
      });
    });
    $("#gf-item-left").on("click", function () { menu.moveItem(menu.selected, -1); });
    $("#gf-item-right").on("click", function () { menu.moveItem(menu.selected, 1); });
    $("#gf-item-remove").on("click", function () { menu.removeItem(menu.selected); });
    $("#gf-item-noicon").on("click", function () { GF.clearItemIcon(); });
    $("#gf-upload-icon").on("click", function () {
      if (!menu.selectedItem()) GF.showStatus("Select a button first.", true);
      else GF.native.openFileSelector_("{\"type\":\"icons\"}");
    });
    $("#gf-upload-bg").on("click", function () { GF.native.openFileSelector_("{\"type\":\"backgrounds\"}"); });
    $("#gf-bg-none").on("click", function () { GF.setBackground(""); });
    $("#gf-font-family").on("change", function () {
      var typed = $(this).val();
      GF.afterPress(this, function () { GF.setFont(typed, $("#gf-google-font").prop("checked")); });
    });
    $("#gf-google-font").on("change", function () { GF.setFont(GF.fontFamily(), $(this).prop("checked")); });
    $("#gf-switch-orientation").on("click", function () {
      // The switch replaces the project's template: a change to save.
      menu.markDirty();
      GF.requestTemplate(menu.orientation === "horizontal" ? "vertical" : "horizontal", menu.items);
    });
    $("#gf-restore").on("click", function () { GF.restoreDefaults(); });
  }

  // --- templates and start-up ---------------------------------------------------

  // Asks the application for a template; the page is loaded again afterwards.
  // The request file tells the next load that it was asked, and carries the
  // user's items across the switch.
  GF.requestTemplate = function (orientation, items) {
    GF.takeLeftFields();
    var params = orientation === "vertical" ? "vertical_menu" : "horizontal_menu";
    // The items' own rules (icons, colours) and their pictures go with them:
    // the new template brings every other style and replaces the images.
    var rules = items ? styles.itemRules() : null;
    var pictures = rules ? picturesOf(rules) : [];
    if (pictures.length) {
      var keep = GF.workingFolder() + "/editor/" + CARRIED_PICTURES;
      GF.dispatch(13000, 13109, {path: keep});
      pictures.forEach(function (name) {
        GF.dispatch(13000, 13104, {source: templateFolder() + "/images/" + name, target: keep + "/" + name});
      });
    }
    GF.writeFile(GF.workingFolder() + REQUEST_FILE,
      JSON.stringify({requested: params, items: items || null, item_rules: rules, changed: menu.dirty === true}));
    GF.showStatus("Loading the " + orientation + " menu template\u2026", false);
    GF.native.applyTemplates_(JSON.stringify({params: params}));
  };

  // The template's icon boxes, so icons show while editing.
  function showIcons(css) {
    $("#gf-icons").text(String(css || ""));
  }

  GF.restoreDefaults = function () {
    GF.takeLeftFields();
    GF.native.restoreDefaultTemplate_();
    var css = GF.readFile(templateFolder() + "/stylesheets/style.css");
    var font = fontInUse();
    menu.change(function () {
      styles.replaceWith(styles.parse(css));
      GF.settings.theme = "";
    });
    noteFontChange("The template\u2019s design", font);
  };

  function objectOrEmpty(value) {
    return value && typeof value === "object" && !Array.isArray(value) ? value : {};
  }

  GF.start = function () {
    if (GF.started) return;
    GF.started = true;
    bindControls();
    if (!window.nativeApp) {
      GF.showStatus("This page runs inside Glintforge.", true);
      return;
    }
    takeUnsaved();
    var requestFile = GF.workingFolder() + REQUEST_FILE;
    var type = GF.native.getMenuType_();
    if (type !== "horizontal" && type !== "vertical") {
      if (GF.fileExists(requestFile)) {
        // Asked once already and still nothing: say so, never ask again.
        GF.removePath(requestFile);
        GF.showStatus("The menu template could not be installed.", true);
        GF.logError("Editor page: no menu template after it was applied");
        return;
      }
      GF.requestTemplate("horizontal", null);
      return;
    }
    var carried = null;
    if (GF.fileExists(requestFile)) {
      carried = objectOrEmpty(GF.parse(GF.readFile(requestFile)));
      GF.removePath(requestFile);
    }
    menu.orientation = type;
    var folder = templateFolder();
    GF.defaults = objectOrEmpty(GF.parse(GF.readFile(folder + "/defaultSettings.json")));
    GF.settings = objectOrEmpty(GF.parse(GF.readFile(folder + "/settings.json")));
    GF.layoutPage = GF.readFile(folder + "/index.html");
    styles.load(GF.native.loadStyle_());
    if (carried && carried.item_rules && typeof carried.item_rules === "object") {
      styles.addItemRules(carried.item_rules);
      var pictures = picturesOf(styles.itemRules());
      pictures.forEach(function (name) { GF.useImage(CARRIED_PICTURES + "/" + name); });
      if (pictures.length) GF.removePath(GF.workingFolder() + "/editor/" + CARRIED_PICTURES);
    }
    showIcons(GF.readFile(folder + "/stylesheets/icons.css"));
    var widths = Array.isArray(GF.settings.breakpoints) ? GF.settings.breakpoints
      : Array.isArray(GF.defaults.breakpoints) ? GF.defaults.breakpoints : [768, 480];
    // A width block of the styles that the settings do not list stays a
    // breakpoint, so saving keeps its rules.
    slider.setWidths(widths.concat(Object.keys(styles.blocks).filter(function (name) { return name !== "default"; })));
    var items = carried && Array.isArray(carried.items) ? carried.items
      : Array.isArray(GF.settings.menu) ? GF.settings.menu : menu.parseItems(GF.layoutPage);
    menu.setItems(items, GF.settings.next_id);
    if (carried && carried.changed === true) menu.markDirty();
    GF.render();
    GF.showPanel("elements");
    // The snippets arrive as nested 14202 requests while this call runs.
    GF.dispatch(14000, 14101, "");
    GF.ready = true;
    if (recoverAfterStart) {
      recoverAfterStart = false;
      GF.recover();
    }
  };

  $(function () { GF.start(); });
})(window, window.jQuery);
