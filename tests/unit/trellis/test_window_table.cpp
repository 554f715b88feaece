/*
 * Follows window labels through reservation and release, and the table through its one-way change
 * to ending. That change comes either from releasing the last label or from begin_ending, and
 * whichever comes first is the one that returns true. From then on reservations are refused,
 * though labels still held stay known.
 */
#include <gtest/gtest.h>

#include "trellis/window_table.h"

namespace {

using trellis::WindowTable;

// Passes only if reserve throws with exactly this text.
void expect_refusal(WindowTable& table, const std::string& label, const char* text) {
  try {
    table.reserve(label);
    ADD_FAILURE() << "reserving '" << label << "' was accepted";
  } catch (const trellis::Error& error) {
    EXPECT_STREQ(error.what(), text);
  }
}

TEST(WindowTable, ALabelIsTakenFromItsReservationUntilItsRelease) {
  WindowTable table;
  table.reserve("splash");
  EXPECT_TRUE(table.contains("splash"));
  EXPECT_TRUE(table.takes_work_for("splash"));
  // Labels are case-sensitive.
  EXPECT_FALSE(table.contains("Splash"));
  table.reserve("main");
  expect_refusal(table, "main", "a window labelled 'main' already exists");

  EXPECT_FALSE(table.release("main"));  // "splash" is left
  EXPECT_FALSE(table.contains("main"));
  EXPECT_FALSE(table.takes_work_for("main"));
  table.reserve("main");  // free again
}

TEST(WindowTable, ReleasingTheLastWindowEndsTheTable) {
  WindowTable table;
  table.reserve("splash");
  // An unknown label must not count as the last one going, or the table would end with "splash"
  // still open.
  EXPECT_FALSE(table.release("other"));  // never reserved: nothing changes
  EXPECT_TRUE(table.release("splash"));
  EXPECT_TRUE(table.ending());
  EXPECT_FALSE(table.begin_ending());  // an exit request comes too late now
  expect_refusal(table, "main", "the event loop no longer takes requests");
}

TEST(WindowTable, OnceEndingItTakesNoWorkAndReportsTheEndOnce) {
  WindowTable table;
  table.reserve("splash");
  EXPECT_TRUE(table.begin_ending());
  EXPECT_FALSE(table.begin_ending());
  EXPECT_TRUE(table.contains("splash"));  // the window still exists
  EXPECT_FALSE(table.takes_work_for("splash"));
  expect_refusal(table, "main", "the event loop no longer takes requests");
  // This was the last label, yet the result is false because begin_ending has already reported the
  // end.
  EXPECT_FALSE(table.release("splash"));  // the end is already under way
}

}  // namespace
