/*
 * Restores a minimised window, then presents it through GTK with a fresh X server timestamp, or
 * through wx's Raise when there is no GTK window.
 */
#include "trellis/wx/bring_forward.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/toplevel.h>

namespace trellis::toolkit {

void bring_forward(wxTopLevelWindow& window) {
  if (window.IsIconized()) window.Iconize(false);
  auto* widget = window.GetHandle();
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) {
    window.Raise();
    return;
  }
  // Stays in force on other display backends, or while the widget has no GdkWindow.
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
#endif
  gtk_window_present_with_time(GTK_WINDOW(widget), time);
}

}  // namespace trellis::toolkit
