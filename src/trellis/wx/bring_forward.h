// Bringing a running application's window in front of the user, for a later start of the same
// application (trellis/single_instance.h).
#pragma once

class wxTopLevelWindow;

namespace trellis::toolkit {

// Restores `window` if it is minimised, raises it and asks the window manager to make it the
// active window. The request carries the X server's present time, not the time of this
// process's last input, which may be long past: a window manager that prevents focus stealing
// judges the request by it, and marks the window as wanting attention if it refuses.
void bring_forward(wxTopLevelWindow& window);

}  // namespace trellis::toolkit
