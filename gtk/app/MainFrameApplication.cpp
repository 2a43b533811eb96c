// The desktop program as an application of the session: one instance, whose
// window a later start brings to the front.
#include <memory>

#include "gtk/app/MainFrame.h"
#include "main/DebugLog.h"

namespace gtk {

namespace {

constexpr char kApplicationId[] = "org.tolvex.Tolvex";

struct Running {
  GtkApplication* application;
  Config& config;
  std::unique_ptr<MainFrame> frame;
  // Set before the window is built: building it may run pending events, and
  // an activation among them must not build a second one.
  bool activated = false;
};

void onActivate(GApplication*, gpointer data) {
  auto* running = static_cast<Running*>(data);
  if (running->activated) {
    if (running->frame) running->frame->present();
    return;
  }
  running->activated = true;
  running->frame = std::make_unique<MainFrame>(running->application, running->config);
  // The wizard runs from here in its own loops; the application's loop
  // takes over when it ends.
  running->frame->start();
}

}  // namespace

int runApplication(Config& config, const char* programName) {
  // Without a session bus the application runs on its own, as if no other
  // instance could exist.
  GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
  Running running{application, config, nullptr};
  g_signal_connect(application, "activate", G_CALLBACK(onActivate), &running);
  // The program's own arguments ("dbg=") were read at start; passed on, they
  // would be taken for files to open, which the program does not do.
  char* arguments[] = {const_cast<char*>(programName), nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, arguments);
  // A start that handed over to the running instance has no window and ends
  // with the application's status.
  const int exitCode = running.frame ? running.frame->exitCode() : status;
  running.frame.reset();
  g_object_unref(application);
  DebugLog().flush();
  return exitCode;
}

}  // namespace gtk
