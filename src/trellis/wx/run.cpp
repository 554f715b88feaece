// Builder::run for wx: the toolkit starts with the program's name alone, the loop runs
// on the calling thread, and the process ends right after it.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/uilocale.h>

#include "trellis/builder.h"
#include "trellis/environment.h"
#include "trellis/platform.h"
#include "trellis/single_instance.h"
#include "trellis/web_renderer.h"
#include "trellis/wx/native.h"
#include "trellis/wx/shell_app.h"

namespace trellis {

namespace {

void report_assertion(const wxString& file, int line, const wxString& function,
                      const wxString& condition, const wxString& message) {
  std::fprintf(stderr, "trellis: toolkit check failed at %s:%d in %s: %s %s\n",
               file.utf8_str().data(), line, function.utf8_str().data(),
               condition.utf8_str().data(), message.utf8_str().data());
}

}  // namespace

void Builder::run(AppManifest manifest) && {
  // One instance per application, as the platform's launcher keeps it on macOS. Settled
  // before the toolkit starts, so that a second start opens nothing: it has asked the running
  // instance to come forward, and ends.
  auto instance = SingleInstance::claim_for_this_process();
  if (!instance.problem().empty()) {
    std::fprintf(stderr, "trellis: %s\n", instance.problem().c_str());
  }
  if (instance.role() == SingleInstance::Role::Second) {
    std::fflush(nullptr);
    ::_exit(0);
  }

  // The program's arguments are not the toolkit's: GTK and wx would act on --display, --help
  // and the like.
  char* toolkit_argv[] = {platform::program_name(), nullptr};
  int toolkit_argc = 1;

  // A failed check must not open a dialog that nobody answers.
  wxSetAssertHandler(report_assertion);

  auto* app = new toolkit::ShellApp(
      toolkit::ShellParts{std::move(setup_), std::move(listeners_), default_menu_, key_},
      std::move(manifest));
  wxApp::SetInstance(app);
  // The programs the shell starts get the environment as it is now; the shell's own web views
  // get their renderer's setting on top, which must be in place before WebKit starts. These
  // are the shell's only changes to its environment: once the toolkit starts, its threads and
  // the web engine's may read the environment at any time, and a change would race them. What
  // the toolkit sets for itself as it starts stays, for it and the web engine alone.
  keep_program_environment(EnvironmentSnapshot::capture());
  choose_web_renderer();
  bool started;
  {
    wxLogNull quiet;  // wx's own guess at the failure; the description below replaces it
    started = wxEntryStart(toolkit_argc, toolkit_argv);
  }
  if (!started) throw Error(toolkit::native::no_display_description());
  // The C library's locale from the environment, as any GTK program has it: system messages
  // (strerror_r) and the toolkit's own texts follow the user's language.
  wxUILocale::UseDefault();
  if (!app->CallOnInit()) throw Error("the toolkit could not initialise the application");
  // A later start is answered only while the loop will still run the raise; once it is
  // ending, the missing answer sends that start on to wait for this instance's lock.
  instance.serve([app] {
    if (app->ending()) throw Error("the application is ending");
    app->CallAfter([app] { app->come_forward(); });
  });
  app->OnRun();
  instance.withdraw();

  // The launcher thread is detached and may still run: no static destructor may race it.
  const int status = app->exit_status();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace trellis
