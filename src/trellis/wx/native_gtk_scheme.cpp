// native.h's part for the shell's own pages on WebKitGTK: the "quarmo" scheme's handler and
// the pages' style.
#include "trellis/wx/native.h"

#include <string>

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include "trellis/asset_response.h"
#include "trellis/builder.h"

namespace trellis::toolkit::native {

namespace {

constexpr const char* kScheme = "quarmo";

class EmptyAssets final : public Assets {
 public:
  void setup(const AppHandle&) override {}
  std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
  std::vector<std::pair<std::string_view, std::string_view>> entries() const override { return {}; }
  std::vector<std::string_view> csp_hashes(std::string_view) const override { return {}; }
};

// Runs on the main thread, inside WebKit's dispatch. Nothing may unwind into WebKit: a failed
// allocation here ends the process (std::terminate aborts) instead.
void answer(WebKitURISchemeRequest* request, gpointer data) noexcept {
  const auto& assets = *static_cast<const Assets*>(data);
  AssetResponse reply = answer_asset_request(assets, webkit_uri_scheme_request_get_uri(request));

  const auto length = static_cast<gint64>(reply.body.size());
  auto* body = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void style_app_pages(wxWebView& view) {
  // A user style sheet, because the pages' own rule for it is the unprefixed user-select, which
  // this engine does not take, and their bytes stay as they are. It applies from the next page
  // on, to the shell's own address alone.
  const std::string own_documents = std::string(kAppOrigin) + "*";
  const gchar* const own_pages[] = {own_documents.c_str(), nullptr};
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      "* { -webkit-user-select: none !important; cursor: default !important; }",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, own_pages, nullptr);
  webkit_user_content_manager_add_style_sheet(
      webkit_web_view_get_user_content_manager(static_cast<WebKitWebView*>(view.GetNativeBackend())),
      sheet);
  webkit_user_style_sheet_unref(sheet);
}

void serve_app_scheme(const Assets* assets) {
  static const EmptyAssets none;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, answer,
                                         const_cast<Assets*>(assets ? assets : &none), nullptr);
  // The shell's pages are its own: a secure context, like https.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme);
}

}  // namespace trellis::toolkit::native
