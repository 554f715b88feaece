/*
 * Answers window queries by looking the command name up in a table of lambdas and running the one
 * that matches. Live state such as size, focus and visibility is read from the frame, while
 * decorations and the resizable, maximizable, minimizable and closable flags come from the
 * window's definition. Sizes and positions leave as JSON in physical pixels, scaled by the frame's
 * factor or, for a monitor's description, by that monitor's own. Unknown commands and unusable
 * arguments end in an exception.
 */
#include "trellis/wx/window_host.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "trellis/wx/shell_app.h"
#include "trellis/wx/shell_frame.h"

namespace trellis::toolkit {

namespace {

using nlohmann::json;

// wx works in logical pixels; the plug-in answers in physical ones.
long physical(double logical, double scale) { return std::lround(logical * scale); }

// Each side is rounded on its own, halves away from zero: 333 by 200 at scale 1.5 gives 499.5 and
// 300, hence 500 by 300.
json size_json(const wxSize& size, double scale) {
  return {{"width", physical(size.x, scale)}, {"height", physical(size.y, scale)}};
}

json position_json(const wxPoint& point, double scale) {
  return {{"x", physical(point.x, scale)}, {"y", physical(point.y, scale)}};
}

// The index must be below wxDisplay::GetCount(); an unnamed monitor gets a null name, not an empty
// string.
json monitor_json(unsigned index) {
  const wxDisplay display(index);
  const double scale = display.GetScaleFactor();
  const wxRect whole = display.GetGeometry(), work = display.GetClientArea();
  const wxString name = display.GetName();
  return {
      {"name", name.empty() ? json(nullptr) : json(name.utf8_str().data())},
      {"size", size_json(whole.GetSize(), scale)},
      {"position", position_json(whole.GetPosition(), scale)},
      {"workArea",
       {{"position", position_json(work.GetPosition(), scale)},
        {"size", size_json(work.GetSize(), scale)}}},
      {"scaleFactor", scale},
  };
}

// wxNOT_FOUND is -1, so it must be caught before the cast to unsigned would make it a huge index.
json monitor_or_null(int index) {
  return index == wxNOT_FOUND ? json(nullptr) : monitor_json(static_cast<unsigned>(index));
}

// The is_object() test comes first so that null or array arguments give this error too; integers
// and fractions both pass.
double number_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_number()) {
    throw Error(std::string("the argument ") + name + " must be a number");
  }
  return args[name].get<double>();
}

}  // namespace

json FrameHost::window_query(std::string_view command, const json& args) {
  ShellFrame& f = frame_;
  const WindowDefinition& d = f.definition();
  const double scale = f.GetContentScaleFactor();

  using Query = std::function<json()>;
  // The table is rebuilt for each call, and its lambdas capture locals by reference, which holds
  // because the chosen one runs before this function returns.
  const std::map<std::string_view, Query> queries = {
      {"title", [&] { return json(f.GetTitle().utf8_str().data()); }},
      {"inner_size", [&] { return size_json(f.GetClientSize(), scale); }},
      {"outer_size", [&] { return size_json(f.GetSize(), scale); }},
      {"inner_position", [&] { return position_json(f.ClientToScreen(wxPoint(0, 0)), scale); }},
      {"outer_position", [&] { return position_json(f.GetPosition(), scale); }},
      {"scale_factor", [&] { return json(scale); }},
      {"is_fullscreen", [&] { return json(f.IsFullScreen()); }},
      {"is_minimized", [&] { return json(f.IsIconized()); }},
      {"is_maximized", [&] { return json(f.IsMaximized()); }},
      {"is_focused", [&] { return json(f.IsActive()); }},
      {"is_decorated", [&] { return json(d.decorations); }},
      {"is_resizable", [&] { return json(d.resizable); }},
      {"is_maximizable", [&] { return json(d.maximizable); }},
      {"is_minimizable", [&] { return json(d.minimizable); }},
      {"is_closable", [&] { return json(d.closable); }},
      {"is_visible", [&] { return json(f.IsShown()); }},
      {"is_enabled", [&] { return json(f.IsEnabled()); }},
      {"is_always_on_top", [&] { return json(f.HasFlag(wxSTAY_ON_TOP)); }},
      {"theme",
       [&] { return json(wxSystemSettings::GetAppearance().IsDark() ? "dark" : "light"); }},
      {"current_monitor", [&] { return monitor_or_null(wxDisplay::GetFromWindow(&f)); }},
      {"primary_monitor",
       [&] {
         for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
           if (wxDisplay(i).IsPrimary()) return monitor_json(i);
         }
         // Reached when no display is flagged as primary, or there is none.
         return json(nullptr);
       }},
      {"monitor_from_point",
       [&] {
         // Physical to logical, with the calling window's scale. Floor keeps points left of or
         // above the origin on their side: x = -1 at scale 2 is -0.5 and becomes -1, where a plain
         // cast would give 0.
         const wxPoint point(static_cast<int>(std::floor(number_arg(args, "x") / scale)),
                             static_cast<int>(std::floor(number_arg(args, "y") / scale)));
         return monitor_or_null(wxDisplay::GetFromPoint(point));
       }},
      {"available_monitors",
       [&] {
         json all = json::array();
         for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) all.push_back(monitor_json(i));
         return all;
       }},
      {"cursor_position",
       [&] {
         const wxPoint at = wxGetMousePosition();
         // Not rounded, unlike the other positions, so a fractional scale can give a fractional
         // coordinate.
         return json{{"x", at.x * scale}, {"y", at.y * scale}};
       }},
      {"get_all_windows", [&] { return json(app_.labels()); }},
      {"internal_toggle_maximize",
       [&] {
         // A window defined as not resizable or not maximizable is left as it is, and the answer
         // is null either way.
         if (d.resizable && d.maximizable) f.Maximize(!f.IsMaximized());
         return json(nullptr);
       }},
      {"activity_name", []() -> json { throw Error("activity_name exists on Android only"); }},
      {"scene_identifier", []() -> json { throw Error("scene_identifier exists on iOS only"); }},
  };
  const auto it = queries.find(command);
  if (it == queries.end()) throw Error("no such window query: " + std::string(command));
  return it->second();
}

}  // namespace trellis::toolkit
