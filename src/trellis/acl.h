// The authorisation of one command call against the application's access tables.
#pragma once

#include <string_view>
#include <vector>

#include "trellis/manifest.h"

namespace trellis {

// Whether a page at `url` is content the shell serves itself: its scheme and host are those of
// kAppOrigin ("quarmo://localhost/"), compared without regard to case. Such a page is also
// the only kind that can be written relative to the front end's base, since that base is the
// same address, and the shell registers no other custom protocol. Every other address, and
// any text that is not an absolute URL, is remote. An address tells where a document would
// come from, never which document sent a message.
bool is_local_content(std::string_view url);

// The grants that apply to a call of the command `key` (its whole text, compared exactly)
// from a document in the web view `webview_label` of the window `window_label`. `local` says
// whether that document is content the shell serves itself, as its caller knows it; `page_url`
// is the address that remote grants are matched against. Nothing when the denied table names
// the key, the allowed table has no entry for it, or no grant covers both the content (local
// grants local content only; remote grants only remote content whose address matches their
// URL pattern) and the caller (a web-view pattern matches the web view's label or a window
// pattern the window's). An empty result means refused. The pointers refer into `tables`.
std::vector<const CommandGrant*> authorize(const AccessTables& tables, std::string_view key,
                                           std::string_view window_label,
                                           std::string_view webview_label, bool local,
                                           std::string_view page_url);

}  // namespace trellis
