// drag-source URI: a window titled "drag source" that a press of the first button drags from,
// offering URI as text/uri-list (a file dropped from a file manager looks like that). At the
// drag's end it prints "drag end" on standard output, or "drag failed" when no one took the
// drop.

#include <cstdio>

#include <gtk/gtk.h>

namespace {

const char* uri = nullptr;

void give(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const gchar* uris[] = {uri, nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

gboolean failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  std::printf("drag failed\n");
  std::fflush(stdout);
  return FALSE;
}

void ended(GtkWidget*, GdkDragContext*, gpointer) {
  std::printf("drag end\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: drag-source URI\n");
    return 2;
  }
  uri = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(give), nullptr);
  g_signal_connect(area, "drag-failed", G_CALLBACK(failed), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(ended), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
