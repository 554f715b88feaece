/*
 * Checks two conversions that need no real window: from a page to the URL it loads, and from a
 * requested window to the full definition it is created from.
 */
#include <gtest/gtest.h>

#include "trellis/window_options.h"

namespace {

TEST(WindowOptions, AppPagesLoadFromTheShellsOwnOriginAndExternalPagesAsGiven) {
  // With or without a leading slash, the path gets exactly one slash after the host.
  EXPECT_EQ(trellis::page_url(trellis::AppPage{"loading.html"}), "quarmo://localhost/loading.html");
  EXPECT_EQ(trellis::page_url(trellis::AppPage{"/loading.html"}), "quarmo://localhost/loading.html");
  EXPECT_EQ(trellis::page_url(trellis::AppPage{"sub/x.html"}), "quarmo://localhost/sub/x.html");
  EXPECT_EQ(trellis::page_url(trellis::ExternalPage{"http://127.0.0.1:49152/"}),
            "http://127.0.0.1:49152/");
}

TEST(WindowOptions, ARequestedWindowIsADecoratedResizableFocusedWindowWithTheSpecsValues) {
  trellis::WindowSpec request{"main", trellis::Url::parse("http://127.0.0.1:49152/")};
  request.title = "Quarmo";
  request.width = 1360;
  request.height = 880;
  request.min_inner_size = {{960, 640}};
  request.center = true;

  const auto d = trellis::definition_for(request);
  EXPECT_EQ(d.label, "main");
  EXPECT_EQ(trellis::page_url(d.page), "http://127.0.0.1:49152/");
  EXPECT_EQ(d.title, "Quarmo");
  EXPECT_EQ(d.width, 1360);
  EXPECT_EQ(d.height, 880);
  EXPECT_EQ(d.min_width, 960);
  EXPECT_EQ(d.min_height, 640);
  // The request named no maximum size and no position, so the definition must leave them unset.
  EXPECT_FALSE(d.max_width || d.max_height || d.x || d.y);
  EXPECT_TRUE(d.center && d.decorations && d.resizable && d.visible && d.focus && d.closable);
  EXPECT_FALSE(d.always_on_top || d.fullscreen || d.maximized);

  // The same request is converted again with only these two values changed, which shows that
  // minimum size and centring come from the request and are not fixed defaults.
  request.min_inner_size.reset();
  request.center = false;
  const auto plain = trellis::definition_for(request);
  EXPECT_FALSE(plain.min_width || plain.min_height || plain.center);
}

}  // namespace
