/* Glintforge editor page: the breakpoint bar. The base styles ("default")
 * apply at every width; each width's block applies at that width and below. */
(function (window, $) {
  "use strict";

  var GF = window.GF;
  var slider = GF.slider = {
    widths: [768, 480],   // descending
    current: "default"
  };

  // Stylesheets the bar edits, named relative to the edited template.
  slider.files = {
    layout: "default/stylesheets/theme.css",
    style: "stylesheets/style.css",
    saved: "stylesheets/saved_style.css"
  };

  // Whole widths 1 to 9998: the stylesheet generator keeps one slot per
  // width and gives 9999 to the base styles.
  var MAX_WIDTH = 9998;
  function validWidth(value) {
    var width = parseInt(value, 10);
    return String(width) === String(value).replace(/^\s+|\s+$/g, "") && width >= 1 && width <= MAX_WIDTH ? width : 0;
  }
  slider.validWidth = validWidth;

  slider.setWidths = function (widths) {
    GF.menu.forgetState();
    var seen = {};
    var list = [];
    for (var i = 0; i < (widths || []).length; i++) {
      var width = validWidth(widths[i]);
      if (width && !seen[width]) {
        seen[width] = true;
        list.push(width);
      }
    }
    list.sort(function (a, b) { return b - a; });
    slider.widths = list;
    if (slider.current !== "default" && !seen[slider.current]) slider.current = "default";
  };

  // "default$$768$$480$$": the base block first, then the widths, widest first,
  // so that narrower blocks come later and win.
  slider.names = function () {
    return ["default"].concat(slider.widths.map(String));
  };
  slider.listWidth = function () {
    return slider.widths.join(" ");
  };

  slider.select = function (name) {
    slider.current = name === "default" ? "default" : validWidth(name) || "default";
    GF.render();
  };

  // A new width, unique; its block starts empty and it becomes the current one.
  // Why a typed width cannot be a new breakpoint; "" when it can.
  function refusal(width) {
    if (!width) return "A breakpoint is a whole width from 1 to " + MAX_WIDTH + " pixels.";
    if (slider.widths.indexOf(width) >= 0) return "There is a breakpoint at " + width + " px already.";
    return "";
  }

  // A refusal shows right beside the field the width was typed in, and the
  // field keeps the refused text, for as long as it holds: the bar is built
  // again at every choice, so the refused text is kept here (field id ->
  // text) and shown and told again each time. It goes once the field is
  // typed in, or the widths no longer refuse it (the field then shows its
  // own width again).
  var refused = {};
  // Why the text is refused in that field now; "" when it is not.
  function refusalIn(id, text) {
    var width = validWidth(text);
    return id !== "gf-bp-new" && width === Number(id.replace("gf-bp-width-", "")) ? "" : refusal(width);
  }
  function tell(id, text) {
    var why = refusalIn(id, text);
    if (why) refused[id] = text;
    else delete refused[id];
    GF.noteField(id, why, true);
    showNote(id);
    return why;
  }
  // The bar scrolls sideways when narrow: the note comes into its view.
  function showNote(id) {
    var note = window.document.getElementById(id + "-note");
    if (note) note.scrollIntoView({block: "nearest", inline: "nearest"});
  }
  function untell(id) {
    if (!(id in refused)) return;
    delete refused[id];
    GF.noteField(id, "");
  }
  // Told again, a note is no news: it is read with its field, not announced.
  function tellAgain() {
    Object.keys(refused).forEach(function (id) {
      var why = $("#" + id).length ? refusalIn(id, refused[id]) : "";
      if (!why) {
        delete refused[id];
        return;
      }
      $("#" + id).val(refused[id]);
      GF.noteField(id, why, true);
      $("#" + id + "-note").removeAttr("role");
    });
  }

  // What is typed in the new width's field outlives the bar it was typed in.
  var typedNew = "";

  slider.addBreakPoint = function (value) {
    var width = validWidth(value);
    typedNew = String(value);
    if (tell("gf-bp-new", typedNew)) return false;
    typedNew = "";
    GF.menu.change(function () {
      slider.setWidths(slider.widths.concat([width]));
      slider.current = width;
    });
    return true;
  };

  // A width to suggest for a new breakpoint: a common one the bar lacks.
  slider.suggestedWidth = function () {
    var common = [600, 1024, 320, 960, 360, 1280, 540, 800, 640, 400];
    for (var i = 0; i < common.length; i++) if (slider.widths.indexOf(common[i]) < 0) return common[i];
    for (var w = 100; w <= MAX_WIDTH; w++) if (slider.widths.indexOf(w) < 0) return w;
    return "";
  };

  slider.removeBreakPoint_ = function (width) {
    width = validWidth(width);
    if (!width || slider.widths.indexOf(width) < 0) return false;
    GF.menu.change(function () {
      GF.native.removeBreakPoint_({
        path_file_css_layout: slider.files.layout,
        path_file_css_style: slider.files.style,
        path_saved: slider.files.saved,
        breakpoint_removed: String(width)
      });
      slider.widths = slider.widths.filter(function (w) { return w !== width; });
      if (slider.current === width) slider.current = "default";
      GF.styles.dropBlock(String(width));
    });
    return true;
  };

  slider.moveBreakPoint_ = function (oldWidth, newWidth) {
    oldWidth = validWidth(oldWidth);
    newWidth = validWidth(newWidth);
    if (!oldWidth || !newWidth || oldWidth === newWidth) return false;
    if (slider.widths.indexOf(oldWidth) < 0 || slider.widths.indexOf(newWidth) >= 0) return false;
    GF.menu.change(function () {
      GF.native.moveBreakPoint_({
        path_layout: slider.files.layout,
        path_style: slider.files.style,
        old_style: String(oldWidth),
        newname: newWidth
      });
      GF.styles.renameBlock(String(oldWidth), String(newWidth));
      // The width being edited goes on being edited under its new value;
      // setWidths would fall back to the base styles.
      var wasCurrent = slider.current === oldWidth;
      slider.setWidths(slider.widths.map(function (w) { return w === oldWidth ? newWidth : w; }));
      if (wasCurrent) slider.current = newWidth;
    });
    return true;
  };

  // A new width typed over a breakpoint's width moves that breakpoint; a
  // refused one stays in the field with its note.
  function takeWidth(field, name) {
    var typed = $(field).val();
    if (!tell(field.id, typed) && !slider.moveBreakPoint_(name, typed)) $(field).val(name);
  }

  var shownBar = "";
  slider.render = function () {
    // The bar is built again only when the widths or the choice changed.
    var state = slider.names().join(" ") + "|" + slider.current;
    if (state === shownBar && window.document.getElementById("gf-breakpoints").childElementCount) return;
    shownBar = state;
    var bar = $("#gf-breakpoints").empty();
    slider.names().forEach(function (name) {
      var current = String(slider.current) === name;
      var tab = $("<span class=\"gf-bp\"></span>").toggleClass("gf-current", current).attr("data-bp", name);
      $("<button type=\"button\" class=\"gf-bp-pick\"></button>")
        .text(name === "default" ? "All widths" : "\u2264 " + name + " px")
        .attr({"aria-pressed": current ? "true" : "false", "data-gf-key": "bp-pick-" + name})
        .on("click", function () { slider.select(name); })
        .appendTo(tab);
      if (name !== "default") {
        $("<input type=\"text\" class=\"gf-bp-width\" size=\"4\">").val(name)
          .attr({"aria-label": "Width of breakpoint " + name, "data-gf-key": "bp-width-" + name})
          .attr("id", "gf-bp-width-" + name)
          .on("input", function () { untell(this.id); })
          .on("change", function () {
            var field = this;
            GF.afterPress(field, function () { takeWidth(field, name); });
          }).appendTo(tab);
        $("<button type=\"button\" class=\"gf-bp-remove\">\u00d7</button>")
          .attr({title: "Remove breakpoint " + name, "aria-label": "Remove breakpoint " + name,
                 "data-gf-key": "bp-remove-" + name})
          .on("click", function () { slider.removeBreakPoint_(name); })
          .appendTo(tab);
      }
      bar.append(tab);
    });
    var add = $("<span class=\"gf-bp gf-bp-add\"></span>");
    var field = $("<input type=\"text\" class=\"gf-bp-new\" id=\"gf-bp-new\" size=\"4\" aria-label=\"New breakpoint width\" data-gf-key=\"bp-new\">")
      .attr("placeholder", slider.suggestedWidth()).val(typedNew)
      .on("input", function () {
        typedNew = field.val();
        untell("gf-bp-new");
      });
    function addFromField() { if (slider.addBreakPoint(field.val())) field.val(""); }
    field.on("keydown", function (event) { if (event.key === "Enter") addFromField(); });
    $("<button type=\"button\" class=\"gf-bp-addbutton\" data-gf-key=\"bp-add\">Add breakpoint</button>").on("click", addFromField)
      .appendTo(add.append(field));
    bar.append(add);
    tellAgain();
    var frame = $("#gf-layout");
    frame.css("max-width", slider.current === "default" ? "" : slider.current + "px");
  };
})(window, window.jQuery);
